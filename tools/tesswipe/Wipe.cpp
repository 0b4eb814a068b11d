/*
 * Takes an installed application off the machine by building an ordered plan of items and then
 * working through it. RunWipe drives this: it opens the log, loads the plan from the install
 * record (LoadRecord) or from the script copy in the destination (Load), asks for confirmation,
 * calls Remove and shows ClosingMessage. FindSystemFolders fills the lists of files and folders to
 * leave alone, so both loaders run it before planning. Failures gather in FFailed, and that list
 * decides whether the shared counts, the registry entry and the record or script may go, so that
 * an incomplete removal can be repeated.
 */
#include "Wipe.h"

#include "UserFolders.h"
#include "WipeCommandLine.h"
#include "install/InstallPlan.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/SystemDirs.h"
#include "platform/sys/WideString.h"

#include <algorithm>
#include <memory>

namespace {

// An empty name counts too, because the search then finds nothing; SafeNamePart relies on that.
bool DotsAndBlanksOnly(const std::string& name) {
  return name.find_first_not_of(". ") == std::string::npos;
}

// A Windows path with its "." and ".." parts resolved (never above the drive's root) and
// single separators, as Windows itself reads a path.
std::string Resolved(const std::string& path) {
  // Splits the path into parts and joins them again: "C:\a\.\b\..\c" gives the head "C:" and the
  // parts a and c, so "C:\a\c". For a share, one backslash goes into head and the scan starts at
  // the second, which makes the path rooted and restores both on output.
  std::vector<std::string> parts;
  std::string part;
  size_t start = 0;
  std::string head;
  if (path.size() >= 2 && path[1] == ':') {
    head = path.substr(0, 2);
    start = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    head = "\\";
    start = 1;
  }
  const bool rooted = start < path.size() && (path[start] == '\\' || path[start] == '/');
  // The loop runs one step past the last character so that the final part, which has no separator
  // after it, is handled as well.
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
        // A ".." takes back the part before it. With nothing left to take back it is dropped in a
        // rooted path but kept in a relative one, so "..\..\x" keeps both.
        if (!parts.empty() && parts.back() != "..")
          parts.pop_back();
        else if (!rooted)
          parts.push_back(part);
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  std::string out = head + (rooted ? "\\" : "");
  for (size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : "\\") + parts[i];
  return out;
}

// A path as the file system finds it, for comparing two spellings of one file.
std::string Canonical(const std::string& path) {
  // When no host path comes back, the raw spelling is compared instead. The result serves for
  // comparison only: it is upper-cased, and even a share's leading pair of backslashes shrinks to
  // one, so it must not be handed to a file function.
  std::string host = sys::HostPath(Resolved(path));
  if (host.empty()) host = path;
  std::string out;
  for (char c : host) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '\\')
    out.pop_back();
  return UpperCase(out);
}

bool SamePath(const std::string& a, const std::string& b) {
  return Canonical(a) == Canonical(b);
}

// True when path lies in folder or below it.
bool Below(const std::string& path, const std::string& folder) {
  // An empty folder contains nothing; without this test an unknown folder could match as a prefix
  // of other paths.
  if (folder.empty()) return false;
  const std::string inner = Canonical(path), outer = Canonical(folder);
  // The length test makes the relation strict, so a folder is not below itself. The separator test
  // stops a mere common prefix: C:\APPLE\X starts with C:\APP, but has an L where the backslash
  // must be.
  return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '\\';
}

// A drive's root ("C:\") or a share's ("\\server\share").
bool IsRootPath(const std::string& path) {
  const std::string r = Resolved(path);
  if (r.size() >= 2 && r[1] == ':') return r.size() <= 3;
  if (r.rfind("\\\\", 0) != 0) return false;
  // Counts the places where a part begins after the two leading backslashes: "\\server\share" has
  // two and is a root, "\\server\share\x" has three and is not.
  size_t parts = 0;
  for (size_t i = 2; i < r.size(); ++i)
    if (r[i] != '\\' && (i == 2 || r[i - 1] == '\\')) ++parts;
  return parts <= 2;
}

// The folder that holds path; empty for a root.
std::string ParentOf(const std::string& path) {
  std::string r = Resolved(path);
  while (r.size() > 1 && r.back() == '\\')
    r.pop_back();
  if (IsRootPath(r)) return std::string();
  const size_t cut = r.find_last_of('\\');
  if (cut == std::string::npos) return std::string();
  // Directly under a drive the backslash is kept: "C:\Users" is cut at 2 and gives "C:\", while
  // "C:\Users\me" gives "C:\Users". A further call with "C:\" returns an empty string, which ends
  // loops that climb from parent to parent.
  return r.substr(0, cut + (cut == 2 && r[1] == ':' ? 1 : 0));
}

