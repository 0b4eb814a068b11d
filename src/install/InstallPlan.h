// The setup script read once into what the install does with it: the files its lines place
// and where, the shortcuts it makes, the programs it runs afterwards and the uninstall entry
// it writes. The install engine carries the plan out; the builder's lint and the
// uninstaller (for an install of an earlier build, which left only its script copy) take
// their reading of those lines from here, so the three agree on every one.
#pragma once

#include "install/RegistryKeys.h"
#include "install/SetupScript.h"

#include <cstdint>
#include <string>
#include <vector>

// The folder a file line places its file in.
enum class TPlaceTarget { Destination, Windows, System };

// A kind of file line: its key, its folder, and the marker in a file's upper-cased name
// that has the install compare version names before it replaces a file there (null: the
// file is always copied).
struct TFileLineKind {
  const char* Key;
  TPlaceTarget Target;
  const char* VersionMarker;
};

// The kinds in the order the install tests a line for them.
inline constexpr TFileLineKind FileLineKinds[] = {
    {ScriptKey::ProgramFiles, TPlaceTarget::Destination, nullptr},
    {ScriptKey::WindowsFiles, TPlaceTarget::Windows, ".OCX"},
    {ScriptKey::SystemFiles, TPlaceTarget::System, ".DLL"},
};

// The kind whose key is `key`; null for any other key.
const TFileLineKind* FileLineKindOf(const std::string& key);

// Whether the install compares version names before it places `fileName` by a line of
// `target`'s kind: its upper-cased name holds the kind's marker (".OCX" into the Windows
// folder, ".DLL" into the system folder).
bool VersionRuleApplies(TPlaceTarget target, const std::string& fileName);

// One file line.
struct TPlacement {
  int32_t Line = 0; // index into the script's lines
  TPlaceTarget Target = TPlaceTarget::Destination;
  std::string Value;        // the line's value, as written
  std::string FileName;     // the staged file's name (StagedFileName); empty: refused
  bool VersionRule = false; // VersionRuleApplies(Target, FileName)
};

// Splits the value of an "AddTarget<" line at its first comma: the target before it, the
// link's name after it (further commas included). False without a comma: the install
// makes no shortcut for the line.
bool SplitAddTarget(const std::string& value, std::string& target, std::string& linkName);

// One "AddTarget<" line the install makes a shortcut for.
struct TShortcutLine {
  int32_t Line = 0;     // index into the script's lines
  std::string Target;   // relative to the destination
  std::string LinkName; // the link file's name without ".lnk", as written
};

// The one shell folder kind whose shortcuts go straight into the shell folder. The
// comparison is exact: any other kind, "startup" too, gets a subfolder named after the
// application.
inline constexpr const char* StartupFolderKind = "Startup";
bool IsStartupFolder(const std::string& folderKind);

// Where the install puts a shortcut.
struct TShortcutPlace {
  bool OwnFolder = false; // in a subfolder named after the application, which it makes
  std::string Folder;     // the shell folder, or shellFolder + "\" + appName
  std::string LinkPath;   // the link file
};
TShortcutPlace ShortcutPlace(const std::string& shellFolder, const std::string& appName,
                             const std::string& folderKind, const std::string& linkName);

// One "AutoOpen=" line: a program the install runs from the staging folder at its end.
struct TRunLine {
  int32_t Line = 0;     // index into the script's lines
  std::string Value;    // as written
  std::string FileName; // the staged program's name (StagedFileName); empty: refused
};

// The uninstall entry named after the application.
struct TUninstallEntry {
  std::string Name;        // the subkey of UninstallKey
  std::string KeyPath;     // below HKEY_LOCAL_MACHINE: UninstallKey + "\" + Name
  std::string DisplayName; // the name the list of installed programs shows
};

// UninstallKey + "\" + appName.
std::string UninstallEntryKey(const std::string& appName);

struct TInstallPlan {
  // In line order; a line that holds more than one file key gives one for each, in the
  // order of FileLineKinds.
  std::vector<TPlacement> Placements;
  std::vector<TShortcutLine> Shortcuts;
  std::vector<TRunLine> Runs;
  TUninstallEntry Entry;
};

// Reads every line of settings.ScriptLines (a line the settings stopped at included) and
// the application's name the settings hold.
TInstallPlan ReadInstallPlan(const TSetupSettings& settings);
