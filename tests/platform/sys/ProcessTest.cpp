/*
 * Starts a small argument-writing program through the sys process calls and checks its exit code,
 * the last error and the args.txt file it leaves in its working folder. SetUp puts the program in
 * a fresh folder, Start launches it and Args reads its file. The order is start, wait, then read
 * the code or the file, because neither is settled before the process ends. Whoever calls Start
 * successfully owns both handles in the record and closes them.
 */
#include "platform/sys/Process.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProcessTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"process-machine"};
  void SetUp() override {
    dir = testing_support::FreshHostDir("process-run");
#ifdef _WIN32
    const std::string built = testing_support::TestData("services/args.exe");
    if (!fs::exists(built)) TESSALY_SKIP_MISSING("services/args.exe missing (mingw needed)");
    fs::copy_file(built, dir + "/args.exe");
#else
    // The script leaves with 7 when it got arguments and with 3 when it got none, so the exit code
    // alone shows whether a command line arrived. A first argument of sleep holds it for 1.5
    // seconds before args.txt is emptied and filled with one argument per line.
    std::ofstream(dir + "/args.exe")
        << "#!/bin/sh\n[ \"$1\" = sleep ] && sleep 1.5\n: > args.txt\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> args.txt; done\n"
           "[ $# -gt 0 ] && exit 7\nexit 3\n";
    fs::permissions(dir + "/args.exe", fs::perms::owner_all);
#endif
    program = testing_support::WinPath(dir + "/args.exe");
    folder = testing_support::WinPath(dir);
  }

  // Starts the program as the setup's runner does: show state in the start-up record.
  bool Start(const std::string& app, std::string line, sys::PROCESS_INFORMATION& pi) {
    sys::STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = sys::STARTF_USESHOWWINDOW;
    si.wShowWindow = sys::SW_SHOWNORMAL;
    // CreateProcessA takes the command line as writable text, so it gets the buffer of this
    // function's own copy, even when the line is empty.
    return sys::CreateProcessA(app.c_str(), line.data(), nullptr, nullptr, false,
                               sys::NORMAL_PRIORITY_CLASS, nullptr, folder.c_str(), &si, &pi);
  }

  std::vector<std::string> Args() {
    // A file that cannot be opened yields an empty list, just like a program without arguments;
    // the exit code tells that the program ran.
    std::ifstream in(dir + "/args.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

  std::string dir, program, folder;
};

TEST_F(ProcessTest, RunsWaitsAndReportsTheExitCode) {
  sys::PROCESS_INFORMATION pi{};
  // The quoted program name is the first word and is not passed on as an argument. Of the rest, a
  // backslash before a quote keeps the quote (three"q), backslashes before anything else stay as
  // they are (both in a\\b), and a doubled quote inside quotes gives one (x"y).
  ASSERT_TRUE(
      Start(program, "\"" + program + "\" one \"two words\" three\\\"q a\\\\b \"x\"\"y\"", pi))
      << sys::GetLastError();
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  uint32_t code = 0;
  ASSERT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(sys::CloseHandle(pi.hThread));
  EXPECT_TRUE(sys::CloseHandle(pi.hProcess));
  const std::vector<std::string> expected = {"one", "two words", "three\"q", "a\\\\b", "x\"y"};
  EXPECT_EQ(Args(), expected);
}

TEST_F(ProcessTest, AnEmptyCommandLineStartsTheProgramWithoutArguments) {
  sys::PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(program, "", pi)) << sys::GetLastError();
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  uint32_t code = 0;
  ASSERT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(Args().empty());
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
}

TEST_F(ProcessTest, ARunningProcessIsStillActiveUntilItEnds) {
  sys::PROCESS_INFORMATION pi{};
  // The program comes from the first parameter, so the word args only fills the program-name place
  // and sleep becomes the first argument.
  ASSERT_TRUE(Start(program, "args sleep", pi)) << sys::GetLastError();
  // Twenty milliseconds end well within the script's 1.5 seconds, so the wait must time out and
  // the exit code read next is the still-active mark.
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, 20), sys::WAIT_TIMEOUT);
  uint32_t code = 0;
  ASSERT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, sys::STILL_ACTIVE);
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  ASSERT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
}

TEST_F(ProcessTest, FailuresSetWindowsErrorCodes) {
  std::ofstream(dir + "/readme.exe") << "not a program\n";
  fs::create_directories(dir + "/folder");
  struct TCase {
    std::string App;
    uint32_t Error;
  };
  // A missing file in an existing folder and a missing folder on the way have codes of their own,
  // so the first two rows must stay apart.
  const TCase cases[] = {
      {folder + "\\missing.exe", sys::ERROR_FILE_NOT_FOUND},
      {folder + "\\no such folder\\missing.exe", sys::ERROR_PATH_NOT_FOUND},
      {folder + "\\readme.exe", sys::ERROR_BAD_EXE_FORMAT},
      {folder + "\\folder", sys::ERROR_ACCESS_DENIED},
      {folder + "\\", sys::ERROR_ACCESS_DENIED}, // the staging folder itself
  };
  for (const TCase& c : cases) {
    sys::PROCESS_INFORMATION pi{};
    sys::SetLastError(0);
    EXPECT_FALSE(Start(c.App, "", pi)) << c.App;
#ifdef _WIN32
    // Windows refuses a folder with "access denied"; wine says "invalid handle".
    if (c.Error == sys::ERROR_ACCESS_DENIED && sys::GetLastError() == sys::ERROR_INVALID_HANDLE)
      continue;
#endif
    EXPECT_EQ(sys::GetLastError(), c.Error) << c.App;
  }
}

TEST_F(ProcessTest, StaleHandlesAreRefused) {
  sys::PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(program, "", pi));
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  EXPECT_TRUE(sys::CloseHandle(pi.hThread));
  EXPECT_TRUE(sys::CloseHandle(pi.hProcess));
  // The record still holds the old value, but the handle behind it is gone. Nothing may open a
  // handle between the two closes, since a freed value can be handed out again.
  EXPECT_FALSE(sys::CloseHandle(pi.hProcess));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_INVALID_HANDLE);
}

} // namespace
