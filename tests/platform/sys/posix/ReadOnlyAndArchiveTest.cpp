// Windows' read-only and archive rules as the emulated machine keeps them. (Wine run
// by a privileged user cannot show these, so they are checked on the emulation only.)
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

TEST(ReadOnly, FilesRefuseWritingReplacingAndDeleting) {
  ScopedMachine m("readonly");
  const std::string name = m.Path("ro.txt"), other = m.Path("other.txt");
  WriteFile(name, "keep");
  WriteFile(other, "other");
  ASSERT_TRUE(SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(TFileStream(name, fmOpenWrite), EFOpenError);
  EXPECT_THROW(TFileStream(name, fmOpenReadWrite), EFOpenError);
  EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
  EXPECT_FALSE(CopyFileA(other, name, false));
  EXPECT_FALSE(DeleteFileA(name));
  EXPECT_FALSE(FileSetDate(name, 0x00210000));
  EXPECT_EQ(ReadFile(name), "keep"); // reading is fine
  // A read-only file can still be renamed, and the attribute goes along.
  EXPECT_TRUE(MoveFileA(name, m.Path("moved.txt")));
  EXPECT_EQ(GetFileAttributesA(m.Path("moved.txt")), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(m.Path("moved.txt"), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(DeleteFileA(m.Path("moved.txt")));
}

TEST(Archive, ReadsBackExactlyAsSet) {
  ScopedMachine m("archive");
  const std::string f = m.Path("f.dat");
  WriteFile(f, "1");
  EXPECT_EQ(GetFileAttributesA(f), FILE_ATTRIBUTE_ARCHIVE); // a new file
  struct Case {
    uint32_t Set, Read;
  } cases[] = {
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {0, FILE_ATTRIBUTE_NORMAL}, // nothing set reads back as "normal"
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {0x81A40000u | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE}, // host mode bits ignored
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFileAttributesA(f, c.Set));
    EXPECT_EQ(GetFileAttributesA(f), c.Read) << std::hex << c.Set;
  }
  // A copy is marked for backup.
  ASSERT_TRUE(SetFileAttributesA(f, FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(CopyFileA(f, m.Path("copy.dat"), true));
  EXPECT_EQ(GetFileAttributesA(m.Path("copy.dat")), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}