// A path as the install writes it into a record: from a drive ("C:\...") or a share
// ("\\server\share\..."), with no part that is nothing but dots and blanks, which would
// reach another folder than the one it seems to name.
bool WholePath(const std::string& path) {
  // Looks at the text as written, before Resolved could hide anything: "C:\App\..\x" is refused
  // for its ".." part. Doubled separators pass, since an empty part is skipped.
  size_t at = 0;
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
    at = 3;
  else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\')
    at = 2;
  else
    return false;
  while (at < path.size()) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string::npos) end = path.size();
    if (end > at && DotsAndBlanksOnly(path.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

// The path a shortcut points at; false when the file is no shortcut that can be read.
bool LinkTarget(const std::string& linkPath, std::string& target) {
  // On this early return target is left untouched, so callers may use it only after a true result.
  if (sys::Failed(sys::CoInitialize(nullptr))) return false;
  sys::IShellLinkA* link = nullptr;
  sys::IPersistFile* file = nullptr;
  bool read = false;
  // Each call needs the one before it, and the first failure ends the chain. Both pointers start
  // as null, so the cleanup below releases just what was obtained, and does so before COM is
  // closed.
  if (sys::Succeeded(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                           sys::IID_IShellLinkA,
                                           reinterpret_cast<void**>(&link))) &&
      sys::Succeeded(
          link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      sys::Succeeded(file->Load(sys::StringToOleStr(linkPath).c_str(), 0))) {
    char buffer[1024] = {};
    // Compared with S_OK and not merely tested for success, because GetPath answers S_FALSE, a
    // success code, when the link holds no path.
    read = link->GetPath(buffer, sizeof buffer) == sys::S_OK;
    target = buffer;
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  sys::CoUninitialize();
  return read;
}

// The destination an uninstall string names between its double quotes.
std::string QuotedDestination(const std::string& uninstallString) {
  // Takes the text between the first two double quotes; a missing quote gives an empty string.
  const size_t open = uninstallString.find('"');
  if (open == std::string::npos) return std::string();
  const size_t close = uninstallString.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  return uninstallString.substr(open + 1, close - open - 1);
}

// The progress form's text for an item.
std::string Operation(const TWipe::TItem& item, const std::string& rootName) {
  // Registry paths in the plan begin with a backslash, so the root's name can be put straight in
  // front of them.
  switch (item.Kind) {
  case TWipe::TKind::Shortcut:
    return "Removing shortcut " + item.Path;
  case TWipe::TKind::Folder:
    return "Removing folder " + item.Path;
  case TWipe::TKind::UninstallKey:
    return "Removing registry key " + rootName + item.Path;
  case TWipe::TKind::Shared:
    return "Releasing shared file " + item.Path;
  case TWipe::TKind::Record:
    return "Removing the record " + item.Path;
  default:
    return "Removing " + item.Path;
  }
}

} // namespace

// Cuts a path down to its last name, so that it cannot lead into another folder: "..\x.exe" gives
// "x.exe" and "C:x.exe" does too. A name that is empty or made of dots and blanks, such as the end
// of "a\..", gives an empty string, which callers must expect.
std::string SafeNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return DotsAndBlanksOnly(name) ? std::string() : name;
}

// Strips trailing separators, so "C:\App\" becomes "C:\App". A bare drive gets its backslash back,
// because "C:" alone means the current folder of that drive and not its root.
std::string TWipe::FolderOf(const std::string& destination) {
  std::string folder = destination;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  return folder;
}

// The leading backslash matters: PlanRecord brings recorded keys to the same form, and RemoveKey
// compares the two as text.
std::string TWipe::UninstallKeyOf(const std::string& appName) {
  return "\\" + UninstallEntryKey(appName);
}

TWipe::TWipe(const std::string& destination, IWipeView& view, TInstallScope scope)
    : FDestination(FolderOf(destination)), FView(view) {
  // Just the scope is stored here; FindSystemFolders later uses it to fill in the rest of the
  // places.
  FPlaces.Scope = scope;
  // Removal moves the current folder away from the destination (Windows cannot remove
  // a process's current folder), so a relative destination is made whole first.
  const bool absolute = (FDestination.size() >= 2 && FDestination[1] == ':') ||
                        (!FDestination.empty() && FDestination[0] == '\\');
  // An empty destination stays empty, so that Load can refuse it; completing it would turn it into
  // the current folder.
  if (!FDestination.empty() && !absolute)
    FDestination = IncludeTrailingBackslash(sys::GetCurrentDir()) + FDestination;
  if (!FDestination.empty()) FDestination = FolderOf(Resolved(FDestination));
}

// The record's name wins over the script's, and the destination stands in when neither gives one.
std::string TWipe::DisplayName() const {
  if (!FRecord.AppName.empty()) return FRecord.AppName;
  return FSettings.AppName.empty() ? FDestination : FSettings.AppName;
}

void TWipe::Log(const std::string& line) {
  if (OnLog) OnLog(line);
}

bool TWipe::Load() {
  const std::string script = IncludeTrailingBackslash(FDestination) + PayloadName::Script;
  // The script copy is the sole evidence of an install in this mode, so without it nothing is
  // planned.
  if (FDestination.empty() || !sys::FileExists(script)) return false;
  FSettings.ScriptLines.LoadFromFile(script);
  try {
    ApplyScriptLines(FSettings);
  } catch (const EConvertError&) {
    // The setup stopped reading its settings at the same line, so the names it
    // installed under are the ones read so far.
  }
  FindSystemFolders();
  // The install's own reading of the lines: the files, links and entry it made.
  const TInstallPlan plan = ReadInstallPlan(FSettings);

  // Shared files stay for the other programs that use them, and the uninstaller stays
  // for the other applications it removes.
  for (const TPlacement& placement : plan.Placements) {
    // These protected paths matter when the destination is itself the Windows or system folder: a
    // file planned there under the same name is then kept by RemoveFile.
    if (placement.FileName.empty() || placement.Target == TPlaceTarget::Destination) continue;
    const std::string& folder =
        placement.Target == TPlaceTarget::Windows ? FWindowsDir : FSystemDir;
    FProtected.push_back(folder + "\\" + placement.FileName);
  }

  // The order of the plan is the order of removal. The script copy follows the files, so that
  // after a failure it is still there for another Load, and the destination comes last because a
  // folder can go only once it is empty.
  FPlan.clear();
  PlanShortcuts(plan);
  PlanFiles(plan);
  FPlan.push_back({TKind::ScriptCopy, script});
  PlanUninstallKey(plan);
  FPlan.push_back({TKind::Folder, FDestination});
  return true;
}

void TWipe::FindSystemFolders() {
  FPlaces = PlacesOf(FPlaces.Scope);
  FWindowsDir = FPlaces.WindowsDir;
  FSystemDir = FPlaces.SystemDir;
  // FNever is rebuilt here, while FProtected is only added to, so paths put into it earlier stay
  // protected.
  FNever.clear();
  if (!FWindowsDir.empty()) FNever.push_back({FWindowsDir, "it is the Windows folder"});
  if (!FSystemDir.empty()) FNever.push_back({FSystemDir, "it is the system folder"});
  // The user's folders, and the folders that hold them, whoever created them.
  for (const std::string& folder : ShellFolderPaths()) {
    FNever.push_back({folder, "it is a shell folder"});
    // For a shell folder C:\Users\me\Desktop this adds C:\Users\me, C:\Users and C:\, each with
    // the reason that RemoveFolder logs.
    for (std::string up = ParentOf(folder); !up.empty(); up = ParentOf(up))
      FNever.push_back({up, "it holds the shell folder " + folder});
  }
  for (const std::string& folder : ProfileFolders())
    FNever.push_back({folder, "it is the user's profile folder"});
  FProtected.push_back(FWindowsDir + "\\" + PayloadName::Uninstaller);
  // Per user, the uninstaller every per-user entry names.
  if (FPlaces.PerUser() && !FPlaces.HomeDir.empty())
    FProtected.push_back(FPlaces.HomeDir + "\\" + PayloadName::Uninstaller);
  // The running program is protected under whatever name and place it was started from; Windows
  // would refuse to delete it anyway, and that would count as a failure.
  char self[1024] = {};
  if (sys::GetModuleFileNameA(nullptr, self, sizeof self) > 0) FProtected.push_back(self);
}

// Fills the plan from the install record. On false, error holds the reason as a phrase that
// NothingKnown puts into its message, and the plan is empty.
bool TWipe::LoadRecord(const std::string& appName, std::string& error) {
  FindSystemFolders();
  FPlan.clear();
  if (FWindowsDir.empty()) {
    error = "the Windows folder is unknown";
    return false;
  }
  if (!FPlaces.Known()) {
    error = std::string("the user's ") + LocalAppDataKind + " folder is unknown";
    return false;
  }
  FRecordPath = FPlaces.RecordPath(appName);
  if (!ReadInstallRecord(FRecordPath, FRecord, error)) {
    // A record that was read in part or belongs to another application is dropped, so that its
    // names and paths cannot be used later.
    FRecord = TInstallRecord();
    return false;
  }
  if (!SameText(FRecord.AppName, appName)) {
    error = "the record " + FRecordPath + " belongs to \"" + FRecord.AppName + "\"";
    FRecord = TInstallRecord();
    return false;
  }
  if (FRecord.Items.empty()) {
    error = "the record " + FRecordPath + " names nothing that the install made";
    return false;
  }
  // A difference is logged and no more: the checks that follow go by the record's own destination.
  if (!SamePath(FolderOf(FRecord.Destination), FDestination))
    Log("The record names the destination " + FRecord.Destination + ", the command line " +
        FDestination + ": the record's items are removed");
  PlanRecord(FRecord.Items);
  return true;
}

// Turns the record's items into the plan, one pass for each stage. Recorded as folder A, file A\x,
// folder A\sub, shortcut L, shared S and key K, they are planned as L, A\x, A\sub, A, S, K and
// then the record. Innermost first therefore depends on the record naming an outer folder before
// the ones inside it.
void TWipe::PlanRecord(const std::vector<TRecordItem>& items) {
  // Links and files first, the newest first; then the folders they may have left empty,
  // innermost first; then, when nothing failed, the counts of shared files, the entry and
  // the record itself.
  const struct {
    TRecordKind From;
    TKind To;
  } passes[] = {{TRecordKind::Shortcut, TKind::Shortcut},
                {TRecordKind::Folder, TKind::Folder},
                {TRecordKind::Shared, TKind::Shared},
                {TRecordKind::Key, TKind::UninstallKey}};
  for (const auto& pass : passes) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // Files share the shortcut pass, so that the two kinds keep their common newest-first order;
      // the item still gets its own kind.
      const bool file = pass.From == TRecordKind::Shortcut && it->Kind == TRecordKind::File;
      if (it->Kind != pass.From && !file) continue;
      TItem item{file ? TKind::File : pass.To, it->Path};
      item.Recorded = true;
      item.Size = it->Size;
      item.Crc = it->Crc;
      item.Replaced = it->Replaced;
      item.Target = it->Target;
      // Brings the key to the form of UninstallKeyOf; without the backslash RemoveKey would take
      // the application's own entry for a foreign one.
      if (item.Kind == TKind::UninstallKey && item.Path.rfind('\\', 0) != 0)
        item.Path = "\\" + item.Path;
      FPlan.push_back(item);
    }
  }
  FPlan.push_back({TKind::Record, FRecordPath});
}

