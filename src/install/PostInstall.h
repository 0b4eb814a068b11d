// The last steps of the install: the staged licence text goes, the script's "AutoOpen="
// programs run one after the other, the destination is kept for the finish page, and
// the uninstall entry for "tesswipe.exe" is written when the script asks for it.
#pragma once

#include "install/SetupScript.h"

#include <cstdint>
#include <string>

class IInstallView;

// The machine's uninstall key below HKEY_LOCAL_MACHINE (opened, never created).
inline constexpr const char* UninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

// Starts path with parameters as its command line and the window state show; waits for
// its end when wait is set. Returns the exit code (STILL_ACTIVE when the program was
// not waited for). Raises Exception "Failed to excecute program <path>. Error Code N"
// when it cannot be started. Paths and parameters of any length are taken whole.
uint32_t RunProcess(const std::string& path, bool wait, const std::string& parameters,
                    int32_t show);

// Writes the uninstall entry of settings.AppName (DisplayName, UninstallString).
// Registry failures raise ERegistryException.
void WriteUninstallEntry(const TSetupSettings& settings, const std::string& windowsDir,
                         IInstallView& view);

// The post-install steps in their order; stagingDir ends with a backslash.
void RunPostInstall(TSetupSettings& settings, const std::string& stagingDir,
                    const std::string& windowsDir, IInstallView& view);
