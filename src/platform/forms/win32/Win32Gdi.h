// GDI helpers shared by the Win32 backend's files; handles are passed as void* so that
// this header needs no system header.
#pragma once

#include "platform/forms/Graphics.h"

#include <memory>
#include <string>

// A cached font for a TFont (HFONT); never deleted while the program runs.
void* Win32Font(const TFont& font);
// A cached solid brush of an actual colour (HBRUSH).
void* Win32Brush(TColor rgb);
// The memory device context a bitmap is selected into (HDC).
void* Win32BitmapDC(const TBitmap& bitmap);
// A canvas on a window's device context: drawing at (ox, oy), clipped to clip (device
// coordinates). The context is saved and restored; released with the canvas when
// releaseWindow is not null (HWND).
std::unique_ptr<TCanvas> Win32WindowCanvas(void* dc, int32_t ox, int32_t oy, const TRect& clip,
                                           void* releaseWindow);
// Size of a text in a font, measured on the screen.
TSize Win32MeasureText(const TFont& font, const std::string& text);
