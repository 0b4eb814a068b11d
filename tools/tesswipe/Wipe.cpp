#include "Wipe.h"

#include "WipeCommandLine.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"
#include "platform/sys/SystemDirs.h"

#include <algorithm>
#include <memory>

namespace {

const char* const kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

bool DotsAndBlanksOnly(const std::string& name) {
  return name.find_first_not_of(". ") == std::string::npos;
}

// A Windows path with its "." and ".." parts resolved (never above the drive's root) and
// single separators, as Windows itself reads a path.
std::string Resolved(const std::string& path) {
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
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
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

std::string FolderBuffer(uint32_t (*get)(char*, uint32_t)) {
  char buffer[260] = {};
  const uint32_t n = get(buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The destination an uninstall string names between its double quotes.
std::string QuotedDestination(const std::string& uninstallString) {
  const size_t open = uninstallString.find('"');
  if (open == std::string::npos) return std::string();
  const size_t close = uninstallString.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  return uninstallString.substr(open + 1, close - open - 1);
}

// The progress form's text for an item.
std::string Operation(const TWipe::TItem& item) {
  switch (item.Kind) {
  case TWipe::TKind::Shortcut:
    return "Removing shortcut " + item.Path;
  case TWipe::TKind::Folder:
    return "Removing folder " + item.Path;
  case TWipe::TKind::UninstallKey:
    return "Removing registry key HKEY_LOCAL_MACHINE" + item.Path;
  default:
    return "Removing " + item.Path;
  }
}

bool IsDriveRoot(const std::string& folder) {
  return folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':';
}

} // namespace

std::string SafeNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return DotsAndBlanksOnly(name) ? std::string() : name;
}

std::string TWipe::FolderOf(const std::string& destination) {
  std::string folder = destination;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  return folder;
}

TWipe::TWipe(const std::string& destination, IWipeView& view)
    : FDestination(FolderOf(destination)), FView(view) {
  // Removal moves the current folder away from the destination (Windows cannot remove
  // a process's current folder), so a relative destination is made whole first.
  const bool absolute = (FDestination.size() >= 2 && FDestination[1] == ':') ||
                        (!FDestination.empty() && FDestination[0] == '\\');
  if (!FDestination.empty() && !absolute)
    FDestination = IncludeTrailingBackslash(sys::GetCurrentDir()) + FDestination;
  if (!FDestination.empty()) FDestination = FolderOf(Resolved(FDestination));
}

std::string TWipe::DisplayName() const {
  return FSettings.AppName.empty() ? FDestination : FSettings.AppName;
}

void TWipe::Log(const std::string& line) {
  if (OnLog) OnLog(line);
}

bool TWipe::Load() {
  const std::string script = IncludeTrailingBackslash(FDestination) + PayloadName::Script;
  if (FDestination.empty() || !sys::FileExists(script)) return false;
  FSettings.ScriptLines.LoadFromFile(script);
  try {
    ApplyScriptLines(FSettings);
  } catch (const EConvertError&) {
    // The setup stopped reading its settings at the same line, so the names it
    // installed under are the ones read so far.
  }
  FWindowsDir = FolderBuffer(sys::GetWindowsDirectoryA);
  FSystemDir = FolderBuffer(sys::GetSystemDirectoryA);

  // Shared files stay for the other programs that use them, and the uninstaller stays
  // for the other applications it removes.
  for (const std::string& line : FSettings.ScriptLines.Lines()) {
    if (IsLineOf(line, ScriptKey::WindowsFiles)) {
      const std::string name = SafeNamePart(ScriptValue(line, ScriptKey::WindowsFiles));
      if (!name.empty()) FProtected.push_back(FWindowsDir + "\\" + name);
    }
    if (IsLineOf(line, ScriptKey::SystemFiles)) {
      const std::string name = SafeNamePart(ScriptValue(line, ScriptKey::SystemFiles));
      if (!name.empty()) FProtected.push_back(FSystemDir + "\\" + name);
    }
  }
  FProtected.push_back(FWindowsDir + "\\" + PayloadName::Uninstaller);
  char self[1024] = {};
  if (sys::GetModuleFileNameA(nullptr, self, sizeof self) > 0) FProtected.push_back(self);

  FPlan.clear();
  PlanShortcuts();
  PlanFiles();
  FPlan.push_back({TKind::ScriptCopy, script});
  PlanUninstallKey();
  FPlan.push_back({TKind::Folder, FDestination});
  return true;
}

void TWipe::PlanShortcuts() {
  std::vector<std::string> links;
  for (const std::string& line : FSettings.ScriptLines.Lines()) {
    if (!IsLineOf(line, ScriptKey::AddTarget)) continue;
    const std::string rest = ScriptValue(line, ScriptKey::AddTarget);
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) continue; // the install made no shortcut for it
    const std::string name = SafeNamePart(rest.substr(comma + 1) + ".lnk");
    if (!name.empty()) links.push_back(name);
  }
  if (links.empty()) return;

  std::string shellFolder;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    if (registry.OpenKeyReadOnly(kShellFoldersKey))
      shellFolder = registry.ReadString(FSettings.ShortcutFolder);
  } catch (const Exception&) {
    shellFolder.clear();
  }
  if (FSettings.ShortcutFolder.empty() || shellFolder.empty()) {
    Log("No shortcuts: the shell folder \"" + FSettings.ShortcutFolder + "\" is unknown");
    return;
  }
  shellFolder = FolderOf(shellFolder);
  std::string linkFolder = shellFolder;
  const bool startup = FSettings.ShortcutFolder == "Startup";
  if (!startup) {
    const std::string sub = SafeNamePart(FSettings.AppName);
    if (sub.empty()) {
      Log("No shortcuts: the application name \"" + FSettings.AppName +
          "\" names no folder of its own");
      return;
    }
    linkFolder = IncludeTrailingBackslash(shellFolder) + sub;
  }
  for (const std::string& name : links)
    FPlan.push_back({TKind::Shortcut, IncludeTrailingBackslash(linkFolder) + name});
  if (!startup) FPlan.push_back({TKind::Folder, linkFolder});
}

