#include "platform/sys/Library.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>

namespace sys {

HMODULE LoadLibraryA(const std::string& fileName) {
  const std::string host = HostPath(fileName);
  struct stat st {};
  if (fileName.empty() || stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A name with a slash makes dlopen take the file itself, not search the library path.
  const std::string path = host.find('/') == std::string::npos ? "./" + host : host;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // A Windows library ("MZ") is well formed, only not loadable on this machine.
    char magic[2] = {};
    std::FILE* f = std::fopen(host.c_str(), "rb");
    const bool windows = f && std::fread(magic, 1, 2, f) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    if (f) std::fclose(f);
    SetLastError(windows ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_BAD_EXE_FORMAT);
  }
  return module;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* entry = dlsym(module, name);
  if (entry == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return entry;
}

bool FreeLibrary(HMODULE module) {
  if (module == nullptr || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

} // namespace sys
