// The install record on the emulated machine: what one install writes into it, in the order
// it happened; the shared files it counts under SharedDLLs; what a record cut short by a
// killed install still says; and what installing the application again takes away of the
// earlier install. Each case installs on a fresh machine with files staged here.
#include "install/InstallRecord.h"

#include "codec/Crc32.h"
#include "common/TestSupport.h"
#include "install/FakeInstallView.h"
#include "install/InstallEngine.h"
#include "install/InstallRecorder.h"
#include "install/Shortcuts.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Registry.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/WideString.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kStaging = "C:\\STAGING\\";
const char* const kRecord = "C:\\WINDOWS\\Tessaly-Installer\\App.txt";
const char* const kEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\App";
const char* const kPrograms = "C:\\WINDOWS\\Start Menu\\Programs";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

std::string CrcText(const std::string& bytes) {
  return Format("%08x", ~UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size()));
}

// A view that kills its own process when the engine says a given operation.
class TKillingView : public TFakeInstallView {
public:
  std::string KillAt;
  void SetOperation(const std::string& text) override {
    if (text == KillAt) raise(SIGKILL);
    TFakeInstallView::SetOperation(text);
  }
};

class InstallRecordTest : public ::testing::Test {
protected:
  std::unique_ptr<testing_support::ScopedMachine> machine = Fresh();
  TFakeInstallView view;

  static std::unique_ptr<testing_support::ScopedMachine> Fresh() {
    return std::make_unique<testing_support::ScopedMachine>("install-record");
  }
  void SetUp() override { ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr))); }
  void TearDown() override { sys::CoUninitialize(); }

  // Stages the script and the files, then installs into `destination` with `into` as the
  // view (a fresh one); false when the destination could not be made.
  static bool InstallWith(TFakeInstallView& into, const std::string& destination,
                          const std::string& script,
                          const std::map<std::string, std::string>& files) {
    sys::ForceDirectories(kStaging);
    testing_support::WriteFile(std::string(kStaging) + "autorun1.inf", script);
    for (const auto& [name, bytes] : files)
      testing_support::WriteFile(kStaging + name, bytes);
    TSetupSettings settings;
    settings.ScriptLines.SetText(script);
    ApplyScriptLines(settings);
    into.Caption = destination;
    TInstallEngine engine(settings, kStaging, into);
    return engine.Install();
  }
  bool Install(const std::string& destination, const std::string& script,
               const std::map<std::string, std::string>& files = {}) {
    view = TFakeInstallView();
    return InstallWith(view, destination, script, files);
  }
  // The record's lines after its header; empty when there is no record.
  static std::vector<std::string> RecordLines(const std::string& path = kRecord) {
    if (!sys::FileExists(path)) return {};
    const std::string text = testing_support::ReadFile(path);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_EQ(lines[0], "Tessaly-Installer record 1");
      lines.erase(lines.begin());
    }
    return lines;
  }
  // The SharedDLLs count of a path; -1 when there is none.
  static int64_t SharedCount(const std::string& path) {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(SharedDllsKey) || !registry.ValueExists(path)) return -1;
    return registry.ReadInteger(path);
  }
  static bool HasEntry() {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    return registry.KeyExists(kEntry);
  }
  // A link saved the way a user's tool would save it.
  static void SaveLink(const std::string& linkPath, const std::string& target) {
    sys::IShellLinkA* link = nullptr;
    ASSERT_TRUE(sys::Succeeded(
        sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                              sys::IID_IShellLinkA, reinterpret_cast<void**>(&link))));
    sys::IPersistFile* file = nullptr;
    ASSERT_TRUE(sys::Succeeded(
        link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file))));
    link->SetPath(target.c_str());
    EXPECT_TRUE(sys::Succeeded(file->Save(sys::StringToOleStr(linkPath).c_str(), true)));
    file->Release();
    link->Release();
  }
};

// ---- What one install records ---------------------------------------------------------

