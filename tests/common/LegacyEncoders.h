// Test-only encoders for the older ZIP methods Shrink and Implode, a bit writer for
// hand-made streams, and a minimal ZIP writer, so tests and benchmarks can make inputs
// of any size. Header-only: the benchmarks include it without the test support library.
#pragma once

#include "codec/Crc32.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <queue>
#include <string>
#include <vector>

namespace legacy_encoders {

// Writes values least significant bit first, as every ZIP method packs them.
class TBitWriter {
public:
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      if (FCount == 0) Bytes.push_back(0);
      Bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << FCount);
      FCount = (FCount + 1) & 7;
    }
  }
  std::vector<uint8_t> Bytes;

private:
  uint32_t FCount = 0;
};

// LZW with 9- to 13-bit codes. With partialClears, a full table is partially cleared
// (leaves freed) and refilled from the lowest free code, as the decoder does it.
class TShrinkEncoder {
public:
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& in, bool partialClears = true) {
    FOut = TBitWriter();
    if (in.empty()) return {};
    FParent.assign(HSIZE + 1, FREE);
    FSuffix.assign(HSIZE, 0);
    FValid.assign(HSIZE, false);
    FChild.assign(static_cast<size_t>(HSIZE) * 256, 0);
    for (uint32_t c = 0; c < 256; ++c) {
      FParent[c] = 0;
      FSuffix[c] = static_cast<uint8_t>(c);
      FValid[c] = true;
    }
    FCodeSize = 9;
    FNextFree = 257;
    uint32_t w = in[0];
    for (size_t i = 1; i < in.size(); ++i) {
      const uint8_t c = in[i];
      const uint16_t x = FChild[w * 256 + c];
      if (x != 0) {
        w = x;
        continue;
      }
      Emit(w);
      if (FNextFree >= HSIZE && partialClears) {
        Emit(256);
        Emit(2);
        const bool wFreed = PartialClear(w);
        Define(w, c, !wFreed);
      } else if (FNextFree < HSIZE) {
        Define(w, c, true);
      }
      w = c;
    }
    Emit(w);
    return FOut.Bytes;
  }

private:
  static constexpr uint32_t HSIZE = 8192;
  static constexpr uint16_t FREE = 0xFFFF;

  void Emit(uint32_t code) {
    while (code >= (1u << FCodeSize)) {
      FOut.Put(256, FCodeSize);
      FOut.Put(1, FCodeSize);
      ++FCodeSize;
    }
    FOut.Put(code, FCodeSize);
  }

  // The entry the decoder adds when it reads the next code; usable only while its
  // parent still means what it meant when the entry was made.
  void Define(uint32_t parent, uint8_t c, bool usable) {
    const uint32_t code = FNextFree;
    FParent[code] = static_cast<uint16_t>(parent);
    FSuffix[code] = c;
    FValid[code] = usable;
    if (usable) FChild[parent * 256 + c] = static_cast<uint16_t>(code);
    do
      ++FNextFree;
    while (FNextFree < HSIZE && FParent[FNextFree] != FREE);
  }

  // Frees every code that is no other code's parent; true when `watch` was freed.
  bool PartialClear(uint32_t watch) {
    std::vector<bool> isParent(HSIZE, false);
    for (uint32_t c = 257; c < HSIZE; ++c)
      if (FParent[c] != FREE && FParent[c] >= 257) isParent[FParent[c]] = true;
    bool watchFreed = false;
    for (uint32_t c = 257; c < HSIZE; ++c) {
      if (FParent[c] == FREE || isParent[c]) continue;
      if (FValid[c]) FChild[FParent[c] * 256 + FSuffix[c]] = 0;
      FParent[c] = FREE;
      FValid[c] = false;
      if (c == watch) watchFreed = true;
    }
    FNextFree = 257;
    while (FNextFree < HSIZE && FParent[FNextFree] != FREE)
      ++FNextFree;
    return watchFreed;
  }

  TBitWriter FOut;
  std::vector<uint16_t> FParent;
  std::vector<uint8_t> FSuffix;
  std::vector<bool> FValid;
  std::vector<uint16_t> FChild; // (parent, byte) -> code, 0 when none
  uint32_t FCodeSize = 9;
  uint32_t FNextFree = 257;
};

