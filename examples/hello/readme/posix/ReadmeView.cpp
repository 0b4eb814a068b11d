/*
 * Prints the text between a titled rule and a closing one.
 */
#include "ReadmeView.h"

#include <cstdio>

void ShowReadme(const std::string& title, const std::string& text) {
  std::printf("--- %s ---\n%s\n---\n", title.c_str(), text.c_str());
  std::fflush(stdout);
}