TEST_F(InstallRecordTest, TheRecordListsWhatTheInstallMadeInTheOrderItHappened) {
  const std::string script =
      Lines({"Install<Program Files=App.exe", "Install<Windows Files=D:\\build\\tesswipe.exe",
             "Install<System Files=lib.bin", "Application Name=App", "uninstall=1",
             "Folder=Programs", "AddTarget<App.exe,App"});
  const std::string app = std::string(kPrograms) + "\\App";
  struct TCase {
    const char* What;
    const char* Destination;
    std::vector<std::string> Folders;         // there before
    std::map<std::string, std::string> Files; // there before
    std::vector<std::string> Expected;        // the record after its header
    const char* ScriptCopy; // what autorun1.inf in the destination holds after; null: none
  };
  const TCase cases[] = {
      {"a new folder below a missing parent",
       "C:\\Apps\\Tools\\App",
       {"C:\\Apps"},
       {{"C:\\WINDOWS\\SYSTEM32\\lib.bin", "an older lib"}},
       {"App|App", "Destination|C:\\Apps\\Tools\\App", "Folder|C:\\Apps\\Tools",
        "Folder|C:\\Apps\\Tools\\App", "File|C:\\Apps\\Tools\\App\\App.exe|9|cbf43926|new",
        "Shared|C:\\WINDOWS\\tesswipe.exe|3|352441c2|new",
        "Shared|C:\\WINDOWS\\SYSTEM32\\lib.bin|1|e8b7be43|replaced", "Folder|" + app,
        "Shortcut|" + app + "\\App.lnk|C:\\Apps\\Tools\\App\\App.exe",
        std::string("Key|") + kEntry},
       nullptr},
      {"an existing folder with files in it",
       "C:\\Program Files\\App",
       {"C:\\Program Files\\App", app},
       {{"C:\\Program Files\\App\\App.exe", "the user's"},
        {"C:\\Program Files\\App\\autorun1.inf", "an old script"}},
       {"App|App", "Destination|C:\\Program Files\\App",
        "File|C:\\Program Files\\App\\App.exe|9|cbf43926|replaced",
        "Shared|C:\\WINDOWS\\tesswipe.exe|3|352441c2|new",
        "Shared|C:\\WINDOWS\\SYSTEM32\\lib.bin|1|e8b7be43|new",
        "Shortcut|" + app + "\\App.lnk|C:\\Program Files\\App\\App.exe",
        std::string("Key|") + kEntry},
       "an old script"}, // the record takes the script copy's place: the old one is not touched
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    machine.reset();
    machine = Fresh();
    for (const std::string& folder : c.Folders)
      ASSERT_TRUE(sys::ForceDirectories(folder));
    for (const auto& [path, bytes] : c.Files)
      testing_support::WriteFile(path, bytes);
    ASSERT_TRUE(Install(c.Destination, script,
                        {{"App.exe", "123456789"}, {"tesswipe.exe", "abc"}, {"lib.bin", "a"}}));
    EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
    EXPECT_EQ(RecordLines(), c.Expected);
    const std::string copy = std::string(c.Destination) + "\\autorun1.inf";
    EXPECT_EQ(sys::FileExists(copy) ? testing_support::ReadFile(copy) : "<none>",
              c.ScriptCopy != nullptr ? c.ScriptCopy : "<none>");
  }
}

// A record's reader, the uninstaller's side, reads back what the install wrote.
TEST_F(InstallRecordTest, TheRecordReadsBackAsTheUninstallStringNamesIt) {
  ASSERT_TRUE(Install(
      "C:\\Program Files\\Text Editor",
      Lines({"Install<Program Files=Edit.exe", "Application Name=Text Editor", "uninstall=1"}),
      {{"Edit.exe", "123456789"}}));
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly(
      "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\Text Editor"));
  EXPECT_EQ(registry.ReadString("UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Text Editor\" \"Text Editor\"");
  TInstallRecord record;
  std::string error;
  ASSERT_TRUE(ReadInstallRecord(InstallRecordPath("C:\\WINDOWS", "Text Editor"), record, error))
      << error;
  EXPECT_EQ(record.AppName, "Text Editor");
  EXPECT_EQ(record.Destination, "C:\\Program Files\\Text Editor");
  ASSERT_EQ(record.Items.size(), 3u); // the folder, the program, the key
  const TRecordItem& exe = record.Items[1];
  EXPECT_EQ(exe.Kind, TRecordKind::File);
  EXPECT_EQ(exe.Path, "C:\\Program Files\\Text Editor\\Edit.exe");
  EXPECT_EQ(exe.Size, 9);
  EXPECT_EQ(exe.Crc, 0xcbf43926u);
  EXPECT_FALSE(exe.Replaced);
  EXPECT_EQ(RecordedDestination("C:\\WINDOWS", "text editor"), "C:\\Program Files\\Text Editor");
}

