// A text dump of everything the version functions report for a file, the same on every
// target, so the POSIX reader can be compared line by line with Windows' own functions.
#pragma once

#include <string>

namespace testing_support {

// Size query, copy and a fixed list of queries (standard, odd and failing ones).
std::string DumpVersionInfo(const std::string& windowsPath, const std::string& label);

} // namespace testing_support
