// Every entry of the shared legacy-method archives decodes to its original bytes.
#include "codec/ZipCrypt.h"
#include "common/LegacyDecode.h"
#include "common/LegacyZipEntries.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

// The parameter is the name of an archive in the shared legacy folder, so each archive passes,
// fails or is skipped by itself.
class LegacyFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LegacyFixtureTest, EveryEntryDecodesToItsInput) {
  const std::string zip = SharedFixture(std::string("legacy/") + GetParam());
  if (zip.empty() || !std::filesystem::exists(zip))
    GTEST_SKIP() << "shared fixture legacy/" << GetParam() << " is not available";
  const std::vector<TLegacyZipEntry> entries = ReadLocalEntries(zip);
  // Without this an archive that yields no entries would pass, as the loop would check nothing.
  ASSERT_FALSE(entries.empty());
  // One set of buffers serves all entries, so each decode starts with what the one before left
  // there.
  TWorkBuffers buffers;
  for (const TLegacyZipEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    ASSERT_GE(e.Method, 1);
    ASSERT_LE(e.Method, 6);
    const std::vector<uint8_t> expected = ReadHostFile(SharedFixture("legacy/inputs/" + e.Name));
    // Checked before decoding, because this size is also the output limit given to the decoder.
    ASSERT_EQ(expected.size(), e.UncompressedSize);
    const TLegacyResult r = DecodeLegacy(buffers, e.Method, e.Flags, e.Data, e.UncompressedSize);
    EXPECT_FALSE(r.TooBig);
    EXPECT_EQ(r.Crc, e.Crc);
    // Compared inside EXPECT_TRUE so that a failure prints a byte count, not two whole vectors.
    EXPECT_TRUE(r.Output == expected) << "decoded " << r.Output.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, LegacyFixtureTest,
                         ::testing::Values("shrink.zip", "reduce1.zip", "reduce2.zip",
                                           "reduce3.zip", "reduce4.zip", "implode_4k_2trees.zip",
                                           "implode_4k_3trees.zip", "implode_8k_2trees.zip",
                                           "implode_8k_3trees.zip", "handmade_edges.zip"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores:
                           // "shrink.zip" becomes "shrink_zip".
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

// Encrypted entries decrypt (password "tessaly") to the same streams the decoders take.
TEST(LegacyFixtureTest, EncryptedEntriesDecodeAfterDecryption) {
  const std::string zip = SharedFixture("legacy/encrypted_legacy.zip");
  if (zip.empty() || !std::filesystem::exists(zip))
    GTEST_SKIP() << "shared fixture legacy/encrypted_legacy.zip is not available";
  std::vector<TLegacyZipEntry> entries = ReadLocalEntries(zip);
  ASSERT_EQ(entries.size(), 3u);
  TWorkBuffers buffers;
  for (TLegacyZipEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    ASSERT_TRUE(e.Flags & 1);
    // The header is read through a bare pointer and then cut off, so it must be there in full,
    // with data after it.
    ASSERT_GT(e.Data.size(), ENCRYPTION_HEADER_SIZE);
    TZipKeys keys;
    // This call must come before DecryptBuffer: it sets the keys from the password and moves them
    // past the header.
    EXPECT_EQ(keys.CheckHeader("tessaly", e.Data.data()), PasswordCheckByte(e.Flags, 0, e.Crc));
    // Decryption works in place, so it gets a copy without the header.
    std::vector<uint8_t> stream(e.Data.begin() + ENCRYPTION_HEADER_SIZE, e.Data.end());
    keys.DecryptBuffer(stream.data(), stream.size());
    const TLegacyResult r = DecodeLegacy(buffers, e.Method, e.Flags, stream, e.UncompressedSize);
    EXPECT_EQ(r.Crc, e.Crc);
    EXPECT_TRUE(r.Output == ReadHostFile(SharedFixture("legacy/inputs/" + e.Name)));
  }
}

} // namespace
