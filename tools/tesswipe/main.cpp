// tesswipe: the uninstaller that the uninstall entry names. Removes what one install made,
// reading the application's install record (or, for an entry of an earlier build without
// APPNAME, the script copy in the destination); see Wipe.h.
//   tesswipe [/SILENT | /VERYSILENT] [/CURRENTUSER] [/LOG=file] "DESTINATION" ["APPNAME"]
// Exit status: 0 removed, 1 nothing known to remove, 2 cancelled, 3 some items left (listed).
#include "Wipe.h"
#include "WipeCommandLine.h"
#include "platform/sys/CommandLine.h"

#if defined(_WIN32)
#include "FormsWipeView.h"
#include "platform/sys/Elevation.h"
#include "platform/sys/SystemDirs.h"
#else
#include "ConsoleWipeView.h"
#endif

int main() {
  const std::string commandLine = sys::GetCommandLineA();
  const TWipeOptions options = ParseWipeCommandLine(commandLine);
#if defined(_WIN32)
  // The uninstaller asks for no elevation, so removing a per-user install needs no
  // administrator. A machine-wide install's files and entry do: the uninstaller starts
  // itself again elevated (Windows asks for consent) and ends with that run's status.
  // Declined or impossible, it goes on as it is and lists what it could not remove.
  if (options.Error.empty() && options.Scope == TInstallScope::Machine && !sys::RunningElevated()) {
    char self[1024] = {};
    uint32_t status = 0;
    const uint32_t length = sys::GetModuleFileNameA(nullptr, self, sizeof self);
    if (length > 0 && length < sizeof self &&
        sys::RunElevatedAndWait(self, ArgumentsOf(commandLine), status))
      return static_cast<int>(status);
  }
#endif
  const TWipeDisplay display = options.VerySilent ? TWipeDisplay::VerySilent
                               : options.Silent   ? TWipeDisplay::Silent
                                                  : TWipeDisplay::Normal;
#if defined(_WIN32)
  Application->Initialize();
  Application->SetTitle("uninstaller");
  TFormsWipeView view(display);
#else
  TConsoleWipeView view(display);
#endif
  try {
    return RunWipe(options, view);
  } catch (const std::exception& e) {
    view.Message(e.what(), true);
    return wsIncomplete;
  }
}
