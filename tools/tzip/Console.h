// Text out of tzip: the system's ANSI (code page 1252) text turned into UTF-8.
#pragma once

#include <string>

std::string AnsiToUtf8(const std::string& ansi);
