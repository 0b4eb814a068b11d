// The extract operation end to end on small archives made by the test writer: what is
// written where, the events in their order, and the conditions that skip an entry or
// end a run.
#include "TestZipWriter.h"
#include "archive/UnZip.h"
#include "codec/Crc32.h"
#include "codec/ZipCrypt.h"
#include "common/TestSupport.h"
#include "extract/ExtractRun.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using extract_test::BuildZip;
using extract_test::TTestEntry;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::WriteFile;

// Records every event as one line of text.
struct TEventLog {
  std::vector<std::string> Lines;
  void Attach(TUnZip& z) {
    z.OnStartUnZipInfo = [this](TUnZip*, int32_t n, int64_t total, bool&) {
      Lines.push_back("info " + std::to_string(n) + " " + std::to_string(total));
    };
    z.OnStartUnZip = [this](TUnZip*, int32_t i, std::string& name, bool&) {
      Lines.push_back("start " + std::to_string(i) + " " + ExtractFileName(name));
    };
    z.OnFilePercentDone = [this](TUnZip*, int32_t p) {
      Lines.push_back("file% " + std::to_string(p));
    };
    z.OnTotalPercentDone = [this](TUnZip*, int32_t p) {
      Lines.push_back("total% " + std::to_string(p));
    };
    z.OnEndUnZip = [this](TUnZip*, int32_t i, const std::string& name) {
      Lines.push_back("end " + std::to_string(i) + " " + ExtractFileName(name));
    };
    z.OnSkippingFile = [this](TUnZip*, TSkipReason r, const std::string& name, int32_t i, bool&) {
      Lines.push_back("skip " + std::to_string(static_cast<int>(r)) + " " + std::to_string(i) +
                      " " + name);
    };
    z.OnBadCRC = [this](TUnZip*, int32_t, int32_t, int32_t i) {
      Lines.push_back("badcrc " + std::to_string(i));
    };
    z.OnUnZipComplete = [this](TUnZip*, int32_t n) {
      Lines.push_back("complete " + std::to_string(n));
    };
  }
  bool Has(const std::string& line) const {
    for (const auto& l : Lines)
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : Lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

class UnZipRun : public ::testing::Test {
protected:
  ScopedMachine Machine{"extract-run"};
  std::unique_ptr<TUnZip> Zip = std::make_unique<TUnZip>();
  TEventLog Log;

  std::string Out(const std::string& rel = "") const {
    return Machine.Path("out") + (rel.empty() ? "" : "\\" + rel);
  }
  void Open(const std::vector<TTestEntry>& entries, const std::string& name = "a.zip") {
    WriteFile(Machine.Path(name), BuildZip(entries));
    Zip->SetZipName(Machine.Path(name));
    Zip->SetDestDir(Out());
    Zip->DoAll = true;
    Zip->OverwriteMode = Always;
    Zip->DoProcessMessages = false;
    Log.Attach(*Zip);
  }
};

TEST_F(UnZipRun, ExtractsFilesAndFoldersWithEventsInOrder) {
  Open({{"top.txt", "top level"}, {"docs/", ""}, {"docs/a.txt", "in docs"}, {"empty.bin", ""}});
  Zip->RecreateDirs = true;
  EXPECT_EQ(UnZip(*Zip), 4);
  EXPECT_EQ(ReadFile(Out("top.txt")), "top level");
  EXPECT_EQ(ReadFile(Out("docs\\a.txt")), "in docs");
  EXPECT_EQ(ReadFile(Out("empty.bin")), "");
  const std::vector<std::string> expect = {"info 3 16", "start 0 top.txt", "file% 100", "total% 56",
                                           "end 0 top.txt", "start 2 a.txt", "file% 100",
                                           "total% 100", "end 2 a.txt",
                                           // The empty entry: no percentage event.
                                           "start 3 empty.bin", "end 3 empty.bin", "complete 4"};
  EXPECT_EQ(Log.Lines, expect);
  EXPECT_EQ(Zip->FilesList().Count(), 0);
}

// The folder of the entry before is not looked at again, but a folder that went away
// between two entries is made again, as it would be for the first entry in it.
TEST_F(UnZipRun, FolderRemovedBetweenEntriesIsMadeAgain) {
  Open({{"docs/a.txt", "a"}, {"docs/b.txt", "b"}, {"docs/c.txt", "c"}});
  Zip->RecreateDirs = true;
  const auto logged = Zip->OnEndUnZip;
  Zip->OnEndUnZip = [&](TUnZip* z, int32_t i, const std::string& name) {
    logged(z, i, name);
    if (i == 0) {
      ASSERT_TRUE(sys::DeleteFileA(Out("docs\\a.txt")));
      ASSERT_TRUE(sys::RemoveDirectoryA(Out("docs")));
    }
  };
  EXPECT_EQ(UnZip(*Zip), 3);
  EXPECT_FALSE(sys::FileExists(Out("docs\\a.txt")));
  EXPECT_EQ(ReadFile(Out("docs\\b.txt")), "b");
  EXPECT_EQ(ReadFile(Out("docs\\c.txt")), "c");
  EXPECT_TRUE(Log.Starting("skip").empty());
}

TEST_F(UnZipRun, FoldersDroppedWithoutRecreateDirs) {
  Open({{"x/", ""}, {"x/y/f.txt", "f"}, {"g.txt", "g"}});
  EXPECT_EQ(UnZip(*Zip), 3); // the folder entry counts although nothing is created
  EXPECT_EQ(ReadFile(Out("f.txt")), "f");
  EXPECT_FALSE(sys::DirectoryExists(Out("x")));
}

TEST_F(UnZipRun, PercentagesRoundHalfToEven) {
  const struct {
    size_t A, B;
    std::vector<std::string> Totals;
  } cases[] = {{1, 7, {"total% 12", "total% 100"}}, {3, 5, {"total% 38", "total% 100"}}};
  for (const auto& c : cases) {
    Log.Lines.clear();
    Open({{"a", std::string(c.A, 'a')}, {"b", std::string(c.B, 'b')}},
         "p" + std::to_string(c.A) + ".zip");
    UnZip(*Zip);
    EXPECT_EQ(Log.Starting("total%"), c.Totals) << c.A << "+" << c.B;
  }
  // 65536 bytes come in two chunks.
  Log.Lines.clear();
  Open({{"big", std::string(65536, 'x')}}, "big.zip");
  UnZip(*Zip);
  EXPECT_EQ(Log.Starting("file%"), (std::vector<std::string>{"file% 50", "file% 100"}));
  EXPECT_EQ(Log.Starting("total%"), (std::vector<std::string>{"total% 50", "total% 100"}));
}

TEST_F(UnZipRun, EntryBiggerThanStatedFailsItsCrcAndIsDeleted) {
  TTestEntry e{"big.txt", std::string(40000, 'b')};
  e.UncompressedSize = 100;
  Open({e, {"ok.txt", "fine"}});
  EXPECT_EQ(UnZip(*Zip), 1);
  EXPECT_TRUE(Log.Has("badcrc 0"));
  EXPECT_FALSE(sys::FileExists(Out("big.txt")));
  EXPECT_EQ(ReadFile(Out("ok.txt")), "fine");
}

TEST_F(UnZipRun, TruncatedDataEndsTheRun) {
  // A stored entry whose data runs past the end of the archive.
  std::string zip = BuildZip({{"a.txt", "abcdef"}});
  // Raise the compressed size in the central header (offset 20 within it) to 6000.
  const size_t central = zip.find("PK\x01\x02");
  zip[central + 20] = static_cast<char>(6000 & 0xFF);
  zip[central + 21] = static_cast<char>(6000 >> 8);
  zip[central + 24] = zip[central + 20];
  zip[central + 25] = zip[central + 21];
  WriteFile(Machine.Path("p.zip"), zip);
  Zip->SetZipName(Machine.Path("p.zip"));
  Zip->SetDestDir(Out());
  Zip->DoAll = true;
  Log.Attach(*Zip);
  try {
    UnZip(*Zip);
    FAIL() << "no exception";
  } catch (const EFatalUnzipError& e) {
    EXPECT_EQ(e.Message(), "Premature end of file reached");
  }
  EXPECT_EQ(Log.Lines.back(), "complete 0");
}

TEST_F(UnZipRun, FoldersOutsideDestDirAreRefused) {
  Open({{"../up.txt", "u"},
        {"a/../../up2.txt", "u"},
        {"/abs/root.txt", "r"},
        {"C:/drive/d.txt", "d"},
        {"D:../rel.txt", "x"},
        {"ok/in.txt", "i"},
        {"x/.. /sneaky.txt", "s"},
        {"E:sub/z.txt", "z"},
        {"nul", "lost"},
        {"dev/COM1.txt", "port"},
        {"aux/x.txt", "x"}});
  Zip->RecreateDirs = true;
  EXPECT_EQ(UnZip(*Zip), 4);
  EXPECT_EQ(ReadFile(Out("sub\\z.txt")), "z"); // below DestDir, not beside it
  EXPECT_EQ(ReadFile(Out("abs\\root.txt")), "r");
  EXPECT_EQ(ReadFile(Out("drive\\d.txt")), "d");
  EXPECT_EQ(ReadFile(Out("ok\\in.txt")), "i");
  EXPECT_FALSE(sys::FileExists(Machine.Path("up.txt")));
  EXPECT_FALSE(sys::FileExists(Machine.Path("up2.txt")));
  EXPECT_FALSE(sys::FileExists(Machine.Path("rel.txt")));
  EXPECT_EQ(Log.Starting("skip 3").size(), 7u);
  EXPECT_TRUE(Log.Has("info 11 17"));

  // Without RecreateDirs the folder part is dropped and every file lands in DestDir.
  Log.Lines.clear();
  Zip->RecreateDirs = false;
  EXPECT_EQ(UnZip(*Zip), 9); // device names stay refused; "aux\\x.txt" is plain x.txt
  EXPECT_EQ(ReadFile(Out("up.txt")), "u");
  EXPECT_EQ(ReadFile(Out("sneaky.txt")), "s");
}

// Device names in any case, with any extension and trailing blanks, are refused; names
// that only look like them are plain files.
TEST_F(UnZipRun, DeviceNamesAreRefusedLookAlikesAreNot) {
  const char* devices[] = {"con", "Prn.txt", "AUX", "nul.tar.gz", "com1", "LPT9.log",
                           "conin$", "CONOUT$.x", "Con .txt"};
  const char* plain[] = {"com10", "lpt", "console.txt", "nulls", "comx.txt", "con_", "CONIN"};
  std::vector<TTestEntry> entries;
  for (const char* n : devices)
    entries.push_back({n, "device"});
  for (const char* n : plain)
    entries.push_back({n, "plain"});
  Open(entries);
  EXPECT_EQ(UnZip(*Zip), static_cast<int32_t>(std::size(plain)));
  for (const char* n : plain)
    EXPECT_EQ(ReadFile(Out(n)), "plain") << n;
  EXPECT_EQ(Log.Starting("skip 3").size(), std::size(devices));
}

TEST_F(UnZipRun, WrongPasswordAnsweredByTheRightOne) {
  TTestEntry e{"secret.txt", "classified"};
  e.Password = "right";
  TTestEntry d{"desc.txt", "with descriptor"};
  d.Password = "right";
  d.Descriptor = true;
  Open({e, d});
  Zip->Password = "wrong";
  int asked = 0;
  Zip->OnBadPassword = [&](TUnZip*, int32_t, std::string& pw) {
    ++asked;
    pw = "right";
  };
  EXPECT_EQ(UnZip(*Zip), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFile(Out("secret.txt")), "classified");
  EXPECT_EQ(ReadFile(Out("desc.txt")), "with descriptor");
  EXPECT_EQ(Zip->Password, "right");
}

// A wrong password that passes the one-byte header check by chance: the CRC verdict
// catches it, the handler is asked again, and the entry is extracted again from the start.
TEST_F(UnZipRun, WrongPasswordPassingTheCheckIsCaughtByTheCrc) {
  TTestEntry e{"lucky.txt", std::string(5000, 'L')};
  e.Password = "right";
  const std::string zip = BuildZip({e});
  // The encryption header follows the 30-byte local header and the name.
  const std::string header = zip.substr(30 + e.Name.size(), ENCRYPTION_HEADER_SIZE);
  const uint32_t crc =
      ~UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(e.Data.data()), e.Data.size());
  std::string lucky;
  for (int i = 0; lucky.empty() && i < 100000; ++i) {
    std::string candidate("w");
    candidate += std::to_string(i);
    uint8_t h[ENCRYPTION_HEADER_SIZE];
    std::copy(header.begin(), header.end(), h);
    TZipKeys keys;
    if (keys.CheckHeader(candidate, h) == (crc >> 24)) lucky = candidate;
  }
  ASSERT_FALSE(lucky.empty());
  Open({e});
  Zip->Password = lucky;
  std::vector<std::string> offered;
  Zip->OnBadPassword = [&](TUnZip*, int32_t, std::string& pw) {
    offered.push_back(pw);
    pw = "right";
  };
  EXPECT_EQ(UnZip(*Zip), 1);
  EXPECT_EQ(offered, std::vector<std::string>{lucky});
  EXPECT_EQ(ReadFile(Out("lucky.txt")), e.Data);
  EXPECT_TRUE(Log.Starting("skip").empty());
  // The retry counted its bytes again; the total stays capped at 100.
  EXPECT_EQ(Log.Starting("total%").back(), "total% 100");
}

// Only the two length fields of a local header are read; its signature, sizes and CRC
// may disagree with the directory.
TEST_F(UnZipRun, LocalHeaderFieldsOtherThanLengthsDoNotMatter) {
  std::string zip = BuildZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  for (size_t at : {size_t{0}, size_t{30 + 5 + 5}}) {
    zip[at] = 'X';                   // signature
    for (size_t k = 14; k < 26; ++k) // CRC and both sizes
      zip[at + k] = '\x7F';
  }
  WriteFile(Machine.Path("l.zip"), zip);
  Zip->SetZipName(Machine.Path("l.zip"));
  Zip->SetDestDir(Out());
  Zip->DoAll = true;
  Log.Attach(*Zip);
  EXPECT_EQ(UnZip(*Zip), 2);
  EXPECT_EQ(ReadFile(Out("a.txt")), "alpha");
  EXPECT_EQ(ReadFile(Out("b.txt")), "beta");
}

TEST_F(UnZipRun, PasswordRefusedSkipsTheEntry) {
  TTestEntry e{"secret.txt", "classified"};
  e.Password = "right";
  Open({e});
  Zip->Password = "wrong";
  Zip->OnBadPassword = [](TUnZip*, int32_t, std::string&) {}; // no new answer
  EXPECT_EQ(UnZip(*Zip), 0);
  EXPECT_TRUE(Log.Has("skip 0 0 secret.txt"));
  EXPECT_FALSE(sys::FileExists(Out("secret.txt")));
}

TEST_F(UnZipRun, OverwriteModes) {
  Open({{"f.txt", "new"}});
  const std::string target = Out("f.txt");
  sys::ForceDirectories(Out());
  const struct {
    TUZOverwriteMode Mode;
    int32_t FileDate; // date of the existing file (DOS); the entry's is 0x52226A63
    bool Replaced;
  } cases[] = {{Always, 0x52226A63, true},   {Never, 0x30210000, false},
               {ifNewer, 0x52226A63, false}, {ifNewer, 0x30210000, true},
               {ifOlder, 0x30210000, false}, {ifOlder, 0x60210000, true}};
  for (const auto& c : cases) {
    WriteFile(target, "old");
    ASSERT_TRUE(sys::FileSetDate(target, c.FileDate));
    Log.Lines.clear();
    Zip->OverwriteMode = c.Mode;
    UnZip(*Zip);
    EXPECT_EQ(ReadFile(target), c.Replaced ? "new" : "old") << static_cast<int>(c.Mode);
    EXPECT_EQ(Log.Has("skip 1 0 " + target), !c.Replaced) << static_cast<int>(c.Mode);
  }
  // Prompt asks the handler, which may also rename the output.
  WriteFile(target, "old");
  Zip->OverwriteMode = Prompt;
  Zip->OnPromptForOverwrite = [&](TUnZip*, bool& ow, int32_t, std::string& name) {
    ow = true;
    name = Out("renamed.txt");
  };
  UnZip(*Zip);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(ReadFile(Out("renamed.txt")), "new");
}

TEST_F(UnZipRun, ReadOnlyFileReplacedOnlyWhenAsked) {
  TTestEntry e{"ro.txt", "new"};
  e.Attributes = 0x21; // read-only and archive
  Open({e});
  sys::ForceDirectories(Out());
  WriteFile(Out("ro.txt"), "old");
  ASSERT_TRUE(sys::SetFileAttributesA(Out("ro.txt"), sys::FILE_ATTRIBUTE_READONLY));
  try {
    TFileStream probe(Out("ro.txt"), fmOpenWrite);
    GTEST_SKIP() << "read-only files can be written here (running with administrator rights?)";
  } catch (const EStreamError&) {
  }
  EXPECT_EQ(UnZip(*Zip), 0);
  EXPECT_TRUE(Log.Has("skip 3 0 " + Out("ro.txt")));
  EXPECT_EQ(ReadFile(Out("ro.txt")), "old");
  Zip->ReplaceReadOnly = true;
  EXPECT_EQ(UnZip(*Zip), 1);
  EXPECT_EQ(ReadFile(Out("ro.txt")), "new");
  // RetainAttributes gave it the entry's DOS bits again.
  EXPECT_EQ(sys::GetFileAttributesA(Out("ro.txt")) & 0x27u, 0x21u);
}

TEST_F(UnZipRun, SelectionByPatternsAndStopNow) {
  Open({{"a.txt", "1"}, {"b.doc", "22"}, {"sub/c.txt", "333"}});
  Zip->DoAll = false;
  EXPECT_EQ(UnZip(*Zip), 0);
  EXPECT_TRUE(Log.Has("info 0 0"));
  Log.Lines.clear();
  Zip->FilesList().Add("*.TXT");
  EXPECT_EQ(UnZip(*Zip), 2);
  EXPECT_TRUE(Log.Has("info 2 4"));
  EXPECT_FALSE(sys::FileExists(Out("b.doc")));
  // The list was emptied: a second run selects nothing.
  EXPECT_EQ(UnZip(*Zip), 0);

  Zip->DoAll = true;
  Zip->OnStartUnZipInfo = [](TUnZip*, int32_t, int64_t, bool& stop) { stop = true; };
  Log.Lines.clear();
  Zip->OnUnZipComplete = [&](TUnZip*, int32_t n) {
    Log.Lines.push_back("complete " + std::to_string(n));
  };
  EXPECT_EQ(UnZip(*Zip), 0);
  EXPECT_EQ(Log.Lines, std::vector<std::string>{"complete 0"});
}

TEST_F(UnZipRun, SkipFromStartEventAndRenamedTarget) {
  Open({{"a.txt", "a"}, {"b.txt", "b"}});
  Zip->OnStartUnZip = [&](TUnZip*, int32_t i, std::string& name, bool& skip) {
    if (i == 0)
      skip = true;
    else
      name = Out("new\\deeper\\b2.txt");
  };
  EXPECT_EQ(UnZip(*Zip), 1);
  EXPECT_FALSE(sys::FileExists(Out("a.txt")));
  EXPECT_EQ(ReadFile(Out("new\\deeper\\b2.txt")), "b");
  EXPECT_TRUE(Log.Starting("skip").empty());
}

struct TRecordingHooks : sys::TUiHooks {
  std::vector<std::string> Boxes;
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t) override {
    Boxes.push_back(caption + ": " + text);
    return sys::IDOK;
  }
};

