#include "platform/sys/Console.h"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {
namespace {
// Only a console answers GetConsoleMode; files, pipes and the NUL device do not.
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}
} // namespace

bool StdInIsTerminal() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool StdOutIsTerminal() {
  return IsConsole(STD_OUTPUT_HANDLE);
}

bool StdErrIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

std::string ReadStdInLine(bool hideTyping) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool hide = hideTyping && GetConsoleMode(in, &saved) != 0;
  // Line input stays on so the person can still correct the line before Enter.
  if (hide) SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    if (c != '\r') line += static_cast<char>(c);
  if (hide) {
    SetConsoleMode(in, saved);
    std::fputc('\n', stderr);
  }
  return line;
}

} // namespace sys
