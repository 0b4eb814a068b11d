/*
 * Splits a folder listing into sub-folder and file names, finds the running program's path and
 * gives listings their common order. The name lists keep the order ListFolder delivers.
 */
#include "platform/sys/FolderList.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/SystemDirs.h"

#include <algorithm>

namespace sys {
namespace {

// A missing folder and one without matching entries both give an empty list.
std::vector<std::string> NamesOf(const std::string& path, bool folders) {
  std::vector<TFolderEntry> entries;
  std::vector<std::string> names;
  if (!ListFolder(path, entries)) return names;
  for (TFolderEntry& e : entries)
    if (e.Folder == folders) names.push_back(std::move(e.Name));
  return names;
}

} // namespace

std::vector<std::string> SubFolders(const std::string& path) {
  return NamesOf(path, true);
}

std::vector<std::string> FilesOf(const std::string& path) {
  return NamesOf(path, false);
}

std::string ProgramFileName() {
  // Longer than MAX_PATH: a program started from a deep folder still gets its whole name.
  std::string name(1024, '\0');
  const uint32_t n = GetModuleFileNameA(nullptr, name.data(), static_cast<uint32_t>(name.size()));
  // A result that fills the buffer may be cut off, so it counts as unknown.
  if (n == 0 || n >= name.size()) return std::string();
  name.resize(n);
  return name;
}

void SortEntries(std::vector<TFolderEntry>& entries) {
  // Names that differ only in case compare equal, and their relative order is not fixed.
  std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
    return CompareText(a.Name, b.Name) < 0;
  });
}

} // namespace sys
