// The removal of an install of this build, from its record: what the record names goes
// while it is as the install left it, nothing else ever does. The installs are the setup's
// engine's; only the records no install writes (damaged, edited) are written by hand.
#include "WipeFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/Registry.h"

#include <map>
#include <set>

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

bool Exists(const std::string& path) {
  return sys::FileExists(path) || sys::DirectoryExists(path);
}

std::set<std::string> Names(const std::string& folder) {
  std::vector<sys::TFolderEntry> entries;
  sys::ListFolder(folder, entries);
  std::set<std::string> names;
  for (const sys::TFolderEntry& e : entries)
    names.insert(e.Name);
  return names;
}

// Script lines, each ended by CR LF.
std::string Script(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

TRecordItem Item(TRecordKind kind, const std::string& path) {
  TRecordItem item;
  item.Kind = kind;
  item.Path = path;
  return item;
}

TEST_F(WipeTest, ARecordedInstallGoesWholeButItsSharedFiles) {
  const auto before = Snapshot();
  const std::string links = ShellFolder() + "\\" + AppName;
  const std::string shared = SystemDir() + "\\" + SharedDll;
  const std::string uninstaller = WindowsDir() + "\\tesswipe.exe";
  Install(Dest, SampleScript(),
          {{"tesswipe.exe", "the uninstaller"}, {SharedDll, "a shared library"}});
  const std::string record = InstallRecordPath(WindowsDir(), AppName);
  ASSERT_TRUE(Exists(record));
  ASSERT_TRUE(Exists(links + "\\Read me, first.lnk"));
  ASSERT_EQ(SharedCount(shared), 1);
  const std::string log = machine.Path("wipe log.txt");

  EXPECT_EQ(WipeByEntry(AppName, " \"/LOG=" + log + "\""), wsRemoved);

  EXPECT_EQ(view.Questions,
            std::vector<std::string>{"Remove " + AppName + " and all of its components?"});
  EXPECT_EQ(view.Messages, std::vector<std::string>{AppName + " was removed from your computer."});
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(Exists(links));
  EXPECT_FALSE(Exists(record));
  EXPECT_EQ(ReadFile(shared), "a shared library");
  EXPECT_EQ(ReadFile(uninstaller), "the uninstaller");
  EXPECT_EQ(SharedCount(shared), -1);
  EXPECT_EQ(SharedCount(uninstaller), -1);
  const std::string logText = ReadFile(log);
  for (const std::string& line :
       {"Removed shortcut " + links + "\\Hello.lnk", "Removed file " + Dest + "\\Hello.exe",
        "Removed folder " + links, "Removed folder " + Dest,
        std::string("Removed registry key HKEY_LOCAL_MACHINE\\"), "Kept shared file " + shared,
        "Removed the record " + record})
    EXPECT_NE(logText.find(line), std::string::npos) << line << " in\n" << logText;

  // The machine is as before, but for the log and the shared files.
  auto after = Snapshot();
  for (auto it = after.begin(); it != after.end();) {
    const bool expected = it->first.find("wipe log.txt") != std::string::npos ||
                          it->first.find("tesswipe.exe") != std::string::npos ||
                          it->first.find(SharedDll) != std::string::npos;
    it = expected ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, before);
}

// Two applications in one folder, removed in either order: each takes its own files, its
// count of the shared library and its entry, and leaves the other's.
class WipeOrderTest : public WipeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WipeOrderTest, TwoApplicationsInOneFolderEachRemoveTheirOwn) {
  const std::string shared = SystemDir() + "\\" + SharedDll;
  const std::string first = AppName + " First", second = AppName + " Other";
  for (const std::string& app : {first, second}) {
    const std::string exe = app == first ? "first.exe" : "second.exe";
    Install(Dest,
            Script({"Install<Program Files=" + exe, "Install<System Files=" + SharedDll,
                    "Application Name=" + app, "uninstall=1"}),
            {{exe, app == first ? "first" : "second"}, {SharedDll, "shared"}});
  }
  ASSERT_EQ(SharedCount(shared), 2);

