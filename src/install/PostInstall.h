// The last steps of the install: the staged licence text goes, the script's "AutoOpen="
// programs run one after the other, the destination is kept for the finish page, and
// the uninstall entry for "tesswipe.exe" is written when the script asks for it.
#pragma once

#include "install/InstallPlan.h"
#include "install/InstallScope.h"
#include "install/RegistryKeys.h"
#include "install/SetupScript.h"

#include <cstdint>
#include <string>

class IInstallView;
class TInstallRecorder;

// Starts path with parameters as its command line and the window state show; waits for
// its end when wait is set. Returns the exit code (STILL_ACTIVE when the program was
// not waited for). Raises Exception "Failed to excecute program <path>. Error Code N"
// when it cannot be started. Paths and parameters of any length are taken whole.
uint32_t RunProcess(const std::string& path, bool wait, const std::string& parameters,
                    int32_t show);

// Writes the plan's uninstall entry (DisplayName, UninstallString, which names the
// destination settings.DestinationDir and the application's install record, and what
// Windows' list of programs shows where the script gives it: version, publisher, icon,
// location, date, size, links, the quiet uninstall string) below the scope's root key and
// returns its key. `placedBytes` < 0: the size is not known. Registry failures raise
// ERegistryException.
std::string WriteUninstallEntry(const TUninstallEntry& entry, const TSetupSettings& settings,
                                const TInstallPlaces& places, IInstallView& view,
                                int64_t placedBytes = -1);

// The post-install steps in their order, the plan's programs run from stagingDir (which
// ends with a backslash). The entry's key goes to the install's record.
void RunPostInstall(const TInstallPlan& plan, TSetupSettings& settings,
                    const std::string& stagingDir, const TInstallPlaces& places,
                    IInstallView& view, TInstallRecorder& recorder);
