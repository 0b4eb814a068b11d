// The emulation's code page table against the real OemToCharA, byte by byte.
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

TEST(OemToCharTable, MatchesTheSystemForEveryByte) {
  for (int b = 1; b < 256; ++b) {
    const std::string out = sys::OemToCharA(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), sys::Cp437ToAnsi(static_cast<uint8_t>(b)))
        << "OEM byte 0x" << std::hex << b;
  }
}
