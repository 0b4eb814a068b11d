// Archives written by Info-ZIP zip list as unzip -v lists them; the same archives
// with the setup's signatures behind a program image list through the scan.
#include "ZipFixture.h"
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zipfixture;
using testing_support::TestData;

namespace {

// Lists real zip archives with TUnZip and checks them row by row against saved output of `unzip
// -v`. UnzipListing turns a saved listing into rows, and ExpectSameListing compares them with the
// loaded directory in the same order. The last test gives the same archives other signatures and
// puts them behind leading bytes, so identical rows must then come from the scan. The zip
// signatures are shared by all loads, so the fixture resets them after each test.
struct Row {
  uint32_t Length, Size, Crc;
  std::string Method, Name;
};

// The entry lines of an `unzip -v` listing.
std::vector<Row> UnzipListing(const std::string& hostPath) {
  std::ifstream in(hostPath);
  std::vector<Row> rows;
  std::string line;
  int dashes = 0;
  while (std::getline(in, line)) {
    if (line.rfind("--------", 0) == 0) {
      ++dashes;
      continue;
    }
    // Only lines between the first and second dashed rule are entries: the column titles come
    // while dashes is 0, the totals after it has reached 2.
    if (dashes != 1) continue;
    std::istringstream f(line);
    Row r;
    std::string cmpr, date, time, crc;
    // Lines that are not entries (file comments) do not parse.
    if (!(f >> r.Length >> r.Method >> r.Size >> cmpr >> date >> time >> crc) || crc.size() != 8)
      continue;
    // The name is the rest of the line, so a name with spaces stays whole.
    std::getline(f >> std::ws, r.Name);
    r.Crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    rows.push_back(r);
  }
  return rows;
}

// Gives the listing's own words. unzip adds a letter for the deflate level, so the comparison cuts
// "Defl:N" to "Defl" first.
std::string MethodOf(uint16_t m) {
  return m == 0 ? "Stored" : m == 8 ? "Defl" : "other";
}

std::string SlashName(const TZipHeaderInfo& e) {
  std::string n = e.Directory() + e.FileName();
  for (char& c : n)
    if (c == '\\') c = '/';
  return n;
}

void ExpectSameListing(TUnZip& u, const std::vector<Row>& rows, const std::string& what) {
  // A failed ASSERT leaves only this helper, not the calling test. It has to come first because
  // the loop indexes rows by the archive's count.
  ASSERT_EQ(u.Count(), static_cast<int32_t>(rows.size())) << what;
  for (int32_t i = 0; i < u.Count(); ++i) {
    const TZipHeaderInfo& e = u.Entry(i);
    const Row& r = rows[static_cast<size_t>(i)];
    EXPECT_EQ(SlashName(e), r.Name) << what;
    EXPECT_EQ(e.UncompressedSize, r.Length) << what << " " << r.Name;
    EXPECT_EQ(e.CompressedSize, r.Size) << what << " " << r.Name;
    EXPECT_EQ(e.CRC32, r.Crc) << what << " " << r.Name;
    EXPECT_EQ(MethodOf(e.CompressionMethod), r.Method.substr(0, 4) == "Defl" ? "Defl" : r.Method)
        << what << " " << r.Name;
  }
}

class InfoZip : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::ifstream(TestData("archive/stored.zip")))
      TESSALY_SKIP_MISSING("test data missing: run tests/make-testdata.sh");
  }
  // Also runs when an exception leaves a test before its own reset.
  ~InfoZip() override { SetZipSignatures(0, 0, 0); }
  testing_support::ScopedMachine Machine{"archive-infozip"};
};

} // namespace

TEST_F(InfoZip, ListsAsUnzipDoes) {
  for (const char* name : {"stored", "deflated", "comments", "descriptors", "streamed"}) {
    TUnZip u;
    u.SetZipName(sys::WindowsPath(TestData(std::string("archive/") + name + ".zip")));
    u.ReadZip();
    EXPECT_FALSE(u.ScanMode()) << name;
    ExpectSameListing(u, UnzipListing(TestData(std::string("archive/") + name + ".unzip-v.txt")),
                      name);
  }
}

