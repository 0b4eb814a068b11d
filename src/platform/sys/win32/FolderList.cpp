/*
 * Lists a folder's entries in sorted order and names the drives present. Both work from a fresh
 * query to Windows and keep no state.
 */
#include "platform/sys/FolderList.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

bool ListFolder(const std::string& path, std::vector<TFolderEntry>& entries) {
  entries.clear();
  std::string pattern = path;
  // A bare "C:" becomes "C:*", which lists that drive's current folder; adding a backslash would
  // list its root instead.
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != ':')) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA(pattern.c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entries at all, not even "." and "..".
    const DWORD attrs = GetFileAttributesA(path.c_str());
    // False is left for a path that is missing or not a folder.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  }
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    TFolderEntry entry;
    entry.Name = name;
    entry.Folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!entry.Folder)
      entry.Size =
          static_cast<int64_t>((static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
    entries.push_back(std::move(entry));
  } while (FindNextFileA(f, &fd));
  FindClose(f);
  SortEntries(entries);
  return true;
}

std::vector<char> DriveLetters() {
  std::vector<char> drives;
  const DWORD mask = GetLogicalDrives();
  // Bit 0 is drive A, so a mask of 12 (bits 2 and 3) gives C and D.
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) drives.push_back(static_cast<char>('A' + i));
  return drives;
}

} // namespace sys
