/*
 * Forwards the token, privilege and shutdown calls to Windows and turns BOOL into bool. The
 * program's own structures go through by pointer cast, so they must match the system's.
 */
#include "platform/sys/Shutdown.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// A difference in size stops the build, because the casts below would then misread memory.
static_assert(sizeof(sys::TOKEN_PRIVILEGES) == sizeof(::TOKEN_PRIVILEGES));
static_assert(sizeof(sys::LUID) == sizeof(::LUID));

namespace sys {

bool OpenProcessToken(HANDLE process, uint32_t desiredAccess, HANDLE* token) {
  return ::OpenProcessToken(process, desiredAccess, token) != FALSE;
}

bool LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid) {
  return ::LookupPrivilegeValueA(systemName, name, reinterpret_cast<::LUID*>(luid)) != FALSE;
}

bool AdjustTokenPrivileges(HANDLE token, bool disableAllPrivileges, TOKEN_PRIVILEGES* newState,
                           uint32_t bufferLength, TOKEN_PRIVILEGES* previousState,
                           uint32_t* returnLength) {
  DWORD length = 0;
  const BOOL ok = ::AdjustTokenPrivileges(
      token, disableAllPrivileges ? TRUE : FALSE, reinterpret_cast<::TOKEN_PRIVILEGES*>(newState),
      bufferLength, reinterpret_cast<::TOKEN_PRIVILEGES*>(previousState),
      returnLength != nullptr ? &length : nullptr);
  if (returnLength != nullptr) *returnLength = length;
  // True does not mean that every privilege was granted: Windows reports a partial result through
  // GetLastError as ERROR_NOT_ALL_ASSIGNED.
  return ok != FALSE;
}

bool ExitWindowsEx(uint32_t flags, uint32_t reason) {
  return ::ExitWindowsEx(flags, reason) != FALSE;
}

} // namespace sys