void TWipe::PlanShortcuts(const TInstallPlan& plan) {
  if (plan.Shortcuts.empty()) return;

  std::string shellFolder;
  // A registry error is treated like an unknown shell folder: the shortcuts are given up, and the
  // rest of the plan goes on.
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    if (registry.OpenKeyReadOnly(ShellFoldersKey))
      shellFolder = registry.ReadString(FSettings.ShortcutFolder);
  } catch (const Exception&) {
    shellFolder.clear();
  }
  if (FSettings.ShortcutFolder.empty() || shellFolder.empty()) {
    Log("No shortcuts: the shell folder \"" + FSettings.ShortcutFolder + "\" is unknown");
    return;
  }
  shellFolder = FolderOf(shellFolder);
  // The links where the install made them, names as written; only those inside the
  // application's own folder below the shell folder (the shell folder itself for Startup)
  // are removed, whatever the names reach for.
  const auto placeOf = [&](const std::string& linkName) {
    return ShortcutPlace(shellFolder, FSettings.AppName, FSettings.ShortcutFolder, linkName);
  };
  // An empty link name is passed just to learn the folder and whether it is the application's own.
  const TShortcutPlace where = placeOf(std::string());
  const std::string& linkFolder = where.Folder;
  // Below is strict, so an application name that leads back to the shell folder itself, or above
  // it, ends the planning of shortcuts here.
  if (where.OwnFolder && !Below(linkFolder, shellFolder)) {
    Log("No shortcuts: the application name \"" + FSettings.AppName +
        "\" names no folder of its own");
    return;
  }
  for (const TShortcutLine& shortcut : plan.Shortcuts) {
    const std::string link = placeOf(shortcut.LinkName).LinkPath;
    // Tested link by link, because a link name can itself contain parts that lead out of the
    // folder.
    if (Below(link, linkFolder))
      FPlan.push_back({TKind::Shortcut, link});
    else
      Log("Kept " + link + ": not in the shortcut folder " + linkFolder);
  }
  // Planned after its links, so that it can be empty by then. When the links lie in the shell
  // folder itself, no folder is planned.
  if (where.OwnFolder) FPlan.push_back({TKind::Folder, linkFolder});
}

