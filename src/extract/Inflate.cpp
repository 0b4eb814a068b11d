#include "extract/Inflate.h"

#include "archive/UnzipErrors.h"
#include "codec/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cstring>

// The decoder keeps a 64-bit bit buffer and single-lookup Huffman tables (with one level of
// sub-tables for long codes). While at least eight unread bytes are in the input buffer it
// refills the bit buffer a word at a time; near the end of a chunk it asks the layer for
// one byte at a time and only when the bits held cannot decide, so reading ahead never
// reaches past the input buffer and never changes what is read from the archive.
//
// Output goes to the window buffer with the last 32 KiB of history kept in front of it;
// every 32768 bytes are handed on at once, so the layer sees the same flushes as with a
// circular window, and back-references are copied by words.

namespace {

// Table entry: bits 0-7 bits to drop with the extra bits (for a link: the root bits),
// 8-11 code bits (for a link: the sub-table's index bits), 12 clear, 13-15 flags, 16-31 value
// (literal, base, or sub-table start).
constexpr uint32_t F_LITERAL = 0x2000;
constexpr uint32_t F_SPECIAL = 0x4000; // value 0: end of block, 1: invalid code
constexpr uint32_t F_LINK = 0x8000;
constexpr uint32_t E_END_OF_BLOCK = F_SPECIAL;
constexpr uint32_t E_INVALID = F_SPECIAL | (1u << 16);

inline uint32_t TotalBits(uint32_t e) {
  return e & 0xFF;
}
inline uint32_t CodeBits(uint32_t e) {
  return (e >> 8) & 0xF;
}
inline uint32_t CodeEntry(uint32_t bits) {
  return bits | (bits << 8);
}

constexpr uint32_t LITLEN_ROOT = 11;
constexpr uint32_t DIST_ROOT = 8;
constexpr uint32_t CODELEN_ROOT = 7;
constexpr uint32_t MAX_CODE_BITS = 15;
// Root table plus one sub-table per long code at most.
constexpr uint32_t LITLEN_TABLE_SIZE = (1u << LITLEN_ROOT) + 288u * (1u << (15 - LITLEN_ROOT));
constexpr uint32_t DIST_TABLE_SIZE = (1u << DIST_ROOT) + 32u * (1u << (15 - DIST_ROOT));
constexpr uint32_t CODELEN_TABLE_SIZE = 1u << CODELEN_ROOT;

// Length symbols 257 to 287: the RFC's 29 entries and two that no code may use.
constexpr uint16_t kLengthBase[31] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint32_t LENGTH_CODES = 29;
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint32_t DIST_CODES = 30;
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

enum TBuildResult { brOk = 0, brIncomplete = 1, brBad = 2 };

// A decoding table for one code.
struct TCodeTable {
  uint32_t* Entries;
  uint32_t RootBits = 0;
  bool Empty = true; // every length 0: no code at all
};

constexpr std::array<uint8_t, 256> MakeReversedBytes() {
  std::array<uint8_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i)
      r |= ((b >> i) & 1) << (7 - i);
    t[b] = static_cast<uint8_t>(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kReversedBytes = MakeReversedBytes();

// The low len bits of code in reverse order (len 1 to 16).
inline uint32_t Reverse(uint32_t code, uint32_t len) {
  const uint32_t r16 = (static_cast<uint32_t>(kReversedBytes[code & 0xFF]) << 8) |
                       kReversedBytes[(code >> 8) & 0xFF];
  return r16 >> (16 - len);
}

// Builds the table for n code lengths. Symbols below s are plain (below 256 a literal,
// 256 the end of block); symbol v >= s takes entry v - s of base/extra, and one past
// their `count` entries is an invalid code. Slots that no code fills hold invalid codes.
TBuildResult BuildTable(const uint8_t* lens, uint32_t n, uint32_t s, const uint16_t* base,
                        const uint8_t* extra, uint32_t count, uint32_t maxRoot, TCodeTable& t) {
  uint32_t lenCount[MAX_CODE_BITS + 1] = {};
  for (uint32_t v = 0; v < n; ++v)
    ++lenCount[lens[v]];
  t.Empty = lenCount[0] == n;
  t.RootBits = maxRoot;
  if (t.Empty) {
    // Any lookup finds an invalid code: a block without distance codes fails at its
    // first length code without a test of its own.
    std::fill(t.Entries, t.Entries + (1u << maxRoot), E_INVALID);
    return brOk;
  }
  int32_t left = 1;
  uint32_t maxLen = 0;
  for (uint32_t l = 1; l <= MAX_CODE_BITS; ++l) {
    left = (left << 1) - static_cast<int32_t>(lenCount[l]);
    if (left < 0) return brBad;
    if (lenCount[l] != 0) maxLen = l;
  }
  const bool incomplete = left > 0;
  // A full-width root table even for short codes: the decoder's masks stay constants.
  const uint32_t root = maxRoot;
  const uint32_t rootSize = 1u << root;
  // The root table grows by doubling: while the codes of length l are placed it holds
  // 1 << l slots, and each doubling repeats every shorter code in the new half, which
  // is where its other index bits put it. Slots no code reaches stay invalid codes.
  uint32_t rootFilled = 0;
  t.Entries[0] = E_INVALID | CodeEntry(std::min(root, maxLen));
  const auto growRoot = [&](uint32_t bits) {
    for (; rootFilled < bits; ++rootFilled)
      std::memcpy(t.Entries + (1u << rootFilled), t.Entries, sizeof(uint32_t) << rootFilled);
  };

  uint16_t offs[MAX_CODE_BITS + 2];
  offs[1] = 0;
  for (uint32_t l = 1; l <= MAX_CODE_BITS; ++l)
    offs[l + 1] = static_cast<uint16_t>(offs[l] + lenCount[l]);
  uint16_t sorted[320];
  for (uint32_t v = 0; v < n; ++v)
    if (lens[v] != 0) sorted[offs[lens[v]]++] = static_cast<uint16_t>(v);
  const uint32_t coded = n - lenCount[0];

  const uint32_t subBits = maxLen > root ? maxLen - root : 0;
  uint32_t nextSub = rootSize;
  uint32_t curPrefix = ~0u;
  uint32_t subStart = 0;
  uint32_t code = 0;
  uint32_t len = 0;
  for (uint32_t i = 0; i < coded; ++i) {
    const uint32_t v = sorted[i];
    const uint32_t l = lens[v];
    code <<= (l - len);
    len = l;
    uint32_t e;
    uint32_t x = 0;
    if (v < s) {
      e = v < 256 ? (F_LITERAL | (v << 16)) : E_END_OF_BLOCK;
    } else if (v - s < count) {
      e = static_cast<uint32_t>(base[v - s]) << 16;
      x = extra[v - s];
    } else {
      e = E_INVALID;
    }
    const uint32_t r = Reverse(code, l);
    ++code;
    if (l <= root) {
      growRoot(l);
      t.Entries[r] = CodeEntry(l) + x + e;
    } else {
      growRoot(root);
      const uint32_t prefix = r & (rootSize - 1);
      if (prefix != curPrefix) {
        curPrefix = prefix;
        subStart = nextSub;
        nextSub += 1u << subBits;
        if (incomplete)
          std::fill(t.Entries + subStart, t.Entries + nextSub, E_INVALID | CodeEntry(subBits));
        t.Entries[prefix] = F_LINK | (subStart << 16) | (subBits << 8) | root;
      }
      e |= CodeEntry(l - root) + x;
      for (uint32_t k = r >> root; k < (1u << subBits); k += 1u << (l - root))
        t.Entries[subStart + k] = e;
    }
  }
  growRoot(root);
  return incomplete && maxLen != 1 ? brIncomplete : brOk;
}

struct TBlockFailed {};

// The low (n & 0xFF) bits of x, n & 0xFF below 64: n may be a whole table entry, whose
// low byte counts its bits. BZHI reads only that byte and takes one instruction where
// the mask would take three; the compiler does not find it by itself.
template <bool Bmi2>
__attribute__((always_inline)) inline uint64_t LowBits(uint64_t x, uint32_t n) {
#if defined(__x86_64__)
  if constexpr (Bmi2) {
    uint64_t r;
    __asm__("bzhiq %q2, %1, %0" : "=r"(r) : "r"(x), "r"(n));
    return r;
  }
#endif
  return x & ((uint64_t{1} << (n & 0xFF)) - 1);
}

// The extra bits of a length or distance entry e at the bottom of x. Such an entry has no
// flags, so its bits 8 to 13 are its code bits alone: a shift takes them unmasked.
template <bool Bmi2>
__attribute__((always_inline)) inline uint32_t ExtraBits(uint64_t x, uint32_t e) {
  return static_cast<uint32_t>(LowBits<Bmi2>(x, e) >> ((e >> 8) & 63));
}

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t w;
  std::memcpy(&w, src, 8);
  std::memcpy(dst, &w, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Copies a back-reference at out and advances out. Block copies run up to 37 bytes past
// the match: the window buffer has room for it behind its output end.
__attribute__((always_inline)) inline void CopyMatchAt(uint8_t*& out, uint32_t length,
                                                       uint32_t distance) {
  const uint8_t* src = out - distance;
  uint8_t* const stop = out + length;
  if (__builtin_expect(distance >= 16, 1)) {
    // Most matches are short and from further back than one block: two blocks are
    // copied without a test.
    Copy16(out, src);
    Copy16(out + 16, src + 16);
    if (length > 32) {
      uint8_t* d = out + 32;
      src += 32;
      do {
        Copy16(d, src);
        src += 16;
        d += 16;
        // Kept from the vectorizer: its overlap tests and set-up cost more than the
        // few iterations a match takes.
        __asm__("" : "+r"(d));
      } while (d < stop);
    }
  } else if (distance >= 8) {
    Copy8(out, src);
    Copy8(out + 8, src + 8);
    Copy8(out + 16, src + 16);
    Copy8(out + 24, src + 24);
    Copy8(out + 32, src + 32);
    if (length > 40) {
      uint8_t* d = out + 40;
      src += 40;
      do {
        Copy8(d, src);
        Copy8(d + 8, src + 8);
        src += 16;
        d += 16;
        __asm__("" : "+r"(d));
      } while (d < stop);
    }
  } else if (distance == 1) {
    std::memset(out, *src, length);
  } else {
    uint8_t* d = out;
    do {
      *d++ = *src++;
      __asm__("" : "+r"(d));
    } while (d < stop);
  }
  out = stop;
}

class TInflater {
public:
  explicit TInflater(TDecoderIO& io)
      : FIO(io), FWin(io.Slide), FLitEntries(io.Tables),
        FDistEntries(io.Tables + LITLEN_TABLE_SIZE) {}

  void Run() {
    FIn = FIO.InPtr;
    LoadInput();
    bool last = false;
    while (!last) {
      try {
        last = DecodeBlock();
        FlushFullChunks();
      } catch (const TBlockFailed&) {
        SaveInput();
        return;
      } catch (const EUserCanceled&) {
        throw;
      } catch (const Exception&) {
        return;
      }
    }
    SaveInput();
    FlushFullChunks();
    if (FPos > FFlushed) FIO.FlushFrom(FWin + FFlushed, FPos - FFlushed);
    FIO.FlushOutput();
  }

private:
  TDecoderIO& FIO;
  uint8_t* const FWin;
  uint64_t FBitBuf = 0;
  uint32_t FBitCount = 0;
  const uint8_t* FIn = nullptr;
  const uint8_t* FInEnd = nullptr;
  uint32_t FPos = 0;     // next output position in FWin; [0, FPos) is history
  uint32_t FFlushed = 0; // output before this position has been handed on

  uint32_t* const FLitEntries;
  uint32_t* const FDistEntries;

  // --- input ---------------------------------------------------------------------------

  void LoadInput() {
    FIn = FIO.InPtr;
    const int64_t left = std::max<int64_t>(FIO.CompressedLeft, 0);
    FInEnd = FIn + static_cast<uint32_t>(std::min<int64_t>(FIO.InCount, left));
  }
  // Gives the bytes taken from the input buffer back to the layer's counts.
  void SaveInput() {
    const auto used = static_cast<uint32_t>(FIn - FIO.InPtr);
    FIO.InPtr = FIn;
    FIO.InCount -= used;
    FIO.CompressedLeft -= used;
  }
  void RefillWord() {
    uint64_t w;
    std::memcpy(&w, FIn, 8);
    FBitBuf |= w << FBitCount;
    FIn += (63 - FBitCount) >> 3;
    FBitCount |= 56;
  }
  // One more byte, from the layer when the buffer is used up (8 zero bits past the end).
  void PullByte() {
    uint32_t b = 0;
    if (FIn < FInEnd) {
      b = *FIn++;
    } else {
      SaveInput();
      uint8_t got = 0;
      if (FIO.ReadByte(got)) b = got;
      LoadInput();
    }
    FBitBuf &= (uint64_t{1} << FBitCount) - 1;
    FBitBuf |= static_cast<uint64_t>(b) << FBitCount;
    FBitCount += 8;
  }
  void Need(uint32_t n) {
    if (FBitCount >= n) return;
    if (FInEnd - FIn >= 8) {
      RefillWord();
      return;
    }
    while (FBitCount < n)
      PullByte();
  }
  uint32_t Bits(uint32_t n) const {
    return static_cast<uint32_t>(FBitBuf & ((uint64_t{1} << n) - 1));
  }
  void Drop(uint32_t n) {
    FBitBuf >>= n;
    FBitCount -= n;
  }
  uint32_t Take(uint32_t n) {
    Need(n);
    const uint32_t v = Bits(n);
    Drop(n);
    return v;
  }

  // Decodes one symbol, reading only as many bytes as the code needs; the extra bits are
  // left to the caller.
  uint32_t DecodeSlow(const TCodeTable& t) {
    for (;;) {
      uint32_t e = t.Entries[Bits(t.RootBits)];
      if (e & F_LINK) {
        if (FBitCount < t.RootBits) {
          PullByte();
          continue;
        }
        const uint32_t sub = CodeBits(e);
        const uint32_t e2 = t.Entries[(e >> 16) + ((FBitBuf >> t.RootBits) & ((1u << sub) - 1))];
        if (FBitCount < t.RootBits + CodeBits(e2)) {
          PullByte();
          continue;
        }
        Drop(t.RootBits);
        e = e2;
      } else if (FBitCount < CodeBits(e)) {
        PullByte();
        continue;
      }
      Drop(CodeBits(e));
      return e;
    }
  }

  // --- output --------------------------------------------------------------------------

  void FlushFullChunks() {
    while (FPos - FFlushed >= WSIZE) {
      FIO.FlushFrom(FWin + FFlushed, WSIZE);
      FFlushed += WSIZE;
    }
  }
  // Makes room for the next symbol: hands on full chunks and moves the last 32 KiB of
  // history to the front when the output reaches the end of the buffer. Returns the
  // position up to which output may run before this is needed again.
  uint32_t MakeRoom() {
    FlushFullChunks();
    if (FPos >= INFLATE_OUTPUT_END) {
      const uint32_t shift = FPos - WSIZE;
      std::memmove(FWin, FWin + shift, WSIZE);
      FPos -= shift;
      FFlushed -= shift;
    }
    return std::min(FFlushed + WSIZE, INFLATE_OUTPUT_END);
  }

  // Copies a back-reference; the buffer has room for the longest match and the overrun.
  void CopyMatch(uint32_t length, uint32_t dist) {
    uint8_t* out = FWin + FPos;
    CopyMatchAt(out, length, dist);
    FPos += length;
  }

  // --- blocks --------------------------------------------------------------------------

  // Returns BFINAL; TBlockFailed on bad data.
  bool DecodeBlock() {
    const uint32_t head = Take(3);
    switch (head >> 1) {
    case 0:
      StoredBlock();
      break;
    case 1:
      FixedBlock();
      break;
    case 2:
      DynamicBlock();
      break;
    default:
      throw TBlockFailed();
    }
    return (head & 1) != 0;
  }

  void StoredBlock() {
    Drop(FBitCount & 7);
    const uint32_t len = Take(16);
    const uint32_t nlen = Take(16);
    if (len != (~nlen & 0xFFFF)) throw TBlockFailed();
    uint32_t left = len;
    while (left > 0) {
      const uint32_t limit = MakeRoom();
      uint32_t room = std::min(left, limit - FPos);
      left -= room;
      // Whole bytes still in the bit buffer come first.
      while (room > 0 && FBitCount >= 8) {
        FWin[FPos++] = static_cast<uint8_t>(FBitBuf);
        Drop(8);
        --room;
      }
      while (room > 0) {
        if (FIn == FInEnd) {
          PullByte();
          FWin[FPos++] = static_cast<uint8_t>(FBitBuf);
          Drop(8);
          --room;
          continue;
        }
        const auto n = static_cast<uint32_t>(std::min<ptrdiff_t>(room, FInEnd - FIn));
        std::memcpy(FWin + FPos, FIn, n);
        FIn += n;
        FPos += n;
        room -= n;
      }
    }
    // Bits past the bytes now taken are stale copies of input that follows.
    FBitBuf &= FBitCount == 0 ? 0 : (uint64_t{1} << FBitCount) - 1;
  }

  void FixedBlock() {
    static const TFixedTables fixed;
    DecodeCodes(fixed.Lit, fixed.Dist);
  }

  struct TFixedTables {
    uint32_t LitEntries[1u << LITLEN_ROOT];
    uint32_t DistEntries[1u << DIST_ROOT];
    TCodeTable Lit{LitEntries};
    TCodeTable Dist{DistEntries};
    TFixedTables() {
      uint8_t lens[288];
      std::fill(lens, lens + 144, 8);
      std::fill(lens + 144, lens + 256, 9);
      std::fill(lens + 256, lens + 280, 7);
      std::fill(lens + 280, lens + 288, 8);
      BuildTable(lens, 288, 257, kLengthBase, kLengthExtra, LENGTH_CODES, LITLEN_ROOT, Lit);
      uint8_t dl[30];
      std::fill(dl, dl + 30, 5);
      // Incomplete by construction: symbols 30 and 31 are invalid codes.
      BuildTable(dl, 30, 0, kDistBase, kDistExtra, DIST_CODES, DIST_ROOT, Dist);
    }
  };

  void DynamicBlock() {
    Need(14);
    const uint32_t nlit = 257 + Bits(5);
    const uint32_t ndist = 1 + ((FBitBuf >> 5) & 0x1F);
    const uint32_t ncode = 4 + ((FBitBuf >> 10) & 0xF);
    Drop(14);
    if (nlit > 286 || ndist > 30) throw TBlockFailed();

    uint8_t codeLens[19] = {};
    for (uint32_t i = 0; i < ncode; ++i)
      codeLens[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
    uint32_t clEntries[CODELEN_TABLE_SIZE];
    TCodeTable cl{clEntries};
    if (BuildTable(codeLens, 19, 19, nullptr, nullptr, 0, CODELEN_ROOT, cl) != brOk || cl.Empty)
      throw TBlockFailed();

    uint8_t lens[286 + 30];
    const uint32_t total = nlit + ndist;
    uint32_t prev = 0;
    for (uint32_t i = 0; i < total;) {
      // A code-length code and its extra bits take at most 14 bits: a word refill while
      // the input buffer has one saves taking them byte by byte.
      if (FBitCount < 14 && FInEnd - FIn >= 8) RefillWord();
      const uint32_t e = DecodeSlow(cl);
      if (e & F_SPECIAL) throw TBlockFailed();
      const uint32_t sym = e >> 16;
      if (sym < 16) {
        lens[i++] = static_cast<uint8_t>(sym);
        prev = sym;
        continue;
      }
      uint32_t value, repeat;
      if (sym == 16) {
        value = prev;
        repeat = 3 + Take(2);
      } else if (sym == 17) {
        value = prev = 0;
        repeat = 3 + Take(3);
      } else {
        value = prev = 0;
        repeat = 11 + Take(7);
      }
      if (repeat > total - i) throw TBlockFailed();
      std::memset(lens + i, static_cast<int>(value), repeat);
      i += repeat;
    }

    TCodeTable lit{FLitEntries};
    if (BuildTable(lens, nlit, 257, kLengthBase, kLengthExtra, LENGTH_CODES, LITLEN_ROOT, lit) !=
        brOk)
      throw TBlockFailed();
    TCodeTable dist{FDistEntries};
    if (BuildTable(lens + nlit, ndist, 0, kDistBase, kDistExtra, DIST_CODES, DIST_ROOT, dist) !=
        brOk)
      throw TBlockFailed();
    DecodeCodes(lit, dist);
  }

  // Decodes while at least 8 input bytes are at hand and the output stays below limit;
  // returns true at the end of the block. The state lives in locals here: stores through
  // the byte pointer would otherwise force the members to be reloaded after every byte.
  //
  // Decoding waits on one chain of table lookups, each needing the bits left by the one
  // before. Whether a symbol is a literal or a length is seldom predictable, and a wrong
  // guess throws away everything issued after that test. So before each symbol is tested,
  // the steps a length would take next are issued too: its distance entry (from the bits
  // after the length and its extra bits) and the entry of the code after the distance.
  // For a literal these are unused loads; for a length they are already under way when
  // the test is settled, and a wrong guess no longer stalls the chain.
  template <bool Bmi2>
  __attribute__((always_inline)) inline bool FastLoopBody(const TCodeTable& lit,
                                                          const TCodeTable& dist, uint32_t limit) {
    uint64_t bitbuf = FBitBuf;
    uint32_t bitcount = FBitCount;
    const uint8_t* in = FIn;
    const uint8_t* const inEnd = FInEnd;
    uint8_t* const win = FWin;
    uint8_t* out = win + FPos;
    uint8_t* const outLimit = win + limit;
    const uint32_t* const lt = lit.Entries;
    const uint32_t* const dt = dist.Entries;
    constexpr uint64_t litMask = (uint64_t{1} << LITLEN_ROOT) - 1;
    constexpr uint64_t distMask = (uint64_t{1} << DIST_ROOT) - 1;
    // Room for one refill, which reads 8 bytes (the loop is entered with 8 at hand). Fewer
    // bytes than that put the pointer before the input buffer, into the work block that
    // holds it, so the comparison stays one of pointers into one block.
    const uint8_t* const inSafe = inEnd - 8;
    bool end = false;
    bool failed = false;
    uint64_t w;
    // Every symbol starts with a refill. It fills all 64 bits of the buffer with input
    // (bitcount counts 56 to 63 of them, the whole bytes taken), which holds a longest
    // length code with its extra bits (20), a longest distance code with its extra bits
    // (28) and the root bits of the next lookup (11). The refill needs only the bits of
    // the symbol before, so it runs while the symbol's entry is being loaded.
    //
    // Only the low byte of bitcount is kept right: a whole entry is subtracted from it,
    // its bit count being the entry's low byte, which saves extracting that byte.
    const auto refill = [&] {
      std::memcpy(&w, in, 8);
      bitbuf |= w << (bitcount & 63);
      in += 7 - ((bitcount >> 3) & 7);
      bitcount |= 56;
    };
    refill();
    uint32_t e = lt[bitbuf & litMask];
    // End of block or an invalid code: which of them, and the bits of the code dropped.
    const auto special = [&] {
      bitbuf >>= CodeBits(e);
      bitcount -= CodeBits(e);
      end = (e >> 16) == 0;
      failed = !end;
    };
    // The steps of a length entry e over the bits held: the bits after it (with its extra
    // bits), its distance entry, the bits after that distance and the entry that follows.
    uint64_t after, afterMatch;
    uint32_t d, nextAfterMatch;
    const auto lengthSteps = [&] {
      after = bitbuf >> TotalBits(e);
      d = dt[after & distMask];
      afterMatch = after >> TotalBits(d);
      nextAfterMatch = lt[afterMatch & litMask];
    };
    while (out < outLimit && in <= inSafe) {
      refill();
      // The steps of a length, and the next entry if this is a literal. Every entry's bit
      // count is below 64, so the shifts are sound whatever the symbol is; the empty
      // statement keeps the compiler from moving the loads behind the test.
      lengthSteps();
      const uint32_t next = lt[after & litMask];
      __asm__ volatile("" : "+r"(d), "+r"(nextAfterMatch));
      if (e & F_LITERAL) {
        // The output may pass the limit by a literal, as it may by a match: the buffer
        // has room behind its output end.
        *out++ = static_cast<uint8_t>(e >> 16);
        bitbuf = after;
        bitcount -= e;
        e = next;
        continue;
      }
      if (__builtin_expect((e & (F_LINK | F_SPECIAL)) != 0, 0)) {
        if (!(e & F_LINK)) {
          special();
          break;
        }
        // A long code: its sub-table entry, then the steps of a length again.
        bitbuf >>= LITLEN_ROOT;
        bitcount -= LITLEN_ROOT;
        e = lt[(e >> 16) + LowBits<Bmi2>(bitbuf, CodeBits(e))];
        // A sub-table entry is never a link itself.
        if (e & F_LITERAL) {
          bitbuf >>= TotalBits(e);
          bitcount -= e;
          *out++ = static_cast<uint8_t>(e >> 16);
          e = lt[bitbuf & litMask];
          continue;
        }
        if (e & F_SPECIAL) {
          special();
          break;
        }
        lengthSteps();
      }
      const uint32_t length = (e >> 16) + ExtraBits<Bmi2>(bitbuf, e);
      bitcount -= e;
      if (d & F_LINK) {
        after >>= DIST_ROOT;
        bitcount -= DIST_ROOT;
        d = dt[(d >> 16) + LowBits<Bmi2>(after, CodeBits(d))];
        afterMatch = after >> TotalBits(d);
        nextAfterMatch = lt[afterMatch & litMask];
      }
      const uint32_t distance = (d >> 16) + ExtraBits<Bmi2>(after, d);
      bitbuf = afterMatch;
      bitcount -= d;
      // The source address is compared as a number, since before the buffer it is no
      // pointer; it cannot wrap, as no system maps the first 64 KiB of an address space.
      if ((d & F_SPECIAL) ||
          reinterpret_cast<uintptr_t>(out) - distance < reinterpret_cast<uintptr_t>(win)) {
        failed = true;
        break;
      }
      e = nextAfterMatch;
      CopyMatchAt(out, length, distance);
    }
    FBitBuf = bitbuf;
    FBitCount = bitcount & 0xFF;
    FIn = in;
    FPos = static_cast<uint32_t>(out - win);
    if (failed) throw TBlockFailed();
    return end;
  }

  bool FastLoopPlain(const TCodeTable& lit, const TCodeTable& dist, uint32_t limit) {
    return FastLoopBody<false>(lit, dist, limit);
  }
#if defined(__x86_64__) || defined(__i386__)
  // The same loop with BMI2's shifts and bit extraction, on processors that have them.
  __attribute__((target("bmi2"))) bool FastLoopBmi2(const TCodeTable& lit, const TCodeTable& dist,
                                                    uint32_t limit) {
    return FastLoopBody<true>(lit, dist, limit);
  }
  static bool HasBmi2() {
    return CpuFeatures().Bmi2;
  }
  bool FastLoop(const TCodeTable& lit, const TCodeTable& dist, uint32_t limit) {
    return HasBmi2() ? FastLoopBmi2(lit, dist, limit) : FastLoopPlain(lit, dist, limit);
  }
#else
  bool FastLoop(const TCodeTable& lit, const TCodeTable& dist, uint32_t limit) {
    return FastLoopPlain(lit, dist, limit);
  }
#endif

  // Literal/length and distance codes up to the end of the block.
  void DecodeCodes(const TCodeTable& lit, const TCodeTable& dist) {
    if (lit.Empty) throw TBlockFailed();
    for (;;) {
      const uint32_t limit = MakeRoom();
      if (FInEnd - FIn >= 8 && FPos < limit && FastLoop(lit, dist, limit)) return;
      if (FPos < limit) {
        // Near the end of the input buffer: one symbol the careful way.
        uint32_t e = DecodeSlow(lit);
        if (e & F_LITERAL) {
          FWin[FPos++] = static_cast<uint8_t>(e >> 16);
          continue;
        }
        if (e & F_SPECIAL) {
          if ((e >> 16) == 0) return;
          throw TBlockFailed();
        }
        const uint32_t length = (e >> 16) + Take(TotalBits(e) - CodeBits(e));
        if (dist.Empty) throw TBlockFailed();
        e = DecodeSlow(dist);
        if (e & F_SPECIAL) throw TBlockFailed();
        const uint32_t distance = (e >> 16) + Take(TotalBits(e) - CodeBits(e));
        if (distance > FPos) throw TBlockFailed();
        CopyMatch(length, distance);
      }
    }
  }
};

} // namespace

void Inflate(TDecoderIO& io) {
  static_assert(LITLEN_TABLE_SIZE + DIST_TABLE_SIZE <= INFLATE_TABLE_ENTRIES);
  TInflater(io).Run();
}
