// File-name patterns that select archive entries: `*`, `?` and character sets in angle
// brackets (`<a-z>`, `<!0-9>`), letters A to Z compared without regard to case.
#pragma once

#include <cstdint>
#include <string>

// Result codes of the matcher; only pmMatch selects an entry.
enum : int32_t {
  pmMatch = 1,
  pmNameLeft = 2,     // the pattern is used up, the name is not
  pmPatternLeft = 3,  // the name is used up, or a `*` run cannot go on
  pmNotInSet = 4,     // a character is outside (negated: inside) a set
  pmDifferent = 5,    // a character differs
  pmMalformedSet = 6, // a set that is empty, unterminated or has a range without its end
};

// Matches name against pattern and returns one of the result codes above.
int32_t Match(const std::string& pattern, const std::string& name);
// True when Match gives pmMatch.
bool MatchesPattern(const std::string& pattern, const std::string& name);
