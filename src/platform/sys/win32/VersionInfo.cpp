/*
 * Forwards version resource queries to Windows. A caller asks for the size, reads the block into a
 * buffer of that size, then looks up values inside it.
 */
#include "platform/sys/VersionInfo.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

uint32_t GetFileVersionInfoSizeA(const std::string& fileName, uint32_t* handle) {
  DWORD h = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(fileName.c_str(), &h);
  if (handle != nullptr) *handle = h;
  return size;
}

bool GetFileVersionInfoA(const std::string& fileName, uint32_t handle, uint32_t len, void* data) {
  return ::GetFileVersionInfoA(fileName.c_str(), handle, len, data) != FALSE;
}

bool VerQueryValueA(const void* block, const std::string& subBlock, void** buffer, uint32_t* len) {
  UINT n = 0;
  const BOOL ok = ::VerQueryValueA(block, subBlock.c_str(), buffer, &n);
  // Written on failure too; it is then 0 unless the system set it.
  if (len != nullptr) *len = n;
  return ok != FALSE;
}

} // namespace sys
