// The emulated machine remembers folder listings and the drive file between calls:
// whatever another process changes in between must be seen all the same.
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;
using testing_support::WriteHostText;
namespace fs = std::filesystem;

namespace {

// Runs a shell command as a separate process, as another program on the machine would.
void Other(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

} // namespace

// Each case lets the layer list the folder (a miss, then a file of ours), then another
// process changes it; the next call must see the change.
TEST(FolderCache, ChangesByAnotherProcessAreSeen) {
  struct Case {
    const char* Name;
    const char* Change; // shell command run in the folder
    const char* Lookup; // name looked up afterwards, in another case
    bool Exists;
    const char* HostName; // what it resolves to when it exists
  };
  const Case cases[] = {
      {"created", "echo other > Other.TXT", "other.txt", true, "Other.TXT"},
      {"created as spelled", "echo other > other.txt", "other.txt", true, "other.txt"},
      {"renamed", "mv Keep.txt Moved.DAT", "MOVED.dat", true, "Moved.DAT"},
      {"renamed away", "mv Keep.txt Moved.DAT", "keep.TXT", false, nullptr},
      {"deleted", "rm Keep.txt", "KEEP.TXT", false, nullptr},
      {"folder made", "mkdir Sub", "sub", true, "Sub"},
  };
  for (const Case& c : cases) {
    ScopedMachine m(std::string("cache-") + c.Name);
    const std::string dir = HostPath(m.Dir());
    WriteFile(m.Path("Keep.txt"), "k");
    EXPECT_FALSE(FileExists(m.Path("missing.txt"))) << c.Name; // the folder is listed now
    WriteFile(m.Path("Mine.txt"), "m");                         // and updated by us
    Other("cd " + Quoted(dir) + " && " + c.Change);
    const bool isFolder = std::string(c.Name) == "folder made";
    EXPECT_EQ(isFolder ? DirectoryExists(m.Path(c.Lookup)) : FileExists(m.Path(c.Lookup)),
              c.Exists)
        << c.Name;
    if (c.Exists) {
      EXPECT_EQ(HostPath(m.Path(c.Lookup)), dir + "/" + c.HostName) << c.Name;
    }
    EXPECT_EQ(ReadFile(m.Path("MINE.TXT")), "m") << c.Name;
  }
}

// A file another process created is written through its own name, not doubled by a new
// one that differs in case; one it removed is created anew with the case we give.
TEST(FolderCache, CreatingFollowsTheFolderAsItIsNow) {
  ScopedMachine m("cache-create");
  const std::string dir = HostPath(m.Dir());
  EXPECT_FALSE(FileExists(m.Path("a.txt")));
  WriteFile(m.Path("b.txt"), "b");
  Other("cd " + Quoted(dir) + " && echo x > A.TXT");
  WriteFile(m.Path("a.txt"), "new");
  EXPECT_FALSE(fs::exists(dir + "/a.txt"));
  EXPECT_EQ(testing_support::ReadHostText(dir + "/A.TXT"), "new");
  Other("cd " + Quoted(dir) + " && rm A.TXT");
  WriteFile(m.Path("a.txt"), "again");
  EXPECT_EQ(testing_support::ReadHostText(dir + "/a.txt"), "again");
  // A read-only file that came meanwhile under the very name is not written over.
  Other("cd " + Quoted(dir) + " && echo keep > c.txt && chmod 444 c.txt");
  EXPECT_THROW(TFileStream(m.Path("c.txt"), fmCreate), EFCreateError);
  EXPECT_EQ(testing_support::ReadHostText(dir + "/c.txt"), "keep\n");
}

// Names that differ only in case (made on the host) resolve as they always did: the exact
// spelling first, else one of them; removing one leaves the other reachable.
TEST(FolderCache, CaseCollidingNamesResolveAsBefore) {
  ScopedMachine m("cache-collide");
  const std::string dir = HostPath(m.Dir());
  WriteHostText(dir + "/read.me", "lower");
  WriteHostText(dir + "/READ.ME", "upper");
  EXPECT_FALSE(FileExists(m.Path("other"))); // lists the folder
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(HostPath(m.Path("read.me")), dir + "/read.me");
    EXPECT_EQ(HostPath(m.Path("READ.ME")), dir + "/READ.ME");
    const std::string mixed = HostPath(m.Path("Read.Me"));
    EXPECT_TRUE(mixed == dir + "/read.me" || mixed == dir + "/READ.ME") << mixed;
    WriteFile(m.Path("x" + std::to_string(round)), "x"); // our own change in between
  }
  ASSERT_TRUE(DeleteFileA(m.Path("read.me")));
  EXPECT_EQ(HostPath(m.Path("Read.Me")), dir + "/READ.ME");
  EXPECT_EQ(ReadFile(m.Path("read.me")), "upper");
  // The same from another process.
  Other("cd " + Quoted(dir) + " && rm READ.ME && echo again > Read.ME");
  EXPECT_EQ(ReadFile(m.Path("READ.me")), "again\n");
}

