// Which optional x86 instructions the decoders and the CRC may use. Asked once per process
// and cheaply: on a virtual machine every CPUID instruction traps to the host.
#pragma once

#include <cstdint>

struct TCpuFeatures {
  bool Bmi2 = false;
  bool Clmul = false;     // PCLMULQDQ and SSE4.1
  bool ClmulWide = false; // VPCLMULQDQ with AVX-512 F/BW/VL, and the system saves their state
};

const TCpuFeatures& CpuFeatures();
