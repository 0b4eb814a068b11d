// File-system services over the Win32 API.
#include "platform/sys/FileSystem.h"

#include "platform/sys/win32/FileTimes.h"

#include <vector>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {
namespace {

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

// Fills data as a side effect, so callers can take the size or time from the same query. A missing
// path and a folder both give false.
bool IsFile(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return IsFile(path, data);
}

bool DirectoryExists(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit included, so a missing path
  // would pass the second test alone.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectoryA(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveDirectoryA(const std::string& path) {
  return ::RemoveDirectoryA(path.c_str()) != 0;
}

bool DeleteFileA(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists) {
  return ::CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

// Windows keeps a moved file's security and creation time, which a copy would not take
// over: the caller copies.
bool MoveFileAsCopyA(const std::string&, const std::string&, bool*) {
  return false;
}

bool MoveFileA(const std::string& from, const std::string& to) {
  // Fails when the target already exists; MoveFileReplacingA is the variant that overwrites.
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool MoveFileReplacingA(const std::string& from, const std::string& to) {
  // MOVEFILE_COPY_ALLOWED is not given, so moving to another volume fails instead of turning into
  // a copy.
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

uint32_t GetFileAttributesA(const std::string& path) {
  // The leading :: matters: without it the name would find this very function, and the const char*
  // would convert to a string and recurse forever.
  return ::GetFileAttributesA(path.c_str());
}

bool SetFileAttributesA(const std::string& path, uint32_t attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != 0;
}

int64_t GetFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!IsFile(path, data)) return -1;
  // Widen before shifting, as a 32-bit shift of a DWORD would lose the high half. High 1 and low 5
  // give 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int32_t FileAge(const std::string& path) {
  TDateTime t;
  // A missing file, a folder and a time that can't be converted all give -1.
  if (!FileAgeDateTime(path, t)) return -1;
  return DateTimeToFileDate(t);
}

bool FileAgeDateTime(const std::string& path, TDateTime& out) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return IsFile(path, data) && LocalDateTime(data.ftLastWriteTime, out);
}

bool FileSetDate(const std::string& path, int32_t dosDateTime) {
  FILETIME utc;
  if (!UtcFileTime(dosDateTime, utc)) return false;
  // Without FILE_FLAG_BACKUP_SEMANTICS this can't open a folder, so dates are set on files alone.
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::SetFileTime(h, nullptr, nullptr, &utc) != 0;
  ::CloseHandle(h);
  return ok;
}

std::string GetCurrentDir() {
  // Asked with no buffer, the call returns the size including the final zero; the filling call
  // returns the length without it. For "C:\TEMP" these are 8 and 7.
  const DWORD n = ::GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return std::string();
  std::vector<char> buf(n + 1);
  const DWORD len = ::GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  return std::string(buf.data(), len);
}

bool SetCurrentDir(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) != 0;
}

uint32_t GetDriveTypeA(const std::string& rootPath) {
  // A null root makes Windows use the root of the current directory, which an empty string would
  // not.
  return ::GetDriveTypeA(rootPath.empty() ? nullptr : rootPath.c_str());
}

bool GetVolumeLabel(const std::string& rootPath, std::string& label) {
  char name[MAX_PATH + 1] = {};
  // On failure, such as a drive without a medium, label keeps its old value. An unnamed volume
  // succeeds with an empty label.
  if (!::GetVolumeInformationA(rootPath.empty() ? nullptr : rootPath.c_str(), name, sizeof name,
                               nullptr, nullptr, nullptr, nullptr, 0))
    return false;
  label = name;
  return true;
}

std::string OemToCharA(const std::string& oem) {
  // The API stops at a zero byte; convert around embedded zeros.
  std::string out = oem;
  size_t start = 0;
  // For "ab", a zero and "cd", the pieces are 0 to 2 and 3 to 5. The zero at 2 is stepped over and
  // stays in place.
  while (start < out.size()) {
    size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) {
      std::string piece = out.substr(start, end - start);
      ::OemToCharA(piece.c_str(), piece.data());
      // The piece keeps its size through the conversion, so later offsets in out still hold.
      out.replace(start, end - start, piece);
    }
    start = end + 1;
  }
  return out;
}

void OemToCharA(const char* src, char* dst) {
  ::OemToCharA(src, dst);
}

std::string GetTempFolder() {
  char buf[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathA(sizeof buf, buf);
  // A result above MAX_PATH is the size that would have been needed, not a length written.
  // Rejecting 0 also keeps back() below off an empty string.
  if (n == 0 || n > MAX_PATH) return std::string();
  std::string path(buf, n);
  if (path.back() != '\\') path += '\\';
  return path;
}

} // namespace sys
