/*
 * Wraps starting a process, waiting for it and reading its exit code. The structures are the
 * program's own copies of the Win32 ones and are passed on by pointer cast, so their layouts must
 * match. After a successful start the caller owns the process and thread handles and must close
 * both.
 */
#include "platform/sys/Process.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

// A mismatch stops the build here, where the casts in CreateProcessA would otherwise have Windows
// read or write the wrong bytes.
static_assert(sizeof(sys::STARTUPINFOA) == sizeof(::STARTUPINFOA));
static_assert(offsetof(sys::STARTUPINFOA, dwFlags) == offsetof(::STARTUPINFOA, dwFlags));
static_assert(offsetof(sys::STARTUPINFOA, wShowWindow) == offsetof(::STARTUPINFOA, wShowWindow));
static_assert(offsetof(sys::STARTUPINFOA, hStdError) == offsetof(::STARTUPINFOA, hStdError));
static_assert(sizeof(sys::PROCESS_INFORMATION) == sizeof(::PROCESS_INFORMATION));

namespace sys {

bool CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes,
                    void* threadAttributes, bool inheritHandles, uint32_t creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
  return ::CreateProcessA(applicationName, commandLine,
                          static_cast<LPSECURITY_ATTRIBUTES>(processAttributes),
                          static_cast<LPSECURITY_ATTRIBUTES>(threadAttributes),
                          inheritHandles ? TRUE : FALSE, creationFlags, environment,
                          currentDirectory, reinterpret_cast<::STARTUPINFOA*>(startupInfo),
                          reinterpret_cast<::PROCESS_INFORMATION*>(processInformation)) != FALSE;
}

uint32_t WaitForSingleObject(HANDLE handle, uint32_t milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds);
}

bool GetExitCodeProcess(HANDLE process, uint32_t* exitCode) {
  DWORD code = 0;
  const BOOL ok = ::GetExitCodeProcess(process, &code);
  // The output is written on success alone. A process still running also succeeds, with
  // STILL_ACTIVE (259) as its code.
  if (ok && exitCode != nullptr) *exitCode = code;
  return ok != FALSE;
}

bool CloseHandle(HANDLE handle) {
  return ::CloseHandle(handle) != FALSE;
}

HANDLE GetCurrentProcess() {
  // This is a pseudo handle: it needs no closing and means the calling process wherever it is
  // used.
  return ::GetCurrentProcess();
}

} // namespace sys
