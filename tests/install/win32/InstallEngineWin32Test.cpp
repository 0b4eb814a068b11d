// One install against the real services: the placed files, the version rule through the
// real version functions, DllRegisterServer of mingw-built libraries, the link read back
// through IShellLinkA and the uninstall entry read back with the registry functions.
#include "install/InstallEngine.h"

#include "common/TestSupport.h"
#include "install/FakeInstallView.h"
#include "install/InstallRecord.h"
#include "install/VerInfo.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/ShellLink.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The script in the test spells this name out in its Application Name line, and it also ends
// kUninstallKey and names the shortcut's subfolder and the record. All of them have to change
// together.
const char* const kAppName = "Tessaly Engine Test";
const char* const kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly Engine Test";

// Failures come back as marker texts, so a failed comparison shows whether the key or the value
// was missing. Only REG_SZ is accepted, and a value too long for the buffer also gives "<no
// value>".
std::string RegString(HKEY root, const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<no key>";
  // A registry string may be stored without its terminating zero. The buffer starts zeroed and the
  // size passed is one less, so the last byte stays zero and the text always ends.
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
  return data;
}

// The target a link file names, read through the real shell link object.
std::string LinkTarget(const std::string& linkPath) {
  // COM must already be initialized on the calling thread. The target stays "<not loaded>" unless
  // the interface query, the load and GetPath all succeed.
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return "<no link object>";
  std::string target = "<not loaded>";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    // Each char is widened by itself, so the path has to be plain ASCII.
    const std::wstring wide(linkPath.begin(), linkPath.end());
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
      char path[MAX_PATH] = {};
      if (SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0))) target = path;
    }
    file->Release();
  }
  link->Release();
  return target;
}

std::string ReadAll(const std::string& path) {
  return testing_support::ReadHostText(path);
}