void TWipe::PlanFiles(const TInstallPlan& plan) {
  std::vector<std::string> seen;
  for (const TPlacement& placement : plan.Placements) {
    if (placement.Target != TPlaceTarget::Destination) continue;
    const std::string& name = placement.FileName;
    // The script is left to its own ScriptCopy item, which Remove holds back after a failure; as a
    // plain file it would go regardless.
    if (name.empty() || SameText(name, PayloadName::Script)) continue;
    // Names are compared without regard to case, so "Readme.txt" and "README.TXT" give one item; a
    // second one would merely be logged as already gone.
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string& s) { return SameText(s, name); }))
      continue;
    seen.push_back(name);
    FPlan.push_back({TKind::File, IncludeTrailingBackslash(FDestination) + name});
  }
}

// Plans the uninstall entry only when its UninstallString names this destination. A missing key or
// a registry error leaves the entry out of the plan, and that is not counted as a failure.
void TWipe::PlanUninstallKey(const TInstallPlan& plan) {
  // A name with a backslash would reach another key than the one subkey, and an empty
  // one would be the uninstall key itself.
  const std::string& name = plan.Entry.Name;
  if (name.empty() || name.find('\\') != std::string::npos || DotsAndBlanksOnly(name)) return;
  const std::string key = "\\" + plan.Entry.KeyPath;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(key)) return;
    // The entry may belong to another install of the same application elsewhere.
    const std::string named = QuotedDestination(registry.ReadString("UninstallString"));
    if (!SamePath(FolderOf(named), FDestination)) {
      Log("Kept registry key HKEY_LOCAL_MACHINE" + key + ": it belongs to \"" + named + "\"");
      return;
    }
  } catch (const Exception&) {
    return;
  }
  FPlan.push_back({TKind::UninstallKey, key});
}

// Compares through SamePath, so neither letter case nor the kind of slash lets a protected file
// slip through.
bool TWipe::Protected(const std::string& path) const {
  return std::any_of(FProtected.begin(), FProtected.end(),
                     [&](const std::string& p) { return SamePath(p, path); });
}

