/*
 * Forwards the folder and module path queries to Windows with its return values unchanged, so a
 * buffer too small for a folder yields the size needed.
 */
#include "platform/sys/SystemDirs.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size) {
  return ::GetWindowsDirectoryA(buffer, size);
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  return ::GetSystemDirectoryA(buffer, size);
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
  return ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
}

} // namespace sys
