/*
 * Gathers decoded bytes into WSIZE chunks for output, and serves decoders from memory with a
 * size-checked result.
 */
#include "extract/DecoderIO.h"

#include "archive/UnzipErrors.h"
#include "codec/Crc32.h"

#include <algorithm>
#include <cstring>

void TDecoderIO::FlushWindow(uint32_t n) {
  FlushFrom(Slide, n);
}

void TDecoderIO::FlushFrom(const uint8_t* data, uint32_t n) {
  while (n > 0) {
    const uint32_t take = std::min(n, WSIZE - OutCount);
    std::memcpy(OutBuf + OutCount, data, take);
    OutCount += take;
    data += take;
    n -= take;
    // FlushOutput must reset OutCount, or take stays 0 and the loop never ends.
    if (OutCount == WSIZE) FlushOutput();
  }
}

void TMemoryDecoderIO::WriteChunk(const uint8_t* data, uint32_t n) {
  // Checked before storing, so an oversized chunk leaves Output and Crc unchanged.
  if (static_cast<int64_t>(Output.size()) + n > UncompressedSize)
    throw EBiggerThanUncompressed("File is larger than uncompressed size!");
  Output.insert(Output.end(), data, data + n);
  Crc = UpdateCrc(Crc, data, n);
  FileBytesDone += n;
}

uint32_t TMemoryDecoderIO::FillInput() {
  const size_t n = std::min<size_t>(WSIZE, FSize - FPos);
  std::memcpy(InBuf, FData + FPos, n);
  FPos += n;
  return static_cast<uint32_t>(n);
}
