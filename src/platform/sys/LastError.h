// The thread's last-error value of the Win32-style services, the error codes the
// system branches on, and the system's message text for a code.
#pragma once

#include <cstdint>
#include <string>

// <windows.h> defines these names as macros; keep ours usable whatever the include order.
#pragma push_macro("ERROR_SUCCESS")
#pragma push_macro("ERROR_FILE_NOT_FOUND")
#pragma push_macro("ERROR_PATH_NOT_FOUND")
#pragma push_macro("ERROR_ACCESS_DENIED")
#pragma push_macro("ERROR_INVALID_HANDLE")
#pragma push_macro("ERROR_NOT_ENOUGH_MEMORY")
#pragma push_macro("ERROR_BAD_FORMAT")
#pragma push_macro("ERROR_INVALID_PARAMETER")
#pragma push_macro("ERROR_INSUFFICIENT_BUFFER")
#pragma push_macro("ERROR_CALL_NOT_IMPLEMENTED")
#pragma push_macro("ERROR_MOD_NOT_FOUND")
#pragma push_macro("ERROR_PROC_NOT_FOUND")
#pragma push_macro("ERROR_BAD_EXE_FORMAT")
#pragma push_macro("ERROR_DIRECTORY")
#pragma push_macro("ERROR_FILE_INVALID")
#pragma push_macro("ERROR_NO_ASSOCIATION")
#pragma push_macro("ERROR_NOT_ALL_ASSIGNED")
#pragma push_macro("ERROR_NO_SUCH_PRIVILEGE")
#pragma push_macro("ERROR_PRIVILEGE_NOT_HELD")
#pragma push_macro("ERROR_NONE_MAPPED")
#pragma push_macro("ERROR_RESOURCE_DATA_NOT_FOUND")
#pragma push_macro("ERROR_RESOURCE_TYPE_NOT_FOUND")
#pragma push_macro("ERROR_RESOURCE_NAME_NOT_FOUND")
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_BAD_FORMAT
#undef ERROR_INVALID_PARAMETER
#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_CALL_NOT_IMPLEMENTED
#undef ERROR_MOD_NOT_FOUND
#undef ERROR_PROC_NOT_FOUND
#undef ERROR_BAD_EXE_FORMAT
#undef ERROR_DIRECTORY
#undef ERROR_FILE_INVALID
#undef ERROR_NO_ASSOCIATION
#undef ERROR_NOT_ALL_ASSIGNED
#undef ERROR_NO_SUCH_PRIVILEGE
#undef ERROR_PRIVILEGE_NOT_HELD
#undef ERROR_NONE_MAPPED
#undef ERROR_RESOURCE_DATA_NOT_FOUND
#undef ERROR_RESOURCE_TYPE_NOT_FOUND
#undef ERROR_RESOURCE_NAME_NOT_FOUND

namespace sys {

// Win32 error codes, with Windows' numbers.
enum : uint32_t {
  // Zero, so a caller can set it before a call whose result alone does not tell failure from a
  // valid value.
  ERROR_SUCCESS = 0,
  // The last part of the path is missing; a missing folder on the way to it gives 3 instead.
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  // Also what Windows reports for deleting a read-only file, so it need not mean missing rights.
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  // Small enough for the failure values up to 32 that ShellExecute returns; 193 is the last-error
  // code for a bad program image.
  ERROR_BAD_FORMAT = 11,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_CALL_NOT_IMPLEMENTED = 120,
  // The call can be repeated with a larger buffer, unlike after most other failures.
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  // From LoadLibraryA; on Windows also when the library is there but one it depends on is missing.
  ERROR_MOD_NOT_FOUND = 126,
  // The library is loaded but lacks the entry point asked of GetProcAddress.
  ERROR_PROC_NOT_FOUND = 127,
  // On Windows also the result of loading a 64-bit library into a 32-bit process, or the reverse.
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_DIRECTORY = 267,
  ERROR_FILE_INVALID = 1006,
  ERROR_NO_ASSOCIATION = 1155,
  // AdjustTokenPrivileges sets this while returning success, so its caller must check the last
  // error even then.
  ERROR_NOT_ALL_ASSIGNED = 1300,
  // The privilege name is unknown to the system; 1314 means a known privilege that the caller does
  // not hold.
  ERROR_NO_SUCH_PRIVILEGE = 1313,
  ERROR_PRIVILEGE_NOT_HELD = 1314,
  // An account name has no matching security identifier, or the reverse.
  ERROR_NONE_MAPPED = 1332,
  // The image has no resources at all; 1813 and 1814 tell that the type or the name is missing.
  ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
  ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

// Read it directly after the failed call, since a later service call may overwrite it.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The system's text for an error code or a failed HRESULT, without a trailing line
// break (Windows' English texts on POSIX; FormatMessageA on Windows).
std::string SysErrorMessage(uint32_t code);

} // namespace sys

#pragma pop_macro("ERROR_SUCCESS")
#pragma pop_macro("ERROR_FILE_NOT_FOUND")
#pragma pop_macro("ERROR_PATH_NOT_FOUND")
#pragma pop_macro("ERROR_ACCESS_DENIED")
#pragma pop_macro("ERROR_INVALID_HANDLE")
#pragma pop_macro("ERROR_NOT_ENOUGH_MEMORY")
#pragma pop_macro("ERROR_BAD_FORMAT")
#pragma pop_macro("ERROR_INVALID_PARAMETER")
#pragma pop_macro("ERROR_INSUFFICIENT_BUFFER")
#pragma pop_macro("ERROR_CALL_NOT_IMPLEMENTED")
#pragma pop_macro("ERROR_MOD_NOT_FOUND")
#pragma pop_macro("ERROR_PROC_NOT_FOUND")
#pragma pop_macro("ERROR_BAD_EXE_FORMAT")
#pragma pop_macro("ERROR_DIRECTORY")
#pragma pop_macro("ERROR_FILE_INVALID")
#pragma pop_macro("ERROR_NO_ASSOCIATION")
#pragma pop_macro("ERROR_NOT_ALL_ASSIGNED")
#pragma pop_macro("ERROR_NO_SUCH_PRIVILEGE")
#pragma pop_macro("ERROR_PRIVILEGE_NOT_HELD")
#pragma pop_macro("ERROR_NONE_MAPPED")
#pragma pop_macro("ERROR_RESOURCE_DATA_NOT_FOUND")
#pragma pop_macro("ERROR_RESOURCE_TYPE_NOT_FOUND")
#pragma pop_macro("ERROR_RESOURCE_NAME_NOT_FOUND")
