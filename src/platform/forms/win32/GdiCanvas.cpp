// Bitmaps as DIB sections and the two GDI canvases: on a bitmap (fills and copies in
// memory, text through GDI, in pixels) and on a window (everything through GDI, in units
// scaled to the window's DPI).
#include "platform/forms/PixelCanvas.h"
#include "platform/forms/win32/Win32Gdi.h"

#include <map>
#include <tuple>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

COLORREF Ref(TColor c) {
  return static_cast<COLORREF>(c & 0xFFFFFF);
}

HDC ScreenDC() {
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

// Text through GDI on a device context, honouring the canvas's font and brush style.
void GdiText(HDC dc, int32_t x, int32_t y, const std::string& text, const TFont& font,
             const TBrush& brush, int32_t dpi) {
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(font, dpi)));
  SetTextColor(dc, Ref(ColorToRGB(font.Color)));
  if (brush.Style == TBrushStyle::bsClear) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, Ref(ColorToRGB(brush.Color)));
  }
  // Each letter goes where the measurement put it, so that a text drawn never runs past
  // the width it was measured at (some font renderers lay out a little wider than they
  // measure, and a label sized to its text then clips its last letter).
  // Widths come one per character, which is one per byte only where the ANSI code page
  // has single-byte characters; elsewhere the text is drawn as the system lays it out.
  static const bool singleByte = [] {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
  }();
  const int n = static_cast<int>(text.size());
  std::vector<INT> ends(text.size());
  SIZE total{0, 0};
  if (singleByte && n > 0 &&
      GetTextExtentExPointA(dc, text.data(), n, 0, nullptr, ends.data(), &total)) {
    for (int i = n - 1; i > 0; --i)
      ends[i] -= ends[i - 1];
    ExtTextOutA(dc, x, y, 0, nullptr, text.data(), static_cast<UINT>(n), ends.data());
  } else {
    TextOutA(dc, x, y, text.data(), n);
  }
  SelectObject(dc, old);
}

// In pixels of the font at dpi.
TSize GdiExtent(HDC dc, const TFont& font, const std::string& text, int32_t dpi) {
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(font, dpi)));
  SIZE size{0, 0};
  if (text.empty()) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    size.cy = tm.tmHeight;
  } else {
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  }
  SelectObject(dc, old);
  return TSize{size.cx, size.cy};
}

// The same in units: the width rounded up (the text drawn at dpi never runs past the width
// scaled back), the height to the nearest.
TSize GdiUnitExtent(HDC dc, const TFont& font, const std::string& text, int32_t dpi) {
  const TSize px = GdiExtent(dc, font, text, dpi);
  if (dpi == kWin32BaseDpi) return px;
  return TSize{static_cast<int32_t>((int64_t{px.cx} * kWin32BaseDpi + dpi - 1) / dpi),
               Win32Unscale(px.cy, dpi)};
}

// On a bitmap: pixels in memory; text by GDI on the bitmap's memory context.
class TDibCanvas : public TPixelCanvas {
public:
  TDibCanvas(TBitmap* target) : TPixelCanvas(target, 0, 0, Rect(0, 0, 0, 0)) { Sync(); }
  void Sync() { FClip = Rect(0, 0, FTarget->Width(), FTarget->Height()); }

protected:
  void DoTextOut(int32_t x, int32_t y, const std::string& text) override {
    HDC dc = static_cast<HDC>(Win32BitmapDC(*FTarget));
    if (!dc) return;
    GdiText(dc, x, y, text, Font, Brush, kWin32BaseDpi);
    GdiFlush(); // the pixels are read directly afterwards
  }
  TSize DoTextExtent(const std::string& text) override {
    HDC dc = static_cast<HDC>(Win32BitmapDC(*FTarget));
    return GdiExtent(dc ? dc : ScreenDC(), Font, text, kWin32BaseDpi);
  }
  void DoFillRect(const TRect& r, TColor rgb) override {
    GdiFlush();
    TPixelCanvas::DoFillRect(r, rgb);
  }
  void DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) override {
    GdiFlush();
    TPixelCanvas::DoDraw(x, y, bitmap);
  }
};

