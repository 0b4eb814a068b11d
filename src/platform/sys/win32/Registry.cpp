// The registry class over the real Windows registry.
#include "platform/sys/Registry.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace sys {
namespace {

// The signed step makes the widening copy the top bit: 0x80000002 becomes 0xFFFFFFFF80000002 in a
// 64-bit handle, not 0x0000000080000002.
HKEY RootHandle(uint32_t root) {
  // The predefined keys are these numbers, sign-extended to a handle.
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
}

// Reports a failed registry call the Win32 way.
bool Fail(LONG rc) {
  ::SetLastError(static_cast<DWORD>(rc));
  // The fixed result lets callers write "return Fail(rc)". Registry calls return their error
  // instead of setting the last error, so it has to be stored here.
  return false;
}

// Drops all trailing backslashes, so "Software\App\" is remembered as "Software\App". A path of
// nothing but backslashes becomes empty.
std::string Trim(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\')
    p.pop_back();
  return p;
}

} // namespace

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const std::string path = Resolve(key);
  HKEY handle = nullptr;
  LONG rc;
  // An empty path is the root key itself, which can be opened but not created, so it takes this
  // branch even with canCreate.
  if (!canCreate || path.empty()) {
    // Full access is requested, so a key the user may just read fails to open here;
    // OpenKeyReadOnly is for those.
    rc = RegOpenKeyExA(RootHandle(FRootKey), path.c_str(), 0, KEY_ALL_ACCESS, &handle);
  } else {
    rc = RegCreateKeyExA(RootHandle(FRootKey), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  }
  // Leaving before SetCurrentKey means a failed open does not replace the current key.
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetCurrentKey(handle, Trim(path), false);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  HKEY handle = nullptr;
  const LONG rc = RegOpenKeyExA(RootHandle(FRootKey), path.c_str(), 0, KEY_READ, &handle);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetCurrentKey(handle, Trim(path), true);
  return true;
}

void TRegistry::CloseKey() {
  // The null test lets this run again on a closed registry. The root key choice is kept, so
  // another key can be opened under it.
  if (FHandle != nullptr) RegCloseKey(static_cast<HKEY>(FHandle));
  FHandle = nullptr;
  FOpen = false;
  FReadOnly = false;
  FCurrentPath.clear();
}

// Creates the key without making it current, and closes its handle at once. A key that already
// exists counts as success. Failure throws, unlike in OpenKey, so the result is never false.
bool TRegistry::CreateKey(const std::string& key) {
  const std::string path = Resolve(key);
  HKEY handle = nullptr;
  const LONG rc = path.empty() ? ERROR_INVALID_PARAMETER
                               : RegCreateKeyExA(RootHandle(FRootKey), path.c_str(), 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                                 &handle, nullptr);
  if (rc != ERROR_SUCCESS) throw ERegistryException(Format("Failed to create key %s", key.c_str()));
  RegCloseKey(handle);
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  const std::string path = Resolve(key);
  HKEY handle = nullptr;
  // Asks for very little access, so keys that OpenKey could not open may still be found. A key
  // that refuses even this is reported as missing.
  if (RegOpenKeyExA(RootHandle(FRootKey), path.c_str(), 0, STANDARD_RIGHTS_READ, &handle) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  // An empty path would aim the deletion at the root key, and RegDeleteTreeA removes everything
  // below the key it is given.
  if (path.empty()) return false;
  return RegDeleteTreeA(RootHandle(FRootKey), path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
  if (!FOpen) return false;
  // With no type or data pointers the call tests for presence alone, whatever the value's type.
  return RegQueryValueExA(static_cast<HKEY>(FHandle), name.c_str(), nullptr, nullptr, nullptr,
                          nullptr) == ERROR_SUCCESS;
}

// A closed key or a missing value gives an empty string, while a value that is not text throws.
// REG_EXPAND_SZ text comes back with its %variables% unexpanded.
std::string TRegistry::ReadString(const std::string& name) {
  if (!FOpen) return std::string();
  DWORD type = 0, size = 0;
  // The first call passes no buffer and learns the type and the size in bytes.
  if (RegQueryValueExA(static_cast<HKEY>(FHandle), name.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::string();
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  // Stored text need not end in a zero. The extra zeroed byte ends it: "abc" stored as 3 bytes
  // gets a buffer of 4.
  std::vector<char> data(size + 1, 0);
  if (RegQueryValueExA(static_cast<HKEY>(FHandle), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
  // The text ends at the first zero, so a terminator that was stored is not counted in.
  return std::string(data.data());
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // A closed key is turned into an error code so that it ends in the same exception as a failed
  // write.
  const LONG rc = !FOpen ? ERROR_INVALID_HANDLE
                         : RegSetValueExA(static_cast<HKEY>(FHandle), name.c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>(value.size() + 1));
  if (rc != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

uint32_t TRegistry::ReadInteger(const std::string& name) {
  // size goes in as the room available and comes back as the bytes stored, which the last test
  // checks.
  DWORD type = REG_NONE, number = 0, size = sizeof(number);
  // A longer value of another type answers ERROR_MORE_DATA: no DWORD either way.
  if (!FOpen ||
      RegQueryValueExA(static_cast<HKEY>(FHandle), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(number))
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  return number;
}

void TRegistry::WriteInteger(const std::string& name, uint32_t value) {
  const DWORD number = value;
  const LONG rc = !FOpen ? ERROR_INVALID_HANDLE
                         : RegSetValueExA(static_cast<HKEY>(FHandle), name.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&number), sizeof(number));
  if (rc != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!FOpen) return false;
  const LONG rc = RegDeleteValueA(static_cast<HKEY>(FHandle), name.c_str());
  // A missing value returns false with the reason in the last error. The closed-key return above
  // sets none.
  return rc == ERROR_SUCCESS || Fail(rc);
}

} // namespace sys
