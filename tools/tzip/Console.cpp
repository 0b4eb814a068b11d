#include "Console.h"

#include "platform/sys/WideString.h"

#include <cstdint>

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (const char ch : ansi) {
    const uint32_t u = sys::AnsiToWideChar(static_cast<uint8_t>(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string Shown(const std::string& ansi, bool keepLines) {
  std::string safe;
  safe.reserve(ansi.size());
  for (const char ch : ansi) {
    const auto b = static_cast<uint8_t>(ch);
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