// Returns the reason to keep a folder, or an empty string when it may go. Apart from roots, the
// match is exact: a folder inside a shell folder can still be removed, as the application's
// shortcut folder must be.
std::string TWipe::NeverRemoved(const std::string& folder) const {
  if (IsRootPath(folder)) return "it is the root of a drive";
  for (const auto& never : FNever)
    if (SamePath(never.first, folder)) return never.second;
  return std::string();
}

// Works through the plan in order. Deleted, gone and deliberately kept items leave FFailed alone,
// so a changed file or a destination that still holds something can end in wsRemoved; an entry in
// FFailed gives wsIncomplete.
int32_t TWipe::Remove() {
  FFailed.clear();
  FKept.clear();
  FChanged.clear();
  FReleased.clear();
  FDestinationRemoved = false;
  const std::string previousDir = sys::GetCurrentDir();
  if (!FWindowsDir.empty()) sys::SetCurrentDir(FWindowsDir);
  FView.BeginProgress(static_cast<int32_t>(FPlan.size()));
  int32_t done = 0;
  for (const TItem& item : FPlan) {
    // The count passed is that of the items finished before this one: three items report 0, 1 and
    // 2, and the closing step reports 3.
    FView.Step(done++, Operation(item, FPlaces.RootName));
    switch (item.Kind) {
    case TKind::File:
      if (item.Recorded)
        RemoveRecordedFile(item);
      else
        RemoveFile(item);
      break;
    case TKind::Shortcut:
      if (item.Recorded)
        RemoveRecordedShortcut(item);
      else
        RemoveFile(item);
      break;
    case TKind::Shared:
      // A single earlier failure keeps the counts, and with them the key and the record. A count
      // that cannot be released is a failure too, so it also holds back the shared items after it.
      if (FFailed.empty())
        ReleaseShared(item);
      else
        Log("Kept the count of shared file " + item.Path + " for another try");
      break;
    case TKind::Record:
      if (FFailed.empty())
        RemoveRecord(item);
      else
        KeepRecord(item);
      break;
    case TKind::ScriptCopy:
      // Load needs this script to plan anything, so removing it after a failure would make a
      // second run impossible.
      if (FFailed.empty())
        RemoveFile(item);
      else
        Log("Kept " + item.Path + " for another try");
      break;
    case TKind::UninstallKey:
      if (FFailed.empty())
        RemoveKey(item);
      else
        Log("Kept registry key " + FPlaces.RootName + item.Path + " for another try");
      break;
    case TKind::Folder:
      RemoveFolder(item);
      break;
    }
  }
  FView.Step(done, "Done");
  FView.EndProgress();
  // The previous folder may have been the destination or lain inside it, in which case there may
  // be nothing to go back to.
  if (sys::DirectoryExists(previousDir)) sys::SetCurrentDir(previousDir);
  return FFailed.empty() ? wsRemoved : wsIncomplete;
}