  const bool firstGoesFirst = GetParam();
  const std::string gone = firstGoesFirst ? first : second;
  const std::string stays = firstGoesFirst ? second : first;
  const std::string goneExe = firstGoesFirst ? "first.exe" : "second.exe";
  const std::string staysExe = firstGoesFirst ? "second.exe" : "first.exe";

  EXPECT_EQ(WipeByEntry(gone, " /SILENT"), wsRemoved);
  EXPECT_FALSE(Exists(Dest + "\\" + goneExe));
  EXPECT_EQ(ReadFile(Dest + "\\" + staysExe), staysExe == "first.exe" ? "first" : "second");
  EXPECT_EQ(Names(Dest), std::set<std::string>{staysExe});
  EXPECT_FALSE(KeyExists(gone));
  EXPECT_TRUE(KeyExists(stays));
  EXPECT_FALSE(Exists(InstallRecordPath(WindowsDir(), gone)));
  EXPECT_TRUE(Exists(InstallRecordPath(WindowsDir(), stays)));
  EXPECT_EQ(SharedCount(shared), 1);

  view = TScriptedView();
  EXPECT_EQ(WipeByEntry(stays, " /SILENT"), wsRemoved);
  EXPECT_EQ(view.Messages, std::vector<std::string>{stays + " was removed from your computer."});
  EXPECT_FALSE(KeyExists(stays));
  EXPECT_FALSE(Exists(InstallRecordPath(WindowsDir(), stays)));
  EXPECT_EQ(SharedCount(shared), -1);
  EXPECT_EQ(ReadFile(shared), "shared");
  // The folder the first install made is the second's too: whichever goes last takes it.
  EXPECT_FALSE(Exists(Dest));
}

INSTANTIATE_TEST_SUITE_P(Orders, WipeOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FirstFirst" : "OtherFirst"; });

// Whatever a record names, a drive's root, the Windows and system folders, the user's
// folders and the folders holding them, the user's profile and what the install cannot
// have made all stay.
TEST_F(WipeTest, ARecordNeverRemovesTheUsersOrTheSystemsFolders) {
  const std::string holder = machine.Path("Removable Shell");
  const std::string profile = machine.Path("Profile");
  const std::string outside = machine.Path("outside.txt");
  const std::string inWindows = WindowsDir() + "\\wipe-" + SharedDll + ".ini";
  ASSERT_TRUE(sys::ForceDirectories(holder));
  ASSERT_TRUE(sys::ForceDirectories(profile));
  WriteFile(outside, "outside");
  Track(inWindows);
  WriteFile(inWindows, "windows settings");
  {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false));
    // A shell folder on a medium that is not there: the folder holding it stays all the same.
    registry.WriteString(FolderKind + "Card", holder + "\\Card");
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\" + AppName + " Other", true));
  }
  TScopedEnv profileEnv("USERPROFILE", profile);
  std::vector<std::string> folders = {
      "C:\\",
      WindowsDir(),
      SystemDir(),
      ShellFolder(),                         // empty, named by Shell Folders
      holder,                                // empty, holds a shell folder
      profile,                               // empty, the user's profile
      ExtractFilePath(Dest) + "..\\Profile", // the profile again, by a climbing path
      Dest + "\\..",                         // Program Files, left empty by the removal
  };
#if !defined(_WIN32)
  // The root of an empty drive.
  testing_support::WriteHostText(machine.HostRoot() + "/drives.ini", "[E:]\nPath=empty\n");
  ASSERT_TRUE(sys::ForceDirectories(machine.HostRoot() + "/empty"));
  folders.push_back("E:\\");
