#include "codec/ZipCrypt.h"
#include "codec/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ZipCrypt, KeysStartValuesAndTable) {
  TZipKeys k;
  k.InitKeys("");
  EXPECT_EQ(k.Key0, 0x12345678u);
  EXPECT_EQ(k.Key1, 0x23456789u);
  EXPECT_EQ(k.Key2, 0x34567890u);
  EXPECT_EQ(CrcTableEntry(1), 0x77073096u);
  EXPECT_EQ(CrcTableEntry(255), 0x2D02EF8Du);
}

// The key byte in unsigned arithmetic: (t * (t ^ 1)) overflows a signed 32-bit int for
// large t. Checked against the formula computed in 64 bits.
TEST(ZipCrypt, KeyByteForEveryLowHalf) {
  TZipKeys k;
  for (uint32_t low = 0; low < 0x10000; ++low) {
    k.Key2 = 0xABCD0000u | low;
    const uint64_t t = (low | 2u);
    EXPECT_EQ(k.KeyByte(), static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8)) << low;
    if (HasFailure()) break;
  }
}

// Decrypting chunk by chunk continues one key stream: the same bytes as in one go.
TEST(ZipCrypt, ChunkedDecryptionEqualsWhole) {
  std::vector<uint8_t> data(70000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  std::vector<uint8_t> whole = data, chunked = data;
  TZipKeys a, b;
  a.InitKeys("secret");
  b.InitKeys("secret");
  a.DecryptBuffer(whole.data(), whole.size());
  for (size_t at = 0; at < chunked.size(); at += 32768)
    b.DecryptBuffer(chunked.data() + at, std::min<size_t>(32768, chunked.size() - at));
  EXPECT_EQ(whole, chunked);
  EXPECT_NE(whole, data);
}

TEST(ZipCrypt, CheckByteFollowsDescriptorFlag) {
  EXPECT_EQ(PasswordCheckByte(0, 0x1234ABCD, 0xDEADBEEF), 0xDE);
  EXPECT_EQ(PasswordCheckByte(8, 0x1234ABCD, 0xDEADBEEF), 0xAB);
  EXPECT_EQ(PasswordCheckByte(9, 0x1234ABCD, 0xDEADBEEF), 0xAB);
}

} // namespace
