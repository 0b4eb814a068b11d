// Zip64 in the writer and the reader: the classic layout kept byte for byte while a
// payload fits it, entries past the classic list's 65,520 through the directory and the
// setup's scan, the Zip64 sizes in local and central headers, and damaged or crafted Zip64
// records refused with a clear error.
#include "ZipFixture.h"
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "archive/ZipWriter.h"
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::ScopedMachine;
using namespace zipfixture;

namespace {

constexpr TZipRecordSignatures kSetupSigs{0x3E9, 0x59DB, 0x5DC0};

class Zip64 : public ::testing::Test {
protected:
  ~Zip64() override { SetZipSignatures(0, 0, 0); }

  std::string Put(const std::string& name, const Bytes& data) {
    const std::string path = Machine.Path(name);
    testing_support::WriteFile(path, std::string(data.begin(), data.end()));
    return path;
  }
  static void Load(TUnZip& zip, const std::string& path, bool setupSignatures) {
    if (setupSignatures)
      SetZipSignatures(kSetupSigs.Central, kSetupSigs.Local, kSetupSigs.End);
    else
      SetZipSignatures(0, 0, 0);
    zip.DoProcessMessages = false;
    zip.IncompleteZipMode = izAssumeBad;
    zip.SetZipName(path);
    zip.ReadZip();
  }
  static std::string MessageOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  ScopedMachine Machine{"archive-zip64"};
};

Bytes Take(TMemoryStream& s) {
  return Bytes(s.Data().begin(), s.Data().end());
}

size_t Find32(const Bytes& b, uint32_t v) {
  for (size_t i = 0; i + 4 <= b.size(); ++i)
    if (Get32(b, i) == v) return i;
  return std::string::npos;
}

} // namespace

// A payload within the classic limits is what setups built before Zip64 read: the fixture's
// classic layout, byte for byte, with no Zip64 record anywhere.
TEST_F(Zip64, AClassicPayloadKeepsTheClassicLayoutByteForByte) {
  TMemoryStream out;
  TZipWriter writer(out, kSetupSigs, 0);
  std::vector<Entry> expected;
  for (const char* name : {"App.exe", "empty.txt", "lx001p.txt"}) {
    const std::string data = std::string(name) + " data";
    writer.Add(name, reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0x52226A63, 0x21);
    Entry e;
    e.Name = name;
    e.Data = data;
    e.Version = 10;
    e.MadeBy = 20;
    e.ExternalAttributes = 0x21;
    expected.push_back(e);
  }
  writer.Finish();
  const Bytes written = Take(out);
  // The fixture marks its entries as text (internal attributes 1); the writer leaves 0.
  Bytes classic = Build(expected, "", kSetup);
  size_t at = Get32(classic, classic.size() - 22 + 16);
  for (const Entry& e : expected) {
    Put16(classic, at + 36, 0);
    at += 46 + e.Name.size();
  }
  EXPECT_EQ(written, classic);
  EXPECT_EQ(Find32(written, 0x06064B50), std::string::npos);
  EXPECT_EQ(Find32(written, 0x07064B50), std::string::npos);
}

