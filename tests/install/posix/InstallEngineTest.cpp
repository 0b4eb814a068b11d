// The install sequence on the emulated machine: files placed by kind with the version
// rule, self-registration, shortcuts, program runs and the uninstall entry, each case on
// a fresh machine with staged files laid out here.
#include "install/InstallEngine.h"

#include "common/TestSupport.h"
#include "install/FakeInstallView.h"
#include "install/PostInstall.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Process.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Ends in a backslash so that a name can be appended directly; kDestination has none, which is why
// the tests add one before each file name.
const char* const kStaging = "C:\\STAGING\\";
const char* const kDestination = "C:\\Program Files\\App";

// Skips without a fixture or tool, unless the run is a CI run, where that is a failure.
#define REQUIRE_OR_SKIP(condition, what)                                                           \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true")                \
        FAIL() << what << " missing";                                                              \
      GTEST_SKIP() << what << " missing";                                                          \
    }                                                                                              \
  } while (0)

// Gives each test its own emulated machine, settings and recording view. A case stages files,
// calls Script() to stage and parse the script, then Install() or InstallError(), and finally
// looks at the machine's files, its registry text and what the view recorded. The engine writes
// DestinationDir back into the same settings object, so tests can also see how far an install got.
class InstallEngineTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"install-engine"};
  TSetupSettings settings;
  TFakeInstallView view;

  void SetUp() override {
    sys::ForceDirectories(kStaging);
    view.Caption = kDestination;
    // The shortcut step needs the component library initialised on this thread. TearDown undoes
    // exactly one initialisation, so a test that uninitialises it must initialise it again before
    // it ends.
    ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  }
  void TearDown() override { sys::CoUninitialize(); }

  static std::string Staged(const std::string& name) { return kStaging + name; }
  static std::string Host(const std::string& windowsPath) { return sys::HostPath(windowsPath); }
  static void Stage(const std::string& name, const std::string& content) {
    testing_support::WriteFile(Staged(name), content);
  }
  // Takes a host path as its source, unlike Stage(), which takes the content. The staged name may
  // differ from the fixture's, so one fixture can serve several script lines.
  static void StageCopy(const std::string& name, const std::string& hostFile) {
    fs::copy_file(hostFile, Host(kStaging) + "/" + name, fs::copy_options::overwrite_existing);
  }
  // A shell script as a program; host execute bits only when asked for (staged files
  // carry none).
  static void StageProgram(const std::string& name, const std::string& body, bool executable) {
    Stage(name, "#!/bin/sh\n" + body);
    // Sets the whole mode in both cases instead of adding bits, so the result does not depend on
    // the umask or on how the file was written.
    fs::permissions(Host(Staged(name)), executable
                                            ? fs::perms::owner_all
                                            : fs::perms::owner_read | fs::perms::owner_write);
  }
  // The script: staged, and read into the settings as the setup reads it.
  void Script(const std::string& text) {
    // The script is needed in two places: as a staged file, which the install copies to the
    // destination, and as parsed settings, which drive the engine. A test that calls this again
    // for another case first assigns a fresh TSetupSettings, so no value of the previous script
    // remains.
    Stage("autorun1.inf", text);
    settings.ScriptLines.SetText(text);
    ApplyScriptLines(settings);
  }
  bool Install() {
    // A new engine for each call, working on the fixture's settings and view. That lets a test
    // call Install() twice, with the state left by the first call as the start of the second.
    TInstallEngine engine(settings, kStaging, view);
    return engine.Install();
  }
  // The message of the error that ends the install; empty when none does.
  std::string InstallError() {
    // Install()'s result is dropped here, so an empty string means that no exception came out, not
    // that the install succeeded. Tests that need more also look for the "finish" event.
    try {
      Install();
    } catch (const Exception& e) {
      return std::string(e.ClassName()) + ": " + e.Message();
    }
    return std::string();
  }
  // Lists the host directory itself, so names come back in the letter case they have on disk and
  // unexpected leftovers show up too.
  std::set<std::string> StagingNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host(kStaging)))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The registry file of the machine in use (a case may switch to a fresh one).
  static std::string RegistryText() {
    // The machine's root is asked for at each call, so inside a loop with its own ScopedMachine
    // this reads that machine's registry and not the fixture's.
    return testing_support::ReadHostText(sys::MachineRoot() + "/registry.reg");
  }
  static std::string Read(const std::string& windowsPath) {
    // The marker keeps a missing file apart from an empty one, for which ReadFile would give an
    // empty string.
    return sys::FileExists(windowsPath) ? testing_support::ReadFile(windowsPath) : "<none>";
  }
};

TEST_F(InstallEngineTest, PlacesEveryFileByItsKindAndLeavesTheControlFilesStaged) {
  // Four lines that place files and two that do not. In the fourth, the key is 22 characters long
  // but starts after "##", so cutting 22 characters from the line's start leaves "s=Data.bin" as
  // the name.
  const std::string script = "Install<Program Files=D:\\build\\App.exe\r\n"
                             "Install<Windows Files=D:\\build\\tesswipe.exe\r\n"
                             "Install<System Files=C:Helper.bin\r\n"
                             "##Install<Program Files=Data.bin\r\n"
                             "Application Name=App\r\n"
                             "LicenseFile=C:\\Docs\\lic.txt\r\n";
  Script(script);
  // The explicit length of 11 keeps the zero byte: 2 for MZ, 2 for the control bytes and 7 for
  // "program". Without it the string would end after MZ and the copy of binary content would go
  // untested.
  Stage("App.exe", std::string("MZ\0\x01program", 11));
  Stage("tesswipe.exe", "uninstaller");
  Stage("Helper.bin", "helper");
  Stage("s=Data.bin", "data"); // 22 characters go wherever the key stands
  // The script's LicenseFile line says lic.txt, but the staged licence text lies under this name.
  // No line places it, and it must still be gone after the install.
  Stage("lx001p.txt", "licence");
  Stage("allfiles.dat", "App.exe\r\n");
  Stage("463df4.jpg", "picture");

  ASSERT_TRUE(Install());

  EXPECT_EQ(Read(kDestination + std::string("\\App.exe")), std::string("MZ\0\x01program", 11));
  EXPECT_EQ(Read("C:\\WINDOWS\\tesswipe.exe"), "uninstaller");
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\Helper.bin"), "helper");
  EXPECT_EQ(Read(kDestination + std::string("\\s=Data.bin")), "data");
  EXPECT_EQ(Read(kDestination + std::string("\\autorun1.inf")), script);
  // The licence text and every placed file are gone; the control files stay.
  EXPECT_EQ(StagingNames(), (std::set<std::string>{"autorun1.inf", "allfiles.dat", "463df4.jpg"}));

  // One position and one pump per line, after the progress form has appeared.
  std::vector<std::string> expected = {"progress form", "range 0 5"};
  // Six script lines give the range 0 to 5, and the two lines that copy nothing still move the
  // bar. The copy of autorun1.inf adds no event of its own, which the exact comparison below would
  // reveal.
  for (int i = 0; i < 6; ++i) {
    expected.push_back("position " + std::to_string(i));
    expected.push_back("pump");
    const char* copied[] = {"App.exe", "tesswipe.exe", "Helper.bin", "s=Data.bin"};
    if (i < 4) expected.push_back("operation Copying C:\\STAGING\\" + std::string(copied[i]));
  }
  expected.push_back("finish");
  EXPECT_EQ(view.Events, expected);
  // The script has no DestinationDir line, so this value can come only from the caption that the
  // view returned.
  EXPECT_EQ(settings.DestinationDir, kDestination);
  EXPECT_TRUE(view.Logged("Copied C:\\STAGING\\App.exe to C:\\Program Files\\App\\App.exe"));
  EXPECT_TRUE(view.Logged("Created C:\\Program Files\\App"));
}

