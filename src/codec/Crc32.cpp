#include "codec/Crc32.h"

#include "codec/CpuFeatures.h"

#include <array>
#include <cstring>

// The carry-less multiply path is built for 64-bit x86 only: 32-bit Windows keeps only a
// 4-byte aligned stack, and 64-bit mingw does not align spills of 512-bit vectors, so
// the wide path is left to other 64-bit hosts.
#if defined(__x86_64__)
#include <immintrin.h>
#define TESSALY_CRC_CLMUL 1
#if !defined(_WIN32)
#define TESSALY_CRC_CLMUL_WIDE 1
#endif
#endif

namespace {

using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte table; table k advances a byte that lies k bytes further back, so
// eight bytes are folded per step (slicing by eight).
constexpr TCrcTables MakeTables() {
  TCrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (size_t k = 1; k < 8; ++k)
      t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}
constexpr TCrcTables kTables = MakeTables();

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

#ifdef TESSALY_CRC_CLMUL

// x^n mod P in the plain bit order (bit i is the coefficient of x^i), P = 0x104C11DB7.
constexpr uint32_t XPowModP(uint32_t n) {
  uint32_t r = 1;
  for (uint32_t i = 0; i < n; ++i)
    r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  return r;
}
constexpr uint32_t Reflect32(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i)
    if (v & (1u << i)) r |= 1u << (31 - i);
  return r;
}
// Folding a 128-bit lane forward by d bits multiplies its first (low) half by
// x^(d+32) mod P and its second half by x^(d-32) mod P, in the reflected order and one
// bit up so that the carry-less product lands aligned with the lane d bits later.
constexpr uint64_t FoldConst(uint32_t n) {
  return static_cast<uint64_t>(Reflect32(XPowModP(n))) << 1;
}

constexpr uint64_t kFold512Lo = FoldConst(512 + 32), kFold512Hi = FoldConst(512 - 32);
constexpr uint64_t kFold128Lo = FoldConst(128 + 32), kFold128Hi = FoldConst(128 - 32);
constexpr uint64_t kFold2048Lo = FoldConst(2048 + 32), kFold2048Hi = FoldConst(2048 - 32);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Carry-less folding of four 128-bit lanes; n >= 64. Returns the running CRC after
// the folded bytes and leaves the tail (n mod 16 bytes) to the caller.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(uint32_t crc, const uint8_t*& p,
                                                            size_t& n) {
  const __m128i k512 =
      _mm_set_epi64x(static_cast<int64_t>(kFold512Hi), static_cast<int64_t>(kFold512Lo));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<int64_t>(kFold128Hi), static_cast<int64_t>(kFold128Lo));
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(static_cast<int32_t>(crc)));
  __m128i x1 = _mm_loadu_si128(q + 1);
  __m128i x2 = _mm_loadu_si128(q + 2);
  __m128i x3 = _mm_loadu_si128(q + 3);
  q += 4;
  n -= 64;
  while (n >= 64) {
    x0 = _mm_xor_si128(Fold(x0, k512), _mm_loadu_si128(q));
    x1 = _mm_xor_si128(Fold(x1, k512), _mm_loadu_si128(q + 1));
    x2 = _mm_xor_si128(Fold(x2, k512), _mm_loadu_si128(q + 2));
    x3 = _mm_xor_si128(Fold(x3, k512), _mm_loadu_si128(q + 3));
    q += 4;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
  x = _mm_xor_si128(Fold(x, k128), x2);
  x = _mm_xor_si128(Fold(x, k128), x3);
  while (n >= 16) {
    x = _mm_xor_si128(Fold(x, k128), _mm_loadu_si128(q));
    ++q;
    n -= 16;
  }
  p = reinterpret_cast<const uint8_t*>(q);
  // The folded lane is congruent to everything so far; its CRC from a zero state is the
  // running CRC.
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return UpdateCrcPortable(0, rest, 16);
}

#ifdef TESSALY_CRC_CLMUL_WIDE
// GCC's own intrinsic headers trip its uninitialised-use warning inside these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#define TESSALY_WIDE_TARGET                                                                        \
  __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

TESSALY_WIDE_TARGET inline __m512i FoldWide(__m512i x, __m512i k, __m512i data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), data, 0x96);
}

