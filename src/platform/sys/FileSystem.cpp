// File-system services that are built from the others, the same on every target.
#include "platform/sys/FileSystem.h"

namespace sys {

bool ForceDirectories(const std::string& path) {
  std::string dir = path;
  for (char& c : dir)
    if (c == '/') c = '\\';
  dir = ExcludeTrailingBackslash(dir);
  if (dir.empty()) return false;
  if (DirectoryExists(dir)) return true;
  // Create the parents first; a drive root ("C:\", "C:", "\") is never created.
  const std::string up = ExcludeTrailingBackslash(ExtractFilePath(dir));
  const bool isRoot = up.empty() || (up.size() == 2 && up[1] == ':');
  if (!isRoot && up != dir && !ForceDirectories(up)) return false;
  return CreateDirectoryA(dir) || DirectoryExists(dir);
}

} // namespace sys
