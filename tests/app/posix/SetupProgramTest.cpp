// The setup program as a process: a setup executable made from the native stub, started
// with switches, without a terminal, and through a pseudo-terminal where a person answers
// the terminal wizard.
#include "../SetupFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace setup_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Status keeps -1 when no ordinary exit code could be read, so a crash cannot pass for one of the
// codes the tests expect.
struct TResult {
  int Status = -1;
  std::string Out, Err;
};

// Wraps a string for the shell in single quotes. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class SetupProgramTest : public SetupTest {
protected:
  // Builds the setup executable that the tests start. The licence text is packed in both cases;
  // only the LicenseFile line in the script decides whether the wizard has a licence page. The
  // execute bit has to be set before a shell or execl can start the result.
  void MakeAppSetup(bool licence) {
    std::vector<std::string> script = {"Install<Program Files=D:\\build\\App.exe",
                                       "Application Name=App", "DestinationDir=Apps\\App"};
    if (licence) script.push_back("LicenseFile=lic.txt");
    std::string terms;
    // Thirty lines are more than one page of the terminal wizard, which stops after 20, so the
    // paging prompt must appear.
    for (int i = 1; i <= 30; ++i)
      terms += "Term " + std::to_string(i) + "\r\n";
    MakeSetup({{"autorun1.inf", Lines(script)},
               {"lx001p.txt", terms},
               {"App.exe", "the program"},
               {"allfiles.dat", Lines({"autorun1.inf", "lx001p.txt", "App.exe"})}});
    ::chmod(sys::HostPath(Exe).c_str(), 0755);
  }
  // Runs the program through the shell with its input taken from /dev/null, so it never has a
  // terminal to ask on. The arguments reach the shell as they are: a caller must quote whatever
  // the shell would change.
  TResult RunProgram(const std::string& args) {
    const std::string dir = testing_support::FreshHostDir("program");
    const std::string cmd = Quote(sys::HostPath(Exe)) + " " + args + " </dev/null >" + dir +
                            "/out 2>" + dir + "/err";
    TResult r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code. It has to be unpacked first, and -1
    // stands for a shell that did not exit normally.
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = testing_support::ReadHostText(dir + "/out");
    r.Err = testing_support::ReadHostText(dir + "/err");
    return r;
  }
};

TEST_F(SetupProgramTest, SilentShowsThePagesAndTheProgressOnTheTerminal) {
  MakeAppSetup(true);
  const TResult r = RunProgram("/silent");
  EXPECT_EQ(r.Status, 0) << r.Err;
  for (const char* text : {"Staging    [", "== Welcome ==", "== License Agreement ==",
                           "== Install ==", "C:\\Apps\\App", "Installing [", "] 100%",
                           "== Installation Complete =="})
    EXPECT_THAT(r.Out, HasSubstr(text));
  EXPECT_EQ(Read("C:\\Apps\\App\\App.exe"), "the program");
}

TEST_F(SetupProgramTest, VerySilentSaysNothing) {
  MakeAppSetup(false);
  // The inner single quotes keep the shell from eating the backslash in the folder name.
  const TResult r = RunProgram("--VERYSILENT --dir='C:\\Other'");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(Read("C:\\Other\\App.exe"), "the program");
}

TEST_F(SetupProgramTest, UsageAndBadCommandLines) {
  MakeAppSetup(false);
  // Quoted because an unquoted ? is a file name pattern to the shell.
  const TResult help = RunProgram("'/?'");
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, HasSubstr("Usage: tessaly-setup"));
  const TResult bad = RunProgram("/FAST");
  EXPECT_EQ(bad.Status, 4);
  EXPECT_THAT(bad.Err, HasSubstr("unknown switch '/FAST'"));
  EXPECT_THAT(bad.Err, HasSubstr("Usage: tessaly-setup"));
  // No switch and no terminal: nobody could answer the wizard; nothing is staged.
  const TResult noTerminal = RunProgram("");
  EXPECT_EQ(noTerminal.Status, 4);
  EXPECT_THAT(noTerminal.Err, HasSubstr("no terminal"));
  EXPECT_EQ(Names(sys::GetTempFolder()), std::vector<std::string>{}); // nothing staged
  EXPECT_EQ(Names(SetupDir()), std::vector<std::string>{"setup.exe"});
}

