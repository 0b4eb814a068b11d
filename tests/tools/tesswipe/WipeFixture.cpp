/*
 * Builds a machine state for the uninstaller's tests, runs the uninstaller on it and clears away
 * what was made. An install comes about in one of two ways: RunEngine stages a script's files and
 * lets the install engine place them, or TRecordedInstall makes items by hand and records them one
 * after another. Both leave names in the fixture's lists, from which TearDown removes registry
 * entries, records and shared files. Wipe and WipeByEntry close the handwritten records before
 * they run the uninstaller in this process with the scripted view. The registry and the system
 * folders are therefore state shared by the tests, the engine and the uninstaller.
 */
#include "WipeFixture.h"

#include "install/FakeInstallView.h"
#include "install/InstallEngine.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/SystemDirs.h"
#include "platform/sys/WideString.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The leading backslash makes this a path from the root key; TRecordedInstall::Key strips it for
// the record.
const char* const kUninstall = "\\Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

// The call fills the buffer and returns the path's length without the terminating null, so the
// string takes exactly the characters written.
std::string SystemFolder(uint32_t (*get)(char*, uint32_t)) {
  char buffer[260] = {};
  return std::string(buffer, get(buffer, sizeof buffer));
}

// Each value below this key is named by a file's full path and holds that file's count as an
// integer.
const char* const kSharedDlls = "\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

} // namespace

// Needs COM initialised, which SetUp does. The link object is reached through two interfaces, each
// holding its own reference, so both are released. A failed ASSERT leaves only this helper; the
// calling test goes on.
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

namespace {

// Maps each path to its content, or to a fixed marker for a folder, so an empty folder shows up
// too. Errors go into ec and end the walk quietly: a root that can't be read adds nothing.
void Tree(const std::string& hostRoot, std::map<std::string, std::string>& out) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(hostRoot, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    // A lock file that comes or goes between two snapshots must not count as a change to the
    // machine.
    if (path.find("registry.lock") != std::string::npos) continue;
    out[path] = it->is_directory() ? "<folder>" : testing_support::ReadHostText(path);
  }
}

} // namespace

// Null removes the variable, which is how the destructor restores one that was not set before. On
// Windows an empty value removes it as well, so there an empty variable and a missing one are the
// same.
void TScopedEnv::Set(const char* value) {
#ifdef _WIN32
  _putenv_s(FName.c_str(), value != nullptr ? value : "");
#else
  if (value != nullptr)
    setenv(FName.c_str(), value, 1);
  else
    unsetenv(FName.c_str());
#endif
}

int64_t SharedCount(const std::string& path) {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kSharedDlls) || !registry.ValueExists(path)) return -1;
  try {
    return registry.ReadInteger(path);
  } catch (const Exception&) {
    return -2;
  }
}

// Creates the key when it is missing and replaces an existing count rather than adding to it.
void SetSharedCount(const std::string& path, uint32_t count) {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kSharedDlls, true));
  registry.WriteInteger(path, count);
}

std::string RecordText(const std::string& appName) {
  return testing_support::ReadFile(
      InstallRecordPath(SystemFolder(sys::GetWindowsDirectoryA), appName));
}

// The record is opened here and stays open until End. The check is an EXPECT because a fatal
// assertion returns from its function, which a constructor does not allow.
TRecordedInstall::TRecordedInstall(const std::string& appName, const std::string& destination)
    : FAppName(appName), FDestination(destination) {
  EXPECT_TRUE(FWriter.Begin(InstallRecordPath(SystemFolder(sys::GetWindowsDirectoryA), appName),
                            appName, destination));
}

void TRecordedInstall::Folder(const std::string& path) {
  EXPECT_TRUE(sys::ForceDirectories(path)) << path;
  TRecordItem item;
  item.Kind = TRecordKind::Folder;
  item.Path = path;
  Add(item);
}

