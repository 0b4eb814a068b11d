/*
 * Reads a ZIP archive whole into memory and walks its local headers from offset 0, copying each
 * entry's fields and still-compressed bytes. The central directory is not consulted; the sizes in
 * each header lead to the next one.
 */
#include "common/LegacyZipEntries.h"

#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

} // namespace

// A file that cannot be opened gives an empty vector, from which ReadLocalEntries returns no
// entries.
std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<TLegacyZipEntry> ReadLocalEntries(const std::string& path) {
  const std::vector<uint8_t> zip = ReadHostFile(path);
  std::vector<TLegacyZipEntry> entries;
  size_t at = 0;
  // The fields read below end at offset 29, and Get16 and Get32 check no bounds themselves.
  while (at + 30 <= zip.size() && Get32(zip, at) == 0x04034B50) {
    TLegacyZipEntry e;
    e.Flags = static_cast<uint16_t>(Get16(zip, at + 6));
    e.Method = static_cast<uint16_t>(Get16(zip, at + 8));
    e.Crc = Get32(zip, at + 14);
    const uint32_t compressed = Get32(zip, at + 18);
    e.UncompressedSize = Get32(zip, at + 22);
    const uint32_t nameLen = Get16(zip, at + 26), extraLen = Get16(zip, at + 28);
    const size_t data = at + 30 + nameLen + extraLen;
    // An entry cut off by the end of the file is dropped and ends the walk.
    if (data + compressed > zip.size()) break;
    e.Name.assign(zip.begin() + at + 30, zip.begin() + at + 30 + nameLen);
    e.Data.assign(zip.begin() + data, zip.begin() + data + compressed);
    entries.push_back(std::move(e));
    at = data + compressed;
  }
  return entries;
}

} // namespace testing_support
