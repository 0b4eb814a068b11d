// The POSIX version reader against Windows' own functions: the test-data recipe dumps
// what wine64's GetFileVersionInfo*/VerQueryValueA report for every fixture and a few of
// wine's own libraries; the reader must report exactly the same, query by query.
#include "../VersionDump.h"
#include "common/TestSupport.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::ReadHostText;

TEST(VersionInfoDiffTest, ReaderReportsWhatWindowsReports) {
  const std::string expectedPath = testing_support::TestData("versioninfo/expected/wine.dump");
  const std::string listPath = testing_support::TestData("versioninfo/expected/files.txt");
  const std::string expected = ReadHostText(expectedPath);
  if (expected.empty())
    TESSALY_SKIP_MISSING("no dump of the real version functions (needs mingw and wine64 when the "
                         "test data is made)");
  testing_support::ScopedMachine machine("versiondiff-machine");

  std::istringstream list(ReadHostText(listPath));
  std::string file, actual;
  size_t files = 0;
  while (std::getline(list, file)) {
    if (file.empty()) continue;
    actual += testing_support::DumpVersionInfo(sys::WindowsPath(file),
                                               file.substr(file.find_last_of('/') + 1));
    ++files;
  }
  ASSERT_GT(files, 10u);
  // Compare per file so that a difference names the file and the query.
  std::istringstream want(expected), got(actual);
  std::string w, g, current;
  size_t line = 0;
  while (std::getline(want, w)) {
    ++line;
    if (w.rfind("file ", 0) == 0) current = w;
    ASSERT_TRUE(static_cast<bool>(std::getline(got, g))) << "dump ends early at " << current;
    ASSERT_EQ(g, w) << current << " (line " << line << ")";
  }
  EXPECT_FALSE(static_cast<bool>(std::getline(got, g))) << "extra output: " << g;
}

} // namespace
