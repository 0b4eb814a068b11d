// The builder's lint: each row is a script, and the finding it must give on which line.
#include "Pack.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include "archive/ZipWriter.h"
#include "install/Shortcuts.h"
#include "platform/sys/posix/RegistryFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using namespace std::string_view_literals;

namespace {

// Lints build scripts against a folder of small sample files and checks the findings and the
// payload plan that come out. Each TLintCase row passes through the parameterized PackLint test:
// the folder is filled, the row's script is written as setup.inf, LintScript reads both, and the
// plan's findings are searched for the one the row wants. The PackPlan tests use the same call but
// look at the staged files instead. The remaining tests compare the known shell folders with a
// seeded registry and check how an output name is matched to an input file.
struct TLintCase {
  // Also becomes the test's name, with each character other than a letter or digit turned into
  // '_', so two rows must not differ in punctuation alone.
  const char* Name;
  // A view with its own length, because some scripts hold a zero byte; those rows use the sv
  // suffix, without which the text would end at that byte.
  std::string_view Script;
  int32_t Line;         // 0 with Contains null: the script must give no finding at all
  bool Error;           // error, else warning
  // Compared as a plain substring, letter case included. Null marks a row that must come out with
  // no finding.
  const char* Contains; // part of the finding's text
  int32_t Bulk = 0;     // this many empty files more, each with its own file line at the end
};

// A row shows as its name rather than as its bytes.
void PrintTo(const TLintCase& c, std::ostream* os) {
  *os << c.Name;
}

// Lines most scripts need.
#define APP "Application Name=App\n"
#define DEST "DestinationDir=Program Files\\App\n"

const TLintCase kCases[] = {
    {"clean",
     "Install<Program Files=D:\\build\\App.exe\nInstall<System Files=Grid.ocx\n" APP
     "Application Executable=D:\\build\\App.exe\nDestinationDir=Program Files\\App\n"
     "Company Name=Example Ltd\nLevel=9\nApplication Version=2.0\nPublisher=Example\n"
     "Help URL=https://example.org/help\nApplication Icon=App.exe\n"
     "Allowuser=1\nuninstall=1\nFolder=Desktop\nLicenseFile=C:\\Docs\\lic.txt\n"
     "BitMap=pic.jpg\nAddTarget<App.exe,App, release 2\nAutoOpen=Readme.exe\r\n",
     0, false, nullptr},
    {"programs the setup can start",
     DEST APP "AutoOpen=Readme.exe\nAutoOpen=Tool.sh\nAutoOpen=Fix.bat\nAutoOpen=Native.exe", 0,
     false, nullptr},
    {"licence already in code page 1252", DEST APP "LicenseFile=ansi.txt", 0, false, nullptr},
    {"the later DestinationDir= counts", APP "DestinationDir=\nDestinationDir=Program Files\\App",
     0, false, nullptr},
    {"shell folder in another letter case",
     DEST APP "Install<Program Files=App.exe\nFolder=start menu\nAddTarget<App.exe,App", 0, false,
     nullptr},
    {"more files than a classic payload held (65,520)", DEST APP, 0, false, nullptr, 70000},

    {"missing file", APP "Install<Program Files=Missing.exe", 2, true, "does not exist"},
    {"one name, two files", "Install<Program Files=App.exe\nInstall<Program Files=sub\\app.exe", 2,
     true, "different files with one name"},
    {"uninstall= not a number", APP "uninstall=yes", 2, true, "'yes' is not a valid integer"},
    {"Allowuser= trailing blank", "Allowuser=1 ", 1, true, "'1 ' is not a valid integer"},
    {"Uninstall= not a number", "uninstall=0\nUninstall=x", 2, true, "'x' is not a valid"},
    {"AutoReboot= bare prefix", "AutoReboot=0x", 1, true, "'0x' is not a valid"},
    {"blank before a key", APP " Folder=Desktop", 2, true, "blanks before 'Folder='"},
    {"missing licence", "LicenseFile=nolic.txt", 1, true, "does not exist"},
    {"picture not a JPEG", "BitMap=notjpeg.jpg", 1, true, "not a JPEG"},
    {"BitMap= taken as a flag", "BitMap=1", 1, true, "picture '1' of 'BitMap=' does not exist"},
    {"shortcut without comma", "Folder=Desktop\nAddTarget<App.exe", 2, true, "without a comma"},
    {"shortcuts without Folder=", "Install<Program Files=App.exe\nAddTarget<App.exe,App", 2, true,
     "need a 'Folder='"},
    {"shortcuts with empty Folder=", "Folder=\nAddTarget<App.exe,App", 2, true, "need a 'Folder='"},
    {"AutoOpen of a Windows file", "Install<Windows Files=Readme.exe\nAutoOpen=Readme.exe", 2, true,
     "has moved it away"},
    {"AutoOpen of a System file", "AutoOpen=Readme.exe\nInstall<System Files=README.EXE", 1, true,
     "has moved it away"},
    {"AutoOpen= empty", "AutoOpen=", 1, true, "names no program"},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "Application Name=App",
     1, true, "byte-order mark"},
    {"outside code page 1252", APP "Company Name=A\x81", 2, true, "code page 1252"},
    {"UTF-8 text", APP "Company Name=Caf\xC3\xA9", 2, true, "UTF-8"},
    {"zero byte", APP "Folder=Desktop\n\0AddTarget<App.exe,App"sv, 3, true, "zero byte"},
    {"zero byte, CR line ends", "Application Name=App\rFolder=Desktop\r\0"sv, 3, true, "zero byte"},
    {"CR line ends", "Application Name=App\rFolder=\rAddTarget<App.exe,App", 3, true,
     "need a 'Folder='"},
    {"uninstall=1 without a name", "Install<Program Files=App.exe\nuninstall=1", 2, true,
     "no 'Application Name='"},
    {"uninstall=1 with an empty name", "Application Name=\nuninstall=1", 2, true,
     "no 'Application Name='"},
    {"slash in a file line", "Install<Program Files=sub/App.exe", 1, true, "with '\\'"},
    {"payload name of the script", "Install<Program Files=autorun1.inf", 1, true,
     "setup's own script"},
    // The destination: a folder below C:\ of the application's own.
    {"no DestinationDir=", APP "Folder=Desktop", 0, true, "no 'DestinationDir='"},
    {"DestinationDir= empty", APP "DestinationDir=", 2, true, "is empty"},
    {"DestinationDir= naming no folder", "DestinationDir=.\\", 1, true, "names no folder"},
    {"DestinationDir= with a drive", "DestinationDir=D:\\Apps", 1, true, "C:\\D:\\Apps"},
    {"DestinationDir= rooted", "DestinationDir=\\Apps\\App", 1, true, "is absolute"},
    {"DestinationDir= a host path", "DestinationDir=/opt/app", 1, true, "is absolute"},
    {"DestinationDir= climbing", "DestinationDir=Program Files\\..\\..\\Temp", 1, true,
     "climbs with '..'"},
    {"DestinationDir= the Windows folder", "DestinationDir=Windows", 1, true,
     "names the Windows folder"},
    {"DestinationDir= the system folder", "DestinationDir=windows\\System\\", 1, true,
     "names the system folder"},
    {"DestinationDir= SYSTEM32", "DestinationDir=WINDOWS\\SYSTEM32", 1, true,
     "names the system folder"},
    {"Folder= not a shell folder",
     "Install<Program Files=App.exe\nFolder=Desk top\n"
     "AddTarget<App.exe,App",
     2, true, "not a shell folder the setup knows"},
    // What the run step can start.
    {"AutoOpen of a text file", "AutoOpen=lic.txt", 1, true, "cannot start"},
    {"AutoOpen of a library", "AutoOpen=Lib.exe", 1, true, "cannot start"},
    {"AutoOpen of one program twice", "AutoOpen=Readme.exe\nAutoOpen=README.EXE", 2, true,
     "a second time"},
    {"AutoOpen of a placed program, not the last",
     "Install<Program Files=Readme.exe\nAutoOpen=Readme.exe\nAutoOpen=Tool.sh", 2, true,
     "only for the last"},
    // Names that become a folder, a registry key or a shortcut's file.
    {"Application Name= with a backslash", "Application Name=Tools\\App", 1, true, "holds '\\'"},
    {"Application Name= of dots", "Application Name=..", 1, true, "nothing but dots"},
    {"shortcut name climbing", "Folder=Desktop\nAddTarget<App.exe,..\\..\\Startup\\App", 2, true,
     "holds '\\'"},
    {"shortcut name with a slash", "Folder=Desktop\nAddTarget<App.exe,Tools/App", 2, true,
     "holds '/'"},
    {"shortcut name with a colon", "Folder=Desktop\nAddTarget<App.exe,App: the manual", 2, true,
     "holds ':'"},
    {"licence beyond code page 1252", "LicenseFile=cjk.txt", 1, true, "U+4E2D (on its line 2)"},
    {"licence in UTF-16", "LicenseFile=utf16.txt", 1, true, "UTF-16"},
    {"a file too large for the payload", "Install<Program Files=huge.bin", 1, true,
     "more than an entry of the payload can hold"},

