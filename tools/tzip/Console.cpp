/*
 * Escapes control characters while the text is still ANSI, one byte at a time, and converts to
 * UTF-8 last; printable ASCII is the same in both and returns early.
 */
#include "Console.h"

#include "platform/sys/WideString.h"

#include <cstdint>

std::string Shown(const std::string& ansi, bool keepLines) {
  // Printable ASCII, the usual name, shows as it is.
  bool plain = true;
  for (const char ch : ansi)
    plain = plain && static_cast<uint8_t>(ch) >= 0x20 && static_cast<uint8_t>(ch) < 0x7F;
  if (plain) return ansi;
  std::string safe;
  safe.reserve(ansi.size());
  for (const char ch : ansi) {
    const auto b = static_cast<uint8_t>(ch);
    // The C1 test needs the decoded character: code page 1252 gives most bytes from 0x80 to 0x9F
    // to printable ones, such as the euro sign at 0x80.
    const uint32_t u = sys::AnsiToWideChar(b);
    if (keepLines && (ch == '\n' || ch == '\t')) {
      safe += ch;
    } else if (b < 0x20) {
      safe += '^';
      safe += static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
      safe += "^?";
    } else if (u >= 0x80 && u < 0xA0) {
      static const char kHex[] = "0123456789abcdef";
      safe += "\\x";
      safe += kHex[b >> 4];
      safe += kHex[b & 15];
    } else {
      safe += ch;
    }
  }
  return AnsiToUtf8(safe);
}
