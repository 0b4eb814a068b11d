#include "platform/sys/CommandLine.h"

#include "platform/sys/posix/ProcessCommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sys {
namespace {

// The program's arguments as the kernel keeps them (argv[0] first).
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

} // namespace

namespace posix {

TCommandLineHandOver::TCommandLineHandOver(const char* line) {
  if (line == nullptr) return;
  if (const char* old = std::getenv(kCommandLineVariable)) {
    FHadOld = true;
    FOld = old;
  }
  FSet = ::setenv(kCommandLineVariable, line, 1) == 0;
}

TCommandLineHandOver::~TCommandLineHandOver() {
  if (!FSet) return;
  if (FHadOld)
    ::setenv(kCommandLineVariable, FOld.c_str(), 1);
  else
    ::unsetenv(kCommandLineVariable);
}

} // namespace posix

std::string GetCommandLineA() {
  const std::vector<std::string> args = OwnArguments();
  // The variable is inherited by every descendant: it belongs to this program only when
  // it still splits into this program's own arguments.
  if (const char* handed = std::getenv(posix::kCommandLineVariable)) {
    const std::vector<std::string> split = SplitCommandLine(handed);
    if (split.size() == args.size() &&
        std::equal(split.begin() + (split.empty() ? 0 : 1), split.end(),
                   args.begin() + (args.empty() ? 0 : 1)))
      return handed;
  }
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
    line += quote ? '"' + a + '"' : a;
  }
  return line;
}

} // namespace sys
