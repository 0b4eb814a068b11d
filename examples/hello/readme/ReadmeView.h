// How the readme shows itself: a message box on Windows, text on a terminal elsewhere.
#pragma once

#include <string>

void ShowReadme(const std::string& title, const std::string& text);
