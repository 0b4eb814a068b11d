/*
 * Checks the CRC-32 routines twice: against published check values, and by comparing the
 * dispatching UpdateCrc with UpdateCrcPortable on generated bytes.
 */
#include "codec/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Crc32, KnownValues) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {{"", 0x00000000u}, {"123456789", 0xCBF43926u}, {"a", 0xE8B7BE43u}};
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.text.data());
    // UpdateCrc works on the raw register, so the caller starts with all ones and inverts the
    // result; for "" the register must come back unchanged, giving 0.
    EXPECT_EQ(~UpdateCrc(0xFFFFFFFFu, p, c.text.size()), c.crc) << c.text;
  }
}

// The carry-less and wide paths against the portable table, over every length and
// alignment around their block sizes.
TEST(Crc32, FastPathsEqualPortable) {
  std::vector<uint8_t> data(5000);
  uint32_t x = 1;
  for (auto& b : data)
    b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (size_t off = 0; off < 4; ++off)
    for (size_t n = 0; n + off <= 2100; n += (n < 600 ? 1 : 37)) {
      // The start value varies with n, so carrying in a running CRC is tested too.
      const uint32_t start = 0xFFFFFFFFu ^ static_cast<uint32_t>(n * 131);
      ASSERT_EQ(UpdateCrc(start, data.data() + off, n),
                UpdateCrcPortable(start, data.data() + off, n))
          << "n " << n << " offset " << off;
    }
  EXPECT_EQ(~UpdateCrc(0xFFFFFFFFu, data.data(), data.size()),
            ~UpdateCrcPortable(0xFFFFFFFFu, data.data(), data.size()));
}