void TWipe::RemoveFile(const TItem& item) {
  if (Protected(item.Path)) {
    Log("Kept shared file " + item.Path);
    return;
  }
  const uint32_t attributes = sys::GetFileAttributesA(item.Path);
  // A file that is already gone is no failure; otherwise a repeated run could not finish after a
  // partly successful one.
  if (attributes == sys::INVALID_FILE_ATTRIBUTES) {
    Log("Already gone: " + item.Path);
    return;
  }
  if ((attributes & sys::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Log("Kept " + item.Path + ": a folder, not an installed file");
    return;
  }
  Deleted(item, item.Kind == TKind::Shortcut ? "shortcut" : "file");
}

// Does the deletion for files and shortcuts alike and notes a failure in FFailed. It checks
// nothing but the read-only attribute, so callers must have settled before that the path may go.
bool TWipe::Deleted(const TItem& item, const std::string& what) {
  // Installed files keep the attributes they had in the payload; a read-only one is still
  // ours to remove.
  const uint32_t attributes = sys::GetFileAttributesA(item.Path);
  const bool readOnly = attributes != sys::INVALID_FILE_ATTRIBUTES &&
                        (attributes & sys::FILE_ATTRIBUTE_READONLY) != 0;
  // Windows does not delete a read-only file, so that one bit is cleared and the others stay: 0x21
  // becomes 0x20. If the deletion still fails, the old attributes are put back below.
  if (readOnly)
    sys::SetFileAttributesA(item.Path, attributes & ~uint32_t{sys::FILE_ATTRIBUTE_READONLY});
  if (sys::DeleteFileA(item.Path)) {
    Log("Removed " + what + " " + item.Path);
    return true;
  }
  if (readOnly) sys::SetFileAttributesA(item.Path, attributes);
  FFailed.push_back(item.Path);
  Log("Could not remove " + item.Path);
  return false;
}

// Checks the path first, then what lies there, then its content, and deletes only when size and
// CRC still match the record. A file kept for its place or its earlier owner is just logged, a
// changed one goes into FChanged, and an unreadable one into FFailed, which keeps the record for
// another try.
void TWipe::RemoveRecordedFile(const TItem& item) {
  if (!WholePath(item.Path)) {
    Log("Kept " + item.Path + ": not a whole path");
    return;
  }
  if (Protected(item.Path)) {
    Log("Kept shared file " + item.Path);
    return;
  }
  // The install places its own files in the destination only.
  if (!Below(item.Path, FRecord.Destination)) {
    Log("Kept " + item.Path + ": not in the destination " + FRecord.Destination);
    return;
  }
  // The install counts what it places there as shared: such a file is never its own.
  const std::string folder = FolderOf(ExtractFilePath(Resolved(item.Path)));
  // Needed when the recorded destination is one of these folders or lies above them, as the test
  // before would then let their files through.
  if (SamePath(folder, FWindowsDir) || SamePath(folder, FSystemDir)) {
    Log("Kept " + item.Path + ": the files of the Windows and system folders are shared");
    return;
  }
  const uint32_t attributes = sys::GetFileAttributesA(item.Path);
  if (attributes == sys::INVALID_FILE_ATTRIBUTES) {
    Log("Already gone: " + item.Path);
    return;
  }
  if ((attributes & sys::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Log("Kept " + item.Path + ": a folder, not an installed file");
    return;
  }
  if (item.Replaced) {
    Log("Kept " + item.Path + ": a file was there before the install");
    return;
  }
  int64_t size = sys::GetFileSize(item.Path);
  uint32_t crc = 0;
  // The file is read only when its size still matches. Recorded with 1200 bytes and now 1250, it
  // is kept as changed without a read, and crc stays 0 unused. When it is read, size and crc are
  // set anew, so the comparison below uses the values of that reading.
  if (size == item.Size && !FileSizeAndCrc(item.Path, size, crc)) {
    FFailed.push_back(item.Path);
    Log("Could not read " + item.Path + " to see whether it changed");
    return;
  }
  if (size != item.Size || crc != item.Crc) {
    FChanged.push_back(item.Path);
    Log("Kept " + item.Path + ": changed since the install");
    return;
  }
  Deleted(item, "file");
}

void TWipe::RemoveRecordedShortcut(const TItem& item) {
  if (!WholePath(item.Path)) {
    Log("Kept " + item.Path + ": not a whole path");
    return;
  }
  const uint32_t attributes = sys::GetFileAttributesA(item.Path);
  if (attributes == sys::INVALID_FILE_ATTRIBUTES) {
    Log("Already gone: " + item.Path);
    return;
  }
  if ((attributes & sys::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Log("Kept " + item.Path + ": a folder, not a shortcut");
    return;
  }
  std::string target;
  // A shortcut is recognised by its target and not by a checksum. One that can no longer be read
  // as a link may have been replaced by something else, so it is kept and listed as changed.
  if (!LinkTarget(item.Path, target)) {
    FChanged.push_back(item.Path);
    Log("Kept " + item.Path + ": no shortcut any more");
    return;
  }
  if (!SamePath(target, item.Target)) {
    FChanged.push_back(item.Path);
    Log("Kept shortcut " + item.Path + ": it points at " + target + " now");
    return;
  }
  Deleted(item, "shortcut");
}

// Removes a folder only when it is empty; what it still holds is logged and kept, and that is no
// failure. Files must therefore come before their folder in the plan.
void TWipe::RemoveFolder(const TItem& item) {
  // Tells whether this is the application's main folder, whose leftovers go into FKept for the
  // closing message. The script plan holds FDestination itself, so plain equality is enough there;
  // a recorded path may be spelled differently.
  const bool destination = item.Recorded ? SamePath(item.Path, FolderOf(FRecord.Destination))
                                         : item.Path == FDestination;
  if (item.Recorded && !WholePath(item.Path)) {
    Log("Kept " + item.Path + ": not a whole path");
    return;
  }
  const std::string never = NeverRemoved(item.Path);
  if (!never.empty()) {
    Log("Kept folder " + item.Path + ": " + never);
    return;
  }
  if (!sys::DirectoryExists(item.Path)) return;
  std::vector<sys::TFolderEntry> entries;
  sys::ListFolder(item.Path, entries);
  std::vector<std::string> left;
  for (const sys::TFolderEntry& e : entries)
    left.push_back(e.Name);
  if (!left.empty()) {
    if (destination) FKept = left;
    for (const std::string& name : left)
      Log("Kept " + IncludeTrailingBackslash(item.Path) + name);
    return;
  }
  if (sys::RemoveDirectoryA(item.Path)) {
    Log("Removed folder " + item.Path);
    if (destination) FDestinationRemoved = true;
  } else {
    FFailed.push_back(item.Path);
    Log("Could not remove folder " + item.Path);
  }
}

// Lowers the file's use count in the registry by one, reading first and writing afterwards. A file
// without a count is logged and left, and so is one whose count cannot be read; only a failed
// write goes into FFailed.
void TWipe::ReleaseShared(const TItem& item) {
  // The file itself stays: another program may use it without having counted itself.
  const std::string key = std::string("\\") + SharedDllsKey;
  uint32_t count = 0;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(item.Path)) {
      Log("Kept shared file " + item.Path + ": no program counts it");
      return;
    }
    count = registry.ReadInteger(item.Path);
  } catch (const Exception&) {
    Log("Kept shared file " + item.Path + ": its count is no number, left as it is");
    return;
  }
  bool released = false;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    // With false the key is opened but not created, so a key that vanished since the reading
    // counts as a failure.
    if (registry.OpenKey(key, false)) {
      // A count of 1 or 0 removes the value. Taking 1 from an unsigned 0 would wrap round to
      // 4294967295. A count of 3 is written back as 2.
      if (count <= 1) {
        released = registry.DeleteValue(item.Path);
      } else {
        registry.WriteInteger(item.Path, count - 1);
        released = true;
      }
    }
  } catch (const Exception&) {
    released = false;
  }
  if (!released) {
    FFailed.push_back("the count of the shared file " + item.Path);
    Log("Could not count off the shared file " + item.Path);
    return;
  }
  // Remembered for KeepRecord, which must take this item out of the record if a later step fails.
  FReleased.push_back(item.Path);
  if (count <= 1)
    Log("Kept shared file " + item.Path + ": no program counts it any more, its count removed");
  else
    Log("Kept shared file " + item.Path + ": " + std::to_string(count - 1) +
        (count == 2 ? " program still counts it" : " programs still count it"));
}

