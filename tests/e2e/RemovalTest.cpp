// What the uninstaller removes, as people meet it: setups built by tessaly-pack, installed
// /SILENT as programs, then removed by the uninstall string of their registry entry as
// Windows starts it. The install's record decides: only what this install made, unchanged,
// and never a folder or a file of the user's.
#include "E2EFixture.h"

#include "install/InstallRecord.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class RemovalTest : public E2ETest {
protected:
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(sys::ForceDirectories("C:\\Program Files"));
  }

  // Packs an application `app` with `files` (name, content) for the destination and a
  // shared library, into the setup folder `folder`; returns the setup's Windows path.
  std::string PackApp(const std::string& app, const std::string& destinationDir,
                      const std::vector<std::pair<std::string, std::string>>& files,
                      const std::string& shared = "common.bin") {
    std::vector<std::string> lines = {"Application Name=" + app, "uninstall=1",
                                      "DestinationDir=" + destinationDir, "Folder=Programs"};
    for (const auto& f : files) {
      Put(app + "/" + f.first, f.second);
      lines.push_back("Install<Program Files=" + app + "\\" + f.first);
    }
    if (!shared.empty()) {
      Put(app + "/" + shared, "shared by everyone");
      lines.push_back("Install<System Files=" + app + "\\" + shared);
    }
    lines.push_back("AddTarget<" + files.front().first + "," + app);
    return Pack(Lines(lines), app);
  }

  // Installs a setup /SILENT (with more switches) and returns its entry's uninstall string.
  std::string Install(const std::string& exe, const std::string& app,
                      const std::string& switches = "") {
    const TRunResult r = RunOnMachine("\"" + exe + "\" /SILENT" + switches);
    EXPECT_EQ(r.Status, 0) << r.Output;
    return Uninstall(app);
  }
  static std::string Uninstall(const std::string& app) {
    return RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + app,
                         "UninstallString");
  }
  static bool HasEntry(const std::string& app) {
    return KeyExists(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + app);
  }
  static std::string Count(const std::string& path) {
    sys::TRegistry r;
    r.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    if (!r.OpenKeyReadOnly(SharedDllsKey) || !r.ValueExists(path)) return "none";
    return std::to_string(r.ReadInteger(path));
  }
};

// Two applications of one maker in one folder: each removal takes its own files, its own
// shortcut and its own entry, in either order.
TEST_F(RemovalTest, TwoApplicationsInOneFolderAreRemovedApartInEitherOrder) {
  const char* const folder = "C:\\Program Files\\Example";
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A first" : "B first");
    // A library of its own per round: the first round's stays behind on purpose.
    const std::string shared = aFirst ? "common1.bin" : "common2.bin";
    const std::string library = "C:\\WINDOWS\\SYSTEM32\\" + shared;
    const std::string a = PackApp("AppA", "Program Files\\Example",
                                  {{"a.exe", "program A"}, {"readme.txt", "A"}}, shared);
    const std::string b = PackApp("AppB", "Program Files\\Example", {{"b.exe", "program B"}}, shared);
    const std::string wipeA = Install(a, "AppA");
    const std::string wipeB = Install(b, "AppB");
    ASSERT_NE(wipeA, wipeB);
    EXPECT_EQ(Count(library), "2");

    const std::string first = aFirst ? wipeA : wipeB;
    const TRunResult r1 = RunOnMachine(first + " /SILENT");
    EXPECT_EQ(r1.Status, 0) << r1.Output;
    EXPECT_EQ(Exists(std::string(folder) + "\\a.exe"), !aFirst);
    EXPECT_EQ(Exists(std::string(folder) + "\\readme.txt"), !aFirst);
    EXPECT_EQ(Exists(std::string(folder) + "\\b.exe"), aFirst);
    EXPECT_EQ(HasEntry("AppA"), !aFirst);
    EXPECT_EQ(HasEntry("AppB"), aFirst);
    EXPECT_EQ(Exists(ShellFolder("Programs") + "\\AppA\\AppA.lnk"), !aFirst);
    EXPECT_EQ(Exists(ShellFolder("Programs") + "\\AppB\\AppB.lnk"), aFirst);
    EXPECT_EQ(Count(library), "1");

    const TRunResult r2 = RunOnMachine((aFirst ? wipeB : wipeA) + " /SILENT");
    EXPECT_EQ(r2.Status, 0) << r2.Output;
    EXPECT_FALSE(sys::DirectoryExists(folder));
    EXPECT_FALSE(HasEntry("AppA"));
    EXPECT_FALSE(HasEntry("AppB"));
    // The last user gone, the count goes; the library stays for whoever else needs it.
    EXPECT_EQ(Count(library), "none");
    EXPECT_TRUE(Exists(library));
  }
}

