#include "platform/sys/Console.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

// Standard input from a file, as when answers are piped to a tool: lines come without
// their line ends, Windows' CR LF included, and hiding the typing changes nothing there.
TEST(Console, ReadsLinesFromRedirectedInput) {
  const std::string file = testing_support::FreshHostDir("console") + "/input.txt";
  testing_support::WriteHostText(file, "secret\r\nplain\n\nlast");
  ASSERT_NE(std::freopen(file.c_str(), "rb", stdin), nullptr);
  EXPECT_FALSE(sys::StdInIsTerminal());
  EXPECT_EQ(sys::ReadStdInLine(true), "secret");
  EXPECT_EQ(sys::ReadStdInLine(false), "plain");
  EXPECT_EQ(sys::ReadStdInLine(false), "");
  EXPECT_EQ(sys::ReadStdInLine(true), "last");
  EXPECT_EQ(sys::ReadStdInLine(false), "");
}