    {"Uninstall= without uninstall=", DEST APP "Uninstall=1", 3, false, "capital U"},
    {"value holding another key", DEST "WindowTitle=Setup Folder=X", 2, false,
     "contains the key 'Folder='"},
    {"key behind other text", DEST "# Folder=Desktop", 2, false, "does not start the line"},
    {"AutoOpen case differs", DEST "Install<Program Files=Readme.exe\nAutoOpen=README.exe", 3,
     false, "letter case differs"},
    {"one file, two kinds of line",
     DEST "Install<Program Files=App.exe\nInstall<System Files=App.exe", 3, false,
     "placed by a System Files line here and by a Program Files line on line 2"},
    {"the same Install line twice",
     DEST APP "Install<Program Files=App.exe\nInstall<Program Files=D:\\build\\App.exe", 4, false,
     "placed twice, by a Program Files line here and on line 3"},
    {"shortcut to an unplaced file", DEST "Folder=Desktop\nAddTarget<Other.exe,Other", 3, false,
     "not placed by any Program Files line"},
    {"name outside code page 437", DEST "Install<Program Files=\x80uro.txt", 2, false,
     "code page 437"},
    {"OCX without version", DEST "Install<Program Files=App.exe\nInstall<Windows Files=Grid.ocx", 3,
     false, "no version resource"},
    {"DLL without version", DEST "Install<System Files=Tools.dll", 2, false, "no version resource"},
    {"executable not placed", DEST "Application Executable=Nope.exe", 2, false,
     "no Program Files line places"},
    {"icon not placed", DEST "Application Icon=Nope.ico", 2, false, "would show no icon"},
    {"privileges neither lowest nor admin", DEST "PrivilegesRequired=user", 2, false,
     "means nothing to the setup"},
    {"Folder= unknown, no shortcuts", DEST APP "Folder=Favourites", 3, false,
     "no shortcut line uses it"},
    {"Folder=startup in lower case",
     DEST APP "Install<Program Files=App.exe\nFolder=startup\nAddTarget<App.exe,App", 4, false,
     "written 'Startup'"},
    {"licence in UTF-8", DEST APP "LicenseFile=utf8.txt", 3, false, "converted to code page 1252"},
    {"misspelt key", DEST APP "LicenceFile=lic.txt", 3, false, "did you mean 'LicenseFile='?"},
    {"misspelt file line", DEST APP "Instal<Program Files=App.exe", 3, false,
     "did you mean 'Install<Program Files='?"},
    {"key in another letter case", DEST APP "UNINSTALL=1", 3, false,
     "did you mean 'uninstall=' or 'Uninstall='?"},
    {"a line of no key", DEST APP "[Setup]", 3, false, "reads no key in this line and ignores it"},
};

