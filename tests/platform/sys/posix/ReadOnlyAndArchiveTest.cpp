// Windows' read-only and archive rules as the emulated machine keeps them. (Wine run
// by a privileged user cannot show these, so they are checked on the emulation only.)
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ReadHostText;
using testing_support::WriteHostText;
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

// The attribute store is a journal: each change appends a line, a later process reads the
// last word for each file, a line cut short by a crash is ignored, and superseded lines
// are compacted away.
TEST(Archive, StoreKeepsEveryChangeAcrossProcessesAndCrashes) {
  ScopedMachine m("journal");
  const std::string store = m.HostRoot() + "/attributes.txt";
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string f = m.Path("f" + std::to_string(i));
    WriteFile(f, "x");
    ASSERT_TRUE(SetFileAttributesA(f, i % 2 ? uint32_t{FILE_ATTRIBUTE_HIDDEN} : 0u));
  }
  // Change half of them again: the store now holds superseded lines.
  for (int i = 0; i < kFiles; i += 2)
    ASSERT_TRUE(SetFileAttributesA(m.Path("f" + std::to_string(i)), FILE_ATTRIBUTE_SYSTEM));
  // A writer that died in the middle of a line.
  WriteHostText(store, ReadHostText(store) + "2 12345 " + m.HostRoot() + "/drive_c/half");
  ResetMachine(); // as another process sees it
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(GetFileAttributesA(m.Path("f" + std::to_string(i))),
              uint32_t{i % 2 ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_SYSTEM})
        << i;
  // The next change after the torn line is kept whole.
  ASSERT_TRUE(SetFileAttributesA(m.Path("f1"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  ResetMachine();
  EXPECT_EQ(GetFileAttributesA(m.Path("f1")), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(m.Path("f3")), FILE_ATTRIBUTE_HIDDEN);
  const std::string text = ReadHostText(store);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 2 * kFiles + 256);
}
