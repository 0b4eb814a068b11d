/*
 * Reads a control's real window straight from Windows. Window takes a snapshot of its state,
 * ScreenPixel samples the desktop, and Pump runs pending messages so that painting can happen
 * before either looks.
 */
#include "platform/forms/driver/win32/Win32Inspect.h"

#include "platform/forms/Forms.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32_inspect {

TWindowInfo Window(const TWinControl& control) {
  TWindowInfo info;
  HWND h = static_cast<HWND>(control.Handle());
  // Without a live window the result keeps its defaults, Exists false among them.
  if (!h || !IsWindow(h)) return info;
  info.Exists = true;
  info.Visible = IsWindowVisible(h) != 0;
  info.Enabled = IsWindowEnabled(h) != 0;
  RECT r;
  GetWindowRect(h, &r);
  info.Left = r.left;
  info.Top = r.top;
  info.Width = r.right - r.left;
  info.Height = r.bottom - r.top;
  GetClientRect(h, &r);
  info.ClientWidth = r.right;
  info.ClientHeight = r.bottom;
  char buf[512];
  GetWindowTextA(h, buf, sizeof buf);
  info.Text = buf;
  GetClassNameA(h, buf, sizeof buf);
  info.ClassName = buf;
  const LONG style = GetWindowLongA(h, GWL_STYLE), ex = GetWindowLongA(h, GWL_EXSTYLE);
  info.SystemMenu = (style & WS_SYSMENU) != 0;
  // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared: a border alone
  // is no caption.
  info.Caption = (style & WS_CAPTION) == WS_CAPTION;
  info.TopMost = (ex & WS_EX_TOPMOST) != 0;
  info.Maximized = IsZoomed(h) != 0;
  info.Checked = SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (HFONT f = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0))) {
    LOGFONTA lf{};
    GetObjectA(f, sizeof lf, &lf);
    info.FontName = lf.lfFaceName;
    info.FontHeight = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  }
  return info;
}

TColor ScreenPixel(const TWinControl& control, int32_t x, int32_t y) {
  HWND h = static_cast<HWND>(control.Handle());
  POINT p{x, y};
  ClientToScreen(h, &p);
  // The DC is the whole screen's, so a window covering the point gives its own colour.
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

void Pump(uint32_t ms) {
  // The signed difference below stays right when GetTickCount wraps past zero; the body runs once
  // even for 0 ms.
  const DWORD end = GetTickCount() + ms;
  do {
    Application->ProcessMessages();
    Sleep(5);
  } while (static_cast<int32_t>(end - GetTickCount()) > 0);
}

} // namespace win32_inspect
