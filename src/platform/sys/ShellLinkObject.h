// The base of both shell link objects: one object behind IShellLinkA and IPersistFile,
// with counted references; the target's implementation supplies the link itself.
#pragma once

#include "platform/sys/ShellLink.h"

namespace sys {

class TShellLinkObject : public IShellLinkA, public IPersistFile {
public:
  HRESULT QueryInterface(const GUID& iid, void** object) final;
  uint32_t AddRef() final;
  uint32_t Release() final;

  // Hands the interface iid of a new object (one reference, given up here) to object.
  static HRESULT HandOut(TShellLinkObject* created, const GUID& iid, void** object);

protected:
  virtual ~TShellLinkObject() = default;
  // Called before IPersistFile is handed out; a failure is returned to the caller.
  virtual HRESULT PrepareFile() { return S_OK; }

private:
  uint32_t FReferences = 1;
};

} // namespace sys
