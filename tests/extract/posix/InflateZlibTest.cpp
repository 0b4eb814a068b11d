// Inflate against zlib: zlib compresses (and inflates, as the referee); our decoder must
// give identical bytes on valid streams and fail cleanly on damaged ones.
#include "archive/UnzipErrors.h"
#include "extract/DecoderIO.h"
#include "extract/Inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RawDeflate(const Bytes& data, int level, int strategy, int memLevel = 8) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's verdict on a raw stream: the output, or nothing when zlib rejects it.
bool ZlibInflate(const Bytes& in, size_t limit, Bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.assign(limit + 1, 0);
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

struct TDecoded {
  Bytes Output;
  uint32_t Crc;
};

TDecoded OurInflate(TWorkBuffers& buffers, const Bytes& in, int64_t uncompressedSize) {
  TMemoryDecoderIO io(buffers, in.data(), in.size());
  io.Start(uncompressedSize);
  try {
    Inflate(io);
  } catch (const EBiggerThanUncompressed&) {
    // Raised by the last hand-over; the extraction driver absorbs it the same way.
  }
  return {io.Output, io.FinalCrc()};
}

// Data with the shapes compressors meet: text-like runs, repeats at every distance,
// long runs, and noise.
Bytes MixedData(std::mt19937& rng, size_t size) {
  Bytes d;
  d.reserve(size);
  const std::string words[] = {"inflate", "window", "distance ", "length\n", "0123456789", "\t"};
  while (d.size() < size) {
    switch (rng() % 5) {
    case 0: {
      const auto& w = words[rng() % 6];
      d.insert(d.end(), w.begin(), w.end());
      break;
    }
    case 1:
      if (!d.empty()) {
        const size_t dist = 1 + rng() % std::min<size_t>(d.size(), 40000);
        const size_t len = 3 + rng() % 300;
        for (size_t i = 0; i < len; ++i)
          d.push_back(d[d.size() - dist]);
      }
      break;
    case 2:
      d.insert(d.end(), rng() % 600, static_cast<uint8_t>(rng()));
      break;
    default:
      for (size_t i = rng() % 200; i > 0; --i)
        d.push_back(static_cast<uint8_t>(rng()));
    }
  }
  d.resize(size);
  return d;
}

TEST(InflateZlib, RandomValidStreamsDecodeIdentically) {
  std::mt19937 rng(12345);
  TWorkBuffers buffers;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int round = 0; round < 60; ++round) {
    const size_t size = round < 10 ? round * 7 : (rng() % 4 == 0 ? rng() % 300000 : rng() % 5000);
    const Bytes data = MixedData(rng, size);
    const int level = static_cast<int>(rng() % 10);
    const int strategy = strategies[rng() % 5];
    const Bytes packed = RawDeflate(data, level, strategy, 1 + static_cast<int>(rng() % 9));
    const TDecoded got = OurInflate(buffers, packed, static_cast<int64_t>(data.size()));
    ASSERT_EQ(got.Output, data) << "round " << round << " size " << size << " level " << level
                                << " strategy " << strategy;
    EXPECT_EQ(got.Crc, crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
}

TEST(InflateZlib, DamagedStreamsFailCleanlyOrAgreeWithZlib) {
  std::mt19937 rng(777);
  TWorkBuffers buffers;
  int rejected = 0;
  for (int round = 0; round < 400; ++round) {
    const Bytes data = MixedData(rng, 1 + rng() % 70000);
    Bytes packed = RawDeflate(data, static_cast<int>(rng() % 10), Z_DEFAULT_STRATEGY);
    switch (round % 3) {
    case 0:
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k)
        packed[rng() % packed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
    case 1:
      packed.resize(rng() % packed.size());
      break;
    default:
      for (size_t i = rng() % packed.size(); i < packed.size(); ++i)
        packed[i] = static_cast<uint8_t>(rng());
    }
    // The stated size bounds the output as in a real entry.
    const int64_t limit = static_cast<int64_t>(data.size());
    const TDecoded got = OurInflate(buffers, packed, limit);
    ASSERT_LE(got.Output.size(), data.size());
    Bytes ref;
    if (ZlibInflate(packed, data.size(), ref) && ref.size() <= data.size() &&
        got.Output.size() == ref.size()) {
      EXPECT_EQ(got.Output, ref) << "round " << round;
    }
    if (got.Output != data) ++rejected;
  }
  EXPECT_GT(rejected, 100); // damage is noticed: the CRC verdict would report these
}

} // namespace
