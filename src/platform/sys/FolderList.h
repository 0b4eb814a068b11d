// What a folder holds, and the other host facts the forms and the installer ask about: the
// running program's path and the drives of the machine. Names are spelled as the system
// spells every path (ANSI), whatever the host stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

struct TFolderEntry {
  std::string Name; // the entry's own name, no folder part
  bool Folder = false;
  int64_t Size = 0; // files only
};

// The entries of a folder, without "." and "..", sorted without regard to case. False
// (and nothing listed) when there is no such folder. On the emulated machine host links
// are left out (a link could lead anywhere on the host, even back up the tree).
bool ListFolder(const std::string& path, std::vector<TFolderEntry>& entries);
// Names of a folder's sub-folders, and of its files, sorted as above.
std::vector<std::string> SubFolders(const std::string& path);
std::vector<std::string> FilesOf(const std::string& path);

// Sorts a listing as above (shared by the implementations).
void SortEntries(std::vector<TFolderEntry>& entries);

// Full path of the running program ("" if it cannot be told).
std::string ProgramFileName();
// Letters (upper case) of the drives present on the machine, in order.
std::vector<char> DriveLetters();

} // namespace sys
