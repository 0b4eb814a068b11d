// The Shell Link (.lnk) binary format: a link with a header and a LinkInfo structure
// naming the target by its local path, with the target's attributes, times and size
// and its volume's type, serial number and label. ANSI strings (code page 1252).
#pragma once

#include <cstdint>
#include <string>

namespace sys::shelllink {

struct TLinkTarget {
  std::string Path; // Windows path of the target
  uint32_t Attributes = 0;
  uint64_t CreationTime = 0, AccessTime = 0, WriteTime = 0; // FILETIME, UTC
  uint32_t FileSize = 0;
  uint32_t DriveType = 3; // DRIVE_FIXED
  uint32_t DriveSerial = 0;
  std::string VolumeLabel;
  uint32_t ShowCommand = 1; // SW_SHOWNORMAL
};

std::string Build(const TLinkTarget& target);
// The target path of a link written by Build (or any link with a local base path);
// false for data that is no shell link or lacks one.
bool ParseTargetPath(const std::string& data, std::string& path);

} // namespace sys::shelllink
