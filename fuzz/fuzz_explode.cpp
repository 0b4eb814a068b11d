// Implode decoder over arbitrary input: must end, stay inside its buffers and tables,
// and never produce more than the entry's size.
// Input: the flags (first byte & 6: 8K dictionary, literal tree), two bytes of
// uncompressed size (little-endian), then the stream. Bit 0 of the first byte
// pads the stream past 200000 bytes, so the wider distance lookup is fuzzed too.
#include "archive/UnzipErrors.h"
#include "extract/LegacyMethods.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static TWorkBuffers buffers;
  static std::vector<uint8_t> padded;
  std::memset(buffers.Slide.data(), 0xA5, buffers.Slide.size());
  const uint16_t flags = data[0] & 6;
  const int64_t uncompressed = data[1] | (data[2] << 8);
  const uint8_t* stream = data + 3;
  size_t streamSize = size - 3;
  if (data[0] & 1) {
    padded.assign(stream, stream + streamSize);
    padded.resize(200001 + streamSize, 0x5A);
    stream = padded.data();
    streamSize = padded.size();
  }
  TMemoryDecoderIO io(buffers, stream, streamSize);
  io.Start(uncompressed);
  try {
    Explode(io, flags);
  } catch (const EBiggerThanUncompressed&) {
  }
  if (static_cast<int64_t>(io.Output.size()) > uncompressed) __builtin_trap();
  return 0;
}
