// Inflate on hand-made streams: the edge cases of the block formats and the malformed
// inputs that must fail.
#include "TestZipWriter.h"
#include "archive/UnzipErrors.h"
#include "extract/DecoderIO.h"
#include "extract/Inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extract_test::PutFixedDist;
using extract_test::PutFixedLitLen;
using extract_test::TBitWriter;

struct TResult {
  std::string Output;
  uint32_t Crc;
  bool Overflow = false; // the last hand-over passed the stated size
};

TResult Decode(const std::string& stream, int64_t size = 1 << 20) {
  TWorkBuffers buffers;
  TMemoryDecoderIO io(buffers, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  io.Start(size);
  TResult r;
  try {
    Inflate(io);
  } catch (const EBiggerThanUncompressed&) {
    r.Overflow = true;
  }
  r.Output.assign(io.Output.begin(), io.Output.end());
  r.Crc = io.FinalCrc();
  return r;
}

std::string Stored(const std::string& data, bool final = true) {
  TBitWriter w;
  w.Put(final ? 1 : 0, 1);
  w.Put(0, 2);
  w.AlignToByte();
  w.Put(static_cast<uint32_t>(data.size()), 16);
  w.Put(~static_cast<uint32_t>(data.size()) & 0xFFFF, 16);
  for (char c : data)
    w.PutByte(static_cast<uint8_t>(c));
  return w.Bytes();
}

// A dynamic block header with the given literal/length and distance code lengths, coded
// with a code-length code in which every symbol 0..18 has 5 bits (over-complete codes
// are avoided by giving only the first 16 symbols a length... see below).
void PutDynamicHeader(TBitWriter& w, bool final, const std::vector<uint8_t>& lit,
                      const std::vector<uint8_t>& dist) {
  w.Put(final ? 1 : 0, 1);
  w.Put(2, 2);
  w.Put(static_cast<uint32_t>(lit.size() - 257), 5);
  w.Put(static_cast<uint32_t>(dist.size() - 1), 5);
  // Code-length code: symbols 0..15 with 4 bits each (complete), 16..18 unused.
  w.Put(19 - 4, 4);
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 19; ++i)
    w.Put(order[i] < 16 ? 4 : 0, 3);
  // Canonical 4-bit codes: symbol s has code s.
  for (uint8_t l : lit)
    w.PutCode(l, 4);
  for (uint8_t l : dist)
    w.PutCode(l, 4);
}

// Canonical codes for a set of lengths (most significant bit first).
std::vector<uint32_t> Codes(const std::vector<uint8_t>& lens) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lens)
    ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<uint32_t> out(lens.size());
  for (size_t i = 0; i < lens.size(); ++i)
    if (lens[i]) out[i] = next[lens[i]]++;
  return out;
}

// Compares long outputs by size and first difference instead of printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i])
    ++i;
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << want.size() << ", first difference at " << i;
}

TEST(InflateEdges, EmptyFixedBlockGivesEmptyOutput) {
  TBitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  PutFixedLitLen(w, 256);
  const TResult r = Decode(w.Bytes(), 0);
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(r.Crc, 0u);
}

TEST(InflateEdges, StoredBlocks) {
  EXPECT_EQ(Decode(Stored("")).Output, "");
  EXPECT_EQ(Decode(Stored("abc", false) + Stored("def")).Output, "abcdef");
  const std::string full(32768, 'q');
  EXPECT_TRUE(SameBytes(Decode(Stored(full), 32768).Output, full));
  // LEN and NLEN that do not match fail the block: nothing of it is handed on.
  std::string bad = Stored("xyz");
  bad[3] ^= 1;
  EXPECT_EQ(Decode(bad).Output, "");
}

TEST(InflateEdges, BackReferences) {
  // 'a', then distance 1 length 258: 259 times 'a'.
  TBitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  PutFixedLitLen(w, 'a');
  PutFixedLitLen(w, 285);
  PutFixedDist(w, 0);
  PutFixedLitLen(w, 256);
  EXPECT_EQ(Decode(w.Bytes()).Output, std::string(259, 'a'));

  // A reference across the 32768-byte boundary of the window.
  std::string prefix(32760, '.');
  for (size_t i = 0; i < 40; ++i)
    prefix[i] = static_cast<char>('A' + i % 26);
  TBitWriter v;
  v.Put(0, 1);
  v.Put(0, 2);
  v.AlignToByte();
  v.Put(32760, 16);
  v.Put(~32760u & 0xFFFF, 16);
  for (char c : prefix)
    v.PutByte(static_cast<uint8_t>(c));
  v.Put(1, 1);
  v.Put(1, 2);
  PutFixedLitLen(v, 267); // length 15 + 1 extra bit
  v.Put(1, 1);            // 16
  PutFixedDist(v, 29);    // 24577 + 13 extra bits
  v.Put(32760 - 24577, 13);
  PutFixedLitLen(v, 268); // length 17 (+0) from the farthest distance, 32768
  v.Put(0, 1);
  PutFixedDist(v, 29);
  v.Put(32768 - 24577, 13);
  PutFixedLitLen(v, 256);
  const std::string expect = prefix + prefix.substr(0, 16) + prefix.substr(8, 17);
  EXPECT_TRUE(SameBytes(Decode(v.Bytes()).Output, expect));
}

