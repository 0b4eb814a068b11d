/*
 * Checks file streams, memory streams, string lists and the Assign error of persistent objects.
 * Streams share one model: a position that reads, writes and seeks move, Read and Write that
 * return how much they did, and ReadBuffer and WriteBuffer for exact amounts. File streams hold
 * their file until they are destroyed, so inner scopes decide when a file can be read back,
 * reopened or deleted.
 */
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

namespace {

// The exception type is named by the caller and the callable's type is deduced. Other exceptions
// pass through, and the fixed text at the end keeps a missing exception apart from an empty
// message.
template <typename E, typename F> std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "<no exception>";
}

} // namespace

TEST(FileStream, CreateWriteSeekRead) {
  ScopedMachine m("stream-basic");
  const std::string name = m.Path("data.bin");
  {
    TFileStream f(name, fmCreate);
    EXPECT_TRUE(f.WritesAllowed());
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Position(), 11);
    // Seek returns the new position counted from the start: 11 - 5 = 6, where world begins.
    EXPECT_EQ(f.Seek(-5, soFromEnd), 6);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.Seek(0, soFromBeginning), 0);
    f.WriteBuffer("J", 1);
    // Writing J moved the position to 1, and two more make 3. The size stays 11 because the write
    // replaced a byte instead of inserting one.
    EXPECT_EQ(f.Seek(2, soFromCurrent), 3);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_TRUE(f.FlushToDisk());
  }
  EXPECT_EQ(ReadFile(name), "Jello world");
  // fmCreate replaces an existing file.
  { TFileStream f(name, fmCreate); }
  // Creating the file again emptied it, though nothing was written.
  EXPECT_EQ(sys::GetFileSize(name), 0);
}

TEST(FileStream, OpenModesAndShortReads) {
  ScopedMachine m("stream-modes");
  const std::string name = m.Path("t.txt");
  WriteFile(name, "abcdef");
  {
    TFileStream r(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_FALSE(r.WritesAllowed());
    // A stream opened for reading reports 0 bytes written instead of raising.
    EXPECT_EQ(r.Write("x", 1), 0);
    char buf[16];
    EXPECT_EQ(r.Read(buf, 16), 6); // short read at the end
    EXPECT_EQ(r.Read(buf, 16), 0);
    // At the end of the file Read just returns 0, but ReadBuffer must deliver the full count and
    // raises.
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
    EXPECT_EQ(MessageOf<EReadError>([&] { r.ReadBuffer(buf, 1); }), "Stream read error");
  }
  {
    TFileStream w(name, fmOpenWrite | fmShareDenyNone);
    EXPECT_TRUE(w.WritesAllowed());
    w.Seek(0, soFromEnd);
    w.WriteBuffer("gh", 2);
  }
  {
    TFileStream rw(name, fmOpenReadWrite);
    char c;
    // The append above made the file eight bytes long, so offset 7 is its last byte, the h.
    rw.Seek(7, soFromBeginning);
    rw.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'h');
    rw.Seek(0, soFromBeginning);
    rw.WriteBuffer("A", 1);
  }
  EXPECT_EQ(ReadFile(name), "Abcdefgh");
}

TEST(FileStream, ErrorsNameTheWindowsPath) {
  ScopedMachine m("stream-errors");
  const std::string missing = m.Path("missing.zip");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
            "Cannot open file " + missing);
  const std::string noFolder = m.Path("no\\such\\dir\\new.zip");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(noFolder, fmCreate); }),
            "Cannot create file " + noFolder);
  // A folder is not a file.
  EXPECT_THROW(TFileStream(m.Dir(), fmOpenRead), EFOpenError);
  // The folder exists, yet each mode raises its own class: the open error for reading, the create
  // error for creating.
  EXPECT_THROW(TFileStream(m.Dir(), fmCreate), EFCreateError);
  // Both derive from the stream error class.
  EXPECT_THROW(TFileStream(missing, fmOpenReadWrite), EStreamError);
}

