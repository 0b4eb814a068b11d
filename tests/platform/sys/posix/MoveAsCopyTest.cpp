// Moving a file in place of copying it and deleting the original: the result must be the
// one the copy and the deletion give, and where either of them would fail the move is
// declined with nothing changed.
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

namespace {

constexpr int32_t kDate =
    static_cast<int32_t>((((2003 - 1980) << 9 | 4 << 5 | 5) << 16) | (6 << 11 | 7 << 5 | 4));
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

// A file with given contents, last-write time and attributes.
void MakeFile(const std::string& path, const std::string& content, uint32_t attrs) {
  WriteFile(path, content);
  ASSERT_TRUE(FileSetDate(path, kDate));
  ASSERT_TRUE(SetFileAttributesA(path, attrs));
}

} // namespace

TEST(MoveFileAsCopy, LeavesWhatACopyAndADeletionLeave) {
  ScopedMachine m("move-as-copy");
  struct Case {
    uint32_t Source, Target; // kNoTarget: no file at the target
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, kNoTarget},
      {FILE_ATTRIBUTE_NORMAL, kNoTarget},
      {FILE_ATTRIBUTE_HIDDEN, kNoTarget},
      {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, kNoTarget},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "case " << n << std::hex << " source " << c.Source << " target " << c.Target);
    // Two twins: one copied and deleted, one moved.
    const std::string tag = std::to_string(n++);
    const std::string copied = m.Path("c" + tag), moved = m.Path("m" + tag);
    const std::string copiedTo = m.Path("ct" + tag), movedTo = m.Path("mt" + tag);
    MakeFile(copied, "data " + tag, c.Source);
    MakeFile(moved, "data " + tag, c.Source);
    if (c.Target != kNoTarget) {
      MakeFile(copiedTo, "older", c.Target);
      MakeFile(movedTo, "older", c.Target);
    }
    ASSERT_TRUE(CopyFileA(copied, copiedTo, false));
    ASSERT_TRUE(DeleteFileA(copied));
    ASSERT_TRUE(MoveFileAsCopyA(moved, movedTo));

    EXPECT_FALSE(FileExists(moved));
    EXPECT_EQ(ReadFile(movedTo), "data " + tag);
    EXPECT_EQ(GetFileAttributesA(movedTo), GetFileAttributesA(copiedTo));
    EXPECT_EQ(FileAge(movedTo), kDate);
    EXPECT_EQ(FileAge(movedTo), FileAge(copiedTo));
    // A later file under the old name starts with the attributes of a new file.
    WriteFile(copied, "new");
    WriteFile(moved, "new");
    EXPECT_EQ(GetFileAttributesA(moved), GetFileAttributesA(copied));
    // And so another process sees it all.
    ResetMachine();
    EXPECT_EQ(GetFileAttributesA(movedTo), GetFileAttributesA(copiedTo));
    EXPECT_EQ(GetFileAttributesA(moved), GetFileAttributesA(copied));
  }
}

TEST(MoveFileAsCopy, DeclinesWhereTheCopyOrTheDeletionWouldFail) {
  ScopedMachine m("move-as-copy-declined");
  const std::string source = m.Path("source.bin"), target = m.Path("target.bin");
  struct Case {
    const char* What;
    uint32_t Source, Target; // attributes; kNoTarget: no file at the target
    bool OpenSource, OpenTarget, SameFile;
  } cases[] = {
      {"read-only source (its deletion fails)", FILE_ATTRIBUTE_READONLY, kNoTarget, false, false,
       false},
      {"read-only target (the copy fails)", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY, false,
       false, false},
      {"source open", FILE_ATTRIBUTE_ARCHIVE, kNoTarget, true, false, false},
      {"target open", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, false, true, false},
      {"the source itself as the target", FILE_ATTRIBUTE_ARCHIVE, kNoTarget, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    MakeFile(source, "source", c.Source);
    if (c.Target != kNoTarget) MakeFile(target, "target", c.Target);
    {
      std::unique_ptr<TFileStream> open;
      if (c.OpenSource) open = std::make_unique<TFileStream>(source, fmOpenRead);
      if (c.OpenTarget) open = std::make_unique<TFileStream>(target, fmOpenRead);
      EXPECT_FALSE(MoveFileAsCopyA(source, c.SameFile ? m.Path("SOURCE.BIN") : target));
    }
    EXPECT_EQ(ReadFile(source), "source");
    EXPECT_EQ(GetFileAttributesA(source), c.Source);
    if (c.Target != kNoTarget) {
      EXPECT_EQ(ReadFile(target), "target");
      EXPECT_EQ(GetFileAttributesA(target), c.Target);
    } else if (!c.SameFile) {
      EXPECT_FALSE(FileExists(target));
    }
    ASSERT_TRUE(SetFileAttributesA(source, FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(DeleteFileA(source));
    if (FileExists(target)) {
      ASSERT_TRUE(SetFileAttributesA(target, FILE_ATTRIBUTE_ARCHIVE));
      ASSERT_TRUE(DeleteFileA(target));
    }
  }
  // Nothing to move.
  EXPECT_FALSE(MoveFileAsCopyA(source, target));
  EXPECT_FALSE(FileExists(target));
}
