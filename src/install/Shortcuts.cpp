/*
 * Creates the install's shortcuts through the shell's COM link object and reads back the target of
 * an existing link. CreateShortcuts walks the plan; for each entry CreateShortcut sets the target,
 * looks up the shell folder, makes the subfolder where one is wanted, saves the link and passes
 * folders and link to the recorder. COM must already be initialised on the calling thread.
 */
#include "install/Shortcuts.h"

#include "install/InstallEngine.h"
#include "install/InstallRecorder.h"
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
  // The reference is still null when the call that should have filled it failed.
  ~TInterfaceRef() {
    if (FObject != nullptr) FObject->Release();
  }
  // A copy would release the same reference a second time.
  TInterfaceRef(const TInterfaceRef&) = delete;
  TInterfaceRef& operator=(const TInterfaceRef&) = delete;
  I* operator->() const { return FObject; }
  // Meant for an empty holder: a reference already held would be overwritten without being
  // released.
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
                    const std::string& folderKind, const std::string& linkName, IInstallView& view,
                    TInstallRecorder& recorder) {
  TInterfaceRef<sys::IShellLinkA> link;
  OleCheck(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                 sys::IID_IShellLinkA, link.Out()));
  // A second interface of the same link object, with a reference of its own to give up.
  TInterfaceRef<sys::IPersistFile> file;
  OleCheck(link->QueryInterface(sys::IID_IPersistFile, file.Out()));
  OleCheck(link->SetPath(targetPath.c_str()));

  // Looked up before any folder is made, so a missing registry value raises with nothing created
  // on disk.
  const std::string shell = GetShellFolder(folderKind);
  const TShortcutPlace place = ShortcutPlace(shell, subfolderName, folderKind, linkName);
  if (place.OwnFolder) {
    // The folders below the shell folder: those made here are the install's own; those
    // there already may have been made by the application's earlier install.
    std::vector<std::string> below, made;
    for (const std::string& folder : FolderChain(place.Folder)) {
      // Leaves the shell folder and its parents out of the record. With the shell folder "C:\Desk"
      // (7 characters), "C:\Desk" is skipped and "C:\Desk\App" (11) is kept.
      if (folder.size() <= ExcludeTrailingBackslash(shell).size()) continue;
      below.push_back(folder);
      // Must be asked before ForceDirectories runs; afterwards new and old folders look the same.
      if (!sys::DirectoryExists(folder)) made.push_back(folder);
    }
    if (!sys::DirectoryExists(place.Folder)) sys::ForceDirectories(place.Folder);
    // Creation may have failed part way, so only folders that now exist are recorded as made.
    std::erase_if(made, [](const std::string& folder) { return !sys::DirectoryExists(folder); });
    recorder.Folders(below, made);
  }
  const std::string& linkPath = place.LinkPath;

  const sys::HRESULT saved = file->Save(sys::StringToOleStr(linkPath).c_str(), true);
  if (sys::Succeeded(saved)) {
    view.Log("Shortcut " + linkPath + " to " + targetPath);
    // Recorded only after a successful save, so the record does not name a link that was never
    // written.
    recorder.Shortcut(linkPath, targetPath);
  } else
    view.Problem("The shortcut " + linkPath +
                 " was not saved: " + sys::SysErrorMessage(static_cast<uint32_t>(saved)));
}

void CreateShortcuts(const TInstallPlan& plan, const TSetupSettings& settings, IInstallView& view,
                     TInstallRecorder& recorder) {
  // A failed save lets the loop go on, but an exception from one shortcut ends it and the later
  // ones are not created.
  for (const TShortcutLine& shortcut : plan.Shortcuts) {
    CreateShortcut(view.DestinationCaption() + "\\" + shortcut.Target, settings.AppName,
                   settings.ShortcutFolder, shortcut.LinkName, view, recorder);
    view.SetOperation("Creating Folders and Icons");
  }
}

// Tests each result itself instead of using OleCheck, so a COM failure gives an empty string and
// not an exception.
std::string ShortcutTarget(const std::string& linkPath) {
  TInterfaceRef<sys::IShellLinkA> link;
  if (sys::Failed(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                        sys::IID_IShellLinkA, link.Out())))
    return std::string();
  TInterfaceRef<sys::IPersistFile> file;
  // The order matters: Load may be called only once QueryInterface has filled the file reference.
  if (sys::Failed(link->QueryInterface(sys::IID_IPersistFile, file.Out())) ||
      sys::Failed(file->Load(sys::StringToOleStr(linkPath).c_str(), 0)))
    return std::string();
  // Zero-filled so that a link without a path, for which GetPath can succeed and write nothing,
  // yields an empty string.
  char target[1024] = {};
  if (sys::Failed(link->GetPath(target, static_cast<int32_t>(sizeof target)))) return std::string();
  return target;
}