TEST_F(InstallEngineTest, AnExistingDestinationIsUsedAsItIs) {
  sys::ForceDirectories(kDestination);
  Script("Application Name=App"); // one line: the bar's range is 0 to 0
  ASSERT_TRUE(Install());
  // "Created" is logged when the engine makes the destination folder, so its absence shows that
  // the folder was found and left alone.
  EXPECT_FALSE(view.Logged("Created"));
  EXPECT_FALSE(view.Shown("message Unable to create the directory you specified."));
  EXPECT_TRUE(view.Shown("range 0 0"));
}

TEST_F(InstallEngineTest, ADriveRootDestinationGetsItsFilesDespiteTheDoubledBackslash) {
  view.Caption = "C:\\"; // the default when the script names no destination
  Script("Install<Program Files=App.exe\r\nAddTarget<App.exe,App\r\nFolder=Desktop\r\n"
         "Application Name=App\r\n");
  Stage("App.exe", "app");
  ASSERT_TRUE(Install());
  EXPECT_EQ(Read("C:\\App.exe"), "app");
  EXPECT_TRUE(sys::FileExists("C:\\autorun1.inf"));
  // The root already ends in a backslash and joining adds another, so the link target reads
  // C:\\App.exe in the log. The file is found all the same, as the checks above show.
  EXPECT_TRUE(view.Logged("Shortcut C:\\WINDOWS\\Desktop\\App\\App.lnk to C:\\\\App.exe"));
}

TEST_F(InstallEngineTest, ADestinationThatCannotBeCreatedIsReportedAndAnotherOneWorks) {
  Script("Install<Program Files=App.exe\r\nInstall<System Files=Lib.bin\r\n");
  Stage("App.exe", "app");
  Stage("Lib.bin", "lib");
  // A plain file named Blocked makes it impossible to create C:\Blocked\App below it.
  testing_support::WriteFile("C:\\Blocked", "a file where the folder would go");
  view.Caption = "C:\\Blocked\\App";

  EXPECT_FALSE(Install());
  // The message is the whole event list: the destination is settled before the progress form
  // appears and before a staged file is touched. This is what allows a second attempt with the
  // same staging folder.
  EXPECT_EQ(view.Events,
            std::vector<std::string>{"message Unable to create the directory you specified."});
  EXPECT_EQ(StagingNames(), (std::set<std::string>{"autorun1.inf", "App.exe", "Lib.bin"}));
  EXPECT_FALSE(sys::FileExists("C:\\WINDOWS\\SYSTEM32\\Lib.bin"));

  // The view keeps its events between installs, so they are cleared to make the later "finish"
  // check speak for the second run alone.
  view.Events.clear();
  view.Caption = kDestination;
  EXPECT_TRUE(Install());
  EXPECT_EQ(Read(kDestination + std::string("\\App.exe")), "app");
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\Lib.bin"), "lib");
  EXPECT_TRUE(view.Shown("finish"));
  EXPECT_EQ(settings.DestinationDir, kDestination);
}

TEST_F(InstallEngineTest, AFileNamedByEveryKindOfLineIsPlacedByEachOfThem) {
  // Later lines spell the name in other cases: one staged file all the same.
  Script("Install<Program Files=Shared.bin\r\nInstall<System Files=SHARED.BIN\r\n"
         "Install<Windows Files=D:\\build\\shared.bin\r\n");
  // Staged once, although three lines name it. If the first line moved or deleted the staged file,
  // the two that follow would have nothing to copy.
  Stage("Shared.bin", "shared");
  ASSERT_TRUE(Install());
  EXPECT_EQ(Read(kDestination + std::string("\\Shared.bin")), "shared");
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\Shared.bin"), "shared");
  EXPECT_EQ(Read("C:\\WINDOWS\\Shared.bin"), "shared");
  // Only the last line may take the staged file away.
  std::vector<std::string> placed;
  // rfind with position 0 matches at the start of the line only, so it works as a prefix test and
  // leaves out the other log lines.
  for (const std::string& line : view.LogLines)
    if (line.rfind("Copied ", 0) == 0) placed.push_back(line);
  // The script file is copied before the first line is handled. The three copies follow in script
  // order, each spelled as its own line spells it, and the "moved" note stands at the last use
  // alone.
  EXPECT_EQ(placed, (std::vector<std::string>{
                        "Copied C:\\STAGING\\autorun1.inf to C:\\Program Files\\App\\autorun1.inf",
                        "Copied C:\\STAGING\\Shared.bin to C:\\Program Files\\App\\Shared.bin",
                        "Copied C:\\STAGING\\SHARED.BIN to C:\\WINDOWS\\SYSTEM32\\SHARED.BIN",
                        "Copied C:\\STAGING\\shared.bin to C:\\WINDOWS\\shared.bin (moved: the "
                        "staged file goes next)"}));
  EXPECT_EQ(StagingNames(), (std::set<std::string>{"autorun1.inf"}));
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
  EXPECT_TRUE(view.Shown("finish"));
}

