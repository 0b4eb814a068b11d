// Implode streams with chosen trees: bad tree descriptions, copies before the first
// byte, the wider distance lookup of large entries, and round trips of every flag pair.
#include "common/LegacyDecode.h"
#include "common/LegacyEncoders.h"
#include "extract/ImplodeTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using legacy_encoders::TBitWriter;
using legacy_encoders::TImplodeEncoder;
using testing_support::DecodeLegacy;
using testing_support::TLegacyResult;

namespace {

constexpr uint16_t FLAG_8K = 2, FLAG_LITERALS = 4;

// Trees for given frequencies, and writers of literals and matches with them.
class TImplodeStream {
public:
  TImplodeStream(uint16_t flags, const std::vector<uint32_t>& lengthFreq,
                 const std::vector<uint32_t>& distanceFreq)
      : FFlags(flags), FLowBits((flags & FLAG_8K) ? 7 : 6), FMin((flags & FLAG_LITERALS) ? 3 : 2) {
    if (flags & FLAG_LITERALS)
      TImplodeEncoder::WriteTree(W, std::vector<uint32_t>(256, 1), FLitLens, FLitCodes);
    TImplodeEncoder::WriteTree(W, lengthFreq, FLenLens, FLenCodes);
    TImplodeEncoder::WriteTree(W, distanceFreq, FDistLens, FDistCodes);
  }
  void Literal(uint8_t b) {
    W.Put(1, 1);
    if (FFlags & FLAG_LITERALS)
      W.Put(FLitCodes[b], FLitLens[b]);
    else
      W.Put(b, 8);
  }
  void Match(uint32_t distance, uint32_t length) {
    W.Put(0, 1);
    const uint32_t d = distance - 1;
    W.Put(d & ((1u << FLowBits) - 1), FLowBits);
    W.Put(FDistCodes[d >> FLowBits], FDistLens[d >> FLowBits]);
    const uint32_t lc = std::min<uint32_t>(length - FMin, 63);
    W.Put(FLenCodes[lc], FLenLens[lc]);
    if (lc == 63) W.Put(length - FMin - 63, 8);
  }
  TBitWriter W;

private:
  uint16_t FFlags;
  uint32_t FLowBits, FMin;
  std::vector<uint8_t> FLitLens, FLenLens, FDistLens;
  std::vector<uint32_t> FLitCodes, FLenCodes, FDistCodes;
};

const std::vector<uint32_t> FLAT(64, 1);

std::vector<uint32_t> Skewed() {
  // Frequencies halving from symbol to symbol: codes of 1 to 16 bits.
  std::vector<uint32_t> f(64, 1);
  for (int i = 0; i < 20; ++i)
    f[i] = 1u << (20 - i);
  return f;
}

TEST(ImplodeStream, CopiesBeforeTheFirstByteGiveZeros) {
  for (uint16_t flags : {0, 2, 4, 6}) {
    SCOPED_TRACE(flags);
    const uint32_t minMatch = (flags & FLAG_LITERALS) ? 3 : 2;
    TImplodeStream s(flags, FLAT, FLAT);
    s.Literal('q');
    s.Match(3, 5);        // two zeros, then 'q' and the two zeros just copied
    s.Match(1, minMatch); // the shortest match
    s.Literal('r');
    const uint32_t farthest = (flags & FLAG_8K) ? 8192 : 4096;
    s.Match(farthest, minMatch + 63 + 255); // longest match, all before the first byte
    std::vector<uint8_t> expected = {'q', 0, 0, 'q', 0, 0};
    expected.insert(expected.end(), minMatch, 0);
    expected.push_back('r');
    expected.insert(expected.end(), minMatch + 63 + 255, 0);
    TWorkBuffers buffers;
    std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
    const TLegacyResult r = DecodeLegacy(buffers, 6, flags, s.W.Bytes, expected.size());
    EXPECT_FALSE(r.TooBig);
    EXPECT_TRUE(r.Output == expected);
  }
}

// The wider distance lookup of entries above 200000 compressed bytes changes how codes
// are looked up, not what they decode to: codes longer than either root width included.
TEST(ImplodeStream, LookupWidthSwitchKeepsTheResult) {
  TImplodeStream s(FLAG_8K, FLAT, Skewed());
  std::mt19937 rng(3);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 8300; ++i) {
    expected.push_back(static_cast<uint8_t>(rng()));
    s.Literal(expected.back());
  }
  for (uint32_t code = 0; code < 64; ++code) {
    const uint32_t distance = code * 128 + 1 + code % 100;
    s.Match(distance, 4);
    for (int k = 0; k < 4; ++k)
      expected.push_back(expected[expected.size() - distance]);
    s.Literal('.');
    expected.push_back('.');
  }
  std::vector<uint8_t> padded = s.W.Bytes;
  for (size_t total : {size_t{200000}, size_t{200001}}) {
    SCOPED_TRACE(total);
    padded.resize(total, 0);
    TWorkBuffers buffers;
    const TLegacyResult r = DecodeLegacy(buffers, 6, FLAG_8K, padded, expected.size());
    EXPECT_TRUE(r.Output == expected);
  }
}

