// tesswipe: the uninstaller that the uninstall entry names. Removes what one install made,
// reading the application's install record (or, for an entry of an earlier build without
// APPNAME, the script copy in the destination); see Wipe.h.
//   tesswipe [/SILENT | /VERYSILENT] [/LOG=file] "DESTINATION" ["APPNAME"]
// Exit status: 0 removed, 1 nothing known to remove, 2 cancelled, 3 some items left (listed).
#include "Wipe.h"
#include "WipeCommandLine.h"
#include "platform/sys/CommandLine.h"

#if defined(_WIN32)
#include "FormsWipeView.h"
#else
#include "ConsoleWipeView.h"
#endif

int main() {
  const TWipeOptions options = ParseWipeCommandLine(sys::GetCommandLineA());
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
