// The removal of what one install made. An entry of this build names the application,
// whose install record lists every folder, file, shared file, shortcut and key the install
// made: those are removed in reverse order, each only while it is as the install left it.
// An entry of an earlier build names only the destination: the copy of the setup script
// there, read as the install reads it (install/InstallPlan.h), says which files, shortcuts
// and uninstall subkey to remove. Either way some
// folders are never removed, whatever names them: drive roots, the Windows and system
// folders, the user's shell folders and their parents, the user's profile folder.
#pragma once

#include "WipeView.h"
#include "install/InstallRecord.h"
#include "install/InstallScope.h"
#include "install/SetupScript.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TInstallPlan;

// Exit statuses of the uninstaller.
enum : int32_t {
  wsRemoved = 0,    // everything removed (files the user added or changed may have been kept)
  wsNothing = 1,    // nothing removed: no usable record or script copy, or an unusable
                    // command line
  wsCancelled = 2,  // the user said Cancel; nothing removed
  wsIncomplete = 3, // some items could not be removed (listed in the closing message)
};

// The text after the last "\", "/" or ":" of a path; empty when that is nothing but dots
// and blanks, which would name the folder itself or its parent.
std::string SafeNamePart(const std::string& path);

class TWipe {
public:
  enum class TKind { File, Shortcut, Folder, ScriptCopy, UninstallKey, Shared, Record };
  struct TItem {
    TItem(TKind kind, std::string path) : Kind(kind), Path(std::move(path)) {}
    TKind Kind;
    std::string Path; // a Windows path; for the key, its path under the scope's root key
    // From an install record: a file goes only while its size and CRC-32 are as recorded
    // and it was not there before; a shortcut only while it points at Target.
    bool Recorded = false;
    int64_t Size = 0;
    uint32_t Crc = 0;
    bool Replaced = false;
    std::string Target;
  };

  // `scope`: whose install this removes, the machine's or the current user's (the entry's
  // uninstall string says /CURRENTUSER); its records and entry are looked for there.
  TWipe(const std::string& destination, IWipeView& view,
        TInstallScope scope = TInstallScope::Machine);

  // A file that is never removed (the log, say), whatever the script copy names.
  void Protect(const std::string& path) { FProtected.push_back(path); }
  // Reads the script copy and plans the removals; false when the destination holds none.
  bool Load();
  // Reads the install record of appName and plans its removal; false, with the reason in
  // `error`, when there is none, or it cannot be read, is empty, is another application's
  // or names nothing to remove.
  bool LoadRecord(const std::string& appName, std::string& error);
  // The record LoadRecord read (empty before).
  const std::string& RecordPath() const { return FRecordPath; }
  // The application's name for the questions (the destination when the script names none).
  std::string DisplayName() const;
  const std::vector<TItem>& Plan() const { return FPlan; }
  // Every removal and every item left alone goes to the log as one line.
  std::function<void(const std::string&)> OnLog;

  // Removes the planned items in order, with the progress display. Returns wsRemoved or
  // wsIncomplete. When something could not be removed, the script copy or the record, the
  // shared files' counts and the uninstall entry stay, so that the removal can be run again.
  int32_t Remove();
  // The closing message of a Remove.
  std::string ClosingMessage() const;
  const std::vector<std::string>& Failed() const { return FFailed; }
  // Recorded files and shortcuts kept because they changed since the install.
  const std::vector<std::string>& Changed() const { return FChanged; }
  // Names in the destination that were not installed and kept the destination alive.
  const std::vector<std::string>& KeptInDestination() const { return FKept; }

  // The destination as a folder path: a drive root keeps its backslash ("C:\"), any
  // other folder loses its trailing ones.
  static std::string FolderOf(const std::string& destination);
  // The uninstall subkey of an application, below the scope's root key.
  static std::string UninstallKeyOf(const std::string& appName);

private:
  void FindSystemFolders();
  // The script copy's lines as the install read them.
  void PlanShortcuts(const TInstallPlan& plan);
  void PlanFiles(const TInstallPlan& plan);
  void PlanUninstallKey(const TInstallPlan& plan);
  void PlanRecord(const std::vector<TRecordItem>& items);
  bool Protected(const std::string& path) const;
  // Why a folder is never removed; empty when it may be.
  std::string NeverRemoved(const std::string& folder) const;
  void Log(const std::string& line);
  void RemoveFile(const TItem& item);
  void RemoveRecordedFile(const TItem& item);
  void RemoveRecordedShortcut(const TItem& item);
  void RemoveFolder(const TItem& item);
  void ReleaseShared(const TItem& item);
  void RemoveKey(const TItem& item);
  void RemoveRecord(const TItem& item);
  void KeepRecord(const TItem& item);
  bool Deleted(const TItem& item, const std::string& what);

  std::string FDestination; // FolderOf the argument
  IWipeView& FView;
  TSetupSettings FSettings;
  TInstallPlaces FPlaces;
  std::string FWindowsDir, FSystemDir;
  std::vector<std::string> FProtected; // files never removed, whatever the script says
  // Folders never removed, whatever names them, each with the reason.
  std::vector<std::pair<std::string, std::string>> FNever;
  TInstallRecord FRecord;
  std::string FRecordPath;
  std::vector<TItem> FPlan;
  std::vector<std::string> FFailed;
  std::vector<std::string> FKept;
  std::vector<std::string> FChanged;
  std::vector<std::string> FReleased; // shared files whose count this run took down
  bool FDestinationRemoved = false;
};

// One run of the uninstaller after its command line was read: the confirmation, the
// removal, the closing message. Returns the exit status.
int32_t RunWipe(const struct TWipeOptions& options, IWipeView& view);
