/*
 * Lists a folder of the emulated machine by reading the host directory behind it, sorted without
 * regard to case. A path without a host counterpart and a folder that cannot be opened give an
 * empty list, just as an empty folder does.
 */
#include "FolderEntries.h"

#include "platform/sys/Machine.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <dirent.h>

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  const std::string host = sys::HostPath(folder);
  if (host.empty()) return names;
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The machine's own spelling of the name (ANSI), as every other path shows it.
    names.push_back(ExtractFileName(sys::WindowsPath(host + "/" + name)));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return names;
}
