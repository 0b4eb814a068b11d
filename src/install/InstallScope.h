// Whom an install is for. Machine-wide (the default) it writes its entry and counts its
// shared files below HKEY_LOCAL_MACHINE and places Windows- and system-folder files there;
// for the current user alone it needs no administrator: nothing is written below
// HKEY_LOCAL_MACHINE or into the Windows and system folders, the default destination is the
// user's "Programs" folder in Local AppData, Windows- and system-folder files go into the
// destination (the loader finds a library beside the program first), and the entry, the
// uninstaller and the install records live in the user's own places.
#pragma once

#include "install/InstallPlan.h"

#include <cstdint>
#include <string>

// The per-user folder below Local AppData that holds the uninstaller and the records of
// per-user installs.
inline constexpr const char* UserHomeFolder = "Tessaly-Installer";
// The shell folder (HKEY_CURRENT_USER's Shell Folders value) of per-user installs.
inline constexpr const char* LocalAppDataKind = "Local AppData";
// The uninstaller's switch that has it follow a per-user entry.
inline constexpr const char* CurrentUserSwitch = "/CURRENTUSER";

struct TInstallPlaces {
  TInstallScope Scope = TInstallScope::Machine;
  uint32_t RootKey = 0;   // the entry's root key (sys::HKEY_LOCAL_MACHINE or _CURRENT_USER)
  std::string RootName;   // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
  std::string WindowsDir; // the machine's folders, whatever the scope
  std::string SystemDir;
  std::string HomeDir;   // where the uninstaller goes: the Windows folder, or the user's
                         // Local AppData\Tessaly-Installer
  std::string RecordDir; // where the install records are: <Windows folder>\Tessaly-Installer,
                         // or the same per-user folder as HomeDir
  bool PerUser() const { return Scope == TInstallScope::CurrentUser; }
  // False when a folder the scope needs is unknown (a machine without Local AppData).
  bool Known() const { return !HomeDir.empty() && !RecordDir.empty(); }

  // The folder a file line places `fileName` in. Per user, Windows- and system-folder files
  // go into the destination, except the uninstaller, which goes to HomeDir where every
  // per-user entry's uninstall string looks for it.
  std::string FolderFor(TPlaceTarget target, const std::string& fileName,
                        const std::string& destination) const;
  // <RecordDir>\<appName>.txt
  std::string RecordPath(const std::string& appName) const;
  // The uninstall string of an entry: the uninstaller, the destination in quotes, then the
  // application's name in quotes, which names its record:
  //   C:\WINDOWS\tesswipe.exe "C:\Program Files\Toys" "Wine Desktop Toys"
  // Per user, the uninstaller's path is quoted (Local AppData holds blanks) and the switch
  // /CURRENTUSER follows.
  std::string UninstallCommand(const std::string& destination, const std::string& appName) const;
};

// The places of `scope` on this machine.
TInstallPlaces PlacesOf(TInstallScope scope);

// The user's Local AppData folder from the Shell Folders key; empty when it names none.
std::string LocalAppDataFolder();

// The per-user default destination: <Local AppData>\Programs\ and the last name of the
// script's DestinationDir= value ("Program Files\Toys" gives "Toys"). Empty when Local
// AppData is unknown.
std::string UserDestination(const std::string& destinationDirValue);

// The destination recorded by an earlier install of `appName`, looked for in the
// `preferred` scope first, then in the other; empty when neither has a readable record.
std::string EarlierDestination(TInstallScope preferred, const std::string& appName);
