// Reduce streams written byte by byte: follower-set coding, the DLE escape, length
// extension, and copies reaching before the first byte.
#include "common/LegacyDecode.h"
#include "common/LegacyEncoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using legacy_encoders::TBitWriter;
using testing_support::DecodeLegacy;
using testing_support::TLegacyResult;

namespace {

using FollowerSets = std::map<uint8_t, std::vector<uint8_t>>;

uint32_t IndexBits(size_t n) {
  uint32_t bits = 1;
  while ((size_t{1} << bits) < n)
    ++bits;
  return bits;
}

// The follower sets, then every raw byte coded against the set of the byte before it.
std::vector<uint8_t> ReduceStream(const FollowerSets& sets, const std::vector<uint8_t>& raw) {
  TBitWriter w;
  for (int x = 255; x >= 0; --x) {
    const auto it = sets.find(static_cast<uint8_t>(x));
    const size_t n = it == sets.end() ? 0 : it->second.size();
    w.Put(static_cast<uint32_t>(n), 6);
    for (size_t i = 0; i < n; ++i)
      w.Put(it->second[i], 8);
  }
  uint8_t last = 0;
  for (uint8_t b : raw) {
    const auto it = sets.find(last);
    if (it == sets.end() || it->second.empty()) {
      w.Put(b, 8);
    } else {
      const auto& set = it->second;
      const size_t at = std::find(set.begin(), set.end(), b) - set.begin();
      if (at < set.size()) {
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>(at), IndexBits(set.size()));
      } else {
        w.Put(1, 1);
        w.Put(b, 8);
      }
    }
    last = b;
  }
  return w.Bytes;
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

struct ReduceCase {
  const char* Name;
  int Factor;
  FollowerSets Sets;
  std::vector<uint8_t> Raw;
  std::vector<uint8_t> Expected;
  friend void PrintTo(const ReduceCase& c, std::ostream* os) { *os << c.Name; }
};

class ReduceStreamTest : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceStreamTest, DecodesToExpectedBytes) {
  const ReduceCase& c = GetParam();
  TWorkBuffers buffers;
  // Old bytes in the window buffer must not show through copies before the first byte.
  std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
  const TLegacyResult r = DecodeLegacy(buffers, static_cast<uint16_t>(c.Factor + 1), 0,
                                       ReduceStream(c.Sets, c.Raw), c.Expected.size());
  EXPECT_FALSE(r.TooBig);
  EXPECT_TRUE(r.Output == c.Expected)
      << "got " << ::testing::PrintToString(std::string(r.Output.begin(), r.Output.end()));
}

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
  return std::vector<uint8_t>(n, b);
}
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> FortyFollowers() {
  std::vector<uint8_t> set;
  for (int i = 0; i < 40; ++i)
    set.push_back(static_cast<uint8_t>('A' + i));
  return set;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReduceStreamTest,
    ::testing::Values(
        ReduceCase{"DleZeroIsOne144", 1, {}, {'x', 144, 0, 'y'}, {'x', 144, 'y'}},
        // V = 2: length 2 + 3 from distance 3, overlapping its own output.
        ReduceCase{"CopyOverlapping", 1, {}, {'a', 'b', 'c', 144, 2, 2}, Bytes("abcabcab")},
        // Factor 1, V = 0x7F = the length mask: one more length byte (2), 129 + 3 bytes.
        ReduceCase{"LengthMaskReadsExtension", 1, {}, {'x', 144, 0x7F, 2, 0}, Repeat('x', 133)},
        // Factor 4: the mask is 0x0F, so V = 0x1F extends the length (15 + 1) and its
        // high nibble makes the distance 257, wholly before the first byte: zeros.
        ReduceCase{
            "Factor4MaskAndDistance", 4, {}, {'x', 144, 0x1F, 1, 0}, Concat({'x'}, Repeat(0, 19))},
        // Distance 4 from position 2: two zeros, then the real bytes.
        ReduceCase{"CopyStartingBeforeFirstByte",
                   2,
                   {},
                   {'a', 'b', 144, 2, 3},
                   {'a', 'b', 0, 0, 'a', 'b', 0}},
        // One follower takes one index bit; three take two; forty take six.
        ReduceCase{"FollowerSets",
                   1,
                   {{'a', {'b'}}, {'b', {'c', 'a', 'd'}}, {'d', FortyFollowers()}},
                   Bytes("abababcadAdzdgdfd"),
                   Bytes("abababcadAdzdgdfd")},
        // The DLE itself can come from a follower set.
        ReduceCase{"DleFromFollowerSet",
                   3,
                   {{'x', {144}}, {144, {0}}},
                   {'x', 144, 0, 'x'},
                   {'x', 144, 'x'}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReduceStream, MatchLongerThanTheEntryIsRefused) {
  // A copy of 6 bytes into an entry of 4: the output would pass the entry's size.
  TWorkBuffers buffers;
  const TLegacyResult r = DecodeLegacy(buffers, 2, 0, ReduceStream({}, {'a', 144, 3, 0}), 4);
  EXPECT_TRUE(r.TooBig);
}

} // namespace
