// Loading a directory: end record, central directory, the local-header scan behind
// leading bytes, the configuration file, sort modes and the failure table.
#include "ZipFixture.h"
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

using namespace zipfixture;
using testing_support::ScopedMachine;

namespace {

std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

Entry Make(const std::string& name, const std::string& data) {
  Entry e;
  e.Name = name;
  e.Data = data;
  return e;
}

// The setup's payload: eight entries behind the program image.
std::vector<Entry> PayloadEntries() {
  std::vector<Entry> v;
  for (int i = 0; i < 8; ++i)
    v.push_back(Make("file" + std::to_string(i) + ".dat", std::string(100 + i * 37, 'a' + i)));
  v[3].Name = "sub/inner.txt";
  return v;
}

class Directory : public ::testing::Test {
protected:
  ~Directory() override { SetZipSignatures(0, 0, 0); }
  std::string Put(const std::string& name, const Bytes& data) {
    const std::string path = Machine.Path(name);
    testing_support::WriteFile(path, AsText(data));
    return path;
  }
  void Load(TUnZip& unzip, const std::string& path) {
    unzip.SetZipName(path);
    unzip.ReadZip();
  }
  ScopedMachine Machine{"archive-directory"};
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

} // namespace

TEST_F(Directory, SetupPayloadBehindProgramImageIsListedByTheScan) {
  SetZipSignatures(1001, 0x59DB, 0x5DC0);
  const auto entries = PayloadEntries();
  const Bytes lead = SetupLeadingBytes();
  TUnZip unzip;
  Load(unzip, Put("backup.zip", Build(entries, "", kSetup, lead)));
  ASSERT_EQ(unzip.Count(), 8);
  EXPECT_TRUE(unzip.ScanMode());
  uint32_t expectedOffset = static_cast<uint32_t>(lead.size());
  for (int32_t i = 0; i < 8; ++i) {
    const TZipHeaderInfo& e = unzip.Entry(i);
    EXPECT_EQ(e.Directory() + e.FileName(), i == 3 ? "sub\\inner.txt" : entries[i].Name);
    EXPECT_EQ(e.LocalHeaderOffset, expectedOffset) << i;
    EXPECT_EQ(e.UncompressedSize, entries[i].Data.size());
    EXPECT_EQ(e.VersionMadeBy, 0);
    EXPECT_EQ(e.ExternalAttributes, 0u);
    EXPECT_EQ(e.CentralHeaderOffset, 0u);
    expectedOffset += 30 + static_cast<uint32_t>(entries[i].Name.size() + entries[i].Data.size());
  }
  EXPECT_EQ(unzip.EndRecord().TotalEntries, 8);
  EXPECT_EQ(unzip.EndRecord().CentralOffset, expectedOffset); // the first central header

  // The same payload without the leading bytes comes from its central directory.
  TUnZip plain;
  Load(plain, Put("plain.zip", Build(entries, "", kSetup)));
  ASSERT_EQ(plain.Count(), 8);
  EXPECT_FALSE(plain.ScanMode());
  EXPECT_EQ(plain.Entry(0).VersionMadeBy, 0x0314);
  EXPECT_EQ(plain.Entry(0).ExternalAttributes, 0x20u);
}

TEST_F(Directory, CentralHeadersMergeOnlyIntoTheEntryOfTheSameName) {
  // Leading bytes as long as the first entry: each stored offset then equals the real
  // position of the entry in front, and merging by position alone would rename them.
  const std::vector<Entry> entries = {Make("a", std::string(100, 'x')),
                                      Make("b", std::string(100, 'y')), Make("c", "zzz")};
  TUnZip unzip;
  Load(unzip, Put("shifted.zip", Build(entries, "", Signatures(), Bytes(131, 0))));
  ASSERT_EQ(unzip.Count(), 3);
  EXPECT_TRUE(unzip.ScanMode());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(unzip.FileName(i), entries[i].Name);
    EXPECT_EQ(unzip.Entry(i).UncompressedSize, entries[i].Data.size());
    EXPECT_EQ(unzip.Entry(i).VersionMadeBy, 0) << i;
  }

