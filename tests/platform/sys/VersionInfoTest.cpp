/*
 * Reads version resources from fixture files through the three calls a Windows program makes:
 * size, copy, query. One test covers files without version data, the other follows a good file
 * down to its strings. The values that queries return point into the block, so the block has to
 * outlive them.
 */
#include "platform/sys/VersionInfo.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Each test gets a machine of its own, which as a member is already set up when SetUp runs. One
// fixture, one.dll, is looked for on behalf of the whole set.
class VersionInfoTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"versioninfo-machine"};
  void SetUp() override {
    if (!std::filesystem::exists(testing_support::TestData("versioninfo/one.dll")))
      TESSALY_SKIP_MISSING("version fixtures missing (mingw windres needed by versioninfo.sh)");
  }
  static std::string Fixture(const std::string& name) {
    return testing_support::WinPath(testing_support::TestData("versioninfo/" + name));
  }
};

TEST_F(VersionInfoTest, SizeQueryFailuresSayWhy) {
  struct TCase {
    const char* File;
    uint32_t Error;
  };
  const TCase cases[] = {
      {"does-not-exist.dll", sys::ERROR_FILE_NOT_FOUND},
      {"noversion.exe", sys::ERROR_RESOURCE_DATA_NOT_FOUND},
      {"plain.txt", sys::ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const TCase& c : cases) {
    // A non-zero start value shows that the handle is cleared on failure too.
    uint32_t handle = 99;
    sys::SetLastError(0);
    EXPECT_EQ(sys::GetFileVersionInfoSizeA(Fixture(c.File), &handle), 0u) << c.File;
    EXPECT_EQ(sys::GetLastError(), c.Error) << c.File;
    EXPECT_EQ(handle, 0u) << c.File;
  }
}

TEST_F(VersionInfoTest, QueriesFindFixedInfoTranslationsAndStrings) {
  const std::string file = Fixture("ONE32.EXE"); // a 32-bit program, named in other case
  uint32_t handle = 1;
  const uint32_t size = sys::GetFileVersionInfoSizeA(file, &handle);
  ASSERT_GT(size, 52u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(sys::GetFileVersionInfoA(file, handle, size, block.data()));

  void* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(sys::VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(sys::VS_FIXEDFILEINFO));
  sys::VS_FIXEDFILEINFO fixed;
  // Copied out because the value is an untyped pointer into a byte buffer.
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00050006u);

  ASSERT_TRUE(sys::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const auto* t = static_cast<const uint8_t*>(value);
  // The two words name the string table used below: 0x0409 and 1200, which is 0x04B0, make
  // 040904B0.
  EXPECT_EQ(t[0] | (t[1] << 8), 0x0409);
  EXPECT_EQ(t[2] | (t[3] << 8), 1200);

  struct TQuery {
    const char* Path;
    const char* Text; // nullptr: the query fails
  };
  // Case does not matter in any part of the path, and the leading backslash may be left out. A
  // missing name and a missing table both fail.
  const TQuery queries[] = {
      {"\\StringFileInfo\\040904B0\\InternalName", "Viewer 2.9"},
      {"\\stringfileinfo\\040904b0\\INTERNALNAME", "Viewer 2.9"},
      {"StringFileInfo\\040904B0\\FileVersion", "2.9"},
      {"\\StringFileInfo\\040904B0\\CompanyName", nullptr},
      {"\\StringFileInfo\\040904E4\\InternalName", nullptr},
  };
  for (const TQuery& q : queries) {
    value = nullptr;
    const bool found = sys::VerQueryValueA(block.data(), q.Path, &value, &length);
    EXPECT_EQ(found, q.Text != nullptr) << q.Path;
    if (found && q.Text != nullptr) {
      EXPECT_STREQ(static_cast<const char*>(value), q.Text) << q.Path;
      // The length counts the NUL: "Viewer 2.9" has 10 characters and reports 11.
      EXPECT_EQ(length, std::strlen(q.Text) + 1) << q.Path;
    }
  }
}

} // namespace