// No record can be had: the install says so as a problem and goes on to its end.
TEST_F(InstallRecordTest, WithoutARecordTheInstallGoesOnAndSaysWhy) {
  struct TCase {
    const char* What;
    const char* AppName;
    const char* InTheWay; // a file where the record's folder would go
    const char* Problem;
    bool Entry;
  };
  const TCase cases[] = {
      {"a name no file can have", "App: Pro", nullptr,
       "No uninstall entry: the application name 'App: Pro' cannot name an install record and a "
       "registry key",
       false},
      {"a record that cannot be written", "App", "C:\\WINDOWS\\Tessaly-Installer",
       "The install record C:\\WINDOWS\\Tessaly-Installer\\App.txt cannot be written: the "
       "uninstaller will not know what this install made",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    machine.reset();
    machine = Fresh();
    if (c.InTheWay != nullptr) testing_support::WriteFile(c.InTheWay, "in the way");
    const std::string script = Lines({"Install<System Files=lib.bin",
                                      std::string("Application Name=") + c.AppName, "uninstall=1"});
    ASSERT_TRUE(Install("C:\\Program Files\\App", script, {{"lib.bin", "lib"}}));
    EXPECT_EQ(view.Problems, std::vector<std::string>{c.Problem});
    // Without a record the script copy is what an uninstaller can go by.
    EXPECT_EQ(testing_support::ReadFile("C:\\Program Files\\App\\autorun1.inf"), script);
    EXPECT_TRUE(view.Shown("finish"));
    EXPECT_EQ(testing_support::ReadFile("C:\\WINDOWS\\SYSTEM32\\lib.bin"), "lib");
    // Nothing is counted for a record that does not hold it.
    EXPECT_EQ(SharedCount("C:\\WINDOWS\\SYSTEM32\\lib.bin"), -1);
    EXPECT_EQ(HasEntry(), c.Entry);
    EXPECT_FALSE(sys::DirectoryExists("C:\\WINDOWS\\Tessaly-Installer"));
  }
}

// The record takes the place of the script copy that uninstallers of earlier builds read:
// an install that writes one copies no script into its destination (and leaves alone the
// copy another application put there); an install without a record still copies it.
TEST_F(InstallRecordTest, OnlyAnInstallWithoutARecordCopiesItsScript) {
  const char* const dest = "C:\\Program Files\\App";
  const std::string copy = std::string(dest) + "\\autorun1.inf";
  const std::string others = "Application Name=Other\r\n";
  struct TRow {
    const char* What;
    std::vector<std::string> Lines; // after the file line
    const char* Before;             // a script copy there before; null: none
    bool Record;
  };
  const TRow rows[] = {
      {"an entry asked for, with a name", {"Application Name=App", "uninstall=1"}, nullptr, true},
      {"the same, another application's copy there",
       {"Application Name=App", "uninstall=1"},
       others.c_str(),
       true},
      {"no entry asked for", {"Application Name=App"}, nullptr, false},
      {"no entry asked for, another application's copy there",
       {"Application Name=App"},
       others.c_str(),
       false},
      {"an entry asked for without a name", {"uninstall=1"}, nullptr, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    machine.reset();
    machine = Fresh();
    if (r.Before != nullptr) {
      ASSERT_TRUE(sys::ForceDirectories(dest));
      testing_support::WriteFile(copy, r.Before);
    }
    std::vector<std::string> lines = {"Install<Program Files=App.exe"};
    lines.insert(lines.end(), r.Lines.begin(), r.Lines.end());
    const std::string script = Lines(lines);
    ASSERT_TRUE(Install(dest, script, {{"App.exe", "app"}}));
    EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
    EXPECT_EQ(testing_support::ReadFile(std::string(dest) + "\\App.exe"), "app");
    EXPECT_EQ(sys::FileExists(kRecord), r.Record);
    const std::string expected = r.Record ? (r.Before != nullptr ? r.Before : "<none>") : script;
    EXPECT_EQ(sys::FileExists(copy) ? testing_support::ReadFile(copy) : "<none>", expected);
  }
}

// A folder one application made is shared by another installed into it or below it: both
// records list it, so whichever of the two is removed last finds it empty and takes it
// away. A folder no record names as made stays unrecorded.
TEST_F(InstallRecordTest, AFolderAnotherApplicationMadeIsRecordedByEachThatUsesIt) {
  struct TRow {
    const char* What;
    std::vector<std::string> Before; // folders there before either install
    const char* First;               // the destinations of A and B
    const char* Second;
    bool FirstRecordGone; // A's record is deleted before B installs
    // The records' Folder items.
    std::vector<std::string> FirstFolders, SecondFolders;
  };
  const TRow rows[] = {
      {"one folder, made by the first",
       {},
       "C:\\Apps\\Shared",
       "C:\\Apps\\Shared",
       false,
       {"C:\\Apps", "C:\\Apps\\Shared"},
       {"C:\\Apps", "C:\\Apps\\Shared"}},
      {"folders side by side below a parent the first made",
       {},
       "C:\\Apps\\A",
       "C:\\Apps\\B",
       false,
       {"C:\\Apps", "C:\\Apps\\A"},
       {"C:\\Apps", "C:\\Apps\\B"}},
      {"the second below the first's folder",
       {"C:\\Apps"},
       "C:\\Apps\\A",
       "C:\\Apps\\A\\Plugin",
       false,
       {"C:\\Apps\\A"},
       {"C:\\Apps\\A", "C:\\Apps\\A\\Plugin"}},
      {"one folder there before either",
       {"C:\\Apps\\Shared"},
       "C:\\Apps\\Shared",
       "C:\\Apps\\Shared",
       false,
       {},
       {}},
      {"the first's record gone",
       {},
       "C:\\Apps\\Shared",
       "C:\\Apps\\Shared",
       true,
       {"C:\\Apps", "C:\\Apps\\Shared"},
       {}},
  };
  const auto folders = [](const std::string& record) {
    std::vector<std::string> found;
    for (const std::string& line : RecordLines(record))
      if (line.rfind("Folder|", 0) == 0) found.push_back(line.substr(7));
    return found;
  };
  const std::string recordA = InstallRecordPath("C:\\WINDOWS", "A");
  const std::string recordB = InstallRecordPath("C:\\WINDOWS", "B");
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    machine.reset();
    machine = Fresh();
    for (const std::string& folder : r.Before)
      ASSERT_TRUE(sys::ForceDirectories(folder));
    ASSERT_TRUE(Install(r.First,
                        Lines({"Install<Program Files=a.exe", "Application Name=A", "uninstall=1"}),
                        {{"a.exe", "a"}}));
    EXPECT_EQ(folders(recordA), r.FirstFolders);
    if (r.FirstRecordGone) ASSERT_TRUE(sys::DeleteFileA(recordA));
    ASSERT_TRUE(Install(r.Second,
                        Lines({"Install<Program Files=b.exe", "Application Name=B", "uninstall=1"}),
                        {{"b.exe", "b"}}));
    EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
    EXPECT_EQ(folders(recordB), r.SecondFolders);
    // The second install leaves the first one's record as it was.
    if (!r.FirstRecordGone) EXPECT_EQ(folders(recordA), r.FirstFolders);
  }
}

// ---- Shared files ---------------------------------------------------------------------

// Each application that places a shared file holds one count of it; a file that was there
// uncounted before has an owner that never counted it. Installing an application again
// takes nothing twice; installing it again without the file gives its count back.
TEST_F(InstallRecordTest, SharedFilesAreCountedOncePerApplication) {
  const std::string lib = "C:\\WINDOWS\\SYSTEM32\\lib.bin";
  struct TRow {
    const char* What;
    bool ThereBefore;                  // an uncounted file at the path before
    std::vector<std::string> Installs; // application names; "A-": A without the file
    int64_t Count;                     // -1: no value
    const char* LastLine;              // the last install's line for it; null: none
  };
  const TRow rows[] = {
      {"a new file", false, {"A"}, 1, "new"},
      {"two applications", false, {"A", "B"}, 2, "replaced"},
      {"an uncounted file there before", true, {"A"}, 2, "replaced"},
      {"uncounted, then two applications", true, {"A", "B"}, 3, "replaced"},
      {"the same application again", false, {"A", "A"}, 1, "new"},
      {"uncounted, the same application again", true, {"A", "A"}, 2, "replaced"},
      {"again without the file", false, {"A", "A-"}, -1, nullptr},
      {"two applications, one drops it", false, {"A", "B", "A-"}, 1, nullptr},
      {"uncounted, installed and dropped", true, {"A", "A-"}, 1, nullptr},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.What);
    machine.reset();
    machine = Fresh();
    if (r.ThereBefore) testing_support::WriteFile(lib, "lib");
    std::string last;
    for (const std::string& install : r.Installs) {
      last = install.substr(0, 1);
      std::vector<std::string> script = {"Application Name=" + last, "uninstall=1"};
      if (install.size() == 1) script.push_back("Install<System Files=lib.bin");
      ASSERT_TRUE(Install("C:\\Program Files\\" + last, Lines(script), {{"lib.bin", "lib"}}));
      EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
    }
    EXPECT_EQ(SharedCount(lib), r.Count);
    EXPECT_EQ(testing_support::ReadFile(lib), "lib"); // a shared file always stays
    const std::vector<std::string> lines = RecordLines(InstallRecordPath("C:\\WINDOWS", last));
    const std::string line = "Shared|" + lib + "|3|" + CrcText("lib") + "|";
    const bool listed = std::find(lines.begin(), lines.end(), line + "new") != lines.end() ||
                        std::find(lines.begin(), lines.end(), line + "replaced") != lines.end();
    EXPECT_EQ(listed, r.LastLine != nullptr);
    if (r.LastLine != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line + r.LastLine), lines.end())
          << ::testing::PrintToString(lines);
    }
  }
}

