// Used only while the tree has no installation engine: the destination is made and the
// finish page shown, no file is placed. The build picks the real engine when present.
#include "install/InstallEngine.h"
#include "platform/sys/FileSystem.h"

bool TInstallEngine::Install() {
  const std::string dest = FView.DestinationCaption();
  if (!sys::DirectoryExists(dest) && !sys::ForceDirectories(dest)) {
    FView.ShowMessage("Unable to create the directory you specified.");
    return false;
  }
  FView.ShowProgressForm();
  FView.SetProgressRange(0, FSettings.ScriptLines.Count() - 1);
  FSettings.DestinationDir = dest;
  FView.ShowFinishPage();
  return true;
}