// On a window: GDI throughout, in units scaled to the window's DPI; a bitmap goes over in
// one copy, enlarged or reduced with the library's smooth scaling first when the DPI is
// not 96. Every position is scaled from the window's origin (ox + x, not ox and x apart),
// so that what a control draws meets the windows beside it to the pixel. The context's
// state is set up and restored around every operation, so that a canvas kept by a control
// between paints never leaves its clipping on a context the window shares.
class TWindowCanvas : public TCanvas {
public:
  TWindowCanvas(HDC dc, int32_t ox, int32_t oy, const TRect& clip, HWND release, int32_t dpi)
      : FDC(dc), FRelease(release), FOX(ox), FOY(oy), FClip(clip), FDpi(dpi) {}
  ~TWindowCanvas() override {
    if (FRelease) ReleaseDC(FRelease, FDC);
  }

protected:
  struct TScope {
    TScope(const TWindowCanvas& c) : DC(c.FDC), Saved(SaveDC(c.FDC)) {
      IntersectClipRect(DC, c.X(c.FClip.Left - c.FOX), c.Y(c.FClip.Top - c.FOY),
                        c.X(c.FClip.Right - c.FOX), c.Y(c.FClip.Bottom - c.FOY));
    }
    ~TScope() { RestoreDC(DC, Saved); }
    HDC DC;
    int Saved;
  };
  // A point of the control in pixels of the window.
  int32_t X(int32_t x) const { return Win32Scale(FOX + x, FDpi); }
  int32_t Y(int32_t y) const { return Win32Scale(FOY + y, FDpi); }

  void DoFillRect(const TRect& r, TColor rgb) override {
    TScope s(*this);
    RECT rc{X(r.Left), Y(r.Top), X(r.Right), Y(r.Bottom)};
    ::FillRect(FDC, &rc, static_cast<HBRUSH>(Win32Brush(rgb)));
  }
  void DoTextOut(int32_t x, int32_t y, const std::string& text) override {
    TScope s(*this);
    GdiText(FDC, X(x), Y(y), text, Font, Brush, FDpi);
  }
  TSize DoTextExtent(const std::string& text) override {
    return GdiUnitExtent(FDC, Font, text, FDpi);
  }
  void DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) override {
    GdiFlush();
    const int32_t w = X(x + bitmap.Width()) - X(x), h = Y(y + bitmap.Height()) - Y(y);
    const TBitmap* shown = &bitmap;
    TBitmap scaled;
    if (w != bitmap.Width() || h != bitmap.Height()) {
      scaled.SetSize(w, h);
      scaled.Canvas().StretchDraw(Rect(0, 0, w, h), bitmap);
      GdiFlush();
      shown = &scaled;
    }
    TScope s(*this);
    BitBlt(FDC, X(x), Y(y), w, h, static_cast<HDC>(Win32BitmapDC(*shown)), 0, 0, SRCCOPY);
  }
  TColor DoGetPixel(int32_t x, int32_t y) override {
    TScope s(*this);
    return GetPixel(FDC, X(x), Y(y));
  }
  void DoSetPixel(int32_t x, int32_t y, TColor rgb) override {
    // A unit is a square of pixels at more than 96 DPI.
    DoFillRect(Rect(x, y, x + 1, y + 1), rgb);
  }

private:
  HDC FDC;
  HWND FRelease;
  int32_t FOX, FOY;
  TRect FClip;
  int32_t FDpi;
};

} // namespace

int32_t Win32SystemDpi() {
  static const int32_t dpi = [] {
    HDC screen = GetDC(nullptr);
    const int got = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return got > 0 ? got : kWin32BaseDpi;
  }();
  return dpi;
}

