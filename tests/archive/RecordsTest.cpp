// Record signatures, the entry and end records, and the two header readers.
#include "ZipFixture.h"

#include "archive/EndCentral.h"
#include "archive/ZipHeaderInfo.h"
#include "archive/ZipSignatures.h"

#include <gtest/gtest.h>

using namespace zipfixture;

namespace {

// The record signatures are global state that outlives a test. gtest destroys the fixture after
// each test, also when an ASSERT has cut it short, so the zeros bring the standard values back
// before another test reads an archive.
struct SignatureReset : ::testing::Test {
  ~SignatureReset() override { SetZipSignatures(0, 0, 0); }
};

// By default the name takes 12 bytes, the central extra field 6 and the comment 9, so a reader
// that mixes up these length fields ends on the wrong byte.
std::vector<uint8_t> OneEntry(const Signatures& sig, const std::string& name = "dir/file.txt") {
  Entry e;
  e.Name = name;
  e.Data = "data";
  e.LocalExtra = "LX12";
  e.CentralExtra = "CEXTRA";
  e.Comment = "a comment";
  return Build({e}, "", sig);
}

} // namespace

using Signatures_ = SignatureReset;

TEST_F(Signatures_, SetupValuesReplaceTheStandardOnesAndZeroRestoresThem) {
  SetZipSignatures(1001, 0x59DB, 0x5DC0);
  EXPECT_EQ(CentralSignature, 0x3E9u);
  EXPECT_EQ(LocalSignature, 0x59DBu);
  EXPECT_EQ(EndSignature, 0x5DC0u);
  // Records hold the signature low byte first, so 0x59DB is matched as DB 59 00 00.
  const uint8_t local[4] = {0xDB, 0x59, 0x00, 0x00};
  EXPECT_EQ(0, memcmp(LocalSignatureBytes, local, 4));
  EXPECT_EQ(EndSignatureLowByte, 0xC0);

  // Both archives hold the same entry and differ only in their signatures, so the second read can
  // fail for no other reason.
  TMemoryStream setup(OneEntry(kSetup));
  TZipHeaderInfo e;
  EXPECT_TRUE(e.ReadLocalHeader(setup));
  TMemoryStream standard(OneEntry(Signatures()));
  EXPECT_FALSE(e.ReadLocalHeader(standard));

  // Each zero stands for its own default: the local value is set here while the other two go back
  // to theirs.
  SetZipSignatures(0, 0x59DB, 0);
  EXPECT_EQ(CentralSignature, DefaultCentralSignature);
  EXPECT_EQ(LocalSignature, 0x59DBu);
  EXPECT_EQ(EndSignature, DefaultEndSignature);
  SetZipSignatures(0, 0, 0);
  EXPECT_EQ(LocalSignature, DefaultLocalSignature);
  EXPECT_EQ(LocalSignatureBytes[0], 0x50);
  EXPECT_EQ(EndSignatureLowByte, 0x50);
}

