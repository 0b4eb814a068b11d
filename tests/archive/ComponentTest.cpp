// The component's surface: defaults, setters, accessors, comments on demand, the
// default disk handler and part requests.
#include "ZipFixture.h"
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zipfixture;
using testing_support::ScopedMachine;

namespace {

// Answers dialogs from queues and records what was shown.
class TScriptedUi : public sys::TUiHooks {
public:
  // Registers itself as the process-wide dialog handler. The destructor sets none rather than the
  // previous one, so after a nested instance ends no hooks are installed.
  TScriptedUi() { sys::SetUiHooks(this); }
  ~TScriptedUi() override { sys::SetUiHooks(nullptr); }
  // An empty queue answers Cancel, so a dialog that the test did not script takes the refusal path
  // instead of blocking.
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    Shown.push_back(text);
    Captions.push_back(caption);
    Flags = flags;
    return Answers.empty() ? sys::IDCANCEL : Pop(Answers);
  }
  bool OpenFileDialog(const std::string& title, const std::string& filter,
                      const std::string& initialDir, std::string& chosen) override {
    // Title, filter and start folder are joined into one entry. The filter contains bars itself,
    // so the start folder is found after the last one.
    Shown.push_back(title + "|" + filter + "|" + initialDir);
    if (Paths.empty()) return false;
    chosen = Paths.front();
    Paths.pop_front();
    return true;
  }
  bool SelectDirectory(const std::string& startDir, std::string& chosen) override {
    Shown.push_back(startDir);
    if (Paths.empty()) return false;
    chosen = Paths.front();
    Paths.pop_front();
    return true;
  }
  void SetCursor(sys::TCursorKind kind) override { Cursors.push_back(kind); }

  // The queue must not be empty; the caller checks that first.
  static int32_t Pop(std::deque<int32_t>& q) {
    const int32_t v = q.front();
    q.pop_front();
    return v;
  }
  std::deque<int32_t> Answers;
  std::deque<std::string> Paths;
  std::vector<std::string> Shown, Captions;
  std::vector<sys::TCursorKind> Cursors;
  uint32_t Flags = 0;
};

// Turns a thrown Exception into "Class: message", so one comparison checks both type and text.
// Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

class Component : public ::testing::Test {
protected:
  // Writes the bytes into the test machine's folder and returns the full path, ready for
  // SetZipName.
  std::string Put(const std::string& name, const Bytes& data) {
    const std::string path = Machine.Path(name);
    testing_support::WriteFile(path, std::string(data.begin(), data.end()));
    return path;
  }
  // Declared before Ui, so the machine is set up first and torn down last.
  ScopedMachine Machine{"archive-component"};
  TScriptedUi Ui;
};

Entry Make(const std::string& name, const std::string& data, const std::string& comment = "") {
  Entry e;
  e.Name = name;
  e.Data = data;
  e.Comment = comment;
  return e;
}

} // namespace

TEST_F(Component, DefaultsAfterCreation) {
  TUnZip u;
  EXPECT_EQ(u.ThisVersion(), 221);
  EXPECT_EQ(u.SortMode, ByNone);
  EXPECT_EQ(u.OverwriteMode, Prompt);
  EXPECT_EQ(u.IncompleteZipMode, izAssumeMulti);
  EXPECT_TRUE(u.DoProcessMessages && u.RetainAttributes && u.CheckDiskLabels());
  EXPECT_FALSE(u.DoAll || u.RecreateDirs || u.KeepZipOpen || u.ReplaceReadOnly ||
               u.FlushFilesOnClose);
  EXPECT_EQ(u.BufferSize, 131072);
  EXPECT_EQ(u.DiskCount, 1);
  EXPECT_EQ(u.Count(), 0);
  EXPECT_TRUE(static_cast<bool>(u.OnGetNextDisk));
  // The second constructor argument selects design mode, in which the default disk handler is not
  // installed.
  EXPECT_FALSE(static_cast<bool>(TUnZip(nullptr, true).OnGetNextDisk)); // design mode
  // The setter accepts a value and ignores it: the version stays 221.
  u.SetThisVersion(5);
  EXPECT_EQ(u.ThisVersion(), 221);
}

TEST_F(Component, FolderPropertiesNormaliseTheirBackslash) {
  TUnZip u;
  // The destination folder loses its trailing backslash, even for a drive root, where "C:\"
  // becomes "C:". The root folder works the other way round and gains one, unless it is empty.
  struct Case {
    const char *In, *DestDir;
  } dest[] = {{"C:\\Out\\", "C:\\Out"}, {"C:\\", "C:"}, {"", ""}, {"rel", "rel"}};
  for (const auto& c : dest) {
    u.SetDestDir(c.In);
    EXPECT_EQ(u.DestDir(), c.DestDir) << c.In;
  }
  u.SetRootDir("docs");
  EXPECT_EQ(u.RootDir(), "docs\\");
  u.SetRootDir("");
  EXPECT_EQ(u.RootDir(), "");

  u.SetDestDir("C:\\Keep");
  // "?" asks the user for a folder. No path is queued here, so the dialog is cancelled, and the
  // old folder must survive the exception.
  EXPECT_EQ(MessageOf([&] { u.SetDestDir("?"); }),
            "EUserCanceled: User canceled Set Desination Directory");
  EXPECT_EQ(u.DestDir(), "C:\\Keep");
  Ui.Paths.push_back("C:\\Chosen\\");
  u.SetDestDir("?");
  EXPECT_EQ(u.DestDir(), "C:\\Chosen");
}