// 70,000 entries: a Zip64 end record with its locator, the classic counts marked; read
// from the central directory, and by the scan from the setup's copy of the file.
TEST_F(Zip64, SeventyThousandEntriesThroughTheDirectoryAndTheScan) {
  constexpr int32_t kCount = 70000;
  TMemoryStream out;
  const Bytes lead(300000, 'S');
  out.WriteBuffer(lead.data(), static_cast<int32_t>(lead.size()));
  TZipWriter writer(out, kSetupSigs, static_cast<int64_t>(lead.size()));
  for (int32_t i = 0; i < kCount; ++i) {
    const std::string name = "d" + std::to_string(i / 1000) + "/f" + std::to_string(i);
    writer.Add(name, reinterpret_cast<const uint8_t*>(name.data()), name.size(), 0x52226A63, 0x20);
  }
  writer.Finish();
  const Bytes full = Take(out);
  const size_t end = full.size() - 22;
  ASSERT_EQ(Get32(full, end), kSetupSigs.End);
  EXPECT_EQ(full[end + 10] | (full[end + 11] << 8), 0xFFFF); // the classic count: marked
  ASSERT_EQ(Get32(full, end - 20), 0x07064B50u);
  ASSERT_EQ(Get32(full, end - 76), 0x06064B50u);

  TUnZip direct;
  Load(direct, Put("full.bin", full), true);
  EXPECT_FALSE(direct.ScanMode());
  EXPECT_TRUE(direct.EndRecord().IsZip64);
  ASSERT_EQ(direct.Count(), kCount);
  EXPECT_EQ(direct.Entry(kCount - 1).FileName(), "f69999");
  EXPECT_EQ(direct.Entry(kCount - 1).ExternalAttributes, 0x20u); // central header data

  // The setup's copy: from 260096 on, so every stored offset is off; the scan lists all.
  TUnZip copy;
  Load(copy, Put("backup.zip", Bytes(full.begin() + 260096, full.end())), true);
  EXPECT_TRUE(copy.ScanMode());
  ASSERT_EQ(copy.Count(), kCount);
  copy.DoAll = true;
  EXPECT_EQ(TestUnZip(copy), kCount);
}

// Sizes and offsets past the classic limit go into the Zip64 extra field, in the local
// header (both sizes) and the central header (only the marked ones); the reader takes
// them from there on both paths. The writer's pieces API begins an entry with room for
// the Zip64 sizes when its data could pass the limit.
TEST_F(Zip64, Zip64SizesInLocalAndCentralHeadersReadOnBothPaths) {
  TMemoryStream out;
  // The carrying file's first bytes lie past 4 GiB, so every offset needs Zip64.
  const int64_t base = int64_t{5} << 30;
  TZipWriter writer(out, kSetupSigs, base);
  const std::string data(1000, 'z');
  writer.BeginEntry("big.bin", data.size(), int64_t{3} << 30, 0x52226A63, 0x20);
  writer.PutData(reinterpret_cast<const uint8_t*>(data.data()), 10);
  writer.RewindData(); // written again from the start, as a stored fallback does
  writer.PutData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  const TZipWrittenEntry w = writer.EndEntry(0, 0, 0x6B2A2F4Cu);
  EXPECT_TRUE(w.Zip64Local);
  EXPECT_EQ(w.CompressedSize, 1000u);
  writer.Add("small.txt", reinterpret_cast<const uint8_t*>("hi"), 2, 0x52226A63, 0x20);
  writer.Finish();
  const Bytes archive = Take(out);
  // The local header: both classic sizes marked, a 20-byte Zip64 field after the name.
  EXPECT_EQ(Get32(archive, 18), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(archive, 22), 0xFFFFFFFFu);
  EXPECT_EQ(archive[26 + 2], 20);
  EXPECT_EQ(archive[4], 45); // version needed 4.5

  // Read as if the archive stood at its place: leading bytes stand in for the first 5 GiB
  // only through the offsets, so the scan (from the start of the archive) is what finds
  // the entries; the central headers' Zip64 offsets match none of them.
  TUnZip zip;
  Load(zip, Put("zip64.bin", archive), true);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_TRUE(zip.ScanMode());
  EXPECT_EQ(zip.Entry(0).UncompressedSize, 1000u);
  EXPECT_EQ(zip.Entry(0).CompressedSize, 1000u);
  EXPECT_EQ(zip.Entry(0).CRC32, 0x6B2A2F4Cu);

  // The central headers of the same archive, read straight: offsets past 4 GiB.
  TMemoryStream central(Bytes(archive.begin() + static_cast<std::ptrdiff_t>(
                                                    zip.EndRecord().CentralOffset),
                              archive.end()));
  SetZipSignatures(kSetupSigs.Central, kSetupSigs.Local, kSetupSigs.End);
  TZipHeaderInfo e;
  ASSERT_TRUE(e.ReadCentralHeader(central));
  EXPECT_EQ(e.LocalHeaderOffset, static_cast<uint64_t>(base));
  EXPECT_EQ(e.UncompressedSize, 1000u); // within the classic limit: not in the field
  ASSERT_TRUE(e.ReadCentralHeader(central));
  EXPECT_EQ(e.LocalHeaderOffset, w.LocalHeaderOffset + 30 + 7 + 20 + 1000);
}

