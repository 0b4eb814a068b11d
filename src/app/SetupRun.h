// How this run of the setup was asked to behave (the command-line switches), how it ends
// (exit statuses), its log, and the questions it asks the user, which the silent modes
// answer by themselves.
#pragma once

#include "install/SetupScript.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TSetupMode { Wizard, Silent, VerySilent };

struct TSetupOptions {
  TSetupMode Mode = TSetupMode::Wizard;
  bool DirGiven = false;
  std::string Dir;
  bool PasswordGiven = false;
  std::string Password;
  bool NoRestart = false;
  // /CURRENTUSER: for the user who runs the setup only; /ALLUSERS: for the whole machine
  // (what the script's PrivilegesRequired=lowest changes). Neither: the script decides.
  bool CurrentUser = false;
  bool AllUsers = false;
  std::string LogFile;
  bool Help = false;
  // The wizard runs in the terminal: pages as text, answers from the keyboard.
  bool Terminal = false;
  // The executable whose payload is staged; empty: the running program's own file.
  std::string ExePath;
};

// Exit statuses of the program.
namespace SetupExit {
inline constexpr int32_t Installed = 0;
inline constexpr int32_t NotStaged = 1;
inline constexpr int32_t Cancelled = 2;
inline constexpr int32_t InstallFailed = 3;
inline constexpr int32_t BadCommandLine = 4;
// Another setup held the machine (the wizard says so; a silent run waited 10 minutes).
inline constexpr int32_t AlreadyRunning = 5;
inline constexpr int32_t RestartSuppressed = 8;
} // namespace SetupExit

// Whom the install is for, from the switches and the script's PrivilegesRequired=.
TInstallScope ChosenScope(const TSetupOptions& options, bool lowestPrivileges);

// The switches: /SILENT, /VERYSILENT, /DIR=, /PASSWORD=, /NORESTART, /CURRENTUSER,
// /ALLUSERS, /LOG=, /? in any
// case; "--silent", "--dir=" and the like as well. False with a message on a bad one.
bool ParseSetupSwitches(const std::vector<std::string>& args, TSetupOptions& options,
                        std::string& error);
std::string SetupUsage();

// A folder given on the command line as an absolute path, counted from `currentDir` (an
// absolute folder) when it is relative or drive-relative; "." and ".." resolved. False
// when it cannot be made one (".." above the root, an empty name).
bool AbsoluteFolder(const std::string& folder, const std::string& currentDir, std::string& out);

extern TSetupOptions SetupOptions;
inline bool SilentRun() {
  return SetupOptions.Mode != TSetupMode::Wizard;
}

// The steps of this run's install that failed while it went on, in order.
std::vector<std::string>& SetupProblems();

// Starts a run: options in force, exit status Installed, the log opened if asked for.
void BeginSetupRun(const TSetupOptions& options);
// Ends a run: the log closed; returns the exit status.
int32_t FinishSetupRun();
int32_t SetupExitCode();
// Records why the run ends (the first reason given wins) and asks the application to quit.
void EndSetup(int32_t exitCode);
// Records the status without ending (the loop ends by itself).
void SetSetupExitCode(int32_t exitCode);

// One line of the log (nothing when no log was asked for).
void SetupLog(const std::string& line);
// Text for the terminal of a silent run (standard output; nothing in /VERYSILENT).
void SetupSay(const std::string& text);
// A text progress bar for a silent run: redrawn in place on a terminal, where 100 ends its
// line; elsewhere (a file, a pipe) only the finished bar is written, as one line.
void SetupSayBar(const char* label, int32_t percent);
// Ends a bar left unfinished on a terminal, so the next text starts on a line of its own.
void SetupEndBar();

// The setup's questions. The wizard shows them; a silent run does not wait: the text goes
// to the log and to standard error and the default answer is taken.
void SetupMessage(const std::string& text);
// Confirmation with OK and Cancel; returns mrOk or mrCancel. A silent run cannot answer
// it: it answers Cancel.
int32_t SetupConfirm(const std::string& text);
// The password prompt. A silent run has already tried the /PASSWORD= value: it cannot
// answer, says so and returns nothing.
std::string SetupPassword(bool retry = false);
// What the password question says above its prompt after a wrong password.
inline constexpr const char* kPasswordRetry = "The password was not right. Try again.";
