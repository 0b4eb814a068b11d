/*
 * Writes down what an install puts on the machine while it happens, and uses the record of the
 * previous install to clear away what is no longer wanted. Begin loads the old record into memory,
 * then opens the new one at the same path; until that succeeds, the reporting calls record
 * nothing. Those calls add items and remember upper-cased paths in sets. RemoveLeftovers compares
 * the old items with these sets, so it has to run after the last file, shortcut and folder was
 * reported.
 */
#include "install/InstallRecorder.h"

#include "install/InstallEngine.h"
#include "install/Shortcuts.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"

#include <cstdint>

namespace {

// An empty path counts as a root too: that ends the walk in FolderChain and makes Protected refuse
// it. "C:\" is cut to "C:", two characters ending in a colon.
bool IsDriveRoot(const std::string& folder) {
  const std::string path = ExcludeTrailingBackslash(folder);
  return path.empty() || (path.size() <= 2 && path.back() == ':');
}

// Whether `inner` is `outer` or lies below it (both without trailing backslash).
bool IsAtOrBelow(const std::string& inner, const std::string& outer) {
  const std::string a = UpperCase(ExcludeTrailingBackslash(inner));
  const std::string b = UpperCase(ExcludeTrailingBackslash(outer));
  // The character after the prefix must be a backslash, or "C:\WINDOWS2" would pass as lying below
  // "C:\WINDOWS". An empty `outer` contains nothing.
  return !b.empty() && a.compare(0, b.size(), b) == 0 &&
         (a.size() == b.size() || a[b.size()] == '\\');
}

const char* KindWord(TRecordKind kind) {
  switch (kind) {
  case TRecordKind::Folder:
    return "folder";
  case TRecordKind::File:
    return "file";
  case TRecordKind::Shared:
    return "shared file";
  case TRecordKind::Shortcut:
    return "shortcut";
  case TRecordKind::Key:
    return "key";
  }
  return "";
}

// The shell folders a record may never take away, however it names them.
const char* const kShellFolderKinds[] = {
    "Desktop",  "Programs", "Start Menu",    "Startup",   "Favorites",     "Personal",
    "Fonts",    "Recent",   "SendTo",        "Templates", "NetHood",       "PrintHood",
    "AppData",  "Cache",    "Cookies",       "History",   "Local AppData", "My Pictures",
    "My Music", "My Video", "Common Desktop"};

} // namespace

// Climbs from the folder to its parents and inserts each at the front: "C:\A\B" gives "C:\A", then
// "C:\A\B". RemoveLeftovers depends on this order when it walks a record backwards.
std::vector<std::string> FolderChain(const std::string& folder) {
  std::vector<std::string> chain;
  std::string path = ExcludeTrailingBackslash(folder);
  while (!IsDriveRoot(path)) {
    chain.insert(chain.begin(), path);
    const std::string parent = ExcludeTrailingBackslash(ExtractFilePath(path));
    // Each pass must shorten the path; a parent that is no shorter would keep the loop running
    // forever.
    if (parent.size() >= path.size()) break;
    path = parent;
  }
  return chain;
}

std::string RecordedDestination(const std::string& windowsDir, const std::string& appName) {
  // The name becomes part of a file path, so it is checked before the path is built.
  if (!IsPlainName(appName)) return std::string();
  TInstallRecord record;
  std::string error;
  if (!ReadInstallRecord(InstallRecordPath(windowsDir, appName), record, error))
    return std::string();
  return record.Destination;
}

TInstallRecorder::TInstallRecorder(IInstallView& view, const TInstallPlaces& places)
    : FView(view), FPlaces(places), FWindowsDir(places.WindowsDir), FSystemDir(places.SystemDir) {}