TEST_F(Component, ZipNameDialogAndDirectoryForgetting) {
  const std::string path = Put("names.zip", Build({Make("a", "1"), Make("b", "2")}));
  TUnZip u;
  u.SetZipName(path);
  u.ReadZip();
  ASSERT_EQ(u.Count(), 2);
  u.SetZipName(UpperCase(path)); // same name in other letters: kept
  EXPECT_EQ(u.Count(), 2);
  // A file name of "?" opens the file dialog, starting in the folder given in front of it.
  // Cancelling keeps both the name and the directory that was read.
  EXPECT_EQ(MessageOf([&] { u.SetZipName(Machine.Path("?")); }),
            "EUserCanceled: User canceled setting zip file name.");
  EXPECT_EQ(Ui.Shown.back(),
            "Open a Zip File|Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files "
            "(*.JAR)|*.jar|All Files (*.*)|*.*|" +
                Machine.Dir() + "\\");
  EXPECT_EQ(u.Count(), 2);
  // A really different name drops the entries, since they describe the previous archive.
  u.SetZipName(Machine.Path("other.zip"));
  EXPECT_EQ(u.Count(), 0);
  Ui.Paths.push_back(path);
  u.SetZipName("Q:\\nowhere\\?");
  EXPECT_EQ(Ui.Shown.back().substr(Ui.Shown.back().rfind('|') + 1), "C:\\");
  EXPECT_EQ(u.ZipName(), path);
}

TEST_F(Component, IndexedAccessorsCheckTheIndex) {
  TUnZip u;
  u.SetZipName(Put("three.zip", Build({Make("a", ""), Make("b", ""), Make("c", "")})));
  u.ReadZip();
  ASSERT_EQ(u.Count(), 3);
  EXPECT_EQ(u.FileName(2), "c");
  // The index equal to the count is the first invalid one; the error names the index that was
  // asked for.
  EXPECT_EQ(MessageOf([&] { u.FileName(3); }), "EListError: Index 3 is out of range");
  EXPECT_EQ(MessageOf([&] { u.FileName(-1); }), "EListError: Index -1 is out of range");
  EXPECT_EQ(MessageOf([&] { u.FileComment(3); }), "EListError: Index 3 is out of range");
}

TEST_F(Component, CommentsAreReadOnDemandAndChangesAreNoted) {
  TUnZip u;
  u.SetZipName(Put("c.zip", Build({Make("a", "1", "first comment"), Make("b", "2")}, "ZIPC")));
  u.ReadZip();
  // Reading the directory leaves the comment unset, which differs from an empty one. The accessor
  // fetches it from the archive on first use and closes the archive again.
  EXPECT_FALSE(u.Entry(0).FileComment.has_value());
  EXPECT_EQ(u.FileComment(0), "first comment");
  EXPECT_EQ(u.FileComment(1), "");
  EXPECT_EQ(u.ZipComment(), "ZIPC");
  EXPECT_EQ(u.ArchiveStream(), nullptr); // closed again
  EXPECT_FALSE(u.EndRecord().CommentsChanged);
  // Setting a comment to the value it already has is no change, so the flag stays false until a
  // different text arrives.
  u.SetFileComment(1, "");
  u.SetZipComment("ZIPC");
  EXPECT_FALSE(u.EndRecord().CommentsChanged);
  u.SetFileComment(1, "new");
  EXPECT_TRUE(u.EndRecord().CommentsChanged);
  EXPECT_EQ(u.FileComment(1), "new");
  u.SetZipComment("");
  EXPECT_EQ(u.ZipComment(), "");
}

TEST_F(Component, AssignCopiesSettingsAndHandlersButKeepsTheDirectory) {
  TUnZip a, b;
  b.SetZipName(Put("kept.zip", Build({Make("a", "1")})));
  b.ReadZip();
  a.SetZipName("C:\\elsewhere.zip");
  a.FlushFilesOnClose = true;
  a.SortMode = ByDate;
  a.FilesList().Add("*.txt");
  int called = 0;
  a.OnUnZipComplete = [&](TUnZip*, int32_t) { ++called; };
  // The name is copied but the entries are not: b reports the new archive name and still holds the
  // one entry it read from kept.zip.
  b.Assign(a);
  EXPECT_EQ(b.ZipName(), "C:\\elsewhere.zip");
  EXPECT_EQ(b.Count(), 1);
  EXPECT_TRUE(b.FlushFilesOnClose);
  EXPECT_EQ(b.SortMode, ByDate);
  EXPECT_EQ(b.FilesList().Count(), 1);
  // The copied handler still refers to the same counter, so calling it through b proves that
  // Assign took it over.
  b.OnUnZipComplete(&b, 0);
  EXPECT_EQ(called, 1);
  TZipHeaderInfo entry;
  // Only another component can be a source; a header record is refused with a conversion error.
  EXPECT_THROW(b.Assign(entry), EConvertError);
}