TEST_F(InstallEngineTest, AFailedCopyIsAProblemAndTheInstallGoesOn) {
  Script("Install<Program Files=Locked.bin\r\nInstall<Program Files=Unstaged.bin\r\n"
         "Install<Program Files=After.bin\r\n");
  Stage("Locked.bin", "new");
  Stage("After.bin", "after");
  sys::ForceDirectories(kDestination);
  testing_support::WriteFile(kDestination + std::string("\\Locked.bin"), "old");
  // The read-only attribute on the existing target makes the first copy fail with access denied,
  // while the second fails because Unstaged.bin was not staged. After.bin shows that neither
  // failure stops the loop.
  ASSERT_TRUE(sys::SetFileAttributesA(kDestination + std::string("\\Locked.bin"),
                                      sys::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(Install());
  EXPECT_EQ(Read(kDestination + std::string("\\Locked.bin")), "old");
  // The staged file is removed although its copy failed, so a failed line leaves no rest in the
  // staging folder.
  EXPECT_FALSE(sys::FileExists(Staged("Locked.bin")));
  EXPECT_TRUE(view.Shown("operation Copying C:\\STAGING\\Locked.bin"));
  // The operation text is shown before the copy is tried, so it appears even for a file that does
  // not exist.
  EXPECT_TRUE(view.Shown("operation Copying C:\\STAGING\\Unstaged.bin"));
  EXPECT_EQ(Read(kDestination + std::string("\\After.bin")), "after");
  EXPECT_EQ(
      view.Problems,
      (std::vector<std::string>{
          "could not copy C:\\STAGING\\Locked.bin to C:\\Program Files\\App\\Locked.bin: " +
              sys::SysErrorMessage(sys::ERROR_ACCESS_DENIED),
          "could not copy C:\\STAGING\\Unstaged.bin to C:\\Program Files\\App\\Unstaged.bin: " +
              sys::SysErrorMessage(sys::ERROR_FILE_NOT_FOUND)}));
  // Neither failed copy left anything beside its target.
  std::set<std::string> placed;
  // The host listing would show a partial or temporary file under any name, which a check of the
  // expected names alone would miss.
  for (const auto& entry : fs::directory_iterator(Host(kDestination)))
    placed.insert(entry.path().filename().string());
  EXPECT_EQ(placed, (std::set<std::string>{"After.bin", "Locked.bin", "autorun1.inf"}));
  EXPECT_TRUE(view.Shown("finish"));
}

// A copy that runs out of room fails as a whole: the file that was at the target before is
// left as it was, and no part of the new one lies under any name there.
TEST_F(InstallEngineTest, ACopyThatDoesNotFitLeavesTheOldFileWhole) {
  // A 64 KiB file system makes the lack of room real instead of simulated. Mounting it needs root,
  // so the test is skipped where the mount command fails.
  const std::string mount = testing_support::FreshHostDir("small-disk");
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + mount + "' 2>/dev/null").c_str()) != 0)
    TESSALY_SKIP_MISSING("mounting a tmpfs (needs root)");
  // Unmounts in a destructor, because a failed ASSERT returns from the test at once and would
  // otherwise leave the mount behind. It is declared after the mount has succeeded, so a skipped
  // test unmounts nothing.
  struct TUnmount {
    std::string Path;
    ~TUnmount() { std::system(("umount '" + Path + "'").c_str()); }
  } unmount{mount};
  // Maps drive D: of the emulated machine to the mounted directory. It has to be written before
  // the first use of a D: path below.
  testing_support::WriteHostText(sys::MachineRoot() + "/drives.ini",
                                 "[D:]\nPath=" + mount + "\nType=fixed\n");
  view.Caption = "D:\\App";
  Script("Install<Program Files=Big.bin\r\nInstall<Program Files=Small.bin\r\n");
  // 256 KiB against 64 KiB in total: the copy cannot fit, whatever the old file and the script
  // take up. Small.bin comes afterwards and needs the room that the failed copy gives back.
  Stage("Big.bin", std::string(256 * 1024, 'b'));
  Stage("Small.bin", "small");
  ASSERT_TRUE(sys::ForceDirectories("D:\\App"));
  testing_support::WriteFile("D:\\App\\Big.bin", "the old version");

  ASSERT_TRUE(Install());
  EXPECT_EQ(Read("D:\\App\\Big.bin"), "the old version");
  EXPECT_EQ(Read("D:\\App\\Small.bin"), "small");
  ASSERT_EQ(view.Problems.size(), 1u) << ::testing::PrintToString(view.Problems);
  // The comparison stops at the colon, so the test does not depend on which system error text
  // follows.
  EXPECT_EQ(view.Problems[0].rfind("could not copy C:\\STAGING\\Big.bin to D:\\App\\Big.bin: ", 0),
            0u)
      << view.Problems[0];
  std::set<std::string> placed;
  for (const auto& entry : fs::directory_iterator(mount + "/App"))
    placed.insert(entry.path().filename().string());
  EXPECT_EQ(placed, (std::set<std::string>{"Big.bin", "Small.bin", "autorun1.inf"}));
}

// Lines whose file-name part is no name of a file in the staging folder place nothing: a
// problem each, and the lines after them still place their files.
TEST_F(InstallEngineTest, ALineWithoutAFileNameOfItsOwnIsAProblem) {
  Script("Install<Program Files=..\r\nInstall<System Files=x/..\r\n"
         "Install<Windows Files=D:\\build\\CON\r\nInstall<Program Files=../../x/Good.bin\r\n"
         "Install<Program Files=nul.txt\r\n");
  Stage("Good.bin", "good");
  // What the refused names would reach from the staging folder, were they taken as paths.
  sys::ForceDirectories("C:\\x");
  testing_support::WriteFile("C:\\x\\Good.bin", "outside");
  ASSERT_TRUE(Install());
  // "../../x/Good.bin" is cut to its last part, so the staged Good.bin is the one that lands.
  // Joined to the staging folder as a path it would have reached C:\x\Good.bin, whose other
  // content tells the two apart.
  EXPECT_EQ(Read(kDestination + std::string("\\Good.bin")), "good");
  EXPECT_EQ(Read("C:\\x\\Good.bin"), "outside");
  // Five lines give four problems, in script order. Each quotes the whole line and then the value
  // as written, so the user can find the line in the script.
  EXPECT_EQ(view.Problems,
            (std::vector<std::string>{
                "The line 'Install<Program Files=..' names no file that may be installed ('..')",
                "The line 'Install<System Files=x/..' names no file that may be installed ('x/..')",
                "The line 'Install<Windows Files=D:\\build\\CON' names no file that may be "
                "installed ('D:\\build\\CON')",
                "The line 'Install<Program Files=nul.txt' names no file that may be installed "
                "('nul.txt')"}));
  std::set<std::string> placed;
  for (const auto& entry : fs::directory_iterator(Host(kDestination)))
    placed.insert(entry.path().filename().string());
  EXPECT_EQ(placed, (std::set<std::string>{"Good.bin", "autorun1.inf"}));
  EXPECT_FALSE(sys::FileExists("C:\\WINDOWS\\CON"));
  EXPECT_TRUE(view.Shown("finish"));
}

// Files that go from the staging folder right after their copy may be moved there instead;
// what lands, and what stays staged, must be what the copy and the deletion leave.
TEST_F(InstallEngineTest, PlacedFilesAreWhatTheCopyWouldHaveMade) {
  Script("Install<Program Files=Hidden.bin\r\nInstall<Windows Files=Plain.bin\r\n"
         "Install<System Files=Normal.bin\r\nInstall<Program Files=Fixed.bin\r\n"
         "Install<Program Files=Run.bin\r\nAutoOpen=Run.bin\r\n");
  // The upper word packs the date: 0x2E85 is 23 years after 1980, month 4, day 5. The lower word
  // packs the time: 0x1234 is 2 hours, 17 minutes and 20 two-second units, hence 40 seconds.
  const int32_t date = 0x2E851234; // 2003-04-05 02:17:40
  // The program run after the install copies itself out, as it was when it ran.
  const std::string ranCopy = testing_support::FreshHostDir("placed-run") + "/ran";
  // The script copies its own file, so the copy shows the bytes that were staged at the moment it
  // ran.
  const std::string program = "#!/bin/sh\ncp \"$0\" '" + ranCopy + "'\n";
  // Staged and Placed are attribute sets before and after. In each row the placed file has the
  // archive attribute added, and NORMAL, which means no other attribute, becomes ARCHIVE alone.
  // Moved expects the log's "moved" note; StaysStaged expects the source to survive.
  struct TCase {
    const char* Name;
    const char* Target;
    uint32_t Staged, Placed;
    bool Moved, StaysStaged;
  } cases[] = {
      {"Hidden.bin", "C:\\Program Files\\App\\Hidden.bin", sys::FILE_ATTRIBUTE_HIDDEN,
       sys::FILE_ATTRIBUTE_HIDDEN | sys::FILE_ATTRIBUTE_ARCHIVE, true, false},
      {"Plain.bin", "C:\\WINDOWS\\Plain.bin", sys::FILE_ATTRIBUTE_ARCHIVE,
       sys::FILE_ATTRIBUTE_ARCHIVE, true, false},
      {"Normal.bin", "C:\\WINDOWS\\SYSTEM32\\Normal.bin", sys::FILE_ATTRIBUTE_NORMAL,
       sys::FILE_ATTRIBUTE_ARCHIVE, true, false},
      // Its deletion fails: the read-only copy lands and the staged file stays.
      {"Fixed.bin", "C:\\Program Files\\App\\Fixed.bin", sys::FILE_ATTRIBUTE_READONLY,
       sys::FILE_ATTRIBUTE_READONLY | sys::FILE_ATTRIBUTE_ARCHIVE, false, true},
      // The program run after the install is copied, kept for its run, then deleted.
      {"Run.bin", "C:\\Program Files\\App\\Run.bin", sys::FILE_ATTRIBUTE_ARCHIVE,
       sys::FILE_ATTRIBUTE_ARCHIVE, false, false},
  };
  const auto content = [&](const TCase& c) {
    return std::string(c.Name) == "Run.bin" ? program : std::string("bytes of ") + c.Name;
  };
  for (const TCase& c : cases) {
    // Content comes before the date, since writing the file afterwards would renew its time and
    // the FileAge check below would fail.
    Stage(c.Name, content(c));
    ASSERT_TRUE(sys::FileSetDate(Staged(c.Name), date));
    ASSERT_TRUE(sys::SetFileAttributesA(Staged(c.Name), c.Staged));
  }
  EXPECT_EQ(InstallError(), "");
  // The staged Fixed.bin cannot be deleted, yet that is not listed as a problem: its copy has
  // landed, which is what the line asked for.
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Read(c.Target), content(c));
    EXPECT_EQ(sys::GetFileAttributesA(c.Target), c.Placed);
    EXPECT_EQ(sys::FileAge(c.Target), date);
    EXPECT_EQ(sys::FileExists(Staged(c.Name)), c.StaysStaged);
    EXPECT_TRUE(view.Shown(std::string("operation Copying C:\\STAGING\\") + c.Name));
    // Only what goes from the staging folder anyway may have been moved.
    EXPECT_EQ(
        view.Logged(std::string("Copied C:\\STAGING\\") + c.Name + " to " + c.Target + " (moved"),
        c.Moved);
  }
  // The staged program was whole when it ran.
  EXPECT_EQ(testing_support::ReadHostText(ranCopy), program);
  EXPECT_EQ(sys::GetFileAttributesA(Staged("Fixed.bin")),
            sys::FILE_ATTRIBUTE_READONLY); // untouched
}