TEST_F(InstallRecordTest, AFileTheVersionRuleKeptIsCountedAndRecordedAsReplaced) {
  const std::string older = testing_support::TestData("install/viewer-2.10.dll");
  const std::string newer = testing_support::TestData("install/viewer-2.9.dll");
  if (!fs::exists(older) || !fs::exists(newer))
    TESSALY_SKIP_MISSING("install/viewer-*.dll (mingw windres)");
  const std::string kept = testing_support::ReadHostText(newer);
  testing_support::WriteFile("C:\\WINDOWS\\grid.ocx", kept);
  ASSERT_TRUE(
      Install("C:\\Program Files\\App",
              Lines({"Install<Windows Files=grid.ocx", "Application Name=App", "uninstall=1"}),
              {{"grid.ocx", testing_support::ReadHostText(older)}}));
  EXPECT_TRUE(view.Logged("Skipped C:\\STAGING\\grid.ocx"));
  EXPECT_EQ(testing_support::ReadFile("C:\\WINDOWS\\grid.ocx"), kept);
  EXPECT_EQ(SharedCount("C:\\WINDOWS\\grid.ocx"), 2);
  const std::vector<std::string> lines = RecordLines();
  const std::string line = "Shared|C:\\WINDOWS\\grid.ocx|" + std::to_string(kept.size()) + "|" +
                           CrcText(kept) + "|replaced";
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
      << ::testing::PrintToString(lines);
}