void TInstallRecorder::Begin(const TSetupSettings& settings, const std::string& destination) {
  const std::string& appName = settings.AppName;
  // Returning here leaves the writer closed, which turns the later reporting calls into no-ops.
  if (settings.WriteUninstall != 1 || appName.empty()) return;
  if (!IsPlainName(appName)) {
    FView.Problem("No uninstall entry: the application name '" + appName +
                  "' cannot name an install record and a registry key");
    return;
  }
  if (!FPlaces.Known()) {
    FView.Problem("No uninstall entry: the folder for install records is unknown (no " +
                  std::string(LocalAppDataKind) + " folder)");
    return;
  }
  const std::string path = FPlaces.RecordPath(appName);
  if (sys::FileExists(path)) {
    std::string error;
    // The old record must be read before FWriter.Begin below, which writes to the same path.
    if (ReadInstallRecord(path, FEarlier, error)) {
      for (size_t i = 0; i < FEarlier.Items.size(); ++i) {
        const TRecordItem& item = FEarlier.Items[i];
        // The index holds positions in FEarlier.Items, so that list must not change afterwards
        // without the index. For a duplicate path of one kind, emplace keeps the first item.
        FEarlierIndex.emplace(std::make_pair(item.Kind, UpperCase(item.Path)), i);
      }
      FView.Log("Installed before into " + FEarlier.Destination + ": " + path + " lists " +
                std::to_string(FEarlier.Items.size()) + " items");
    } else {
      // A failed read may have filled part of the record; it is emptied so that nothing is removed
      // on the strength of half a list.
      FEarlier = TInstallRecord();
      FView.Log("The earlier install record is not used: " + error);
    }
  }
  if (!FWriter.Begin(path, appName, destination)) {
    FView.Problem("The install record " + path +
                  " cannot be written: the uninstaller will not know what this install made");
    FEarlier = TInstallRecord(); // nothing is taken away that no record will miss
    FEarlierIndex.clear();
    return;
  }
  FView.Log("Install record " + path);
}

// Does nothing while no record is open, which is why Key can call it unchecked. A failed write is
// reported and the install goes on.
void TInstallRecorder::Add(const TRecordItem& item) {
  if (!FWriter.Open()) return;
  if (!FWriter.Add(item))
    FView.Problem(std::string("The ") + KindWord(item.Kind) + " " + item.Path +
                  " could not be written to the install record " + FWriter.Path());
}

// The kind is part of the lookup, so a path recorded as a plain file is not found as a shared one.
// The pointer leads into FEarlier and is null when there is no such item.
const TRecordItem* TInstallRecorder::Earlier(TRecordKind kind, const std::string& path) const {
  const auto found = FEarlierIndex.find(std::make_pair(kind, UpperCase(path)));
  return found == FEarlierIndex.end() ? nullptr : &FEarlier.Items[found->second];
}

bool TInstallRecorder::InSharedFolder(const std::string& path) const {
  if (FPlaces.PerUser()) return false; // nothing is counted below HKEY_LOCAL_MACHINE
  // Compares the immediate parent only: a file in "C:\WINDOWS\Fonts" is not in a shared folder by
  // this test.
  const std::string folder = ExcludeTrailingBackslash(ExtractFilePath(path));
  return SameText(folder, ExcludeTrailingBackslash(FWindowsDir)) ||
         SameText(folder, ExcludeTrailingBackslash(FSystemDir));
}

void TInstallRecorder::Folders(const std::vector<std::string>& chain,
                               const std::vector<std::string>& made) {
  if (!Recording()) return;
  // A folder another application of ours made is shared with it: whichever of the two is
  // removed last finds it empty and takes it away.
  std::set<std::string> othersMade;
  const std::string records = ExtractFilePath(FWriter.Path());
  for (const std::string& name : sys::FilesOf(records)) {
    const std::string path = records + name;
    // This install's own record stands in the same folder and must not be taken for another
    // application's.
    if (SameText(path, FWriter.Path())) continue;
    TInstallRecord other;
    std::string error;
    if (!ReadInstallRecord(path, other, error)) continue;
    for (const TRecordItem& item : other.Items)
      if (item.Kind == TRecordKind::Folder) othersMade.insert(UpperCase(item.Path));
  }
  for (const std::string& folder : chain) {
    // A claim from an older or foreign record counts only while the folder still exists; one
    // listed in `made` needs no such proof.
    bool ours = (Earlier(TRecordKind::Folder, folder) != nullptr ||
                 othersMade.count(UpperCase(folder)) != 0) &&
                sys::DirectoryExists(folder);
    for (const std::string& m : made)
      ours = ours || SameText(m, folder);
    // The path enters FFolders only once the folder is ours, so one passed over now can still be
    // recorded by a later call. A repeated chain adds no second item.
    if (!ours || !FFolders.insert(UpperCase(folder)).second) continue;
    TRecordItem item;
    item.Kind = TRecordKind::Folder;
    item.Path = folder;
    Add(item);
  }
}

