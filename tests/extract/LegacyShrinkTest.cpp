// Shrink streams written code by code: the cases the encoder-made archives do not show,
// and corrupt streams that must end decoding instead of running wild.
#include "common/LegacyDecode.h"
#include "common/LegacyEncoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using legacy_encoders::TBitWriter;
using testing_support::DecodeLegacy;
using testing_support::TLegacyResult;

namespace {

// A code list: values are written with the current width; {256, 1} widens it afterwards.
std::vector<uint8_t> ShrinkCodes(const std::vector<uint32_t>& codes) {
  TBitWriter w;
  uint32_t width = 9;
  for (size_t i = 0; i < codes.size(); ++i) {
    w.Put(codes[i], width);
    if (codes[i] == 256 && i + 1 < codes.size() && codes[i + 1] == 1) {
      w.Put(1, width);
      ++i;
      ++width;
    } else if (codes[i] == 256 && i + 1 < codes.size()) {
      w.Put(codes[++i], width);
    }
  }
  return w.Bytes;
}

std::string Text(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

struct ShrinkCase {
  const char* Name;
  std::vector<uint32_t> Codes;
  std::string Expected;
  friend void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.Name; }
};

class ShrinkStreamTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkStreamTest, DecodesToExpectedBytes) {
  const ShrinkCase& c = GetParam();
  TWorkBuffers buffers;
  // Old bytes in the window buffer must not leak into the result.
  std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
  const TLegacyResult r = DecodeLegacy(buffers, 1, 0, ShrinkCodes(c.Codes), 1000);
  EXPECT_FALSE(r.TooBig);
  EXPECT_EQ(Text(r.Output), c.Expected);
}

const uint32_t A = 'a', B = 'b', C = 'c', D = 'd', E = 'e', F = 'f';

INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkStreamTest,
    ::testing::Values(
        ShrinkCase{"OneCode", {A}, "a"}, ShrinkCase{"EmptyStream", {}, ""},
        // 257 is being defined as "a" + its own first byte when it arrives.
        ShrinkCase{"KwKwK", {A, 257, 258}, "aaaaaa"},
        // After (256, 1) the codes are 10 bits wide, before any code needs them.
        ShrinkCase{"WiderCodesAfterCommand", {A, 256, 1, B, 257, C}, "ababc"},
        // 257 ("ab") is a leaf: the partial clear frees it, and the next definition
        // ("bc") takes it again.
        ShrinkCase{"PartialClearReusesLowestCode", {A, B, 256, 2, C, 257}, "abcbc"},
        // After two clears 258 is a leaf above the lowest free code: it is freed too and
        // takes the second new string ("ef"), as in a table cleared of all its leaves.
        ShrinkCase{"PartialClearFreesLeavesAboveNextFree",
                   {A, B, C, 258, D, 256, 2, 256, 2, E, F, 258},
                   "abcbcdefef"},
        // After the clear, 257 is defined on itself (the previous code, freed by the clear):
        // its string is made as it is walked, and the walk never ends. The strings before
        // it, a byte and a KwKwK code, come out whole.
        ShrinkCase{"CodeOnAFreedParentEnds", {A, B, 257, 256, 2, C, 258, 257}, "ababccc"},
        // An unknown command after 256 is ignored.
        ShrinkCase{"UnknownCommandIgnored", {A, 256, 7, B}, "ab"},
        // Corrupt: a fifth widening would make 14-bit codes; decoding ends there.
        ShrinkCase{
            "WidthPast13BitsEnds", {A, 256, 1, 256, 1, 256, 1, 256, 1, B, 256, 1, C, D}, "ab"},
        // Corrupt: code 300 is neither defined nor the next one; 258 then chains through
        // it back to itself. The second 258 would loop for ever: decoding ends there.
        ShrinkCase{"EndlessChainEnds", {A, 300, B, 258, 258, C}, "aaabbbb"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ShrinkStream, EndsWhereTheInputEnds) {
  TBitWriter w;
  w.Put(A, 9);
  w.Put(B, 9);
  std::vector<uint8_t> cut = w.Bytes;
  cut.pop_back(); // 7 bits of 'b' stay: too few for a code, and no byte comes any more
  TWorkBuffers buffers;
  EXPECT_EQ(Text(DecodeLegacy(buffers, 1, 0, cut, 10).Output), "a");
  // A code whose last bit is missing while its byte still came reads that bit as 0.
  EXPECT_EQ(Text(DecodeLegacy(buffers, 1, 0, {'b'}, 10).Output), "b");
  // Which of the two depends on the refills, which take whole bytes up to 25 to 32 bits:
  // of nineteen bytes, sixteen codes use 144 bits and 8 bits of a seventeenth follow. The
  // refill for the fifteenth code took the last bytes, so the read of the seventeenth finds
  // none and decoding ends; a reader that took bytes one by one would decode it.
  TBitWriter longer;
  for (int i = 0; i < 17; ++i)
    longer.Put(i % 2 == 0 ? A : B, 9);
  std::vector<uint8_t> cutLonger = longer.Bytes;
  cutLonger.resize(19);
  EXPECT_EQ(Text(DecodeLegacy(buffers, 1, 0, cutLonger, 40).Output), "abababababababab");
}

// Large inputs fill the table many times over: code widening up to 13 bits, partial
// clears, KwKwK codes right after a clear, strings longer than one output buffer.
TEST(ShrinkStream, EncodedLargeInputsRoundTrip) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back(std::vector<uint8_t>(200000, 'x'));
  std::vector<uint8_t> mixed;
  for (int block = 0; block < 400; ++block) {
    const uint32_t kind = rng() % 3;
    for (int i = 0; i < 2000; ++i)
      mixed.push_back(kind == 0   ? static_cast<uint8_t>(rng())
                      : kind == 1 ? static_cast<uint8_t>('a' + rng() % 4)
                                  : static_cast<uint8_t>("tessaly "[i % 8]));
  }
  inputs.push_back(mixed);
  TWorkBuffers buffers;
  legacy_encoders::TShrinkEncoder encoder;
  for (const auto& in : inputs) {
    for (bool clears : {true, false}) {
      const std::vector<uint8_t> packed = encoder.Encode(in, clears);
      const TLegacyResult r = DecodeLegacy(buffers, 1, 0, packed, in.size());
      EXPECT_EQ(r.Crc, legacy_encoders::CrcOf(in));
      EXPECT_TRUE(r.Output == in) << "clears " << clears << ", size " << in.size();
    }
  }
}

} // namespace
