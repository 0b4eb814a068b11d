/*
 * Reads version resources out of small library and program fixtures through TVerInfoRes and
 * GetInternalName and compares strings, fixed info, flag names and errors with known values. Each
 * test opens its fixtures by Windows path inside an emulated machine that lives as long as the
 * test object. The later tests are tables with one row per fixture, so a new case is a new row.
 * Errors are compared by class name and text, because callers tell a missing resource from a
 * damaged one by class.
 */
#include "install/VerInfo.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

class VerInfoTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"verinfo-machine"};
  void SetUp() override {
    // One fixture stands for the whole set: when one.dll is absent, the test is skipped before it
    // opens a file.
    if (!std::filesystem::exists(testing_support::TestData("versioninfo/one.dll")))
      TESSALY_SKIP_MISSING("version fixtures missing (mingw windres needed by versioninfo.sh)");
  }

  // The Windows path of a fixture.
  static std::string Fixture(const std::string& name) {
    return testing_support::WinPath(testing_support::TestData("versioninfo/" + name));
  }
};

TEST_F(VerInfoTest, ReadsTheStandardStringsOfTheFirstTranslation) {
  TVerInfoRes info(Fixture("one.dll"));
  const std::vector<std::string> expected = {
      "Tessaly Test Works", "Grid control", "1.2.3.4", "Viewer 2.10",    "(c) 2026 Tessaly", "none",
      "grid.ocx",           "Tessaly Grid", "5.6.7.8", "one translation"};
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_EQ(info.GetString(i), expected[size_t(i)]) << i;
  EXPECT_EQ(info.FixedInfo->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info.FixedInfo->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(info.FixedInfo->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(*info.Translation, 0x04B00409u);
  EXPECT_EQ(info.FlagNames().Count(), 0);
  EXPECT_EQ(info.InfoHandle, 0u);
  EXPECT_GT(info.InfoSize, 52);
  EXPECT_EQ(info.FilePath, Fixture("one.dll"));
}

TEST_F(VerInfoTest, InternalNameOfEachFixture) {
  struct TCase {
    const char* File;
    const char* InternalName;
  };
  const TCase cases[] = {
      {"one.dll", "Viewer 2.10"},  // 64-bit library
      {"one32.exe", "Viewer 2.9"}, // 32-bit program
      {"two.dll", "deutsch"},      // only the first of two translations counts
      {"missing.dll", ""},         // the first translation's table lacks the name
      {"masked.exe", ""},          // no string tables at all
      {"flags.dll", "flags"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GetInternalName(Fixture(c.File)), c.InternalName) << c.File;
}

TEST_F(VerInfoTest, SecondTranslationIsNeverConsulted) {
  TVerInfoRes info(Fixture("two.dll"));
  EXPECT_EQ(info.GetString(viCompanyName), ""); // only in the second (English) table
  // The literal is split after \xDF because a hex escape takes in each hex digit that follows, and
  // the letter e would become part of it.
  EXPECT_EQ(info.GetString(viComments), "Gr\xFC\xDF"
                                        "e \xA9 \x80 A ?");
}

TEST_F(VerInfoTest, FlagNamesFollowTheTableOrderUnderTheMask) {
  struct TCase {
    const char* File;
    std::vector<std::string> Names;
  };
  // Value and mask are combined first: 0x2A & 0x0A leaves 0x0A, which is 0x08 and 0x02, so the
  // 0x20 that flags.dll reports as "Special build" is dropped for masked.exe.
  const TCase cases[] = {
      {"flags.dll", {"Special build", "Debug"}},        // 0x21 under 0x3F
      {"masked.exe", {"Pre-release", "Private build"}}, // 0x2A under 0x0A
      {"one.dll", {}},
  };
  for (const TCase& c : cases) {
    TVerInfoRes info(Fixture(c.File));
    std::vector<std::string> names;
    for (int32_t i = 0; i < info.FlagNames().Count(); ++i)
      names.push_back(info.FlagNames()[i]);
    EXPECT_EQ(names, c.Names) << c.File;
  }
}

TEST_F(VerInfoTest, ErrorsCarryTheirClassAndText) {
  struct TCase {
    const char* File;
    const char* ClassName;
    const char* Message;
  };
  const TCase cases[] = {
      {"noversion.exe", "ENoVerInfoError", "No Version Info Available."},
      {"noversion32.dll", "ENoVerInfoError", "No Version Info Available."},
      {"plain.txt", "ENoVerInfoError", "No Version Info Available."},
      {"does-not-exist.dll", "ENoVerInfoError", "No Version Info Available."},
      {"notrans.dll", "EVerInfoError", "No language info."},
      {"nofixed.dll", "eNoFixeVerInfo", "No fixed file info"},
      {"shortfixed.dll", "eNoFixeVerInfo", "No fixed file info"},
  };
  for (const TCase& c : cases) {
    try {
      GetInternalName(Fixture(c.File));
      // Reached when nothing was thrown; it records the failure and lets the remaining rows run.
      ADD_FAILURE() << c.File << ": no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.ClassName) << c.File;
      EXPECT_EQ(e.Message(), c.Message) << c.File;
    }
  }
  // The classes are unrelated: a handler for "no version info" lets the others pass.
  EXPECT_THROW(
      {
        try {
          TVerInfoRes info(Fixture("notrans.dll"));
        } catch (const ENoVerInfoError&) {
        }
      },
      EVerInfoError);
}

} // namespace