// The version rule, one row per Windows-folder or System-folder line, all in one script
// so that each row also shows that its decision rests on its own names only.
TEST_F(InstallEngineTest, VersionRuleComparesInternalNamesByteWise) {
  REQUIRE_OR_SKIP(fs::exists(testing_support::TestData("install/viewer.dll")),
                  "install/*.dll version fixtures (mingw windres)");
  const auto fixture = [](const std::string& name) {
    return testing_support::TestData("install/" + name);
  };
  // A row stages one fixture under Name and may put another at the target beforehand. The rule
  // compares the internal names inside the fixtures, not their file names. A row whose Installed
  // is null must have Copied true, because the expected content is read from Installed otherwise.
  struct TRow {
    const char* Key;       // "Windows" or "System"
    const char* Name;      // as staged and placed
    const char* Staged;    // fixture
    const char* Installed; // fixture already at the target, or null
    bool Copied;
  };
  const TRow rows[] = {
      {"Windows", "a.ocx", "viewer-2.10.dll", "viewer-2.9.dll", false}, // '1' < '9'
      {"Windows", "b.bin", "viewer-2.10.dll", "viewer-2.9.dll", true},  // no marker: no check
      {"Windows", "c.ocx", "viewer-2.9.dll", "viewer-2.10.dll", true},
      {"System", "d.dll", "viewer-upper.dll", "viewer-lower.dll", false}, // 'V' < 'v'
      {"System", "e.dll", "viewer-lower.dll", "viewer-upper.dll", true},
      {"Windows", "f.ocx", "viewer.dll", "viewer.dll", true},          // equal
      {"Windows", "g.ocx", "viewer32.dll", "viewer.dll", true},        // longer is greater
      {"Windows", "h.ocx", "viewer.dll", "viewer32.dll", false},       // prefix is less
      {"System", "i.dll", "viewer.dll", "unversioned.dll", true},      // none installed
      {"System", "j.dll", "unversioned.dll", "viewer.dll", false},     // none staged
      {"System", "k.dll", "unversioned.dll", "unversioned.dll", true}, // empty against empty
      {"System", "l.dll", "empty-name.dll", "viewer.dll", false},      // InternalName ""
      {"Windows", "m.dll", "unversioned.dll", "viewer.dll", true},     // .DLL: not checked here
      {"System", "n.ocx", "unversioned.dll", "viewer.dll", true},      // .OCX: not checked here
      {"Windows", "Viewer.Ocx", "viewer-2.10.dll", "viewer-2.9.dll", false}, // upper-cased test
      {"Windows", "o.ocx", "viewer-2.10.dll", nullptr, true},                // nothing installed
  };
  std::string script;
  for (const TRow& r : rows) {
    script += std::string("Install<") + r.Key + " Files=D:\\build\\" + r.Name + "\r\n";
    // The fixture is staged under the row's name, so the marker in that name and the version data
    // inside the file can be varied independently.
    StageCopy(r.Name, fixture(r.Staged));
    if (r.Installed != nullptr) {
      const std::string folder =
          std::string(r.Key) == "Windows" ? "C:\\WINDOWS" : "C:\\WINDOWS\\SYSTEM32";
      // Puts the older or newer file in place directly on the host, before the install, under the
      // same name that the line will use.
      fs::copy_file(fixture(r.Installed), Host(folder) + "/" + r.Name);
    }
  }
  Script(script);
  ASSERT_TRUE(Install());

  for (const TRow& r : rows) {
    const std::string folder =
        std::string(r.Key) == "Windows" ? "C:\\WINDOWS" : "C:\\WINDOWS\\SYSTEM32";
    const std::string target = folder + "\\" + r.Name;
    // Decides by content which file won. Rows f and k have the same fixture on both sides, so for
    // them this cannot tell a copy from a skip; the operation event checked below does.
    const std::string expected =
        testing_support::ReadHostText(fixture(r.Copied ? r.Staged : r.Installed));
    EXPECT_EQ(Read(target), expected) << r.Name;
    // Holds for skipped rows too: a file that loses the comparison is removed from staging just
    // like one that was copied.
    EXPECT_FALSE(sys::FileExists(Staged(r.Name))) << r.Name;
    EXPECT_EQ(view.Shown("operation Copying C:\\STAGING\\" + std::string(r.Name)), r.Copied)
        << r.Name;
  }
  // 'Viewer 2.10' and 'Viewer 2.9' agree up to "2.", and there '1' is less than '9'. The installed
  // 2.9 therefore counts as the greater, although 2.10 would be the higher number.
  EXPECT_TRUE(view.Logged("Skipped C:\\STAGING\\a.ocx: C:\\WINDOWS\\a.ocx has the greater version "
                          "name 'Viewer 2.9' against 'Viewer 2.10'"));
  EXPECT_TRUE(view.Logged("Copied C:\\STAGING\\g.ocx to C:\\WINDOWS\\g.ocx (version name "
                          "'Viewer32' over 'Viewer')"));
}

TEST_F(InstallEngineTest, VersionErrorsOtherThanAMissingResourceEndTheInstall) {
  const std::string broken = testing_support::TestData("versioninfo/notrans.dll");
  REQUIRE_OR_SKIP(fs::exists(broken), "versioninfo/notrans.dll (mingw windres)");
  Script("Install<Windows Files=Grid.ocx\r\nInstall<Program Files=Late.bin\r\n");
  StageCopy("Grid.ocx", broken);
  Stage("Late.bin", "late");
  // The same broken file stands on both sides, so the comparison has to read it. A file with no
  // version resource would count as an empty name, but this error has another class and is not
  // absorbed.
  fs::copy_file(broken, Host("C:\\WINDOWS") + "/Grid.ocx");
  EXPECT_EQ(InstallError(), "EVerInfoError: No language info.");
  EXPECT_FALSE(view.Shown("finish"));
  // Late.bin belongs to the second line. That it is still staged shows that the install ended at
  // the first line and did not clean up afterwards.
  EXPECT_TRUE(sys::FileExists(Staged("Late.bin")));
}

