// `tzip -t` and Info-ZIP's `unzip -t` agree on which entries of the legacy-method
// archives pass: on the archives as they are and on copies with damaged entry data.
// Info-ZIP does not decode Reduce, so Reduce entries are left out of the comparison.
#include "common/LegacyZipEntries.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::string TzipPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  const fs::path tzip = self.parent_path().parent_path() / "tools" / "tzip";
  return fs::exists(tzip, ec) ? tzip.string() : std::string();
}

bool HaveUnzip() {
  return std::system("unzip -v >/dev/null 2>&1") == 0;
}

std::string RunCommand(const std::string& command) {
  return testing_support::CaptureCommand(command + " 2>&1");
}

// Names on "testing: NAME ... OK" lines: the entries that passed.
std::set<std::string> Passed(const std::string& output, const std::set<std::string>& names) {
  std::set<std::string> passed;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    const size_t t = line.find("testing: ");
    if (t == std::string::npos || line.size() < 2 || line.compare(line.size() - 2, 2, "OK") != 0)
      continue;
    const size_t nameAt = t + 9;
    const size_t nameEnd = line.find(' ', nameAt);
    const std::string name = line.substr(nameAt, nameEnd - nameAt);
    if (names.count(name)) passed.insert(name);
  }
  return passed;
}

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(LegacyAgreementTest, TzipAndInfoZipPassTheSameEntries) {
  const std::string tzip = TzipPath();
  const std::string base = SharedFixture("legacy/");
  if (tzip.empty()) TESSALY_SKIP_MISSING("tzip is not built beside this test");
  if (!HaveUnzip()) TESSALY_SKIP_MISSING("Info-ZIP unzip is not installed");
  if (base.empty() || !fs::exists(base + "shrink.zip"))
    GTEST_SKIP() << "shared legacy fixtures are not available";
  ScopedMachine machine("legacy-agreement");
  const std::string dir = FreshHostDir("legacy-agreement-zips");

  int compared = 0, damagedFailures = 0;
  for (const char* archive :
       {"shrink.zip", "implode_4k_2trees.zip", "implode_4k_3trees.zip", "implode_8k_2trees.zip",
        "implode_8k_3trees.zip", "encrypted_legacy.zip", "handmade_edges.zip"}) {
    const std::vector<uint8_t> original = ReadHostFile(base + archive);
    const std::vector<TLegacyZipEntry> entries = ReadLocalEntries(base + archive);
    std::set<std::string> names; // entries both tools decode
    for (const TLegacyZipEntry& e : entries)
      if (e.Method < 2 || e.Method > 5) names.insert(e.Name);

    // The archive itself, then per entry two damaged copies: one byte early in its data
    // (trees, first codes) and one in the middle.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> copies = {{"as is", original}};
    size_t dataAt = 0;
    for (const TLegacyZipEntry& e : entries) {
      dataAt += 30 + e.Name.size();
      const size_t n = e.Data.size();
      if (n >= 40) {
        for (size_t offset : {size_t{13 + n / 50}, n / 2}) {
          std::vector<uint8_t> damaged = original;
          damaged[dataAt + offset] ^= 0x5A;
          copies.push_back({e.Name + " at " + std::to_string(offset), damaged});
        }
      }
      dataAt += n;
    }

    for (const auto& [label, bytes] : copies) {
      SCOPED_TRACE(std::string(archive) + ", " + label);
      const std::string path = dir + "/copy.zip";
      WriteHostFile(path, bytes);
      const std::string ours = RunCommand("'" + tzip + "' -t -P tessaly '" + path + "'");
      const std::string theirs = RunCommand("unzip -t -P tessaly '" + path + "'");
      const std::set<std::string> oursPassed = Passed(ours, names);
      EXPECT_EQ(oursPassed, Passed(theirs, names)) << "tzip:\n" << ours << "unzip:\n" << theirs;
      ++compared;
      if (label != "as is")
        damagedFailures += static_cast<int>(names.size() - oursPassed.size());
      else
        EXPECT_EQ(oursPassed, names) << ours;
    }
  }
  // The damage must have been seen, or the comparison proves nothing.
  EXPECT_GT(compared, 50);
  EXPECT_GT(damagedFailures, compared / 2);
}

} // namespace
