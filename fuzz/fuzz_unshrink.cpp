// Shrink decoder over arbitrary input: must end on every stream, stay inside its
// buffers and never produce more than the entry's size.
// Input: two bytes of uncompressed size (little-endian), then the stream.
#include "archive/UnzipErrors.h"
#include "extract/LegacyMethods.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static TWorkBuffers buffers;
  std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
  const int64_t uncompressed = data[0] | (data[1] << 8);
  TMemoryDecoderIO io(buffers, data + 2, size - 2);
  io.Start(uncompressed);
  try {
    Unshrink(io);
  } catch (const EBiggerThanUncompressed&) {
  }
  if (static_cast<int64_t>(io.Output.size()) > uncompressed) __builtin_trap();
  return 0;
}