TEST_F(InstallEngineTest, RegistersPlacedControlsAndLibrariesAsTheirNamesAsk) {
  const std::string recorder = testing_support::TestData("install/recorder_host.so");
  const std::string versioned = testing_support::TestData("install/viewer.dll");
  REQUIRE_OR_SKIP(fs::exists(recorder) && fs::exists(versioned), "install/ fixtures");
  const std::string log = testing_support::FreshHostDir("register") + "/calls.txt";
  // The recorder library runs inside this process and finds its log through the environment. The
  // variable has to be set before the install and is removed right after it, so later tests do not
  // write there.
  setenv("TESSALY_REGISTER_LOG", log.c_str(), 1);

  Script("Install<Program Files=grid.ocx\r\n"     // destination folder: registered too
         "Install<System Files=tools.ocx.dll\r\n" // both markers: twice
         "Install<Windows Files=old.ocx\r\n"      // copy skipped: never registered
         "Install<System Files=broken.dll\r\n"    // no library at all: a problem
         "Install<System Files=win.dll\r\n"       // a Windows library: passed over
         "Install<Program Files=plain.so\r\n");   // neither marker
  StageCopy("grid.ocx", recorder);
  StageCopy("tools.ocx.dll", recorder);
  // The recorder has no version name, and an empty name is less than 'Viewer', so the copy is
  // skipped. The file at the target stays viewer.dll and must not be registered by this line.
  StageCopy("old.ocx", recorder); // no version resource against 'Viewer'
  fs::copy_file(versioned, Host("C:\\WINDOWS") + "/old.ocx");
  Stage("broken.dll", "not a library");
  // Just the first eight bytes of a Windows executable header, again with an explicit length
  // because of the zero bytes. It is enough for the engine to tell a Windows library from
  // broken.dll, which is reported as a problem.
  Stage("win.dll", std::string("MZ\x90\0\x03\0\0\0", 8));
  StageCopy("plain.so", recorder);

  ASSERT_TRUE(Install());
  unsetenv("TESSALY_REGISTER_LOG");

  const std::string grid = Host(kDestination + std::string("\\grid.ocx"));
  const std::string tools = Host("C:\\WINDOWS\\SYSTEM32\\tools.ocx.dll");
  // One line per call, holding the path of the library that was called. The order is that of the
  // script, and tools.ocx.dll appears twice because its name carries both markers.
  EXPECT_EQ(testing_support::ReadHostText(log), grid + "\n" + tools + "\n" + tools + "\n");
  EXPECT_TRUE(view.Logged("Registered C:\\WINDOWS\\SYSTEM32\\tools.ocx.dll"));
  EXPECT_TRUE(view.Logged("Not registered: C:\\WINDOWS\\SYSTEM32\\win.dll is a Windows library"));
  EXPECT_EQ(view.Problems, std::vector<std::string>{
                               "C:\\WINDOWS\\SYSTEM32\\broken.dll was not registered: it cannot be "
                               "loaded (" +
                               sys::SysErrorMessage(sys::ERROR_BAD_EXE_FORMAT) + ")"});
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\broken.dll"), "not a library"); // placed all the same
  EXPECT_TRUE(view.Shown("finish"));
}

// What DllRegisterServer answers decides: a failure code is a problem of the install, which
// goes on with the next file; success is logged with its code.
TEST_F(InstallEngineTest, ARegistrationThatFailsIsAProblem) {
  REQUIRE_OR_SKIP(!testing_support::CaptureCommand("command -v cc").empty(), "a C compiler (cc)");
  const std::string dir = testing_support::FreshHostDir("register-result");
  // One source serves all rows: RESULT is set on the compiler's command line, so each library
  // differs only in the code it returns.
  testing_support::WriteHostText(
      dir + "/server.c", "__attribute__((visibility(\"default\"))) int DllRegisterServer(void) "
                         "{ return RESULT; }\n");
  struct TRow {
    const char* Name;
    const char* Result;  // what DllRegisterServer returns
    const char* Problem; // null: none
    const char* Logged;
  };
  // The sign of the code decides, not whether it is zero: 0x80004005 has its top bit set and is
  // negative, so it fails, while 1 is a success like 0 and is logged with its code.
  const TRow rows[] = {
      {"fails.ocx", "(int)0x80004005",
       "C:\\Program Files\\App\\fails.ocx was not registered "
       "(DllRegisterServer returned 0x80004005)",
       nullptr},
      {"false.dll", "1", nullptr,
       "Registered C:\\Program Files\\App\\false.dll "
       "(DllRegisterServer returned 0x00000001)"},
      {"fine.ocx", "0", nullptr,
       "Registered C:\\Program Files\\App\\fine.ocx "
       "(DllRegisterServer returned 0x00000000)"},
  };
  std::string script;
  std::vector<std::string> problems;
  for (const TRow& r : rows) {
    const std::string library = dir + "/" + r.Name;
    // "built" is printed only when the compiler succeeds, so finding it in the captured output
    // stands in for the exit status.
    const std::string compile = std::string("cc -shared -fPIC -DRESULT='") + r.Result + "' -o '" +
                                library + "' '" + dir + "/server.c' 2>&1 && echo built";
    ASSERT_NE(testing_support::CaptureCommand(compile).find("built"), std::string::npos) << compile;
    StageCopy(r.Name, library);
    script += std::string("Install<Program Files=") + r.Name + "\r\n";
    if (r.Problem != nullptr) problems.push_back(r.Problem);
  }
  Script(script);
  ASSERT_TRUE(Install());
  EXPECT_EQ(view.Problems, problems);
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_TRUE(sys::FileExists(kDestination + std::string("\\") + r.Name));
    if (r.Logged != nullptr) {
      EXPECT_TRUE(view.Logged(r.Logged));
    }
    // Matters for the row with a problem: that file must not be logged as registered as well. For
    // the other rows the second condition is false, so the check passes by itself.
    EXPECT_FALSE(view.Logged(std::string("Registered C:\\Program Files\\App\\") + r.Name) &&
                 r.Problem != nullptr);
  }
  EXPECT_TRUE(view.Shown("finish"));
}

// Adds a reader for link files, so the tests check the saved target with an independent tool and
// not with the code that wrote it.
class ShortcutTest : public InstallEngineTest {
protected:
  // The target path that lnkinfo reads from a link file; empty when there is no file.
  static std::string LinkTarget(const std::string& linkPath) {
    if (!sys::FileExists(linkPath)) return std::string();
    const std::string info = testing_support::CaptureCommand("lnkinfo '" + Host(linkPath) + "' 2>&1");
    const std::string field = "Local path\t\t\t: ";
    const size_t at = info.find(field);
    // Returns the tool's whole output instead of an empty string, so that a damaged link differs
    // from a missing one and the failure message shows why.
    if (at == std::string::npos) return "unreadable: " + info;
    const size_t start = at + field.size();
    // Takes the text up to the line's end. If there is no line break, find gives npos, the length
    // becomes very large, and substr stops at the end of the string.
    return info.substr(start, info.find('\n', start) - start);
  }
};

