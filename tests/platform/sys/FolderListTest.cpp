// Folder listings in the machine's own spelling: a name made as ANSI comes back as the
// same bytes and leads back to the same folder; the running program and the drives.
#include "platform/sys/FolderList.h"
#include "common/TestSupport.h"
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::ScopedMachine;

TEST(FolderListTest, ListsSubFoldersAndFilesSortedAndSpelledAsCreated) {
  ScopedMachine machine("folder-list");
  const std::string dir = machine.Dir();
  ASSERT_TRUE(sys::CreateDirectoryA(dir + "\\Caf\xE9"));
  ASSERT_TRUE(sys::CreateDirectoryA(dir + "\\apps"));
  ASSERT_TRUE(sys::CreateDirectoryA(dir + "\\Backup"));
  testing_support::WriteFile(dir + "\\r\xE9sum\xE9.txt", "12345");
  testing_support::WriteFile(dir + "\\Zeta.dat", "");
  testing_support::WriteFile(dir + "\\alpha.ini", "ab");

  EXPECT_EQ(sys::SubFolders(dir), (std::vector<std::string>{"apps", "Backup", "Caf\xE9"}));
  EXPECT_EQ(sys::FilesOf(dir),
            (std::vector<std::string>{"alpha.ini", "r\xE9sum\xE9.txt", "Zeta.dat"}));

  std::vector<sys::TFolderEntry> entries;
  ASSERT_TRUE(sys::ListFolder(dir + "\\", entries)); // a trailing backslash is the same folder
  ASSERT_EQ(entries.size(), 6u);
  for (const sys::TFolderEntry& e : entries) {
    // Every listed name leads back to what it names.
    const std::string path = dir + "\\" + e.Name;
    EXPECT_EQ(sys::DirectoryExists(path), e.Folder) << e.Name;
    EXPECT_EQ(sys::FileExists(path), !e.Folder) << e.Name;
    if (!e.Folder) {
      EXPECT_EQ(e.Size, sys::GetFileSize(path)) << e.Name;
    }
  }
  EXPECT_TRUE(sys::DirectoryExists(dir + "\\CAF\xC9")); // and without regard to case
}

TEST(FolderListTest, AMissingFolderOrAFileListsNothing) {
  ScopedMachine machine("folder-list-missing");
  testing_support::WriteFile(machine.Path("file.txt"), "x");
  std::vector<sys::TFolderEntry> entries{{"stale", false, 1}};
  EXPECT_FALSE(sys::ListFolder(machine.Path("Nowhere"), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(sys::ListFolder(machine.Path("file.txt"), entries));
  EXPECT_TRUE(sys::SubFolders(machine.Path("Nowhere")).empty());
  ASSERT_TRUE(sys::CreateDirectoryA(machine.Path("Empty")));
  EXPECT_TRUE(sys::ListFolder(machine.Path("Empty"), entries));
  EXPECT_TRUE(entries.empty());
}

TEST(FolderListTest, KnowsTheRunningProgramAndTheDrives) {
  const std::string exe = sys::ProgramFileName();
  ASSERT_GE(exe.size(), 3u) << exe;
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
  EXPECT_TRUE(sys::FileExists(exe)) << exe;
  EXPECT_TRUE(SameText(ChangeFileExt(ExtractFileName(exe), ""), "test_sys")) << exe;

  const std::vector<char> drives = sys::DriveLetters();
  EXPECT_NE(std::find(drives.begin(), drives.end(), 'C'), drives.end());
  EXPECT_NE(std::find(drives.begin(), drives.end(), exe[0]), drives.end()) << exe;
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
}

} // namespace
