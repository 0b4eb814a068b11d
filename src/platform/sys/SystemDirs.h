// Where Windows and the running program live: GetWindowsDirectoryA,
// GetSystemDirectoryA (POSIX: C:\WINDOWS and C:\WINDOWS\SYSTEM32 of the emulated machine)
// and GetModuleFileNameA (POSIX: the host program as a Z:\ path).
#pragma once

#include "platform/sys/Library.h"

#include <cstdint>

namespace sys {

// The length copied (without the NUL); when size is too small, the size needed
// (with the NUL) and nothing copied.
uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size);
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);
// module null: the running program. The length copied; when size is too small, the
// name is cut to size - 1 characters and a NUL, size is returned and the last error
// is ERROR_INSUFFICIENT_BUFFER. 0 on failure.
uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);

} // namespace sys