TEST_F(ShortcutTest, LinksGoIntoTheApplicationsSubfolderOfTheShellFolder) {
  REQUIRE_OR_SKIP(!testing_support::CaptureCommand("command -v lnkinfo").empty(), "lnkinfo (liblnk-utils)");
  // The target ends at the first comma and the rest is the link's name, so "Text Editor, Release
  // 2" keeps its own comma. Docs\Guide.txt is not installed at all, yet its link is made.
  Script("Install<Program Files=Editor.exe\r\n"
         "Application Name=Editor\r\n"
         "Folder=Desktop\r\n"
         "AddTarget<Editor.exe,Text Editor, Release 2\r\n"
         "AddTarget<Editor.exe\r\n" // no comma: nothing
         "AddTarget<Docs\\Guide.txt,Guide\r\n");
  Stage("Editor.exe", "editor");
  ASSERT_TRUE(Install());

  const std::string folder = "C:\\WINDOWS\\Desktop\\Editor\\";
  EXPECT_EQ(LinkTarget(folder + "Text Editor, Release 2.lnk"),
            "C:\\Program Files\\App\\Editor.exe");
  EXPECT_EQ(LinkTarget(folder + "Guide.lnk"), "C:\\Program Files\\App\\Docs\\Guide.txt");
  std::set<std::string> links;
  for (const auto& entry : fs::directory_iterator(Host("C:\\WINDOWS\\Desktop\\Editor")))
    links.insert(entry.path().filename().string());
  EXPECT_EQ(links, (std::set<std::string>{"Text Editor, Release 2.lnk", "Guide.lnk"}));
  // Shown once per link, so the count of 2 confirms that the line without a comma was passed over
  // silently.
  EXPECT_EQ(view.Count("operation Creating Folders and Icons"), 2);
  EXPECT_TRUE(view.Logged("Shortcut C:\\WINDOWS\\Desktop\\Editor\\Guide.lnk to "));
}

TEST_F(ShortcutTest, OnlyTheExactNameStartupSkipsTheSubfolder) {
  REQUIRE_OR_SKIP(!testing_support::CaptureCommand("command -v lnkinfo").empty(), "lnkinfo (liblnk-utils)");
  struct TCase {
    const char* Folder;
    const char* Link;
  };
  // Two comparisons are at work here. The shell folder is found whatever the letter case, so
  // "startup" leads to StartUp as well, but the exception from the subfolder asks for exactly
  // "Startup".
  const TCase cases[] = {
      {"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\Run Editor.lnk"},
      {"startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\Editor\\Run Editor.lnk"},
      {"Programs", "C:\\WINDOWS\\Start Menu\\Programs\\Editor\\Run Editor.lnk"},
  };
  for (const TCase& c : cases) {
    // A fresh machine for each row keeps links of earlier rows from satisfying a later check. The
    // staging folder made in SetUp belongs to the other machine and has to be made again here.
    testing_support::ScopedMachine fresh("install-engine-startup");
    sys::ForceDirectories(kStaging);
    settings = TSetupSettings();
    Script(std::string("Application Name=Editor\r\nFolder=") + c.Folder +
           "\r\nAddTarget<Editor.exe,Run Editor\r\n");
    ASSERT_TRUE(Install()) << c.Folder;
    EXPECT_EQ(LinkTarget(c.Link), "C:\\Program Files\\App\\Editor.exe") << c.Folder;
  }
}

TEST_F(ShortcutTest, AFailedFolderCreationOrSaveIsAProblem) {
  // A file stands where the application's subfolder would be made.
  sys::ForceDirectories("C:\\WINDOWS\\Desktop");
  testing_support::WriteFile("C:\\WINDOWS\\Desktop\\Editor", "in the way");
  Script("Application Name=Editor\r\nFolder=Desktop\r\nAddTarget<Editor.exe,One\r\n"
         "AddTarget<Editor.exe,Two\r\n");
  ASSERT_TRUE(Install());
  EXPECT_EQ(view.Count("operation Creating Folders and Icons"), 2);
  // One problem per link and none for the folder itself: failing to make the folder shows up as a
  // link that could not be saved.
  ASSERT_EQ(view.Problems.size(), 2u) << ::testing::PrintToString(view.Problems);
  EXPECT_EQ(view.Problems[0].rfind("The shortcut C:\\WINDOWS\\Desktop\\Editor\\One.lnk was not "
                                   "saved: ",
                                   0),
            0u)
      << view.Problems[0];
  EXPECT_EQ(view.Problems[1].rfind("The shortcut C:\\WINDOWS\\Desktop\\Editor\\Two.lnk was not "
                                   "saved: ",
                                   0),
            0u)
      << view.Problems[1];
  EXPECT_EQ(Read("C:\\WINDOWS\\Desktop\\Editor"), "in the way");
  EXPECT_TRUE(view.Shown("finish"));
}

