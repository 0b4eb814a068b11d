/*
 * Forwards library loading, symbol lookup and unloading to the Win32 loader. Failures show as null
 * or false, with the reason in the thread's last error.
 */
#include "platform/sys/Library.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

HMODULE LoadLibraryA(const std::string& fileName) {
  return ::LoadLibraryA(fileName.c_str());
}

void* GetProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<::HMODULE>(module), name));
}

bool FreeLibrary(HMODULE module) {
  return ::FreeLibrary(static_cast<::HMODULE>(module)) != FALSE;
}

} // namespace sys
