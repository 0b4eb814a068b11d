// The removal of what one install made, read from the copy of the setup script that the
// install left in its destination: files there, shortcuts, the uninstall entry, the
// folders when they are left empty. Nothing outside the destination, the shortcut folder
// and the one uninstall subkey is ever touched, whatever the script copy says.
#pragma once

#include "WipeView.h"
#include "install/SetupScript.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Exit statuses of the uninstaller.
enum : int32_t {
  wsRemoved = 0,    // everything removed (files the user added may have been kept)
  wsNothing = 1,    // nothing removed: no script copy, or an unusable command line
  wsCancelled = 2,  // the user said Cancel; nothing removed
  wsIncomplete = 3, // some items could not be removed (listed in the closing message)
};

// The text after the last "\", "/" or ":" of a path; empty when that is nothing but dots
// and blanks, which would name the folder itself or its parent.
std::string SafeNamePart(const std::string& path);

class TWipe {
public:
  enum class TKind { File, Shortcut, Folder, ScriptCopy, UninstallKey };
  struct TItem {
    TKind Kind;
    std::string Path; // a Windows path; for the key, its path under HKEY_LOCAL_MACHINE
  };

  TWipe(const std::string& destination, IWipeView& view);

  // A file that is never removed (the log, say), whatever the script copy names.
  void Protect(const std::string& path) { FProtected.push_back(path); }
  // Reads the script copy and plans the removals; false when the destination holds none.
  bool Load();
  // The application's name for the questions (the destination when the script names none).
  std::string DisplayName() const;
  const std::vector<TItem>& Plan() const { return FPlan; }
  // Every removal and every item left alone goes to the log as one line.
  std::function<void(const std::string&)> OnLog;

  // Removes the planned items in order, with the progress display. Returns wsRemoved or
  // wsIncomplete. When something could not be removed, the script copy and the uninstall
  // entry stay, so that the removal can be run again.
  int32_t Remove();
  // The closing message of a Remove.
  std::string ClosingMessage() const;
  const std::vector<std::string>& Failed() const { return FFailed; }
  // Names in the destination that were not installed and kept the destination alive.
  const std::vector<std::string>& KeptInDestination() const { return FKept; }

  // The destination as a folder path: a drive root keeps its backslash ("C:\"), any
  // other folder loses its trailing ones.
  static std::string FolderOf(const std::string& destination);

private:
  void PlanShortcuts();
  void PlanFiles();
  void PlanUninstallKey();
  bool Protected(const std::string& path) const;
  bool RemovableFolder(const std::string& folder) const;
  void Log(const std::string& line);
  void RemoveFile(const TItem& item);
  void RemoveFolder(const TItem& item);
  void RemoveKey(const TItem& item);

  std::string FDestination; // FolderOf the argument
  IWipeView& FView;
  TSetupSettings FSettings;
  std::string FWindowsDir, FSystemDir;
  std::vector<std::string> FProtected; // files never removed, whatever the script says
  std::vector<TItem> FPlan;
  std::vector<std::string> FFailed;
  std::vector<std::string> FKept;
  bool FDestinationRemoved = false;
};

// One run of the uninstaller after its command line was read: the confirmation, the
// removal, the closing message. Returns the exit status.
int32_t RunWipe(const struct TWipeOptions& options, IWipeView& view);
