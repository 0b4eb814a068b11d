// The registry class over the emulated machine's registry file.
#include "platform/sys/Registry.h"

#include "platform/sys/LastError.h"
#include "platform/sys/posix/RegistryFile.h"

namespace sys {
namespace {

// Key paths below a root: components separated by single backslashes.
bool ValidPath(const std::string& path) {
  // An empty path is valid and means the root key itself. "Software\\Demo" with one separator
  // passes; a doubled or trailing backslash would name a key with an empty component.
  return path.find("\\\\") == std::string::npos && (path.empty() || path.back() != '\\');
}

// A known root key and a well-formed path below it.
bool Addressable(uint32_t root, const std::string& path) {
  // RootKeyName gives an empty text for a root it does not know.
  return *RootKeyName(root) != 0 && ValidPath(path);
}

// Joins root and path into the form TRegistryData uses for its keys, such as
// HKEY_CURRENT_USER\Software. An empty path must not leave a trailing backslash.
std::string Full(uint32_t root, const std::string& path) {
  return path.empty() ? std::string(RootKeyName(root))
                      : std::string(RootKeyName(root)) + "\\" + path;
}

// Sets a value of the current key (an existing value keeps its name's spelling); raises
// "Failed to set data for '%s'" when the key is not writable or gone.
void SetValue(bool writable, uint32_t root, const std::string& path,
              const registry::TValue& value) {
  const auto fail = [&] {
    return ERegistryException(Format("Failed to set data for '%s'", value.Name.c_str()));
  };
  if (!writable || registry::IsReadOnlyRoot(root)) throw fail();
  const std::string full = Full(root, path);
  // Carries the reason out of the callback, since the exception is raised after Update has
  // returned.
  bool found = true;
  // The key is looked up again inside Update, on data read under the lock, because another process
  // may have changed the file since OpenKey. Returning false from the callback leaves the file
  // unwritten.
  registry::Update([&](registry::TRegistryData& d) {
    registry::TKey* key = d.Find(full);
    if (key == nullptr) {
      found = false; // deleted by someone else since it was opened
      return false;
    }
    if (registry::TValue* old = key->Find(value.Name)) {
      old->IsString = value.IsString;
      old->Data = value.Data;
    } else {
      key->Values.push_back(value);
    }
    return true;
  });
  if (!found) throw fail();
}

} // namespace

// Opens a key for reading and writing and makes it the current one. On failure the last error is
// set and the current key stays as it was.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const std::string path = Resolve(key);
  if (!Addressable(FRootKey, path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Opening for change (as this class always does) needs write access to the root.
  if (registry::IsReadOnlyRoot(FRootKey)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::string full = Full(FRootKey, path);
  bool exists = registry::Load().Exists(full);
  // A root key exists without being stored, so an empty path never needs creating. Another process
  // may create the key between the check and the Update; Create then finds it and keeps its
  // values.
  if (!exists && canCreate && !path.empty()) {
    registry::Update([&](registry::TRegistryData& d) {
      d.Create(full);
      return true;
    });
    exists = true;
  }
  if (!exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  SetCurrentKey(nullptr, path, false);
  return true;
}

// Works on a write-protected root too, as it does not ask IsReadOnlyRoot. The true passed to
// SetCurrentKey marks the key read-only, which makes later writes fail.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (!Addressable(FRootKey, path) || !registry::Load().Exists(Full(FRootKey, path))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  SetCurrentKey(nullptr, path, true);
  return true;
}

void TRegistry::CloseKey() {
  FOpen = false;
  FReadOnly = false;
  FCurrentPath.clear();
}

// Raises an exception where OpenKey would return false. A key that already exists counts as
// success, and the file is not rewritten for it. The current key does not change.
bool TRegistry::CreateKey(const std::string& key) {
  const std::string path = Resolve(key);
  if (path.empty() || !Addressable(FRootKey, path) || registry::IsReadOnlyRoot(FRootKey))
    throw ERegistryException(Format("Failed to create key %s", key.c_str()));
  const std::string full = Full(FRootKey, path);
  registry::Update([&](registry::TRegistryData& d) {
    if (d.Exists(full)) return false;
    d.Create(full);
    return true;
  });
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  const std::string path = Resolve(key);
  return Addressable(FRootKey, path) && registry::Load().Exists(Full(FRootKey, path));
}

// Removes the key with its subkeys and values. An empty path is refused, so a whole root cannot be
// deleted; a missing key gives false and no write.
bool TRegistry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  if (path.empty() || !Addressable(FRootKey, path) || registry::IsReadOnlyRoot(FRootKey))
    return false;
  const std::string full = Full(FRootKey, path);
  return registry::Update([&](registry::TRegistryData& d) { return d.Delete(full); });
}

bool TRegistry::ValueExists(const std::string& name) {
  if (!FOpen) return false;
  // Every read loads the file afresh, so changes by other processes are seen. The key pointer
  // leads into this local copy and is valid just as long as data lives.
  registry::TRegistryData data = registry::Load();
  registry::TKey* key = data.Find(Full(FRootKey, FCurrentPath));
  return key != nullptr && key->Find(name) != nullptr;
}

// A closed key, a missing key and a missing value all read as an empty string; a value of another
// type raises an exception.
std::string TRegistry::ReadString(const std::string& name) {
  if (!FOpen) return std::string();
  registry::TRegistryData data = registry::Load();
  registry::TKey* key = data.Find(Full(FRootKey, FCurrentPath));
  const registry::TValue* value = key == nullptr ? nullptr : key->Find(name);
  if (value == nullptr) return std::string();
  if (!value->IsString)
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  return value->Data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  SetValue(FOpen && !FReadOnly, FRootKey, FCurrentPath, {name, true, value});
}

// Unlike ReadString there is no neutral result: a closed key, a missing value and data that is not
// a number all raise the same exception.
uint32_t TRegistry::ReadInteger(const std::string& name) {
  uint32_t number = 0;
  if (FOpen) {
    registry::TRegistryData data = registry::Load();
    registry::TKey* key = data.Find(Full(FRootKey, FCurrentPath));
    const registry::TValue* value = key == nullptr ? nullptr : key->Find(name);
    if (value != nullptr && registry::DwordOf(*value, number)) return number;
  }
  throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
}

void TRegistry::WriteInteger(const std::string& name, uint32_t value) {
  SetValue(FOpen && !FReadOnly, FRootKey, FCurrentPath, registry::DwordValue(name, value));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!FOpen || FReadOnly || registry::IsReadOnlyRoot(FRootKey)) return false;
  const std::string full = Full(FRootKey, FCurrentPath);
  return registry::Update([&](registry::TRegistryData& d) {
    registry::TKey* key = d.Find(full);
    if (key == nullptr) return false;
    for (auto it = key->Values.begin(); it != key->Values.end(); ++it) {
      // Names match without regard to case. The erase invalidates the iterator, so the loop must
      // end here.
      if (SameText(it->Name, name)) {
        key->Values.erase(it);
        return true;
      }
    }
    return false;
  });
}

} // namespace sys
