#include "extract/FilePattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TCase {
  const char* Pattern;
  const char* Name;
  int32_t Result;
};

TEST(FilePattern, MatchResults) {
  const TCase cases[] = {
      {"*", "", pmMatch},
      {"*", "docs\\any.thing", pmMatch},
      {"*.*", "a.txt", pmMatch},
      {"*.*", "docs\\readme.txt", pmMatch},
      {"*.*", "readme", pmPatternLeft},
      {"*.txt", "a.txt.bak", pmDifferent},
      {"*a", "bab", pmNameLeft},
      {"*a", "bba", pmMatch},
      {"a*b*c", "abcabc", pmMatch},
      {"DOCS\\*", "docs\\a.txt", pmMatch},
      {"<a-c>x", "bx", pmMatch},
      {"<!a-c>x", "bx", pmNotInSet},
      {"<!a-c>x", "dx", pmMatch},
      {"<^a-c>x", "dx", pmMatch},
      {"<-a>", "-", pmMatch},
      {"<>", "a", pmMalformedSet},
      {"<a-", "a", pmMalformedSet},
      {"<a->", "a", pmMalformedSet},
      {"*<a-z>.txt", "abc.txt", pmMatch},
      {"*<a-z>.txt", "ab1.txt", pmPatternLeft},
      {"*<a-z>", "abc", pmMatch},
      {"*<a-z>", "ab1", pmPatternLeft},
      {"*<a-z>", "", pmPatternLeft},
      {"*<>", "a", pmPatternLeft},
      {"", "", pmMatch},
      {"", "a", pmNameLeft},
      {"a", "", pmPatternLeft},
      {"abc", "abd", pmDifferent},
      {"ab", "abc", pmNameLeft},
      {"a?c", "abc", pmMatch},
      {"A?C", "aBc", pmMatch},
      // A run of `*` and `?` that uses up the name exactly matches.
      {"*?", "a", pmMatch},
      {"a*?", "ab", pmMatch},
      {"*?", "", pmPatternLeft},
      {"*??", "a", pmPatternLeft},
      // The set restriction holds for the whole run, not only up to the first retry.
      {"*<a-z>.txt", "a.b1.txt", pmPatternLeft},
      // Only A to Z fold; other bytes compare as they are.
      {"\xC4*", "\xE4x", pmDifferent},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Match(c.Pattern, c.Name), c.Result) << c.Pattern << " vs " << c.Name;
}

TEST(FilePattern, OnlyMatchSelects) {
  EXPECT_TRUE(MatchesPattern("*.TXT", "dir\\x.txt"));
  EXPECT_FALSE(MatchesPattern("<>", ""));
  EXPECT_FALSE(MatchesPattern("x", "y"));
}

} // namespace
