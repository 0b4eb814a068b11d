// Table building for Implode's Shannon-Fano trees.
#include "extract/ImplodeTrees.h"

#include <algorithm>

namespace {

constexpr uint32_t SF_MAX_BITS = 16;
constexpr uint32_t SF_MAX_ROOT_BITS = 10; // the widest root Implode asks for

uint32_t ReverseBits(uint32_t code, uint32_t length) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

} // namespace

bool TShannonFanoTable::Build(const uint8_t* lengths, uint32_t n, uint32_t rootBits) {
  if (n == 0 || n > 256) return false;
  uint32_t count[SF_MAX_BITS + 1] = {};
  uint32_t minLen = SF_MAX_BITS;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t len = lengths[i];
    if (len == 0 || len > SF_MAX_BITS) return false;
    ++count[len];
    minLen = std::min(minLen, len);
  }
  // Kraft sum in units of 2^-16: a complete code fills exactly 2^16.
  uint32_t kraft = 0;
  for (uint32_t len = 1; len <= SF_MAX_BITS; ++len)
    kraft += count[len] << (SF_MAX_BITS - len);
  if (kraft != (1u << SF_MAX_BITS)) return false;

  // A root wider than the longest code repeats the short codes, which keeps the root size
  // what the caller asked for, so decoding loops can take it as a constant.
  FRootBits = std::max(std::min(rootBits, SF_MAX_ROOT_BITS), minLen);
  FRootMask = (1u << FRootBits) - 1;

  // Canonical first codes per length; Implode's code is their complement.
  uint32_t next[SF_MAX_BITS + 1] = {};
  for (uint32_t len = 1, code = 0; len <= SF_MAX_BITS; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }

  // The stream delivers a code's first bit first: index the tables by reversed codes.
  uint16_t reversed[256];
  // A complete code of at most 256 lengths has one of 8 bits or less, so the root is
  // never wider than SF_MAX_ROOT_BITS.
  uint8_t subBits[1u << SF_MAX_ROOT_BITS] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t len = lengths[i];
    const uint32_t code = ~next[len]++ & ((1u << len) - 1);
    reversed[i] = static_cast<uint16_t>(ReverseBits(code, len));
    if (len > FRootBits) {
      uint8_t& sb = subBits[reversed[i] & FRootMask];
      sb = static_cast<uint8_t>(std::max<uint32_t>(sb, len - FRootBits));
    }
  }

  // Lay out the second-level tables behind the root and link them.
  uint32_t used = 1u << FRootBits;
  for (uint32_t r = 0; r < (1u << FRootBits); ++r) {
    if (subBits[r] != 0) {
      const uint32_t size = 1u << subBits[r];
      if (used + size > CAPACITY) return false;
      FSlots[r] = {static_cast<uint16_t>(used), static_cast<uint8_t>(FRootBits), subBits[r]};
      used += size;
    }
  }

  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t len = lengths[i];
    const uint32_t rc = reversed[i];
    const uint16_t symbol = static_cast<uint16_t>(i);
    if (len <= FRootBits) {
      for (uint32_t k = rc; k < (1u << FRootBits); k += 1u << len)
        FSlots[k] = {symbol, static_cast<uint8_t>(len), 0};
    } else {
      const TShannonFanoSlot link = FSlots[rc & FRootMask];
      const uint32_t subLen = len - FRootBits;
      for (uint32_t k = rc >> FRootBits; k < (1u << link.SubBits); k += 1u << subLen)
        FSlots[link.Value + k] = {symbol, static_cast<uint8_t>(subLen), 0};
    }
  }
  return true;
}

bool ReadImplodeTree(TDecoderIO& io, uint8_t* lengths, uint32_t n) {
  uint8_t b;
  if (!io.ReadByte(b)) return false;
  const uint32_t bytes = b + 1u;
  uint32_t filled = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    if (!io.ReadByte(b)) return false;
    const uint32_t repeat = (b >> 4) + 1u;
    const uint8_t len = static_cast<uint8_t>((b & 0x0F) + 1);
    if (filled + repeat > n) return false;
    for (uint32_t k = 0; k < repeat; ++k)
      lengths[filled++] = len;
  }
  return filled == n;
}