void TInstallRecorder::Placed(const std::string& path, bool wasThere) {
  // The path is remembered before anything can fail, so RemoveLeftovers spares the file even if it
  // never reaches the new record.
  if (!Recording() || !FFiles.insert(UpperCase(path)).second) return; // a later line, same file
  if (FPlaces.PerUser() && SameText(path, FPlaces.HomeDir + "\\" + PayloadName::Uninstaller)) {
    FView.Log("Not recorded: " + path + " serves every per-user install and stays");
    return;
  }
  TRecordItem item;
  item.Kind = InSharedFolder(path) ? TRecordKind::Shared : TRecordKind::File;
  item.Path = path;
  // Size and CRC are taken from the file as it now stands on disk; the next install compares them
  // to see whether the file was changed since.
  if (!FileSizeAndCrc(path, item.Size, item.Crc)) {
    FView.Problem("The install record cannot hold " + path + ": it cannot be read back");
    return;
  }
  FPlacedBytes += item.Size;
  // A file the earlier install made is this application's own, not one it replaced.
  const TRecordItem* earlier = Earlier(item.Kind, path);
  // A file found there on the first install gets Replaced = true. On a reinstall the earlier item
  // decides: false stays false although the file was there, and true stays true.
  item.Replaced = wasThere && (earlier == nullptr || earlier->Replaced);
  // A shared file is recorded only when its count holds this application.
  if (item.Kind == TRecordKind::Shared && !Count(path, wasThere, earlier)) return;
  Add(item);
}

// Remembering the path keeps RemoveLeftovers away from the old file. Its earlier item is copied
// unchanged, with the old size, CRC and Replaced flag, and a shared file is not counted again.
void TInstallRecorder::NotPlaced(const std::string& path) {
  if (!Recording() || !FFiles.insert(UpperCase(path)).second) return;
  const TRecordKind kind = InSharedFolder(path) ? TRecordKind::Shared : TRecordKind::File;
  if (const TRecordItem* earlier = Earlier(kind, path); earlier != nullptr && sys::FileExists(path))
    Add(*earlier);
}

void TInstallRecorder::Shortcut(const std::string& linkPath, const std::string& targetPath) {
  if (!Recording()) return;
  FLinks.insert(UpperCase(linkPath));
  TRecordItem item;
  item.Kind = TRecordKind::Shortcut;
  item.Path = linkPath;
  // The target is kept so that a later install can tell whether the link was pointed elsewhere in
  // the meantime.
  item.Target = targetPath;
  Add(item);
}

void TInstallRecorder::Key(const std::string& keyPath) {
  TRecordItem item;
  item.Kind = TRecordKind::Key;
  item.Path = keyPath;
  Add(item);
}

// Adds this application to the file's user count. With no value yet, a new file goes from 0 to 1
// and one that was already there from 1 to 2; an existing 2 becomes 3. False means the count was
// not taken, and Placed then leaves the item out of the record.
bool TInstallRecorder::Count(const std::string& path, bool wasThere, const TRecordItem* earlier) {
  const std::string where = std::string("HKEY_LOCAL_MACHINE\\") + SharedDllsKey;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(SharedDllsKey, true))
      throw ERegistryException(Format("Failed to create key %s", SharedDllsKey));
    uint32_t count = 0;
    if (registry.ValueExists(path)) {
      count = registry.ReadInteger(path);
      // The earlier install's count is this application's: it is not taken twice.
      if (earlier != nullptr) {
        FView.Log("Registry " + where + ": " + path + " = " + std::to_string(count) +
                  " (counted by the earlier install)");
        return true;
      }
    } else if (earlier != nullptr ? earlier->Replaced : wasThere) {
      count = 1; // the file's owner before this application never counted it
    }
    // Stays at the maximum, as one more would wrap round to 0.
    if (count != UINT32_MAX) ++count;
    registry.WriteInteger(path, count);
    FView.Log("Registry " + where + ": " + path + " = " + std::to_string(count));
    return true;
  } catch (const ERegistryException& e) {
    FView.Problem(path + " was not counted under " + where + ": " + e.what());
    return false;
  }
}

