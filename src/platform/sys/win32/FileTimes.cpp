/*
 * Converts between UTC file times and local dates, going through Win32 for the time zone shift.
 * Both directions apply the zone's current daylight setting rather than the one in force on the
 * date.
 */
#include "platform/sys/win32/FileTimes.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

bool LocalDateTime(const FILETIME& utc, TDateTime& out) {
  FILETIME local;
  SYSTEMTIME st;
  TDateTime d = 0, t = 0;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st) ||
      !TryEncodeDate(st.wYear, st.wMonth, st.wDay, d) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, t))
    return false;
  // Days plus the fraction of a day; out is written on success alone.
  out = d + t;
  return true;
}

bool UtcFileTime(int32_t dosDateTime, FILETIME& utc) {
  TDateTime check;
  if (!TryFileDateToDateTime(dosDateTime, check)) return false;
  const uint32_t v = static_cast<uint32_t>(dosDateTime);
  FILETIME local;
  // The date is the high word, the time the low one.
  return ::DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF),
                                 &local) &&
         ::LocalFileTimeToFileTime(&local, &utc);
}

} // namespace sys