int32_t Win32WindowDpi(void* window) {
  // Looked up at run time: the programs start on Windows 7 too, which has no such call.
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpi = [] {
    HMODULE user = GetModuleHandleA("user32.dll");
    return user ? reinterpret_cast<TGetDpiForWindow>(
                      reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForWindow")))
                : nullptr;
  }();
  if (getDpi && window)
    if (const UINT dpi = getDpi(static_cast<HWND>(window)); dpi > 0)
      return static_cast<int32_t>(dpi);
  return Win32SystemDpi();
}

void* Win32Font(const TFont& font, int32_t dpi) {
  static std::map<std::tuple<std::string, int32_t, int32_t, int32_t>, HFONT> fonts;
  const auto key =
      std::make_tuple(font.Name, font.Height, static_cast<int32_t>(font.Style), dpi);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  HFONT f = CreateFontA(-Win32Scale(font.Height < 0 ? -font.Height : font.Height, dpi), 0, 0, 0,
                        (font.Style & fsBold) ? FW_BOLD : FW_NORMAL, (font.Style & fsItalic) != 0,
                        (font.Style & fsUnderline) != 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        font.Name.c_str());
  fonts[key] = f;
  return f;
}

void* Win32Brush(TColor rgb) {
  static std::map<TColor, HBRUSH> brushes;
  auto it = brushes.find(rgb & 0xFFFFFF);
  if (it != brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(Ref(rgb));
  brushes[rgb & 0xFFFFFF] = b;
  return b;
}

std::unique_ptr<TCanvas> Win32WindowCanvas(void* dc, int32_t ox, int32_t oy, const TRect& clip,
                                           void* releaseWindow, int32_t dpi) {
  return std::make_unique<TWindowCanvas>(static_cast<HDC>(dc), ox, oy, clip,
                                         static_cast<HWND>(releaseWindow), dpi);
}

TSize Win32MeasureText(const TFont& font, const std::string& text) {
  return GdiUnitExtent(ScreenDC(), font, text, Win32SystemDpi());
}

TCanvas& Win32MeasuringCanvas() {
  static TWindowCanvas canvas(ScreenDC(), 0, 0, Rect(0, 0, 0, 0), nullptr, Win32SystemDpi());
  return canvas;
}

// ---- TBitmap storage: a top-down 32-bit DIB section selected into a memory context.

struct TBitmap::Impl {
  HBITMAP Bitmap = nullptr;
  HDC DC = nullptr;
  HGDIOBJ Old = nullptr;
  std::unique_ptr<TDibCanvas> Canvas;
  void Free() {
    if (DC) {
      SelectObject(DC, Old);
      DeleteDC(DC);
      DC = nullptr;
    }
    if (Bitmap) {
      DeleteObject(Bitmap);
      Bitmap = nullptr;
    }
  }
  ~Impl() { Free(); }
};

TBitmap::TBitmap() : FImpl(std::make_unique<Impl>()) {}
TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == FWidth && height == FHeight) return;
  GdiFlush();
  FImpl->Free();
  FBits = nullptr;
  FWidth = FHeight = 0;
  if (width > 0 && height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    FImpl->Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (FImpl->Bitmap && bits) {
      FImpl->DC = CreateCompatibleDC(nullptr);
      FImpl->Old = SelectObject(FImpl->DC, FImpl->Bitmap);
      FBits = static_cast<uint32_t*>(bits);
      FWidth = width;
      FHeight = height;
      for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
        FBits[i] = 0xFF000000u;
    } else {
      FImpl->Free();
    }
  }
  if (FImpl->Canvas) FImpl->Canvas->Sync();
}

TCanvas& TBitmap::Canvas() {
  if (!FImpl->Canvas) FImpl->Canvas = std::make_unique<TDibCanvas>(this);
  return *FImpl->Canvas;
}

void* Win32BitmapDC(const TBitmap& bitmap) {
  return bitmap.Backend()->DC;
}
