/*
 * Tells whether the process runs with administrator rights, and starts another program with them.
 * The launch blocks until that program ends.
 */
#include "platform/sys/Elevation.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace sys {

bool RunningElevated() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool known =
      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  ::CloseHandle(token);
  return known && elevation.TokenIsElevated != 0;
}

bool RunElevatedAndWait(const std::string& program, const std::string& parameters,
                        uint32_t& exitCode) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS makes the shell hand back the process handle, which the wait needs and this
  // function must close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = "runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  // Refusing the elevation prompt ends here too, with exitCode untouched.
  if (!::ShellExecuteExA(&info) || info.hProcess == nullptr) return false;
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  const bool read = ::GetExitCodeProcess(info.hProcess, &code) != 0;
  ::CloseHandle(info.hProcess);
  exitCode = code;
  // True means the exit code was read, even if the program itself reported failure.
  return read;
}

} // namespace sys
