// Implode (method 6): Shannon-Fano coded literals, lengths and distances over a 4096- or
// 8192-byte sliding dictionary, decoded into the 32768-byte window.
#include "extract/ImplodeTrees.h"
#include "extract/LegacyMethods.h"
#include "extract/LegacyWindow.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t IMPLODE_WSIZE = 32768;
constexpr uint16_t IMPLODE_FLAG_8K = 0x0002;
constexpr uint16_t IMPLODE_FLAG_LITERAL_TREE = 0x0004;
constexpr uint32_t IMPLODE_LITERAL_BITS = 10;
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

// The bit reader of the codes. While eight bytes of the input buffer are at hand it adds a
// whole word at a time; near the end of a chunk it asks the layer for single bytes, and
// only as many as the codes ask for, so it never reads on into a chunk the byte-wise reader
// would not have read. Past the entry's last byte it adds zero bits.
class TImplodeBits {
public:
  explicit TImplodeBits(TDecoderIO& io) : FIO(io) { Load(); }

  uint64_t Buf = 0;
  uint32_t Count = 0;

  void Need(uint32_t n) {
    if (Count >= n) return;
    if (End - In >= 8) {
      uint64_t w;
      std::memcpy(&w, In, 8);
      Buf |= w << Count;
      In += (63 - Count) >> 3;
      Count |= 56;
      return;
    }
    while (Count < n)
      PullByte();
  }
  uint32_t Take(uint32_t n) {
    const auto v = static_cast<uint32_t>(Buf & ((uint64_t{1} << n) - 1));
    Buf >>= n;
    Count -= n;
    return v;
  }
  // The unread part of the input buffer; the fast loop works on it directly.
  const uint8_t* In = nullptr;
  const uint8_t* End = nullptr;

  // Gives the bytes taken from the input buffer back to the layer's counts.
  void Save() {
    const auto used = static_cast<uint32_t>(In - FIO.InPtr);
    FIO.InPtr = In;
    FIO.InCount -= used;
    FIO.CompressedLeft -= used;
  }

private:
  void Load() {
    In = FIO.InPtr;
    const int64_t left = std::max<int64_t>(FIO.CompressedLeft, 0);
    End = In + static_cast<uint32_t>(std::min<int64_t>(FIO.InCount, left));
  }
  void PullByte() {
    uint32_t b = 0;
    if (In < End) {
      b = *In++;
    } else {
      Save();
      uint8_t got = 0;
      if (FIO.ReadByte(got)) b = got;
      Load();
    }
    // Bits above the count may hold a stale look at the bytes that follow.
    Buf &= (uint64_t{1} << Count) - 1;
    Buf |= static_cast<uint64_t>(b) << Count;
    Count += 8;
  }

