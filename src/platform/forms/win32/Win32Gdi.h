// GDI helpers shared by the Win32 backend's files; handles are passed as void* so that
// this header needs no system header.
//
// Screen scaling: forms and controls are laid out in units of a 96-DPI screen. Windows,
// fonts and drawing are at the DPI of the window they are on (the programs are per-monitor
// DPI aware): a length of n units is Win32Scale(n, dpi) pixels.
#pragma once

#include "platform/forms/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr int32_t kWin32BaseDpi = 96;

// Units to pixels and back, rounded to the nearest (halves away from zero, as MulDiv).
inline int32_t Win32Scale(int32_t units, int32_t dpi) {
  const int64_t v = static_cast<int64_t>(units < 0 ? -units : units) * dpi + kWin32BaseDpi / 2;
  const auto r = static_cast<int32_t>(v / kWin32BaseDpi);
  return units < 0 ? -r : r;
}
inline int32_t Win32Unscale(int32_t pixels, int32_t dpi) {
  const int64_t v = static_cast<int64_t>(pixels < 0 ? -pixels : pixels) * kWin32BaseDpi + dpi / 2;
  const auto r = static_cast<int32_t>(v / dpi);
  return pixels < 0 ? -r : r;
}

// The DPI of the screen (LOGPIXELSY): that of windows not made yet.
int32_t Win32SystemDpi();
// The DPI of a window (HWND): GetDpiForWindow where the system has it (Windows 10 1607
// and later), else the screen's.
int32_t Win32WindowDpi(void* window);

// A cached font for a TFont at a DPI (HFONT); never deleted while the program runs.
void* Win32Font(const TFont& font, int32_t dpi);
// A cached solid brush of an actual colour (HBRUSH).
void* Win32Brush(TColor rgb);
// The memory device context a bitmap is selected into (HDC).
void* Win32BitmapDC(const TBitmap& bitmap);
// A canvas on a window's device context at the window's DPI, in units: drawing at (ox,
// oy), clipped to clip (in units of the window's client area). The context's state is
// restored after every operation; the context is released with the canvas when
// releaseWindow is not null (HWND).
std::unique_ptr<TCanvas> Win32WindowCanvas(void* dc, int32_t ox, int32_t oy, const TRect& clip,
                                           void* releaseWindow, int32_t dpi);
// Size of a text in a font, in units, as the screen shows it at its DPI: a width rounded
// up, so that a control sized to it holds the text drawn at any scale.
TSize Win32MeasureText(const TFont& font, const std::string& text);
// A canvas to measure text on as the screen shows it (in units), never drawn on.
TCanvas& Win32MeasuringCanvas();
