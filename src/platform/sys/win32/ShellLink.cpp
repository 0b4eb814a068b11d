#include "platform/sys/ShellLink.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace sys {
namespace {

// Our interfaces over the system's shell link object.
class TShellLinkAdapter final : public IShellLinkA, public IPersistFile {
public:
  explicit TShellLinkAdapter(::IShellLinkA* link) : FLink(link) {}

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IShellLinkA) {
      *object = static_cast<IShellLinkA*>(this);
    } else if (iid == IID_IPersistFile) {
      if (FFile == nullptr) {
        const HRESULT hr =
            FLink->QueryInterface(::IID_IPersistFile, reinterpret_cast<void**>(&FFile));
        if (FAILED(hr)) return hr;
      }
      *object = static_cast<IPersistFile*>(this);
    } else {
      return E_NOINTERFACE;
    }
    ++FReferences;
    return S_OK;
  }
  uint32_t AddRef() override { return ++FReferences; }
  uint32_t Release() override {
    const uint32_t left = --FReferences;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetPath(const char* file) override { return FLink->SetPath(file); }
  HRESULT GetPath(char* file, int32_t size) override {
    return FLink->GetPath(file, size, nullptr, 0);
  }
  HRESULT Save(const char16_t* fileName, bool remember) override {
    return FFile->Save(reinterpret_cast<LPCOLESTR>(fileName), remember ? TRUE : FALSE);
  }
  HRESULT Load(const char16_t* fileName, uint32_t mode) override {
    return FFile->Load(reinterpret_cast<LPCOLESTR>(fileName), mode);
  }

private:
  ~TShellLinkAdapter() {
    if (FFile != nullptr) FFile->Release();
    FLink->Release();
  }
  ::IShellLinkA* FLink;
  ::IPersistFile* FFile = nullptr;
  uint32_t FReferences = 1;
};

} // namespace

HRESULT CoInitialize(void* reserved) {
  return ::CoInitialize(reserved);
}

void CoUninitialize() {
  ::CoUninitialize();
}

HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t context, const GUID& iid,
                         void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_ShellLink) || outer != nullptr) return REGDB_E_CLASSNOTREG;
  ::IShellLinkA* link = nullptr;
  const HRESULT hr = ::CoCreateInstance(::CLSID_ShellLink, nullptr, context, ::IID_IShellLinkA,
                                        reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  auto* adapter = new TShellLinkAdapter(link);
  const HRESULT q = static_cast<IShellLinkA*>(adapter)->QueryInterface(iid, object);
  static_cast<IShellLinkA*>(adapter)->Release();
  return q;
}

} // namespace sys