void TWipe::RemoveKey(const TItem& item) {
  if (item.Recorded) {
    // Only this application's own entry, whatever else the record names.
    if (!SameText(item.Path, UninstallKeyOf(FRecord.AppName))) {
      Log("Kept registry key " + FPlaces.RootName + item.Path + ": not the uninstall entry of " +
          FRecord.AppName);
      return;
    }
    // An entry that is already gone is no failure, so a repeated run can get past it and remove
    // the record. Items from the script plan skip this, as PlanUninstallKey has just opened their
    // key.
    bool exists = true;
    try {
      sys::TRegistry registry;
      registry.SetRootKey(FPlaces.RootKey);
      exists = registry.KeyExists(item.Path);
    } catch (const Exception&) {
      exists = true; // tried below, which reports the failure
    }
    if (!exists) {
      Log("Already gone: registry key " + FPlaces.RootName + item.Path);
      return;
    }
  }
  bool removed = false;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(FPlaces.RootKey);
    removed = registry.DeleteKey(item.Path);
  } catch (const Exception&) {
    removed = false;
  }
  const std::string name = FPlaces.RootName + item.Path;
  if (removed) {
    Log("Removed registry key " + name);
  } else {
    FFailed.push_back(name);
    Log("Could not remove registry key " + name);
  }
}

// A record file that no longer exists counts as removed. Its folder is removed only when the
// listing is empty, so records of other applications keep it, and failing to remove it does not
// change the result.
void TWipe::RemoveRecord(const TItem& item) {
  if (sys::FileExists(item.Path) && !sys::DeleteFileA(item.Path)) {
    FFailed.push_back(item.Path);
    Log("Could not remove the record " + item.Path);
    return;
  }
  Log("Removed the record " + item.Path);
  // The records' folder goes with the last record (it holds nothing else).
  const std::string folder = FolderOf(ExtractFilePath(item.Path));
  std::vector<sys::TFolderEntry> entries;
  sys::ListFolder(folder, entries);
  if (entries.empty() && sys::RemoveDirectoryA(folder)) Log("Removed folder " + folder);
}

void TWipe::KeepRecord(const TItem& item) {
  Log("Kept the record " + item.Path + " for another try");
  // With nothing counted off the old record is still right. Otherwise some counts were released
  // before a later step failed, for instance the deletion of the key, and the record has to be
  // written again.
  if (FReleased.empty()) return;
  // The shared files counted off already must not be counted off again by the next run.
  std::vector<std::string> released = FReleased;
  // The new record is written beside the old one and replaces it only when complete, so a failed
  // write leaves the old record whole.
  const std::string fresh = item.Path + ".new";
  TInstallRecordWriter writer;
  bool written = writer.Begin(fresh, FRecord.AppName, FRecord.Destination);
  for (const TRecordItem& r : FRecord.Items) {
    if (r.Kind == TRecordKind::Shared) {
      // Each release strikes out one entry: a path recorded twice but counted off once is dropped
      // once, and its second entry stays for the next run.
      const auto it = std::find(released.begin(), released.end(), r.Path);
      if (it != released.end()) {
        released.erase(it);
        continue;
      }
    }
    written = written && writer.Add(r);
  }
  writer.End();
  if (written && sys::MoveFileReplacingA(fresh, item.Path)) {
    Log("The record " + item.Path + " no longer names the shared files counted off");
  } else {
    sys::DeleteFileA(fresh);
    FFailed.push_back("the record " + item.Path +
                      " (it still names the shared files counted off: a second run counts "
                      "them off again)");
    Log("Could not write the record " + item.Path + " anew");
  }
}