// drives.ini is read again whenever it changed, also when rewritten with the same size
// right after a use.
TEST(FolderCache, DriveFileChangesAreSeen) {
  ScopedMachine m("cache-drives");
  const std::string ini = m.HostRoot() + "/drives.ini";
  fs::create_directories(m.HostRoot() + "/disk");
  WriteHostText(ini, "[A:]\nPath=disk\nType=removable\nLabel=DISK001\n");
  std::string label;
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "DISK001");
  WriteHostText(ini, "[A:]\nPath=disk\nType=removable\nLabel=DISK002\n");
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "DISK002");
  Other("sed -i 's/DISK002/DISK003/' " + Quoted(ini));
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "DISK003");
  Other("rm " + Quoted(ini));
  EXPECT_EQ(GetDriveTypeA("A:\\"), uint32_t{DRIVE_NO_ROOT_DIR});
  // While there is none, one that comes is seen, also through a link that led nowhere.
  EXPECT_EQ(GetDriveTypeA("A:\\"), uint32_t{DRIVE_NO_ROOT_DIR});
  Other("printf '[A:]\\nPath=disk\\nLabel=DISK004\\n' > " + Quoted(ini));
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "DISK004");
  Other("rm " + Quoted(ini) + " && ln -s disk/drives.new " + Quoted(ini));
  EXPECT_EQ(GetDriveTypeA("A:\\"), uint32_t{DRIVE_NO_ROOT_DIR});
  EXPECT_EQ(GetDriveTypeA("A:\\"), uint32_t{DRIVE_NO_ROOT_DIR});
  Other("printf '[A:]\\nPath=disk\\nLabel=DISK005\\n' > " + Quoted(m.HostRoot() + "/disk/drives.new"));
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "DISK005");
}

// Windows' ANSI functions take no path of MAX_PATH (260) characters or more; neither
// does the emulated machine, so a deep name cannot reach the host.
TEST(FolderCache, PathsOfMaxPathOrMoreAreRefused) {
  ScopedMachine m("cache-maxpath");
  const std::string longest = "C:\\" + std::string(256, 'a'); // 259 characters
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_NE(HostPath(longest), "");
  EXPECT_EQ(HostPath(longest + "b"), "");
  EXPECT_FALSE(CreateDirectoryA("C:\\" + std::string(250, 'd') + "\\" + std::string(20, 'e')));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_PATH_NOT_FOUND});
  // The name as given counts too, separators and all, as in Windows' ANSI functions.
  EXPECT_EQ(HostPath("C:\\x" + std::string(1000, '\\') + "y"), "");
  EXPECT_EQ(HostPath("C:\\x\\" + std::string(300, '.') + "\\y"), "");
  std::string deep = "C:\\";
  for (int i = 0; i < 200; ++i)
    deep += "ab\\";
  EXPECT_FALSE(ForceDirectories(deep));
  EXPECT_THROW(TFileStream(deep + "f.txt", fmCreate), EFCreateError);
  // Tens of thousands of levels fail as soon as the path passes MAX_PATH.
  std::string hostile = "C:\\h";
  for (int i = 0; i < 40000; ++i)
    hostile += "\\a";
  EXPECT_FALSE(ForceDirectories(hostile));
  EXPECT_TRUE(DirectoryExists("C:\\h\\a\\a"));
}

