// Setups built by tessaly-pack from a maker's folder, walked through the wizard to the
// finish page on a fresh machine each; what the install made is read back from the
// machine: placed bytes, the install record, the staging folder, links, registrations, runs
// and the uninstall entry.
#include "E2EFixture.h"

#include "app/SetupRun.h"
#include "app/global.h"
#include "install/InstallRecord.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"
#include "platform/sys/UiHooks.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const char* const kDest = "C:\\Program Files\\Sketch";

std::string Fixture(const std::string& relative) {
  return testing_support::TestData(relative);
}

std::string HostBytes(const std::string& hostPath) {
  return testing_support::ReadHostText(hostPath);
}

// Whether a file of the machine holds a host file's bytes (told by size, not by dump).
::testing::AssertionResult SameBytes(const std::string& windowsPath, const std::string& hostFile) {
  const std::string want = HostBytes(hostFile);
  if (!sys::FileExists(windowsPath))
    return ::testing::AssertionFailure() << windowsPath << " is missing";
  const std::string have = testing_support::ReadFile(windowsPath);
  if (have == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << windowsPath << " holds " << have.size() << " other bytes than the " << want.size()
         << " of " << hostFile;
}

class InstallRunTest : public E2ETest {
protected:
  void TearDown() override {
    unsetenv("TESSALY_REGISTER_LOG");
    E2ETest::TearDown();
  }
  static std::string UninstallEntry(const std::string& app, const std::string& name) {
    return RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + app, name);
  }
};

