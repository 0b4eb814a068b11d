// What one install makes, written to the application's install record as it happens
// (install/InstallRecord.h), with its files in the Windows and system folders counted under
// SharedDLLs. When the application was installed before, the earlier record is read first:
// what that install made is known as the earlier install's (not "replaced", not counted
// twice), and what it made that this one does not make again is taken away at the end.
#pragma once

#include "install/InstallRecord.h"
#include "install/InstallScope.h"
#include "install/SetupScript.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class IInstallView;

// A folder and its parents below the drive root, outermost first.
std::vector<std::string> FolderChain(const std::string& folder);

// The destination the application's record names when it was installed before; empty when
// there is no readable record for `appName`.
std::string RecordedDestination(const std::string& windowsDir, const std::string& appName);

class TInstallRecorder {
public:
  TInstallRecorder(IInstallView& view, const TInstallPlaces& places);

  // Starts the record when the settings ask for an uninstall entry with a name that can name
  // a record (anything else is a problem of the install and nothing is recorded). The
  // earlier record of the application is read before the new one replaces it.
  void Begin(const TSetupSettings& settings, const std::string& destination);
  bool Recording() const { return FWriter.Open(); }
  // Bytes of the files this install placed (and recorded), for the entry's size.
  int64_t PlacedBytes() const { return FPlacedBytes; }

  // `chain` (outermost first, as FolderChain gives it): the ones in `made` were made by this
  // install; the others are recorded when the earlier install made them and they are there.
  void Folders(const std::vector<std::string>& chain, const std::vector<std::string>& made);
  // A file placed at `path`; `wasThere`: a file was at that path before.
  void Placed(const std::string& path, bool wasThere);
  // A file the version rule left as it was: the application uses it all the same.
  void Kept(const std::string& path) { Placed(path, true); }
  // A file whose placement failed: an earlier install's file there stays the application's.
  void NotPlaced(const std::string& path);
  void Shortcut(const std::string& linkPath, const std::string& targetPath);
  // A key below the scope's root key, once written.
  void Key(const std::string& keyPath);

  // Takes away what the earlier install made and this one did not make again: unchanged
  // files it did not replace, links that still point where it made them point, and then
  // its folders that are empty; its shared files are counted once less and stay.
  void RemoveLeftovers();

private:
  void Add(const TRecordItem& item);
  bool InSharedFolder(const std::string& path) const;
  bool Count(const std::string& path, bool wasThere, const TRecordItem* earlier);
  void Uncount(const std::string& path);
  bool Protected(const std::string& folder) const;
  const TRecordItem* Earlier(TRecordKind kind, const std::string& path) const;

  IInstallView& FView;
  TInstallPlaces FPlaces;
  std::string FWindowsDir;
  std::string FSystemDir;
  TInstallRecordWriter FWriter;
  TInstallRecord FEarlier;
  // The earlier record's items by kind and upper-cased path.
  std::map<std::pair<TRecordKind, std::string>, size_t> FEarlierIndex;
  // Upper-cased paths this install placed or tried to place, linked, and recorded as folders.
  std::set<std::string> FFiles;
  std::set<std::string> FLinks;
  std::set<std::string> FFolders;
  int64_t FPlacedBytes = 0;
};
