/*
 * Converts between a link target and the bytes of a .lnk file: a 76-byte header, an optional
 * LinkInfo block and four closing zero bytes. Numbers are written and read byte by byte, least
 * significant first, so the host's byte order does not matter. Parsing recovers only the path, and
 * checks each offset against the data before following it.
 */
#include "platform/sys/posix/ShellLinkFile.h"

#include <cstring>

namespace sys::shelllink {
namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kHasLinkInfo = 0x00000002;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
// The caller must have checked that four bytes exist at this position. The cast to uint8_t stops
// bytes above 0x7F from being sign-extended into the result.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

} // namespace

std::string Build(const TLinkTarget& target) {
  // Without a path the LinkInfo block and its flag are left out, giving an 80-byte file that
  // ParseTargetPath rejects.
  const bool hasInfo = !target.Path.empty();
  std::string out;
  Put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
  Put32(out, hasInfo ? kHasLinkInfo : 0);
  Put32(out, target.Attributes);
  Put64(out, target.CreationTime);
  Put64(out, target.AccessTime);
  Put64(out, target.WriteTime);
  Put32(out, target.FileSize);
  Put32(out, 0); // icon index
  Put32(out, target.ShowCommand);
  Put16(out, 0); // hot key
  // These ten reserved bytes bring the header from 66 to the 76 that kHeaderSize announces.
  Put16(out, 0);
  Put32(out, 0);
  Put32(out, 0);

  if (hasInfo) {
    // VolumeID: size, drive type, serial number, label offset, label.
    std::string volume;
    Put32(volume, static_cast<uint32_t>(16 + target.VolumeLabel.size() + 1));
    Put32(volume, target.DriveType);
    Put32(volume, target.DriveSerial);
    Put32(volume, 16);
    volume += target.VolumeLabel;
    volume += '\0';
    const uint32_t headerSize = 0x1C;
    const auto volumeAt = headerSize;
    // Offsets count from the start of LinkInfo. With label "DATA" and path "C:\a.txt" the volume
    // takes 21 bytes, so the path starts at 28 + 21 = 49, the suffix at 49 + 9 = 58, and the total
    // is 59.
    const auto baseAt = volumeAt + static_cast<uint32_t>(volume.size());
    const auto suffixAt = baseAt + static_cast<uint32_t>(target.Path.size() + 1);
    const uint32_t total = suffixAt + 1;
    Put32(out, total);
    Put32(out, headerSize);
    Put32(out, kVolumeIdAndLocalBasePath);
    Put32(out, volumeAt);
    Put32(out, baseAt);
    Put32(out, 0); // no network location
    Put32(out, suffixAt);
    out += volume;
    out += target.Path;
    out += '\0';
    out += '\0'; // empty common path suffix
  }
  Put32(out, 0); // terminal block of the extra data
  return out;
}

bool ParseTargetPath(const std::string& data, std::string& path) {
  if (data.size() < kHeaderSize + 4 || Get32(data, 0) != kHeaderSize ||
      std::memcmp(data.data() + 4, kLinkClsid, sizeof kLinkClsid) != 0)
    return false;
  const uint32_t flags = Get32(data, 20);
  size_t at = kHeaderSize;
  if ((flags & 0x1) != 0) { // an item ID list comes first
    if (at + 2 > data.size()) return false;
    // The list's 16-bit length does not include itself: a length of 20 moves the position from 76
    // to 98.
    at += 2 + (static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
  }
  if ((flags & kHasLinkInfo) == 0 || at + 0x1C > data.size()) return false;
  const uint32_t size = Get32(data, at);
  // The check above guarantees that the position lies within the data, so this subtraction cannot
  // wrap.
  if (size < 0x1C || size > data.size() - at) return false;
  if ((Get32(data, at + 8) & kVolumeIdAndLocalBasePath) == 0) return false;
  const uint32_t base = Get32(data, at + 16);
  if (base >= size) return false;
  const size_t end = data.find('\0', at + base);
  // The terminator must lie inside LinkInfo; one found in later data does not count.
  if (end == std::string::npos || end >= at + size) return false;
  path = data.substr(at + base, end - (at + base));
  return true;
}

} // namespace sys::shelllink
