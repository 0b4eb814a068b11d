/*
 * Loads a placed library into the setup's own process, calls its DllRegisterServer and tells the
 * view how it went. The outcome goes to the log or the problem list and not back to the caller, so
 * a failed registration does not stop the install.
 */
#include "install/SelfRegister.h"

#include "install/InstallEngine.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Library.h"
#include "platform/sys/SysUtils.h"

namespace {

void CallRegisterServer(const std::string& targetPath, IInstallView& view) {
  sys::HMODULE library = sys::LoadLibraryA(targetPath);
  if (library == nullptr) {
    // Read at once, before another system call can replace the code.
    const uint32_t code = sys::GetLastError();
    // The emulated machine cannot load a Windows library at all: nothing failed there.
    if (code == sys::ERROR_CALL_NOT_IMPLEMENTED)
      view.Log("Not registered: " + targetPath + " is a Windows library, not loaded here");
    else
      view.Problem(targetPath + " was not registered: it cannot be loaded (" +
                   sys::SysErrorMessage(code) + ")");
    return;
  }
  auto entry =
      reinterpret_cast<sys::TDllRegisterServer>(sys::GetProcAddress(library, "DllRegisterServer"));
  if (entry == nullptr) {
    view.Log("Not registered: " + targetPath + " has no DllRegisterServer");
  } else {
    // The result is an HRESULT, so the sign decides: 0x80004005 is negative and a problem, while 1
    // (S_FALSE) still counts as registered.
    const int32_t result = entry();
    const std::string outcome =
        Format(" (DllRegisterServer returned 0x%08X)", static_cast<uint32_t>(result));
    if (result < 0)
      view.Problem(targetPath + " was not registered" + outcome);
    else
      view.Log("Registered " + targetPath + outcome);
  }
  // Reached with or without the entry point, so each successful load is paired with one release.
  sys::FreeLibrary(library);
}

} // namespace

void SelfRegister(const std::string& fileName, const std::string& targetPath, IInstallView& view) {
  // Both tests run on their own: a name like "tools.ocx.dll" registers twice.
  const std::string upper = UpperCase(fileName);
  if (upper.find(".OCX") != std::string::npos) CallRegisterServer(targetPath, view);
  if (upper.find(".DLL") != std::string::npos) CallRegisterServer(targetPath, view);
}