// The packed value holds the year since 1980 from bit 25, the month from 21, the day from 16, the
// hour from 11, the minute from 5 and the seconds halved from 0. All ones therefore gives year
// 127, month 15, hour 31, minute 63 and 31 half-seconds, clamped to 119 (2099), 12, 23, 59 and 29
// (58 seconds); day 31 is kept. Zero is out of range only for month and day, which become 1.
TEST(DosDateTime, OutOfRangeFieldsAreClampedAndValidValuesKeptBitForBit) {
  struct Case {
    uint32_t In, Out;
  } cases[] = {
      {0xFFFFFFFF, (119u << 25 | 12u << 21 | 31u << 16) << 0 | (23u << 11 | 59u << 5 | 29u)},
      {0x00000000, (1u << 21 | 1u << 16)},
      {0x52226A63, 0x52226A63},                                                 // valid
      {(41u << 25 | 2u << 21 | 31u << 16), (41u << 25 | 2u << 21 | 31u << 16)}, // 31 February stays
      {(41u << 25 | 13u << 21 | 5u << 16) | (24u << 11),
       (41u << 25 | 12u << 21 | 5u << 16) | (23u << 11)},
      {(41u << 25 | 1u << 21 | 5u << 16) | 30u, (41u << 25 | 1u << 21 | 5u << 16) | 29u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormaliseDosDateTime(c.In), c.Out) << std::hex << c.In;
}

TEST(ZipHeaderInfo, NewEntryIsInTheClearedState) {
  TZipHeaderInfo e;
  EXPECT_EQ(e.CompressionMethod, 8);
  EXPECT_EQ(e.CRC32, 0xFFFFFFFFu);
  EXPECT_EQ(e.ExternalAttributes, 0x20u);
  EXPECT_EQ(e.VersionMadeBy, 20);
  EXPECT_EQ(e.InternalAttributes, 1);
  EXPECT_FALSE(e.FileComment.has_value());
}

// Slashes become backslashes and the directory keeps its closing one, so a name ending in a slash
// leaves the file name empty. A colon ends a directory too, and gets a backslash added: "C:name"
// gives "C:\" and "name".
TEST(ZipHeaderInfo, StoredNamesSplitIntoDirectoryAndFileName) {
  struct Case {
    const char *Stored, *Directory, *FileName;
  } cases[] = {{"folder/sub/file.txt", "folder\\sub\\", "file.txt"},
               {"plain.txt", "", "plain.txt"},
               {"folder/", "folder\\", ""},
               {"C:name", "C:\\", "name"},
               {"caf\x82.txt", "", "caf\xE9.txt"}}; // OEM 0x82 is e-acute, 0xE9 in ANSI
  for (const Case& c : cases) {
    TMemoryStream s(OneEntry(Signatures(), c.Stored));
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadLocalHeader(s)) << c.Stored;
    EXPECT_EQ(e.Directory(), c.Directory) << c.Stored;
    EXPECT_EQ(e.FileName(), c.FileName) << c.Stored;
  }
}

TEST(ZipHeaderInfo, CentralHeaderReadStopsAtTheNextHeader) {
  Entry a, b;
  a.Name = "first";
  a.CentralExtra = std::string(7, 'x');
  a.Comment = "comment of first";
  a.ExternalAttributes = 0x81A40000;
  b.Name = "second";
  TMemoryStream s(Build({a, b}));
  // Build was given no archive comment, so the end record is the last 22 bytes; its field at 16 is
  // the central directory's offset.
  const uint32_t central = Get32(s.Data(), s.Data().size() - 22 + 16);
  s.Seek(central, soFromBeginning);
  TZipHeaderInfo e;
  ASSERT_TRUE(e.ReadCentralHeader(s));
  EXPECT_EQ(e.FileName(), "first");
  EXPECT_EQ(e.FileCommentLength, 16);
  EXPECT_EQ(e.CentralExtraLength, 7);
  EXPECT_EQ(e.ExternalAttributes, 0x81A40000u);
  EXPECT_EQ(e.CentralHeaderOffset, central);
  EXPECT_FALSE(e.FileComment.has_value());
  // This succeeds only if the first read went past the name, the 7 extra bytes and the 16 comment
  // bytes, although it kept the comment's length and not its text.
  ASSERT_TRUE(e.ReadCentralHeader(s));
  EXPECT_EQ(e.FileName(), "second");
  // The first entry has no data and no local extra field, so it takes the 30 fixed bytes and the 5
  // of its name.
  EXPECT_EQ(e.LocalHeaderOffset, 30u + 5u);
}

TEST(ZipHeaderInfo, CutOffOrForeignHeadersLeaveTheStreamAtTheirStart) {
  const Bytes zip = OneEntry(Signatures());
  const uint32_t central = Get32(zip, zip.size() - 22 + 16);
  // The central header's name cut off by the end of the file.
  TMemoryStream cut(Bytes(zip.begin(), zip.begin() + central + 46 + 3));
  // The signature and the 46 fixed bytes are whole here, but only 3 of the name's 12 bytes follow.
  // The failure shows up late, and the position must still return to the header's start.
  cut.Seek(central, soFromBeginning);
  TZipHeaderInfo e;
  EXPECT_FALSE(e.ReadCentralHeader(cut));
  EXPECT_EQ(cut.Position(), central);
  // A local header where a central one is expected, and the reverse.
  TMemoryStream s(zip);
  EXPECT_FALSE(e.ReadCentralHeader(s));
  EXPECT_EQ(s.Position(), 0);
  s.Seek(central, soFromBeginning);
  EXPECT_FALSE(e.ReadLocalHeader(s));
  EXPECT_EQ(s.Position(), central);
  // Fewer than 30 bytes.
  TMemoryStream tiny(Bytes(zip.begin(), zip.begin() + 29));
  EXPECT_FALSE(e.ReadLocalHeader(tiny));
  EXPECT_EQ(tiny.Position(), 0);
}

