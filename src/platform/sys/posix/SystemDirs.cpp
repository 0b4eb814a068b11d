/*
 * Answers the Win32 folder and module name queries on a POSIX host. The two folder queries return
 * fixed Windows paths through a shared copy helper, while the module query finds a host path
 * through /proc or the dynamic linker and translates it with WindowsPath. The two kinds report a
 * short buffer differently.
 */
#include "platform/sys/SystemDirs.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>

namespace sys {
namespace {

// Returns the length without the final zero on success, or the size needed with it when the buffer
// is null or short. "C:\WINDOWS" has 10 characters: a size of 10 copies nothing and returns 11, a
// size of 11 copies and returns 10.
uint32_t CopyFolder(const std::string& path, char* buffer, uint32_t size) {
  const auto length = static_cast<uint32_t>(path.size());
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, path.c_str(), length + 1);
  return length;
}

} // namespace

uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size) {
  HostPath("C:\\WINDOWS"); // makes sure the machine and its folders exist
  return CopyFolder("C:\\WINDOWS", buffer, size);
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  HostPath("C:\\WINDOWS\\SYSTEM32");
  return CopyFolder("C:\\WINDOWS\\SYSTEM32", buffer, size);
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
  std::string host;
  if (module == nullptr) {
    std::error_code ec;
    host = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
  } else {
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        *map->l_name == 0) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    std::error_code ec;
    host = std::filesystem::canonical(map->l_name, ec).string();
    // An unresolvable path still has a usable name, the one the linker recorded.
    if (ec) host = map->l_name;
  }
  const std::string name = WindowsPath(host);
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A name exactly as long as the buffer is cut too, as the zero needs a place: 10 characters in
  // 10 bytes keep 9.
  if (name.size() >= size) {
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<uint32_t>(name.size());
}

} // namespace sys