TEST_F(Component, DefaultDiskHandlerPromptsOrNamesNumberedParts) {
  TUnZip u;
  std::string name = "C:\\set.zip";
  // The part number replaces the extension, padded to three digits: 12 gives .012, while 1000
  // keeps all four. The name is changed in place, so the second call starts from set.012.
  u.OnGetNextDisk(&u, 12, name);
  EXPECT_EQ(name, "C:\\set.012");
  u.OnGetNextDisk(&u, 1000, name);
  EXPECT_EQ(name, "C:\\set.1000");

  u.SetDiskSetKind(dsRemovableDisks);
  // The first answer accepts disk 3 and leaves the name as it was. The second refuses disk 2,
  // which the handler reports by emptying the name.
  Ui.Answers = {sys::IDOK, sys::IDCANCEL};
  name = "A:\\set.zip";
  u.OnGetNextDisk(&u, 3, name);
  EXPECT_EQ(Ui.Shown.back(), "Please insert disk 3 of the multi-disk set.");
  EXPECT_EQ(Ui.Captions.back(), "");
  EXPECT_EQ(Ui.Flags, sys::MB_OKCANCEL);
  EXPECT_EQ(name, "A:\\set.zip");
  u.OnGetNextDisk(&u, 2, name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(Ui.Cursors.back(), sys::TCursorKind::crHourGlass);
}

TEST_F(Component, PartRequestsEndWhenRefusedOrTheFileIsMissing) {
  TUnZip u;
  u.SetZipName(Machine.Path("set.zip"));
  u.SetDiskSetKind(dsNumberedParts);
  // The handler names set.002, which does not exist yet, and a missing part ends like a refusal by
  // the user.
  EXPECT_EQ(MessageOf([&] { u.OpenPart(2); }), "EUserCanceled: User canceled loading new disk.");
  Put("set.002", Bytes(10, 1));
  TLFNFileStream* s = u.OpenPart(2);
  ASSERT_NE(s, nullptr);
  // CurrentDisk counts from zero, so part 2 is disk 1. Opening a part also changes the archive
  // name to that part.
  EXPECT_EQ(u.CurrentDisk, 1);
  EXPECT_EQ(u.ZipName(), Machine.Path("set.002"));
  // Without a handler nothing can supply the next part, so the request ends as cancelled.
  u.OnGetNextDisk = nullptr;
  EXPECT_THROW(u.OpenPart(3), EUserCanceled);
}

TEST_F(Component, ScanProcessesMessagesWhileItSearchesAndTheCursorEndsAsDefault) {
  // Created after the fixture's Ui, so this instance takes over as the active handler for the rest
  // of the test.
  struct TCountingUi : TScriptedUi {
    void ProcessMessages() override { ++Processed; }
    int Processed = 0;
  } ui;
  // The filler byte 0x11 cannot start a zip signature, which begins with "P", so it only makes the
  // search longer.
  Bytes zip = Build({Make("late", "x")}, "", Signatures(), Bytes(102400, 0x11));
  const std::string path = Put("late.zip", zip);
  for (bool process : {true, false}) {
    ui.Processed = 0;
    TUnZip u;
    u.DoProcessMessages = process;
    u.SetZipName(path);
    u.ReadZip();
    ASSERT_EQ(u.Count(), 1);
    EXPECT_EQ(ui.Processed, process ? 10 : 0); // every 10,240 bytes of the 102,400
    EXPECT_EQ(ui.Cursors.front(), sys::TCursorKind::crHourGlass);
    // The list keeps growing over both rounds; its last element shows that the cursor was put back
    // after the latest read.
    EXPECT_EQ(ui.Cursors.back(), sys::TCursorKind::crDefault);
  }
}

TEST_F(Component, FileStreamsFlushToDiskOnlyWhenTheyWrite) {
  const std::string path = Machine.Path("flush.bin");
  // The order matters: fmCreate makes the file that the later modes open. Flushing is requested
  // for all four, but a stream opened only for reading has nothing to flush and turns it off.
  struct Case {
    uint16_t Mode;
    bool Flush;
  } cases[] = {{fmCreate, true},
               {fmOpenWrite, true},
               {fmOpenReadWrite, true},
               {fmOpenRead | fmShareDenyWrite, false}};
  for (const Case& c : cases) {
    TLFNFileStream s(path, c.Mode, true, 4096);
    EXPECT_EQ(s.FlushOnDestroy, c.Flush) << c.Mode;
    if (c.Mode != (fmOpenRead | fmShareDenyWrite)) {
      EXPECT_EQ(s.Write("abc", 3), 3);
    }
  }
  // Each stream was destroyed at the end of its round, so its buffered bytes are in the file.
  // Every write started at offset 0, so the text is still "abc" and has not grown.
  EXPECT_EQ(testing_support::ReadFile(path), "abc");
  TLFNFileStream off(path, fmCreate, false, 4096);
  EXPECT_FALSE(off.FlushOnDestroy);
}
