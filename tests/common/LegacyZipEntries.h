// Reads the entries of a plain PK-signature archive straight from its local headers,
// so the decoders of the older methods can be tested without the unzip component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TLegacyZipEntry {
  std::string Name;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint32_t UncompressedSize = 0;
  std::vector<uint8_t> Data; // compressed bytes (with the encryption header, if any)
};

std::vector<uint8_t> ReadHostFile(const std::string& path);
// Every entry up to the first record that is not a local header.
std::vector<TLegacyZipEntry> ReadLocalEntries(const std::string& path);

} // namespace testing_support
