// Shrink (method 1): dynamic LZW with 9- to 13-bit codes and partial clearing.
// Parent table, suffix table and string stack live in the window buffer.
#include "extract/LegacyMethods.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SHRINK_HSIZE = 8192;      // codes 0..8191; the stack holds as many bytes
constexpr uint32_t SHRINK_PARENT_OFFSET = 0; // 8193 16-bit entries
constexpr uint32_t SHRINK_SUFFIX_OFFSET = 16390;
constexpr uint32_t SHRINK_STACK_OFFSET = 24585;
constexpr uint32_t SHRINK_MAX_CODE_SIZE = 13;
constexpr uint16_t SHRINK_FREE = 0xFFFF;
constexpr uint32_t SHRINK_FIRST_FREE = 257;

// The parent table is laid out as 16-bit entries in a byte buffer; memcpy keeps the
// accesses free of alignment and aliasing trouble and compiles to plain loads.
class TShrinkTables {
public:
  explicit TShrinkTables(uint8_t* slide)
      : FParents(slide + SHRINK_PARENT_OFFSET), Suffix(slide + SHRINK_SUFFIX_OFFSET) {}

  uint16_t Parent(uint32_t code) const {
    uint16_t v;
    std::memcpy(&v, FParents + 2 * code, 2);
    return v;
  }
  void SetParent(uint32_t code, uint16_t v) { std::memcpy(FParents + 2 * code, &v, 2); }

  uint8_t* const FParents;
  uint8_t* const Suffix;
};

// The free codes in ascending order: new strings take them from the front. Codes are
// freed only by a partial clear, which rebuilds the list, so it stays sorted.
struct TFreeCodes {
  uint16_t Codes[SHRINK_HSIZE];
  uint32_t Count = 0;
  uint32_t Next = 0;
};

// Frees every code that is no other code's parent, wherever it sits: after an earlier
// clear, defined codes can sit above the lowest free one, and they are leaves or parents
// like any other.
void PartialClear(TShrinkTables& t, TFreeCodes& freeCodes) {
  uint8_t isParent[SHRINK_HSIZE] = {};
  for (uint32_t code = SHRINK_FIRST_FREE; code < SHRINK_HSIZE; ++code) {
    const uint16_t p = t.Parent(code);
    // A free code's 0xFFFF falls outside the table and marks nothing.
    if (p < SHRINK_HSIZE) isParent[p] = 1;
  }
  freeCodes.Next = 0;
  // Branch-free: which codes are leaves follows no pattern a predictor could learn.
  uint32_t count = 0;
  for (uint32_t code = SHRINK_FIRST_FREE; code < SHRINK_HSIZE; ++code) {
    const uint16_t p = t.Parent(code);
    const uint32_t keep = static_cast<uint32_t>(p != SHRINK_FREE) & isParent[code];
    t.SetParent(code, static_cast<uint16_t>(p | (keep - 1u))); // keep ? p : SHRINK_FREE
    freeCodes.Codes[count] = static_cast<uint16_t>(code);
    count += 1u - keep;
  }
  freeCodes.Count = count;
}

// Copies a short string without a library call. The string was just pushed byte by
// byte, so it is read back byte by byte: wider loads would stall on those stores.
inline void CopyString(uint8_t* d, const uint8_t* s, uint32_t n) {
  switch (n) {
  case 8:
    d[7] = s[7];
    [[fallthrough]];
  case 7:
    d[6] = s[6];
    [[fallthrough]];
  case 6:
    d[5] = s[5];
    [[fallthrough]];
  case 5:
    d[4] = s[4];
    [[fallthrough]];
  case 4:
    d[3] = s[3];
    [[fallthrough]];
  case 3:
    d[2] = s[2];
    [[fallthrough]];
  case 2:
    d[1] = s[1];
    [[fallthrough]];
  case 1:
    d[0] = s[0];
    [[fallthrough]];
  case 0:
    break;
  default:
    std::memcpy(d, s, n);
  }
}

// The layer's ReadBits with its state in registers. Where a stream ends matters: a last
// code cut short decodes, with zero bits for the missing ones, when its refill still finds
// a byte, and ends decoding when it finds none. So the reader keeps the layer's count of
// held bits (Old: refilled by whole bytes up to 25 to 32 bits when a read needs more) beside
// its own wider buffer, and declares the end exactly where the layer's reader would. While
// eight bytes of the input buffer are at hand the real buffer is refilled a word at a time;
// near the end of a chunk it takes single bytes, no more than the layer's reader would.
class TShrinkBits {
public:
  explicit TShrinkBits(TDecoderIO& io)
      : FIO(io), Buf(io.BitBuf), Count(io.BitCount), Old(io.BitCount) {
    Load();
  }

