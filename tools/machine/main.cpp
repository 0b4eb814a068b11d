// tessaly-machine: looks at a machine through the platform services the product itself
// uses, for scripts that want to see what an install made (the main job). Paths and key
// names are Windows ones; on POSIX the machine is the emulated one of TESSALY_MACHINE.
//
//   tessaly-machine host PATH            the host path of PATH
//   tessaly-machine files FOLDER         its files, one "SIZE NAME" line each
//   tessaly-machine links FOLDER         its shortcuts, one "NAME -> TARGET" line each
//   tessaly-machine value KEY NAME       a string value, empty when there is none (KEY
//                                        starts with its root key: HKEY_... or HKLM ...)
//   tessaly-machine exists KEY           exit status 0 when the key is there, 1 when not
//   tessaly-machine run COMMAND_LINE     starts the command line as Windows would, waits,
//                                        and ends with the program's exit status
#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Process.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/WideString.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs("usage: tessaly-machine host PATH | files FOLDER | links FOLDER |\n"
             "                       value KEY NAME | exists KEY | run COMMAND_LINE\n",
             stderr);
  return 2;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// KEY as "HKEY_LOCAL_MACHINE\Software\..." (or HKLM, HKCU, HKCR, HKU): its root and the
// rest; false for a key under no root.
bool SplitKey(const std::string& key, uint32_t& root, std::string& path) {
  const size_t cut = key.find('\\');
  std::string head = key.substr(0, cut);
  for (char& c : head)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  path = cut == std::string::npos ? std::string() : key.substr(cut + 1);
  const struct {
    const char* Long;
    const char* Short;
    uint32_t Root;
  } roots[] = {{"HKEY_LOCAL_MACHINE", "HKLM", sys::HKEY_LOCAL_MACHINE},
               {"HKEY_CURRENT_USER", "HKCU", sys::HKEY_CURRENT_USER},
               {"HKEY_CLASSES_ROOT", "HKCR", sys::HKEY_CLASSES_ROOT},
               {"HKEY_USERS", "HKU", sys::HKEY_USERS}};
  for (const auto& r : roots)
    if (head == r.Long || head == r.Short) {
      root = r.Root;
      return true;
    }
  return false;
}

bool OpenKey(sys::TRegistry& reg, const std::string& key) {
  uint32_t root = 0;
  std::string path;
  if (!SplitKey(key, root, path)) return false;
  reg.SetRootKey(root);
  return reg.OpenKeyReadOnly("\\" + path);
}

int Files(const std::string& folder) {
  std::vector<sys::TFolderEntry> entries;
  if (!sys::ListFolder(folder, entries)) return 1;
  for (const sys::TFolderEntry& e : entries)
    if (!e.Folder) std::printf("%lld %s\n", static_cast<long long>(e.Size), e.Name.c_str());
  return 0;
}

int Links(const std::string& folder) {
  std::vector<sys::TFolderEntry> entries;
  if (!sys::ListFolder(folder, entries)) return 1;
  if (sys::Failed(sys::CoInitialize(nullptr))) return 1;
  int status = 0;
  for (const sys::TFolderEntry& e : entries) {
    if (e.Folder || !EndsWithNoCase(e.Name, ".lnk")) continue;
    sys::IShellLinkA* link = nullptr;
    sys::IPersistFile* file = nullptr;
    std::string target = "?";
    if (sys::Succeeded(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr,
                                             sys::CLSCTX_INPROC_SERVER, sys::IID_IShellLinkA,
                                             reinterpret_cast<void**>(&link))) &&
        sys::Succeeded(
            link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        sys::Succeeded(file->Load(sys::StringToOleStr(folder + "\\" + e.Name).c_str(), 0))) {
      char path[1024] = {};
      if (sys::Succeeded(link->GetPath(path, sizeof path))) target = path;
    }
    if (target == "?") status = 1;
    std::printf("%s -> %s\n", e.Name.c_str(), target.c_str());
    if (file) file->Release();
    if (link) link->Release();
  }
  sys::CoUninitialize();
  return status;
}

int Value(const std::string& key, const std::string& name) {
  sys::TRegistry reg;
  std::printf("%s\n", OpenKey(reg, key) ? reg.ReadString(name).c_str() : "");
  return 0;
}

int Exists(const std::string& key) {
  sys::TRegistry reg;
  return OpenKey(reg, key) ? 0 : 1;
}

int Run(const std::string& commandLine) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  sys::STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  sys::PROCESS_INFORMATION info{};
  if (!sys::CreateProcessA(nullptr, line.data(), nullptr, nullptr, true, 0, nullptr, nullptr,
                           &startup, &info)) {
    std::fprintf(stderr, "tessaly-machine: cannot start %s\n", commandLine.c_str());
    return 127;
  }
  sys::WaitForSingleObject(info.hProcess, sys::INFINITE);
  uint32_t code = 1;
  sys::GetExitCodeProcess(info.hProcess, &code);
  sys::CloseHandle(info.hProcess);
  sys::CloseHandle(info.hThread);
  return static_cast<int>(code);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1], first = argv[2];
  try {
    if (command == "host" && argc == 3) {
      std::printf("%s\n", sys::HostPath(first).c_str());
      return 0;
    }
    if (command == "files" && argc == 3) return Files(first);
    if (command == "links" && argc == 3) return Links(first);
    if (command == "value" && argc == 4) return Value(first, argv[3]);
    if (command == "exists" && argc == 3) return Exists(first);
    if (command == "run" && argc == 3) return Run(first);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly-machine: %s\n", e.what());
    return 1;
  }
  return Usage();
}
