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

// Appends a decoded string to the output buffer in as few block copies as the buffer allows.
void PutString(TDecoderIO& io, const uint8_t* p, uint32_t n) {
  if (io.OutCount + n < WSIZE) {
    CopyString(io.OutBuf + io.OutCount, p, n);
    io.OutCount += n;
    return;
  }
  while (n > 0) {
    const uint32_t take = std::min(n, WSIZE - io.OutCount);
    std::memcpy(io.OutBuf + io.OutCount, p, take);
    io.OutCount += take;
    p += take;
    n -= take;
    if (io.OutCount == WSIZE) io.FlushOutput();
  }
}

} // namespace

// A stream that asks for codes wider than 13 bits, or whose codes chain into a string
// longer than the 8192-byte stack (a loop through freed codes never ends otherwise),
// is corrupt: decoding ends there and the CRC check reports the entry.
void Unshrink(TDecoderIO& io) {
  TShrinkTables t(io.Slide);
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

  uint32_t code = io.ReadBits(codeSize);
  if (io.EndOfInput) {
    io.FlushOutput();
    return;
  }
  uint8_t finchar = static_cast<uint8_t>(code);
  io.PutByte(finchar);
  uint32_t prev = code;

  for (;;) {
    code = io.ReadBits(codeSize);
    if (io.EndOfInput) break;
    bool stop = false;
    while (code == 256) {
      const uint32_t command = io.ReadBits(codeSize);
      if (io.EndOfInput) {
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
      code = io.ReadBits(codeSize);
      if (io.EndOfInput) {
        stop = true;
        break;
      }
    }
    if (stop) break;

    const uint32_t incode = code;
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
    PutString(io, stack + sp, SHRINK_HSIZE - sp);

    if (freeCodes.Next < freeCodes.Count) {
      const uint32_t code = freeCodes.Codes[freeCodes.Next++];
      t.SetParent(code, static_cast<uint16_t>(prev));
      t.Suffix[code] = finchar;
    }
    prev = incode;
  }
  io.FlushOutput();
}
