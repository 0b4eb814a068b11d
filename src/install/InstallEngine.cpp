#include "install/InstallEngine.h"

#include "install/PostInstall.h"
#include "install/SelfRegister.h"
#include "install/Shortcuts.h"
#include "install/VerInfo.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/SystemDirs.h"

#include <cstring>

namespace {

// Where the files of one line kind go and whether shared components among them are
// checked by version first.
enum class TTarget { Destination, Windows, System };

struct TFileKind {
  const char* Key;
  TTarget Target;
  const char* VersionMarker; // null: always copied
};

const TFileKind kFileKinds[] = {
    {ScriptKey::ProgramFiles, TTarget::Destination, nullptr},
    {ScriptKey::WindowsFiles, TTarget::Windows, ".OCX"},
    {ScriptKey::SystemFiles, TTarget::System, ".DLL"},
};

// A folder query's 256-byte buffer as text up to its first NUL.
std::string FolderFrom(uint32_t (*query)(char*, uint32_t)) {
  char buffer[256] = {};
  query(buffer, 255);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The version name of a file; a file without a version resource has none.
std::string VersionNameOf(const std::string& path) {
  try {
    return GetInternalName(path);
  } catch (const ENoVerInfoError&) {
    return std::string();
  }
}

// Byte-wise, each byte unsigned, no numeric reading and no case folding: 'Viewer 2.10'
// is less than 'Viewer 2.9', 'VIEWER' less than 'viewer'.
bool VersionNameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return order < 0 || (order == 0 && a.size() < b.size());
}

// Copies over an existing file; the outcome changes nothing but the log.
void CopyStaged(const std::string& staged, const std::string& target, IInstallView& view,
                const std::string& note) {
  if (sys::CopyFileA(staged, target, false))
    view.Log("Copied " + staged + " to " + target + note);
  else
    view.Log(Format("Could not copy %s to %s (error %u)", staged.c_str(), target.c_str(),
                    sys::GetLastError()));
}

// Places a staged file that is deleted right after its copy. A file that is not registered
// is renamed into place when the platform can make that look like the copy; the data is
// then not written again. Registration keeps the order copy, registration, deletion.
void PlaceAndDelete(const std::string& fileName, const std::string& staged,
                    const std::string& target, IInstallView& view, const std::string& note) {
  const std::string upper = UpperCase(fileName);
  const bool registered =
      upper.find(".OCX") != std::string::npos || upper.find(".DLL") != std::string::npos;
  if (!registered && sys::MoveFileAsCopyA(staged, target)) {
    view.Log("Copied " + staged + " to " + target + note + " (moved: the staged file goes next)");
    view.SetOperation("Copying " + staged);
    return;
  }
  CopyStaged(staged, target, view, note);
  view.SetOperation("Copying " + staged);
  SelfRegister(fileName, target, view);
  sys::DeleteFileA(staged);
}

} // namespace

bool TInstallEngine::Install() {
  const std::string destination = FView.DestinationCaption();
  if (!sys::DirectoryExists(destination)) {
    sys::ForceDirectories(destination);
    if (!sys::DirectoryExists(destination)) {
      FView.ShowMessage("Unable to create the directory you specified.");
      return false;
    }
    FView.Log("Created " + destination);
  }

  const std::string windowsDir = FolderFrom(&sys::GetWindowsDirectoryA);
  const std::string systemDir = FolderFrom(&sys::GetSystemDirectoryA);

  FView.ShowProgressForm();

  std::string newVersionName;
  std::string oldVersionName;

  const std::string script = FStagingDir + PayloadName::Script;
  CopyStaged(script, FView.DestinationCaption() + "\\" + PayloadName::Script, FView, "");

  const TStringList& lines = FSettings.ScriptLines;
  FView.SetProgressRange(0, lines.Count() - 1);
  for (int32_t i = 0; i < lines.Count(); ++i) {
    FView.SetProgressPosition(i);
    FView.ProcessMessages();
    const std::string& line = lines[i];
    for (const TFileKind& kind : kFileKinds) {
      if (!IsLineOf(line, kind.Key)) continue;
      const std::string fileName = ExtractFileName(ScriptValue(line, kind.Key));
      const std::string staged = FStagingDir + fileName;
      std::string folder;
      switch (kind.Target) {
      case TTarget::Destination:
        folder = FView.DestinationCaption();
        break;
      case TTarget::Windows:
        folder = windowsDir;
        break;
      case TTarget::System:
        folder = systemDir;
        break;
      }
      const std::string target = folder + "\\" + fileName;

      if (kind.VersionMarker == nullptr) {
        // The program that runs after the install is taken from the staging folder.
        if (fileName != FSettings.AutoOpenName) {
          PlaceAndDelete(fileName, staged, target, FView, "");
          continue;
        }
        CopyStaged(staged, target, FView, "");
        FView.SetOperation("Copying " + staged);
        SelfRegister(fileName, target, FView);
        FView.Log("Kept " + staged + " to run it after the install");
        continue;
      }

      const bool checked = UpperCase(fileName).find(kind.VersionMarker) != std::string::npos &&
                           sys::FileExists(target);
      if (checked) {
        newVersionName = VersionNameOf(staged); // the staged file is read first
        oldVersionName = VersionNameOf(target);
      }
      const std::string versions =
          " (version name '" + newVersionName + "' over '" + oldVersionName + "')";
      const bool copied = !VersionNameLess(newVersionName, oldVersionName);
      if (!copied)
        FView.Log("Skipped " + staged + ": " + target + " has the greater version name '" +
                  oldVersionName + "' against '" + newVersionName + "'");
      newVersionName.clear();
      oldVersionName.clear();
      if (copied)
        PlaceAndDelete(fileName, staged, target, FView, checked ? versions : "");
      else
        sys::DeleteFileA(staged);
    }
  }

  CreateShortcuts(FSettings, FView);
  RunPostInstall(FSettings, FStagingDir, windowsDir, FView);
  FView.ShowFinishPage();
  return true;
}