  __attribute__((always_inline)) uint32_t Read(uint32_t n, bool& endOfInput) {
    if (Old < n) {
      const uint32_t target = Old + 8 * ((25 - Old + 7) / 8);
      if (Count < target) Fill(target);
      // Not one byte beyond what the layer's reader already held: the end of the input.
      if (Count == Old) endOfInput = true;
      Old = std::min(target, Count);
    }
    const auto v = static_cast<uint32_t>(Buf & ((uint64_t{1} << n) - 1));
    // Missing bits read as 0 and leave nothing behind.
    Buf >>= n;
    Count = Count >= n ? Count - n : 0;
    Old = Old >= n ? Old - n : 0;
    return v;
  }

  // Hands the counts back to the layer (nothing reads them after the entry).
  void Save() {
    const auto used = static_cast<uint32_t>(FIn - FIO.InPtr);
    FIO.InPtr = FIn;
    FIO.InCount -= used;
    FIO.CompressedLeft -= used;
    FIO.BitBuf = static_cast<uint32_t>(Buf & ((uint64_t{1} << Old) - 1));
    FIO.BitCount = Old;
  }

private:
  void Load() {
    FIn = FIO.InPtr;
    const int64_t left = std::max<int64_t>(FIO.CompressedLeft, 0);
    FEnd = FIn + static_cast<uint32_t>(std::min<int64_t>(FIO.InCount, left));
  }
  // Makes the buffer hold at least target bits, or every bit that is left.
  void Fill(uint32_t target) {
    if (FEnd - FIn >= 8) {
      uint64_t w;
      std::memcpy(&w, FIn, 8);
      Buf |= w << Count;
      FIn += (63 - Count) >> 3;
      Count |= 56;
      return;
    }
    Buf &= (uint64_t{1} << Count) - 1;
    while (Count < target) {
      uint8_t b;
      if (FIn < FEnd) {
        b = *FIn++;
      } else {
        Save();
        const bool ok = FIO.ReadByte(b);
        Load();
        if (!ok) break;
      }
      Buf |= static_cast<uint64_t>(b) << Count;
      Count += 8;
    }
  }

  TDecoderIO& FIO;
  const uint8_t* FIn = nullptr;
  const uint8_t* FEnd = nullptr;

public:
  uint64_t Buf;
  uint32_t Count; // bits in Buf
  uint32_t Old;   // bits the layer's 32-bit reader would hold
};

// The length of each code's string, known while the string cannot change: a code defined
// on a code whose string is known. A code defined on a freed parent (a corrupt stream, or
// a parent freed by a clear just before) takes bytes from the decoder's state as it walks,
// so its length stays unknown (0) and it is walked the careful way.
constexpr uint32_t SHRINK_LEN_OFFSET = 32784; // 8193 16-bit lengths, behind the stack
static_assert(SHRINK_STACK_OFFSET + SHRINK_HSIZE <= SHRINK_LEN_OFFSET);
static_assert(SHRINK_LEN_OFFSET + 2 * (SHRINK_HSIZE + 1) <= SLIDE_ALLOC_SIZE);

class TShrinkLengths {
public:
  explicit TShrinkLengths(uint8_t* slide) : FLen(slide + SHRINK_LEN_OFFSET) {
    std::memset(FLen, 0, 2 * (SHRINK_HSIZE + 1));
  }
  uint32_t Of(uint32_t code) const {
    uint16_t v;
    std::memcpy(&v, FLen + 2 * code, 2);
    return v;
  }
  void Set(uint32_t code, uint32_t len) {
    const auto v = static_cast<uint16_t>(len);
    std::memcpy(FLen + 2 * code, &v, 2);
  }

private:
  uint8_t* const FLen;
};

} // namespace

