// Conversions between the UTC file times Win32 keeps and the local times the system
// works with, shared by the file services and the file streams.
#pragma once

#include "platform/sys/SysUtils.h"

#include <cstdint>

struct _FILETIME; // FILETIME of <windows.h>, which this header does not include

namespace sys {

// The local date and time of a UTC file time; false when it has none.
bool LocalDateTime(const _FILETIME& utc, TDateTime& out);
// The UTC file time of a local DOS date and time; false for an invalid one.
bool UtcFileTime(int32_t dosDateTime, _FILETIME& utc);

} // namespace sys
