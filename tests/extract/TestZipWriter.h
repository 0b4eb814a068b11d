// A small archive writer for the extraction tests: stored or pre-packed entries, folder
// entries, traditional encryption, data descriptors and deliberately wrong sizes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace extract_test {

struct TTestEntry {
  TTestEntry(std::string name = std::string(), std::string data = std::string())
      : Name(std::move(name)), Data(std::move(data)) {}
  std::string Name; // "/" separated; a trailing "/" makes a folder entry
  std::string Data; // the plain bytes
  uint16_t Method = 0;
  std::string Packed;                // the compressed bytes for Method != 0
  std::string Password;              // non-empty: traditional encryption
  bool Descriptor = false;           // sizes and CRC in a data descriptor (flags bit 3)
  uint32_t DosDateTime = 0x52226A63; // 2021-01-02 13:19:06
  uint32_t Attributes = 0x20;
  int64_t UncompressedSize = -1; // stored size when not negative
  int64_t Crc = -1;              // stored CRC when not negative
};

std::string BuildZip(const std::vector<TTestEntry>& Entries);

// LSB-first bit writer for hand-made Deflate streams.
class TBitWriter {
public:
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i)
      PutBit((value >> i) & 1);
  }
  // A Huffman code: most significant bit first.
  void PutCode(uint32_t code, uint32_t len) {
    for (uint32_t i = len; i-- > 0;)
      PutBit((code >> i) & 1);
  }
  void AlignToByte() {
    while (FBits != 0)
      PutBit(0);
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  const std::string& Bytes() const { return FOut; }

private:
  void PutBit(uint32_t b) {
    if (FBits == 0) FOut.push_back('\0');
    FOut.back() = static_cast<char>(static_cast<uint8_t>(FOut.back()) | (b << FBits));
    FBits = (FBits + 1) & 7;
  }
  std::string FOut;
  uint32_t FBits = 0;
};

// Fixed-Huffman helpers: literal/length symbol and distance symbol codes.
void PutFixedLitLen(TBitWriter& w, uint32_t symbol);
void PutFixedDist(TBitWriter& w, uint32_t symbol);

} // namespace extract_test
