// How Hello shows its greeting: a window on Windows, a line on a terminal elsewhere.
#pragma once

#include <string>

// Returns when the person is done with it (the window closed).
void ShowGreeting(const std::string& title, const std::string& text);
