// The version-information functions: the size and the copy of a file's version
// resource, and the queries into it ("\", "\VarFileInfo\Translation",
// "\StringFileInfo\llllcccc\Name"). POSIX reads PE resource sections itself.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// The fixed part of a version resource, as Windows lays it out (52 bytes).
struct VS_FIXEDFILEINFO {
  uint32_t dwSignature; // 0xFEEF04BD
  uint32_t dwStrucVersion;
  uint32_t dwFileVersionMS;
  uint32_t dwFileVersionLS;
  uint32_t dwProductVersionMS;
  uint32_t dwProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// Bytes a caller must provide for GetFileVersionInfoA; 0 when the file has no version
// resource or cannot be read (last error says why). *handle is set to 0.
uint32_t GetFileVersionInfoSizeA(const std::string& fileName, uint32_t* handle);
// Copies the version resource into data (len bytes, as the size query said).
bool GetFileVersionInfoA(const std::string& fileName, uint32_t handle, uint32_t len, void* data);
// Looks up subBlock in a block filled by GetFileVersionInfoA; *buffer points into the
// block (text values as 8-bit ANSI text), *len is the value's length.
bool VerQueryValueA(const void* block, const std::string& subBlock, void** buffer, uint32_t* len);

} // namespace sys
