// tzip -t and extraction as a person runs them: exit statuses, -d/-j/-n/-o/-P and patterns.
// Runs the tzip program of this build (skipped when it has not been built).
#include "common/TestSupport.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedMachine;
using testing_support::TestData;

// A shell word in single quotes.
std::string Q(const std::string& s) {
  std::string q(1, '\'');
  q.append(s).push_back('\'');
  return q;
}

std::string ReadHost(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class TzipCommand : public ::testing::Test {
protected:
  void SetUp() override {
    Tzip = fs::path(TestData("")).parent_path().parent_path() / "tools" / "tzip";
    if (!fs::exists(Tzip)) TESSALY_SKIP_MISSING("tzip is not built in this build folder");
    if (!fs::exists(TestData("extract/level6.zip"))) TESSALY_SKIP_MISSING("no test data");
  }
  // Exit status of tzip with the arguments, standard input empty (no terminal).
  int Run(std::initializer_list<std::string> args) {
    std::string cmd = Q(Tzip.string());
    for (const std::string& a : args)
      cmd.append(" ").append(Q(a));
    cmd.append(" < /dev/null > /dev/null 2>&1");
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Out(const std::string& rel) const {
    return sys::HostPath(Machine.Path("out")) + "/" + rel;
  }
  fs::path Tzip;
  ScopedMachine Machine{"extract-tzip"};
};

TEST_F(TzipCommand, TestsAndExtracts) {
  const std::string zip = TestData("extract/level6.zip");
  const std::string out = sys::HostPath(Machine.Path("out"));
  EXPECT_EQ(Run({"-t", zip}), 0);
  EXPECT_EQ(Run({"-d", out, zip}), 0);
  EXPECT_EQ(ReadHost(Out("docs/sub/numbers.txt")),
            ReadHost(TestData("extract/tree/docs/sub/numbers.txt")));
  // Existing files: without a terminal nobody is asked and nothing is replaced.
  std::ofstream(Out("one.txt"), std::ios::trunc) << "changed";
  EXPECT_EQ(Run({"-d", out, zip, "one.txt"}), 1);
  EXPECT_EQ(ReadHost(Out("one.txt")), "changed");
  EXPECT_EQ(Run({"-n", "-d", out, zip, "one.txt"}), 1);
  EXPECT_EQ(Run({"-o", "-d", out, zip, "one.txt"}), 0);
  EXPECT_EQ(ReadHost(Out("one.txt")), "x");
  // -j with a pattern typed with slashes.
  EXPECT_EQ(Run({"-j", "-d", out + "/flat", zip, "docs/sub/*"}), 0);
  EXPECT_TRUE(fs::exists(Out("flat/numbers.txt")));
  EXPECT_FALSE(fs::exists(Out("flat/readme.txt")));
}

TEST_F(TzipCommand, PasswordsDamageAndUsage) {
  const std::string enc = TestData("extract/encrypted.zip");
  EXPECT_EQ(Run({"-t", "-P", "secret", enc}), 0);
  EXPECT_EQ(Run({"-t", "-P", "wrong", enc}), 1);
  EXPECT_EQ(Run({"-t", enc}), 1); // no password, nobody to ask

  // A flipped byte inside deflated data: the entry fails its CRC.
  std::string bytes = ReadHost(TestData("extract/level9.zip"));
  const size_t at = bytes.find("numbers.txt") + 400;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  const std::string damaged = sys::HostPath(Machine.Path("damaged.zip"));
  std::ofstream(damaged, std::ios::binary) << bytes;
  EXPECT_EQ(Run({"-t", damaged}), 1);

  EXPECT_EQ(Run({"-t", sys::HostPath(Machine.Path("missing.zip"))}), 2);
  EXPECT_EQ(Run({"-o", "-n", "x.zip"}), 3);
  EXPECT_EQ(Run({}), 3);
}

} // namespace