// A stream that asks for codes wider than 13 bits, or whose codes chain into a string
// longer than the 8192-byte stack (a loop through freed codes never ends otherwise),
// is corrupt: decoding ends there and the CRC check reports the entry.
//
// The loop keeps the bit reader and the output count in locals: the layer's fields live
// in memory that every byte stored to the stack or the output might alias.
void Unshrink(TDecoderIO& io) {
  TShrinkTables t(io.Slide);
  TShrinkLengths lengths(io.Slide);
  uint8_t* const stack = io.Slide + SHRINK_STACK_OFFSET;
  for (uint32_t code = 256; code <= SHRINK_HSIZE; ++code)
    t.SetParent(code, SHRINK_FREE);
  for (uint32_t code = 0; code < 256; ++code) {
    t.SetParent(code, 0);
    t.Suffix[code] = static_cast<uint8_t>(code);
  }
  // Code 256 is never defined, but a corrupt stream can name it as a first code and
  // then as a parent: give it a fixed suffix so the result does not depend on old data.
  t.Suffix[256] = 0;

  uint32_t codeSize = 9;
  TFreeCodes freeCodes;
  for (uint32_t code = SHRINK_FIRST_FREE; code < SHRINK_HSIZE; ++code)
    freeCodes.Codes[freeCodes.Count++] = static_cast<uint16_t>(code);

  TShrinkBits bits(io);
  uint8_t* const out = io.OutBuf;
  uint32_t outCount = io.OutCount;
  const auto flush = [&] {
    io.OutCount = outCount;
    io.FlushOutput();
    outCount = io.OutCount;
  };

  bool end = false;
  uint32_t code = bits.Read(codeSize, end);
  if (end) {
    bits.Save();
    flush();
    return;
  }
  uint8_t finchar = static_cast<uint8_t>(code);
  out[outCount++] = finchar;
  if (outCount == WSIZE) flush();
  uint32_t prev = code;
  uint32_t prevLen = 1; // the length of the previous code's string
  // A byte's string is final, and so is a code's whose length is known.
  const auto isFinal = [&](uint32_t c) {
    return c < SHRINK_FIRST_FREE || (t.Parent(c) != SHRINK_FREE && lengths.Of(c) != 0);
  };

  for (;;) {
    code = bits.Read(codeSize, end);
    if (end) break;
    bool stop = false;
    while (code == 256) {
      const uint32_t command = bits.Read(codeSize, end);
      if (end) {
        stop = true;
        break;
      }
      if (command == 1) {
        if (codeSize == SHRINK_MAX_CODE_SIZE) {
          stop = true;
          break;
        }
        ++codeSize;
      } else if (command == 2) {
        PartialClear(t, freeCodes);
      }
      code = bits.Read(codeSize, end);
      if (end) {
        stop = true;
        break;
      }
    }
    if (stop) break;

    const uint32_t incode = code;
    // A final string goes straight to the output, gathered from its last byte back along
    // its parents: its length says where it ends. For a code being defined right now
    // (KwKwK) it is the previous string and that string's first byte.
    const bool kwkwk = t.Parent(code) == SHRINK_FREE;
    const uint32_t head = kwkwk ? prev : code;
    const uint32_t len = kwkwk ? prevLen + 1 : code < SHRINK_FIRST_FREE ? 1 : lengths.Of(code);
    uint32_t n;
    const uint32_t headLen = len - (kwkwk ? 1 : 0);
    if (headLen - 1 < 4 && isFinal(head) && outCount + 8 <= WSIZE) {
      // Up to four bytes without a branch: four steps up the parents (a byte's parent is
      // code 0, whose steps give bytes that are shifted out; the mask keeps every step
      // inside the tables), gathered in one word whose lowest byte is the deepest: the
      // string's first byte lies first in memory.
      uint32_t c = head;
      uint64_t w = 0;
      for (int k = 0; k < 4; ++k) {
        w = (w << 8) | t.Suffix[c];
        c = t.Parent(c) & 0x1FFF;
      }
      w >>= 8 * (4 - headLen);
      w |= static_cast<uint64_t>(finchar) << (8 * headLen); // the KwKwK byte, if any
      std::memcpy(out + outCount, &w, 8);
      finchar = static_cast<uint8_t>(w);
      outCount += len;
      n = len;
    } else if (isFinal(head) && len != 0 && outCount + len < WSIZE) {
      // Longer: written in place from the last byte back.
      uint8_t* const d = out + outCount;
      uint32_t i = len - 1;
      uint32_t c = head;
      if (kwkwk) d[i--] = finchar;
      for (; i > 0; --i) {
        d[i] = t.Suffix[c];
        c = t.Parent(c) & 0x1FFF;
      }
      finchar = t.Suffix[c];
      d[0] = finchar;
      outCount += len;
      n = len;
    } else {
      // Any other string the careful way: walked onto a stack, bounded by its size, and
      // following freed parents as the decoder stands now.
      uint32_t sp = SHRINK_HSIZE;
      if (t.Parent(code) == SHRINK_FREE) {
        // KwKwK: the code being defined right now is the previous string plus its first byte.
        stack[--sp] = finchar;
        code = prev;
      }
      while (code >= SHRINK_FIRST_FREE) {
        if (sp == 0) {
          stop = true;
          break;
        }
        const uint16_t p = t.Parent(code);
        if (p == SHRINK_FREE) {
          stack[--sp] = finchar;
          code = prev;
        } else {
          stack[--sp] = t.Suffix[code];
          code = p;
        }
      }
      if (stop || sp == 0) break;
      finchar = t.Suffix[code];
      stack[--sp] = finchar;

      // The string goes to the output buffer, through the layer when it fills the buffer.
      n = SHRINK_HSIZE - sp;
      const uint8_t* p = stack + sp;
      if (outCount + n < WSIZE) {
        CopyString(out + outCount, p, n);
        outCount += n;
      } else {
        io.OutCount = outCount;
        io.FlushFrom(p, n);
        outCount = io.OutCount;
      }
    }

    if (freeCodes.Next < freeCodes.Count) {
      const uint32_t code = freeCodes.Codes[freeCodes.Next++];
      // The previous string and this one's first byte: final when the previous one is.
      lengths.Set(code, isFinal(prev) && prevLen < SHRINK_HSIZE ? prevLen + 1 : 0);
      t.SetParent(code, static_cast<uint16_t>(prev));
      t.Suffix[code] = finchar;
    }
    prev = incode;
    prevLen = n;
  }
  bits.Save();
  flush();
}
