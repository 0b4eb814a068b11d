// Conversions between the system's 8-bit ANSI text (code page 1252) and UTF-16, as
// Windows converts them (characters 1252 lacks get Windows' best-fit substitutes or "?").
#pragma once

#include <cstdint>
#include <string>

namespace sys {

std::u16string StringToOleStr(const std::string& ansi);
std::string OleStrToString(const std::u16string& wide);
// One UTF-16 unit to code page 1252.
uint8_t WideCharToAnsi(uint32_t c);
// One code page 1252 character as UTF-16.
char16_t AnsiToWideChar(uint8_t c);
// The code page 1252 character of a UTF-16 unit when 1252 has it (no substitutes);
// -1 otherwise.
int32_t ExactAnsiChar(uint32_t c);
// Code page 1252 text as UTF-8, for a terminal or a host file name.
std::string AnsiToUtf8(const std::string& ansi);

} // namespace sys