// The same with four 512-bit lanes, for processors with the wide carry-less multiply.
TESSALY_WIDE_TARGET uint32_t FoldClmulWide(uint32_t crc, const uint8_t*& p, size_t& n) {
  const __m512i k2048 = _mm512_broadcast_i32x4(
      _mm_set_epi64x(static_cast<int64_t>(kFold2048Hi), static_cast<int64_t>(kFold2048Lo)));
  const __m512i k512 = _mm512_broadcast_i32x4(
      _mm_set_epi64x(static_cast<int64_t>(kFold512Hi), static_cast<int64_t>(kFold512Lo)));
  __m512i x0 = _mm512_xor_si512(
      _mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int32_t>(crc))));
  __m512i x1 = _mm512_loadu_si512(p + 64);
  __m512i x2 = _mm512_loadu_si512(p + 128);
  __m512i x3 = _mm512_loadu_si512(p + 192);
  p += 256;
  n -= 256;
  while (n >= 256) {
    x0 = FoldWide(x0, k2048, _mm512_loadu_si512(p));
    x1 = FoldWide(x1, k2048, _mm512_loadu_si512(p + 64));
    x2 = FoldWide(x2, k2048, _mm512_loadu_si512(p + 128));
    x3 = FoldWide(x3, k2048, _mm512_loadu_si512(p + 192));
    p += 256;
    n -= 256;
  }
  __m512i x = FoldWide(x0, k512, x1);
  x = FoldWide(x, k512, x2);
  x = FoldWide(x, k512, x3);
  while (n >= 64) {
    x = FoldWide(x, k512, _mm512_loadu_si512(p));
    p += 64;
    n -= 64;
  }
  // Four 128-bit lanes left: fold them into one.
  const __m128i k384 = _mm_set_epi64x(static_cast<int64_t>(FoldConst(384 - 32)),
                                      static_cast<int64_t>(FoldConst(384 + 32)));
  const __m128i k256 = _mm_set_epi64x(static_cast<int64_t>(FoldConst(256 - 32)),
                                      static_cast<int64_t>(FoldConst(256 + 32)));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<int64_t>(kFold128Hi), static_cast<int64_t>(kFold128Lo));
  __m128i y = _mm512_extracti32x4_epi32(x, 3);
  y = _mm_xor_si128(y, Fold(_mm512_extracti32x4_epi32(x, 0), k384));
  y = _mm_xor_si128(y, Fold(_mm512_extracti32x4_epi32(x, 1), k256));
  y = _mm_xor_si128(y, Fold(_mm512_extracti32x4_epi32(x, 2), k128));
  while (n >= 16) {
    y = _mm_xor_si128(Fold(y, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    n -= 16;
  }
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), y);
  return UpdateCrcPortable(0, rest, 16);
}

#pragma GCC diagnostic pop
#endif

enum class TCrcKind { Portable, Clmul, ClmulWide };

TCrcKind DetectCrcKind() {
  const TCpuFeatures& cpu = CpuFeatures();
  if (!cpu.Clmul) return TCrcKind::Portable;
#ifdef TESSALY_CRC_CLMUL_WIDE
  if (cpu.ClmulWide) return TCrcKind::ClmulWide;
#endif
  return TCrcKind::Clmul;
}
const TCrcKind kCrcKind = DetectCrcKind();

#endif

} // namespace

uint32_t CrcTableEntry(uint8_t i) {
  return kTables[0][i];
}

uint32_t CrcByte(uint32_t crc, uint8_t b) {
  return kTables[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
}

uint32_t UpdateCrcPortable(uint32_t crc, const uint8_t* p, size_t n) {
  while (n >= 8) {
    const uint32_t a = Load32(p) ^ crc;
    const uint32_t b = Load32(p + 4);
    crc = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
          kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
          kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0)
    crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* p, size_t n) {
#ifdef TESSALY_CRC_CLMUL
#ifdef TESSALY_CRC_CLMUL_WIDE
  if (kCrcKind == TCrcKind::ClmulWide && n >= 512)
    crc = FoldClmulWide(crc, p, n);
  else
#endif
      if (kCrcKind != TCrcKind::Portable && n >= 64)
    crc = FoldClmul(crc, p, n);
#endif
  return UpdateCrcPortable(crc, p, n);
}