TEST(InflateEdges, DistanceBeforeTheFirstByteFails) {
  TBitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  PutFixedLitLen(w, 'a');
  PutFixedLitLen(w, 257);
  PutFixedDist(w, 1); // distance 2, only one byte decoded
  PutFixedLitLen(w, 256);
  EXPECT_EQ(Decode(w.Bytes()).Output, "");
}

TEST(InflateEdges, InvalidCodesFail) {
  const uint32_t bad[] = {286, 287};
  for (uint32_t sym : bad) {
    TBitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLitLen(w, 'x');
    PutFixedLitLen(w, sym);
    EXPECT_EQ(Decode(w.Bytes()).Output, "") << sym;
  }
  for (uint32_t d : {30u, 31u}) {
    TBitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLitLen(w, 'x');
    PutFixedLitLen(w, 257);
    PutFixedDist(w, d);
    PutFixedLitLen(w, 256);
    EXPECT_EQ(Decode(w.Bytes()).Output, "") << d;
  }
  TBitWriter t; // block type 3
  t.Put(1, 1);
  t.Put(3, 2);
  EXPECT_EQ(Decode(t.Bytes()).Output, "");
}

TEST(InflateEdges, DynamicBlocks) {
  // Literals 'a', 'b' and end of block with 2, 2, 1 bits; distances as given.
  auto block = [](const std::vector<uint8_t>& dist, bool useLength, uint32_t hlitExtra = 0) {
    std::vector<uint8_t> lit(257 + hlitExtra, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 1;
    if (useLength) lit[257] = 0; // keep the set complete; the length code is added below
    TBitWriter w;
    PutDynamicHeader(w, true, lit, dist);
    const auto c = Codes(lit);
    w.PutCode(c['a'], 2);
    w.PutCode(c['b'], 2);
    w.PutCode(c[256], 1);
    return w.Bytes();
  };
  // No distance codes at all, literals only: decodes.
  EXPECT_EQ(Decode(block({0}, false)).Output, "ab");
  // A single distance code of one bit is accepted.
  EXPECT_EQ(Decode(block({1}, false)).Output, "ab");
  // Two 1-bit distance codes: complete, accepted.
  EXPECT_EQ(Decode(block({1, 1}, false)).Output, "ab");
  // An incomplete distance set (one code of two bits) fails the block.
  EXPECT_EQ(Decode(block({2}, false)).Output, "");
  // Over-subscribed distance lengths fail.
  EXPECT_EQ(Decode(block({1, 1, 1}, false)).Output, "");
}

TEST(InflateEdges, DynamicCountsAndLengthsChecked) {
  // HLIT 30 (287 codes) fails before anything is decoded.
  TBitWriter w;
  w.Put(1, 1);
  w.Put(2, 2);
  w.Put(30, 5);
  w.Put(0, 5);
  w.Put(0, 4);
  for (int i = 0; i < 40; ++i)
    w.Put(0xFF, 8);
  EXPECT_EQ(Decode(w.Bytes()).Output, "");

  // Over-subscribed literal/length lengths.
  std::vector<uint8_t> lit(257, 0);
  lit['a'] = 1;
  lit['b'] = 1;
  lit[256] = 1;
  TBitWriter o;
  PutDynamicHeader(o, true, lit, {1});
  o.Put(0, 8);
  EXPECT_EQ(Decode(o.Bytes()).Output, "");

  // A length code in a block without distance codes fails.
  std::vector<uint8_t> lit2(258, 0);
  lit2['a'] = 1;
  lit2[256] = 2;
  lit2[257] = 2;
  TBitWriter d;
  PutDynamicHeader(d, true, lit2, {0});
  const auto c = Codes(lit2);
  d.PutCode(c['a'], 1);
  d.PutCode(c[257], 2);
  d.PutCode(0, 5);
  d.PutCode(c[256], 2);
  EXPECT_EQ(Decode(d.Bytes()).Output, "");
}

TEST(InflateEdges, LastCodeInLastBitsAndTruncation) {
  // A stream whose end-of-block code ends exactly in the last bit of the last byte.
  for (int literals = 0; literals < 16; ++literals) {
    TBitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    std::string expect;
    for (int i = 0; i < literals; ++i) {
      PutFixedLitLen(w, 'k');
      expect += 'k';
    }
    PutFixedLitLen(w, 256);
    EXPECT_EQ(Decode(w.Bytes()).Output, expect) << literals;
  }
  // Cut short: decoding stops cleanly; what is missing reads as zero bits.
  std::string s = Stored(std::string(1000, 'z'));
  s.resize(200);
  const TResult r = Decode(s, 1000);
  EXPECT_EQ(r.Output.substr(0, 195), std::string(195, 'z'));
}

TEST(InflateEdges, OutputBeyondStatedSizeStopsDecoding) {
  // 70000 bytes stated as 40000: the second 32768-byte hand-over fails inside the block,
  // so only the first one stays.
  const std::string data(70000, 'r');
  const std::string stream = Stored(data.substr(0, 65535), false) + Stored(data.substr(65535));
  const TResult r = Decode(stream, 40000);
  EXPECT_EQ(r.Output.size(), 32768u);
  // Stated one byte short: the last hand-over raises, as for the extraction driver.
  const TResult s = Decode(Stored("hello"), 4);
  EXPECT_TRUE(s.Overflow);
}

} // namespace
