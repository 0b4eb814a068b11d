// What the real windows show, for the Win32 backend's own tests: geometry, texts,
// styles, fonts and screen pixels, and clicks sent as real window messages.
#pragma once

#include "platform/forms/Controls.h"

#include <string>

namespace win32_inspect {

struct TWindowInfo {
  bool Exists = false, Visible = false, Enabled = false;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0; // window rectangle (screen)
  int32_t ClientWidth = 0, ClientHeight = 0;
  std::string Text, ClassName, FontName;
  int32_t FontHeight = 0; // character height in pixels
  bool SystemMenu = false, Caption = false, TopMost = false, Maximized = false, Checked = false;
};

TWindowInfo Window(const TWinControl& control);
// The colour the screen shows at a point of a control's client area (0x00BBGGRR), once
// the window system has caught up (Pump first).
TColor ScreenPixel(const TWinControl& control, int32_t x, int32_t y);
// Posts a left click to a windowed control (BM_CLICK for buttons).
void PostClick(const TWinControl& control);
// Posts typed text: the edit's text replaced as a person would (WM_SETTEXT from outside).
void PostText(const TWinControl& edit, const std::string& text);
// Finds a shown dialog box (a message box) by its caption, reports its text and presses
// one of its buttons (IDOK, IDCANCEL, ...). False when no such box is shown.
bool AnswerDialog(const std::string& caption, int32_t button, std::string* text);
// Lets Windows deliver pending messages for up to ms milliseconds.
void Pump(uint32_t ms);

} // namespace win32_inspect