  // Two central headers for one local header: the scan lists the entries, and the
  // headers whose key and name match merge (all but the duplicate).
  Bytes dup = Build({Make("one", "1111"), Make("two", "2222")});
  const uint32_t central = Get32(dup, dup.size() - 22 + 16);
  Put32(dup, central + 46 + 3 + 42, 0); // "two" points at "one"
  TUnZip again;
  Load(again, Put("dup.zip", dup));
  ASSERT_EQ(again.Count(), 2);
  EXPECT_TRUE(again.ScanMode());
  EXPECT_EQ(again.Entry(0).VersionMadeBy, 0x0314); // merged
  EXPECT_EQ(again.Entry(0).LocalHeaderOffset, 0u);
  EXPECT_EQ(again.Entry(1).FileName(), "two");
  EXPECT_EQ(again.Entry(1).VersionMadeBy, 0); // its header names another position
}

TEST_F(Directory, MissingEndRecordFollowsIncompleteZipMode) {
  const Bytes full = Build({Make("x.txt", "hello"), Make("y.txt", "world")});
  const Bytes noEnd(full.begin(), full.end() - 22);
  const std::string path = Put("noend.zip", noEnd);

  TUnZip multi; // default: izAssumeMulti, no handler
  EXPECT_NO_THROW(Load(multi, path));
  EXPECT_EQ(multi.Count(), 0);
  EXPECT_EQ(multi.EntryList(), nullptr);

  int calls = 0;
  TUnZip stays; // a handler that keeps izAssumeMulti ends the attempts
  stays.OnInCompleteZip = [&](TUnZip*, TIncompleteZipMode&) { ++calls; };
  EXPECT_NO_THROW(Load(stays, path));
  EXPECT_EQ(calls, 1);

  TUnZip bad;
  bad.OnInCompleteZip = [](TUnZip*, TIncompleteZipMode& m) { m = izAssumeBad; };
  Load(bad, path);
  EXPECT_EQ(bad.IncompleteZipMode, izAssumeBad);
  ASSERT_EQ(bad.Count(), 2);
  EXPECT_TRUE(bad.ScanMode());
  EXPECT_EQ(bad.Entry(1).VersionMadeBy, 0x0314); // the central directory merged in

  TUnZip notZip;
  notZip.IncompleteZipMode = izAssumeNotAZip;
  EXPECT_EQ(MessageOf([&] { Load(notZip, path); }), "ENotAZipFile: Not a valid zip file!");
  EXPECT_EQ(notZip.ZipName(), "");

  TUnZip scanFails;
  scanFails.IncompleteZipMode = izAssumeBad;
  const std::string junk = Put("junk.zip", Bytes(5000, 0x11));
  EXPECT_EQ(MessageOf([&] { Load(scanFails, junk); }), "EBadZipFile: Not a valid zip file!");
  EXPECT_EQ(scanFails.ZipName(), "");

  // Empty file: an empty directory, no error; a few bytes: no end record.
  TUnZip empty;
  empty.IncompleteZipMode = izAssumeNotAZip;
  Load(empty, Put("empty.zip", Bytes()));
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_NE(empty.EntryList(), nullptr);
  TUnZip tiny;
  tiny.IncompleteZipMode = izAssumeNotAZip;
  EXPECT_THROW(Load(tiny, Put("tiny.zip", Bytes(21, 0x50))), ENotAZipFile);
}

TEST_F(Directory, ScanAcceptsOnlySmallVersionsAndStartsBehindTheStubOfExeFiles) {
  struct Case {
    uint16_t Version;
    bool Found;
  } cases[] = {{0x0014, true}, {0x0A00, false}};
  for (const Case& c : cases) {
    Entry e = Make("v.txt", "content");
    e.Version = c.Version;
    const Bytes zip = Build({e});
    TUnZip unzip;
    unzip.IncompleteZipMode = izAssumeBad;
    const std::string path = Put("v.zip", Bytes(zip.begin(), zip.end() - 22));
    if (c.Found) {
      Load(unzip, path);
      EXPECT_EQ(unzip.Count(), 1);
    } else {
      EXPECT_THROW(Load(unzip, path), EBadZipFile);
    }
  }

  // A local header inside the first 14,000 bytes of an .EXE is not found.
  const Bytes zip = Build({Make("early", std::string(15000, 'e')), Make("late", "l")});
  const Bytes noEnd(zip.begin(), zip.end() - 22);
  for (const char* name : {"setup.zip", "SETUP.Exe"}) {
    TUnZip unzip;
    unzip.IncompleteZipMode = izAssumeBad;
    Load(unzip, Put(name, noEnd));
    const bool exe = std::string(name) == "SETUP.Exe";
    ASSERT_EQ(unzip.Count(), exe ? 1 : 2) << name;
    EXPECT_EQ(unzip.FileName(0), exe ? "late" : "early");
  }
}

