// Reduce decoder over arbitrary input: must end, stay inside its buffers and never
// produce more than the entry's size.
// Input: the factor (first byte % 4 + 1), two bytes of uncompressed size (little-endian),
// then the stream.
#include "archive/UnzipErrors.h"
#include "extract/LegacyMethods.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static TWorkBuffers buffers;
  std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
  const int factor = data[0] % 4 + 1;
  const int64_t uncompressed = data[1] | (data[2] << 8);
  TMemoryDecoderIO io(buffers, data + 3, size - 3);
  io.Start(uncompressed);
  try {
    Unreduce(io, factor);
  } catch (const EBiggerThanUncompressed&) {
  }
  if (static_cast<int64_t>(io.Output.size()) > uncompressed) __builtin_trap();
  return 0;
}