// ---- A killed install -----------------------------------------------------------------

// The process dies while placing its files: the record holds every line written before,
// and installing again goes by it.
TEST_F(InstallRecordTest, ARecordCutShortByAKilledInstallStillReads) {
  const std::string dest = "C:\\Apps\\App";
  const std::map<std::string, std::string> files = {{"First.bin", "first"},
                                                    {"Second.bin", "second"}};
  const std::string script =
      Lines({"Install<Program Files=First.bin", "Install<Program Files=Second.bin",
             "Application Name=App", "uninstall=1"});
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    TKillingView killing;
    killing.KillAt = "Copying C:\\STAGING\\Second.bin";
    InstallWith(killing, dest, script, files);
    _exit(0); // not reached when the kill came
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  TInstallRecord record;
  std::string error;
  ASSERT_TRUE(ReadInstallRecord(kRecord, record, error)) << error;
  EXPECT_EQ(record.Destination, dest);
  std::vector<std::string> paths;
  for (const TRecordItem& item : record.Items)
    paths.push_back(item.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Apps", dest, dest + "\\First.bin"}));
  EXPECT_FALSE(HasEntry());

  // Installed again without the first file: what the cut record knows is taken away.
  ASSERT_TRUE(Install(
      dest, Lines({"Install<Program Files=Second.bin", "Application Name=App", "uninstall=1"}),
      files));
  EXPECT_FALSE(sys::FileExists(dest + "\\First.bin"));
  EXPECT_EQ(testing_support::ReadFile(dest + "\\Second.bin"), "second");
  EXPECT_TRUE(HasEntry());
}

// A record cut at any byte reads as the whole lines before the cut; it names its
// application once its App line is whole.
TEST_F(InstallRecordTest, ARecordCutAtAnyByteReadsAsItsWholeLines) {
  ASSERT_TRUE(Install(
      "C:\\Program Files\\App",
      Lines({"Install<Program Files=App.exe", "Install<System Files=lib.bin",
             "Application Name=App", "uninstall=1", "Folder=Programs", "AddTarget<App.exe,App"}),
      {{"App.exe", "app"}, {"lib.bin", "lib"}}));
  const std::string whole = testing_support::ReadFile(kRecord);
  TInstallRecord full;
  std::string error;
  ASSERT_TRUE(ReadInstallRecord(kRecord, full, error)) << error;
  ASSERT_EQ(full.Items.size(), 6u);
  const std::string cut = "C:\\TESTS\\cut.txt";
  for (size_t n = 0; n <= whole.size(); ++n) {
    testing_support::WriteFile(cut, whole.substr(0, n));
    size_t lines = 0; // whole lines in the cut: header, App, Destination, items
    for (size_t at = whole.find("\r\n"); at != std::string::npos && at + 2 <= n;
         at = whole.find("\r\n", at + 2))
      ++lines;
    TInstallRecord record;
    ASSERT_EQ(ReadInstallRecord(cut, record, error), lines >= 2) << n;
    if (lines < 2) continue;
    EXPECT_EQ(record.Destination, lines >= 3 ? full.Destination : "") << n;
    ASSERT_EQ(record.Items.size(), lines >= 3 ? lines - 3 : 0) << n;
    for (size_t i = 0; i < record.Items.size(); ++i)
      EXPECT_EQ(record.Items[i].Path, full.Items[i].Path) << n;
  }
}

// ---- Installing again -----------------------------------------------------------------

TEST_F(InstallRecordTest, InstallingAgainTakesAwayOnlyWhatTheEarlierInstallLeftUnchanged) {
  const std::string dest = "C:\\Program Files\\App";
  const std::string app = std::string(kPrograms) + "\\App";
  ASSERT_TRUE(sys::ForceDirectories(dest));
  testing_support::WriteFile(dest + "\\there.txt", "the user's before");
  const std::map<std::string, std::string> files = {
      {"keep.txt", "keep"}, {"drop.txt", "drop"}, {"edited.txt", "edit me"}, {"there.txt", "ours"}};
  ASSERT_TRUE(Install(
      dest,
      Lines({"Install<Program Files=keep.txt", "Install<Program Files=drop.txt",
             "Install<Program Files=edited.txt", "Install<Program Files=there.txt",
             "Application Name=App", "uninstall=1", "Folder=Programs", "AddTarget<keep.txt,Keep",
             "AddTarget<drop.txt,Drop", "AddTarget<drop.txt,Moved"}),
      files));
  testing_support::WriteFile(dest + "\\edited.txt", "edited by the user");
  SaveLink(app + "\\Moved.lnk", "C:\\elsewhere.txt");

  ASSERT_TRUE(Install(dest,
                      Lines({"Install<Program Files=keep.txt", "Application Name=App",
                             "uninstall=1", "Folder=Programs", "AddTarget<keep.txt,Keep"}),
                      files));
  EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
  struct TLeft {
    std::string Path;
    bool Stays;
  };
  const TLeft left[] = {
      {dest + "\\keep.txt", true},   {dest + "\\drop.txt", false},
      {dest + "\\edited.txt", true}, // changed since
      {dest + "\\there.txt", true},  // replaced a file of the user's
      {app + "\\Keep.lnk", true},    {app + "\\Drop.lnk", false},
      {app + "\\Moved.lnk", true}, // points elsewhere now
  };
  for (const TLeft& l : left)
    EXPECT_EQ(sys::FileExists(l.Path), l.Stays) << l.Path;
  EXPECT_EQ(testing_support::ReadFile(dest + "\\edited.txt"), "edited by the user");
  // The earlier install's own file is this one's too, not one it replaced; the folders
  // the earlier install made stay recorded.
  EXPECT_EQ(RecordLines(),
            (std::vector<std::string>{"App|App", "Destination|" + dest,
                                      "File|" + dest + "\\keep.txt|4|" + CrcText("keep") + "|new",
                                      "Folder|" + app,
                                      "Shortcut|" + app + "\\Keep.lnk|" + dest + "\\keep.txt",
                                      std::string("Key|") + kEntry}));
}

// The application installed into another folder: the first one loses everything the earlier
// install made there, and itself when nothing of anyone else's is left in it.
TEST_F(InstallRecordTest, InstallingIntoAnotherFolderEmptiesTheEarlierOne) {
  for (const bool usersFile : {false, true}) {
    SCOPED_TRACE(usersFile ? "a file of the user's in the first folder" : "nothing else there");
    machine.reset();
    machine = Fresh();
    const std::string script = Lines({"Install<Program Files=App.exe", "Application Name=App",
                                      "uninstall=1", "Folder=Programs", "AddTarget<App.exe,App"});
    ASSERT_TRUE(Install("C:\\VA\\App", script, {{"App.exe", "app"}}));
    EXPECT_EQ(RecordedDestination("C:\\WINDOWS", "App"), "C:\\VA\\App");
    if (usersFile) testing_support::WriteFile("C:\\VA\\App\\mine.txt", "mine");

    ASSERT_TRUE(Install("C:\\VB", script, {{"App.exe", "app"}}));
    EXPECT_TRUE(view.Problems.empty()) << ::testing::PrintToString(view.Problems);
    EXPECT_EQ(testing_support::ReadFile("C:\\VB\\App.exe"), "app");
    if (usersFile) {
      EXPECT_FALSE(sys::FileExists("C:\\VA\\App\\App.exe"));
      EXPECT_EQ(testing_support::ReadFile("C:\\VA\\App\\mine.txt"), "mine");
    } else {
      EXPECT_FALSE(sys::DirectoryExists("C:\\VA"));
    }
    const std::string link = std::string(kPrograms) + "\\App\\App.lnk";
    EXPECT_EQ(ShortcutTarget(link), "C:\\VB\\App.exe");
    EXPECT_EQ(RecordedDestination("C:\\WINDOWS", "App"), "C:\\VB");
  }
}

} // namespace
