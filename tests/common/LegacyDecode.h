// Decodes one entry of an older method in memory, the way the extraction driver
// dispatches it (methods 1 to 6). Header-only: it needs the unzip library, which the
// test support library does not link.
#pragma once

#include "archive/UnzipErrors.h"
#include "extract/DecoderIO.h"
#include "extract/LegacyMethods.h"

#include <cstdint>
#include <vector>

namespace testing_support {

struct TLegacyResult {
  std::vector<uint8_t> Output;
  uint32_t Crc = 0;
  bool TooBig = false; // the decoder produced more than the uncompressed size
};

// Runs the decoder of method 1 to 6 over io; false for any other method.
inline bool DecodeLegacyMethod(TDecoderIO& io, uint16_t method, uint16_t flags) {
  if (method == 1)
    Unshrink(io);
  else if (method >= 2 && method <= 5)
    Unreduce(io, method - 1);
  else if (method == 6)
    Explode(io, flags);
  else
    return false;
  return true;
}

inline TLegacyResult DecodeLegacy(TWorkBuffers& buffers, uint16_t method, uint16_t flags,
                                  const std::vector<uint8_t>& data, int64_t uncompressedSize) {
  TMemoryDecoderIO io(buffers, data.data(), data.size());
  io.Start(uncompressedSize);
  TLegacyResult r;
  try {
    DecodeLegacyMethod(io, method, flags);
  } catch (const EBiggerThanUncompressed&) {
    r.TooBig = true;
  }
  r.Output = std::move(io.Output);
  r.Crc = io.FinalCrc();
  return r;
}

} // namespace testing_support
