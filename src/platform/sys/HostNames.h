// What a native tool working beside the emulated machine (the builder) needs of it: names
// as the host spells them, names as Windows compares them, and which host files Windows
// would start as programs. Implemented by the POSIX machine only; on Windows the host is
// the machine and a tool asks Windows itself.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// A host path given in ANSI (code page 1252), as the host's UTF-8 names spell it.
std::string AnsiToHostName(const std::string& ansi);
// A name folded to the case Windows compares names in (1252 letters included).
std::string FoldName(std::string_view ansi);
// True for a host file that Windows would start as a program (a PE image, no library).
bool IsWindowsProgram(const std::string& hostPath);

} // namespace sys
