/*
 * Loads library files through the sys layer, looks up their exported entries, calls them and frees
 * the modules again. The fixture sets up the machine first and skips a test when the control with
 * the registration entry has not been built. One test follows a handle from load to free; the
 * other makes loads fail and expects null plus a last-error code instead of an exception.
 */
#include "platform/sys/Library.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/SystemDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

#ifdef _WIN32
const char* const kGrid = "services/grid_win64.ocx";
const char* const kPlain = "services/plain_win64.dll";
#else
const char* const kGrid = "services/grid_host.ocx";
const char* const kPlain = "services/plain_host.dll";
#endif

class LibraryTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"library-machine"};
  void SetUp() override {
    if (!std::filesystem::exists(testing_support::TestData(kGrid)))
      TESSALY_SKIP_MISSING(kGrid << " missing (made by tests/testdata.d/versioninfo.sh)");
  }
};

TEST_F(LibraryTest, LoadsAControlAndCallsItsRegistrationEntry) {
  // Scripts name files in any case; the lookup must not care.
  std::string path = testing_support::WinPath(testing_support::TestData(kGrid));
  // Only the file name changes case, so services\grid_host.ocx becomes services\GRID_HOST.OCX and
  // the folders stay as they are.
  const size_t name = path.find_last_of('\\') + 1;
  path = path.substr(0, name) + UpperCase(path.substr(name));
  sys::HMODULE grid = sys::LoadLibraryA(path);
  ASSERT_NE(grid, nullptr) << sys::GetLastError();
  auto reg =
      reinterpret_cast<sys::TDllRegisterServer>(sys::GetProcAddress(grid, "DllRegisterServer"));
  auto calls = reinterpret_cast<int (*)()>(sys::GetProcAddress(grid, "RegisterCalls"));
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(calls, nullptr);
  // The library counts its own registrations: 0 here shows that loading alone registers nothing,
  // and 1 after reg() shows that both pointers reach the same loaded module.
  EXPECT_EQ(calls(), 0);
  EXPECT_EQ(reg(), 0);
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(sys::GetProcAddress(grid, "DllUnregisterServer"), nullptr);
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_PROC_NOT_FOUND);
  char module[1024] = {};
  ASSERT_GT(sys::GetModuleFileNameA(grid, module, sizeof module), 0u);
  EXPECT_TRUE(SameText(ExtractFileName(module), std::strrchr(kGrid, '/') + 1)) << module;
  EXPECT_TRUE(sys::FreeLibrary(grid));
}

TEST_F(LibraryTest, FailuresAreReportedNotRaised) {
  sys::HMODULE plain =
      sys::LoadLibraryA(testing_support::WinPath(testing_support::TestData(kPlain)));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(sys::GetProcAddress(plain, "DllRegisterServer"), nullptr);
  EXPECT_TRUE(sys::FreeLibrary(plain));

  const std::string dir = testing_support::FreshHostDir("library-files");
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // load tries it.
  std::ofstream(dir + "/text.ocx") << "no library in here\n";
  struct TCase {
    std::string File;
    uint32_t Error;
  };
  const TCase cases[] = {
      {testing_support::WinPath(dir) + "\\missing.ocx", sys::ERROR_MOD_NOT_FOUND},
      {testing_support::WinPath(dir) + "\\text.ocx", sys::ERROR_BAD_EXE_FORMAT},
  };
  for (const TCase& c : cases) {
    // Clearing the code first proves that this load set it, not the case before.
    sys::SetLastError(0);
    EXPECT_EQ(sys::LoadLibraryA(c.File), nullptr) << c.File;
    EXPECT_EQ(sys::GetLastError(), c.Error) << c.File;
  }
}

} // namespace