// A person at a pseudo-terminal: waits for each prompt, then types the answer.
class TTerminalSession {
public:
  // The child gets the pseudo-terminal as its standard input, output and error. If execl fails,
  // _exit ends the child at once, without running the test program's exit handlers or flushing its
  // copied buffers a second time.
  explicit TTerminalSession(const std::string& program) {
    FPid = forkpty(&FMaster, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // A failed ASSERT leaves the test before Wait, with the program still at a prompt. It is then
  // killed and reaped here. After Wait the process id may belong to another process, so FDone
  // prevents the signal.
  ~TTerminalSession() {
    if (FPid > 0 && !FDone) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FMaster >= 0) close(FMaster);
  }
  // Reads until `text` has appeared since the last answer; false on timeout or end.
  bool WaitFor(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The search starts at FSeen, so output that an earlier read already fetched can satisfy the
    // wait without another read.
    while (FScreen.find(text, FSeen) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{FMaster, POLLIN, 0};
      // Polling in steps of 200 ms brings the loop back to the deadline check even when the
      // program prints nothing.
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(FMaster, buf, sizeof buf);
      // On Linux, reading the master side fails once the program has closed its terminal, so an
      // early exit ends the wait long before the 20 seconds.
      if (n <= 0) return false;
      FScreen.append(buf, static_cast<size_t>(n));
    }
    // Moving behind the match makes successive waits match in order. The same prompt waited for
    // twice must therefore be printed twice.
    FSeen = FScreen.find(text, FSeen) + text.size();
    return true;
  }
  void Type(const std::string& line) {
    const std::string s = line + "\n";
    ASSERT_EQ(write(FMaster, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Reads on until the terminal closes before reaping, because a program blocked on a full
  // terminal buffer would never exit. Returns the exit code, or -1 after a signal.
  int Wait() {
    char buf[4096];
    while (read(FMaster, buf, sizeof buf) > 0)
      FScreen.append(buf, 0);
    int status = 0;
    waitpid(FPid, &status, 0);
    FDone = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Screen() const { return FScreen; }

private:
  int FMaster = -1;
  pid_t FPid = -1;
  bool FDone = false;
  std::string FScreen;
  size_t FSeen = 0;
};

TEST_F(SetupProgramTest, TerminalWizardThroughAPseudoTerminal) {
  MakeAppSetup(true);
  TTerminalSession t(sys::HostPath(Exe));
  ASSERT_TRUE(t.WaitFor("== Welcome ==")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Enter or n = Next>, Esc or c = Cancel: ")) << t.Screen();
  t.Type(""); // Enter: the default button, Next>
  ASSERT_TRUE(t.WaitFor("== License Agreement ==")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("[I Agree] (disabled)"));
  // The licence is paged: 20 lines, then a prompt.
  ASSERT_TRUE(t.WaitFor("Term 20"));
  ASSERT_TRUE(t.WaitFor("-- Enter: next page, s: skip the rest -- "));
  // This check means something only after the paging prompt has been seen: by then the whole first
  // page is on the screen.
  EXPECT_THAT(t.Screen(), Not(HasSubstr("Term 21")));
  t.Type("");
  ASSERT_TRUE(t.WaitFor("Term 30"));
  ASSERT_TRUE(t.WaitFor("c = Cancel: "));
  t.Type("a");
  ASSERT_TRUE(t.WaitFor("I Agree is disabled until you accept the License Agreement."));
  ASSERT_TRUE(t.WaitFor("c = Cancel: ")) << t.Screen();
  // The search begins at the refusal message, so it proves that the licence was not printed again
  // after it. The line end in the pattern keeps "Term 10" from matching.
  EXPECT_EQ(t.Screen().find("Term 1\r\n", t.Screen().find("disabled until")), std::string::npos);
  // Choosing the accept option enables I Agree, so the same answer "a" that was refused before now
  // leads to the next page.
  t.Type("1");
  ASSERT_TRUE(t.WaitFor("(*) I accept the License Agreement"));
  ASSERT_TRUE(t.WaitFor("c = Cancel: "));
  t.Type("a");
  ASSERT_TRUE(t.WaitFor("== Install =="));
  ASSERT_TRUE(t.WaitFor("C:\\Apps\\App"));
  ASSERT_TRUE(t.WaitFor("Enter or i = Install, b = Browse, Esc or c = Cancel: "));
  t.Type("b");
  ASSERT_TRUE(t.WaitFor("== Choose Destination Directory =="));
  ASSERT_TRUE(t.WaitFor("o = OK, Esc or c = Cancel: "));
  t.Type("t C:\\Mine");
  ASSERT_TRUE(t.WaitFor("Folder: C:\\Mine"));
  ASSERT_TRUE(t.WaitFor("o = OK, Esc or c = Cancel: "));
  t.Type("o");
  // The first Install page lies before FSeen, so this waits for the page to be shown again, now
  // with the chosen folder.
  ASSERT_TRUE(t.WaitFor("== Install =="));
  ASSERT_TRUE(t.WaitFor("C:\\Mine"));
  ASSERT_TRUE(t.WaitFor("c = Cancel: "));
  t.Type("i");
  ASSERT_TRUE(t.WaitFor("== Installation Complete =="));
  ASSERT_TRUE(t.WaitFor("Enter or f = Finish: "));
  t.Type(""); // Enter: Finish
  EXPECT_EQ(t.Wait(), 0) << t.Screen();
  EXPECT_EQ(Read("C:\\Mine\\App.exe"), "the program");
}

TEST_F(SetupProgramTest, TerminalCancelAsksForConfirmation) {
  MakeAppSetup(false);
  TTerminalSession t(sys::HostPath(Exe));
  ASSERT_TRUE(t.WaitFor("n = Next>, Esc or c = Cancel: ")) << t.Screen();
  // Type adds a newline, so the program receives Escape as an answer line of its own.
  t.Type("\x1b"); // Escape: Cancel, which asks
  ASSERT_TRUE(t.WaitFor("Press OK to quit.")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("o = OK, Esc or c = Cancel: "));
  t.Type("c");
  // Cancelling the confirmation returns to the page that asked. The second round then confirms,
  // and the program must exit with 2 and leave no private folders behind.
  ASSERT_TRUE(t.WaitFor("n = Next>, Esc or c = Cancel: ")) << t.Screen();
  t.Type("c");
  ASSERT_TRUE(t.WaitFor("o = OK, Esc or c = Cancel: "));
  t.Type("o");
  EXPECT_EQ(t.Wait(), 2) << t.Screen();
  EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
  EXPECT_EQ(Names(SetupDir()), std::vector<std::string>{"setup.exe"});
}

} // namespace
