// The emulated machine keeps the registry in one file: the Shell Folders key's values are
// read from it whole, since the registry class looks values up by name only.
#include "UserFolders.h"

#include "platform/sys/Machine.h"
#include "platform/sys/posix/RegistryFile.h"

#include <cstdlib>

std::vector<std::string> ShellFolderPaths() {
  std::vector<std::string> paths;
  try {
    sys::registry::TRegistryData data = sys::registry::Load();
    const sys::registry::TKey* key = data.Find(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    if (key == nullptr) return paths;
    for (const sys::registry::TValue& value : key->Values)
      if (value.IsString && !value.Data.empty()) paths.push_back(value.Data);
  } catch (const std::exception&) {
    // A damaged registry file names no folder; the fixed guards still hold.
  }
  return paths;
}

std::vector<std::string> ProfileFolders() {
  std::vector<std::string> folders;
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0')
    folders.push_back(profile);
  // The host user's home is reachable through drive Z:.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    folders.push_back(sys::WindowsPath(home));
  return folders;
}
