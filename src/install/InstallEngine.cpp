#include "install/InstallEngine.h"

#include "install/InstallPlan.h"
#include "install/InstallRecorder.h"
#include "install/InstallScope.h"
#include "install/PostInstall.h"
#include "install/SelfRegister.h"
#include "install/Shortcuts.h"
#include "install/VerInfo.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"

#include <cstring>
#include <map>
#include <random>

namespace {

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
// True when the file is in place.
bool Place(const std::string& fileName, const std::string& staged, const std::string& target,
           bool lastUse, IInstallView& view, const std::string& note) {
  const std::string upper = UpperCase(fileName);
  const bool registered =
      upper.find(".OCX") != std::string::npos || upper.find(".DLL") != std::string::npos;
  if (lastUse && !registered && sys::MoveFileAsCopyA(staged, target)) {
    view.Log("Copied " + staged + " to " + target + note + " (moved: the staged file goes next)");
    view.SetOperation("Copying " + staged);
    return true;
  }
  std::string error;
  const std::string folder = ExtractFilePath(target);
  if (!folder.empty() && !sys::DirectoryExists(folder)) sys::ForceDirectories(folder);
  const bool copied = CopyIntoPlace(staged, target, error);
  if (copied)
    view.Log("Copied " + staged + " to " + target + note);
  else
    view.Problem(error);
  view.SetOperation("Copying " + staged);
  if (copied) SelfRegister(fileName, target, view);
  return copied;
}

} // namespace

bool TInstallEngine::Install() {
  const std::string destination = FView.DestinationCaption();
  const std::vector<std::string> chain = FolderChain(destination);
  std::vector<std::string> made; // the destination's folders this install makes
  if (!sys::DirectoryExists(destination)) {
    for (const std::string& folder : chain)
      if (!sys::DirectoryExists(folder)) made.push_back(folder);
    sys::ForceDirectories(destination);
    std::erase_if(made, [](const std::string& folder) { return !sys::DirectoryExists(folder); });
    if (!sys::DirectoryExists(destination)) {
      // Parents made on the way go again: no record would know them.
      for (auto it = made.rbegin(); it != made.rend(); ++it)
        sys::RemoveDirectoryA(*it);
      FView.ShowMessage("Unable to create the directory you specified.");
      return false;
    }
    FView.Log("Created " + destination);
  }

  const TInstallPlaces places = PlacesOf(FSettings.Scope);
  if (places.PerUser()) FView.Log("Installing for the current user only");

  TInstallRecorder recorder(FView, places);
  recorder.Begin(FSettings, destination);
  recorder.Folders(chain, made);

  FView.ShowProgressForm();

  std::string newVersionName;
  std::string oldVersionName;

  const std::string script = FStagingDir + PayloadName::Script;
  // The script copy serves uninstallers of earlier builds, which read it again; with a
  // record the uninstaller needs none, and two applications sharing a folder would
  // overwrite each other's copy.
  if (!recorder.Recording()) {
    std::string error;
    const std::string copy = FView.DestinationCaption() + "\\" + PayloadName::Script;
    const bool wasThere = sys::FileExists(copy);
    if (CopyIntoPlace(script, copy, error)) {
      FView.Log("Copied " + script + " to " + copy);
      recorder.Placed(copy, wasThere);
    } else {
      FView.Problem(error);
      recorder.NotPlaced(copy);
    }
  }

  const TInstallPlan plan = ReadInstallPlan(FSettings);
  const TStringList& lines = FSettings.ScriptLines;
  // How many lines name each staged file (by its name in any case): every line places it,
  // and only the last may take the staged copy away.
  std::map<std::string, int32_t> usesLeft;
  for (const TPlacement& placement : plan.Placements)
    if (!placement.FileName.empty()) ++usesLeft[UpperCase(placement.FileName)];

  FView.SetProgressRange(0, lines.Count() - 1);
  auto next = plan.Placements.begin();
  // The folder the last file went into: the next file of the same folder needs no look at
  // it (a placement that fails makes sure of its folder again before copying).
  std::string folderReady;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    FView.SetProgressPosition(i);
    FView.ProcessMessages();
    for (; next != plan.Placements.end() && next->Line == i; ++next) {
      const TPlacement& placement = *next;
      const std::string& fileName = placement.FileName;
      if (fileName.empty()) {
        FView.Problem("The line '" + lines[i] + "' names no file that may be installed ('" +
                      placement.Value + "')");
        continue;
      }
      const bool lastUse = --usesLeft[UpperCase(fileName)] == 0;
      const std::string staged = FStagingDir + fileName;
      const std::string folder =
          places.FolderFor(placement.Target, fileName, FView.DestinationCaption());
      if (!folder.empty() && folder != folderReady) {
        if (!sys::DirectoryExists(folder)) sys::ForceDirectories(folder);
        folderReady = folder;
      }
      const std::string target = folder + "\\" + fileName;
      const bool wasThere = sys::FileExists(target);
      const auto placed = [&](bool inPlace) {
        if (inPlace)
          recorder.Placed(target, wasThere);
        else
          recorder.NotPlaced(target);
      };

      if (placement.Target == TPlaceTarget::Destination) {
        // The program that runs after the install is taken from the staging folder.
        const bool runLater = fileName == FSettings.AutoOpenName;
        placed(Place(fileName, staged, target, lastUse && !runLater, FView, ""));
        if (runLater) FView.Log("Kept " + staged + " to run it after the install");
        continue;
      }

      // Per user, a library goes into the destination, where it is this application's own.
      const bool checked = placement.VersionRule && wasThere && !places.PerUser();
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
        placed(Place(fileName, staged, target, lastUse, FView, checked ? versions : ""));
      else
        recorder.Kept(target);
    }
  }
  // The staged copies are done with; the program to run afterwards stays.
  for (const auto& use : usesLeft) {
    const std::string staged = FStagingDir + use.first;
    if (use.first != UpperCase(FSettings.AutoOpenName) && sys::FileExists(staged))
      sys::DeleteFileA(staged);
  }

  CreateShortcuts(plan, FSettings, FView, recorder);
  // Before the programs and the entry: whatever ends the install later, the record already
  // holds everything this install made, and nothing of the earlier install is lost from it.
  recorder.RemoveLeftovers();
  RunPostInstall(plan, FSettings, FStagingDir, places, FView, recorder);
  FView.ShowFinishPage();
  return true;
}
