// The builder's lint: each row is a script, and the finding it must give on which line.
#include "Pack.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>

using namespace testing_support;
using namespace std::string_view_literals;

namespace {

struct TLintCase {
  const char* Name;
  std::string_view Script;
  int32_t Line;         // 0 with Contains null: the script must give no finding at all
  bool Error;           // error, else warning
  const char* Contains; // part of the finding's text
};

// A row shows as its name rather than as its bytes.
void PrintTo(const TLintCase& c, std::ostream* os) {
  *os << c.Name;
}

// A line most scripts need.
#define APP "Application Name=App\n"

const TLintCase kCases[] = {
    {"clean",
     "Install<Program Files=D:\\build\\App.exe\nInstall<System Files=Grid.ocx\n" APP
     "Application Executable=D:\\build\\App.exe\nDestinationDir=Program Files\\App\n"
     "Allowuser=1\nuninstall=1\nFolder=Desktop\nLicenseFile=C:\\Docs\\lic.txt\n"
     "BitMap=pic.jpg\nAddTarget<App.exe,App, release 2\nAutoOpen=Readme.exe\r\n",
     0, false, nullptr},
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

    {"Uninstall= without uninstall=", APP "Uninstall=1", 2, false, "capital U"},
    {"value holding another key", "WindowTitle=Setup Folder=X", 1, false,
     "contains the key 'Folder='"},
    {"key behind other text", "# Folder=Desktop", 1, false, "does not start the line"},
    {"AutoOpen case differs", "Install<Program Files=Readme.exe\nAutoOpen=README.exe", 2, false,
     "letter case differs"},
    {"DestinationDir= with a drive", "DestinationDir=D:\\Apps", 1, false, "C:\\D:\\Apps"},
    {"one file, two kinds of line", "Install<Program Files=App.exe\nInstall<System Files=App.exe",
     2, false, "placed by a System Files line here and by a Program Files line on line 1"},
    {"shortcut to an unplaced file", "Folder=Desktop\nAddTarget<Other.exe,Other", 2, false,
     "not placed by any Program Files line"},
    {"name outside code page 437", "Install<Program Files=\x80uro.txt", 1, false, "code page 437"},
    {"OCX without version", "Install<Program Files=App.exe\nInstall<Windows Files=Grid.ocx", 2,
     false, "no version resource"},
    {"DLL without version", "Install<System Files=Tools.dll", 1, false, "no version resource"},
    {"executable not placed", "Application Executable=Nope.exe", 1, false,
     "no Program Files line places"},
};

class PackLint : public ::testing::TestWithParam<TLintCase> {};

std::string Describe(const TPackPlan& plan) {
  std::string s;
  for (const TLintFinding& f : plan.Findings)
    s += std::to_string(f.Line) + (f.Error ? ": error: " : ": warning: ") + f.Text + "\n";
  return s.empty() ? "(no findings)\n" : s;
}

TEST_P(PackLint, FindsWhatTheSetupWouldStumbleOn) {
  const TLintCase& c = GetParam();
  ScopedMachine machine("pack-lint");
  const std::string dir = FreshHostDir("pack-lint");
  WriteHostText(dir + "/App.exe", "the application");
  WriteHostText(dir + "/Readme.exe", "a program run after placement");
  WriteHostText(dir + "/lic.txt", "licence");
  WriteHostText(dir + "/pic.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "rest of a JPEG");
  WriteHostText(dir + "/notjpeg.jpg", "GIF89a");
  WriteHostText(dir + "/Grid.ocx", "MZ without resources");
  WriteHostText(dir + "/Tools.dll", "MZ without resources");
  WriteHostText(dir + "/autorun1.inf", "a file of the maker's");
  WriteHostText(dir + "/\xE2\x82\xACuro.txt", "named with the euro sign");
  ::mkdir((dir + "/sub").c_str(), 0755);
  WriteHostText(dir + "/sub/App.exe", "another application");
  WriteHostText(dir + "/setup.inf", std::string(c.Script));

  const TPackPlan plan = LintScript(dir + "/setup.inf", dir);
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
                           std::string n;
                           for (const char ch : std::string(info.param.Name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// What the plan puts into the payload: the staged names, with the licence and the
// picture under the names the setup reads them by.
TEST(PackPlan, StagesEachFileOnceUnderTheSetupsNames) {
  ScopedMachine machine("pack-plan");
  const std::string dir = FreshHostDir("pack-plan");
  WriteHostText(dir + "/App.exe", "app");
  WriteHostText(dir + "/lic.txt", "licence");
  WriteHostText(dir + "/pic.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
  WriteHostText(dir + "/setup.inf",
                "Install<Program Files=D:\\x\\App.exe\nAutoOpen=App.exe\n" APP
                "uninstall=1\nLicenseFile=old.txt\nLicenseFile=lic.txt\nBitMap=pic.jpg\n");
  TPackPlan plan = LintScript(dir + "/setup.inf", dir);
  // The first licence line names a missing file; the later line is the one that counts.
  ASSERT_EQ(plan.Errors(), 1) << Describe(plan);
  std::string names;
  for (const TPayloadFile& f : plan.Files)
    names += f.Name + " ";
  EXPECT_EQ(names, "App.exe lx001p.txt 463df4.jpg ");
  EXPECT_TRUE(plan.WantsUninstaller);
  EXPECT_EQ(plan.LineEnd, "\n");
}

} // namespace
