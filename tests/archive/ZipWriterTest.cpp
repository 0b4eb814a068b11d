// The archive writer against the project's own reader: offsets counted from the start
// of the carrying file, so the directory loads without a scan there and by the scan
// from the setup's copy offset; stored and encrypted data; the limits it refuses.
#include "ZipFixture.h"
#include "common/TestSupport.h"

#include "archive/UnZip.h"
#include "archive/ZipWriter.h"
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>

using testing_support::ScopedMachine;

namespace {

constexpr TZipRecordSignatures kSetupSigs{0x3E9, 0x59DB, 0x5DC0};

struct TInput {
  std::string Name;
  std::string Data;
};

const TInput kInputs[] = {
    {"App.exe", std::string(5000, 'x') + "tail"},
    {"empty.txt", ""},
    {"one.bin", "\x01"},
    {"lx001p.txt", "The licence.\r\n"},
};

class ZipWriterTest : public ::testing::Test {
protected:
  ~ZipWriterTest() override { SetZipSignatures(0, 0, 0); }

  // Leading bytes, then the archive; returns the Windows path of the file.
  std::string Write(size_t leading, const std::string& password = std::string(),
                    const char* name = "setup.bin") {
    TMemoryStream out;
    const std::string lead(leading, 'S');
    out.WriteBuffer(lead.data(), static_cast<int32_t>(lead.size()));
    TZipWriter writer(out, kSetupSigs, static_cast<int64_t>(leading));
    writer.Password = password;
    uint8_t counter = 0;
    writer.RandomFill = [&](uint8_t* p, size_t n) {
      for (size_t i = 0; i < n; ++i)
        p[i] = counter++;
    };
    for (const TInput& in : kInputs)
      writer.Add(in.Name, reinterpret_cast<const uint8_t*>(in.Data.data()), in.Data.size(),
                 0x52226A63, 0x21);
    writer.Finish();
    Written = writer.Entries();
    const std::string path = Machine.Path(name);
    testing_support::WriteFile(path, std::string(out.Data().begin(), out.Data().end()));
    return path;
  }

  void Load(TUnZip& zip, const std::string& path) {
    SetZipSignatures(kSetupSigs.Central, kSetupSigs.Local, kSetupSigs.End);
    zip.DoProcessMessages = false;
    zip.SetZipName(path);
    zip.ReadZip();
    ASSERT_EQ(zip.Count(), static_cast<int32_t>(std::size(kInputs)));
  }

  ScopedMachine Machine{"archive-zipwriter"};
  std::vector<TZipWrittenEntry> Written;
};

} // namespace

TEST_F(ZipWriterTest, OffsetsCountFromTheCarryingFileSoNoScanIsNeeded) {
  TUnZip zip;
  Load(zip, Write(1234));
  EXPECT_FALSE(zip.ScanMode());
  for (int32_t i = 0; i < zip.Count(); ++i) {
    const TZipHeaderInfo& e = zip.Entry(i);
    EXPECT_EQ(e.FileName(), kInputs[i].Name);
    EXPECT_EQ(e.LocalHeaderOffset, Written[static_cast<size_t>(i)].LocalHeaderOffset);
    EXPECT_EQ(e.UncompressedSize, kInputs[i].Data.size());
    EXPECT_EQ(e.ExternalAttributes, 0x21u); // from the central header: no scan
    EXPECT_EQ(e.VersionNeeded, 10);         // stored, no Deflate without a deflater
  }
  EXPECT_EQ(Written[0].LocalHeaderOffset, 1234u);
  zip.DoAll = true;
  EXPECT_EQ(TestUnZip(zip), zip.Count());
}

TEST_F(ZipWriterTest, TheSetupsCopyFromItsOffsetIsReadByTheScan) {
  // What the setup does: everything from 260096 on, with leading program bytes.
  const std::string full = Write(300000);
  const std::string bytes = testing_support::ReadFile(full);
  const std::string copy = Machine.Path("backup.zip");
  testing_support::WriteFile(copy, bytes.substr(260096));
  TUnZip zip;
  Load(zip, copy);
  EXPECT_TRUE(zip.ScanMode());
  for (int32_t i = 0; i < zip.Count(); ++i) {
    EXPECT_EQ(zip.Entry(i).LocalHeaderOffset + 260096u,
              Written[static_cast<size_t>(i)].LocalHeaderOffset);
    EXPECT_EQ(zip.Entry(i).CRC32, Written[static_cast<size_t>(i)].Crc32);
  }
  zip.DoAll = true;
  EXPECT_EQ(TestUnZip(zip), zip.Count());
}

TEST_F(ZipWriterTest, EncryptedEntriesOpenWithThePasswordOnly) {
  const std::string path = Write(0, "s3cret");
  for (const char* tried : {"s3cret", "wrong"}) {
    TUnZip zip;
    Load(zip, path);
    int32_t skipped = 0;
    zip.OnSkippingFile = [&](TUnZip*, TSkipReason, const std::string&, int32_t, bool&) {
      ++skipped;
    };
    zip.Password = tried;
    zip.DoAll = true;
    const int32_t good = TestUnZip(zip);
    if (std::string(tried) == "s3cret") {
      EXPECT_EQ(good, zip.Count());
      for (const TZipWrittenEntry& w : Written)
        EXPECT_EQ(w.Flags & 1, 1);
    } else {
      EXPECT_EQ(skipped, zip.Count());
    }
  }
}

TEST_F(ZipWriterTest, DeflatedOnlyWhenSmallerAndRefusesWhatItsRecordsCannotHold) {
  TMemoryStream out;
  TZipWriter writer(out, kSetupSigs, 0);
  // A deflater that claims a size: kept only when strictly smaller than the data.
  size_t claimed = 0;
  writer.Deflater = [&](const uint8_t*, size_t, uint8_t*, size_t) { return claimed; };
  const std::string data(100, 'a');
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  claimed = 99;
  EXPECT_EQ(writer.Add("a", p, data.size(), 0, 0).Method, 8);
  EXPECT_EQ(writer.Entries().back().CompressedSize, 99u);
  claimed = 0; // did not fit
  EXPECT_EQ(writer.Add("b", p, data.size(), 0, 0).Method, 0);
  EXPECT_THROW(writer.Add("", p, 1, 0, 0), EZipWriteError);

  TZipWriter far(out, kSetupSigs, TZipWriter::MaxOffset - 40);
  EXPECT_THROW(far.Add("big", p, data.size(), 0, 0), EZipWriteError);
  writer.Finish();
  EXPECT_THROW(writer.Add("late", p, 1, 0, 0), EZipWriteError);
}
