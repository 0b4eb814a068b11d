#include "WipeFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/SystemDirs.h"
#include "platform/sys/WideString.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kUninstall = "\\Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

std::string Folder(uint32_t (*get)(char*, uint32_t)) {
  char buffer[260] = {};
  return std::string(buffer, get(buffer, sizeof buffer));
}

void MakeShortcut(const std::string& target, const std::string& linkPath) {
  sys::IShellLinkA* link = nullptr;
  sys::IPersistFile* file = nullptr;
  ASSERT_EQ(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                  sys::IID_IShellLinkA, reinterpret_cast<void**>(&link)),
            sys::S_OK);
  ASSERT_EQ(link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file)),
            sys::S_OK);
  link->SetPath(target.c_str());
  EXPECT_EQ(file->Save(sys::StringToOleStr(linkPath).c_str(), true), sys::S_OK) << linkPath;
  file->Release();
  link->Release();
}

void Tree(const std::string& hostRoot, std::map<std::string, std::string>& out) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(hostRoot, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.find("registry.lock") != std::string::npos) continue;
    out[path] = it->is_directory() ? "<folder>" : testing_support::ReadHostText(path);
  }
}

} // namespace

std::string WipeTest::WindowsDir() const {
  return Folder(sys::GetWindowsDirectoryA);
}
std::string WipeTest::SystemDir() const {
  return Folder(sys::GetSystemDirectoryA);
}

void WipeTest::SetUp() {
  const std::string suffix = std::to_string(::getpid());
  AppName = "Wipe Test " + suffix;
  FolderKind = "WipeTestFolder" + suffix;
  SharedDll = "wipetest" + suffix + ".dll";
  Dest = machine.Path("Program Files\\Wipe Test");
  FShellFolder = machine.Path("Shell Folder");
  ASSERT_TRUE(sys::ForceDirectories(FShellFolder));
  // The machine has its Program Files folder before any install.
  ASSERT_TRUE(sys::ForceDirectories(ExtractFilePath(Dest)));
  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kShellFolders, false));
  registry.WriteString(FolderKind, FShellFolder);
}

void WipeTest::TearDown() {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  registry.DeleteKey(std::string(kUninstall) + "\\" + AppName);
  registry.DeleteKey(std::string(kUninstall) + "\\" + AppName + " Other");
  for (const std::string& f : FSharedFiles)
    sys::DeleteFileA(f);
  sys::CoUninitialize();
}

std::string WipeTest::SampleScript() const {
  return "Install<Program Files=D:\\build\\Hello.exe\r\n"
         "Install<Program Files=D:\\build\\Readme.txt\r\n"
         "Install<Program Files=Licence.txt\r\n"
         "Install<Windows Files=D:\\build\\tesswipe.exe\r\n"
         "Install<System Files=D:\\build\\" +
         SharedDll +
         "\r\n"
         "Application Name=" +
         AppName +
         "\r\n"
         "Application Executable=D:\\build\\Hello.exe\r\n"
         "DestinationDir=Program Files\\Wipe Test\r\n"
         "uninstall=1\r\n"
         "Folder=" +
         FolderKind +
         "\r\n"
         "AddTarget<Hello.exe,Hello\r\n"
         "AddTarget<Readme.txt,Read me, first\r\n";
}

void WipeTest::Install(const std::string& dest, const std::string& script) {
  TSetupSettings settings;
  settings.ScriptLines.SetText(script);
  try {
    ApplyScriptLines(settings);
  } catch (const EConvertError&) {
  }
  ASSERT_TRUE(sys::ForceDirectories(dest));
  testing_support::WriteFile(dest + "\\autorun1.inf", script);
  const std::string windows = WindowsDir(), system = SystemDir();
  for (const std::string& line : settings.ScriptLines.Lines()) {
    struct {
      const char* Key;
      std::string Folder;
    } kinds[] = {{ScriptKey::ProgramFiles, dest},
                 {ScriptKey::WindowsFiles, windows},
                 {ScriptKey::SystemFiles, system}};
    for (const auto& kind : kinds) {
      if (!IsLineOf(line, kind.Key)) continue;
      const std::string name = ExtractFileName(ScriptValue(line, kind.Key));
      testing_support::WriteFile(kind.Folder + "\\" + name, name);
      if (kind.Folder != dest) FSharedFiles.push_back(kind.Folder + "\\" + name);
    }
    if (IsLineOf(line, ScriptKey::AddTarget)) {
      const std::string rest = ScriptValue(line, ScriptKey::AddTarget);
      const size_t comma = rest.find(',');
      if (comma == std::string::npos) continue;
      sys::TRegistry registry;
      registry.SetRootKey(sys::HKEY_CURRENT_USER);
      ASSERT_TRUE(registry.OpenKeyReadOnly(kShellFolders));
      std::string folder = registry.ReadString(settings.ShortcutFolder);
      if (settings.ShortcutFolder != "Startup") folder += "\\" + settings.AppName;
      sys::ForceDirectories(folder);
      MakeShortcut(dest + "\\" + rest.substr(0, comma),
                   folder + "\\" + rest.substr(comma + 1) + ".lnk");
    }
  }
  if (settings.WriteUninstall == 1) {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kUninstall, false));
    registry.CreateKey(settings.AppName);
    ASSERT_TRUE(registry.OpenKey(settings.AppName, false));
    registry.WriteString("DisplayName", settings.AppName);
    registry.WriteString("UninstallString", windows + "\\tesswipe.exe \"" + dest + "\"");
  }
}

int32_t WipeTest::Wipe(const std::string& arguments) {
  return RunWipe(ParseWipeCommandLine("tesswipe.exe " + arguments), view);
}

bool WipeTest::KeyExists(const std::string& appName) const {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  return registry.KeyExists(std::string(kUninstall) + "\\" + appName);
}

std::map<std::string, std::string> WipeTest::Snapshot() const {
  std::map<std::string, std::string> out;
  Tree(machine.HostRoot(), out);
  return out;
}
