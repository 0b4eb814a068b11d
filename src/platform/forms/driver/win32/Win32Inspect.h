// What only real windows show, for the Win32 backend's own tests: frames, styles, fonts
// and screen pixels (what every backend shows is read through the forms driver).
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
// Lets Windows deliver pending messages for up to ms milliseconds.
void Pump(uint32_t ms);

} // namespace win32_inspect
