#include "extract/DecoderIO.h"

#include "archive/UnzipErrors.h"
#include "extract/Crc32.h"

#include <algorithm>
#include <cstring>

void TDecoderIO::FlushWindow(uint32_t n) {
  const uint8_t* p = Slide;
  while (n > 0) {
    const uint32_t take = std::min(n, WSIZE - OutCount);
    std::memcpy(OutBuf + OutCount, p, take);
    OutCount += take;
    p += take;
    n -= take;
    if (OutCount == WSIZE) FlushOutput();
  }
}

void TMemoryDecoderIO::FlushOutput() {
  if (OutCount == 0) return;
  if (static_cast<int64_t>(Output.size()) + OutCount > UncompressedSize)
    throw EBiggerThanUncompressed("File is larger than uncompressed size!");
  Output.insert(Output.end(), OutBuf, OutBuf + OutCount);
  Crc = UpdateCrc(Crc, OutBuf, OutCount);
  FileBytesDone += OutCount;
  OutCount = 0;
}

uint32_t TMemoryDecoderIO::FillInput() {
  const size_t n = std::min<size_t>(WSIZE, FSize - FPos);
  std::memcpy(InBuf, FData + FPos, n);
  FPos += n;
  return static_cast<uint32_t>(n);
}
