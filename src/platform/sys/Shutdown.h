// Restarting Windows: the process token, the shutdown privilege and ExitWindowsEx.
// POSIX never acts on a request: it records it (flags, reason, time, whether the
// privilege was enabled) in <root>/shutdown.log for a test or a person to see.
#pragma once

#include "platform/sys/Process.h"

#include <cstdint>

#pragma push_macro("TOKEN_ADJUST_PRIVILEGES")
#pragma push_macro("TOKEN_QUERY")
#pragma push_macro("SE_PRIVILEGE_ENABLED")
#pragma push_macro("EWX_LOGOFF")
#pragma push_macro("EWX_SHUTDOWN")
#pragma push_macro("EWX_REBOOT")
#pragma push_macro("EWX_FORCE")
#pragma push_macro("EWX_POWEROFF")
#undef TOKEN_ADJUST_PRIVILEGES
#undef TOKEN_QUERY
#undef SE_PRIVILEGE_ENABLED
#undef EWX_LOGOFF
#undef EWX_SHUTDOWN
#undef EWX_REBOOT
#undef EWX_FORCE
#undef EWX_POWEROFF

namespace sys {

struct LUID {
  uint32_t LowPart;
  int32_t HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  uint32_t Attributes;
};
struct TOKEN_PRIVILEGES {
  uint32_t PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

enum : uint32_t {
  TOKEN_QUERY = 0x0008,
  TOKEN_ADJUST_PRIVILEGES = 0x0020,
  SE_PRIVILEGE_ENABLED = 0x2,
  EWX_LOGOFF = 0x0,
  EWX_SHUTDOWN = 0x1,
  EWX_REBOOT = 0x2,
  EWX_FORCE = 0x4,
  EWX_POWEROFF = 0x8,
};

bool OpenProcessToken(HANDLE process, uint32_t desiredAccess, HANDLE* token);
// systemName null or empty: the local system.
bool LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid);
// Succeeds also when not every privilege could be enabled; the last error then says
// ERROR_NOT_ALL_ASSIGNED (else ERROR_SUCCESS).
bool AdjustTokenPrivileges(HANDLE token, bool disableAllPrivileges, TOKEN_PRIVILEGES* newState,
                           uint32_t bufferLength, TOKEN_PRIVILEGES* previousState,
                           uint32_t* returnLength);
bool ExitWindowsEx(uint32_t flags, uint32_t reason);

} // namespace sys

#pragma pop_macro("TOKEN_ADJUST_PRIVILEGES")
#pragma pop_macro("TOKEN_QUERY")
#pragma pop_macro("SE_PRIVILEGE_ENABLED")
#pragma pop_macro("EWX_LOGOFF")
#pragma pop_macro("EWX_SHUTDOWN")
#pragma pop_macro("EWX_REBOOT")
#pragma pop_macro("EWX_FORCE")
#pragma pop_macro("EWX_POWEROFF")