TEST_F(InstallRunTest, EveryKindOfLineEndsOnTheMachineAfterTheWholeWizard) {
  const std::string recorder = Fixture("install/recorder_host.so");
  const std::string viewer = Fixture("install/viewer.dll");
  const std::string jpeg = Fixture("forms/red40x20.jpg");
  E2E_REQUIRE(fs::exists(recorder) && fs::exists(viewer) && fs::exists(jpeg),
              "install/ and forms/ test data (make_testdata)");
  E2E_REQUIRE(HaveLnkinfo(), "lnkinfo (liblnk-utils)");
  const std::string order = Work + "/order.txt";
  const std::string registered = Work + "/registered.txt";
  setenv("TESSALY_REGISTER_LOG", registered.c_str(), 1);

  const std::string app("MZ the program\0\x01\xFF", 18);
  Put("App.exe", app);
  Put("docs/Guide.txt", "How to sketch\r\n");
  Put("licence.txt", "Sketch licence, line 1\r\nline 2\r\n");
  Put("shared.bin", "shared data");
  PutCopy("welcome.jpg", jpeg);
  PutCopy("grid.ocx", recorder);
  PutCopy("tools.ocx.dll", recorder);
  PutCopy("old.ocx", recorder); // no version resource: loses against an installed 'Viewer'
  // Only waiting for the slower first program keeps the order.
  PutProgram("First.sh", "sleep 0.3; echo first >> '" + order + "'\n");
  PutProgram("Second.sh", "echo second >> '" + order + "'\n");
  const std::string script = Lines({"Install<Program Files=App.exe",
                                    "Install<Program Files=docs\\Guide.txt",
                                    "Install<Program Files=Second.sh",
                                    "Install<Windows Files=grid.ocx",
                                    "Install<Windows Files=old.ocx",
                                    "Install<System Files=tools.ocx.dll",
                                    "Install<System Files=shared.bin",
                                    "Application Name=Sketch",
                                    "Application Executable=App.exe",
                                    "WindowTitle=Sketch Setup",
                                    "DestinationDir=Program Files\\Sketch",
                                    "Allowuser=1",
                                    "uninstall=1",
                                    "Folder=Programs",
                                    "LicenseFile=licence.txt",
                                    "BitMap=welcome.jpg",
                                    "AutoOpen=First.sh",
                                    "AutoOpen=Second.sh",
                                    "AddTarget<App.exe,Sketch",
                                    "AddTarget<Guide.txt,Read me, first"});
  Pack(script);
  fs::copy_file(viewer, sys::HostPath("C:\\WINDOWS") + "/old.ocx");

  Start();
  std::string stagedScript;
  When("Welcome", [&] {
    EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("Form1.Label4")), "Sketch Setup");
    EXPECT_EQ(StagingDir(), ::StagingDir);
    stagedScript = Read(StagingDir() + "autorun1.inf");
  });
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  When("License", [&] {
    EXPECT_THAT(D().Text(TFormsDriver::Find<TControl>("License.Memo1")),
                HasSubstr("Sketch licence, line 1"));
  });
  D().Pick(TFormsDriver::Find<TRadioButton>("License.RadioButton1"));
  D().Click(TFormsDriver::Find<TControl>("License.Button1"));
  When("Install", [&] {
    EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("Install.destinationFolder")), kDest);
  });
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  std::vector<std::string> stagedAtTheEnd;
  When("finished", [&] {
    EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("finished.Label2")),
              "Tessaly-Installer has successfully installed Sketch.\rClick Finish to exit "
              "installer.");
    EXPECT_FALSE(D().Read(TFormsDriver::Find<TControl>("finished.Memo1")).Visible);
    EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("finished.CheckBox1")),
              "I would like to run Sketch now.");
    stagedAtTheEnd = StagedNames();
  });
  D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_TRUE(DialogLines().empty()) << ::testing::PrintToString(DialogLines());

  const std::string dest = kDest;
  // Files by their kind, with their bytes.
  EXPECT_EQ(Read(dest + "\\App.exe"), app);
  EXPECT_EQ(Read(dest + "\\Guide.txt"), "How to sketch\r\n");
  EXPECT_EQ(Read(dest + "\\Second.sh"), HostBytes(Maker + "/Second.sh"));
  EXPECT_TRUE(SameBytes("C:\\WINDOWS\\grid.ocx", recorder));
  EXPECT_TRUE(SameBytes("C:\\WINDOWS\\old.ocx", viewer)); // the version rule kept it
  EXPECT_TRUE(SameBytes("C:\\WINDOWS\\SYSTEM32\\tools.ocx.dll", recorder));
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\shared.bin"), "shared data");
  // The builder added its uninstaller for the uninstall entry.
  EXPECT_TRUE(SameBytes("C:\\WINDOWS\\tesswipe.exe", TESSWIPE_EXE));
  EXPECT_FALSE(Exists(dest + "\\First.sh"));

  // The payload's script is the maker's lines and the builder's one. The install's record
  // takes the place of a script copy: none is left in the destination.
  EXPECT_FALSE(Exists(dest + "\\autorun1.inf"));
  EXPECT_TRUE(Exists(InstallRecordPath("C:\\WINDOWS", "Sketch")));
  EXPECT_THAT(stagedScript, HasSubstr(script));
  EXPECT_THAT(stagedScript, HasSubstr("Install<Windows Files=tesswipe.exe"));

  // Left in the staging folder at the end: the control files; the licence, every placed
  // file and both programs that ran are gone. Then the run's folder went as a whole.
  EXPECT_THAT(stagedAtTheEnd, ElementsAre("463df4.jpg", "allfiles.dat", "autorun1.inf"));
  EXPECT_THAT(PrivateFolders(), ::testing::IsEmpty());

  // Registration of the placed files, as their names ask, never after the skipped copy.
  const std::string grid = sys::HostPath("C:\\WINDOWS\\grid.ocx");
  const std::string tools = sys::HostPath("C:\\WINDOWS\\SYSTEM32\\tools.ocx.dll");
  EXPECT_EQ(HostBytes(registered), grid + "\n" + tools + "\n" + tools + "\n");

  EXPECT_EQ(HostBytes(order), "first\nsecond\n");

  const std::string links = ShellFolder("Programs") + "\\Sketch\\";
  EXPECT_EQ(LinkTarget(links + "Sketch.lnk"), dest + "\\App.exe");
  EXPECT_EQ(LinkTarget(links + "Read me, first.lnk"), dest + "\\Guide.txt");

  EXPECT_EQ(UninstallEntry("Sketch", "DisplayName"), "Sketch");
  EXPECT_EQ(UninstallEntry("Sketch", "UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");
}

