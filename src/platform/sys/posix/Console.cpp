/*
 * Tells whether the standard streams are terminals and reads one line from standard input, without
 * echo if asked and if stdin has terminal settings to change.
 */
#include "platform/sys/Console.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace sys {

bool StdInIsTerminal() {
  return isatty(fileno(stdin)) != 0;
}

bool StdOutIsTerminal() {
  return isatty(fileno(stdout)) != 0;
}

bool StdErrIsTerminal() {
  return isatty(fileno(stderr)) != 0;
}

std::string ReadStdInLine(bool hideTyping) {
  termios saved{};
  const bool hide = hideTyping && tcgetattr(fileno(stdin), &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(stdin), TCSAFLUSH, &quiet);
  }
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    if (c != '\r') line += static_cast<char>(c);
  if (hide) {
    tcsetattr(fileno(stdin), TCSAFLUSH, &saved);
    // The user's Enter was not echoed either; stderr keeps the line break out of stdout.
    std::fputc('\n', stderr);
  }
  return line;
}

} // namespace sys
