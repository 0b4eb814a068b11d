// The emulated registry's storage: one REGEDIT4 text file in the machine root
// (<root>/registry.reg), read whole and rewritten atomically under a lock file.
// A new machine's file is seeded with the per-user shell folders and the uninstall key.
// Root keys listed one per line in <root>/registry.readonly refuse every change, as
// HKEY_LOCAL_MACHINE does for a user without administrator rights.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sys::registry {

struct TValue {
  std::string Name; // "" is the key's default value (@)
  bool IsString = true;
  std::string Data; // the text of a string; otherwise the file's text after "=" (dword:, hex:)
};

struct TKey {
  std::string Path; // full path with the root's name, in the case it was created with
  std::vector<TValue> Values;
  TValue* Find(const std::string& name);
};

// A REG_DWORD value as regedit writes it: dword: and eight lower-case hex digits.
TValue DwordValue(const std::string& name, uint32_t number);
// The number of a REG_DWORD value (dword:, or hex(4): with four bytes, least significant
// first); false for a value of any other type.
bool DwordOf(const TValue& value, uint32_t& number);

class TRegistryData {
public:
  // Full paths ("HKEY_CURRENT_USER\Software"); root keys always exist.
  bool Exists(const std::string& path) const;
  TKey* Find(const std::string& path);
  TKey& Create(const std::string& path); // with its parents
  bool Delete(const std::string& path);  // with its subkeys; false when missing

  // Raises ERegistryException naming the file and the line for a damaged file.
  void Parse(const std::string& text, const std::string& fileName);
  std::string Serialize() const;

private:
  std::map<std::string, TKey> FKeys; // by upper-cased path
};

std::string RegistryFileName(); // host path

// The current content; seeds a missing file first.
TRegistryData Load();
// Reads, lets change modify and writes back atomically, all under the exclusive lock.
// change returns false to write nothing.
template <class F> bool Update(F change);
bool UpdateWith(bool (*change)(TRegistryData&, void*), void* context);
template <class F> bool Update(F change) {
  return UpdateWith([](TRegistryData& d, void* c) { return (*static_cast<F*>(c))(d); }, &change);
}

// True when changes under the root key are refused on this machine.
bool IsReadOnlyRoot(uint32_t rootKey);

// Called after the new file is written and synced, before it replaces the old one
// (tests simulate a crash there).
void SetBeforeReplaceHook(void (*hook)());

} // namespace sys::registry
