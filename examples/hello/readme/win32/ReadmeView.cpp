/*
 * Shows the text in a message box and waits for its dismissal.
 */
#include "ReadmeView.h"

#include <windows.h>

void ShowReadme(const std::string& title, const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}