// A method this reader cannot decode skips the entry: no empty file that could pass as
// extracted when the stored CRC is 0.
TEST_F(UnZipRun, UnknownMethodShowsTheBoxAndSkipsTheEntry) {
  TTestEntry e{"odd.bin", "data"};
  e.Method = 99;
  e.Packed = "data";
  TTestEntry z{"zero.bin", ""};
  z.Method = 7;
  Open({e, z});
  TRecordingHooks hooks;
  sys::SetUiHooks(&hooks);
  const int32_t n = UnZip(*Zip);
  sys::SetUiHooks(nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(hooks.Boxes, (std::vector<std::string>{"Zip Error: Unknown Compression Method",
                                                   "Zip Error: Unknown Compression Method"}));
  EXPECT_EQ(Log.Starting("skip 4").size(), 2u);
  EXPECT_TRUE(Log.Starting("badcrc").empty());
  EXPECT_FALSE(sys::FileExists(Out("odd.bin")));
  EXPECT_FALSE(sys::FileExists(Out("zero.bin")));
}

TEST_F(UnZipRun, DatesAndAttributes) {
  TTestEntry e{"h.txt", "hidden"};
  e.Attributes = 0x22;
  e.DosDateTime = 0x4A2C5B2D; // 2017-01-12 11:25:26
  TTestEntry n{"n.txt", "normal"};
  n.Attributes = 0x81A40000; // Unix mode only: a normal file
  TTestEntry r{"r.txt", "read-only"};
  r.Attributes = 0x21;
  r.DosDateTime = 0x4A2C5B2D;
  Open({e, n, r});
  EXPECT_EQ(UnZip(*Zip), 3);
  EXPECT_EQ(sys::FileAge(Out("h.txt")), 0x4A2C5B2D);
  EXPECT_EQ(sys::GetFileAttributesA(Out("h.txt")) & 0x27u, 0x22u);
  // Read-only set on the file as it was written: its bytes and date stay, writes fail.
  EXPECT_EQ(ReadFile(Out("r.txt")), "read-only");
  EXPECT_EQ(sys::FileAge(Out("r.txt")), 0x4A2C5B2D);
  EXPECT_EQ(sys::GetFileAttributesA(Out("r.txt")) & 0x27u, 0x21u);
#ifndef _WIN32 // wine run as root, as here, takes writes to a read-only file
  EXPECT_THROW(TFileStream(Out("r.txt"), fmOpenWrite), EFOpenError);
#endif
  // Wine reports every file with the archive bit; the other three must be clear.
  EXPECT_EQ(sys::GetFileAttributesA(Out("n.txt")) & 0x07u, 0u);
}

TEST_F(UnZipRun, TestModeWritesNothing) {
  TTestEntry bad{"bad.txt", "damaged"};
  bad.Crc = 0x12345678;
  Open({{"good.txt", "fine"}, bad, {"dir/", ""}});
  Zip->RecreateDirs = true;
  EXPECT_EQ(TestUnZip(*Zip), 2);
  EXPECT_TRUE(Log.Has("end 0 good.txt"));
  EXPECT_TRUE(Log.Has("badcrc 1"));
  EXPECT_FALSE(sys::DirectoryExists(Out()));
}

} // namespace

