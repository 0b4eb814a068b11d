/*
 * Returns the process's whole command line, unsplit, as a string.
 */
#include "platform/sys/CommandLine.h"

#include <windows.h>

namespace sys {

std::string GetCommandLineA() {
  const char* line = ::GetCommandLineA();
  return line != nullptr ? line : "";
}

} // namespace sys
