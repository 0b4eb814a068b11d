// Splitting a Windows command line into arguments, by the rules Windows programs use
// (quotes group, "" inside quotes is a quote, backslashes count only before a quote).
#pragma once

#include <string>
#include <vector>

namespace sys {

std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace sys