// Crafted archives: each finding of a review with hostile input, and what is done now.
namespace {
void Patch32(std::string& zip, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    zip[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
// Offset of the central header of entry `n` (0-based).
size_t CentralHeader(const std::string& zip, int n) {
  size_t at = zip.find("PK\x01\x02");
  for (int i = 0; i < n; ++i)
    at = zip.find("PK\x01\x02", at + 4);
  return at;
}
} // namespace

TEST_F(UnZipRun, PartialFileNeverKeepsItsName) {
  for (bool existing : {false, true}) {
    std::string zip = BuildZip({{"a.txt", "abcdef"}});
    const size_t central = CentralHeader(zip, 0);
    Patch32(zip, central + 20, 6000); // compressed size past the end of the archive
    Patch32(zip, central + 24, 6000);
    const std::string name = existing ? "p2.zip" : "p1.zip";
    WriteFile(Machine.Path(name), zip);
    if (existing) WriteFile(Out("a.txt"), "old contents");
    Zip->SetZipName(Machine.Path(name));
    Zip->SetDestDir(Out());
    Zip->DoAll = true;
    Zip->OverwriteMode = Always;
    EXPECT_THROW(UnZip(*Zip), EFatalUnzipError);
    EXPECT_FALSE(sys::FileExists(Out("a.txt"))) << existing;
  }
}

TEST_F(UnZipRun, OverlappingEntriesRefuseTheArchive) {
  std::string zip = BuildZip({{"one.txt", std::string(300, '1')}, {"two.txt", "2"}});
  // The second entry's local header "lies" inside the first one's data.
  Patch32(zip, CentralHeader(zip, 1) + 42, 100);
  Open({});
  WriteFile(Machine.Path("bomb.zip"), zip);
  Zip->SetZipName(Machine.Path("bomb.zip"));
  try {
    UnZip(*Zip);
    FAIL() << "no exception";
  } catch (const EBadZipFile& e) {
    EXPECT_EQ(e.Message(), "Entries one.txt and two.txt overlap: possible zip bomb");
  }
  EXPECT_FALSE(sys::FileExists(Out("one.txt")));
}

// An offset of 0xFFFFFFFF sorts behind the good entries (offsets are unsigned), which are
// extracted before the bad one ends the run.
TEST_F(UnZipRun, HugeOffsetComesLast) {
  std::string zip = BuildZip({{"good.txt", "good"}, {"bad.txt", "bad"}});
  Patch32(zip, CentralHeader(zip, 1) + 42, 0xFFFFFFFFu);
  Open({});
  WriteFile(Machine.Path("huge.zip"), zip);
  Zip->SetZipName(Machine.Path("huge.zip"));
  EXPECT_THROW(UnZip(*Zip), EFatalUnzipError);
  EXPECT_EQ(ReadFile(Out("good.txt")), "good");
  EXPECT_FALSE(sys::FileExists(Out("bad.txt")));
}

TEST_F(UnZipRun, NameEndingInColonIsReportedAsSkipped) {
  for (bool recreate : {true, false}) {
    Log.Lines.clear();
    Open({{"stream:", "lost"}, {"ok.txt", "ok"}}, recreate ? "c1.zip" : "c2.zip");
    Zip->RecreateDirs = recreate;
    EXPECT_EQ(UnZip(*Zip), 1) << recreate;
    EXPECT_TRUE(Log.Has("skip 3 0 stream:\\")) << recreate;
    EXPECT_EQ(ReadFile(Out("ok.txt")), "ok");
  }
}

// Folder names of tens of thousands of parts (or of separators) are refused like any name
// past MAX_PATH, quickly and without deep recursion; the other entries are extracted.
TEST_F(UnZipRun, DeepFolderNamesAreBounded) {
  std::string nested;
  for (int i = 0; i < 30000; ++i)
    nested += "a/";
  Open({{nested + "deep.txt", "deep"},
        {"a" + std::string(65000, '/') + "flat.txt", "flat"},
        {"ok.txt", "ok"}});
  Zip->RecreateDirs = true;
  EXPECT_EQ(UnZip(*Zip), 1);
  EXPECT_EQ(Log.Starting("skip 3").size(), 2u);
  EXPECT_EQ(ReadFile(Out("ok.txt")), "ok");
}
