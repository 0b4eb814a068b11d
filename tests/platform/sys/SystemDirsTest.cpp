/*
 * Asks for the Windows folder, the system folder and the program's own file, and checks both the
 * text left in the buffer and the returned length. The two folder queries share one loop because
 * they follow the same size rules. The file name query differs: it cuts the text to fit.
 */
#include "platform/sys/SystemDirs.h"

#include "common/TestSupport.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SystemDirsTest, FoldersFollowTheSizeRulesAndExist) {
  testing_support::ScopedMachine machine("systemdirs-machine");
  for (auto* query : {&sys::GetWindowsDirectoryA, &sys::GetSystemDirectoryA}) {
    char buffer[256];
    // Filled with a non-zero byte so that strlen agrees with n only if the query wrote the NUL
    // itself.
    std::memset(buffer, 'x', sizeof buffer);
    const uint32_t n = query(buffer, 255);
    ASSERT_GT(n, 3u);
    ASSERT_LT(n, 255u);
    EXPECT_EQ(std::strlen(buffer), n);
    EXPECT_EQ(buffer[1], ':');
    EXPECT_TRUE(sys::DirectoryExists(buffer)) << buffer;
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size needed counts the NUL, the length returned on success does not: "C:\WINDOWS" gives
    // 10 when it fits and 11 when it does not.
    EXPECT_EQ(query(small, sizeof small), n + 1); // too small: the size needed
  }
  char windows[256], system[256];
  sys::GetWindowsDirectoryA(windows, 255);
  sys::GetSystemDirectoryA(system, 255);
  EXPECT_TRUE(SameText(system, std::string(windows) + "\\SYSTEM32")) << system;
#ifndef _WIN32
  EXPECT_STREQ(windows, "C:\\WINDOWS");
#endif
}

TEST(SystemDirsTest, TheProgramKnowsItsOwnFile) {
  testing_support::ScopedMachine machine("systemdirs-machine");
  char name[1024];
  const uint32_t n = sys::GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::strlen(name), n);
  EXPECT_EQ(name[1], ':');
  EXPECT_NE(LowerCase(name).find("test_sys"), std::string::npos) << name;
  EXPECT_TRUE(sys::FileExists(name)) << name;

  // Six bytes hold five characters and the NUL; the return value is then the buffer size, not the
  // text length.
  char cut[6];
  sys::SetLastError(0);
  EXPECT_EQ(sys::GetModuleFileNameA(nullptr, cut, sizeof cut), sizeof cut);
#ifndef _WIN32
  // Cut to fit with its NUL, as current Windows does (older systems and wine leave the
  // NUL out and set other error codes).
  EXPECT_EQ(std::string(cut), std::string(name, 5));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_INSUFFICIENT_BUFFER);
#endif
}

} // namespace
