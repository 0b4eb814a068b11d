// Folder listings of the emulated machine: the host folder read directly, its host names
// turned back into the machine's ANSI names.
#include "platform/sys/FolderList.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/posix/MachineInternal.h"

#include <dirent.h>
#include <sys/stat.h>

namespace sys {

bool ListFolder(const std::string& path, std::vector<TFolderEntry>& entries) {
  entries.clear();
  if (!DirectoryExists(path)) return false;
  const std::string host = HostPath(path);
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::lstat((host + "/" + name).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    TFolderEntry entry;
    entry.Name = posix::HostNameToAnsi(name);
    entry.Folder = S_ISDIR(st.st_mode);
    if (!entry.Folder) {
      if (!S_ISREG(st.st_mode)) continue; // devices, pipes: nothing a Windows folder holds
      entry.Size = static_cast<int64_t>(st.st_size);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  SortEntries(entries);
  return true;
}

std::vector<char> DriveLetters() {
  std::vector<char> drives;
  for (char d = 'A'; d <= 'Z'; ++d) {
    TDriveInfo info;
    if (FindDrive(d, info)) drives.push_back(d);
  }
  return drives;
}

} // namespace sys