#endif
  const std::vector<std::string> files = {
      outside,                        // whole, as placed, but not in the destination
      Dest + "\\..\\..\\outside.txt", // the same, climbing out of it
      inWindows,                      // the Windows folder's files are shared
      ShellFolder(),                  // a folder recorded as a file
  };
  const std::vector<std::string> keys = {
      "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
      "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall", // every entry
      "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\" + AppName + " Other",
  };
  TRecordedInstall& install = Recorded(AppName, Dest);
  for (const std::string& folder : folders)
    install.Add(Item(TRecordKind::Folder, folder));
  install.Folder(Dest);
  install.File(Dest + "\\Hello.exe", "hello");
  for (const std::string& file : files) {
    TRecordItem item = Item(TRecordKind::File, file);
    FileSizeAndCrc(file, item.Size, item.Crc);
    install.Add(item);
  }
  for (const std::string& key : keys)
    install.Add(Item(TRecordKind::Key, key));
  install.Key();

  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\" \"" + AppName + "\""), wsRemoved);

  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(KeyExists(AppName));
  for (const std::string& folder : folders)
    EXPECT_TRUE(sys::DirectoryExists(folder)) << folder;
  EXPECT_EQ(ReadFile(outside), "outside");
  EXPECT_EQ(ReadFile(inWindows), "windows settings");
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  for (const std::string& key : keys)
    EXPECT_TRUE(registry.KeyExists("\\" + key)) << key;
}

// An install into the Windows folder counts its files as shared: they stay, and so does one
// a record edited by hand calls the application's own.
TEST_F(WipeTest, AnInstallIntoTheWindowsFolderLeavesItsFiles) {
  const std::string ownName = "wipeown-" + SharedDll + ".txt";
  const std::string countedName = "wipecounted-" + SharedDll + ".txt";
  const std::string own = WindowsDir() + "\\" + ownName;
  const std::string counted = WindowsDir() + "\\" + countedName;
  Track(own);
  Track(counted);
  Install(WindowsDir(),
          Script({"Install<Program Files=" + ownName, "Install<Windows Files=" + countedName,
                  "Application Name=" + AppName, "uninstall=1"}));
  EXPECT_EQ(SharedCount(own), 1);
  EXPECT_EQ(SharedCount(counted), 1);
  TRecordItem item = Item(TRecordKind::File, own);
  ASSERT_TRUE(FileSizeAndCrc(own, item.Size, item.Crc));
  const std::string record = InstallRecordPath(WindowsDir(), AppName);
  WriteFile(record, ReadFile(record) + "File|" + own + "|" + std::to_string(item.Size) + "|" +
                        Format("%08x", item.Crc) + "|new\r\n");

  EXPECT_EQ(WipeByEntry(AppName, " /SILENT"), wsRemoved);

  EXPECT_EQ(ReadFile(own), ownName);
  EXPECT_EQ(ReadFile(counted), countedName);
  EXPECT_EQ(SharedCount(own), -1);
  EXPECT_EQ(SharedCount(counted), -1);
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_TRUE(sys::DirectoryExists(WindowsDir()));
}

// Files the install did not make keep the destination, and the closing message names them.
TEST_F(WipeTest, WhatTheRecordDoesNotNameKeepsTheDestination) {
  Install(Dest, Script({"Install<Program Files=Hello.exe", "Application Name=" + AppName,
                        "uninstall=1"}));
  WriteFile(Dest + "\\notes.txt", "mine");

  EXPECT_EQ(WipeByEntry(AppName, " /SILENT"), wsRemoved);

  EXPECT_FALSE(Exists(Dest + "\\Hello.exe"));
  EXPECT_EQ(ReadFile(Dest + "\\notes.txt"), "mine");
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_EQ(view.Messages,
            std::vector<std::string>{AppName + " was removed from your computer.\n\nThe folder " +
                                     Dest + " was kept, with what it still holds:\n  notes.txt"});
}

