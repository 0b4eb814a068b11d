// The GUIDs of the shell link interfaces and the reference-counted object both
// targets build their shell link on.
#include "platform/sys/ShellLink.h"

#include "platform/sys/ShellLinkObject.h"

#include <cstring>

namespace sys {

// A bytewise comparison works because the fields (4 + 2 + 2 + 8 bytes) fill the struct without
// padding.
bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

const GUID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The result is nulled first, so a refused iid or a failed PrepareFile leaves null and takes no
// reference. IID_IUnknown is answered through the IShellLinkA base, as two bases carry an IUnknown
// and a client must get the same pointer each time.
HRESULT TShellLinkObject::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IShellLinkA) {
    *object = static_cast<IShellLinkA*>(this);
  } else if (iid == IID_IPersistFile) {
    const HRESULT hr = PrepareFile();
    if (Failed(hr)) return hr;
    *object = static_cast<IPersistFile*>(this);
  } else {
    return E_NOINTERFACE;
  }
  ++FReferences;
  return S_OK;
}

uint32_t TShellLinkObject::AddRef() {
  return ++FReferences;
}

uint32_t TShellLinkObject::Release() {
  // The count is kept in a local because the object's members are gone after the delete.
  const uint32_t left = --FReferences;
  if (left == 0) delete this;
  return left;
}

// A new object holds one reference: success raises it to 2 and Release leaves the caller's 1,
// while failure drops it to 0 and deletes the object.
HRESULT TShellLinkObject::HandOut(TShellLinkObject* created, const GUID& iid, void** object) {
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

} // namespace sys
