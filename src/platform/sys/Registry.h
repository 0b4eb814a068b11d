// The registry class the system uses: a root key, one current key opened with or
// without creating it, string values read and written. POSIX keeps the registry in a
// REGEDIT4 file in the machine root; Win32 uses the real registry.
#pragma once

#include "platform/sys/SysUtils.h"

#include <cstdint>
#include <string>

TESSALY_EXCEPTION_CLASS(ERegistryException, Exception);

#pragma push_macro("HKEY_CLASSES_ROOT")
#pragma push_macro("HKEY_CURRENT_USER")
#pragma push_macro("HKEY_LOCAL_MACHINE")
#pragma push_macro("HKEY_USERS")
#pragma push_macro("HKEY_CURRENT_CONFIG")
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef HKEY_USERS
#undef HKEY_CURRENT_CONFIG

namespace sys {

// The predefined root keys, with Windows' numbers.
enum : uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
  HKEY_USERS = 0x80000003u,
  HKEY_CURRENT_CONFIG = 0x80000005u,
};

// Key paths starting with "\" are taken from the root key, others from the current key.
// Names of keys and values are compared without regard to case.
class TRegistry {
public:
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  uint32_t RootKey() const { return FRootKey; }
  void SetRootKey(uint32_t rootKey); // closes the current key

  // Opens key (creating it and its parents when canCreate); false when it cannot.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // Creates key; raises ERegistryException "Failed to create key %s" when it cannot.
  bool CreateKey(const std::string& key);
  bool KeyExists(const std::string& key);
  // Deletes key with all its subkeys and values; false when it cannot.
  bool DeleteKey(const std::string& key);
  bool ValueExists(const std::string& name);
  // The string value (empty when missing); raises ERegistryException
  // "Invalid data type for '%s'" for a value that is no string.
  std::string ReadString(const std::string& name);
  // Raises ERegistryException "Failed to set data for '%s'" when it cannot write.
  void WriteString(const std::string& name, const std::string& value);
  // A DWORD value (REG_DWORD). ReadInteger raises ERegistryException "Invalid data type
  // for '%s'" for a value that is missing or no DWORD; WriteInteger raises "Failed to set
  // data for '%s'" when it cannot write.
  uint32_t ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, uint32_t value);
  // Deletes a value of the current key; false when there is none or it cannot.
  bool DeleteValue(const std::string& name);

  bool HasCurrentKey() const { return FOpen; }
  // The current key's path below the root key, without a leading backslash.
  const std::string& CurrentPath() const { return FCurrentPath; }

private:
  // The path below the root key that key names, seen from the current key.
  std::string Resolve(const std::string& key) const;
  // Makes the key at path (below the root key) the current one, closing the previous.
  void SetCurrentKey(void* handle, const std::string& path, bool readOnly);

  uint32_t FRootKey;
  bool FOpen = false;
  bool FReadOnly = false;
  std::string FCurrentPath;
  void* FHandle = nullptr; // the open key on Windows
};

// The name of a root key as the registry file writes it ("HKEY_LOCAL_MACHINE").
const char* RootKeyName(uint32_t rootKey);

} // namespace sys

#pragma pop_macro("HKEY_CLASSES_ROOT")
#pragma pop_macro("HKEY_CURRENT_USER")
#pragma pop_macro("HKEY_LOCAL_MACHINE")
#pragma pop_macro("HKEY_USERS")
#pragma pop_macro("HKEY_CURRENT_CONFIG")