// Code lengths of at most maxBits for every symbol (each gets a code), from frequencies.
inline std::vector<uint8_t> LimitedCodeLengths(std::vector<uint32_t> freq, uint32_t maxBits) {
  const size_t n = freq.size();
  for (;;) {
    std::vector<uint32_t> parent(2 * n, 0);
    using Node = std::pair<uint64_t, uint32_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    for (uint32_t i = 0; i < n; ++i)
      q.push({std::max<uint32_t>(freq[i], 1), i});
    uint32_t next = static_cast<uint32_t>(n);
    while (q.size() > 1) {
      const Node a = q.top();
      q.pop();
      const Node b = q.top();
      q.pop();
      parent[a.second] = parent[b.second] = next;
      q.push({a.first + b.first, next++});
    }
    std::vector<uint8_t> lengths(n);
    uint32_t longest = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t depth = 0;
      for (uint32_t k = i; k != next - 1; k = parent[k])
        ++depth;
      lengths[i] = static_cast<uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= maxBits) return lengths;
    for (uint32_t& f : freq)
      f = (f >> 1) | 1;
  }
}

// Implode with the dictionary and tree count of the general-purpose flags (bit 1: 8K,
// bit 2: literal tree). Greedy matching over hash chains.
class TImplodeEncoder {
public:
  explicit TImplodeEncoder(uint16_t flags)
      : FLiteralTree((flags & 4) != 0), FLowBits((flags & 2) != 0 ? 7 : 6),
        FMinMatch(FLiteralTree ? 3 : 2), FMaxMatch(FMinMatch + 63 + 255),
        FDictionary(1u << (FLowBits + 6)) {}

  std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
    struct Token {
      uint32_t Distance; // 0: literal
      uint32_t Value;    // literal byte or match length
    };
    std::vector<Token> tokens;
    std::vector<int32_t> head(1u << 16, -1), prev(in.size(), -1);
    auto hashAt = [&](size_t p) {
      return ((in[p] << 8) ^ (in[p + 1] << 4) ^ (FMinMatch > 2 ? in[p + 2] : 0)) & 0xFFFF;
    };
    auto insert = [&](size_t p) {
      if (p + FMinMatch > in.size()) return;
      const uint32_t h = hashAt(p);
      prev[p] = head[h];
      head[h] = static_cast<int32_t>(p);
    };
    for (size_t p = 0; p < in.size();) {
      uint32_t bestLen = 0, bestDist = 0;
      if (p + FMinMatch <= in.size()) {
        const size_t limit = std::min<size_t>(FMaxMatch, in.size() - p);
        int chain = 64;
        for (int32_t q = head[hashAt(p)]; q >= 0 && chain-- > 0; q = prev[q]) {
          const uint32_t dist = static_cast<uint32_t>(p - q);
          if (dist > FDictionary) break;
          uint32_t len = 0;
          while (len < limit && in[q + len] == in[p + len])
            ++len;
          if (len > bestLen) {
            bestLen = len;
            bestDist = dist;
            if (len == limit) break;
          }
        }
      }
      if (bestLen >= FMinMatch) {
        tokens.push_back({bestDist, bestLen});
        for (uint32_t k = 0; k < bestLen; ++k)
          insert(p + k);
        p += bestLen;
      } else {
        tokens.push_back({0, in[p]});
        insert(p);
        ++p;
      }
    }

