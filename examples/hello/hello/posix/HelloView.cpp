/*
 * Prints title and greeting as one line, then returns.
 */
#include "HelloView.h"

#include <cstdio>

void ShowGreeting(const std::string& title, const std::string& text) {
  std::printf("%s: %s\n", title.c_str(), text.c_str());
}
