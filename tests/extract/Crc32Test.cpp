/*
 * Checks UpdateCrc against known CRC-32 values of three short texts.
 */
#include "extract/Crc32.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc32, KnownValues) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {{"", 0x00000000u}, {"123456789", 0xCBF43926u}, {"a", 0xE8B7BE43u}};
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.text.data());
    // The caller supplies the seed and final inversion; for empty text, ~0xFFFFFFFF gives 0.
    EXPECT_EQ(~UpdateCrc(0xFFFFFFFFu, p, c.text.size()), c.crc) << c.text;
  }
}
