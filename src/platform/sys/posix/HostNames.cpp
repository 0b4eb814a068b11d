/*
 * Gives the rest of the program name conversion, case folding and the Windows program check by
 * forwarding to the posix functions.
 */
#include "platform/sys/HostNames.h"

#include "platform/sys/posix/MachineInternal.h"

namespace sys {

std::string AnsiToHostName(const std::string& ansi) {
  return posix::AnsiToHostName(ansi);
}

std::string FoldName(std::string_view ansi) {
  return posix::FoldName(ansi);
}

bool IsWindowsProgram(const std::string& hostPath) {
  return posix::IsWindowsProgram(hostPath);
}

} // namespace sys
