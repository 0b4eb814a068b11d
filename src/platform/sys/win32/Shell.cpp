/*
 * Passes an open or run request to the Windows shell. The result is a number, not a usable handle:
 * above 32 means success, the rest are errors.
 */
#include "platform/sys/Shell.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace sys {

intptr_t ShellExecuteA(void* window, const char* operation, const char* file,
                       const char* parameters, const char* directory, int32_t showCommand) {
  return reinterpret_cast<intptr_t>(::ShellExecuteA(static_cast<HWND>(window), operation, file,
                                                    parameters, directory, showCommand));
}

} // namespace sys