void TRecordedInstall::File(const std::string& path, const std::string& content, bool replaced) {
  testing_support::WriteFile(path, content);
  TRecordItem item;
  item.Kind = TRecordKind::File;
  item.Path = path;
  item.Replaced = replaced;
  // Size and checksum are taken from the file on disk, so the file has to be written before this.
  // A test that wants a mismatch changes the file afterwards.
  EXPECT_TRUE(FileSizeAndCrc(path, item.Size, item.Crc)) << path;
  Add(item);
}

void TRecordedInstall::Key() {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  const std::string key = std::string(kUninstall) + "\\" + FAppName;
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString("DisplayName", FAppName);
  registry.WriteString("UninstallString", UninstallCommand(SystemFolder(sys::GetWindowsDirectoryA),
                                                           FDestination, FAppName));
  TRecordItem item;
  item.Kind = TRecordKind::Key;
  // Recorded without the leading backslash: "\Software\..." becomes "Software\...".
  item.Path = key.substr(1);
  Add(item);
}

// Held by pointer so that the returned reference stays valid when a later call makes the vector
// grow.
TRecordedInstall& WipeTest::Recorded(const std::string& appName, const std::string& dest) {
  FInstalls.push_back(std::make_unique<TRecordedInstall>(appName, dest));
  return *FInstalls.back();
}

std::string WipeTest::WindowsDir() const {
  return SystemFolder(sys::GetWindowsDirectoryA);
}
std::string WipeTest::SystemDir() const {
  return SystemFolder(sys::GetSystemDirectoryA);
}

// The process id keeps names apart between runs on one machine: process 4711 gets "Wipe Test
// 4711", "WipeTestFolder4711" and "wipetest4711.lib".
void WipeTest::SetUp() {
  const std::string suffix = std::to_string(::getpid());
  AppName = "Wipe Test " + suffix;
  FolderKind = "WipeTestFolder" + suffix;
  SharedDll = "wipetest" + suffix + ".lib";
  Dest = machine.Path("Program Files\\Wipe Test");
  FShellFolder = machine.Path("Shell Folder");
  ASSERT_TRUE(sys::ForceDirectories(FShellFolder));
  // The machine has its Program Files folder before any install.
  ASSERT_TRUE(sys::ForceDirectories(ExtractFilePath(Dest)));
  // Paired with CoUninitialize at the end of TearDown.
  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_CURRENT_USER);
  // Opened without creating it: the Shell Folders key has to be there already, and only the test's
  // own value is added.
  ASSERT_TRUE(registry.OpenKey(kShellFolders, false));
  registry.WriteString(FolderKind, FShellFolder);
  // Every machine counts its shared files somewhere.
  sys::TRegistry machineKeys;
  machineKeys.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machineKeys.OpenKey(kSharedDlls, true));
}

void WipeTest::TearDown() {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  registry.DeleteKey(std::string(kUninstall) + "\\" + AppName);
  registry.DeleteKey(std::string(kUninstall) + "\\" + AppName + " Other");
  for (const auto& install : FInstalls) {
    // The record is closed before its file is deleted; Windows may refuse to delete a file that is
    // still open.
    install->End();
    registry.DeleteKey(std::string(kUninstall) + "\\" + install->AppName());
    sys::DeleteFileA(install->RecordPath());
  }
  FInstalls.clear();
  for (const std::string& app : FEngineApps) {
    registry.DeleteKey(std::string(kUninstall) + "\\" + app);
    sys::DeleteFileA(InstallRecordPath(WindowsDir(), app));
  }
  // The name "x" only serves to get the records' folder. RemoveDirectory takes an empty folder
  // only, so one that still holds other records stays.
  sys::RemoveDirectoryA(ExtractFilePath(InstallRecordPath(WindowsDir(), "x")));
  if (registry.OpenKey(kSharedDlls, false))
    for (const std::string& f : FSharedFiles)
      registry.DeleteValue(f);
  for (const std::string& f : FSharedFiles)
    sys::DeleteFileA(f);
  sys::CoUninitialize();
}

// Covers the three kinds of destination, a file named without a folder, and a shortcut title that
// itself contains a comma.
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

