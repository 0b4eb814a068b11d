// The older methods through the unzip component: every fixture entry, encrypted ones
// included, extracts to its original bytes; a damaged entry fails its CRC and the rest
// of the archive still extracts.
#include "archive/UnZip.h"
#include "common/LegacyZipEntries.h"
#include "common/TestSupport.h"
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

struct TRunResult {
  int32_t Extracted = 0;
  std::set<int32_t> Failed; // entries reported as bad (plain: bad CRC; encrypted: skipped)
};

TRunResult ExtractAll(const ScopedMachine& machine, const std::vector<uint8_t>& zipBytes) {
  WriteFile(machine.Path("legacy.zip"), std::string(zipBytes.begin(), zipBytes.end()));
  TUnZip zip;
  zip.SetZipName(machine.Path("legacy.zip"));
  zip.SetDestDir(machine.Path("out"));
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  zip.DoProcessMessages = false;
  zip.Password = "tessaly";
  TRunResult r;
  zip.OnBadCRC = [&](TUnZip*, int32_t, int32_t, int32_t index) { r.Failed.insert(index); };
  // An encrypted entry that fails its CRC is taken for a wrong password and skipped.
  zip.OnSkippingFile = [&](TUnZip*, TSkipReason, const std::string&, int32_t index, bool&) {
    r.Failed.insert(index);
  };
  r.Extracted = UnZip(zip);
  return r;
}

std::string Input(const std::string& name) {
  const std::vector<uint8_t> b = ReadHostFile(SharedFixture("legacy/inputs/" + name));
  return std::string(b.begin(), b.end());
}

class LegacyComponentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LegacyComponentTest, ExtractsEveryEntry) {
  const std::string path = SharedFixture(std::string("legacy/") + GetParam());
  if (path.empty() || !std::filesystem::exists(path))
    GTEST_SKIP() << "shared fixture legacy/" << GetParam() << " is not available";
  ScopedMachine machine("legacy-component");
  const std::vector<TLegacyZipEntry> entries = ReadLocalEntries(path);
  const TRunResult r = ExtractAll(machine, ReadHostFile(path));
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_EQ(r.Extracted, static_cast<int32_t>(entries.size()));
  for (const TLegacyZipEntry& e : entries)
    EXPECT_TRUE(ReadFile(machine.Path("out\\" + e.Name)) == Input(e.Name)) << e.Name;
}

INSTANTIATE_TEST_SUITE_P(Archives, LegacyComponentTest,
                         ::testing::Values("shrink.zip", "reduce2.zip", "implode_4k_2trees.zip",
                                           "implode_8k_3trees.zip", "encrypted_legacy.zip",
                                           "handmade_edges.zip"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

// One damaged byte in the middle of each entry's data, one archive copy per entry: that
// entry (and only that one) is reported, however its decoder reacts to the damage.
TEST(LegacyComponentTest, DamagedEntryFailsAloneInEveryMethod) {
  const std::string base = SharedFixture("legacy/");
  if (base.empty() || !std::filesystem::exists(base + "encrypted_legacy.zip"))
    GTEST_SKIP() << "shared legacy fixtures are not available";
  ScopedMachine machine("legacy-damaged");
  for (const char* name : {"shrink.zip", "reduce3.zip", "implode_4k_3trees.zip",
                           "implode_8k_2trees.zip", "encrypted_legacy.zip"}) {
    const std::vector<uint8_t> original = ReadHostFile(base + name);
    const std::vector<TLegacyZipEntry> entries = ReadLocalEntries(base + name);
    size_t dataAt = 0; // offset of the current entry's data in the archive
    for (size_t i = 0; i < entries.size(); ++i) {
      dataAt += 30 + entries[i].Name.size();
      const size_t size = entries[i].Data.size();
      if (entries[i].UncompressedSize > 1000) {
        SCOPED_TRACE(std::string(name) + ": " + entries[i].Name);
        std::vector<uint8_t> damaged = original;
        damaged[dataAt + size / 2] ^= 0x5A;
        const TRunResult r = ExtractAll(machine, damaged);
        EXPECT_EQ(r.Extracted, static_cast<int32_t>(entries.size()) - 1);
        // Every other entry is whole.
        for (size_t k = 0; k < entries.size(); ++k) {
          if (k != i) {
            EXPECT_TRUE(ReadFile(machine.Path("out\\" + entries[k].Name)) ==
                        Input(entries[k].Name));
          }
        }
        EXPECT_EQ(r.Failed.size(), 1u);
      }
      dataAt += size;
    }
  }
}

} // namespace
