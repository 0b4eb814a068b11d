/*
 * Lists the files and subfolders of a folder by a wildcard search, sorted without regard to case.
 * A search that cannot start gives the same empty list as a folder without entries.
 */
#include "FolderEntries.h"

#include "platform/sys/SysUtils.h"

#include <windows.h>

#include <algorithm>

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE h = ::FindFirstFileA((IncludeTrailingBackslash(folder) + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return names;
}