void WipeTest::RunEngine(const std::string& dest, const std::string& script,
                         const std::map<std::string, std::string>& files, bool recorded) {
  TSetupSettings settings;
  settings.ScriptLines.SetText(script);
  ASSERT_NO_THROW(ApplyScriptLines(settings));
  const std::string staging = machine.Path("Staging\\");
  ASSERT_TRUE(sys::ForceDirectories(staging));
  testing_support::WriteFile(staging + PayloadName::Script, script);
  for (const std::string& line : settings.ScriptLines.Lines()) {
    const struct {
      const char* Key;
      std::string Folder; // where a shared file goes; empty: the destination
    } kinds[] = {{ScriptKey::ProgramFiles, ""},
                 {ScriptKey::WindowsFiles, WindowsDir()},
                 {ScriptKey::SystemFiles, SystemDir()}};
    for (const auto& kind : kinds) {
      if (!IsLineOf(line, kind.Key)) continue;
      const std::string name = StagedFileName(ScriptValue(line, kind.Key));
      ASSERT_FALSE(name.empty()) << line;
      const auto given = files.find(name);
      testing_support::WriteFile(staging + name, given != files.end() ? given->second : name);
      // Only files bound for the Windows or system folder are tracked, since those lie outside the
      // destination.
      if (!kind.Folder.empty()) Track(kind.Folder + "\\" + name);
    }
  }
  // The earlier build wrote no record and counted nothing; its entry is written below.
  if (!recorded) settings.WriteUninstall = 0;
  // Noted before the engine runs, so TearDown also cleans up after an install that fails halfway.
  if (!settings.AppName.empty()) FEngineApps.push_back(settings.AppName);

  TFakeInstallView installView;
  // The destination reaches the engine through the view's caption, not through the settings.
  installView.Caption = dest;
  TInstallEngine engine(settings, staging, installView);
  ASSERT_TRUE(engine.Install()) << ::testing::PrintToString(installView.Events);
  EXPECT_TRUE(installView.Problems.empty()) << ::testing::PrintToString(installView.Problems);
  EXPECT_TRUE(installView.Shown("finish"));
  // The setup's staging folder goes as a whole when the setup ends.
  EXPECT_TRUE(sys::RemoveFolderTree(staging));
}

void WipeTest::Install(const std::string& dest, const std::string& script,
                       const std::map<std::string, std::string>& files) {
  RunEngine(dest, script, files, true);
}

void WipeTest::EarlierInstall(const std::string& dest, const std::string& script) {
  RunEngine(dest, script, {}, false);
  // RunEngine keeps its settings to itself, so the script is parsed again to learn the
  // application's name and whether it asks for an entry.
  TSetupSettings settings;
  settings.ScriptLines.SetText(script);
  ApplyScriptLines(settings);
  if (settings.WriteUninstall != 1 || settings.AppName.empty()) return;
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kUninstall, false));
  registry.CreateKey(settings.AppName);
  // Without a leading backslash the name is taken relative to the uninstall key opened above.
  ASSERT_TRUE(registry.OpenKey(settings.AppName, false));
  registry.WriteString("DisplayName", settings.AppName);
  registry.WriteString("UninstallString", WindowsDir() + "\\tesswipe.exe \"" + dest + "\"");
}

std::string WipeTest::UninstallString(const std::string& appName) {
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(std::string(kUninstall) + "\\" + appName)) return std::string();
  return registry.ReadString("UninstallString");
}

int32_t WipeTest::Wipe(const std::string& arguments) {
  // Closes handwritten records so the uninstaller reads complete ones. TearDown calls End again on
  // the same objects, so End must bear being repeated.
  for (const auto& install : FInstalls)
    install->End();
  return RunWipe(ParseWipeCommandLine("tesswipe.exe " + arguments), view);
}

int32_t WipeTest::WipeByEntry(const std::string& appName, const std::string& switches) {
  const std::string command = UninstallString(appName);
  EXPECT_FALSE(command.empty()) << "no entry for " << appName;
  for (const auto& install : FInstalls)
    install->End();
  // The switches are appended as they are; a caller has to start them with a space.
  return RunWipe(ParseWipeCommandLine(command + switches), view);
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
