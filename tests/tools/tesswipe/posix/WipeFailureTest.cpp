// Removals that fail part of the way, on the emulated machine (a write-protected drive, a
// registry the user may not change): the record and the entry stay, the shared files'
// counts are taken down once only, and a second run after the cause is gone finishes.
#include "../WipeFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <cstdio>

namespace {

using testing_support::ReadFile;
using testing_support::WriteHostText;

TEST_F(WipeTest, AFailedRemovalKeepsTheRecordAndTheEntryForAnotherRun) {
  const std::string root = machine.HostRoot();
  const auto drive = [&](bool writeProtected) {
    WriteHostText(root + "/drives.ini", std::string("[D:]\nPath=disk\nType=removable\nReadOnly=") +
                                            (writeProtected ? "yes" : "no") + "\n");
  };
  const auto registry = [&](bool readOnly) {
    if (readOnly)
      WriteHostText(root + "/registry.readonly", "HKEY_LOCAL_MACHINE\n");
    else
      std::remove((root + "/registry.readonly").c_str());
  };
  const struct {
    const char* Name;
    std::function<void()> Break; // before the run
    const char* BreakAt;         // or as this removal starts
    std::function<void()> Mend;
    const char* Failed; // what the message names as left
    bool CountedOff;    // the shared files were counted off by the failed run
  } cases[] = {
      {"a read-only file on a write-protected drive", [&] { drive(true); }, "",
       [&] { drive(false); }, "D:\\App0\\data.txt", false},
      {"a registry the user may not change", [&] { registry(true); }, "", [&] { registry(false); },
       "the count of the shared file ", false},
      {"a registry that refuses the entry's removal", [] {}, "Removing registry key",
       [&] { registry(false); }, "HKEY_LOCAL_MACHINE\\Software\\", true},
  };
  drive(false);
  ASSERT_TRUE(sys::ForceDirectories(root + "/disk"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string app = AppName + " " + std::to_string(i);
    const std::string dest = "D:\\App" + std::to_string(i);
    const std::string oneName = "one" + std::to_string(i) + SharedDll;
    const std::string threeName = "three" + std::to_string(i) + SharedDll;
    const std::string one = SystemDir() + "\\" + oneName;
    const std::string three = SystemDir() + "\\" + threeName;
    Install(dest,
            "Install<Program Files=data.txt\r\nInstall<System Files=" + oneName +
                "\r\nInstall<System Files=" + threeName + "\r\nApplication Name=" + app +
                "\r\nuninstall=1\r\n",
            {{"data.txt", "data"}, {oneName, "one"}, {threeName, "three"}});
    ASSERT_TRUE(sys::SetFileAttributesA(dest + "\\data.txt", sys::FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(SharedCount(three), 1);
    SetSharedCount(three, 3); // two other programs count it too
    const std::string record = RecordText(app);
    view = TScriptedView();
    view.OnStep = [&](const std::string& operation) {
      if (*c.BreakAt != '\0' && operation.rfind(c.BreakAt, 0) == 0) registry(true);
    };
    c.Break();

    EXPECT_EQ(WipeByEntry(app, " /SILENT"), wsIncomplete) << c.Name;

    ASSERT_EQ(view.Messages.size(), 1u) << c.Name;
    EXPECT_NE(view.Messages[0].find("could not be removed:\n  " + std::string(c.Failed)),
              std::string::npos)
        << c.Name << ": " << view.Messages[0];
    EXPECT_TRUE(KeyExists(app)) << c.Name;
    EXPECT_EQ(SharedCount(one), c.CountedOff ? -1 : 1) << c.Name;
    EXPECT_EQ(SharedCount(three), c.CountedOff ? 2 : 3) << c.Name;
    // The record stays; it names the shared files only while they are still to count off.
    std::string expected = record;
    if (c.CountedOff)
      for (const std::string& path : {one, three}) {
        const size_t line = expected.find("Shared|" + path + "|");
        ASSERT_NE(line, std::string::npos);
        expected.erase(line, expected.find("\r\n", line) + 2 - line);
      }
    EXPECT_EQ(RecordText(app), expected) << c.Name;

    c.Mend();
    view = TScriptedView();
    EXPECT_EQ(WipeByEntry(app, " /SILENT"), wsRemoved)
        << c.Name << ": " << (view.Messages.empty() ? "" : view.Messages[0]);

    EXPECT_FALSE(sys::DirectoryExists(dest)) << c.Name;
    EXPECT_FALSE(KeyExists(app)) << c.Name;
    EXPECT_FALSE(sys::FileExists(InstallRecordPath(WindowsDir(), app))) << c.Name;
    EXPECT_EQ(SharedCount(one), -1) << c.Name;
    EXPECT_EQ(SharedCount(three), 2) << c.Name;
    EXPECT_EQ(ReadFile(three), "three") << c.Name;
  }
}

} // namespace
