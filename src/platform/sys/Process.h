// Starting programs and waiting for them: CreateProcessA with its start-up record,
// WaitForSingleObject, GetExitCodeProcess and the handles they use. Failures set the
// last error with Windows' codes (2 file not found, 3 path not found, 5 access denied,
// 193 not an executable). POSIX starts host programs with posix_spawn: an ELF file or a
// "#!" script as its host execute bits allow, a Windows program under the loader that
// TESSALY_WINE names (default /usr/lib/wine/wine64), or error 193 without one.
#pragma once

#include <cstdint>

#pragma push_macro("STARTF_USESHOWWINDOW")
#pragma push_macro("NORMAL_PRIORITY_CLASS")
#pragma push_macro("INFINITE")
#pragma push_macro("WAIT_OBJECT_0")
#pragma push_macro("WAIT_TIMEOUT")
#pragma push_macro("WAIT_FAILED")
#pragma push_macro("STILL_ACTIVE")
#pragma push_macro("SW_HIDE")
#pragma push_macro("SW_SHOWNORMAL")
#pragma push_macro("SW_SHOWMINIMIZED")
#pragma push_macro("SW_SHOWMAXIMIZED")
#pragma push_macro("SW_SHOW")
#undef STARTF_USESHOWWINDOW
#undef NORMAL_PRIORITY_CLASS
#undef INFINITE
#undef WAIT_OBJECT_0
#undef WAIT_TIMEOUT
#undef WAIT_FAILED
#undef STILL_ACTIVE
#undef SW_HIDE
#undef SW_SHOWNORMAL
#undef SW_SHOWMINIMIZED
#undef SW_SHOWMAXIMIZED
#undef SW_SHOW

namespace sys {

using HANDLE = void*;

// The start-up information record, laid out as Windows lays it out: 68 bytes on 32-bit
// targets, 104 bytes on 64-bit ones (cb must hold that size).
struct STARTUPINFOA {
  uint32_t cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  uint32_t dwX;
  uint32_t dwY;
  uint32_t dwXSize;
  uint32_t dwYSize;
  uint32_t dwXCountChars;
  uint32_t dwYCountChars;
  uint32_t dwFillAttribute;
  uint32_t dwFlags;
  uint16_t wShowWindow;
  uint16_t cbReserved2;
  uint8_t* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
static_assert(sizeof(STARTUPINFOA) == (sizeof(void*) == 8 ? 104 : 68));

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  uint32_t dwProcessId;
  uint32_t dwThreadId;
};

enum : uint32_t {
  STARTF_USESHOWWINDOW = 0x1,
  NORMAL_PRIORITY_CLASS = 0x20,
  INFINITE = 0xFFFFFFFFu,
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  WAIT_FAILED = 0xFFFFFFFFu,
  STILL_ACTIVE = 259,
};

// Window states of wShowWindow and ShellExecuteA.
enum : int32_t {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOW = 5,
};

// applicationName: the program (a Windows path); commandLine: the text the program gets
// as its command line, split Windows-style into its arguments on POSIX (the first one
// naming the program); either may be null. currentDirectory: null for the caller's.
// The show state is honoured where there are windows; POSIX ignores it.
bool CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes,
                    void* threadAttributes, bool inheritHandles, uint32_t creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);
// WAIT_OBJECT_0 when the process has ended, WAIT_TIMEOUT, or WAIT_FAILED.
uint32_t WaitForSingleObject(HANDLE handle, uint32_t milliseconds);
// STILL_ACTIVE while the process runs. On POSIX a process ended by signal N reports
// 128 + N.
bool GetExitCodeProcess(HANDLE process, uint32_t* exitCode);
bool CloseHandle(HANDLE handle);
// The pseudo handle of the running process.
HANDLE GetCurrentProcess();

} // namespace sys

#pragma pop_macro("STARTF_USESHOWWINDOW")
#pragma pop_macro("NORMAL_PRIORITY_CLASS")
#pragma pop_macro("INFINITE")
#pragma pop_macro("WAIT_OBJECT_0")
#pragma pop_macro("WAIT_TIMEOUT")
#pragma pop_macro("WAIT_FAILED")
#pragma pop_macro("STILL_ACTIVE")
#pragma pop_macro("SW_HIDE")
#pragma pop_macro("SW_SHOWNORMAL")
#pragma pop_macro("SW_SHOWMINIMIZED")
#pragma pop_macro("SW_SHOWMAXIMIZED")
#pragma pop_macro("SW_SHOW")
