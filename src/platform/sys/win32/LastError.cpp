#include "platform/sys/LastError.h"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

uint32_t GetLastError() {
  return ::GetLastError();
}

void SetLastError(uint32_t code) {
  ::SetLastError(code);
}

std::string SysErrorMessage(uint32_t code) {
  char buffer[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' '))
    --n;
  // Some codes have no text on some systems; a message box should still say something.
  if (n == 0) {
    std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(code));
    return buffer;
  }
  return std::string(buffer, n);
}

} // namespace sys
