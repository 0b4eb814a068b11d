// Texts fitted to the room a control gives them: a path too long for it is shortened in
// its middle, so that its start and its file name stay readable.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Every blank-separated word of text longer than maxWord characters that holds a
// backslash keeps its start and its file name (with the backslash before it), with "..."
// between them; a file name too long on its own keeps its end.
std::string ShortenPathWords(const std::string& text, size_t maxWord);

// The text, its paths shortened by ShortenPathWords as little as fits(text) allows
// (never below 12 characters a word): a line that fits is never cut at its end.
std::string FitPathsInLine(const std::string& text,
                           const std::function<bool(const std::string&)>& fits);
