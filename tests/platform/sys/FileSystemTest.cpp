#include "platform/sys/FileSystem.h"
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"

#include <gtest/gtest.h>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

namespace {

int32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (mo << 5) | d);
  const uint32_t time = static_cast<uint32_t>((h << 11) | (mi << 5) | (s / 2));
  return static_cast<int32_t>((date << 16) | time);
}

// The attributes every target keeps exactly. (Wine, unlike Windows, reports the
// archive bit on every file; the emulation's own archive handling is tested apart.)
constexpr uint32_t kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY;

} // namespace

TEST(FileSystem, FoldersAndExistence) {
  ScopedMachine m("fs-folders");
  const std::string deep = m.Path("a\\b\\c");
  EXPECT_FALSE(DirectoryExists(deep));
  EXPECT_FALSE(CreateDirectoryA(deep)); // parents missing
  EXPECT_TRUE(ForceDirectories(deep + "\\"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep)); // already there
  EXPECT_FALSE(CreateDirectoryA(deep));
  EXPECT_FALSE(FileExists(deep));
  EXPECT_FALSE(ForceDirectories(""));

  const std::string file = m.Path("a\\f.txt");
  WriteFile(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(ForceDirectories(file + "\\sub")); // a file stands in the way
  EXPECT_EQ(GetFileSize(file), 1);
  EXPECT_EQ(GetFileSize(m.Path("a")), -1);
  EXPECT_EQ(GetFileSize(m.Path("none")), -1);

  EXPECT_FALSE(RemoveDirectoryA(m.Path("a\\b"))); // not empty
  EXPECT_TRUE(RemoveDirectoryA(deep));
  EXPECT_FALSE(DeleteFileA(m.Path("a\\b"))); // a folder is no file
  EXPECT_TRUE(DeleteFileA(file));
  EXPECT_FALSE(DeleteFileA(file));
  EXPECT_FALSE(FileExists(file));
}

TEST(FileSystem, CopyAndMove) {
  ScopedMachine m("fs-copy");
  const std::string a = m.Path("a.txt"), b = m.Path("b.txt"), c = m.Path("c.txt");
  WriteFile(a, "alpha");
  ASSERT_TRUE(FileSetDate(a, Dos(2001, 2, 3, 4, 5, 6)));
  ASSERT_TRUE(SetFileAttributesA(a, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(CopyFileA(a, b, true));
  EXPECT_EQ(ReadFile(b), "alpha");
  EXPECT_EQ(FileAge(b), Dos(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(GetFileAttributesA(b) & kKept, FILE_ATTRIBUTE_HIDDEN);
  WriteFile(c, "old");
  EXPECT_FALSE(CopyFileA(a, c, true));
  EXPECT_EQ(ReadFile(c), "old");
  EXPECT_TRUE(CopyFileA(a, c, false));
  EXPECT_EQ(ReadFile(c), "alpha");
  EXPECT_FALSE(CopyFileA(m.Path("none"), c, false));

  EXPECT_TRUE(DeleteFileA(c));

  EXPECT_FALSE(MoveFileA(a, b)); // the target exists
  EXPECT_TRUE(MoveFileA(a, c));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFile(c), "alpha");
  EXPECT_EQ(GetFileAttributesA(c) & kKept, FILE_ATTRIBUTE_HIDDEN); // attributes travel along
}

TEST(FileSystem, AttributesRoundTrip) {
  ScopedMachine m("fs-attrs");
  const std::string f = m.Path("f.dat");
  WriteFile(f, "1");
  EXPECT_EQ(GetFileAttributesA(f) & kKept, 0u);
  EXPECT_EQ(GetFileAttributesA(m.Path("missing")), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetFileAttributesA(m.Path("missing"), FILE_ATTRIBUTE_HIDDEN));
  const uint32_t values[] = {
      FILE_ATTRIBUTE_READONLY,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
          FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_NORMAL,
      // Attributes from a Unix-made archive carry the host mode in the high half.
      0x81A40000u | FILE_ATTRIBUTE_HIDDEN,
  };
  for (uint32_t v : values) {
    ASSERT_TRUE(SetFileAttributesA(f, v));
    EXPECT_EQ(GetFileAttributesA(f) & kKept, v & kKept) << std::hex << v;
  }

  const std::string d = m.Path("dir");
  ASSERT_TRUE(CreateDirectoryA(d));
  EXPECT_EQ(GetFileAttributesA(d) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(SetFileAttributesA(d, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA(d) & kKept, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  // A read-only folder still takes new files, as on Windows.
  ASSERT_TRUE(SetFileAttributesA(d, FILE_ATTRIBUTE_READONLY));
  EXPECT_NO_THROW(WriteFile(d + "\\inside.txt", "ok"));
  ASSERT_TRUE(SetFileAttributesA(d, 0));
  ASSERT_TRUE(SetFileAttributesA(f, 0));
}

TEST(FileSystem, LastWriteTimes) {
  ScopedMachine m("fs-times");
  const std::string f = m.Path("t.bin");
  WriteFile(f, "t");
  EXPECT_EQ(FileAge(m.Path("missing")), -1);
  EXPECT_EQ(FileAge(m.Dir()), -1);
  TDateTime t = 0;
  EXPECT_FALSE(FileAgeDateTime(m.Path("missing"), t));

  // Edge values of the DOS range and a summer and winter date (local time, so
  // a daylight-saving zone shows up here).
  const int32_t values[] = {Dos(1980, 1, 1, 0, 0, 0), Dos(1999, 12, 31, 23, 59, 58),
                            Dos(2024, 7, 1, 12, 30, 2), Dos(2024, 1, 15, 8, 0, 0),
                            Dos(2099, 12, 31, 23, 59, 58)};
  for (int32_t v : values) {
    ASSERT_TRUE(FileSetDate(f, v)) << std::hex << v;
    EXPECT_EQ(FileAge(f), v) << std::hex << v;
    ASSERT_TRUE(FileAgeDateTime(f, t));
    EXPECT_DOUBLE_EQ(t, FileDateToDateTime(v));
  }
  EXPECT_FALSE(FileSetDate(f, Dos(2000, 13, 1, 0, 0, 0)));
  EXPECT_FALSE(FileSetDate(m.Path("missing"), Dos(2000, 1, 1, 0, 0, 0)));

  // Through an open stream, as extraction sets the time of a written file.
  {
    TFileStream s(f, fmOpenWrite | fmShareDenyNone);
    ASSERT_TRUE(s.SetLastWriteTime(Dos(2010, 6, 7, 8, 9, 10)));
    EXPECT_FALSE(s.SetLastWriteTime(0));
  }
  EXPECT_EQ(FileAge(f), Dos(2010, 6, 7, 8, 9, 10));
  TFileStream r(f, fmOpenRead | fmShareDenyWrite);
  EXPECT_DOUBLE_EQ(r.LastWriteTime(), FileDateToDateTime(Dos(2010, 6, 7, 8, 9, 10)));
}

TEST(FileSystem, CurrentAndTempFolders) {
  ScopedMachine m("fs-cwd");
  const std::string old = GetCurrentDir();
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(SetCurrentDir(m.Dir()));
  EXPECT_EQ(UpperCase(GetCurrentDir()), UpperCase(m.Dir()));
  WriteFile("rel.txt", "relative");
  EXPECT_EQ(ReadFile(m.Path("rel.txt")), "relative");
  EXPECT_FALSE(SetCurrentDir(m.Path("nowhere")));
  ASSERT_TRUE(SetCurrentDir(old));

  const std::string temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(DirectoryExists(temp));
}

TEST(FileSystem, FixedDriveOfTheMachine) {
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
  std::string label = "x";
  EXPECT_TRUE(GetVolumeLabel("C:\\", label));
  EXPECT_FALSE(GetVolumeLabel("Q:\\", label));
}

// Folder creation walks the levels of a path in a loop: a deep path is made level by
// level, and tens of thousands of separators (a crafted archive) cost no stack.
TEST(FileSystem, ForceDirectoriesIsIterative) {
  ScopedMachine m("force-deep");
  std::string deep = m.Dir();
  for (int i = 0; i < 40; ++i)
    deep += "\\d";
  ASSERT_TRUE(ForceDirectories(deep + "\\\\\\last\\"));
  EXPECT_TRUE(DirectoryExists(deep + "\\last"));
  EXPECT_TRUE(ForceDirectories(deep)); // already there
  std::string slashes = m.Dir() + "\\s" + std::string(60000, '\\') + "t";
  EXPECT_TRUE(ForceDirectories(slashes));
  EXPECT_TRUE(DirectoryExists(m.Path("s\\t")));
}
