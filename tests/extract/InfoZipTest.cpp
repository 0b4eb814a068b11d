// Archives written by Info-ZIP zip (levels 0 to 9, encryption, streamed output with data
// descriptors, folders, empty files) extract to exactly the bytes of their source tree.
#include "archive/UnZip.h"
#include "common/TestSupport.h"
#include "extract/ExtractRun.h"
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedMachine;
using testing_support::TestData;
using testing_support::WriteFile;

std::string ReadHost(const fs::path& p) {
  return testing_support::ReadHostText(p.string());
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Extracts the whole archive (the password "secret" for encrypted entries) into the
// machine's "out" folder, folders recreated and files replaced; returns UnZip's count
// and adds every entry reported bad to bad.
int32_t ExtractAll(const ScopedMachine& machine, const std::string& archive, int32_t& bad) {
  TUnZip zip;
  zip.SetZipName(machine.Path(archive));
  zip.SetDestDir(machine.Path("out"));
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = Always;
  zip.Password = "secret";
  zip.OnBadCRC = [&](TUnZip*, int32_t, int32_t, int32_t) { ++bad; };
  zip.OnSkippingFile = [&](TUnZip*, TSkipReason, const std::string&, int32_t, bool&) { ++bad; };
  return UnZip(zip);
}

class InfoZip : public ::testing::TestWithParam<const char*> {};

TEST_P(InfoZip, ExtractsTheSourceTreeExactly) {
  const fs::path tree = TestData("extract/tree");
  const fs::path archive = TestData(std::string("extract/") + GetParam());
  if (!fs::exists(archive)) TESSALY_SKIP_MISSING("no test data (tests/testdata.d/extract.sh)");
  ScopedMachine machine("extract-infozip");
  WriteFile(machine.Path("a.zip"), ReadHost(archive));
  int32_t bad = 0;
  const int32_t count = ExtractAll(machine, "a.zip", bad);
  EXPECT_EQ(bad, 0);

  int32_t files = 0, folders = 0;
  for (const auto& item : fs::recursive_directory_iterator(tree)) {
    const std::string rel = Backslashed(fs::relative(item.path(), tree).generic_string());
    if (item.is_directory()) {
      ++folders;
      EXPECT_TRUE(sys::DirectoryExists(machine.Path("out\\" + rel))) << rel;
      continue;
    }
    ++files;
    const std::string want = ReadHost(item.path());
    const std::string got = ReadFile(machine.Path("out\\" + rel));
    EXPECT_TRUE(got == want) << rel << ": " << got.size() << " bytes, expected " << want.size();
  }
  EXPECT_EQ(count, files + folders);

  // The test mode agrees (folder entries count as visited) and writes nothing.
  TUnZip check;
  check.SetZipName(machine.Path("a.zip"));
  check.SetDestDir(machine.Path("nowhere"));
  check.DoAll = true;
  check.Password = "secret";
  EXPECT_EQ(TestUnZip(check), files + folders);
  EXPECT_FALSE(sys::DirectoryExists(machine.Path("nowhere")));
}

INSTANTIATE_TEST_SUITE_P(Archives, InfoZip,
                         ::testing::Values("level0.zip", "level1.zip", "level2.zip", "level3.zip",
                                           "level4.zip", "level5.zip", "level6.zip", "level7.zip",
                                           "level8.zip", "level9.zip", "encrypted.zip",
                                           "encrypted-descriptors.zip", "streamed.zip"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

} // namespace

namespace {

// BASE.001, BASE.002, ...
std::string PartName(const std::string& base, int i) {
  char name[128];
  std::snprintf(name, sizeof name, "%s.%03d", base.c_str(), i % 1000);
  return name;
}

// Split sets: the entries run across parts, which the default part handler finds by
// their numbered names; encrypted data keeps one key stream across the boundaries.
TEST(InfoZipSplit, ExtractsAcrossParts) {
  for (const std::string name : {"split", "splitenc"}) {
    const fs::path partsFile = TestData("extract/" + name + ".parts");
    if (!fs::exists(partsFile)) TESSALY_SKIP_MISSING("no test data (tests/testdata.d/extract.sh)");
    const int parts = std::stoi(ReadHost(partsFile));
    ScopedMachine machine("extract-split");
    for (int i = 1; i <= parts; ++i) {
      WriteFile(machine.Path(PartName("s", i)), ReadHost(TestData(PartName("extract/" + name, i))));
    }
    int32_t bad = 0;
    ExtractAll(machine, PartName("s", parts), bad);
    EXPECT_EQ(bad, 0) << name;
    const fs::path tree = TestData("extract/tree");
    for (const char* rel :
         {"bin/noise.bin", "bin/zeros.bin", "docs/sub/numbers.txt", "docs/headers2.txt"}) {
      EXPECT_TRUE(ReadFile(machine.Path("out\\" + Backslashed(rel))) == ReadHost(tree / rel))
          << name << " " << rel;
    }
  }
}

} // namespace