TEST_F(Directory, ScanStopsInsideAnEntryWhoseSizeIsInItsDescriptor) {
  Entry streamed = Make("streamed", std::string(200, 's'));
  streamed.Flags = 8;
  streamed.CompressedSize = 0;
  const std::vector<Entry> entries = {Make("before", "b"), streamed, Make("after", "a")};
  TUnZip unzip;
  Load(unzip, Put("desc.zip", Build(entries, "", Signatures(), Bytes(64, 0))));
  ASSERT_EQ(unzip.Count(), 2);
  EXPECT_EQ(unzip.FileName(1), "streamed");
}

TEST_F(Directory, ConfigurationFileSuppliesTheCentralDirectory) {
  const Bytes zip = Build({Make("p.txt", "ppp"), Make("q.txt", "qq")}, "cfg comment");
  const uint32_t central = Get32(zip, zip.size() - 22 - 11 + 16);
  const std::string path = Put("data.zip", Bytes(zip.begin(), zip.begin() + central));
  Put("data.zfc", Bytes(zip.begin() + central, zip.end()));
  TUnZip unzip;
  Load(unzip, path);
  ASSERT_EQ(unzip.Count(), 2);
  EXPECT_FALSE(unzip.ScanMode());
  EXPECT_EQ(unzip.FileName(1), "q.txt");
  EXPECT_EQ(unzip.Entry(1).VersionMadeBy, 0x0314);
  EXPECT_EQ(unzip.CurrentDisk, 0);
  EXPECT_EQ(unzip.DiskCount, 1);
}

