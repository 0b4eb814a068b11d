/*
 * Sorts the script's lines into what the install will do with them and carries nothing out itself.
 * ReadInstallPlan makes one pass, testing a line against the file kinds, then as a shortcut, then
 * as a program to run, so its lists come out in line order. TInstallEngine::Install depends on
 * that order: it steps through Placements with a single iterator beside its line counter.
 */
#include "install/InstallPlan.h"

#include "platform/sys/SysUtils.h"

const TFileLineKind* FileLineKindOf(const std::string& key) {
  for (const TFileLineKind& kind : FileLineKinds)
    if (key == kind.Key) return &kind;
  return nullptr;
}

// The marker counts anywhere in the name, not only at its end: 'grid.ocx.bak' into the Windows
// folder gives true. The null marker of Destination has to be tested first, since find must not be
// given a null pointer.
bool VersionRuleApplies(TPlaceTarget target, const std::string& fileName) {
  for (const TFileLineKind& kind : FileLineKinds)
    if (kind.Target == target)
      return kind.VersionMarker != nullptr &&
             UpperCase(fileName).find(kind.VersionMarker) != std::string::npos;
  return false;
}

// 'toys.exe,Toys, big' gives 'toys.exe' and 'Toys, big'; blanks are kept. Without a comma both
// outputs stay as they were.
bool SplitAddTarget(const std::string& value, std::string& target, std::string& linkName) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos) return false;
  target = value.substr(0, comma);
  linkName = value.substr(comma + 1);
  return true;
}

bool IsStartupFolder(const std::string& folderKind) {
  return folderKind == StartupFolderKind;
}

TShortcutPlace ShortcutPlace(const std::string& shellFolder, const std::string& appName,
                             const std::string& folderKind, const std::string& linkName) {
  TShortcutPlace place;
  place.OwnFolder = !IsStartupFolder(folderKind);
  const std::string subfolder = place.OwnFolder ? appName : std::string();
  place.Folder = place.OwnFolder ? shellFolder + "\\" + subfolder : shellFolder;
  place.LinkPath = shellFolder + "\\";
  // An empty application name adds no part here, so the link's path gets no doubled backslash.
  if (!subfolder.empty()) place.LinkPath += subfolder + "\\";
  place.LinkPath += linkName + ".lnk";
  return place;
}

std::string UninstallEntryKey(const std::string& appName) {
  return std::string(UninstallKey) + "\\" + appName;
}

TInstallPlan ReadInstallPlan(const TSetupSettings& settings) {
  TInstallPlan plan;
  const TStringList& lines = settings.ScriptLines;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    for (const TFileLineKind& kind : FileLineKinds) {
      if (!IsLineOf(line, kind.Key)) continue;
      TPlacement placement;
      placement.Line = i;
      placement.Target = kind.Target;
      placement.Value = ScriptValue(line, kind.Key);
      // A refused name still gets its placement, with FileName empty, so that the engine can
      // report the line.
      placement.FileName = StagedFileName(placement.Value);
      placement.VersionRule = VersionRuleApplies(kind.Target, placement.FileName);
      plan.Placements.push_back(std::move(placement));
    }
    TShortcutLine shortcut;
    if (IsLineOf(line, ScriptKey::AddTarget) &&
        SplitAddTarget(ScriptValue(line, ScriptKey::AddTarget), shortcut.Target,
                       shortcut.LinkName)) {
      shortcut.Line = i;
      plan.Shortcuts.push_back(std::move(shortcut));
    }
    if (IsLineOf(line, ScriptKey::AutoOpen)) {
      TRunLine run;
      run.Line = i;
      run.Value = ScriptValue(line, ScriptKey::AutoOpen);
      run.FileName = StagedFileName(run.Value);
      plan.Runs.push_back(std::move(run));
    }
  }
  plan.Entry.Name = settings.AppName;
  plan.Entry.KeyPath = UninstallEntryKey(settings.AppName);
  plan.Entry.DisplayName = settings.AppName;
  return plan;
}
