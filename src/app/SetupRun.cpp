/*
 * Carries one run of the setup from the command line to its exit status. ParseSetupSwitches fills
 * a TSetupOptions, and BeginSetupRun puts it in force as SetupOptions and opens the log. From then
 * on the message, confirmation and password functions pick their channel from those options: the
 * terminal first, then the silent path, else a dialog box. The first exit status recorded is kept,
 * and FinishSetupRun logs it, closes the log and returns it. The state is global to the program,
 * so BeginSetupRun has to come before the other calls of a run and resets what an earlier run
 * left.
 */
#include "app/SetupRun.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/sys/Console.h"
#include "platform/sys/SysUtils.h"

#include <cctype>
#include <cstdio>

TSetupOptions SetupOptions;

namespace {

int32_t FExitCode = SetupExit::Installed;
// Tells whether a status was recorded. FExitCode alone cannot: its start value, Installed, is also
// a status that can be given, and a later reason would then replace it.
bool FExitGiven = false;
// C streams rather than iostreams: the shipped 32-bit stub stays small.
std::FILE* FLog = nullptr;

// May be called with no log open. Clearing the pointer turns SetupLog off and keeps a second call
// from closing the same stream twice.
void CloseLog() {
  if (FLog) std::fclose(FLog);
  FLog = nullptr;
}

// "/SILENT", "-silent" and "--silent" name the same switch; the value follows "=".
bool SplitSwitch(const std::string& arg, std::string& name, std::string& value, bool& hasValue) {
  // The double dash is tested before the single one; the other way round "--dir=x" would yield the
  // name "-DIR", which matches no switch.
  size_t start = 0;
  if (arg.rfind("--", 0) == 0)
    start = 2;
  else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-'))
    start = 1;
  else
    return false;
  // Only the first "=" separates, so "/PASSWORD=a=b" gives the name PASSWORD and the value "a=b".
  // The name is upper-cased for comparison, while the value keeps its case. "/DIR=" counts as
  // having a value, an empty one, unlike "/DIR".
  const size_t eq = arg.find('=', start);
  hasValue = eq != std::string::npos;
  name = UpperCase(arg.substr(start, hasValue ? eq - start : std::string::npos));
  value = hasValue ? arg.substr(eq + 1) : std::string();
  return true;
}

} // namespace

// Stops at the first bad argument, leaving in `o` whatever was read before it, so `o` is usable
// only after true. Fields are set but not reset here: the caller passes a fresh TSetupOptions.
bool ParseSetupSwitches(const std::vector<std::string>& args, TSetupOptions& o,
                        std::string& error) {
  for (const std::string& arg : args) {
    std::string name, value;
    bool hasValue = false;
    if (!SplitSwitch(arg, name, value, hasValue)) {
      error = "unexpected argument '" + arg + "'";
      return false;
    }
    // Plain switches demand the absence of "=" and the others its presence; "/SILENT=1" and "/DIR"
    // both fall through to the unknown switch error.
    const bool flag = !hasValue;
    if (name == "SILENT" && flag) {
      // VERYSILENT wins in either order: a later /SILENT must not bring output back.
      if (o.Mode != TSetupMode::VerySilent) o.Mode = TSetupMode::Silent;
    } else if (name == "VERYSILENT" && flag) {
      o.Mode = TSetupMode::VerySilent;
    } else if (name == "NORESTART" && flag) {
      o.NoRestart = true;
    } else if (name == "CURRENTUSER" && flag) {
      o.CurrentUser = true;
    } else if (name == "ALLUSERS" && flag) {
      o.AllUsers = true;
    } else if ((name == "?" || name == "HELP" || name == "H") && flag) {
      o.Help = true;
    } else if (name == "DIR" && hasValue) {
      if (value.empty()) {
        error = "the switch " + arg + " needs a folder";
        return false;
      }
      o.DirGiven = true;
      o.Dir = value;
    } else if (name == "PASSWORD" && hasValue) {
      // An empty password is accepted, so PasswordGiven, not the text, tells whether the switch
      // was there.
      o.PasswordGiven = true;
      o.Password = value;
    } else if (name == "LOG" && hasValue) {
      if (value.empty()) {
        error = "the switch " + arg + " needs a file name";
        return false;
      }
      o.LogFile = value;
    } else {
      error = "unknown switch '" + arg + "'";
      return false;
    }
  }
  // Checked after the loop, because the two switches may come in any order with others between
  // them.
  if (o.CurrentUser && o.AllUsers) {
    error = "/CURRENTUSER and /ALLUSERS cannot both be given";
    return false;
  }
  return true;
}

// An explicit /ALLUSERS outranks a script that asks for lowest privileges. Without either switch
// the script's wish decides, and the machine is the fallback.
TInstallScope ChosenScope(const TSetupOptions& options, bool lowestPrivileges) {
  if (options.AllUsers) return TInstallScope::Machine;
  return options.CurrentUser || lowestPrivileges ? TInstallScope::CurrentUser
                                                 : TInstallScope::Machine;
}

