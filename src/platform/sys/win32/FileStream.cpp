// File streams over Win32 file handles; sharing is enforced by the system.
#include "platform/sys/Classes.h"

#include "platform/sys/win32/FileTimes.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Sharing sits in bits 4 to 7 of the mode, apart from the access in the lowest two. The result
// lists what others may still do, so denying writes becomes permission to read.
DWORD ShareFlags(uint16_t mode) {
  switch (mode & 0x00F0) {
  case fmShareDenyWrite:
    return FILE_SHARE_READ;
  case fmShareDenyRead:
    return FILE_SHARE_WRITE;
  case fmShareDenyNone:
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
  default: // compatibility and exclusive
    return 0;
  }
}

HANDLE H(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
  HANDLE h = INVALID_HANDLE_VALUE;
  // All bits of fmCreate must be set, since a mode that shares just some of them is an ordinary
  // open.
  if ((mode & fmCreate) == fmCreate) {
    h = ::CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, ShareFlags(mode), nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw EFCreateError(Format("Cannot create file %s", fileName.c_str()));
    FWritable = true;
  } else {
    static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    const int access = mode & 0x0003;
    // The two access bits can also hold 3, which has no table entry. The handle then stays invalid
    // and the open error below is thrown.
    if (access <= 2)
      h = ::CreateFileA(fileName.c_str(), kAccess[access], ShareFlags(mode), nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw EFOpenError(Format("Cannot open file %s", fileName.c_str()));
    FWritable = access != fmOpenRead;
  }
  FHandle = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() {
  // INVALID_HANDLE_VALUE is -1 as an integer.
  if (FHandle != -1) ::CloseHandle(H(FHandle));
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  // A negative count would turn into a huge DWORD.
  if (count <= 0) return 0;
  DWORD done = 0;
  // A failed read returns 0, just like the end of the file, so callers can't tell them apart by
  // the result.
  if (!::ReadFile(H(FHandle), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DWORD done = 0;
  if (!::WriteFile(H(FHandle), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

// Returns the new position from the start of the file, or -1 on failure. An unknown origin counts
// from the start.
int64_t TFileStream::Seek(int64_t offset, int origin) {
  DWORD method = FILE_BEGIN;
  if (origin == soFromCurrent) method = FILE_CURRENT;
  if (origin == soFromEnd) method = FILE_END;
  LARGE_INTEGER dist, pos;
  dist.QuadPart = offset;
  if (!::SetFilePointerEx(H(FHandle), dist, &pos, method)) return -1;
  return pos.QuadPart;
}

int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(H(FHandle), &size)) return -1;
  return size.QuadPart;
}

TDateTime TFileStream::LastWriteTime() {
  FILETIME ft;
  TDateTime local = 0;
  // The null arguments skip the creation and access times. A result of 0 stands for a time that
  // could not be read or converted.
  if (!::GetFileTime(H(FHandle), nullptr, nullptr, &ft) || !sys::LocalDateTime(ft, local)) return 0;
  return local;
}

bool TFileStream::SetLastWriteTime(int32_t dosDateTime) {
  FILETIME utc;
  // Converting first means an invalid date leaves the file's time alone.
  if (!sys::UtcFileTime(dosDateTime, utc)) return false;
  return ::SetFileTime(H(FHandle), nullptr, nullptr, &utc) != 0;
}

bool TFileStream::FlushToDisk() {
  return ::FlushFileBuffers(H(FHandle)) != 0;
}

bool TFileStream::SetAttributes(uint32_t attributes) {
  FILE_BASIC_INFO info{}; // times of zero stay as they are
  // Zero attributes would also mean "no change" to this call, so clearing them takes
  // FILE_ATTRIBUTE_NORMAL.
  info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(H(FHandle), FileBasicInfo, &info, sizeof info) != 0;
}