    std::vector<uint32_t> litFreq(256, 0), lenFreq(64, 0), distFreq(64, 0);
    for (const Token& t : tokens) {
      if (t.Distance == 0) {
        ++litFreq[t.Value];
      } else {
        ++lenFreq[std::min<uint32_t>(t.Value - FMinMatch, 63)];
        ++distFreq[(t.Distance - 1) >> FLowBits];
      }
    }
    TBitWriter out;
    std::vector<uint32_t> litCodes, lenCodes, distCodes;
    std::vector<uint8_t> litLens, lenLens, distLens;
    if (FLiteralTree) WriteTree(out, litFreq, litLens, litCodes);
    WriteTree(out, lenFreq, lenLens, lenCodes);
    WriteTree(out, distFreq, distLens, distCodes);
    for (const Token& t : tokens) {
      if (t.Distance == 0) {
        out.Put(1, 1);
        if (FLiteralTree)
          out.Put(litCodes[t.Value], litLens[t.Value]);
        else
          out.Put(t.Value, 8);
        continue;
      }
      out.Put(0, 1);
      const uint32_t d = t.Distance - 1;
      out.Put(d & ((1u << FLowBits) - 1), FLowBits);
      out.Put(distCodes[d >> FLowBits], distLens[d >> FLowBits]);
      const uint32_t lc = std::min<uint32_t>(t.Value - FMinMatch, 63);
      out.Put(lenCodes[lc], lenLens[lc]);
      if (lc == 63) out.Put(t.Value - FMinMatch - 63, 8);
    }
    return out.Bytes;
  }

  // Describes a tree (count byte, then runs of equal lengths) with its byte-aligned
  // bytes, and gives the codes to write: the complement of the canonical codes, first
  // bit first (so reversed for the least-significant-first writer).
  static void WriteTree(TBitWriter& out, const std::vector<uint32_t>& freq,
                        std::vector<uint8_t>& lengths, std::vector<uint32_t>& codes) {
    lengths = LimitedCodeLengths(freq, 16);
    std::vector<uint8_t> runs;
    for (size_t i = 0; i < lengths.size();) {
      size_t j = i;
      while (j < lengths.size() && j - i < 16 && lengths[j] == lengths[i])
        ++j;
      runs.push_back(static_cast<uint8_t>(((j - i - 1) << 4) | (lengths[i] - 1)));
      i = j;
    }
    out.Put(static_cast<uint32_t>(runs.size() - 1), 8);
    for (uint8_t r : runs)
      out.Put(r, 8);
    codes = ImplodeCodes(lengths);
  }

  static std::vector<uint32_t> ImplodeCodes(const std::vector<uint8_t>& lengths) {
    uint32_t count[17] = {}, next[17] = {};
    for (uint8_t l : lengths)
      ++count[l];
    for (uint32_t len = 1, code = 0; len <= 16; ++len) {
      next[len] = code;
      code = (code + count[len]) << 1;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      const uint32_t len = lengths[i];
      const uint32_t code = ~next[len]++ & ((1u << len) - 1);
      uint32_t r = 0;
      for (uint32_t k = 0; k < len; ++k)
        r |= ((code >> k) & 1u) << (len - 1 - k);
      codes[i] = r;
    }
    return codes;
  }

private:
  bool FLiteralTree;
  uint32_t FLowBits;
  uint32_t FMinMatch;
  uint32_t FMaxMatch;
  uint32_t FDictionary;
};

struct TZipWriterEntry {
  std::string Name;
  uint16_t Method = 0;
  uint16_t Flags = 0;
  std::vector<uint8_t> Data; // compressed bytes
  uint32_t Crc = 0;
  uint32_t UncompressedSize = 0;
};

inline uint32_t CrcOf(const std::vector<uint8_t>& data) {
  return ~UpdateCrc(0xFFFFFFFFu, data.data(), data.size());
}

// A plain PK archive: local headers, central directory, end record; DOS time fixed.
inline bool WriteZip(const std::string& hostPath, const std::vector<TZipWriterEntry>& entries) {
  std::vector<uint8_t> z, central;
  auto put16 = [](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  const uint32_t dosTime = 0x1EE4645C; // 1995-07-04 12:34:56
  for (const TZipWriterEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(z.size());
    for (std::vector<uint8_t>* b : {&z, &central}) {
      const bool isCentral = b == &central;
      put32(*b, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) put16(*b, 20);
      put16(*b, 10);
      put16(*b, e.Flags);
      put16(*b, e.Method);
      put32(*b, dosTime);
      put32(*b, e.Crc);
      put32(*b, static_cast<uint32_t>(e.Data.size()));
      put32(*b, e.UncompressedSize);
      put16(*b, static_cast<uint32_t>(e.Name.size()));
      put16(*b, 0);
      if (isCentral) {
        put16(*b, 0);
        put16(*b, 0);
        put16(*b, 0);
        put32(*b, 0x20);
        put32(*b, offset);
      }
      b->insert(b->end(), e.Name.begin(), e.Name.end());
      if (!isCentral) b->insert(b->end(), e.Data.begin(), e.Data.end());
    }
  }
  const uint32_t centralOffset = static_cast<uint32_t>(z.size());
  z.insert(z.end(), central.begin(), central.end());
  put32(z, 0x06054B50);
  put16(z, 0);
  put16(z, 0);
  put16(z, static_cast<uint32_t>(entries.size()));
  put16(z, static_cast<uint32_t>(entries.size()));
  put32(z, static_cast<uint32_t>(central.size()));
  put32(z, centralOffset);
  put16(z, 0);
  std::ofstream out(hostPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(z.data()), static_cast<std::streamsize>(z.size()));
  return static_cast<bool>(out);
}

} // namespace legacy_encoders
