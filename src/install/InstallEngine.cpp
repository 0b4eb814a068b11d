#include "install/InstallEngine.h"

#include "install/PostInstall.h"
#include "install/SelfRegister.h"
#include "install/Shortcuts.h"
#include "install/VerInfo.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/SystemDirs.h"

#include <cstring>
#include <map>
#include <random>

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

// A placed file is written beside its target under a name of its own, then renamed over
// it in one step: a full disk or a failed write never leaves a short file under the
// target's name, and the file there before stays intact.
bool CopyIntoPlace(const std::string& from, const std::string& target, std::string& error) {
  static const uint32_t run = std::random_device{}();
  static uint32_t serial = 0;
  const std::string beside =
      ExtractFilePath(target) + Format("~tessaly-%08x-%u.tmp", run, ++serial);
  if (sys::CopyFileA(from, beside, true) && sys::MoveFileReplacingA(beside, target)) return true;
  const uint32_t code = sys::GetLastError();
  if (sys::FileExists(beside)) {
    sys::SetFileAttributesA(beside, sys::FILE_ATTRIBUTE_NORMAL);
    sys::DeleteFileA(beside);
  }
  error = Format("could not copy %s to %s: %s", from.c_str(), target.c_str(),
                 sys::SysErrorMessage(code).c_str());
  return false;
}

// Places a staged file. The last line that names it may rename it into place, when the
// platform can make that look like the copy and it is not registered (registration keeps
// the order copy, registration). Every other placement copies: the staged file stays for
// the lines after it and is deleted when the file loop is done.
void Place(const std::string& fileName, const std::string& staged, const std::string& target,
           bool lastUse, IInstallView& view, const std::string& note) {
  const std::string upper = UpperCase(fileName);
  const bool registered =
      upper.find(".OCX") != std::string::npos || upper.find(".DLL") != std::string::npos;
  if (lastUse && !registered && sys::MoveFileAsCopyA(staged, target)) {
    view.Log("Copied " + staged + " to " + target + note + " (moved: the staged file goes next)");
    view.SetOperation("Copying " + staged);
    return;
  }
  std::string error;
  const bool copied = CopyIntoPlace(staged, target, error);
  if (copied)
    view.Log("Copied " + staged + " to " + target + note);
  else
    view.Problem(error);
  view.SetOperation("Copying " + staged);
  if (copied) SelfRegister(fileName, target, view);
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
  {
    std::string error;
    const std::string copy = FView.DestinationCaption() + "\\" + PayloadName::Script;
    if (CopyIntoPlace(script, copy, error))
      FView.Log("Copied " + script + " to " + copy);
    else
      FView.Problem(error);
  }

  const TStringList& lines = FSettings.ScriptLines;
  // How many lines name each staged file (by its name in any case): every line places it,
  // and only the last may take the staged copy away.
  std::map<std::string, int32_t> usesLeft;
  for (int32_t i = 0; i < lines.Count(); ++i)
    for (const TFileKind& kind : kFileKinds)
      if (IsLineOf(lines[i], kind.Key)) {
        const std::string name = StagedFileName(ScriptValue(lines[i], kind.Key));
        if (!name.empty()) ++usesLeft[UpperCase(name)];
      }

  FView.SetProgressRange(0, lines.Count() - 1);
  for (int32_t i = 0; i < lines.Count(); ++i) {
    FView.SetProgressPosition(i);
    FView.ProcessMessages();
    const std::string& line = lines[i];
    for (const TFileKind& kind : kFileKinds) {
      if (!IsLineOf(line, kind.Key)) continue;
      const std::string value = ScriptValue(line, kind.Key);
      const std::string fileName = StagedFileName(value);
      if (fileName.empty()) {
        FView.Problem("The line '" + line + "' names no file that may be installed ('" + value +
                      "')");
        continue;
      }
      const bool lastUse = --usesLeft[UpperCase(fileName)] == 0;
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
        const bool runLater = fileName == FSettings.AutoOpenName;
        Place(fileName, staged, target, lastUse && !runLater, FView, "");
        if (runLater) FView.Log("Kept " + staged + " to run it after the install");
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
      if (copied) Place(fileName, staged, target, lastUse, FView, checked ? versions : "");
    }
  }
  // The staged copies are done with; the program to run afterwards stays.
  for (const auto& use : usesLeft) {
    const std::string staged = FStagingDir + use.first;
    if (use.first != UpperCase(FSettings.AutoOpenName) && sys::FileExists(staged))
      sys::DeleteFileA(staged);
  }

  CreateShortcuts(FSettings, FView);
  RunPostInstall(FSettings, FStagingDir, windowsDir, FView);
  FView.ShowFinishPage();
  return true;
}
