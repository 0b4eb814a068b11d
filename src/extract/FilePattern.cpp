#include "extract/FilePattern.h"

#include "platform/sys/SysUtils.h"

#include <bitset>
#include <cstddef>

namespace {

struct TCharSet {
  std::bitset<256> Bits;
  bool Negated = false;
  bool Contains(char c) const { return Bits[static_cast<uint8_t>(c)] != Negated; }
};

enum class TSetParse { Ok, Empty, Malformed };

// Reads the set that starts at the `<` at position i; on success i is moved past the `>`.
TSetParse ParseSet(const std::string& p, size_t& i, TCharSet& set) {
  size_t j = i + 1;
  set = TCharSet();
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
    set.Negated = true;
    ++j;
  }
  bool any = false;
  while (j < p.size() && p[j] != '>') {
    const auto lo = static_cast<uint8_t>(p[j]);
    if (j + 1 < p.size() && p[j + 1] == '-') {
      if (j + 2 >= p.size() || p[j + 2] == '>') return TSetParse::Malformed;
      const auto hi = static_cast<uint8_t>(p[j + 2]);
      for (uint32_t c = lo; c <= hi; ++c)
        set.Bits.set(c);
      j += 3;
    } else {
      set.Bits.set(lo);
      ++j;
    }
    any = true;
  }
  if (j >= p.size()) return TSetParse::Malformed;
  if (!any) return TSetParse::Empty;
  i = j + 1;
  return TSetParse::Ok;
}

int32_t MatchFrom(const std::string& p, size_t pi, const std::string& n, size_t ni);

// The pattern from a `*` (or from just after a `*` and its set) against the rest of the
// name. The set restriction holds for every character the run takes.
int32_t StarMatch(const std::string& p, size_t pi, const std::string& n, size_t ni,
                  const TCharSet* restriction) {
  // A run of `*` and `?`: each `?` needs one character. A run that uses up the name
  // exactly matches (`*?` matches a one-character name).
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) {
    if (p[pi] == '?') {
      if (ni >= n.size()) return pmPatternLeft;
      ++ni;
    }
    ++pi;
  }
  if (ni >= n.size()) return pi >= p.size() ? pmMatch : pmPatternLeft;
  if (pi >= p.size() && restriction == nullptr) return pmMatch;
  int32_t last = pmPatternLeft;
  for (; ni < n.size(); ++ni) {
    if (pi < p.size() && (p[pi] == '<' || p[pi] == n[ni])) {
      last = MatchFrom(p, pi, n, ni);
      if (last == pmMatch) return pmMatch;
    }
    if (restriction != nullptr && !restriction->Contains(n[ni])) return pmPatternLeft;
  }
  // A `*` with its set at the end of the pattern took the whole rest of the name.
  return pi >= p.size() ? pmMatch : last;
}

int32_t MatchFrom(const std::string& p, size_t pi, const std::string& n, size_t ni) {
  if (p.size() - pi == 1 && p[pi] == '*') return pmMatch;
  while (pi < p.size()) {
    if (ni >= n.size()) return (p.size() - pi == 1 && p[pi] == '*') ? pmMatch : pmPatternLeft;
    const char c = p[pi];
    if (c == '*') {
      if (pi + 1 < p.size() && p[pi + 1] == '<') {
        size_t after = pi + 1;
        TCharSet set;
        switch (ParseSet(p, after, set)) {
        case TSetParse::Empty:
          return pmPatternLeft;
        case TSetParse::Malformed:
          return pmMalformedSet;
        case TSetParse::Ok:
          break;
        }
        return StarMatch(p, after, n, ni, &set);
      }
      return StarMatch(p, pi, n, ni, nullptr);
    }
    if (c == '<') {
      TCharSet set;
      if (ParseSet(p, pi, set) != TSetParse::Ok) return pmMalformedSet;
      if (!set.Contains(n[ni])) return pmNotInSet;
      ++ni;
      continue;
    }
    if (c != '?' && c != n[ni]) return pmDifferent;
    ++pi;
    ++ni;
  }
  return ni >= n.size() ? pmMatch : pmNameLeft;
}

} // namespace

int32_t Match(const std::string& pattern, const std::string& name) {
  return MatchFrom(LowerCase(pattern), 0, LowerCase(name), 0);
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  return Match(pattern, name) == pmMatch;
}
