// Implode (method 6): Shannon-Fano coded literals, lengths and distances over a 4096- or
// 8192-byte sliding dictionary, decoded into the 32768-byte window.
#include "extract/ImplodeTrees.h"
#include "extract/LegacyMethods.h"
#include "extract/LegacyWindow.h"

namespace {

constexpr uint32_t IMPLODE_WSIZE = 32768;
constexpr uint16_t IMPLODE_FLAG_8K = 0x0002;
constexpr uint16_t IMPLODE_FLAG_LITERAL_TREE = 0x0004;
constexpr uint32_t IMPLODE_LITERAL_BITS = 9;
constexpr uint32_t IMPLODE_LENGTH_BITS = 7;
// Large entries get a wider distance root table; the output does not depend on it.
constexpr int64_t IMPLODE_WIDE_DISTANCE_THRESHOLD = 200000;
constexpr uint32_t IMPLODE_LENGTH_EXTRA_CODE = 63;

// Kept together so one stack frame holds all three, touched once and reused.
struct TImplodeTables {
  TShannonFanoTable Literals;
  TShannonFanoTable Lengths;
  TShannonFanoTable Distances;
};

bool ReadTables(TDecoderIO& io, bool literalTree, uint32_t distanceBits, TImplodeTables& t) {
  uint8_t lengths[256];
  if (literalTree) {
    if (!ReadImplodeTree(io, lengths, 256) || !t.Literals.Build(lengths, 256, IMPLODE_LITERAL_BITS))
      return false;
  }
  if (!ReadImplodeTree(io, lengths, 64) || !t.Lengths.Build(lengths, 64, IMPLODE_LENGTH_BITS))
    return false;
  return ReadImplodeTree(io, lengths, 64) && t.Distances.Build(lengths, 64, distanceBits);
}

} // namespace

void Explode(TDecoderIO& io, uint16_t flags) {
  const bool literalTree = (flags & IMPLODE_FLAG_LITERAL_TREE) != 0;
  const uint32_t lowDistanceBits = (flags & IMPLODE_FLAG_8K) != 0 ? 7 : 6;
  const uint32_t lowDistanceMask = (1u << lowDistanceBits) - 1;
  const uint32_t minMatch = literalTree ? 3 : 2;
  const uint32_t distanceBits = io.CompressedLeft > IMPLODE_WIDE_DISTANCE_THRESHOLD ? 8 : 7;

  TImplodeTables tables;
  // A bad tree ends decoding before any output: the file stays empty.
  if (!ReadTables(io, literalTree, distanceBits, tables)) return;

  TLegacyWindow<IMPLODE_WSIZE> window(io);
  uint32_t bb = 0, bc = 0;
  int64_t left = io.UncompressedSize;
  while (left > 0) {
    io.NeedBits(bb, bc, 1);
    const bool literal = (bb & 1) != 0;
    TDecoderIO::DropBits(bb, bc, 1);
    if (literal) {
      uint32_t b;
      if (literalTree) {
        io.NeedBits(bb, bc, 16);
        b = tables.Literals.Decode(bb, bc);
      } else {
        io.NeedBits(bb, bc, 8);
        b = bb & 0xFF;
        TDecoderIO::DropBits(bb, bc, 8);
      }
      window.Put(static_cast<uint8_t>(b));
      --left;
      continue;
    }
    io.NeedBits(bb, bc, lowDistanceBits);
    const uint32_t low = bb & lowDistanceMask;
    TDecoderIO::DropBits(bb, bc, lowDistanceBits);
    io.NeedBits(bb, bc, 16);
    const uint32_t distance = ((tables.Distances.Decode(bb, bc) << lowDistanceBits) | low) + 1;
    io.NeedBits(bb, bc, 16);
    const uint32_t code = tables.Lengths.Decode(bb, bc);
    uint32_t length = code + minMatch;
    if (code == IMPLODE_LENGTH_EXTRA_CODE) {
      io.NeedBits(bb, bc, 8);
      length += bb & 0xFF;
      TDecoderIO::DropBits(bb, bc, 8);
    }
    window.Copy(distance, length);
    left -= length;
  }
  window.Finish();
}
