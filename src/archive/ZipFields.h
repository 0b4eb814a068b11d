// The little-endian fields of the zip records, and reading a record whole from a stream
// that may hand it over in pieces (spanned parts, pipes).
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>

namespace zipfields {

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Get64(const uint8_t* p) {
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// The tag of the Zip64 extended information extra field.
constexpr uint16_t kZip64ExtraTag = 0x0001;
// A classic 32-bit field holding this value keeps its real value in the Zip64 records.
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;
// The largest size, offset or count this reader takes from a Zip64 record: far beyond
// any real archive, and small enough that sums of a few of them cannot overflow.
constexpr uint64_t kZip64Largest = uint64_t{1} << 62;

// Finds the block with Tag in an extra field of Size bytes; false when there is none or
// the blocks do not fit the field (the block then stays unread).
inline bool FindExtraBlock(const uint8_t* Extra, size_t Size, uint16_t Tag, const uint8_t*& Data,
                           uint16_t& DataSize) {
  size_t at = 0;
  while (at + 4 <= Size) {
    const uint16_t tag = Get16(Extra + at);
    const uint16_t n = Get16(Extra + at + 2);
    if (at + 4 + n > Size) return false;
    if (tag == Tag) {
      Data = Extra + at + 4;
      DataSize = n;
      return true;
    }
    at += 4 + n;
  }
  return false;
}

// Reads up to Count bytes, going on after short reads until the stream gives nothing.
inline int32_t ReadFully(TStream& Stream, uint8_t* Buffer, int32_t Count) {
  int32_t got = 0;
  while (got < Count) {
    const int32_t n = Stream.Read(Buffer + got, Count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

} // namespace zipfields
