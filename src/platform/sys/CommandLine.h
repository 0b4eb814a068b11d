// Splitting a Windows command line into arguments, by the rules Windows programs use
// (quotes group, "" inside quotes is a quote, backslashes count only before a quote).
#pragma once

#include <string>
#include <vector>

namespace sys {

std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The running program's command line as it was handed over, before any splitting
// (GetCommandLineA). POSIX: the line a CreateProcessA of this layer gave the program, as
// long as it still matches the program's arguments; otherwise a line rebuilt from the
// arguments, each quoted when it holds a blank, backslashes left as they are.
std::string GetCommandLineA();

} // namespace sys