TEST_F(Directory, SortModesOrderTheView) {
  std::vector<Entry> entries = {Make("b.txt", "12345"), Make("A.txt", "1"), Make("b.txt", "123"),
                                Make("c.txt", "1234567")};
  entries[0].DosDateTime = 0x52226A63;
  entries[1].DosDateTime = 0x53226A63; // the newest
  entries[2].DosDateTime = 0x52226A63;
  entries[3].DosDateTime = 0x51226A63;
  const std::string path = Put("sort.zip", Build(entries));
  struct Case {
    TZipSortMode Mode;
    std::vector<int> Order; // archive indexes
  } cases[] = {
      {ByNone, {0, 1, 2, 3}},
      {ByName, {1, 2, 0, 3}}, // equal names: reverse archive order
      {ByDate, {1, 0, 2, 3}}, // newest first, equal times in archive order
      {ByUnCompressedSize, {3, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    TUnZip unzip;
    unzip.SortMode = c.Mode;
    Load(unzip, path);
    for (size_t i = 0; i < c.Order.size(); ++i)
      EXPECT_EQ(unzip.Entry(static_cast<int32_t>(i)).UncompressedSize,
                entries[static_cast<size_t>(c.Order[i])].Data.size())
          << "mode " << int(c.Mode) << " position " << i;
  }
  // A new mode takes effect with the next load or Sort, not before.
  TUnZip unzip;
  Load(unzip, path);
  unzip.SortMode = ByName;
  EXPECT_EQ(unzip.FileName(0), "b.txt");
  unzip.Sort(ByName);
  EXPECT_EQ(unzip.FileName(0), "A.txt");
  EXPECT_NE(unzip.SortedView(), unzip.EntryList());
  unzip.Sort(ByNone);
  EXPECT_EQ(unzip.SortedView(), unzip.EntryList());
}

TEST_F(Directory, LoadedOnceAndAgainWhenTheFileTimeChanges) {
  const int32_t t1 = 0x52226A63, t2 = 0x52226A68;
  const std::string path = Put("twice.zip", Build({Make("one", "1")}));
  ASSERT_TRUE(sys::FileSetDate(path, t1));
  TUnZip unzip;
  Load(unzip, path);
  ASSERT_EQ(unzip.Count(), 1);
  testing_support::WriteFile(path, AsText(Build({Make("one", "1"), Make("two", "2")})));
  ASSERT_TRUE(sys::FileSetDate(path, t1));
  unzip.ReadZip();
  EXPECT_EQ(unzip.Count(), 1); // unchanged time: not read again
  ASSERT_TRUE(sys::FileSetDate(path, t2));
  unzip.ReadZip();
  EXPECT_EQ(unzip.Count(), 2);
}

// The classic list stopped at 65,520 entries; the entry list goes on (a classic end
// record counts up to 65,535, the scan and Zip64 further).
TEST_F(Directory, EntriesPastTheClassicListLimitLoadFromTheDirectoryAndTheScan) {
  for (int n : {65520, 65521}) {
    std::vector<Entry> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      entries[static_cast<size_t>(i)].Name = std::to_string(i);
    const Bytes zip = Build(entries);
    TUnZip unzip;
    Load(unzip, Put("many.zip", zip));
    EXPECT_EQ(unzip.Count(), n);
    EXPECT_FALSE(unzip.ScanMode());
    EXPECT_EQ(unzip.Entry(n - 1).FileName(), std::to_string(n - 1));
    // Behind leading bytes the scan lists them all.
    Bytes shifted(100, 'x');
    shifted.insert(shifted.end(), zip.begin(), zip.end());
    TUnZip scanned;
    Load(scanned, Put("shifted.zip", shifted));
    EXPECT_TRUE(scanned.ScanMode());
    EXPECT_EQ(scanned.Count(), n);
  }
}

TEST_F(Directory, FailureTableTexts) {
  TUnZip unzip;
  const std::string missing = Machine.Path("missing.zip");
  EXPECT_EQ(MessageOf([&] { Load(unzip, missing); }), "EFOpenError: Cannot open file " + missing);
  EXPECT_EQ(unzip.ZipName(), "");

  // Single file, the stored offset shows no central header and the scan finds nothing.
  Bytes zip = Build({Make("x", "y")});
  Put32(zip, 0, 0x12345678);
  Put32(zip, zip.size() - 22 + 16, 1);
  EXPECT_EQ(MessageOf([&] { Load(unzip, Put("nolocal.zip", zip)); }),
            "EBadZipFile: Not a valid zip file!");

  // A multi-disk set gives up at once.
  Bytes multi = Build({Make("x", "y")});
  Put16(multi, multi.size() - 22 + 4, 1);  // disk 1 (the second)
  Put16(multi, multi.size() - 22 + 6, 1);  // central directory here too
  Put32(multi, multi.size() - 22 + 16, 3); // but not at this offset
  EXPECT_EQ(MessageOf([&] { Load(unzip, Put("multi.zip", multi)); }),
            "EBadZipFile: Not a valid zip file!");
}

TEST_F(Directory, TruncatedAndGarbageInputNeverCrashes) {
  Entry e = Make("dir/name.txt", std::string(300, 'q'));
  e.Comment = "c";
  e.CentralExtra = "xx";
  const Bytes zip = Build({e, Make("second", "22"), Make("third/", "")}, "zip comment");
  for (TIncompleteZipMode mode : {izAssumeMulti, izAssumeBad}) {
    for (size_t n = 0; n <= zip.size(); ++n) {
      TUnZip unzip;
      unzip.IncompleteZipMode = mode;
      TMemoryStream s(Bytes(zip.begin(), zip.begin() + static_cast<long>(n)));
      try {
        unzip.LoadDirectory(s);
        EXPECT_LE(unzip.Count(), 3);
      } catch (const Exception&) {
      }
    }
  }
  uint32_t x = 99;
  for (int round = 0; round < 200; ++round) {
    Bytes junk = zip;
    for (int k = 0; k < 8; ++k) {
      x = x * 1103515245u + 12345u;
      junk[(x >> 8) % junk.size()] = static_cast<uint8_t>(x >> 24);
    }
    TUnZip unzip;
    unzip.IncompleteZipMode = izAssumeBad;
    TMemoryStream s(junk);
    try {
      unzip.LoadDirectory(s);
    } catch (const Exception&) {
    }
  }
}

TEST_F(Directory, SortedViewsMatchOneByOneInsertion) {
  // Many ties, letter-case variants and equal dates: the view must come out exactly as
  // inserting the entries one by one into a list that accepts duplicates.
  std::vector<Entry> entries;
  uint32_t x = 7;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % n;
  };
  for (int i = 0; i < 300; ++i) {
    const char* dirs[] = {"", "a/", "A/", "b/c/"};
    const char* names[] = {"x", "X", "y", "zz"};
    Entry e = Make(std::string(dirs[next(4)]) + names[next(4)], std::string(next(5), 'd'));
    e.CompressedSize = next(3);
    e.DosDateTime = 0x52220000u | (next(3) << 5);
    entries.push_back(e);
  }
  const std::string path = Put("ties.zip", Build(entries));
  for (TZipSortMode mode : {ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize,
                            ByUnCompressedSize, ByRate}) {
    TUnZip unzip;
    unzip.SortMode = mode;
    Load(unzip, path);
    TSortedZip reference(AcceptDuplicates);
    reference.SortMode = mode;
    reference.OwnsItems = false;
    for (int32_t i = 0; i < unzip.EntryList()->Count(); ++i)
      reference.Add(unzip.EntryList()->Get(i));
    ASSERT_EQ(reference.Count(), unzip.Count());
    for (int32_t i = 0; i < unzip.Count(); ++i)
      ASSERT_EQ(reference.Get(i), &unzip.Entry(i)) << "mode " << int(mode) << " at " << i;
  }
}

TEST_F(Directory, CentralDirectoryRunsOnIntoTheNextPart) {
  // Two numbered parts; the central directory starts on the first and ends on the
  // second, cut between two headers or inside a header's fixed part. Comments of a
  // multi-disk set are read while loading.
  Entry a = Make("alpha", "AAAA");
  a.Comment = "alpha's note";
  const Bytes zip = Build({a, Make("beta", "BB"), Make("gamma", "G")}, "set comment");
  const size_t endAt = zip.size() - 22 - 11;
  const uint32_t central = Get32(zip, endAt + 16);
  const size_t between = central + 46 + 5 + 12;
  for (size_t cut : {between, between + 10}) {
    Bytes first(zip.begin(), zip.begin() + static_cast<long>(cut));
    Bytes second(zip.begin() + static_cast<long>(cut), zip.end());
    Put16(second, endAt - cut + 4, 1); // this is disk 1 (the second)
    Put16(second, endAt - cut + 6, 0); // the central directory starts on disk 0
    Put("set.001", first);
    TUnZip unzip;
    Load(unzip, Put("set.002", second));
    ASSERT_EQ(unzip.Count(), 3) << cut;
    EXPECT_EQ(unzip.DiskSetKind(), dsNumberedParts);
    EXPECT_EQ(unzip.DiskCount, 2);
    EXPECT_EQ(unzip.FileName(2), "gamma");
    EXPECT_EQ(unzip.ArchiveStream(), nullptr);
    EXPECT_EQ(unzip.Entry(0).FileComment.value_or(""), "alpha's note");
    EXPECT_EQ(unzip.EndRecord().ZipComment.value_or(""), "set comment");
    EXPECT_EQ(unzip.ZipName(), Machine.Path("set.002"));
  }
}

TEST_F(Directory, ReloadOfAScannedArchiveScansAgain) {
  // A changed file is read afresh: a reload that kept the earlier scan's state would
  // keep none of the entries.
  SetZipSignatures(1001, 0x59DB, 0x5DC0);
  const std::string path = Put("again.zip", Build(PayloadEntries(), "", kSetup, Bytes(500, 0)));
  ASSERT_TRUE(sys::FileSetDate(path, 0x52226A63));
  TUnZip unzip;
  Load(unzip, path);
  ASSERT_EQ(unzip.Count(), 8);
  ASSERT_TRUE(sys::FileSetDate(path, 0x52226A68));
  unzip.ReadZip();
  EXPECT_EQ(unzip.Count(), 8);
  EXPECT_TRUE(unzip.ScanMode());
}
