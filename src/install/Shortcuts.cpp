#include "install/Shortcuts.h"

#include "install/InstallEngine.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/WideString.h"

namespace {

void OleCheck(sys::HRESULT hr) {
  if (sys::Failed(hr)) throw EOleSysError(sys::SysErrorMessage(static_cast<uint32_t>(hr)));
}

// Holds one interface reference and gives it up however the routine is left.
template <typename I> class TInterfaceRef {
public:
  TInterfaceRef() = default;
  ~TInterfaceRef() {
    if (FObject != nullptr) FObject->Release();
  }
  TInterfaceRef(const TInterfaceRef&) = delete;
  TInterfaceRef& operator=(const TInterfaceRef&) = delete;
  I* operator->() const { return FObject; }
  void** Out() { return reinterpret_cast<void**>(&FObject); }

private:
  I* FObject = nullptr;
};

} // namespace

std::string GetShellFolder(const std::string& folderKind) {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_CURRENT_USER);
  // Reading is all this needs; write access to the user's key is not asked for.
  if (!registry.OpenKeyReadOnly(ShellFoldersKey))
    throw ERegistryException(Format("Folder key \"%s\" not found", ShellFoldersKey));
  const std::string folder = registry.ReadString(folderKind);
  if (folder.empty())
    throw ERegistryException(Format("\"%s\" item not found in registry", folderKind.c_str()));
  registry.CloseKey();
  return folder;
}

void CreateShortcut(const std::string& targetPath, const std::string& subfolderName,
                    const std::string& folderKind, const std::string& linkName,
                    IInstallView& view) {
  TInterfaceRef<sys::IShellLinkA> link;
  OleCheck(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                 sys::IID_IShellLinkA, link.Out()));
  TInterfaceRef<sys::IPersistFile> file;
  OleCheck(link->QueryInterface(sys::IID_IPersistFile, file.Out()));
  OleCheck(link->SetPath(targetPath.c_str()));

  // The comparison is exact: 'startup' still gets the application's subfolder.
  const std::string subfolder = folderKind == "Startup" ? std::string() : subfolderName;
  if (folderKind != "Startup") {
    if (!sys::DirectoryExists(GetShellFolder(folderKind) + "\\" + subfolder))
      sys::ForceDirectories(GetShellFolder(folderKind) + "\\" + subfolder);
  }
  std::string linkPath = GetShellFolder(folderKind) + "\\";
  if (!subfolder.empty()) linkPath += subfolder + "\\";
  linkPath += linkName + ".lnk";

  const sys::HRESULT saved = file->Save(sys::StringToOleStr(linkPath).c_str(), true);
  if (sys::Succeeded(saved))
    view.Log("Shortcut " + linkPath + " to " + targetPath);
  else
    view.Problem("The shortcut " + linkPath +
                 " was not saved: " + sys::SysErrorMessage(static_cast<uint32_t>(saved)));
}

void CreateShortcuts(const TSetupSettings& settings, IInstallView& view) {
  const TStringList& lines = settings.ScriptLines;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    if (!IsLineOf(lines[i], ScriptKey::AddTarget)) continue;
    const std::string rest = ScriptValue(lines[i], ScriptKey::AddTarget);
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) continue;
    // Everything after the first comma is the name, further commas included.
    CreateShortcut(view.DestinationCaption() + "\\" + rest.substr(0, comma), settings.AppName,
                   settings.ShortcutFolder, rest.substr(comma + 1), view);
    view.SetOperation("Creating Folders and Icons");
  }
}
