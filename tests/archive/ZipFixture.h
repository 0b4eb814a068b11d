// Small archives made in memory for the directory tests, and the signature rewrite that
// turns an ordinary archive into one with the setup's record signatures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zipfixture {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string Name;
  std::string Data;
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint16_t Version = 20;
  uint32_t DosDateTime = 0x52226A63; // 2021-01-02 13:19:06
  std::string LocalExtra;
  std::string CentralExtra;
  std::string Comment;
  uint32_t ExternalAttributes = 0x20;
  uint16_t MadeBy = 0x0314;
  // Stored sizes; the data length when left negative.
  int64_t CompressedSize = -1;
  int64_t UncompressedSize = -1;
};

struct Signatures {
  uint32_t Central = 0x02014B50;
  uint32_t Local = 0x04034B50;
  uint32_t End = 0x06054B50;
};

constexpr Signatures kSetup{0x3E9, 0x59DB, 0x5DC0};

// Local headers with data, central directory, end record. Stored offsets count from
// the archive's first byte; Leading bytes are put in front without correcting them.
Bytes Build(const std::vector<Entry>& Entries, const std::string& ZipComment = std::string(),
            const Signatures& Sig = Signatures(), const Bytes& Leading = Bytes());

// Rewrites the three record signatures of a well-formed archive (signatures From)
// to To, walking the central directory.
Bytes Resign(const Bytes& Zip, const Signatures& To, const Signatures& From = Signatures());

// Bytes of program image in front of the setup's payload: 336,384 of them, with one
// rejected local signature "DB 59 00 00 B8 E9" inside.
Bytes SetupLeadingBytes();

Bytes ReadFile(const std::string& HostPath);
void WriteFile(const std::string& HostPath, const Bytes& Data);

void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
uint32_t Get32(const Bytes& b, size_t at);

} // namespace zipfixture
