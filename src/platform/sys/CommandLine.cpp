/*
 * Splits in two passes over one index that moves only forward: first the program name, then the
 * arguments with their quote and backslash escapes.
 */
#include "platform/sys/CommandLine.h"

namespace sys {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  auto blank = [&](size_t k) { return line[k] == ' ' || line[k] == '\t'; };
  while (i < n && blank(i))
    ++i;
  // An empty or blank line gives an empty list, without even a program name.
  if (i >= n) return args;
  // The program name: quotes delimit it, backslashes are plain characters.
  std::string first;
  if (line[i] == '"') {
    for (++i; i < n && line[i] != '"'; ++i)
      first += line[i];
    // Text right after the closing quote starts the next argument: "a"b gives a and b.
    if (i < n) ++i;
  } else {
    for (; i < n && !blank(i); ++i)
      first += line[i];
  }
  args.push_back(first);
  while (true) {
    while (i < n && blank(i))
      ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\')
          ++slashes, ++i;
        if (i < n && line[i] == '"') {
          // Three backslashes before a quote give one backslash and a literal quote; two give one
          // backslash and leave the quote to toggle quoting.
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Added even when empty, so "" passes an empty argument.
    args.push_back(arg);
  }
  return args;
}

} // namespace sys