// Builds its text from the lists that Remove filled, so it is meaningful only after that call.
// Changed and left-over files are named even when the removal succeeded.
std::string TWipe::ClosingMessage() const {
  auto list = [](const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths)
      text += "\n  " + path;
    return text;
  };
  std::string text;
  if (FFailed.empty()) {
    if (FChanged.empty())
      text = DisplayName() + " was removed from your computer.";
    else
      text = DisplayName() + " was removed. These files were changed since the install and " +
             "were kept:" + list(FChanged);
  } else {
    text = "Some items of " + DisplayName() + " could not be removed:" + list(FFailed) +
           "\nThe record of the installation stays, so that the removal can be run again.";
    if (!FChanged.empty())
      text += "\n\nThese files were changed since the install and are kept:" + list(FChanged);
  }
  if (!FKept.empty()) {
    // An empty FRecordPath means that the plan came from the script, where FDestination is the
    // folder concerned; otherwise the record names it.
    const std::string folder = FRecordPath.empty() ? FDestination : FRecord.Destination;
    text += "\n\nThe folder " + folder +
            (FRecordPath.empty() ? " was kept, with what was not installed into it:"
                                 : " was kept, with what it still holds:");
    for (const std::string& name : FKept)
      text += "\n  " + name;
  }
  return text;
}

namespace {

// No usable record for the application: nothing is removed and the entry stays, unless
// the person at the wizard asks for just the entry to go.
int32_t NothingKnown(const TWipeOptions& options, IWipeView& view, const std::string& why,
                     const std::function<void(const std::string&)>& log) {
  // Handles an application whose record LoadRecord refused. The result is wsNothing on every path,
  // even when the entry is deleted, because no installed item was removed.
  const TInstallPlaces places = PlacesOf(options.Scope);
  const std::string& app = options.AppName;
  const std::string text = "Nothing is known to remove for " + app + ": " + why + ".";
  log(text);
  const std::string key = TWipe::UninstallKeyOf(app);
  bool entry = false;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(places.RootKey);
    entry = registry.KeyExists(key);
  } catch (const Exception&) {
    entry = false;
  }
  // The silent modes cannot ask, so the entry stays there; with no entry there is nothing to ask
  // about.
  if (options.Silent || options.VerySilent || !entry) {
    view.Message(text + (entry ? "\nIts entry in the list of installed programs stays." : ""),
                 true);
    return wsNothing;
  }
  if (!view.Confirm(text + "\nRemove " + app + " from the list of installed programs?")) {
    log("Kept registry key " + places.RootName + key);
    return wsNothing;
  }
  bool removed = false;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(places.RootKey);
    removed = registry.DeleteKey(key);
  } catch (const Exception&) {
    removed = false;
  }
  if (removed) {
    log("Removed registry key " + places.RootName + key);
  } else {
    log("Could not remove registry key " + places.RootName + key);
    view.Message("Could not remove " + app + " from the list of installed programs.", true);
  }
  return wsNothing;
}

} // namespace

int32_t RunWipe(const TWipeOptions& options, IWipeView& view) {
  if (!options.Error.empty()) {
    view.Message(options.Error + "\n" + WipeUsage, true);
    return wsNothing;
  }
  std::unique_ptr<TFileStream> log;
  // The log is opened before anything is planned, so a log file that cannot be created ends the
  // run with nothing removed.
  if (!options.LogFile.empty()) {
    try {
      log = std::make_unique<TFileStream>(options.LogFile, fmCreate);
    } catch (const EStreamError& e) {
      view.Message(e.Message(), true);
      return wsNothing;
    }
  }
  TWipe wipe(options.Destination, view, options.Scope);
  // The callback refers to the local log and does nothing without one. Since wipe is declared
  // after log it is destroyed first, so the reference stays valid for as long as wipe exists.
  wipe.OnLog = [&](const std::string& line) {
    if (!log) return;
    const std::string text = line + "\r\n";
    log->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  };
  // The log may lie inside the destination under the name of an installed file, so it is
  // registered before the removal starts.
  if (log) wipe.Protect(options.LogFile);
  if (!options.AppName.empty()) {
    std::string why;
    // An application name selects the record; without one, the script copy in the destination is
    // used.
    if (!wipe.LoadRecord(options.AppName, why)) return NothingKnown(options, view, why, wipe.OnLog);
  } else if (!wipe.Load()) {
    wipe.OnLog("Nothing to remove: no " + std::string(PayloadName::Script) + " in " +
               TWipe::FolderOf(options.Destination));
    view.Message("Nothing to remove: " + TWipe::FolderOf(options.Destination) +
                     " holds no record of an installation (" + PayloadName::Script + ").",
                 true);
    return wsNothing;
  }
  // Planning has changed nothing on the machine yet, so a refusal here leaves the installation as
  // it was.
  if (!options.Silent && !options.VerySilent &&
      !view.Confirm("Remove " + wipe.DisplayName() + " and all of its components?")) {
    wipe.OnLog("Cancelled: nothing removed");
    return wsCancelled;
  }
  const int32_t status = wipe.Remove();
  wipe.OnLog(wipe.ClosingMessage());
  // Any status but wsRemoved is shown as an error, so an incomplete removal is, while files kept
  // because they changed are not.
  view.Message(wipe.ClosingMessage(), status != wsRemoved);
  return status;
}