// Crafted or damaged Zip64 records: a clear EBadZipFile, never a crash or a wild read.
// Each row changes one thing in a small Zip64 archive in the standard layout.
TEST_F(Zip64, DamagedZip64RecordsAreClearErrors) {
  // One stored entry whose central sizes and offset are all marked, then the Zip64 end
  // record, the locator and a classic end record that needs them.
  auto make = [](uint16_t extraSize, uint64_t usize, uint64_t recordOffsetDelta,
                 uint64_t centralOffset, bool locator) {
    Entry e;
    e.Name = "a.txt";
    e.Data = "hello";
    e.CompressedSize = 0xFFFFFFFF;
    e.UncompressedSize = 0xFFFFFFFF;
    Bytes extra;
    auto p16 = [&extra](uint16_t v) {
      extra.push_back(static_cast<uint8_t>(v));
      extra.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto p64 = [&extra](uint64_t v) {
      for (int i = 0; i < 8; ++i)
        extra.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    p16(1);
    p16(extraSize);
    p64(usize);
    p64(5);
    extra.resize(4 + extraSize, 0);
    e.CentralExtra.assign(extra.begin(), extra.end());
    e.LocalExtra.assign(extra.begin(), extra.end());
    Bytes zip = Build({e});
    const size_t end = zip.size() - 22;
    const uint32_t cdSize = Get32(zip, end + 12), cdOffset = Get32(zip, end + 16);
    Bytes tail;
    auto t32 = [&tail](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        tail.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto t64 = [&tail](uint64_t v) {
      for (int i = 0; i < 8; ++i)
        tail.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    t32(0x06064B50);
    t64(44);
    t32(45 | (45 << 16));
    t32(0);
    t32(0);
    t64(1);
    t64(1);
    t64(cdSize);
    t64(centralOffset == 0 ? cdOffset : centralOffset);
    if (locator) {
      t32(0x07064B50);
      t32(0);
      t64(end + recordOffsetDelta);
      t32(1);
    }
    zip.insert(zip.begin() + static_cast<std::ptrdiff_t>(end), tail.begin(), tail.end());
    Put32(zip, zip.size() - 22 + 16, 0xFFFFFFFF); // the central offset: marked
    return zip;
  };
  struct TRow {
    const char* Name;
    Bytes Zip;
    const char* Error; // nullptr: loads with the entry's Zip64 sizes
  };
  const TRow rows[] = {
      {"well formed", make(16, 5, 0, 0, true), nullptr},
      {"locator pointing past the file: the record in front of it is taken",
       make(16, 5, uint64_t{1} << 40, 0, true), nullptr},
      {"locator pointing at no record",
       [&] {
         Bytes z = make(16, 5, 0, 0, true);
         Put32(z, z.size() - 22 - 20 - 56, 0x12345678); // the record's signature gone
         return z;
       }(),
       "The Zip64 end record named by the archive's locator is missing or damaged"},
      {"central offset beyond any archive", make(16, 5, 0, uint64_t{1} << 63, true),
       "The archive's Zip64 end record holds values beyond any archive"},
      {"extra field too short for the marked sizes", make(8, 5, 0, 0, true),
       "The Zip64 information of a.txt is damaged: it is shorter than the fields it stands "
       "in for"},
      {"size that overflows", make(16, ~uint64_t{0}, 0, 0, true),
       "The Zip64 information of a.txt is damaged: a size or offset beyond any archive"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TUnZip zip;
    const std::string path = Put("z.zip", row.Zip);
    if (row.Error == nullptr) {
      Load(zip, path, false);
      ASSERT_EQ(zip.Count(), 1);
      EXPECT_FALSE(zip.ScanMode());
      EXPECT_EQ(zip.Entry(0).UncompressedSize, 5u);
      EXPECT_EQ(zip.Entry(0).CompressedSize, 5u);
      zip.DoAll = true;
      EXPECT_EQ(TestUnZip(zip), 1);
    } else {
      EXPECT_EQ(MessageOf([&] { Load(zip, path, false); }), row.Error);
      EXPECT_EQ(zip.Count(), 0);
    }
  }
}