void TWipe::PlanFiles() {
  std::vector<std::string> seen;
  for (const std::string& line : FSettings.ScriptLines.Lines()) {
    if (!IsLineOf(line, ScriptKey::ProgramFiles)) continue;
    const std::string name = SafeNamePart(ScriptValue(line, ScriptKey::ProgramFiles));
    if (name.empty() || SameText(name, PayloadName::Script)) continue;
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string& s) { return SameText(s, name); }))
      continue;
    seen.push_back(name);
    FPlan.push_back({TKind::File, IncludeTrailingBackslash(FDestination) + name});
  }
}

void TWipe::PlanUninstallKey() {
  // A name with a backslash would reach another key than the one subkey, and an empty
  // one would be the uninstall key itself.
  const std::string& name = FSettings.AppName;
  if (name.empty() || name.find('\\') != std::string::npos || DotsAndBlanksOnly(name)) return;
  const std::string key = std::string(kUninstallKey) + "\\" + name;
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

bool TWipe::Protected(const std::string& path) const {
  return std::any_of(FProtected.begin(), FProtected.end(),
                     [&](const std::string& p) { return SamePath(p, path); });
}

bool TWipe::RemovableFolder(const std::string& folder) const {
  return !IsDriveRoot(folder) && !SamePath(folder, FWindowsDir) && !SamePath(folder, FSystemDir);
}

int32_t TWipe::Remove() {
  FFailed.clear();
  FKept.clear();
  FDestinationRemoved = false;
  const std::string previousDir = sys::GetCurrentDir();
  if (!FWindowsDir.empty()) sys::SetCurrentDir(FWindowsDir);
  FView.BeginProgress(static_cast<int32_t>(FPlan.size()));
  int32_t done = 0;
  for (const TItem& item : FPlan) {
    FView.Step(done++, Operation(item));
    switch (item.Kind) {
    case TKind::File:
    case TKind::Shortcut:
      RemoveFile(item);
      break;
    case TKind::ScriptCopy:
      if (FFailed.empty())
        RemoveFile(item);
      else
        Log("Kept " + item.Path + " for another try");
      break;
    case TKind::UninstallKey:
      if (FFailed.empty())
        RemoveKey(item);
      else
        Log("Kept registry key HKEY_LOCAL_MACHINE" + item.Path + " for another try");
      break;
    case TKind::Folder:
      RemoveFolder(item);
      break;
    }
  }
  FView.Step(done, "Done");
  FView.EndProgress();
  if (sys::DirectoryExists(previousDir)) sys::SetCurrentDir(previousDir);
  return FFailed.empty() ? wsRemoved : wsIncomplete;
}

void TWipe::RemoveFile(const TItem& item) {
  if (Protected(item.Path)) {
    Log("Kept shared file " + item.Path);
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
  // Installed files keep the attributes they had in the payload; a read-only one is still
  // ours to remove.
  if ((attributes & sys::FILE_ATTRIBUTE_READONLY) != 0)
    sys::SetFileAttributesA(item.Path, attributes & ~uint32_t{sys::FILE_ATTRIBUTE_READONLY});
  if (sys::DeleteFileA(item.Path)) {
    Log(std::string(item.Kind == TKind::Shortcut ? "Removed shortcut " : "Removed file ") +
        item.Path);
  } else {
    FFailed.push_back(item.Path);
    Log("Could not remove " + item.Path);
  }
}

void TWipe::RemoveFolder(const TItem& item) {
  const bool destination = item.Path == FDestination;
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
  if (!RemovableFolder(item.Path)) {
    Log("Kept folder " + item.Path);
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

void TWipe::RemoveKey(const TItem& item) {
  bool removed = false;
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    removed = registry.DeleteKey(item.Path);
  } catch (const Exception&) {
    removed = false;
  }
  const std::string name = "HKEY_LOCAL_MACHINE" + item.Path;
  if (removed) {
    Log("Removed registry key " + name);
  } else {
    FFailed.push_back(name);
    Log("Could not remove registry key " + name);
  }
}

std::string TWipe::ClosingMessage() const {
  std::string text;
  if (FFailed.empty()) {
    text = DisplayName() + " was removed from your computer.";
  } else {
    text = "Some items of " + DisplayName() + " could not be removed:";
    for (const std::string& path : FFailed)
      text += "\n  " + path;
    text += "\nThe record of the installation stays, so that the removal can be run again.";
  }
  if (!FKept.empty()) {
    text += "\n\nThe folder " + FDestination + " was kept, with what was not installed into it:";
    for (const std::string& name : FKept)
      text += "\n  " + name;
  }
  return text;
}

int32_t RunWipe(const TWipeOptions& options, IWipeView& view) {
  if (!options.Error.empty()) {
    view.Message(options.Error + "\n" + WipeUsage, true);
    return wsNothing;
  }
  std::unique_ptr<TFileStream> log;
  if (!options.LogFile.empty()) {
    try {
      log = std::make_unique<TFileStream>(options.LogFile, fmCreate);
    } catch (const EStreamError& e) {
      view.Message(e.Message(), true);
      return wsNothing;
    }
  }
  TWipe wipe(options.Destination, view);
  wipe.OnLog = [&](const std::string& line) {
    if (!log) return;
    const std::string text = line + "\r\n";
    log->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  };
  if (log) wipe.Protect(options.LogFile);
  if (!wipe.Load()) {
    wipe.OnLog("Nothing to remove: no " + std::string(PayloadName::Script) + " in " +
               TWipe::FolderOf(options.Destination));
    view.Message("Nothing to remove: " + TWipe::FolderOf(options.Destination) +
                     " holds no record of an installation (" + PayloadName::Script + ").",
                 true);
    return wsNothing;
  }
  if (!options.Silent && !options.VerySilent &&
      !view.Confirm("Remove " + wipe.DisplayName() + " and all of its components?")) {
    wipe.OnLog("Cancelled: nothing removed");
    return wsCancelled;
  }
  const int32_t status = wipe.Remove();
  wipe.OnLog(wipe.ClosingMessage());
  view.Message(wipe.ClosingMessage(), status != wsRemoved);
  return status;
}
