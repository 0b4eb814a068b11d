// Host specifics of starting programs: execute permission, signals, the working folder.
#include "platform/sys/Process.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The machine member is constructed with the fixture, before SetUp runs, so an emulated machine
// already exists when the host folder is translated to its Windows path. Both spellings are kept:
// dir for host calls, folder for sys calls.
class ProcessHostTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"process-host-machine"};
  void SetUp() override {
    dir = testing_support::FreshHostDir("process-host");
    folder = testing_support::WinPath(dir);
  }
  // The temporary stream closes at the end of its statement, so the body is on disk before the
  // permissions are narrowed; a mode without write permission could otherwise get in the way of
  // writing it. The result is the Windows path that Start expects.
  std::string Script(const std::string& name, const std::string& body, fs::perms perms) {
    std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body;
    fs::permissions(dir + "/" + name, perms);
    return folder + "\\" + name;
  }
  // On success the caller owns both handles in pi and has to close them.
  bool Start(const std::string& app, const char* directory, sys::PROCESS_INFORMATION& pi) {
    sys::STARTUPINFOA si{};
    si.cb = sizeof si;
    // The command line is an empty writable buffer, so the application name alone selects the
    // program.
    char line[1] = {0};
    return sys::CreateProcessA(app.c_str(), line, nullptr, nullptr, false, 0, nullptr, directory,
                               &si, &pi);
  }
  std::string dir, folder;
};

TEST_F(ProcessHostTest, AProgramWithoutExecutePermissionIsAccessDenied) {
  // The file exists and is readable, which leaves the missing execute bit as the reason for the
  // failure.
  const std::string app = Script("Locked.exe", "exit 0\n", fs::perms::owner_read);
  sys::PROCESS_INFORMATION pi{};
  EXPECT_FALSE(Start(app, nullptr, pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_ACCESS_DENIED);
}

TEST_F(ProcessHostTest, ASignalEndsWithOneHundredTwentyEightPlusItsNumber) {
  // The shell replaces $$ with its own process id, so the script kills itself with signal 9 and
  // the expected code is 128 + 9 = 137.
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
  // The folder was created as "Work Folder" but is asked for in capitals, so the lookup has to
  // ignore case. The script writes to a relative name, so where.txt also lands in the working
  // folder.
  ASSERT_TRUE(Start(app, (folder + "\\WORK FOLDER").c_str(), pi));
  sys::WaitForSingleObject(pi.hProcess, sys::INFINITE);
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
  std::ifstream in(dir + "/Work Folder/where.txt");
  std::string where;
  std::getline(in, where);
  // Both sides are made canonical because pwd may spell the same folder differently, for example
  // through a symbolic link.
  EXPECT_EQ(fs::canonical(where), fs::canonical(dir + "/Work Folder"));

  // The same program has just run, so only the missing folder can make this start fail.
  EXPECT_FALSE(Start(app, (folder + "\\No Such Folder").c_str(), pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_DIRECTORY);
}

// The smallest file the loader check takes for a Windows image: the DOS header's
// pointer to "PE\0\0" and a COFF header with the given characteristics.
std::string PeImage(uint16_t characteristics) {
  // 64 bytes of DOS header, then 4 of signature and 20 of COFF header.
  std::string image(64 + 24, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[60] = 64;
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  image.replace(64, 4, std::string("PE\0\0", 4));
  image[64 + 4] = char(0x4C); // i386
  image[64 + 5] = char(0x01);
  // The characteristics sit 18 bytes into the COFF header, at 64 + 4 + 18 = 86, low byte first:
  // 0x2102 is stored as 02 21.
  image[64 + 22] = char(characteristics & 0xFF);
  image[64 + 23] = char(characteristics >> 8);
  return image;
}

TEST_F(ProcessHostTest, WindowsProgramsRunUnderTheLoaderWhateverTheirExecuteBits) {
  const char* old = std::getenv("TESSALY_WINE");
  // Copied at once, because a later setenv may invalidate the pointer from getenv; afterwards old
  // only tells unset from empty.
  const std::string saved = old != nullptr ? old : "";
  const std::string record = dir + "/loader-args.txt";
  const std::string loader = dir + "/loader";
  std::ofstream(loader) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\nexit 4\n";
  fs::permissions(loader, fs::perms::owner_all);
  std::ofstream(dir + "/Prog.exe", std::ios::binary) << PeImage(0x0102);
  // The two images differ only in the 0x2000 bit, which marks a DLL.
  std::ofstream(dir + "/Lib.dll", std::ios::binary) << PeImage(0x2102);
  fs::permissions(dir + "/Prog.exe", fs::perms::owner_read | fs::perms::owner_write);

  setenv("TESSALY_WINE", loader.c_str(), 1);
  sys::STARTUPINFOA si{};
  si.cb = sizeof si;
  sys::PROCESS_INFORMATION pi{};
  std::string line = "Prog.exe one \"two three\"";
  ASSERT_TRUE(sys::CreateProcessA((folder + "\\PROG.EXE").c_str(), line.data(), nullptr, nullptr,
                                  false, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(sys::WaitForSingleObject(pi.hProcess, sys::INFINITE), sys::WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_TRUE(sys::GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 4u);
  sys::CloseHandle(pi.hThread);
  sys::CloseHandle(pi.hProcess);
  std::ifstream in(record);
  const std::string args((std::istreambuf_iterator<char>(in)), {});
  // The loader gets the host path in its on-disk spelling although PROG.EXE was asked for, and the
  // quoted words arrive as one argument without their quotes.
  EXPECT_EQ(args, dir + "/Prog.exe\none\ntwo three\n");

  // A library is no program, loader or not; without a loader no image starts.
  sys::SetLastError(0);
  EXPECT_FALSE(Start(folder + "\\Lib.dll", nullptr, pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_BAD_EXE_FORMAT);
  setenv("TESSALY_WINE", (dir + "/no-such-loader").c_str(), 1);
  sys::SetLastError(0);
  EXPECT_FALSE(Start(folder + "\\Prog.exe", nullptr, pi));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_BAD_EXE_FORMAT);

  if (old != nullptr)
    setenv("TESSALY_WINE", saved.c_str(), 1);
  else
    unsetenv("TESSALY_WINE");
}

} // namespace
