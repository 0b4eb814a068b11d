// The uninstaller as a program, started the way the uninstall entry starts it: its own
// command line, its exit status.
#include "WipeFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Process.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Starts the uninstaller and waits for its exit status; -1 when it cannot be started.
int32_t RunOnce(const std::string& exe, const std::string& arguments) {
  sys::STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  sys::PROCESS_INFORMATION process{};
  std::string line = "\"" + exe + "\" " + arguments;
  if (!sys::CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, false,
                           sys::NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "starting %s failed (error %u)\n", exe.c_str(),
                 static_cast<unsigned>(sys::GetLastError()));
    return -1;
  }
  sys::WaitForSingleObject(process.hProcess, sys::INFINITE);
  uint32_t code = 0;
  sys::GetExitCodeProcess(process.hProcess, &code);
  sys::CloseHandle(process.hThread);
  sys::CloseHandle(process.hProcess);
  return static_cast<int32_t>(code);
}

// wine now and then fails to start a process while other tests start theirs (no start,
// or an exit status of -1, which the uninstaller never gives): a second try tells that
// apart from a program that cannot run.
int32_t RunProgram(const std::string& arguments) {
  const std::string exe = testing_support::WinPath(TESSWIPE_EXE);
  const int32_t status = RunOnce(exe, arguments);
  if (status != -1) return status;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return RunOnce(exe, arguments);
}

// "C:\" reaches the program whole, although the usual argument rules would make it C:".
TEST_F(WipeTest, TheProgramTakesARootDestinationFromItsRawCommandLine) {
  const std::string name = "WipeRoot" + SharedDll + ".exe";
  EarlierInstall("C:\\", "Install<Program Files=D:\\build\\" + name +
                             "\r\nApplication Name=" + AppName + "\r\nuninstall=1\r\n");
  ASSERT_TRUE(sys::FileExists("C:\\" + name));

  EXPECT_EQ(RunProgram("/VERYSILENT \"C:\\\""), wsRemoved);

  EXPECT_FALSE(sys::FileExists("C:\\" + name));
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_TRUE(sys::DirectoryExists("C:\\"));
}

TEST_F(WipeTest, TheProgramTakesBlanksAndATrailingBackslash) {
  const std::string dest = machine.Path("My Apps\\Hello  World");
  EarlierInstall(dest, SampleScript());

  EXPECT_EQ(RunProgram("\"" + dest + "\\\" /VERYSILENT"), wsRemoved);

  EXPECT_FALSE(sys::DirectoryExists(dest));
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_TRUE(sys::DirectoryExists(machine.Path("My Apps")));
}

TEST_F(WipeTest, TheProgramsExitStatuses) {
  EXPECT_EQ(RunProgram("/VERYSILENT"), wsNothing);
  EXPECT_EQ(RunProgram("/VERYSILENT \"" + machine.Path("nothing here") + "\""), wsNothing);
  EXPECT_EQ(RunProgram("/VERYSILENT \"" + Dest + "\" \"" + AppName + "\""), wsNothing);
  EXPECT_EQ(RunProgram("/VERYSILENT \"" + Dest + "\" \"a:b\""), wsNothing);
}

// The uninstall string of this build names the application after the destination: the
// program started with its arguments removes what the install's record names.
TEST_F(WipeTest, TheProgramRemovesWhatTheRecordNames) {
  Install(Dest,
          "Install<Program Files=Hello.exe\r\nApplication Name=" + AppName + "\r\nuninstall=1\r\n");
  const std::string command = UninstallString(AppName);
  const std::string program = WindowsDir() + "\\tesswipe.exe ";
  ASSERT_EQ(command.substr(0, program.size()), program);

  EXPECT_EQ(RunProgram("/VERYSILENT " + command.substr(program.size())), wsRemoved);

  EXPECT_FALSE(sys::DirectoryExists(Dest));
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_FALSE(sys::FileExists(InstallRecordPath(WindowsDir(), AppName)));
}

} // namespace
