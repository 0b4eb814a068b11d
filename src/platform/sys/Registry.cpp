// The parts of the registry class that do not depend on where the keys are kept.
#include "platform/sys/Registry.h"

namespace sys {

const char* RootKeyName(uint32_t rootKey) {
  switch (rootKey) {
  case HKEY_CLASSES_ROOT:
    return "HKEY_CLASSES_ROOT";
  case HKEY_CURRENT_USER:
    return "HKEY_CURRENT_USER";
  case HKEY_LOCAL_MACHINE:
    return "HKEY_LOCAL_MACHINE";
  case HKEY_USERS:
    return "HKEY_USERS";
  case HKEY_CURRENT_CONFIG:
    return "HKEY_CURRENT_CONFIG";
  default:
    return "";
  }
}

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() {
  CloseKey();
}

// The key goes before the root changes, because an open handle and FCurrentPath belong to the old
// root.
void TRegistry::SetRootKey(uint32_t rootKey) {
  CloseKey();
  FRootKey = rootKey;
}

// With "Software\App" current, "Sub" gives "Software\App\Sub", "" gives "Software\App" and "\Sub"
// gives "Sub". When the current key is the root itself, its empty path is not joined, so no
// leading backslash appears.
std::string TRegistry::Resolve(const std::string& key) const {
  const bool relative = key.empty() || key[0] != '\\';
  std::string path = relative ? key : key.substr(1);
  if (relative && FOpen && !FCurrentPath.empty())
    path = path.empty() ? FCurrentPath : FCurrentPath + "\\" + path;
  return path;
}

// CloseKey runs first, while FHandle still holds the previous key.
void TRegistry::SetCurrentKey(void* handle, const std::string& path, bool readOnly) {
  CloseKey();
  FHandle = handle;
  FOpen = true;
  FReadOnly = readOnly;
  FCurrentPath = path;
}

} // namespace sys
