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
