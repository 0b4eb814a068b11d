/*
 * Checks how a command line is split into arguments: by blanks, quotes and backslashes, with a
 * rule of its own for the program name.
 */
#include "platform/sys/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, SplitsAsWindowsProgramsDo) {
  struct TCase {
    const char* Line;
    std::vector<std::string> Args;
  };
  // An empty pair of quotes still makes an argument, while a blank line makes none. Inside quotes
  // a doubled quote stands for one, so "a""b" gives a"b.
  const TCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
      {"C:\\dir\\a.exe  a\tb ", {"C:\\dir\\a.exe", "a", "b"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},          // 3 backslashes + quote
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},        // 2 backslashes + quote opens
      {"p C:\\dir\\ x", {"p", "C:\\dir\\", "x"}}, // no quote: backslashes stay
      {"p \"\"", {"p", ""}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"open", {"p", "open"}},
      {"\"C:\\a\\\" x", {"C:\\a\\", "x"}}, // the program name ignores backslashes
  };
  for (const TCase& c : cases)
    EXPECT_EQ(sys::SplitCommandLine(c.Line), c.Args) << c.Line;
}

} // namespace