TEST(FileStream, SharingRules) {
  ScopedMachine m("stream-share");
  const std::string name = m.Path("shared.zip");
  WriteFile(name, "zip");
  struct Case {
    uint16_t First, Second;
    bool Allowed;
  };
  const Case cases[] = {
      // A reader that denies writing admits other readers, but no writer.
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      // A writer open lets no one deny writing.
      {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
      {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
      // Exclusive (and the compatibility mode) admit nobody.
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyNone, fmCreate, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.First << " then " << c.Second);
    // Stays open while the second stream is tried and closes at the end of the round, so every row
    // starts with a free file.
    TFileStream first(name, c.First);
    bool allowed = true;
    try {
      TFileStream second(name, c.Second);
    } catch (const EStreamError&) {
      allowed = false;
    }
    EXPECT_EQ(allowed, c.Allowed);
  }
  // Once closed, the file is free again; open files cannot be deleted.
  {
    TFileStream held(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_FALSE(sys::DeleteFileA(name));
  }
  // The unnamed stream closes at the end of the statement, which leaves the file free for the
  // deletion below.
  EXPECT_NO_THROW(TFileStream(name, fmOpenReadWrite));
  EXPECT_TRUE(sys::DeleteFileA(name));
  // A file just created is held as firmly as one opened.
  const std::string fresh = m.Path("fresh.bin");
  {
    TFileStream created(fresh, fmCreate);
    EXPECT_FALSE(sys::DeleteFileA(fresh));
    EXPECT_THROW(TFileStream(fresh, fmOpenRead | fmShareDenyNone), EStreamError);
  }
  EXPECT_TRUE(sys::DeleteFileA(fresh));
}

TEST(MemoryStream, ReadWriteSeekAndGrow) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Size(), 3);
  s.Seek(5, soFromBeginning); // writing past the end zero-fills the gap
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 6);
  // The length is given because the text holds two zero bytes, at offsets 3 and 4, where a plain
  // literal would end.
  EXPECT_EQ(std::string(s.Data().begin(), s.Data().end()), std::string("abc\0\0z", 6));
  s.SetPosition(1);
  char buf[10];
  // From position 1 of 6 bytes only 5 are left, so the request for 10 is cut short.
  EXPECT_EQ(s.Read(buf, 10), 5);
  EXPECT_EQ(s.Read(buf, 10), 0);
  EXPECT_EQ(s.Seek(-2, soFromEnd), 4);
  // At position 4 only two bytes remain, one fewer than asked for.
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  // A negative position is accepted, but from there reads and writes move 0 bytes.
  s.SetPosition(-1);
  EXPECT_EQ(s.Read(buf, 1), 0);
  EXPECT_EQ(s.Write("x", 1), 0);
}

TEST(StringList, LineEnds) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // CR LF, a lone LF and a lone CR each end a line. An end after the last line adds no empty one,
  // so two CR LF pairs alone give two empty lines, not three.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}}, // LF CR is two line ends
      {"\r\n\r\n", {"", ""}},
      {"  x  \r\n\ty", {"  x  ", "\ty"}},             // nothing is trimmed
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}}, // a zero byte ends the text
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetText(c.Text);
    EXPECT_EQ(list.Lines(), c.Lines) << testing::PrintToString(c.Text);
  }
  TStringList list;
  list.SetText("x\ny");
  // Text ends every line with CR LF, the last one too, so it need not equal what SetText was
  // given.
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringList, LoadFromFile) {
  ScopedMachine m("stringlist");
  const std::string name = m.Path("autorun1.inf");
  WriteFile(name, std::string("[Setup]\r\nAppName=Demo\nLast\r", 26));
  TStringList list;
  list.Add("old");
  // Loading replaces the list, so the old entry must not show up among the lines.
  list.LoadFromFile(name);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"[Setup]", "AppName=Demo", "Last"}));
  EXPECT_THROW(list.LoadFromFile(m.Path("absent.inf")), EFOpenError);
}

namespace {
// Two classes with nothing in common but their base, and without an Assign of their own, so the
// base's refusal is what runs.
class TThing : public TPersistent {
public:
  const char* ClassName() const noexcept override { return "TThing"; }
};
class TOther : public TPersistent {
public:
  const char* ClassName() const noexcept override { return "TOther"; }
};
} // namespace

TEST(Persistent, AssignOfUnrelatedClassFails) {
  TThing thing;
  TOther other;
  // The message names the source first and the target second, using what ClassName returns for
  // each.
  EXPECT_EQ(MessageOf<EConvertError>([&] { thing.Assign(other); }),
            "Cannot assign a TOther to a TThing");
}
