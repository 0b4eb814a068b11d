/*
 * Works out which folders and root key an install uses, for the whole machine or for the current
 * user, and builds record paths, uninstall commands and default destinations from them. PlacesOf
 * fills the structure that the member functions read. A folder that cannot be found is left empty
 * instead of raising an error, so callers check Known() before using the paths.
 */
#include "install/InstallScope.h"

#include "install/InstallRecord.h"
#include "install/InstallRecorder.h"
#include "install/RegistryKeys.h"
#include "platform/sys/Registry.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/SystemDirs.h"

#include <cstring>

namespace {

// The buffer starts zeroed and the query is offered one byte less than its size, so a query that
// writes nothing gives an empty string.
std::string FolderFrom(uint32_t (*query)(char*, uint32_t)) {
  char buffer[256] = {};
  query(buffer, 255);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

} // namespace

std::string LocalAppDataFolder() {
  try {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(ShellFoldersKey)) return std::string();
    return ExcludeTrailingBackslash(registry.ReadString(LocalAppDataKind));
  } catch (const Exception&) {
    return std::string();
  }
}

TInstallPlaces PlacesOf(TInstallScope scope) {
  TInstallPlaces places;
  places.Scope = scope;
  places.WindowsDir = FolderFrom(&sys::GetWindowsDirectoryA);
  places.SystemDir = FolderFrom(&sys::GetSystemDirectoryA);
  if (scope == TInstallScope::Machine) {
    places.RootKey = sys::HKEY_LOCAL_MACHINE;
    places.HomeDir = places.WindowsDir;
    // Without this check, an unknown Windows folder would give a record folder starting at a bare
    // backslash, and RecordDir would no longer show that it is unknown.
    if (!places.WindowsDir.empty())
      places.RecordDir =
          ExcludeTrailingBackslash(places.WindowsDir) + "\\" + InstallRecordText::Folder;
  } else {
    places.RootKey = sys::HKEY_CURRENT_USER;
    const std::string local = LocalAppDataFolder();
    if (!local.empty()) places.HomeDir = places.RecordDir = local + "\\" + UserHomeFolder;
  }
  places.RootName = sys::RootKeyName(places.RootKey);
  return places;
}

std::string TInstallPlaces::FolderFor(TPlaceTarget target, const std::string& fileName,
                                      const std::string& destination) const {
  if (target == TPlaceTarget::Destination) return destination;
  // Tested before the target, so a per-user install never gets the Windows or system folder back.
  if (PerUser()) return SameText(fileName, PayloadName::Uninstaller) ? HomeDir : destination;
  return target == TPlaceTarget::Windows ? WindowsDir : SystemDir;
}

// Checks neither part: callers make sure that Known() holds and the name is plain.
std::string TInstallPlaces::RecordPath(const std::string& appName) const {
  return ExcludeTrailingBackslash(RecordDir) + "\\" + appName + ".txt";
}

std::string TInstallPlaces::UninstallCommand(const std::string& destination,
                                             const std::string& appName) const {
  if (!PerUser()) return ::UninstallCommand(HomeDir, destination, appName);
  return "\"" + ExcludeTrailingBackslash(HomeDir) + "\\" + PayloadName::Uninstaller + "\" \"" +
         destination + "\" \"" + appName + "\" " + CurrentUserSwitch;
}

std::string UserDestination(const std::string& destinationDirValue) {
  const std::string local = LocalAppDataFolder();
  if (local.empty()) return std::string();
  std::string name = ExcludeTrailingBackslash(destinationDirValue);
  // Cuts at the last separator or colon. "C:\" becomes "C:" and then nothing, which gives the
  // Programs folder itself.
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  return local + "\\Programs" + (name.empty() ? std::string() : "\\" + name);
}

std::string EarlierDestination(TInstallScope preferred, const std::string& appName) {
  const TInstallScope other =
      preferred == TInstallScope::Machine ? TInstallScope::CurrentUser : TInstallScope::Machine;
  for (const TInstallScope scope : {preferred, other}) {
    const TInstallPlaces places = PlacesOf(scope);
    if (!places.Known() || !IsPlainName(appName)) continue;
    TInstallRecord record;
    std::string error;
    // The first readable record decides; the other scope is tried only when the preferred one has
    // none.
    if (ReadInstallRecord(places.RecordPath(appName), record, error)) return record.Destination;
  }
  return std::string();
}