// Trees with as many codes longer than the root as lengths allow: chains from one bit past
// the root to 16 bits, the rest of the code space filled by codes no longer than the root.
std::vector<uint8_t> DeepLengths(uint32_t n, uint32_t rootBits) {
  const uint32_t depth = 16 - rootBits; // chain: rootBits+1 .. 16, and 16 again
  const uint32_t slots = 1u << rootBits;
  for (uint32_t chains = n / (depth + 1);; --chains) {
    const uint32_t rest = n - chains * (depth + 1), space = slots - chains;
    if (rest > space || rest < static_cast<uint32_t>(__builtin_popcount(space))) continue;
    std::vector<uint8_t> lengths;
    for (uint32_t c = 0; c < chains; ++c) {
      for (uint32_t len = rootBits + 1; len <= 16; ++len)
        lengths.push_back(static_cast<uint8_t>(len));
      lengths.push_back(16);
    }
    // The space left as codes of the root's width or less: one per bit of `space`, then
    // halved until there are `rest` of them.
    std::vector<uint8_t> shorter;
    for (uint32_t b = 0; b <= rootBits; ++b)
      if (space & (1u << b)) shorter.push_back(static_cast<uint8_t>(rootBits - b));
    while (shorter.size() < rest) {
      auto it = std::min_element(shorter.begin(), shorter.end());
      const uint8_t len = static_cast<uint8_t>(*it + 1);
      *it = len;
      shorter.push_back(len);
    }
    lengths.insert(lengths.end(), shorter.begin(), shorter.end());
    return lengths;
  }
}

// The tables have room for such trees at every root width the decoder asks for, and every
// 16-bit pattern decodes to a symbol, each code as often as its length says.
TEST(ImplodeTrees, DeepTreesFitAndDecode) {
  for (const auto& [n, root] : {std::pair{256u, 9u}, {256u, 10u}, {64u, 7u}, {64u, 8u}}) {
    SCOPED_TRACE(std::to_string(n) + " codes under a " + std::to_string(root) + "-bit root");
    const std::vector<uint8_t> lengths = DeepLengths(n, root);
    ASSERT_EQ(lengths.size(), n);
    TShannonFanoTable table;
    ASSERT_TRUE(table.Build(lengths.data(), n, root));
    std::vector<uint32_t> hits(n);
    for (uint32_t pattern = 0; pattern < 65536; ++pattern) {
      uint64_t buf = pattern;
      uint32_t count = 16;
      const uint32_t symbol = table.Decode(buf, count);
      ASSERT_LT(symbol, n);
      ASSERT_EQ(16 - count, lengths[symbol]) << "symbol " << symbol;
      ++hits[symbol];
    }
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_EQ(hits[i], 1u << (16 - lengths[i])) << "symbol " << i;
  }
}

struct BadTreeCase {
  const char* Name;
  uint16_t Flags;
  std::vector<uint8_t> Trees; // the stream: tree descriptions and nothing more
  friend void PrintTo(const BadTreeCase& c, std::ostream* os) { *os << c.Name; }
};

class ImplodeBadTreeTest : public ::testing::TestWithParam<BadTreeCase> {};

// A tree that is not a complete code of the right size ends decoding before any output.
TEST_P(ImplodeBadTreeTest, NothingIsOutput) {
  const std::vector<uint8_t>& stream = GetParam().Trees;
  TWorkBuffers buffers;
  const TLegacyResult r = DecodeLegacy(buffers, 6, GetParam().Flags, stream, 100);
  EXPECT_TRUE(r.Output.empty());
  EXPECT_FALSE(r.TooBig);
}

// Four runs of 16 six-bit lengths: a complete tree of 64 codes.
const std::vector<uint8_t> GOOD64 = {3, 0xF5, 0xF5, 0xF5, 0xF5};
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImplodeBadTreeTest,
    ::testing::Values(BadTreeCase{"TooFewLengths", 0, Join({GOOD64, {3, 0xF5, 0xF5, 0xF5, 0xE5}})},
                      BadTreeCase{"TooManyLengths", 0,
                                  Join({{4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}, GOOD64})},
                      BadTreeCase{"OverSubscribed", 0, Join({GOOD64, {3, 0xF4, 0xF4, 0xF4, 0xF4}})},
                      BadTreeCase{"Incomplete", 0, Join({{3, 0xF6, 0xF6, 0xF6, 0xF6}, GOOD64})},
                      // 256 literal lengths of 9 bits fill only half the code space.
                      BadTreeCase{"IncompleteLiteralTree", 6,
                                  Join({{15}, std::vector<uint8_t>(16, 0xF8), GOOD64, GOOD64})},
                      BadTreeCase{"TruncatedDescription", 0, Join({GOOD64, {3, 0xF5}})}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ImplodeStream, EncodedLargeInputsRoundTrip) {
  std::mt19937 rng(11);
  std::vector<uint8_t> in;
  while (in.size() < 300000) {
    if (rng() % 3 == 0 && in.size() > 9000) {
      const size_t from = in.size() - 1 - rng() % 8192, n = 3 + rng() % 400;
      for (size_t k = 0; k < n; ++k)
        in.push_back(in[from + k]);
    } else {
      in.push_back(static_cast<uint8_t>(rng() % 40));
    }
  }
  TWorkBuffers buffers;
  for (uint16_t flags : {0, 2, 4, 6}) {
    SCOPED_TRACE(flags);
    const std::vector<uint8_t> packed = TImplodeEncoder(flags).Encode(in);
    const TLegacyResult r = DecodeLegacy(buffers, 6, flags, packed, in.size());
    EXPECT_EQ(r.Crc, legacy_encoders::CrcOf(in));
    EXPECT_TRUE(r.Output == in);
  }
}

} // namespace
