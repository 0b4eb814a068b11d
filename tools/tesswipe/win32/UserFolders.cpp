// The Shell Folders values enumerated from the real registry; the profile from the
// environment Windows gives every process.
#include "UserFolders.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>

std::vector<std::string> ShellFolderPaths() {
  std::vector<std::string> paths;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return paths;
  std::vector<char> name(16384), data(32768);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size() - 1);
    DWORD type = 0;
    const LONG rc = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (rc == ERROR_MORE_DATA) continue; // too long to be a folder: passed over
    if (rc != ERROR_SUCCESS) break;      // the end (or a key that cannot be read on)
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    data[dataSize] = '\0';
    const std::string path(data.data());
    if (!path.empty()) paths.push_back(path);
  }
  RegCloseKey(key);
  return paths;
}

std::vector<std::string> ProfileFolders() {
  std::vector<std::string> folders;
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0')
    folders.push_back(profile);
  return folders;
}