  TDecoderIO& FIO;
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

// The bit source of the fast loop: refilled once per symbol, so every Need is met already.
struct TRefilledBits {
  uint64_t Buf;
  uint32_t Count;
  void Need(uint32_t) const {}
  uint32_t Take(uint32_t n) {
    const auto v = static_cast<uint32_t>(Buf & ((uint64_t{1} << n) - 1));
    Buf >>= n;
    Count -= n;
    return v;
  }
};

// The codes of an entry. Literal and length tables have fixed root sizes; the distance
// root depends on the entry's size.
template <typename TLiterals, typename TLengths> struct TSymbolCodes {
  TLiterals Literals;
  TLengths Lengths;
  TShannonFanoTable::TView Distances;
  bool LiteralTree;
  uint32_t LowDistanceBits;
};

// Decodes one literal or match into the window; returns the number of bytes it made.
template <typename TBits, typename TCodes>
__attribute__((always_inline)) inline uint32_t
DecodeSymbol(TBits& bits, TLegacyWindow<IMPLODE_WSIZE>& window, const TCodes& c) {
  bits.Need(1);
  if (bits.Take(1) != 0) {
    uint32_t b;
    if (c.LiteralTree) {
      bits.Need(16);
      b = c.Literals.Decode(bits.Buf, bits.Count);
    } else {
      bits.Need(8);
      b = bits.Take(8);
    }
    window.Put(static_cast<uint8_t>(b));
    return 1;
  }
  bits.Need(c.LowDistanceBits);
  const uint32_t low = bits.Take(c.LowDistanceBits);
  bits.Need(16);
  const uint32_t distance =
      ((c.Distances.Decode(bits.Buf, bits.Count) << c.LowDistanceBits) | low) + 1;
  bits.Need(16);
  const uint32_t code = c.Lengths.Decode(bits.Buf, bits.Count);
  uint32_t length = code + (c.LiteralTree ? 3 : 2);
  if (code == IMPLODE_LENGTH_EXTRA_CODE) {
    bits.Need(8);
    length += bits.Take(8);
  }
  window.Copy(distance, length);
  return length;
}

using TFastCodes = TSymbolCodes<TShannonFanoTable::TFixedView<IMPLODE_LITERAL_BITS>,
                                TShannonFanoTable::TFixedView<IMPLODE_LENGTH_BITS>>;

// Symbols while eight input bytes are at hand: one word holds at least 56 bits, and the
// longest symbol (a flag, 7 low distance bits, two 16-bit codes, 8 extra bits) takes 48.
// The choice of trees and dictionary is made constant for the compiler.
template <bool LiteralTree, uint32_t LowDistanceBits>
int64_t FastSymbols(TImplodeBits& source, TLegacyWindow<IMPLODE_WSIZE>& entryWindow,
                    const TFastCodes& entryCodes, int64_t left) {
  TLegacyWindow<IMPLODE_WSIZE> window = entryWindow;
  TFastCodes codes = entryCodes;
  codes.LiteralTree = LiteralTree;
  codes.LowDistanceBits = LowDistanceBits;
  TRefilledBits bits{source.Buf, source.Count};
  const uint8_t* in = source.In;
  const uint8_t* const end = source.End;
  while (left > 0 && end - in >= 8) {
    uint64_t w;
    std::memcpy(&w, in, 8);
    bits.Buf |= w << bits.Count;
    in += (63 - bits.Count) >> 3;
    bits.Count |= 56;
    left -= DecodeSymbol(bits, window, codes);
  }
  source.Buf = bits.Buf;
  source.Count = bits.Count;
  source.In = in;
  entryWindow = window;
  return left;
}

using TFastSymbols = int64_t (*)(TImplodeBits&, TLegacyWindow<IMPLODE_WSIZE>&, const TFastCodes&,
                                 int64_t);

} // namespace

void Explode(TDecoderIO& io, uint16_t flags) {
  const bool literalTree = (flags & IMPLODE_FLAG_LITERAL_TREE) != 0;
  const uint32_t distanceBits = io.CompressedLeft > IMPLODE_WIDE_DISTANCE_THRESHOLD ? 8 : 7;

  TImplodeTables tables;
  // A bad tree ends decoding before any output: the file stays empty.
  if (!ReadTables(io, literalTree, distanceBits, tables)) return;
  const TFastCodes codes{tables.Literals.FixedView<IMPLODE_LITERAL_BITS>(),
                         tables.Lengths.FixedView<IMPLODE_LENGTH_BITS>(), tables.Distances.View(),
                         literalTree, (flags & IMPLODE_FLAG_8K) != 0 ? 7u : 6u};
  const TFastSymbols fast =
      literalTree
          ? ((flags & IMPLODE_FLAG_8K) != 0 ? FastSymbols<true, 7> : FastSymbols<true, 6>)
          : ((flags & IMPLODE_FLAG_8K) != 0 ? FastSymbols<false, 7> : FastSymbols<false, 6>);

  TLegacyWindow<IMPLODE_WSIZE> window(io);
  TImplodeBits bits(io);
  int64_t left = io.UncompressedSize;
  while (left > 0) {
    left = fast(bits, window, codes, left);
    // Near the end of a chunk: one symbol the careful way.
    if (left > 0) left -= DecodeSymbol(bits, window, codes);
  }
  bits.Save();
  window.Finish();
}
