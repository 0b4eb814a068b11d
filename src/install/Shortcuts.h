// Shortcut creation: one ".lnk" file per "AddTarget<" line of the script, in a per-user
// shell folder named in the registry, inside a subfolder named after the application
// (none for the Startup folder).
#pragma once

#include "install/SetupScript.h"
#include "platform/sys/SysUtils.h"

#include <string>

class IInstallView;

// A failed call of the component object library; the message is the system's text for
// the result code.
TESSALY_EXCEPTION_CLASS(EOleSysError, Exception);

// The per-user "Shell Folders" key, as the lookup names it in its error message.
inline constexpr const char* ShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The path of the shell folder folderKind ("Desktop", "Startup", ...). Raises
// ERegistryException when the key cannot be opened or the value is missing or empty.
std::string GetShellFolder(const std::string& folderKind);

// Creates one shortcut to targetPath named linkName + ".lnk" in the shell folder
// folderKind, inside subfolderName unless folderKind is "Startup". COM and registry
// failures raise; a failed save or folder creation does not.
void CreateShortcut(const std::string& targetPath, const std::string& subfolderName,
                    const std::string& folderKind, const std::string& linkName, IInstallView& view);

// The shortcut step of the install: every "AddTarget<" line of the script, with targets
// relative to the destination folder the view shows.
void CreateShortcuts(const TSetupSettings& settings, IInstallView& view);