TEST_F(InfoZip, CommentsAndExtraFieldsOfZipMadeArchives) {
  TUnZip u;
  u.SetZipName(sys::WindowsPath(TestData("archive/comments.zip")));
  u.ReadZip();
  EXPECT_EQ(u.ZipComment(), "The archive's comment");
  bool seen = false;
  for (int32_t i = 0; i < u.Count(); ++i)
    if (u.FileName(i) == "readme.txt") {
      EXPECT_EQ(u.FileComment(i), "readme comment");
      // Without this flag the test would pass even if readme.txt were not listed at all.
      seen = true;
    }
  EXPECT_TRUE(seen);
  TUnZip d;
  d.SetZipName(sys::WindowsPath(TestData("archive/deflated.zip")));
  d.ReadZip();
  ASSERT_GT(d.Count(), 0);
  EXPECT_GT(d.Entry(0).CentralExtraLength, 0); // Info-ZIP's time and owner fields
}

TEST_F(InfoZip, SplitSetListsFromItsLastPart) {
  std::ifstream partsFile(TestData("archive/split.parts"));
  int parts = 0;
  partsFile >> parts;
  ASSERT_GT(parts, 1);
  char ext[8];
  // Three parts give ".003", the part a split set is opened by.
  std::snprintf(ext, sizeof ext, ".%03d", parts);
  TUnZip u;
  u.SetZipName(sys::WindowsPath(TestData(std::string("archive/split") + ext)));
  u.ReadZip();
  EXPECT_EQ(u.DiskCount, parts);
  EXPECT_EQ(u.DiskSetKind(), dsNumberedParts);
  ExpectSameListing(u, UnzipListing(TestData("archive/split.unzip-v.txt")), "split");
  // Disk numbers count from 0, so a value above 0 shows that the last entry starts beyond the
  // first part.
  EXPECT_GT(u.Entry(u.Count() - 1).DiskNumberStart, 0);
}

TEST_F(InfoZip, SetupSignaturesBehindProgramImageListThroughTheScan) {
  // "descriptors" and "streamed" are left out: the scan steps from one local header to the next by
  // the sizes in it, and stops at an entry whose size is only in its descriptor.
  for (const char* name : {"stored", "deflated", "comments"}) {
    const Bytes original = ReadFile(TestData(std::string("archive/") + name + ".zip"));
    Bytes payload = SetupLeadingBytes();
    const Bytes resigned = Resign(original, kSetup);
    payload.insert(payload.end(), resigned.begin(), resigned.end());
    const std::string path = Machine.Path(std::string(name) + ".zip");
    testing_support::WriteFile(path, std::string(payload.begin(), payload.end()));

    SetZipSignatures(0x3E9, 0x59DB, 0x5DC0);
    TUnZip u;
    u.SetZipName(path);
    u.ReadZip();
    EXPECT_TRUE(u.ScanMode()) << name;
    ExpectSameListing(u, UnzipListing(TestData(std::string("archive/") + name + ".unzip-v.txt")),
                      name);
    uint32_t previous = 0;
    for (int32_t i = 0; i < u.Count(); ++i) {
      // A local header has no such field, so 0 shows that no central header was merged into the
      // entry.
      EXPECT_EQ(u.Entry(i).VersionMadeBy, 0);
      EXPECT_GE(u.Entry(i).LocalHeaderOffset, 336384u);
      // The + 1 on both sides cancels out: each offset must be strictly greater than the one
      // before, and the first is compared with 0.
      EXPECT_GT(u.Entry(i).LocalHeaderOffset + 1, previous + 1) << "file order";
      previous = u.Entry(i).LocalHeaderOffset;
    }
    SetZipSignatures(0, 0, 0);
  }
}
