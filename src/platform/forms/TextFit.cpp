/*
 * Shortens backslash paths inside a line of text until the caller's test accepts it.
 * FitPathsInLine tries ever smaller word limits, and ShortenPathWords rebuilds the line for each.
 */
#include "platform/forms/TextFit.h"

#include <algorithm>

std::string ShortenPathWords(const std::string& text, size_t maxWord) {
  std::string out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    const size_t slash = word.find_last_of('\\');
    if (word.size() > maxWord && slash != std::string::npos) {
      const std::string name = word.substr(slash); // with its backslash
      // With maxWord 12, C:\data\long\a.txt has the 6-character name \a.txt, so 12 - 3 - 6 = 3
      // leading characters stay: C:\...\a.txt.
      word = name.size() + 3 >= maxWord
                 ? "..." + name.substr(name.size() - (maxWord - 3))
                 : word.substr(0, maxWord - 3 - name.size()) + "..." + name;
    }
    out += word;
    if (end < text.size()) out += ' ';
    at = end + 1;
  }
  return out;
}

std::string FitPathsInLine(const std::string& text,
                           const std::function<bool(const std::string&)>& fits) {
  if (fits(text)) return text;
  size_t longest = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  std::string shown = text;
  // Each pass starts again from text, so dots never pile up. If limit 12 still does not fit, that
  // last attempt is returned anyway.
  for (size_t max = longest; max > 12; --max) {
    shown = ShortenPathWords(text, max - 1);
    if (fits(shown)) break;
  }
  return shown;
}
