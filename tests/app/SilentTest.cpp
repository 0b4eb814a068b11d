// The switches, the silent modes' autopilot through the real controls, the log and the
// exit statuses.
#include "SetupFixture.h"

#include "app/SetupRun.h"
#include "app/global.h"
#include "platform/sys/FileSystem.h"

#include <gmock/gmock.h>

using namespace setup_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each row is one command line with the options it must give. A value runs from the first "=" to
// the end, so "--password=pw=1" gives "pw=1". A later /SILENT does not undo /VerySilent. /DIR and
// /LOG are refused without a value, and /SILENT is refused with one.
TEST(SetupSwitches, ParsedInAnyCaseAndInBothSpellings) {
  struct Case {
    std::vector<std::string> Args;
    bool Ok;
    TSetupMode Mode;
    std::string Dir, Password, Log;
    bool NoRestart, Help;
  } cases[] = {
      {{}, true, TSetupMode::Wizard, "", "", "", false, false},
      {{"/SILENT"}, true, TSetupMode::Silent, "", "", "", false, false},
      {{"/silent"}, true, TSetupMode::Silent, "", "", "", false, false},
      {{"--verysilent"}, true, TSetupMode::VerySilent, "", "", "", false, false},
      {{"/VerySilent", "/SILENT"}, true, TSetupMode::VerySilent, "", "", "", false, false},
      {{"/Dir=C:\\My Apps", "--password=pw=1"}, true, TSetupMode::Wizard, "C:\\My Apps", "pw=1",
       "", false, false},
      {{"--dir=D:\\x", "/NORESTART", "/log=/tmp/s.log"}, true, TSetupMode::Wizard, "D:\\x", "",
       "/tmp/s.log", true, false},
      {{"/?"}, true, TSetupMode::Wizard, "", "", "", false, true},
      {{"--help"}, true, TSetupMode::Wizard, "", "", "", false, true},
      {{"/DIR="}, false, TSetupMode::Wizard, "", "", "", false, false},
      {{"/LOG="}, false, TSetupMode::Wizard, "", "", "", false, false},
      {{"/SILENT=1"}, false, TSetupMode::Wizard, "", "", "", false, false},
      {{"/FAST"}, false, TSetupMode::Wizard, "", "", "", false, false},
      {{"setup"}, false, TSetupMode::Wizard, "", "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    TSetupOptions o;
    std::string error;
    ASSERT_EQ(ParseSetupSwitches(c.Args, o, error), c.Ok) << error;
    if (!c.Ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.Mode, c.Mode);
    EXPECT_EQ(o.Dir, c.Dir);
    // "/DIR=" is refused above, so among the accepted rows a folder was given exactly when its
    // text is not empty.
    EXPECT_EQ(o.DirGiven, !c.Dir.empty());
    EXPECT_EQ(o.Password, c.Password);
    EXPECT_EQ(o.LogFile, c.Log);
    EXPECT_EQ(o.NoRestart, c.NoRestart);
    EXPECT_EQ(o.Help, c.Help);
  }
}

// /DIR= as typed, made a full folder against the folder the setup was started from.
TEST(SetupSwitches, ARelativeDirIsMadeFullAgainstTheCurrentFolder) {
  // A drive letter alone does not make a folder full: "C:Drive" from C:\Work is C:\Work\Drive, but
  // "D:Other" starts at the root of D, since the current folder is on another drive. Climbing
  // above a root fails instead of stopping there: "Deeper\..\..\..\Up" goes from C:\Work\Deeper to
  // C:\Work, to C:\, and has one ".." left. Relative input also fails when the current folder is
  // empty or not full itself.
  struct Case {
    const char* Dir;
    const char* Current;
    const char* Full; // null: cannot be made one
  } cases[] = {
      {"MyApp", "C:\\Work", "C:\\Work\\MyApp"},
      {"MyApp", "C:\\Work\\", "C:\\Work\\MyApp"},
      {"..\\Apps\\.\\Mine\\", "C:\\Work\\Sub", "C:\\Work\\Apps\\Mine"},
      {"a/b", "C:\\Work", "C:\\Work\\a\\b"},
      {".", "C:\\Work", "C:\\Work"},
      {"..", "C:\\Work", "C:\\"},
      {"\\Rooted\\App", "C:\\Work", "C:\\Rooted\\App"},
      {"C:Drive", "C:\\Work", "C:\\Work\\Drive"},
      {"c:Drive", "C:\\Work", "c:\\Work\\Drive"},
      {"D:Other", "C:\\Work", "D:\\Other"},
      {"D:\\Apps\\..\\App", "C:\\Work", "D:\\App"},
      {"D:\\", "C:\\Work", "D:\\"},
      {"\\\\server\\share\\dir\\..\\app", "C:\\Work", "\\\\server\\share\\app"},
      {"MyApp", "\\\\server\\share\\dir", "\\\\server\\share\\dir\\MyApp"},
      {"..", "C:\\", nullptr},
      {"..\\..\\..", "C:\\Work", nullptr},
      {"D:\\..", "C:\\Work", nullptr},
      {"Deeper\\..\\..\\..\\Up", "C:\\Work", nullptr},
      {"MyApp", "", nullptr},
      {"MyApp", "Work", nullptr},
      {"\\Rooted", "", nullptr},
      {"My Apps\\\"", "C:\\Work", nullptr}, // "/DIR=My Apps\" on a command line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Dir) + " from " + c.Current);
    // No row expects this text, so a call that reports success without setting the result is
    // caught by the comparison below.
    std::string full = "untouched";
    ASSERT_EQ(AbsoluteFolder(c.Dir, c.Current, full), c.Full != nullptr) << full;
    if (c.Full != nullptr) {
      EXPECT_EQ(full, c.Full);
    }
  }
}

class SilentTest : public SetupTest {
protected:
  // The script must stay the first entry, as the exit status case drops it by position. The extra
  // lines come after the fixed ones, and the password locks all four files or, when empty, none.
  std::vector<TPayloadFile> Payload(const std::vector<std::string>& extra = {},
                                    const std::string& password = "") {
    std::vector<std::string> script = {"Install<Program Files=D:\\build\\App.exe",
                                       "Application Name=App", "DestinationDir=Apps\\App",
                                       "LicenseFile=lic.txt", "Allowuser=1"};
    script.insert(script.end(), extra.begin(), extra.end());
    return {{"autorun1.inf", Lines(script), password},
            {"lx001p.txt", "terms\r\n", password},
            {"App.exe", "the program", password},
            {"allfiles.dat", Lines({"autorun1.inf", "lx001p.txt", "App.exe"}), password}};
  }
  TSetupOptions Options(TSetupMode mode, std::vector<std::string> args = {}) {
    TSetupOptions o;
    std::string error;
    EXPECT_TRUE(ParseSetupSwitches(args, o, error)) << error;
    // Mode and log file are set after parsing and so replace whatever the switches in `args` said
    // about them.
    o.Mode = mode;
    o.LogFile = testing_support::FreshHostDir("silentlog") + "/setup.log";
    return o;
  }
  std::string Log(const TSetupOptions& o) { return testing_support::ReadHostText(o.LogFile); }
};

TEST_F(SilentTest, TakesTheDefaultWayThroughEveryPageAndLogsIt) {
  for (TSetupMode mode : {TSetupMode::Silent, TSetupMode::VerySilent}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The framework has set the fixture up for the first turn only; doing it again gives the
    // second mode a reset driver and a machine of its own.
    TearDown();
    SetUp();
    MakeSetup(Payload());
    const TSetupOptions o = Options(mode);
    Start(o);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Finish(), SetupExit::Installed);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Read("C:\\Apps\\App\\App.exe"), "the program");
    EXPECT_TRUE(D().Dialogs().empty());
    const std::string log = Log(o);
    for (const char* line :
         {"Staged C:\\", "Page: Welcome", "Page: License Agreement", "License accepted",
          "Page: Install, destination C:\\Apps\\App", "Page: Installation Progress",
          "Page: Installation Complete", "Exit status 0"})
      EXPECT_THAT(log, HasSubstr(line));
    // The run-now box stays unticked: nothing was started.
    EXPECT_THAT(log, Not(HasSubstr("Run C:\\")));
    // Silent mode prints the pages as text, and the licence button is printed before it is picked.
    // Very silent mode must print nothing at all.
    if (mode == TSetupMode::Silent) {
      EXPECT_THAT(out, HasSubstr("== Welcome =="));
      EXPECT_THAT(out, HasSubstr("( ) I accept the License Agreement"));
      EXPECT_THAT(out, HasSubstr("[ ] I would like to run App now."));
      EXPECT_THAT(out, HasSubstr("] 100%"));
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(SilentTest, DirSwitchSetsTheDestination) {
  sys::DeleteFileA("C:\\Apps\\App\\App.exe"); // on Windows an earlier run may have left it
  MakeSetup(Payload());
  Start(Options(TSetupMode::VerySilent, {"/DIR=C:\\Elsewhere\\App"}));
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_EQ(Read("C:\\Elsewhere\\App\\App.exe"), "the program");
  // The script still names Apps\App, so this shows that the switch replaces the script's folder
  // and does not add a second one.
  EXPECT_FALSE(Exists("C:\\Apps\\App\\App.exe"));
}

TEST_F(SilentTest, RestartAskedForIsSuppressedByNoRestartWithStatusEight) {
  MakeSetup(Payload({"AutoReboot=1"}));
  const TSetupOptions o = Options(TSetupMode::VerySilent, {"/NORESTART"});
  Start(o);
  EXPECT_EQ(Finish(), SetupExit::RestartSuppressed);
  EXPECT_THAT(Log(o), HasSubstr("suppressed by /NORESTART"));
#ifndef _WIN32
  // The script asked for the restart, but the emulated machine must have recorded none.
  EXPECT_EQ(testing_support::ReadHostText(Machine->HostRoot() + "/shutdown.log"), "");
#endif
}

#ifndef _WIN32 // on Windows the restart would be real
TEST_F(SilentTest, RestartMessageGoesToTheLogAndTheRestartHappens) {
  MakeSetup(Payload({"AutoReboot=1"}));
  const TSetupOptions o = Options(TSetupMode::VerySilent);
  Start(o);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Finish(), SetupExit::Installed);
  // Nobody answers a message box in this mode, so the text goes to the error output and the log
  // instead.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("The system will now reboot so installation can finish."));
  EXPECT_THAT(Log(o), HasSubstr("Message: The system will now reboot so installation can finish."));
  EXPECT_NE(testing_support::ReadHostText(Machine->HostRoot() + "/shutdown.log"), "");
}
#endif

TEST_F(SilentTest, ExitStatusesOfTheWaysARunEnds) {
  // `Script` false leaves autorun1.inf out, and `Encrypted` locks all files with "secret".
  // `Logged` is text the log must hold, which tells apart the rows that share the status
  // NotStaged.
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    bool Script, Encrypted;
    int32_t Status;
    const char* Logged;
  } cases[] = {
      {"no script", {}, false, false, SetupExit::NotStaged, "Unable to create Setup."},
      {"password asked, none given", {}, true, true, SetupExit::NotStaged, "Password question"},
      {"wrong password", {"/PASSWORD=nope"}, true, true, SetupExit::NotStaged, "Bad password"},
      {"right password", {"/PASSWORD=secret"}, true, true, SetupExit::Installed, "Exit status 0"},
      {"destination under a file", {"/DIR=<file>\\sub"}, true, false,
       SetupExit::InstallFailed, "Unable to create the directory you specified."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    auto payload = Payload({}, c.Encrypted ? "secret" : "");
    // Payload puts autorun1.inf first. The file list still names it, but the file itself is gone.
    if (!c.Script) payload.erase(payload.begin());
    MakeSetup(payload);
    Write(Beside("App.txt"), "a file");
    std::vector<std::string> args = c.Args;
    for (std::string& a : args)
      if (a.find("<file>") != std::string::npos) a.replace(a.find("<file>"), 6, Beside("App.txt"));
    const TSetupOptions o = Options(TSetupMode::VerySilent, args);
    Start(o);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Finish(), c.Status);
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(Log(o), HasSubstr(c.Logged));
    // The text after << is built only when the check fails, and then there is a first dialog to
    // read.
    EXPECT_TRUE(D().Dialogs().empty()) << D().Dialogs()[0].Text;
    // Whichever way the run ended, its own folder went with it and the setup's stayed as
    // it was.
    EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
    EXPECT_EQ(Names(SetupDir()), (std::vector<std::string>{"App.txt", "setup.exe"}));
    EXPECT_EQ(Read(Beside("App.txt")), "a file");
  }
}

} // namespace
