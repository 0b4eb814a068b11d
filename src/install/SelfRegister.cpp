#include "install/SelfRegister.h"

#include "install/InstallEngine.h"
#include "platform/sys/Library.h"
#include "platform/sys/SysUtils.h"

namespace {

void CallRegisterServer(const std::string& targetPath, IInstallView& view) {
  sys::HMODULE library = sys::LoadLibraryA(targetPath);
  if (library == nullptr) {
    view.Log("Not registered: " + targetPath + " cannot be loaded as a library");
    return;
  }
  auto entry =
      reinterpret_cast<sys::TDllRegisterServer>(sys::GetProcAddress(library, "DllRegisterServer"));
  if (entry == nullptr) {
    view.Log("Not registered: " + targetPath + " has no DllRegisterServer");
  } else {
    const int32_t result = entry();
    view.Log("Registered " + targetPath +
             Format(" (DllRegisterServer returned 0x%08X)", static_cast<uint32_t>(result)));
  }
  sys::FreeLibrary(library);
}

} // namespace

void SelfRegister(const std::string& fileName, const std::string& targetPath, IInstallView& view) {
  // Both tests run on their own: a name like "tools.ocx.dll" registers twice.
  const std::string upper = UpperCase(fileName);
  if (upper.find(".OCX") != std::string::npos) CallRegisterServer(targetPath, view);
  if (upper.find(".DLL") != std::string::npos) CallRegisterServer(targetPath, view);
}