// From the first copy into the system folder on, the test changes the real machine. The checks
// after that are EXPECTs, which carry on after a failure, so the cleanup at the end is still
// reached.
TEST(InstallEngineWin32Test, InstallsAgainstTheRealServices) {
  const std::string fixtures = testing_support::TestData("install");
  const std::string args = testing_support::TestData("services/args.exe");
  if (!fs::exists(fixtures + "/viewer.dll") || !fs::exists(args)) {
    // With CI set to "true" missing fixtures fail the test; elsewhere they skip it. Both return
    // before COM is initialized or anything on the machine is changed.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
      FAIL() << "install/ and services/ fixtures missing";
    GTEST_SKIP() << "install/ and services/ fixtures missing (mingw windres)";
  }
  testing_support::ScopedMachine machine("install-engine-win32");
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));

  // The trailing backslash matters: file names are appended directly to this string.
  const std::string staging = machine.Path("staging") + "\\";
  const std::string destination = machine.Path("dest\\App");
  const std::string log = machine.Path("register.txt");
  fs::create_directories(staging);
  // Set before the install, because the registrations made during it are read back from this log.
  SetEnvironmentVariableA("TESSALY_REGISTER_LOG", log.c_str());
  // args.exe writes args.txt into the current folder: let it be the scratch folder.
  char oldDir[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, oldDir);
  SetCurrentDirectoryA(machine.Dir().c_str());

  char systemDir[MAX_PATH] = {};
  char windowsDir[MAX_PATH] = {};
  GetSystemDirectoryA(systemDir, MAX_PATH);
  GetWindowsDirectoryA(windowsDir, MAX_PATH);
  const std::string older = std::string(systemDir) + "\\tessaly-test-older.dll";
  const std::string newer = std::string(systemDir) + "\\tessaly-test-newer.dll";
  // Installed already: 'Viewer 2.9' (byte-wise greater than the staged 'Viewer 2.10') and
  // 'Viewer' (less than the staged 'Viewer32').
  fs::copy_file(fixtures + "/viewer-2.9.dll", older, fs::copy_options::overwrite_existing);
  // A run that stopped early can leave its libraries in the system folder, and copy_file would
  // throw on them without overwrite_existing.
  fs::copy_file(fixtures + "/viewer.dll", newer, fs::copy_options::overwrite_existing);
  fs::copy_file(fixtures + "/viewer-2.10.dll", staging + "tessaly-test-older.dll");
  fs::copy_file(fixtures + "/viewer32.dll", staging + "tessaly-test-newer.dll");
  fs::copy_file(fixtures + "/unversioned.dll", staging + "grid.ocx");
  fs::copy_file(args, staging + "args.exe");

  // The first line names a path on D:, yet the file is staged as plain grid.ocx: only the last
  // part of the path finds it.
  const std::string script = "Install<Program Files=D:\\build\\grid.ocx\r\n"
                             "Install<System Files=tessaly-test-older.dll\r\n"
                             "Install<System Files=tessaly-test-newer.dll\r\n"
                             "Application Name=Tessaly Engine Test\r\n"
                             "uninstall=1\r\n"
                             "Folder=Favorites\r\n"
                             "AddTarget<grid.ocx,Grid Link\r\n"
                             "AutoOpen=args.exe\r\n";
  // With the script staged as a file too, the later check for autorun1.inf in the destination
  // shows that it was not copied there.
  testing_support::WriteHostText(staging + "autorun1.inf", script);
  TSetupSettings settings;
  settings.ScriptLines.SetText(script);
  ApplyScriptLines(settings);
  TFakeInstallView view;
  view.Caption = destination;
  TInstallEngine engine(settings, staging, view);
  bool finished = false;
  EXPECT_NO_THROW(finished = engine.Install());
  EXPECT_TRUE(finished);
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
  // Windows does not delete a folder that is a process's current one, so the scratch folder is
  // left as soon as the install is over.
  SetCurrentDirectoryA(oldDir);

  // Files and the version rule, read through the real version functions.
  EXPECT_EQ(ReadAll(destination + "\\grid.ocx"), ReadAll(fixtures + "/unversioned.dll"));
  // The record below takes the place of a script copy in the destination.
  EXPECT_FALSE(fs::exists(destination + "\\autorun1.inf"));
  // The names first differ at '9' against '1', so "Viewer 2.9" ranks above "Viewer 2.10" and the
  // installed file stays. "Viewer" is only the beginning of "Viewer32", so that one is replaced.
  EXPECT_EQ(GetInternalName(older), "Viewer 2.9");
  EXPECT_EQ(GetInternalName(newer), "Viewer32");
  // The version rule kept this library out of the system folder, but its staged copy is gone all
  // the same.
  EXPECT_FALSE(fs::exists(staging + "tessaly-test-older.dll"));
  EXPECT_FALSE(fs::exists(staging + "args.exe")); // run, then deleted
  EXPECT_TRUE(fs::exists(machine.Path("args.txt")));

  // Registrations: the placed control and the copied library, not the skipped one.
  std::istringstream calls(ReadAll(log));
  std::vector<std::string> registered;
  for (std::string line; std::getline(calls, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back(); // written in text mode
    registered.push_back(LowerCase(line));
  }
  // The order counts as well: the control comes first, as in the script.
  EXPECT_EQ(registered,
            (std::vector<std::string>{LowerCase(destination + "\\grid.ocx"), LowerCase(newer)}));

  // The link in the application's subfolder of the shell folder.
  const std::string favorites = RegString(
      HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      "Favorites");
  const std::string link = favorites + "\\" + kAppName + "\\Grid Link.lnk";
  EXPECT_EQ(LowerCase(LinkTarget(link)), LowerCase(destination + "\\grid.ocx")) << link;

  // The uninstall entry.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), kAppName);
  // The entry names tesswipe.exe in the Windows folder although this script does not install it.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
            std::string(windowsDir) + "\\tesswipe.exe \"" + destination + "\" \"" + kAppName +
                "\"");
  // The destination was given only as the view's caption, so the engine has written it back into
  // these settings.
  EXPECT_EQ(settings.DestinationDir, destination);

  // The record, and the shared libraries counted: the kept one as well, with the owner that
  // had it before.
  const std::string recordPath = InstallRecordPath(windowsDir, kAppName);
  TInstallRecord record;
  std::string error;
  EXPECT_TRUE(ReadInstallRecord(recordPath, record, error)) << error;
  std::vector<std::string> items;
  // Folder items are left out; the rest must appear in install order: files, shortcut, key.
  for (const TRecordItem& item : record.Items)
    if (item.Kind != TRecordKind::Folder) items.push_back(LowerCase(item.Path));
  EXPECT_EQ(items, (std::vector<std::string>{LowerCase(destination + "\\grid.ocx"),
                                             LowerCase(older), LowerCase(newer), LowerCase(link),
                                             LowerCase(std::string(kUninstallKey))}));
  HKEY shared = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, KEY_READ | KEY_WRITE, &shared),
            ERROR_SUCCESS);
  for (const std::string& library : {older, newer}) {
    DWORD count = 0, size = sizeof count, type = 0;
    EXPECT_EQ(RegQueryValueExA(shared, library.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(&count), &size),
              ERROR_SUCCESS)
        << library;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << library;
    // One count stands for the uncounted file that was there before, one for this application: 1 +
    // 1 = 2.
    EXPECT_EQ(count, 2u) << library;
    // A count left behind would be raised by the next run, which would then find 3 instead of 2.
    if (shared != nullptr) RegDeleteValueA(shared, library.c_str());
  }
  if (shared != nullptr) RegCloseKey(shared);
  DeleteFileA(recordPath.c_str());
  // RemoveDirectoryA removes only an empty folder, so records of other applications keep it in
  // place.
  RemoveDirectoryA((std::string(windowsDir) + "\\Tessaly-Installer").c_str());

  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
  // With an error code these calls report a failure instead of throwing, so one file that cannot
  // be removed does not stop the rest of the cleanup.
  std::error_code ec;
  fs::remove_all(favorites + "\\" + kAppName, ec);
  fs::remove(older, ec);
  fs::remove(newer, ec);
  SetEnvironmentVariableA("TESSALY_REGISTER_LOG", nullptr);
  CoUninitialize();
}

} // namespace