// Installed into a folder that is not the application's own: the user's files there, one
// of them overwritten by the install, and the folder itself all stay.
TEST_F(RemovalTest, AFolderOfTheUsersKeepsEveryFileOfTheUsersAndItself) {
  struct Case {
    const char* Name;
    std::string Folder;
  } cases[] = {
      {"the desktop", ShellFolder("Desktop")},
      {"a folder of documents", "C:\\My Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(sys::ForceDirectories(c.Folder));
    testing_support::WriteFile(c.Folder + "\\thesis.doc", "years of work");
    testing_support::WriteFile(c.Folder + "\\notes.txt", "the user's notes");
    const std::string exe =
        PackApp("Tool", "Program Files\\Tool", {{"tool.exe", "the tool"}, {"notes.txt", "new"}},
                "");
    const std::string wipe = Install(exe, "Tool", " \"/DIR=" + c.Folder + "\"");
    EXPECT_EQ(Read(c.Folder + "\\notes.txt"), "new");

    const TRunResult r = RunOnMachine(wipe + " /SILENT");
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_FALSE(Exists(c.Folder + "\\tool.exe"));
    EXPECT_EQ(Read(c.Folder + "\\thesis.doc"), "years of work");
    // It was there before the install: replaced, not made by it.
    EXPECT_EQ(Read(c.Folder + "\\notes.txt"), "new");
    EXPECT_TRUE(sys::DirectoryExists(c.Folder));
    EXPECT_FALSE(HasEntry("Tool"));
  }
}

TEST_F(RemovalTest, AFileTheUserChangedIsKeptAndNamed) {
  const std::string exe = PackApp("Pad", "Program Files\\Pad",
                                  {{"pad.exe", "the editor"}, {"pad.ini", "colour=blue"}}, "");
  const std::string wipe = Install(exe, "Pad");
  testing_support::WriteFile("C:\\Program Files\\Pad\\pad.ini", "colour=green");

  const TRunResult r = RunOnMachine(wipe + " /SILENT");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_THAT(r.Output, HasSubstr("pad.ini"));
  EXPECT_FALSE(Exists("C:\\Program Files\\Pad\\pad.exe"));
  EXPECT_EQ(Read("C:\\Program Files\\Pad\\pad.ini"), "colour=green");
  EXPECT_FALSE(HasEntry("Pad"));
}

// The folders an install created above its destination go with it; those it found stay.
TEST_F(RemovalTest, TheParentFoldersAnInstallCreatedGoWithIt) {
  ASSERT_TRUE(sys::ForceDirectories("C:\\Games"));
  const std::string exe = PackApp("Toys", "Program Files\\Toys", {{"toys.exe", "toys"}}, "");
  const std::string wipe = Install(exe, "Toys", " \"/DIR=C:\\Games\\Toys Test\\App\"");
  ASSERT_TRUE(Exists("C:\\Games\\Toys Test\\App\\toys.exe"));

  const TRunResult r = RunOnMachine(wipe + " /SILENT");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_FALSE(sys::DirectoryExists("C:\\Games\\Toys Test"));
  EXPECT_TRUE(sys::DirectoryExists("C:\\Games"));
}

// A setup killed after its files were placed (its program kills it) leaves a record that
// the uninstall string uses: nothing of the application stays.
TEST_F(RemovalTest, AKilledInstallCanBeRemoved) {
  Put("Kill/app.exe", "the program");
  PutProgram("Kill/end.sh", "kill -9 $PPID\nsleep 1\n");
  Pack(Lines({"Install<Program Files=Kill\\app.exe", "Application Name=Killed", "uninstall=1",
              "DestinationDir=Program Files\\Killed", "Folder=Programs",
              "AddTarget<app.exe,Killed", "AutoOpen=Kill\\end.sh"}),
       "kill");
  const TRunResult setup = RunOnMachine("\"" + Exe + "\" /SILENT");
  EXPECT_NE(setup.Status, 0) << setup.Output;
  const std::string wipe = Uninstall("Killed");
  ASSERT_THAT(wipe, HasSubstr("\"Killed\""));

  const TRunResult r = RunOnMachine(wipe + " /SILENT");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_FALSE(sys::DirectoryExists("C:\\Program Files\\Killed"));
  EXPECT_FALSE(sys::DirectoryExists(ShellFolder("Programs") + "\\Killed"));
  EXPECT_FALSE(HasEntry("Killed"));
  EXPECT_FALSE(Exists(InstallRecordPath("C:\\WINDOWS", "Killed")));
}

// A record made empty, cut or edited to name a file elsewhere: nothing outside what the
// install placed is removed, and an empty one never passes for a removal.
TEST_F(RemovalTest, AnEditedOrEmptyRecordRemovesNothingElseAndNeverClaimsSuccess) {
  testing_support::WriteFile("C:\\My Documents\\thesis.doc", "years of work");
  int64_t size = 0;
  uint32_t crc = 0;
  ASSERT_TRUE(FileSizeAndCrc("C:\\My Documents\\thesis.doc", size, crc));
  const std::string thesisLine =
      "File|C:\\My Documents\\thesis.doc|" + std::to_string(size) + "|" + Format("%08x", crc) +
      "|new\r\n";
  struct Case {
    const char* Name;
    std::function<std::string(const std::string&)> Edit; // the record's new text
    int32_t Status;
  } cases[] = {
      {"emptied", [](const std::string&) { return std::string(); }, 1},
      {"garbage", [](const std::string&) { return std::string("\x01\x02 not a record"); }, 1},
      {"a user's file added",
       [&](const std::string& text) { return text + thesisLine; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string exe = PackApp("Calc", "Program Files\\Calc", {{"calc.exe", "sums"}}, "");
    const std::string wipe = Install(exe, "Calc");
    const std::string record = sys::HostPath(InstallRecordPath("C:\\WINDOWS", "Calc"));
    ASSERT_TRUE(fs::exists(record));
    testing_support::WriteHostText(record, c.Edit(testing_support::ReadHostText(record)));

    const TRunResult r = RunOnMachine(wipe + " /SILENT");
    EXPECT_EQ(r.Status, c.Status) << r.Output;
    EXPECT_EQ(Read("C:\\My Documents\\thesis.doc"), "years of work");
    EXPECT_TRUE(sys::DirectoryExists("C:\\My Documents"));
    if (c.Status != 0) {
      EXPECT_THAT(r.Output, Not(HasSubstr("was removed")));
      EXPECT_TRUE(HasEntry("Calc")); // nothing known to remove: the entry stays
      EXPECT_TRUE(Exists("C:\\Program Files\\Calc\\calc.exe"));
    } else {
      EXPECT_FALSE(Exists("C:\\Program Files\\Calc\\calc.exe"));
    }
    // Whatever is left goes by hand before the next row.
    sys::TRegistry reg;
    reg.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    reg.DeleteKey(std::string("\\") + kUninstallKey + "\\Calc");
    fs::remove_all(sys::HostPath("C:\\Program Files\\Calc"));
    fs::remove(record);
  }
}

} // namespace
