// Shortcut creation: one ".lnk" file per "AddTarget<" line of the script, in a per-user
// shell folder named in the registry, inside a subfolder named after the application
// (none for the Startup folder).
#pragma once

#include "install/InstallPlan.h"
#include "install/RegistryKeys.h"
#include "install/SetupScript.h"
#include "platform/sys/SysUtils.h"

#include <string>

class IInstallView;
class TInstallRecorder;

// A failed call of the component object library; the message is the system's text for
// the result code.
TESSALY_EXCEPTION_CLASS(EOleSysError, Exception);

// The path of the shell folder folderKind ("Desktop", "Startup", ...). Raises
// ERegistryException when the key cannot be opened or the value is missing or empty.
std::string GetShellFolder(const std::string& folderKind);

// Creates one shortcut to targetPath named linkName + ".lnk" in the shell folder
// folderKind, where ShortcutPlace puts it (inside subfolderName unless folderKind is
// "Startup"); the folders it makes and the link it saves go to the install's record. COM and
// registry failures raise; a failed save or folder creation does not.
void CreateShortcut(const std::string& targetPath, const std::string& subfolderName,
                    const std::string& folderKind, const std::string& linkName, IInstallView& view,
                    TInstallRecorder& recorder);

// The shortcut step of the install: the plan's shortcuts in their order, in the settings'
// shell folder under the application's name, with targets relative to the destination
// folder the view shows.
void CreateShortcuts(const TInstallPlan& plan, const TSetupSettings& settings, IInstallView& view,
                     TInstallRecorder& recorder);

// The path a link file points at; empty when it cannot be read as a link.
std::string ShortcutTarget(const std::string& linkPath);