// Splits the path into a root that ".." cannot climb over and the rest, then rebuilds it from
// cleaned parts. `out` is written only on success.
bool AbsoluteFolder(const std::string& folder, const std::string& currentDir, std::string& out) {
  auto slashes = [](std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  };
  const std::string value = slashes(folder);
  const std::string current = ExcludeTrailingBackslash(slashes(currentDir));
  // Characters no Windows folder name holds (a quote comes from "/DIR=x\" on a command line).
  if (value.find_first_of("\"<>|*?") != std::string::npos) return false;
  auto hasDrive = [](const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
  };
  std::string root, rest;
  if (value.rfind("\\\\", 0) == 0) { // \\server\share\...
    // The share belongs to the root: "\\server\share\a\.." ends as "\\server\share\", and one more
    // ".." fails.
    const size_t share = value.find('\\', 2);
    const size_t end = share == std::string::npos ? std::string::npos : value.find('\\', share + 1);
    root = value.substr(0, end);
    rest = end == std::string::npos ? std::string() : value.substr(end + 1);
  } else if (hasDrive(value)) {
    root = value.substr(0, 2);
    rest = value.substr(2);
    // With the current folder C:\work, "C:data" becomes C:\work\data. For another drive no current
    // folder is known here, so "D:data" is taken from its root and becomes D:\data.
    if (rest.empty() || rest[0] != '\\') { // drive-relative: from that drive's folder
      if (hasDrive(current) && std::toupper(static_cast<unsigned char>(current[0])) ==
                                   std::toupper(static_cast<unsigned char>(value[0])))
        rest = current.substr(2) + "\\" + rest;
    }
  } else if (!value.empty() && value[0] == '\\') {
    // A path such as "\data" borrows only the drive letter of the current folder, so a network
    // current folder cannot complete it.
    if (!hasDrive(current)) return false;
    root = current.substr(0, 2);
    rest = value;
  } else {
    // The joined path starts with a drive or a share, so the second call takes one of the branches
    // above and does not come back here. From C:\a\b, "..\x" goes in as C:\a\b\..\x and comes out
    // as C:\a\x.
    if (!hasDrive(current) && current.rfind("\\\\", 0) != 0) return false;
    return !value.empty() && AbsoluteFolder(current + "\\" + value, current, out);
  }
  std::vector<std::string> parts;
  size_t at = 0;
  // The bound includes rest.size(), so an empty rest still makes one pass with an empty part.
  // Empty parts, from doubled or trailing backslashes, are dropped along with ".".
  while (at <= rest.size()) {
    size_t next = rest.find('\\', at);
    if (next == std::string::npos) next = rest.size();
    const std::string part = rest.substr(at, next - at);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  out = root;
  for (const std::string& part : parts)
    out += "\\" + part;
  // A bare root needs its backslash, since "C:" alone would mean the drive's current folder.
  if (parts.empty()) out += "\\";
  return true;
}

std::string SetupUsage() {
  return "Usage: tessaly-setup [/SILENT | /VERYSILENT] [/DIR=folder] [/PASSWORD=password]\n"
         "                     [/NORESTART] [/CURRENTUSER | /ALLUSERS] [/LOG=file] [/?]\n"
         "\n"
         "Without a switch the setup leads through its wizard.\n"
         "  /SILENT      install the default way without asking; the pages and the\n"
         "               progress are shown, nothing waits for an answer\n"
         "  /VERYSILENT  the same without showing anything\n"
         "  /DIR=folder  install into this folder\n"
         "  /PASSWORD=pw answer the payload's password question\n"
         "  /NORESTART   never restart Windows; exit status 8 when a restart was asked for\n"
         "  /CURRENTUSER install for you alone: no administrator needed, nothing\n"
         "               written for the whole machine\n"
         "  /ALLUSERS    install for everyone on this computer (the usual way)\n"
         "  /LOG=file    write a log of the run into this file\n"
         "  /?           show this text\n"
         "Switches may be written in any case, also as --silent, --dir=folder, ...\n"
         "\n"
         "Exit status: 0 installed, 1 could not stage the payload (nothing installed),\n"
         "2 cancelled, 3 an error ended the installation or steps of it failed,\n"
         "4 bad command line, 5 another setup was running,\n"
         "8 installed, restart asked for but suppressed by /NORESTART.\n";
}

std::vector<std::string>& SetupProblems() {
  static std::vector<std::string> problems;
  return problems;
}

// An earlier log is closed before the new one opens, and opening empties an existing file. A log
// that cannot be opened is reported on standard error but does not stop the run; SetupLog then
// does nothing.
void BeginSetupRun(const TSetupOptions& options) {
  SetupOptions = options;
  SetupProblems().clear();
  FExitCode = SetupExit::Installed;
  FExitGiven = false;
  CloseLog();
  if (!options.LogFile.empty()) {
    FLog = std::fopen(options.LogFile.c_str(), "w");
    if (!FLog) {
      std::fprintf(stderr, "tessaly-setup: cannot write the log file %s\n",
                   options.LogFile.c_str());
    }
  }
}

// The status line has to be written before the log closes.
int32_t FinishSetupRun() {
  SetupLog(Format("Exit status %d", FExitCode));
  CloseLog();
  return FExitCode;
}

int32_t SetupExitCode() {
  return FExitCode;
}

void SetSetupExitCode(int32_t exitCode) {
  if (FExitGiven) return;
  FExitGiven = true;
  FExitCode = exitCode;
}

// Terminate only asks the message loop to end; control returns to the caller, which has to leave
// by itself.
void EndSetup(int32_t exitCode) {
  SetSetupExitCode(exitCode);
  Application->Terminate();
}

void SetupLog(const std::string& line) {
  if (!FLog) return;
  std::fputs(line.c_str(), FLog);
  std::fputc('\n', FLog);
  // Flushed line by line, so the log is complete up to the last step if the process dies.
  std::fflush(FLog);
}

void SetupSay(const std::string& text) {
  if (SetupOptions.Mode != TSetupMode::Silent) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

namespace {
bool BarOpen = false; // a bar drawn in place on the terminal, its line not yet ended
} // namespace

// Expects percent from 0 to 100; outside that range one of the two repeat counts would be
// negative. At 37 the bar has 37 * 40 / 100 = 14 marks and 26 dots.
void SetupSayBar(const char* label, int32_t percent) {
  const bool terminal = sys::StdOutIsTerminal();
  if (!terminal && percent < 100) return;
  const int32_t filled = percent * 40 / 100;
  std::string line = Format("%-11s[", label) + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(40 - filled), '.') +
                     Format("] %3d%%", percent);
  // The carriage return goes back to the start of the line, so each bar overwrites the one before.
  // The text has a fixed width and leaves no remains.
  if (terminal) line.insert(0, "\r");
  BarOpen = terminal && percent < 100;
  if (!BarOpen) line += "\n";
  SetupSay(line);
}

void SetupEndBar() {
  if (BarOpen) SetupSay("\n");
  BarOpen = false;
}

namespace {
// Message texts may hold line breaks of any kind; one line each in the log.
std::string OneLine(const std::string& text) {
  std::string s;
  for (char c : text)
    s += (c == '\r' || c == '\n') ? ' ' : c;
  return s;
}
// Writes to the log itself, which is why the callers log separately only on their other paths.
void Unattended(const std::string& what, const std::string& text) {
  SetupLog(what + ": " + OneLine(text));
  std::fprintf(stderr, "%s: %s\n", what.c_str(), OneLine(text).c_str());
  std::fflush(stderr);
}
} // namespace

namespace {
std::string AskOnTerminal(const std::string& title, const std::string& text,
                          const std::string& prompt, bool hide = false) {
  std::printf("\n-- %s --\n%s\n%s", title.c_str(), text.c_str(), prompt.c_str());
  // The prompt ends without a line break and could stay in the buffer while the program waits for
  // input.
  std::fflush(stdout);
  return sys::ReadStdInLine(hide);
}
} // namespace

void SetupMessage(const std::string& text) {
  if (SetupOptions.Terminal) {
    SetupLog("Message: " + OneLine(text));
    AskOnTerminal(Application->Title(), text, "Press Enter to go on. ");
    return;
  }
  if (SilentRun()) {
    Unattended("Message", text);
    return;
  }
  SetupLog("Message: " + OneLine(text));
  ShowMessage(text);
}

int32_t SetupConfirm(const std::string& text) {
  if (SetupOptions.Terminal) {
    SetupLog("Question: " + OneLine(text));
    // Enter alone is OK, the box's default button; Escape and anything else Cancel.
    const std::string a =
        AskOnTerminal("Confirm", text, "Enter or o = OK, Esc or c = Cancel: ");
    // An empty answer at the end of input is not Enter: with the keyboard closed or a pipe used
    // up, the question counts as cancelled.
    const bool enter = a.empty() && !std::feof(stdin);
    const int32_t answer = (enter || a == "o" || a == "O") ? mrOk : mrCancel;
    SetupLog(answer == mrOk ? "Answer: OK" : "Answer: Cancel");
    return answer;
  }
  if (SilentRun()) {
    Unattended("Question (answered Cancel)", text);
    return mrCancel;
  }
  SetupLog("Question: " + OneLine(text));
  const int32_t answer = MessageDlg(text, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0);
  SetupLog(answer == mrOk ? "Answer: OK" : "Answer: Cancel");
  return answer;
}

// An empty result may mean that no answer was possible. In a silent run nothing is asked and the
// caller has to end the run, as the logged text announces.
std::string SetupPassword(bool retry) {
  // A second question says why it comes, above the prompt.
  const std::string prompt =
      retry ? std::string(kPasswordRetry) + "\r\nPassWord" : std::string("PassWord");
  if (SetupOptions.Terminal) {
    SetupLog(retry ? "Password question (again)" : "Password question");
    return AskOnTerminal("Please enter the password for this file", prompt, ": ", true);
  }
  if (SilentRun()) {
    Unattended("Password question", SetupOptions.PasswordGiven
                                        ? "the /PASSWORD value was refused, the run ends"
                                        : "no /PASSWORD given, the run ends");
    return std::string();
  }
  SetupLog(retry ? "Password question (again)" : "Password question");
  return InputBox("Please enter the password for this file", prompt, "", true);
}