TEST_F(ShortcutTest, WithoutTheComponentLibraryTheShortcutStepFails) {
  Script("Application Name=Editor\r\nFolder=Desktop\r\nAddTarget<Editor.exe,Editor\r\n");
  sys::CoUninitialize(); // the setup initialises it at start; here nobody has
  const std::string error = InstallError();
  // Comes before the checks so that TearDown's CoUninitialize has an initialisation to match,
  // whatever they find.
  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  EXPECT_EQ(error.rfind("EOleSysError: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("EOleSysError: ").size());
  EXPECT_FALSE(view.Shown("finish"));
}

TEST_F(ShortcutTest, RegistryFailuresEndTheInstallAtTheShortcut) {
  struct TCase {
    const char* FolderLine;
    bool DeleteKey;
    const char* Error;
  };
  // All three rows fail while the shell folder is being looked up, before a link is made. They
  // differ in whether the value or the whole key is missing, and so in the text of the error.
  const TCase cases[] = {
      // No "Folder=" line: the key's unnamed value is asked for.
      {"", false, "ERegistryException: \"\" item not found in registry"},
      {"Folder=Nowhere\r\n", false, "ERegistryException: \"Nowhere\" item not found in registry"},
      {"Folder=Desktop\r\n", true,
       "ERegistryException: Folder key \"\\Software\\Microsoft\\Windows\\CurrentVersion\\"
       "Explorer\\Shell Folders\" not found"},
  };
  for (const TCase& c : cases) {
    testing_support::ScopedMachine fresh("install-engine-shortcut-error");
    sys::ForceDirectories(kStaging);
    settings = TSetupSettings();
    // A new view drops the events of the previous row; the checks for absent events below would
    // otherwise also look at those.
    view = TFakeInstallView();
    view.Caption = kDestination;
    if (c.DeleteKey) {
      sys::TRegistry registry;
      // Deleting Explorer takes the Shell Folders key below it away as well, which leads to the
      // "Folder key" error.
      ASSERT_TRUE(registry.DeleteKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"));
    }
    Script(std::string("Application Name=Editor\r\nuninstall=1\r\nDestinationDir=Old\r\n") +
           c.FolderLine + "AddTarget<Editor.exe,Editor\r\nAutoOpen=Never.exe\r\n");
    EXPECT_EQ(InstallError(), c.Error) << c.FolderLine;
    EXPECT_TRUE(view.Shown("progress form"));
    EXPECT_FALSE(view.Shown("finish"));
    EXPECT_FALSE(view.Shown("operation Creating Folders and Icons"));
    EXPECT_FALSE(view.Shown("operation Executing Proccess C:\\STAGING\\Never.exe"));
    // The script's own value is still there, so the engine has not yet stored the destination when
    // it handles shortcuts. The missing registry entry and the program that was not run place
    // those steps later as well.
    EXPECT_EQ(settings.DestinationDir, "Old");
    EXPECT_EQ(RegistryText().find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                                  "CurrentVersion\\Uninstall\\Editor]"),
              std::string::npos);
  }
}

// Gives the test programs a host file to write to. What they append shows that they ran, how often
// and in which order.
class RunTest : public InstallEngineTest {
protected:
  void SetUp() override {
    // The base part has to run first: it creates the staging folder and initialises the component
    // library for these tests too.
    InstallEngineTest::SetUp();
    order = testing_support::FreshHostDir("runs") + "/order.txt";
  }
  std::string order;
};

TEST_F(RunTest, EveryAutoOpenProgramRunsInTurnAndIsDeletedAfterwards) {
  // Second.sh is both placed and run, so its staged copy must survive the placing and go only
  // after its run, while the placed one stays.
  Script("Install<Program Files=Second.sh\r\n"
         "AutoOpen=D:\\build\\First.sh\r\n"
         "AutoOpen=Second.sh\r\n");
  // The first one is slower: only waiting for it keeps the order.
  StageProgram("First.sh", "sleep 0.3; echo first >> '" + order + "'\n", true);
  // Staged files carry no host execute bits; they run all the same.
  StageProgram("Second.sh", "echo second >> '" + order + "'\n", false);
  ASSERT_TRUE(Install());

  // Both programs append, and the first sleeps before it writes. If the engine started the second
  // without waiting, the lines would be in the opposite order.
  EXPECT_EQ(testing_support::ReadHostText(order), "first\nsecond\n");
  EXPECT_FALSE(sys::FileExists(Staged("First.sh")));
  EXPECT_FALSE(sys::FileExists(Staged("Second.sh")));
  // The placed copy of the program the install ran stays.
  EXPECT_TRUE(sys::FileExists(kDestination + std::string("\\Second.sh")));
  EXPECT_TRUE(view.Shown("operation Executing Proccess C:\\STAGING\\First.sh"));
  EXPECT_TRUE(view.Shown("operation Executing Proccess C:\\STAGING\\Second.sh"));
  EXPECT_TRUE(view.Logged("Ran C:\\STAGING\\First.sh, exit code 0"));
}

// A program that cannot start is said and listed as a problem; the programs after it still
// run, and the install ends with its entry and its finish page.
TEST_F(RunTest, AProgramThatCannotStartIsAProblemAndTheNextOnesStillRun) {
  struct TCase {
    const char* Lines;
    const char* Problem;
    bool Said; // shown in a message box as well
  };
  // Code 2 means that the file was not found and 193 that it is no program. The second row has
  // percent signs in its name, which must reach the message unchanged and not be taken as format
  // marks.
  const TCase cases[] = {
      {"AutoOpen=Missing.exe", "Failed to excecute program C:\\STAGING\\Missing.exe. Error Code 2",
       true},
      {"AutoOpen=100%sure%d.exe",
       "Failed to excecute program C:\\STAGING\\100%sure%d.exe. Error Code 2", true},
      {"AutoOpen=Readme.txt", "Failed to excecute program C:\\STAGING\\Readme.txt. Error Code 193",
       true},
      // Placed in the system folder: its staged copy is gone by now.
      {"Install<System Files=Tool.sh\r\nAutoOpen=Tool.sh",
       "Failed to excecute program C:\\STAGING\\Tool.sh. Error Code 2", true},
      // The kept name differs in case, so the staged copy was moved into place.
      {"Install<Program Files=Setup.sh\r\nAutoOpen=setup.sh",
       "Failed to excecute program C:\\STAGING\\setup.sh. Error Code 2", true},
      // No file-name part of its own: nothing is started, not even the staging folder.
      {"AutoOpen=", "The line 'AutoOpen=' names no program that may be run ('')", false},
      {"AutoOpen=D:\\build\\..",
       "The line 'AutoOpen=D:\\build\\..' names no program that may be run ('D:\\build\\..')",
       false},
      {"AutoOpen=../../x/..",
       "The line 'AutoOpen=../../x/..' names no program that may be run "
       "('../../x/..')",
       false},
      {"AutoOpen=nul.sh", "The line 'AutoOpen=nul.sh' names no program that may be run ('nul.sh')",
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lines);
    testing_support::ScopedMachine fresh("install-engine-run-error");
    sys::ForceDirectories(kStaging);
    // Collects the output of After.sh, which runs after the failing line, and would also collect
    // that of nul.sh if it were started.
    const std::string after = testing_support::FreshHostDir("run-error-after") + "/after";
    settings = TSetupSettings();
    view = TFakeInstallView();
    view.Caption = kDestination;
    Stage("Readme.txt", "read me");
    StageProgram("Tool.sh", "exit 0\n", true);
    StageProgram("Setup.sh", "exit 0\n", true);
    // A device name is refused even where a file of that name is staged.
    StageProgram("nul.sh", "echo nul >> '" + after + "'\n", true);
    StageProgram("After.sh", "echo after >> '" + after + "'\n", true);
    Script(std::string("Application Name=App\r\nuninstall=1\r\nDestinationDir=Old\r\n") + c.Lines +
           "\r\nAutoOpen=After.sh\r\n");
    EXPECT_EQ(InstallError(), "");
    // The comparison is with a list of one, so a row fails both when its problem is missing and
    // when the install reports another beside it.
    EXPECT_EQ(view.Problems, std::vector<std::string>{c.Problem});
    EXPECT_EQ(view.Shown(std::string("message ") + c.Problem), c.Said);
    // Exactly one line: the program after the failure ran once, and the staged nul.sh, which would
    // have written "nul" before it, did not run.
    EXPECT_EQ(testing_support::ReadHostText(after), "after\n");
    EXPECT_TRUE(view.Shown("finish"));
    EXPECT_EQ(settings.DestinationDir, kDestination);
    EXPECT_NE(RegistryText().find("Uninstall\\App]"), std::string::npos);
    // Shown() compares whole events, so this matches only an attempt to run the bare staging
    // folder, which is what an empty name joined to it would give.
    EXPECT_FALSE(view.Shown("operation Executing Proccess C:\\STAGING\\"));
  }
}

// A very silent run has nobody to see or close a program: none is started, and that is no
// problem of the install.
TEST_F(RunTest, AVerySilentRunStartsNoProgram) {
  // Makes StartsPrograms() answer false. The other steps must not be affected, which is why the
  // entry and the finish page are checked as well.
  view.Starts = false;
  Script("Application Name=App\r\nuninstall=1\r\nAutoOpen=First.sh\r\n");
  StageProgram("First.sh", "echo first >> '" + order + "'\n", true);
  ASSERT_TRUE(Install());
  EXPECT_FALSE(fs::exists(order));
  EXPECT_TRUE(view.Logged("Not started in a very silent run: C:\\STAGING\\First.sh"));
  EXPECT_FALSE(view.Shown("operation Executing Proccess C:\\STAGING\\First.sh"));
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
  EXPECT_NE(RegistryText().find("Uninstall\\App]"), std::string::npos);
  EXPECT_TRUE(view.Shown("finish"));
}

TEST_F(RunTest, LongProgramPathsAreTakenWhole) {
  // With the staging folder's 11 characters and the extension's 3, the whole path is 134
  // characters long, and all of it must reach the start of the program.
  Script("AutoOpen=" + std::string(120, 'y') + ".sh\r\n");
  const std::string name = std::string(120, 'y') + ".sh";
  StageProgram(name, "echo ran >> '" + order + "'\n", true);
  ASSERT_TRUE(Install());
  EXPECT_EQ(testing_support::ReadHostText(order), "ran\n");
  EXPECT_FALSE(sys::FileExists(Staged(name)));
}

TEST_F(RunTest, RunProcessPassesLongParametersWholeAndReturnsTheExitCode) {
  StageProgram("Args.sh", "printf '%s\\n' \"$@\" > '" + order + "'\nexit 9\n", true);
  const std::string longArgument(300, 'p');
  // The parameter text begins with the program's own name, which the script does not see among its
  // arguments. The quotes keep "two words" together as one argument, and printf writes one
  // argument per line.
  EXPECT_EQ(RunProcess(Staged("Args.sh"), true, "Args.sh " + longArgument + " \"two words\"",
                       sys::SW_SHOWNORMAL),
            9u);
  EXPECT_EQ(testing_support::ReadHostText(order), longArgument + "\ntwo words\n");
}

class UninstallEntryTest : public InstallEngineTest {};

TEST_F(UninstallEntryTest, TheEntryNamesTheUninstallerAndTheQuotedDestination) {
  Script("Application Name=Text Editor\r\nuninstall=1\r\nDestinationDir=Program Files\\Old\r\n");
  std::string destinationAtFinish;
  // Copies the value at the moment the finish page appears. It must already be the chosen
  // destination by then and not the script's Program Files\Old.
  view.OnFinish = [&] { destinationAtFinish = settings.DestinationDir; };
  ASSERT_TRUE(Install());

  EXPECT_EQ(destinationAtFinish, kDestination);
  const std::string text = RegistryText();
  // The registry file writes backslashes and inner quotes escaped, hence the many backslashes. The
  // section is searched as one piece of text, so the order of its two values is checked too.
  const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "Uninstall\\Text Editor]\n"
                              "\"DisplayName\"=\"Text Editor\"\n"
                              "\"UninstallString\"=\"C:\\\\WINDOWS\\\\tesswipe.exe "
                              "\\\"C:\\\\Program Files\\\\App\\\" \\\"Text Editor\\\"\"\n";
  EXPECT_NE(text.find(section), std::string::npos) << text;

  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Text Editor"));
  // Reading through the registry gives the same value without the file's escapes: the uninstaller,
  // then destination and application name, each in quotes because both contain spaces.
  EXPECT_EQ(registry.ReadString("UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\App\" \"Text Editor\"");
  EXPECT_TRUE(view.Shown("operation Creating registry Keys"));
  EXPECT_TRUE(view.Logged("DisplayName = Text Editor"));
}

TEST_F(UninstallEntryTest, OnlyTheValueOneWritesAnEntry) {
  // "Uninstall=1" with a capital sets the restart flag and writes no entry, while "uninstall=$1"
  // is hexadecimal for 1 and does write one. The value 2 shows that not just any nonzero number
  // counts.
  const char* const lines[] = {"", "uninstall=0", "uninstall=2", "Uninstall=1", "uninstall=$1"};
  for (const char* line : lines) {
    testing_support::ScopedMachine fresh("install-engine-no-entry");
    sys::ForceDirectories(kStaging);
    settings = TSetupSettings();
    view = TFakeInstallView();
    view.Caption = kDestination;
    Script(std::string("Application Name=App\r\n") + line + "\r\n");
    ASSERT_TRUE(Install()) << line;
    // The expectation comes from the parsed settings, so this loop checks that the engine follows
    // WriteUninstall; how a line becomes that value is a matter for the script reader's tests.
    const bool written = settings.WriteUninstall == 1;
    EXPECT_EQ(RegistryText().find("Uninstall\\App]") != std::string::npos, written) << line;
    EXPECT_EQ(view.Shown("operation Creating registry Keys"), written) << line;
  }
}

TEST_F(UninstallEntryTest, WithoutAnApplicationNameNoEntryIsWritten) {
  Script("uninstall=1\r\n");
  // Taken after the script is read and before the install, so the equality below rules out a
  // change anywhere in the registry file, not just under Uninstall.
  const std::string before = RegistryText();
  ASSERT_TRUE(Install());
  EXPECT_EQ(RegistryText(), before);
  EXPECT_TRUE(view.Shown("finish"));
  EXPECT_TRUE(view.Logged("No uninstall entry"));
}

// Such a name can name no install record either: no entry, a problem, and the install ends.
TEST_F(UninstallEntryTest, ANameFromTheRootKeyIsRefused) {
  // A leading backslash makes a registry path start at the root key, so the name would reach
  // outside the Uninstall key instead of naming a subkey of it.
  Script("Application Name=\\Software\\Elsewhere\r\nuninstall=1\r\n");
  EXPECT_EQ(InstallError(), "");
  EXPECT_EQ(RegistryText().find("Elsewhere"), std::string::npos);
  EXPECT_EQ(view.Problems,
            std::vector<std::string>{"No uninstall entry: the application name "
                                     "'\\Software\\Elsewhere' cannot name an install record "
                                     "and a registry key"});
  EXPECT_TRUE(view.Shown("finish"));
}

// The entry comes before the programs: whatever they do, what was placed can be removed.
TEST_F(UninstallEntryTest, TheProgramsRunWithTheEntryInPlace) {
  const std::string seen = testing_support::FreshHostDir("entry-seen") + "/seen";
  Script("Application Name=App\r\nuninstall=1\r\nAutoOpen=Look.sh\r\n");
  // Four backslashes in the C++ literal are two in the shell script, and grep reads those as one.
  // The pattern thus finds the section's closing "Uninstall\App]", and -c prints how many lines
  // match.
  StageProgram("Look.sh",
               "grep -c 'Uninstall\\\\App]' '" + sys::MachineRoot() + "/registry.reg' > '" + seen +
                   "'\n",
               true);
  ASSERT_TRUE(Install());
  EXPECT_EQ(testing_support::ReadHostText(seen), "1\n");
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
}

TEST_F(UninstallEntryTest, AReadOnlyRegistryEndsTheInstallBeforeItsPrograms) {
  // Makes the machine's HKEY_LOCAL_MACHINE refuse writes, while the shell folders needed for the
  // shortcut can still be read.
  testing_support::WriteHostText(sys::MachineRoot() + "/registry.readonly", "HKEY_LOCAL_MACHINE\n");
  Script("Install<Program Files=App.exe\r\n"
         "Application Name=App\r\nuninstall=1\r\nFolder=Desktop\r\nDestinationDir=Old\r\n"
         "AddTarget<App.exe,App\r\nAutoOpen=Run.sh\r\n");
  Stage("App.exe", "app");
  const std::string ran = testing_support::FreshHostDir("ro-run") + "/ran";
  StageProgram("Run.sh", "echo ran >> '" + ran + "'\n", true);
  // The checks that follow trace the order of steps: files and shortcuts are done before the entry
  // is tried, and programs and the finish page come after it. What was placed before the error
  // stays in place.
  EXPECT_EQ(InstallError(), "ERegistryException: Failed to create key App");
  EXPECT_EQ(Read(kDestination + std::string("\\App.exe")), "app");
  EXPECT_TRUE(sys::FileExists("C:\\WINDOWS\\Desktop\\App\\App.lnk"));
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_TRUE(sys::FileExists(Staged("Run.sh")));
  // Already the new destination, unlike after a failure in the shortcut step: the value is stored
  // between the shortcuts and the uninstall entry, which needs it.
  EXPECT_EQ(settings.DestinationDir, kDestination);
  EXPECT_TRUE(view.Shown("operation Creating registry Keys"));
  EXPECT_FALSE(view.Shown("operation Executing Proccess C:\\STAGING\\Run.sh"));
  EXPECT_FALSE(view.Shown("finish"));
}

} // namespace