// One setup, one line per row: each row's decision rests on the names read for its own
// line, with real PE files and their version resources.
TEST_F(InstallRunTest, VersionRuleDecidesEachSharedFileByItsInternalName) {
  E2E_REQUIRE(fs::exists(Fixture("install/viewer.dll")), "install/*.dll (mingw windres)");
  struct TRow {
    const char* Kind;      // "Windows" or "System"
    const char* Name;      // as packed and placed
    const char* Staged;    // test-data file in the payload
    const char* Installed; // test-data file at the target before the setup; null: none
    bool Copied;
  };
  const TRow rows[] = {
      {"Windows", "a.ocx", "viewer-2.10.dll", "viewer-2.9.dll", false}, // '1' < '9'
      {"Windows", "b.ocx", "viewer-2.9.dll", "viewer-2.10.dll", true},
      {"System", "c.dll", "viewer-upper.dll", "viewer-lower.dll", false}, // 'V' < 'v'
      {"System", "d.dll", "unversioned.dll", "viewer.dll", false},        // none staged
      {"System", "e.dll", "viewer.dll", "unversioned.dll", true},         // none installed
      {"Windows", "f.ocx", "viewer32.dll", "viewer.dll", true},           // longer is greater
      {"Windows", "g.dll", "viewer-2.9.dll", "viewer-2.10.dll", true},    // no check here
      {"Windows", "h.ocx", "viewer-2.9.dll", nullptr, true},
  };
  std::vector<std::string> script = {"Application Name=Viewer",
                                     "DestinationDir=Program Files\\Viewer"};
  for (const TRow& r : rows) {
    PutCopy(r.Name, Fixture(std::string("install/") + r.Staged));
    script.push_back(std::string("Install<") + r.Kind + " Files=" + r.Name);
  }
  Pack(Lines(script));
  const auto folder = [](const TRow& r) {
    return std::string(r.Kind) == "Windows" ? std::string("C:\\WINDOWS")
                                            : std::string("C:\\WINDOWS\\SYSTEM32");
  };
  for (const TRow& r : rows)
    if (r.Installed != nullptr)
      fs::copy_file(Fixture(std::string("install/") + r.Installed),
                    sys::HostPath(folder(r)) + "/" + r.Name);

  Start();
  std::vector<std::string> stagedAtTheEnd;
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  When("finished", [&] { stagedAtTheEnd = StagedNames(); });
  D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);

  // Copied or not, no file of a line stays staged.
  EXPECT_THAT(stagedAtTheEnd, ElementsAre("allfiles.dat", "autorun1.inf"));
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_TRUE(SameBytes(folder(r) + "\\" + r.Name,
                          Fixture(std::string("install/") + (r.Copied ? r.Staged : r.Installed))));
  }
}

