// The process's own console: whether its standard streams reach a person at a terminal,
// and reading what that person types, hidden when it is a password.
#pragma once

#include <string>

namespace sys {

bool StdInIsTerminal();
bool StdOutIsTerminal();
bool StdErrIsTerminal();

// One line from standard input, without its line end. With hideTyping and standard
// input a terminal, the characters do not show while typed, and the line end the
// person typed is written to standard error once the line is read.
std::string ReadStdInLine(bool hideTyping);

} // namespace sys
