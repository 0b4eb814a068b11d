// Reduce (methods 2 to 5): follower-set coded bytes, then a DLE-escaped run-length/copy
// expansion over a 16384-byte window. Window and follower sets live in the window buffer.
#include "extract/LegacyMethods.h"
#include "extract/LegacyWindow.h"

namespace {

constexpr uint32_t REDUCE_WSIZE = 16384;
constexpr uint32_t REDUCE_FOLLOWERS_OFFSET = 16384;
constexpr uint32_t REDUCE_SET_SIZE = 64;
constexpr uint8_t REDUCE_DLE = 144;

// Bits of a follower index for a set of n followers (at least one, also for n = 1).
uint32_t FollowerIndexBits(uint32_t n) {
  uint32_t bits = 1;
  while ((1u << bits) < n)
    ++bits;
  return bits;
}

} // namespace

void Unreduce(TDecoderIO& io, int factor) {
  if (factor < 1 || factor > 4) {
    io.FlushOutput();
    return;
  }
  const uint32_t lengthMask = 0x7Fu >> (factor - 1);
  const uint32_t distanceShift = 8 - static_cast<uint32_t>(factor);
  const uint32_t distanceMask = (1u << factor) - 1;

  uint8_t* const followers = io.Slide + REDUCE_FOLLOWERS_OFFSET;
  uint8_t counts[256];
  uint8_t indexBits[256];
  for (int x = 255; x >= 0; --x) {
    const uint32_t n = io.ReadBits(6);
    counts[x] = static_cast<uint8_t>(n);
    indexBits[x] = static_cast<uint8_t>(FollowerIndexBits(n));
    uint8_t* set = followers + REDUCE_SET_SIZE * static_cast<uint32_t>(x);
    for (uint32_t i = 0; i < n; ++i)
      set[i] = static_cast<uint8_t>(io.ReadBits(8));
  }

  TLegacyWindow<REDUCE_WSIZE> window(io);
  int64_t left = io.UncompressedSize;
  uint32_t last = 0;
  int state = 0;
  uint32_t v = 0;
  uint32_t length = 0;
  while (left > 0) {
    uint32_t b;
    if (counts[last] == 0 || io.ReadBits(1) == 1) {
      b = io.ReadBits(8);
    } else {
      // An index past the set's end reads whatever the 64-byte slot holds there.
      b = followers[REDUCE_SET_SIZE * last + io.ReadBits(indexBits[last])];
    }
    switch (state) {
    case 0:
      if (b == REDUCE_DLE) {
        state = 1;
      } else {
        window.Put(static_cast<uint8_t>(b));
        --left;
      }
      break;
    case 1:
      if (b == 0) {
        window.Put(REDUCE_DLE);
        --left;
        state = 0;
      } else {
        v = b;
        length = v & lengthMask;
        state = length == lengthMask ? 2 : 3;
      }
      break;
    case 2:
      length += b;
      state = 3;
      break;
    default: {
      const uint32_t distance = ((v >> distanceShift) & distanceMask) * 256 + b + 1;
      window.Copy(distance, length + 3);
      left -= length + 3;
      state = 0;
      break;
    }
    }
    last = b;
  }
  window.Finish();
}