// Lowers the count by one and never touches the file: 2 becomes 1, and 1 removes the value. A
// missing key or value leaves nothing to do.
void TInstallRecorder::Uncount(const std::string& path) {
  const std::string where = std::string("HKEY_LOCAL_MACHINE\\") + SharedDllsKey;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(SharedDllsKey, false) || !registry.ValueExists(path)) return;
    const uint32_t count = registry.ReadInteger(path);
    // A stored 0 is deleted as well; subtracting from it would wrap to 4294967295.
    if (count <= 1) {
      if (!registry.DeleteValue(path))
        throw ERegistryException(Format("Failed to delete value '%s'", path.c_str()));
      FView.Log("Registry " + where + ": " + path + " deleted (no user left)");
    } else {
      registry.WriteInteger(path, count - 1);
      FView.Log("Registry " + where + ": " + path + " = " + std::to_string(count - 1));
    }
  } catch (const ERegistryException& e) {
    FView.Problem(path + ", no longer installed, was not counted down under " + where + ": " +
                  e.what());
  }
}

// True when the folder is, or contains, a drive root, the Windows or system folder, or a shell
// folder of the user. A folder below one of these is not protected: "C:\WINDOWS\Toys" may go,
// "C:\WINDOWS" may not.
bool TInstallRecorder::Protected(const std::string& folder) const {
  if (IsDriveRoot(folder) || IsAtOrBelow(FWindowsDir, folder) || IsAtOrBelow(FSystemDir, folder))
    return true;
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly(ShellFoldersKey)) return false;
  for (const char* kind : kShellFolderKinds) {
    try {
      const std::string shell = registry.ValueExists(kind) ? registry.ReadString(kind) : "";
      // A value that cannot be read is passed over, so the remaining kinds are still checked.
      if (!shell.empty() && IsAtOrBelow(shell, folder)) return true;
    } catch (const ERegistryException&) {
    }
  }
  return false;
}

void TInstallRecorder::RemoveLeftovers() {
  if (!Recording() || FEarlier.Items.empty()) return;
  const std::string why = ": the earlier install made it and this one did not";
  for (const TRecordItem& item : FEarlier.Items) {
    const std::string key = UpperCase(item.Path);
    if (item.Kind == TRecordKind::File && !FFiles.count(key) && !InSharedFolder(item.Path)) {
      if (!sys::FileExists(item.Path)) continue;
      if (item.Replaced) {
        FView.Log("Kept " + item.Path + ": it was there before the earlier install");
        continue;
      }
      int64_t size = 0;
      uint32_t crc = 0;
      // Both size and CRC must match the old record; a file that cannot be read is kept too.
      if (!FileSizeAndCrc(item.Path, size, crc) || size != item.Size || crc != item.Crc) {
        FView.Log("Kept " + item.Path + ": it was changed since the earlier install");
        continue;
      }
      // Windows refuses to delete a read-only file, so the attributes are cleared first.
      sys::SetFileAttributesA(item.Path, sys::FILE_ATTRIBUTE_NORMAL);
      if (sys::DeleteFileA(item.Path))
        FView.Log("Removed " + item.Path + why);
      else
        FView.Problem("Could not remove " + item.Path + why + ": " +
                      sys::SysErrorMessage(sys::GetLastError()));
    } else if (item.Kind == TRecordKind::Shortcut && !FLinks.count(key)) {
      if (!sys::FileExists(item.Path)) continue;
      if (!SameText(ShortcutTarget(item.Path), item.Target)) {
        FView.Log("Kept " + item.Path + ": it no longer points at " + item.Target);
        continue;
      }
      if (sys::DeleteFileA(item.Path))
        FView.Log("Removed " + item.Path + why);
      else
        FView.Problem("Could not remove " + item.Path + why + ": " +
                      sys::SysErrorMessage(sys::GetLastError()));
    } else if (item.Kind == TRecordKind::Shared && !FFiles.count(key)) {
      Uncount(item.Path);
    }
  }
  // Folders last and innermost first: the record lists them outermost first.
  for (auto it = FEarlier.Items.rbegin(); it != FEarlier.Items.rend(); ++it) {
    if (it->Kind != TRecordKind::Folder || FFolders.count(UpperCase(it->Path)) ||
        !sys::DirectoryExists(it->Path) || Protected(it->Path))
      continue;
    // The call fails on a folder that still has contents, and that failure serves as the test for
    // emptiness.
    if (sys::RemoveDirectoryA(it->Path))
      FView.Log("Removed " + it->Path + why);
    else
      FView.Log("Kept " + it->Path + ": it is not empty");
  }
}