// Attribute changes are written in batches: a change another process made to the store
// meanwhile is kept, and ours go on top of it, also when ours pile up until the store is
// rewritten whole.
TEST(FolderCache, AttributeChangesOfAnotherProcessAreMerged) {
  ScopedMachine m("cache-attributes");
  const std::string store = m.HostRoot() + "/attributes.txt";
  const std::string a = m.Path("a.txt"), c = m.Path("c.txt");
  WriteFile(a, "a");
  WriteFile(c, "c");
  // The lines another process would write for c: system, then hidden.
  ASSERT_TRUE(SetFileAttributesA(c, FILE_ATTRIBUTE_SYSTEM));
  ResetMachine();
  const std::string cSystem = testing_support::ReadHostText(store);
  ASSERT_TRUE(SetFileAttributesA(c, FILE_ATTRIBUTE_HIDDEN));
  ResetMachine();
  const std::string withHidden = testing_support::ReadHostText(store);
  const std::string cHidden = withHidden.substr(withHidden.rfind('\n', withHidden.size() - 2) + 1);
  ASSERT_TRUE(SetFileAttributesA(a, FILE_ATTRIBUTE_HIDDEN)); // not written yet
  WriteHostText(store, testing_support::ReadHostText(store) + cSystem);
  EXPECT_EQ(GetFileAttributesA(a), uint32_t{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(GetFileAttributesA(c), uint32_t{FILE_ATTRIBUTE_SYSTEM});
  // Another process sets c to hidden while ours pile up.
  WriteHostText(store, testing_support::ReadHostText(store) + cHidden);
  for (int i = 0; i < 600; ++i)
    ASSERT_TRUE(SetFileAttributesA(a, i % 2 ? FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                                            : uint32_t{FILE_ATTRIBUTE_HIDDEN}));
  ResetMachine(); // writes our batch, as the end of the process does
  EXPECT_EQ(GetFileAttributesA(a), uint32_t{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
  EXPECT_EQ(GetFileAttributesA(c), uint32_t{FILE_ATTRIBUTE_HIDDEN});
}

// Each of our own changes in a folder (a new name, another case, a move in and out, a
// removal, the folder itself gone and made again) is what the next question sees.
TEST(FolderCache, OurOwnChangesAreSeenAtOnce) {
  ScopedMachine m("cache-own");
  const std::string own = m.Path("Own"), other = m.Path("Other");
  ASSERT_TRUE(CreateDirectoryA(own));
  ASSERT_TRUE(CreateDirectoryA(other));
  const std::string dir = HostPath(own);
  EXPECT_FALSE(FileExists(own + "\\a.txt"));
  WriteFile(own + "\\A.txt", "a");
  EXPECT_TRUE(FileExists(own + "\\a.TXT"));
  EXPECT_EQ(HostPath(own + "\\a.txt"), dir + "/A.txt");
  WriteFile(own + "\\a.txt", "again"); // the existing name, not a second file
  EXPECT_FALSE(fs::exists(dir + "/a.txt"));
  EXPECT_EQ(ReadFile(own + "\\A.TXT"), "again");
  // Moved out and in again, by rename and as a copy.
  ASSERT_TRUE(MoveFileA(own + "\\a.txt", other + "\\b.txt"));
  EXPECT_FALSE(FileExists(own + "\\A.txt"));
  bool replaced = true;
  ASSERT_TRUE(MoveFileAsCopyA(other + "\\B.TXT", own + "\\C.txt", &replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(ReadFile(own + "\\c.txt"), "again");
  WriteFile(other + "\\d.txt", "d");
  ASSERT_TRUE(MoveFileAsCopyA(other + "\\d.txt", own + "\\c.TXT", &replaced));
  EXPECT_TRUE(replaced);
  EXPECT_EQ(HostPath(own + "\\C.TXT"), dir + "/C.txt");
  EXPECT_EQ(ReadFile(own + "\\c.txt"), "d");
  // A change of case by rename keeps the new spelling.
  ASSERT_TRUE(MoveFileA(own + "\\c.txt", own + "\\c.txt"));
  EXPECT_EQ(HostPath(own + "\\C.TXT"), dir + "/c.txt");
  ASSERT_TRUE(DeleteFileA(own + "\\C.txt"));
  EXPECT_FALSE(FileExists(own + "\\c.txt"));
  // The folder gone (with a folder of ours below it) and made again: empty.
  ASSERT_TRUE(CreateDirectoryA(own + "\\Sub"));
  WriteFile(own + "\\Sub\\e.txt", "e");
  ASSERT_TRUE(RemoveFolderTree(own));
  EXPECT_FALSE(DirectoryExists(own));
  ASSERT_TRUE(CreateDirectoryA(own));
  ASSERT_TRUE(CreateDirectoryA(own + "\\SUB"));
  EXPECT_FALSE(FileExists(own + "\\sub\\e.txt"));
  WriteFile(own + "\\sub\\E.txt", "new");
  EXPECT_EQ(HostPath(own + "\\Sub\\e.txt"), dir + "/SUB/E.txt");
  // And a later process, which knows nothing yet, sees the same.
  ResetMachine();
  EXPECT_EQ(HostPath(own + "\\Sub\\e.txt"), dir + "/SUB/E.txt");
  EXPECT_EQ(ReadFile(own + "\\sub\\e.TXT"), "new");
}