// An error in the install ends it where it stands: its message in the error box, the
// progress form stays, no finish page. The uninstall entry comes before the programs, so
// a registry that refuses it ends the install before any of them runs.
TEST_F(InstallRunTest, AnInstallThatFailsShowsItsErrorAndNeverTheFinishPage) {
  const std::string ran = Work + "/ran.txt";
  Put("App.exe", "app");
  PutProgram("Ran.sh", "echo ran > '" + ran + "'\n");
  Pack(Lines({"Install<Program Files=App.exe", "Application Name=Sketch", "uninstall=1",
              "DestinationDir=Program Files\\Sketch", "Folder=Desktop", "AddTarget<App.exe,Sketch",
              "AutoOpen=Ran.sh"}));
  testing_support::WriteHostText(Machine->HostRoot() + "/registry.readonly",
                                 "HKEY_LOCAL_MACHINE\n");
  Start();
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  D().AnswerMessage(sys::IDOK);
  // Nothing on the progress form can be clicked: the person ends the program.
  D().Do(
      "the progress form stays",
      [&] {
        EXPECT_TRUE(TFormsDriver::FindForm("Form7")->Visible());
        EXPECT_FALSE(TFormsDriver::FindForm("finished")->Visible());
        Application->Terminate();
      },
      [&] { return !D().Dialogs().empty(); });
  EXPECT_EQ(Finish(), SetupExit::InstallFailed);

  EXPECT_THAT(DialogLines(), ElementsAre("message|installer|Failed to create key Sketch|OK"));
  // Everything before the error stays done; the program never ran.
  EXPECT_EQ(Read(std::string(kDest) + "\\App.exe"), "app");
  EXPECT_TRUE(Exists(ShellFolder("Desktop") + "\\Sketch\\Sketch.lnk"));
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(SetupSettings.DestinationDir, kDest);
  EXPECT_FALSE(KeyExists(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch"));
  EXPECT_THAT(PrivateFolders(), ::testing::IsEmpty());
}

// A program that cannot start is said when it fails, and the install goes on to its end:
// the programs after it run, the entry is there, and the finish page lists what failed.
TEST_F(InstallRunTest, AProgramThatCannotStartIsSaidAndListedOnTheFinishPage) {
  const std::string ran = Work + "/ran.txt";
  Put("App.exe", "app");
  Put("notes.bat", "echo this needs the command interpreter\r\n");
  PutProgram("Ran.sh", "echo ran > '" + ran + "'\n");
  Pack(Lines({"Install<Program Files=App.exe", "Application Name=Sketch", "uninstall=1",
              "DestinationDir=Program Files\\Sketch", "AutoOpen=notes.bat", "AutoOpen=Ran.sh"}));
  Start();
  std::string staging;
  When("Welcome", [&] { staging = StagingDir(); });
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  D().AnswerMessage(sys::IDOK);
  std::string problem;
  When("finished", [&] {
    problem = "Failed to excecute program " + staging + "notes.bat. Error Code 193";
    EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("finished.Label2")),
              "The installation of Sketch completed with problems. The steps listed below "
              "failed.");
    const TShownControl memo = D().Read(TFormsDriver::Find<TControl>("finished.Memo1"));
    EXPECT_TRUE(memo.Visible);
    EXPECT_EQ(memo.Text, problem);
  });
  D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::InstallFailed);

  EXPECT_THAT(DialogLines(), ElementsAre("message|installer|" + problem + "|OK"));
  EXPECT_EQ(Read(std::string(kDest) + "\\App.exe"), "app");
  EXPECT_EQ(testing_support::ReadHostText(ran), "ran\n");
  EXPECT_EQ(UninstallEntry("Sketch", "UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");
  EXPECT_THAT(PrivateFolders(), ::testing::IsEmpty());
}

TEST_F(InstallRunTest, ADestinationThatCannotBeCreatedIsSaidThenAnotherOneTakesTheInstall) {
  Put("App.exe", "app");
  Put("lib.bin", "lib");
  Pack(Lines({"Install<Program Files=App.exe", "Install<System Files=lib.bin",
              "Application Name=Sketch", "uninstall=1", "DestinationDir=Blocked\\Sketch"}));
  testing_support::WriteFile("C:\\Blocked", "a file where the folder would go");

  Start();
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  D().AnswerMessage(sys::IDOK);
  When("Install", [&] {
    // Nothing happened yet: the staged files wait for the next try.
    EXPECT_TRUE(Exists(StagingDir() + "lib.bin"));
    EXPECT_FALSE(Exists("C:\\WINDOWS\\SYSTEM32\\lib.bin"));
  });
  D().Click(TFormsDriver::Find<TControl>("Install.Button3"));
  D().Type(TFormsDriver::Find<TEdit>("Form6.Edit1"), "C:\\Apps\\Sketch");
  D().Click(TFormsDriver::Find<TControl>("Form6.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);

  EXPECT_THAT(DialogLines(),
              ElementsAre("message|installer|Unable to create the directory you specified.|OK"));
  EXPECT_EQ(Read("C:\\Apps\\Sketch\\App.exe"), "app");
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\lib.bin"), "lib");
  EXPECT_EQ(Read("C:\\Blocked"), "a file where the folder would go");
  EXPECT_EQ(UninstallEntry("Sketch", "UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Apps\\Sketch\" \"Sketch\"");
}

} // namespace
