/*
 * Emulates ShellExecuteA on a POSIX desktop. Web and mail addresses, folders and files that are
 * not runnable programs go to xdg-open, while programs are started through CreateProcessA. Both
 * routes return 42 on success and an error code otherwise. Whatever the outcome, the call is
 * appended to shell.log in the machine root.
 */
#include "platform/sys/Shell.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/posix/MachineInternal.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sys {
namespace {

constexpr intptr_t kDone = 42; // what Windows returns on success

// "http://...", "mailto:...", "www...." but not a drive letter ("C:\...").
bool IsAddress(const std::string& s) {
  if (s.rfind("www.", 0) == 0) return true;
  // The colon must stand at index 2 or later: "mailto:x" has it at 6 and passes, "C:\x" has it at
  // 1 and is treated as a path.
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<uint8_t>(s[0])))
    return false;
  for (size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool HasXdgOpen() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string dirs = path;
  // Running while start equals the size lets a trailing empty entry count. For "/bin:" the second
  // round has start and end both 5 and looks in ".", since an empty PATH entry means the current
  // directory.
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Hands the target to xdg-open in the background, so nothing waits for the desktop.
intptr_t XdgOpen(const std::string& target) {
  if (!HasXdgOpen()) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  // The target travels as $1 instead of being pasted into the script, so spaces, quotes and dollar
  // signs in it are not interpreted by the shell.
  std::string script = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
  std::string sh = "/bin/sh", dashC = "-c", name = "sh", arg = target;
  char* argv[] = {sh.data(), dashC.data(), script.data(), name.data(), arg.data(), nullptr};
  pid_t pid = 0;
  sys::posix::FlushAttributeChanges(); // the new program may look at attributes
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  int status = 0;
  // The wait is short, because sh exits once xdg-open is in the background, and it reaps sh so
  // that no zombie is left. The status is not examined: success means only that sh was started.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return kDone;
}

intptr_t Execute(const std::string& operation, const std::string& file,
                 const std::string& parameters, const char* directory, int32_t showCommand) {
  if (!SameText(operation, "open") && !SameText(operation, "explore")) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (IsAddress(file)) return XdgOpen(file);
  std::string host = HostPath(file);
  // Without this, the parent of a missing "/m/dir/" would come out as "/m/dir" itself. A lone "/"
  // is kept.
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  struct stat st {};
  if (file.empty() || stat(host.c_str(), &st) != 0) {
    const std::string parent = host.substr(0, host.find_last_of('/'));
    struct stat up {};
    const bool folderMissing = !parent.empty() && stat(parent.c_str(), &up) != 0;
    SetLastError(folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  }
  // Parameters, directory and show command have no effect on this route.
  if (S_ISDIR(st.st_mode) || posix::CheckProgram(host) != 0) return XdgOpen(host);

  // The quotes keep a program path with spaces together as the first argument.
  std::string line = "\"" + file + "\"";
  if (!parameters.empty()) line += " " + parameters;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<uint16_t>(showCommand);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(file.c_str(), line.data(), nullptr, nullptr, false, NORMAL_PRIORITY_CLASS,
                      nullptr, directory, &si, &pi)) {
    const uint32_t error = GetLastError();
    // Results above 32 mean success to callers of ShellExecuteA, so ERROR_BAD_EXE_FORMAT (193) is
    // turned into ERROR_BAD_FORMAT (11).
    return static_cast<intptr_t>(error == ERROR_BAD_EXE_FORMAT ? uint32_t{ERROR_BAD_FORMAT}
                                                               : error);
  }
  // The caller receives no process handle, so both are closed here; the program runs on.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return kDone;
}

} // namespace

intptr_t ShellExecuteA(void* window, const char* operation, const char* file,
                       const char* parameters, const char* directory, int32_t showCommand) {
  const std::string op = operation != nullptr && *operation != 0 ? operation : "open";
  const std::string target = file != nullptr ? file : "";
  const std::string params = parameters != nullptr ? parameters : "";
  const intptr_t result = Execute(op, target, params, directory, showCommand);
  std::error_code ec;
  std::filesystem::create_directories(MachineRoot(), ec);
  std::ofstream(MachineRoot() + "/shell.log", std::ios::app)
      << Format("ShellExecuteA operation=\"%s\" file=\"%s\" parameters=\"%s\" directory=\"%s\" "
                "show=%d result=%d\n",
                op.c_str(), target.c_str(), params.c_str(), directory != nullptr ? directory : "",
                showCommand, static_cast<int>(result));
  return result;
}

} // namespace sys