// What the user changed since the install stays and is named; a file that was there
// before the install stays without a word.
TEST_F(WipeTest, ChangedFilesAndRepointedShortcutsStayAndAreNamed) {
  const std::string links = ShellFolder() + "\\" + AppName;
  ASSERT_TRUE(sys::ForceDirectories(Dest));
  WriteFile(Dest + "\\shared.txt", "the user's");
  Install(Dest,
          Script({"Install<Program Files=Hello.exe", "Install<Program Files=settings.ini",
                  "Install<Program Files=longer.txt", "Install<Program Files=shared.txt",
                  "Application Name=" + AppName, "uninstall=1", "Folder=" + FolderKind,
                  "AddTarget<Hello.exe,Hello", "AddTarget<Hello.exe,Moved"}),
          {{"Hello.exe", "hello"},
           {"settings.ini", "size=1"},
           {"longer.txt", "short"},
           {"shared.txt", "theirs"}});
  WriteFile(Dest + "\\settings.ini", "size=2"); // the same size, another CRC
  WriteFile(Dest + "\\longer.txt", "not so short");
  MakeShortcut(machine.Path("elsewhere.exe"), links + "\\Moved.lnk");
  const std::string log = machine.Path("wipe.log");

  EXPECT_EQ(WipeByEntry(AppName, " /SILENT \"/LOG=" + log + "\""), wsRemoved);

  EXPECT_FALSE(Exists(Dest + "\\Hello.exe"));
  EXPECT_FALSE(Exists(links + "\\Hello.lnk"));
  EXPECT_TRUE(sys::FileExists(links + "\\Moved.lnk"));
  EXPECT_EQ(ReadFile(Dest + "\\settings.ini"), "size=2");
  EXPECT_EQ(ReadFile(Dest + "\\longer.txt"), "not so short");
  EXPECT_EQ(ReadFile(Dest + "\\shared.txt"), "theirs");
  EXPECT_FALSE(KeyExists(AppName));
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0].substr(0, view.Messages[0].find("\n\n")),
            AppName +
                " was removed. These files were changed since the install and were kept:" + "\n  " +
                links + "\\Moved.lnk\n  " + Dest + "\\longer.txt\n  " + Dest + "\\settings.ini");
  EXPECT_NE(
      ReadFile(log).find("Kept " + Dest + "\\shared.txt: a file was there before the install"),
      std::string::npos);
}

// A record that is missing, empty or not whole removes nothing it does not name in whole
// lines, and one that names nothing is never a removal.
TEST_F(WipeTest, ARecordThatCannotBeUsedRemovesNothing) {
  const std::string header = std::string(InstallRecordText::Header) + "\r\n";
  const std::string app = "App|" + AppName + "\r\nDestination|" + Dest + "\r\n";
  const std::string file = Dest + "\\Hello.exe";
  const std::string helloLine = "File|" + file + "|5|3610a686|new\r\n"; // "hello"
  const struct {
    const char* Name;
    bool Write;
    std::string Text;
    int32_t Status;
  } cases[] = {
      {"missing", false, "", wsNothing},
      {"empty", true, "", wsNothing},
      {"garbage", true, std::string(1, '\0') + "\xff\r\n" + helloLine, wsNothing},
      {"header only", true, header, wsNothing},
      {"no items", true, header + app, wsNothing},
      {"cut in the App line", true, header + "App|" + AppName, wsNothing},
      {"another application's", true, header + "App|" + AppName + " Other\r\n" + helloLine,
       wsNothing},
      {"cut in the second item", true, header + app + helloLine + "File|" + Dest + "\\Two.txt|3|",
       wsRemoved},
  };
  const std::string record = InstallRecordPath(WindowsDir(), AppName);
  TRecordedInstall& entry = Recorded(AppName, Dest); // the entry only; its record is rewritten
  entry.Key();
  entry.End();
  for (const auto& c : cases) {
    ASSERT_TRUE(sys::ForceDirectories(Dest));
    WriteFile(file, "hello");
    WriteFile(Dest + "\\Two.txt", "two");
    sys::DeleteFileA(record);
    if (c.Write) WriteFile(record, c.Text);
    view = TScriptedView();

    EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\" \"" + AppName + "\""), c.Status) << c.Name;

    EXPECT_TRUE(view.Questions.empty()) << c.Name;
    EXPECT_EQ(ReadFile(Dest + "\\Two.txt"), "two") << c.Name;
    EXPECT_TRUE(KeyExists(AppName)) << c.Name; // no record names it
    ASSERT_EQ(view.Messages.size(), 1u) << c.Name;
    if (c.Status == wsNothing) {
      EXPECT_EQ(ReadFile(file), "hello") << c.Name;
      EXPECT_EQ(view.Messages[0].rfind("Nothing is known to remove for " + AppName + ": ", 0), 0u)
          << c.Name << ": " << view.Messages[0];
      EXPECT_NE(view.Messages[0].find("Its entry in the list of installed programs stays."),
                std::string::npos)
          << c.Name;
      EXPECT_EQ(Exists(record), c.Write) << c.Name;
    } else {
      EXPECT_FALSE(Exists(file)) << c.Name;
      EXPECT_FALSE(Exists(record)) << c.Name;
    }
  }
}

