#include "codec/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
// The C library's header spells its results _Bool, which only GCC's C++ accepts.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TESSALY_CPU_FROM_LIBC 1
#else
#include <cpuid.h>
#endif
#endif

namespace {

#if defined(TESSALY_CPU_FROM_LIBC)

// The C library has already asked the processor (and the system) at start-up.
TCpuFeatures Detect() {
  TCpuFeatures f;
  f.Bmi2 = CPU_FEATURE_ACTIVE(BMI2);
  f.Clmul = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
  f.ClmulWide = f.Clmul && CPU_FEATURE_ACTIVE(VPCLMULQDQ) && CPU_FEATURE_ACTIVE(AVX512F) &&
                CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL);
  return f;
}

#elif defined(__x86_64__) || defined(__i386__)

// Three CPUID leaves instead of the compiler runtime's full survey.
TCpuFeatures Detect() {
  TCpuFeatures f;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  const uint32_t maxLeaf = a;
  if (maxLeaf < 1) return f;
  __cpuid(1, a, b, c, d);
  const bool sse41 = (c & (1u << 19)) != 0, pclmul = (c & (1u << 1)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  f.Clmul = sse41 && pclmul;
  if (maxLeaf < 7) return f;
  uint32_t b7 = 0, c7 = 0;
  __cpuid_count(7, 0, a, b7, c7, d);
  f.Bmi2 = (b7 & (1u << 8)) != 0;
  if (!osxsave) return f;
  // XCR0: the system must save the SSE, AVX and all three AVX-512 state components.
  uint32_t xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  const bool zmmState = (xcr0 & 0xE6) == 0xE6;
  const bool avx512 = (b7 & (1u << 16)) && (b7 & (1u << 30)) && (b7 & (1u << 31));
  f.ClmulWide = f.Clmul && zmmState && avx512 && (c7 & (1u << 10)) != 0;
  return f;
}

#else

TCpuFeatures Detect() {
  return {};
}

#endif

} // namespace

const TCpuFeatures& CpuFeatures() {
  static const TCpuFeatures features = Detect();
  return features;
}
