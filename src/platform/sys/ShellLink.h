// The shell link object (shortcuts) through its two interfaces, IShellLinkA (SetPath)
// and IPersistFile (Save), created with CoCreateInstance in a thread that called
// CoInitialize. POSIX writes real Shell Link (.lnk) files in the documented format.
#pragma once

#include <cstdint>
#include <string>

#pragma push_macro("S_OK")
#pragma push_macro("S_FALSE")
#pragma push_macro("E_NOTIMPL")
#pragma push_macro("E_NOINTERFACE")
#pragma push_macro("E_POINTER")
#pragma push_macro("E_FAIL")
#pragma push_macro("E_INVALIDARG")
#pragma push_macro("E_OUTOFMEMORY")
#pragma push_macro("REGDB_E_CLASSNOTREG")
#pragma push_macro("CO_E_NOTINITIALIZED")
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_FAIL
#undef E_INVALIDARG
#undef E_OUTOFMEMORY
#undef REGDB_E_CLASSNOTREG
#undef CO_E_NOTINITIALIZED

namespace sys {

using HRESULT = int32_t;

enum : HRESULT {
  S_OK = 0,
  S_FALSE = 1,
  E_NOTIMPL = static_cast<HRESULT>(0x80004001u),
  E_NOINTERFACE = static_cast<HRESULT>(0x80004002u),
  E_POINTER = static_cast<HRESULT>(0x80004003u),
  E_FAIL = static_cast<HRESULT>(0x80004005u),
  E_INVALIDARG = static_cast<HRESULT>(0x80070057u),
  E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
  REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u),
  CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u),
};
inline bool Succeeded(HRESULT hr) {
  return hr >= 0;
}
inline bool Failed(HRESULT hr) {
  return hr < 0;
}

enum : uint32_t { CLSCTX_INPROC_SERVER = 0x1 };

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);

extern const GUID CLSID_ShellLink; // {00021401-0000-0000-C000-000000000046}
extern const GUID IID_IUnknown;
extern const GUID IID_IShellLinkA;  // {000214EE-0000-0000-C000-000000000046}
extern const GUID IID_IPersistFile; // {0000010B-0000-0000-C000-000000000046}

class IUnknown {
public:
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~IUnknown() = default;
};

class IShellLinkA : public IUnknown {
public:
  virtual HRESULT SetPath(const char* file) = 0;
  // The target path (at most size - 1 characters and a NUL).
  virtual HRESULT GetPath(char* file, int32_t size) = 0;

protected:
  ~IShellLinkA() = default;
};

class IPersistFile : public IUnknown {
public:
  // Writes the link to fileName (UTF-16); remember makes it the object's current file.
  virtual HRESULT Save(const char16_t* fileName, bool remember) = 0;
  virtual HRESULT Load(const char16_t* fileName, uint32_t mode) = 0;

protected:
  ~IPersistFile() = default;
};

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t context, const GUID& iid,
                         void** object);

} // namespace sys

#pragma pop_macro("S_OK")
#pragma pop_macro("S_FALSE")
#pragma pop_macro("E_NOTIMPL")
#pragma pop_macro("E_NOINTERFACE")
#pragma pop_macro("E_POINTER")
#pragma pop_macro("E_FAIL")
#pragma pop_macro("E_INVALIDARG")
#pragma pop_macro("E_OUTOFMEMORY")
#pragma pop_macro("REGDB_E_CLASSNOTREG")
#pragma pop_macro("CO_E_NOTINITIALIZED")