// Without a record, the wizard offers to take just the entry off the list.
TEST_F(WipeTest, WithoutARecordTheWizardOffersToRemoveJustTheEntry) {
  Install(Dest,
          Script({"Install<Program Files=Hello.exe", "Application Name=" + AppName, "uninstall=1"}),
          {{"Hello.exe", "hello"}});
  const std::string record = InstallRecordPath(WindowsDir(), AppName);
  ASSERT_TRUE(sys::DeleteFileA(record));
  for (const bool yes : {false, true}) {
    view = TScriptedView();
    view.Answer = yes;

    EXPECT_EQ(Wipe("\"" + Dest + "\" \"" + AppName + "\""), wsNothing);

    ASSERT_EQ(view.Questions.size(), 1u);
    EXPECT_EQ(view.Questions[0], "Nothing is known to remove for " + AppName +
                                     ": there is no record " + record + ".\nRemove " + AppName +
                                     " from the list of installed programs?");
    EXPECT_EQ(KeyExists(AppName), !yes);
    EXPECT_EQ(ReadFile(Dest + "\\Hello.exe"), "hello");
  }
  // With the entry gone too, there is nothing to offer.
  view = TScriptedView();
  EXPECT_EQ(Wipe("\"" + Dest + "\" \"" + AppName + "\""), wsNothing);
  EXPECT_TRUE(view.Questions.empty());
  EXPECT_EQ(view.Messages.size(), 1u);
}

// A shared file's count goes down by one and disappears at nought; the file stays. The
// counts the install made are set by hand to what other programs may have left.
TEST_F(WipeTest, SharedFilesAreCountedOffAndStay) {
  const struct {
    const char* Name;
    int64_t Before; // -1: no count, -2: a string
    int64_t After;
  } cases[] = {
      {"one.bin", 1, -1},        {"two.bin", 2, 1},      {"seven.dat", 7, 6},
      {"uncounted.bin", -1, -1}, {"worded.bin", -2, -2},
  };
  std::vector<std::string> lines = {"Application Name=" + AppName, "uninstall=1"};
  std::map<std::string, std::string> files;
  for (const auto& c : cases) {
    lines.push_back("Install<System Files=wipe" + SharedDll + c.Name);
    files["wipe" + SharedDll + c.Name] = c.Name;
  }
  Install(Dest, Script(lines), files);
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(std::string("\\") + SharedDllsKey, false));
  for (const auto& c : cases) {
    const std::string path = SystemDir() + "\\wipe" + SharedDll + c.Name;
    ASSERT_EQ(SharedCount(path), 1) << c.Name;
    if (c.Before >= 0) {
      registry.WriteInteger(path, static_cast<uint32_t>(c.Before));
    } else if (c.Before == -2) {
      registry.WriteString(path, "words");
    } else {
      ASSERT_TRUE(registry.DeleteValue(path));
    }
  }
  registry.CloseKey();

  EXPECT_EQ(WipeByEntry(AppName, " /SILENT"), wsRemoved);

  for (const auto& c : cases) {
    const std::string path = SystemDir() + "\\wipe" + SharedDll + c.Name;
    EXPECT_EQ(SharedCount(path), c.After) << c.Name;
    EXPECT_EQ(ReadFile(path), c.Name);
  }
  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(KeyExists(AppName));
}

} // namespace
