// Prints the version dump of every file named on the command line (Windows paths), for
// comparing the real version functions with the POSIX reader.
#include "../VersionDump.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const auto slash = path.find_last_of("\\/:");
    const std::string label = slash == std::string::npos ? path : path.substr(slash + 1);
    std::fputs(testing_support::DumpVersionInfo(path, label).c_str(), stdout);
  }
  return 0;
}
