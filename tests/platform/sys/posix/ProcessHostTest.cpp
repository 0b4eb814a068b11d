// Host specifics of starting programs: execute permission, signals, the working folder.
#include "platform/sys/Process.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ProcessHostTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"process-host-machine"};
  void SetUp() override {
    dir = testing_support::FreshHostDir("process-host");
    folder = testing_support::WinPath(dir);
  }
  std::string Script(const std::string& name, const std::string& body, fs::perms perms) {
    std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body;
    fs::permissions(dir + "/" + name, perms);
    return folder + "\\" + name;
  }
  bool Start(const std::string& app, const char* directory, sys::PROCESS_INFORMATION& pi) {
    sys::STARTUPINFOA si{};
    si.cb = sizeof si;
    char line[1] = {0};
    return sys::CreateProcessA(app.c_str(), line, nullptr, nullptr, false, 0, nullptr, directory,
                               &si, &pi);
  }
  std::string dir, folder;
};

TEST_F(ProcessHostTest, AProgramWithoutExecutePermissionIsAccessDenied) {
  const std::string app = Script("Locked.exe", "exit 0\n", fs::perms::owner_read);
  sys::PROCESS_INFORMATION pi{};
  EXPECT_FALSE(Start(app, nullptr, pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_ACCESS_DENIED);
}

TEST_F(ProcessHostTest, ASignalEndsWithOneHundredTwentyEightPlusItsNumber) {
  const std::string app = Script("Crash.exe", "kill -9 $$\n", fs::perms::owner_all);
  sys::PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(app, nullptr, pi));
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  uint32_t code = 0;
  ASSERT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 128u + 9u);
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
}

TEST_F(ProcessHostTest, TheWorkingFolderIsTheOneGivenAndMustExist) {
  fs::create_directories(dir + "/Work Folder");
  const std::string app = Script("Where.exe", "pwd > where.txt\n", fs::perms::owner_all);
  sys::PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(app, (folder + "\\WORK FOLDER").c_str(), pi));
  sys::WaitForSingleObject(pi.hProcess, sys::INFINITE);
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
  std::ifstream in(dir + "/Work Folder/where.txt");
  std::string where;
  std::getline(in, where);
  EXPECT_EQ(fs::canonical(where), fs::canonical(dir + "/Work Folder"));

  EXPECT_FALSE(Start(app, (folder + "\\No Such Folder").c_str(), pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_DIRECTORY);
}

} // namespace