TEST(ZipHeaderInfo, LocalHeaderReadLeavesTheStreamInFrontOfTheExtraField) {
  Entry a, b;
  a.Name = "a";
  a.Data = "xyz";
  b.Name = "b/c";
  b.LocalExtra = "EXTRA";
  b.Flags = 9;
  TMemoryStream s(Build({a, b}));
  // The first entry takes 30 bytes of header, 1 of name and 3 of data, so the second header starts
  // at 34.
  s.Seek(34, soFromBeginning);
  TZipHeaderInfo e;
  ASSERT_TRUE(e.ReadLocalHeader(s));
  EXPECT_EQ(s.Position(), 34 + 30 + 3);
  EXPECT_EQ(e.LocalHeaderOffset, 34u);
  EXPECT_EQ(e.LocalExtraLength, 5);
  // A local header has no field for this or for the external attributes. The read sets both to 0
  // instead of leaving the 20 and 0x20 of a new entry.
  EXPECT_EQ(e.VersionMadeBy, 0);
  EXPECT_EQ(e.ExternalAttributes, 0u);
  EXPECT_TRUE(e.IsEncrypted());
  EXPECT_TRUE(e.HasDataDescriptor());
  EXPECT_EQ(e.Directory(), "b\\");
}

TEST(ZipHeaderInfo, AssignCopiesEverythingAndNameSettersKeepTheLength) {
  TZipHeaderInfo a, b;
  a.SetDirectory("dir");
  a.SetFileName("name.txt");
  EXPECT_EQ(a.Directory(), "dir\\");
  // The length counts the added backslash: 4 for "dir\" and 8 for "name.txt".
  EXPECT_EQ(a.FileNameLength, 12);
  a.SetFileComment(std::string("note"));
  a.CRC32 = 7;
  a.Selected = true;
  b.Assign(a);
  EXPECT_EQ(b.Directory(), "dir\\");
  EXPECT_EQ(b.FileName(), "name.txt");
  EXPECT_EQ(b.FileComment.value_or(""), "note");
  EXPECT_EQ(b.FileCommentLength, 4);
  EXPECT_EQ(b.CRC32, 7u);
  EXPECT_TRUE(b.Selected);
  TEndCentral end;
  EXPECT_THROW(b.Assign(end), EConvertError);
}

TEST(EndCentral, FindsTheRecordNearestTheEnd) {
  Entry e;
  e.Name = "x";
  // 65,535-byte comment: the record is found at the far edge of the search block.
  const Bytes big = Build({e}, std::string(65535, 'c'));
  TMemoryStream s(big);
  TEndCentral end;
  ASSERT_TRUE(end.FindEndRecord(s));
  EXPECT_EQ(end.CommentLength, 65535);
  EXPECT_EQ(end.TotalEntries, 1);
  EXPECT_EQ(end.CommentOffset, big.size() - 65535);

  // A copy of the signature in the comment with 18 bytes behind it wins.
  std::string comment(40, 'c');
  // Bytes 10 to 31 of the 40-byte comment now pass for a whole 22-byte record. It lies nearer the
  // end than the real one, so CommentOffset is expected 22 bytes after this copy.
  comment[10] = 0x50, comment[11] = 0x4B, comment[12] = 0x05, comment[13] = 0x06;
  const Bytes fake = Build({e}, comment);
  TMemoryStream f(fake);
  ASSERT_TRUE(end.FindEndRecord(f));
  EXPECT_EQ(end.CommentOffset, fake.size() - 40 + 10 + 22);

  // Empty: found with nothing changed; 1 to 21 bytes: not found.
  TEndCentral fresh;
  TMemoryStream empty;
  EXPECT_TRUE(fresh.FindEndRecord(empty));
  EXPECT_EQ(fresh.TotalEntries, 0);
  for (size_t n : {1u, 21u, 200u}) {
    TMemoryStream small(Bytes(n, 0x50)); // the low byte alone matches nothing
    // Starting at 1 tells a restored position from one merely rewound to 0.
    small.Seek(1, soFromBeginning);
    EXPECT_FALSE(fresh.FindEndRecord(small)) << n;
    EXPECT_EQ(small.Position(), 1) << n;
  }
}
