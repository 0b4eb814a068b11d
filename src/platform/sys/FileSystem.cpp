// File-system services that are built from the others, the same on every target.
#include "platform/sys/FileSystem.h"

#include "platform/sys/FolderList.h"

#include <vector>

namespace sys {

namespace {
constexpr size_t kMaxPath = 260; // MAX_PATH
}

// Iterative, so that a name with thousands of parts costs neither stack nor a copy of
// the path per level: looks up from the deepest folder until one exists, then creates
// the missing ones downwards. Runs of separators count as one, as Windows reads them.
bool ForceDirectories(const std::string& path) {
  std::string dir;
  dir.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '/' ? '\\' : path[i];
    // A leading "\\" (a network path) keeps both.
    if (c == '\\' && !dir.empty() && dir.back() == '\\' && i > 1) continue;
    dir.push_back(c);
  }
  dir = ExcludeTrailingBackslash(dir);
  if (dir.empty()) return false;
  // Where each level ends; a drive root ("C:\", "C:", "\") is never created.
  std::vector<size_t> ends;
  for (size_t i = 0; i < dir.size(); ++i)
    if (dir[i] == '\\' || dir[i] == ':') ends.push_back(i);
  ends.push_back(dir.size());
  auto isRoot = [&](size_t end) {
    const std::string up = dir.substr(0, end);
    return up.empty() || up == "\\" || up == "\\\\" || (up.size() == 2 && up[1] == ':') ||
           (up.size() == 3 && up[1] == ':' && up[2] == '\\');
  };
  size_t missingFrom = ends.size(); // index into ends of the first level to create
  while (missingFrom > 0) {
    const size_t end = ends[missingFrom - 1];
    if (isRoot(end) || (end < dir.size() && dir[end] == ':')) break;
    // A level of MAX_PATH characters or more exists nowhere an ANSI function can see:
    // not asking keeps a path of many thousand parts linear.
    if (end < kMaxPath && DirectoryExists(dir.substr(0, end))) break;
    --missingFrom;
  }
  for (size_t k = missingFrom; k < ends.size(); ++k) {
    const std::string level = dir.substr(0, ends[k]);
    if (!CreateDirectoryA(level) && !DirectoryExists(level)) return false;
  }
  return true;
}

// Host links are never listed (ListFolder leaves them out), so the walk stays inside.
bool RemoveFolderTree(const std::string& path) {
  const std::string folder = ExcludeTrailingBackslash(path);
  std::vector<TFolderEntry> entries;
  if (!ListFolder(folder, entries)) return !DirectoryExists(folder);
  for (const TFolderEntry& e : entries) {
    const std::string item = folder + "\\" + e.Name;
    if (e.Folder) {
      RemoveFolderTree(item);
      continue;
    }
    const uint32_t attrs = GetFileAttributesA(item);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesA(item, attrs & ~FILE_ATTRIBUTE_READONLY);
    DeleteFileA(item);
  }
  return RemoveDirectoryA(folder) || !DirectoryExists(folder);
}

} // namespace sys
