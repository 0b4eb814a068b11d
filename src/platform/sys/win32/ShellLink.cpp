/*
 * Creates the system's shell link and wraps it in the program's own interface. CoCreateInstance
 * asks for the ANSI link, gives it to an adapter and passes that to HandOut with the requested
 * interface id. Path calls go to the link itself, while Save and Load use its file interface,
 * which PrepareFile has to fetch first.
 */
#include "platform/sys/ShellLink.h"

#include "platform/sys/ShellLinkObject.h"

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
class TShellLinkAdapter final : public TShellLinkObject {
public:
  explicit TShellLinkAdapter(::IShellLinkA* link) : FLink(link) {}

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
  HRESULT PrepareFile() override {
    if (FFile != nullptr) return S_OK;
    return FLink->QueryInterface(::IID_IPersistFile, reinterpret_cast<void**>(&FFile));
  }
  // Releases the file interface only if it was ever fetched, then the link whose reference the
  // constructor took over.
  ~TShellLinkAdapter() override {
    if (FFile != nullptr) FFile->Release();
    FLink->Release();
  }
  ::IShellLinkA* FLink;
  ::IPersistFile* FFile = nullptr;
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
  // Aggregation is refused with the same code as an unknown class, before the system is asked.
  if (!(clsid == CLSID_ShellLink) || outer != nullptr) return REGDB_E_CLASSNOTREG;
  ::IShellLinkA* link = nullptr;
  const HRESULT hr = ::CoCreateInstance(::CLSID_ShellLink, nullptr, context, ::IID_IShellLinkA,
                                        reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  return TShellLinkObject::HandOut(new TShellLinkAdapter(link), iid, object);
}

} // namespace sys
