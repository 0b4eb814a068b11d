// Inflate over arbitrary bytes through the in-memory decoder I/O: any input ends in a
// result or a clean failure, never out of bounds. The first byte picks the stated
// output size (which bounds decoding as in an archive entry).
#include "archive/UnzipErrors.h"
#include "extract/DecoderIO.h"
#include "extract/Inflate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TWorkBuffers buffers; // reused, as in a run: never cleared between entries
  const int64_t stated = int64_t{1} << (data[0] % 21);
  TMemoryDecoderIO io(buffers, data + 1, size - 1);
  io.Start(stated);
  try {
    Inflate(io);
  } catch (const EBiggerThanUncompressed&) {
  }
  if (static_cast<int64_t>(io.Output.size()) > stated) __builtin_trap();
  return 0;
}
