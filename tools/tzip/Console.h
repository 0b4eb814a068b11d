// Text out of tzip: the system's ANSI (code page 1252) text turned into UTF-8.
#pragma once

#include "platform/sys/WideString.h"

#include <string>

using sys::AnsiToUtf8;

// Text from an archive (names, comments, messages naming entries) as it may be shown on a
// terminal: control characters escaped (ESC as ^[, DEL as ^?, C1 controls as \x9b), so
// that a name cannot move the cursor, hide itself behind a carriage return or ring the
// bell; then turned into UTF-8. `keepLines` leaves line ends and tabs alone.
std::string Shown(const std::string& ansi, bool keepLines = false);