// The start of a Windows program image: the DOS header pointing at the PE header, whose
// characteristics tell a program from a library.
std::string PeImage(bool library) {
  // 64 bytes of DOS header, then 4 of PE signature and 20 of file header. There is no optional
  // header and no section, so this is enough to tell the kind of image but not to run it.
  std::string image(64 + 24, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // The field at offset 60 holds the offset of the PE header as four little-endian bytes; 64 fits
  // in the lowest one and the others stay zero.
  image[60] = 64;
  // The length is given because the signature ends in two zero bytes, which a plain literal would
  // lose.
  image.replace(64, 4, std::string("PE\0\0", 4));
  // The characteristics lie 18 bytes into the file header, which follows the 4-byte signature: 64
  // + 4 + 18 = 64 + 22.
  image[64 + 22] = 0x02;                  // IMAGE_FILE_EXECUTABLE_IMAGE
  // The high byte of the same 16-bit field, so 0x20 here means 0x2000.
  image[64 + 23] = library ? 0x20 : 0x00; // IMAGE_FILE_DLL
  return image;
}

// Holds no state of its own: everything a row needs is built in the test body, so rows can run
// alone or in any order.
class PackLint : public ::testing::TestWithParam<TLintCase> {};

// Lists the findings one per line, as in "3: warning: ...", for the failure messages below. An
// empty plan gives a visible text, so a failed search does not end in a blank.
std::string Describe(const TPackPlan& plan) {
  std::string s;
  for (const TLintFinding& f : plan.Findings)
    s += std::to_string(f.Line) + (f.Error ? ": error: " : ": warning: ") + f.Text + "\n";
  return s.empty() ? "(no findings)\n" : s;
}

// Every row gets the same folder, whatever its script names, so rows differ only in the script and
// the bulk files. A new row may therefore need a new sample file here, or it gets "does not exist"
// in place of the finding it is after.
TEST_P(PackLint, FindsWhatTheSetupWouldStumbleOn) {
  const TLintCase& c = GetParam();
  ScopedMachine machine("pack-lint");
  const std::string dir = FreshHostDir("pack-lint");
  WriteHostText(dir + "/App.exe", "the application");
  // Readme.exe and Lib.exe differ only in the library flag, so that flag alone decides between a
  // program AutoOpen= can start and one it cannot.
  WriteHostText(dir + "/Readme.exe", PeImage(false));
  WriteHostText(dir + "/Lib.exe", PeImage(true));
  WriteHostText(dir + "/Tool.sh", "#!/bin/sh\necho run after placement\n");
  WriteHostText(dir + "/Fix.bat", "@echo off\r\n");
  // The literal is split because E is a hexadecimal digit: written in one piece, the escape would
  // run on and take it in.
  WriteHostText(dir + "/Native.exe", "\x7F"
                                     "ELF and the rest of a native program");
  WriteHostText(dir + "/lic.txt", "licence");
  // A lone 0xE9 followed by a blank is not valid UTF-8, so this text can only be taken as code
  // page 1252 and needs no conversion.
  WriteHostText(dir + "/ansi.txt", "Caf\xE9 licence\r\n");
  // Both characters beyond ASCII, the accented e and the euro sign, exist in code page 1252. The
  // row using this file therefore wants a warning about the conversion and not an error.
  WriteHostText(dir + "/utf8.txt", "Caf\xC3\xA9 licence, \xE2\x82\xAC 5\r\n");
  // This character has no place in code page 1252. It stands on the second line so that the
  // finding has to give the line inside the licence, not the one in the script.
  WriteHostText(dir + "/cjk.txt", "licence\r\n\xE4\xB8\xAD\r\n");
  // A UTF-16 mark and three letters of two bytes each make 8 bytes; the length is needed because
  // of the zero bytes among them.
  WriteHostText(dir + "/utf16.txt", std::string("\xFF\xFEL\0i\0c\0", 8));
  // Larger than an entry can be (past 2^62 bytes): a sparse file on a memory file system,
  // which holds such sizes without a block; the maker's folder links to it.
  const std::string huge = "/dev/shm/tessaly-lint-huge-" + std::to_string(::getpid());
  // Creates the file first, since truncate only changes one that exists. The process id in the
  // name keeps test programs running side by side apart.
  WriteHostText(huge, "");
  // Removes the file on every way out of the test, including the skip and a failed ASSERT. It lies
  // outside the scratch folder, which holds just a link to it.
  struct TRemove {
    std::string Path;
    ~TRemove() { ::unlink(Path.c_str()); }
  } removeHuge{huge};
  // One byte past the limit, the smallest size that must be refused. Where the file system does
  // not allow it, the whole row is skipped, even one that never names huge.bin.
  if (::truncate(huge.c_str(), pack::MaxPayloadBytes() + 1) != 0)
    GTEST_SKIP() << "no file system here holds a sparse file past 2^62 bytes";
  ASSERT_EQ(::symlink(huge.c_str(), (dir + "/huge.bin").c_str()), 0);
  // Only the opening bytes mark it as a JPEG; notjpeg.jpg has the right ending and a GIF's start,
  // so a check by file name would miss it.
  WriteHostText(dir + "/pic.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "rest of a JPEG");
  WriteHostText(dir + "/notjpeg.jpg", "GIF89a");
  // An "MZ" with no PE header behind it: there is no version resource to find, and the lint must
  // answer with its warning instead of failing on the short file.
  WriteHostText(dir + "/Grid.ocx", "MZ without resources");
  WriteHostText(dir + "/Tools.dll", "MZ without resources");
  // The file exists, so the row naming it is refused for its name and not for being absent.
  WriteHostText(dir + "/autorun1.inf", "a file of the maker's");
  // The host name is UTF-8, while the script row writes the euro sign as the byte 0x80 of code
  // page 1252. The lint has to match the two, or the row would get a missing-file error instead of
  // its code page 437 warning.
  WriteHostText(dir + "/\xE2\x82\xACuro.txt", "named with the euro sign");
  ::mkdir((dir + "/sub").c_str(), 0755);
  // Other contents under the same base name. The script asks for sub\app.exe, so the clash must be
  // seen despite the folder and the letter case.
  WriteHostText(dir + "/sub/App.exe", "another application");
  // Copies by the view's length, so a zero byte inside the script is kept.
  std::string script(c.Script);
  const auto bulkName = [](int32_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.bin", i);
    return std::string(name);
  };
  // Adds one file and one Install line per number, from f00001.bin up. A row with Bulk must end
  // its script in a line end, as DEST APP does, or the first added line would run into the
  // script's last one.
  for (int32_t i = 1; i <= c.Bulk; ++i) {
    const int fd = ::open((dir + "/" + bulkName(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << bulkName(i);
    ::close(fd);
    script += "Install<Program Files=" + bulkName(i) + "\n";
  }
  // Written only now, because the loop above may have lengthened the script.
  WriteHostText(dir + "/setup.inf", script);

  // The folder passed here is where the script's files are found: the clean row names
  // D:\build\App.exe, and App.exe in this folder answers for it.
  const TPackPlan plan = LintScript(dir + "/setup.inf", dir);
  for (int32_t i = 1; i <= c.Bulk; ++i) // not left lying in the scratch folder
    ::unlink((dir + "/" + bulkName(i)).c_str());
  // Such a row must yield an empty list; even a warning fails it.
  if (c.Contains == nullptr) {
    EXPECT_TRUE(plan.Findings.empty()) << Describe(plan);
    return;
  }
  bool found = false;
  for (const TLintFinding& f : plan.Findings)
    found = found || (f.Line == c.Line && f.Error == c.Error &&
                      f.Text.find(c.Contains) != std::string::npos);
  EXPECT_TRUE(found) << "wanted " << c.Line << (c.Error ? ": error: " : ": warning: ") << c.Contains
                     << "\ngot:\n"
                     << Describe(plan);
  // Every row shows one fault: a warning row must not also stop the build.
  if (!c.Error) {
    EXPECT_EQ(plan.Errors(), 0) << Describe(plan);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PackLint, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLintCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name
                           // and needs each name to be unique: "missing file" becomes
                           // "missing_file".
                           std::string n;
                           // The cast below keeps a negative char out of isalnum, whose behaviour
                           // is undefined for one.
                           for (const char ch : std::string(info.param.Name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// What the plan puts into the payload: the staged names, with the licence and the
// picture under the names the setup reads them by.
TEST(PackPlan, StagesEachFileOnceUnderTheSetupsNames) {
  ScopedMachine machine("pack-plan");
  const std::string dir = FreshHostDir("pack-plan");
  WriteHostText(dir + "/App.exe", PeImage(false));
  WriteHostText(dir + "/lic.txt", "licence");
  WriteHostText(dir + "/pic.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
  // App.exe is named twice, once with a maker's path and once by AutoOpen=, and has to reach the
  // payload a single time.
  WriteHostText(dir + "/setup.inf",
                "Install<Program Files=D:\\x\\App.exe\nAutoOpen=App.exe\n" APP DEST
                "uninstall=1\nLicenseFile=old.txt\nLicenseFile=lic.txt\nBitMap=pic.jpg\n");
  TPackPlan plan = LintScript(dir + "/setup.inf", dir);
  // The first licence line names a missing file; the later line is the one that counts.
  ASSERT_EQ(plan.Errors(), 1) << Describe(plan);
  // Each name is followed by a blank, so a single comparison covers the names, their order and
  // their number.
  std::string names;
  for (const TPayloadFile& f : plan.Files)
    names += f.Name + " ";
  EXPECT_EQ(names, "App.exe lx001p.txt 463df4.jpg ");
  EXPECT_TRUE(plan.WantsUninstaller);
  // The plan takes the line end from the script, which uses bare line feeds here.
  EXPECT_EQ(plan.LineEnd, "\n");
}

// The licence page reads its text in code page 1252: a UTF-8 licence goes into the payload
// converted, one already in code page 1252 (not UTF-8) as it is.
TEST(PackPlan, PacksAUtf8LicenceInCodePage1252) {
  struct TRow {
    const char* What;
    std::string Text;
    bool Converted;
    std::string Packed; // when converted
  };
  // Traced for the first row: C3 A9 becomes E9, E2 82 AC becomes 80, and the two quotation marks
  // become 93 and 94. A byte-order mark is dropped and not converted. Plain ASCII is valid UTF-8
  // too but reads the same in both, so it must not count as converted.
  const TRow rows[] = {
      {"UTF-8", "Caf\xC3\xA9, \xE2\x82\xAC 5, \xE2\x80\x9Cquoted\xE2\x80\x9D\r\n", true,
       "Caf\xE9, \x80 5, \x93quoted\x94\r\n"},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9\r\n",
       true, "Caf\xE9\r\n"},
      {"code page 1252", "Caf\xE9, \x80 5\r\n", false, ""},
      {"ASCII", "Plain licence\r\n", false, ""},
  };
  ScopedMachine machine("pack-licence");
  const std::string dir = FreshHostDir("pack-licence");
  // The script stays the same for all rows; only lic.txt is overwritten, and each pass lints
  // afresh.
  WriteHostText(dir + "/setup.inf", APP DEST "LicenseFile=lic.txt\n");
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    WriteHostText(dir + "/lic.txt", r.Text);
    const TPackPlan plan = LintScript(dir + "/setup.inf", dir);
    EXPECT_EQ(plan.Errors(), 0) << Describe(plan);
    // The script places no program, so the licence is the only entry. ASSERT, because the next
    // line indexes the list.
    ASSERT_EQ(plan.Files.size(), 1u);
    const TPayloadFile& licence = plan.Files[0];
    EXPECT_EQ(licence.Name, "lx001p.txt");
    EXPECT_EQ(licence.Converted, r.Converted);
    // A conversion is announced by exactly one warning; a licence packed as it is gives none.
    EXPECT_EQ(plan.Warnings(), r.Converted ? 1 : 0) << Describe(plan);
    if (r.Converted) {
      EXPECT_EQ(licence.Content, r.Packed);
    }
  }
}

// The lint's shell folders are the ones a machine's registry is seeded with, no more and
// no fewer: the install engine looks shortcuts' folders up there.
TEST(PackLintFolders, AreTheShellFoldersAMachineIsSeededWith) {
  ScopedMachine machine("pack-folders");
  // Loaded after the machine is set up, so that it is this machine's registry that is read.
  sys::registry::TRegistryData data = sys::registry::Load();
  sys::registry::TKey* key = data.Find(std::string("HKEY_CURRENT_USER") + ShellFoldersKey);
  ASSERT_NE(key, nullptr);
  std::vector<std::string> seeded;
  for (const sys::registry::TValue& v : key->Values)
    seeded.push_back(v.Name);
  std::vector<std::string> known = pack::ShellFolderNames();
  // Order does not matter, so both lists are sorted; comparing whole vectors still catches a
  // missing, an extra or a doubled name.
  std::sort(seeded.begin(), seeded.end());
  std::sort(known.begin(), known.end());
  EXPECT_EQ(known, seeded);
}

// Whether the output would overwrite an input: by what the names lead to, not by how
// they are spelt.
TEST(PackOutput, SameHostFileFollowsWhatTheNamesLeadTo) {
  const std::string dir = FreshHostDir("pack-output");
  ::mkdir((dir + "/sub").c_str(), 0755);
  WriteHostText(dir + "/setup.inf", "script");
  WriteHostText(dir + "/other.inf", "script");
  // Three ways to reach the same script by another name: a symbolic link, a hard link, and below
  // it a link to the folder itself. Comparing the spelling, or even the resolved path for the hard
  // link, would not find them all.
  ASSERT_EQ(::symlink((dir + "/setup.inf").c_str(), (dir + "/link.inf").c_str()), 0);
  ASSERT_EQ(::link((dir + "/setup.inf").c_str(), (dir + "/hard.inf").c_str()), 0);
  ASSERT_EQ(::symlink(dir.c_str(), (dir + "/here").c_str()), 0);
  struct TRow {
    std::string Output;
    bool Same;
  } const rows[] = {
      {dir + "/setup.inf", true},
      {dir + "/sub/../setup.inf", true},
      {dir + "/./setup.inf", true},
      {dir + "/link.inf", true},
      {dir + "/hard.inf", true},
      {dir + "/here/setup.inf", true},
      {dir + "/other.inf", false}, // the same bytes, another file
      {dir + "/setup.exe", false}, // not there yet
      {dir + "/sub/setup.inf", false},
      {dir + "/none/../setup.inf", false}, // a folder that is missing cannot be passed through
  };
  for (const TRow& r : rows)
    EXPECT_EQ(pack::SameHostFile(r.Output, dir + "/setup.inf"), r.Same) << r.Output;
  // A relative name, from the current folder.
  char cwd[4096];
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // results are checked.
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir((dir + "/sub").c_str()), 0);
  // From sub: "." stays, ".." goes up to the folder, "sub/.." goes down and up again, and
  // setup.inf there is the script.
  const bool relative = pack::SameHostFile("./../sub/../setup.inf", dir + "/setup.inf");
  // Leads to a name in the same folder that does not exist yet, so there is nothing it could
  // overwrite.
  const bool relativeNew = pack::SameHostFile("../setup.exe", dir + "/setup.inf");
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_TRUE(relative);
  EXPECT_FALSE(relativeNew);
}

} // namespace
