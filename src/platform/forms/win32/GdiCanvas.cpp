// Bitmaps as DIB sections and the two GDI canvases: on a bitmap (fills and copies in
// memory, text through GDI) and on a window (everything through GDI).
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
             const TBrush& brush) {
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(font)));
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

TSize GdiExtent(HDC dc, const TFont& font, const std::string& text) {
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(font)));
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

// On a bitmap: pixels in memory; text by GDI on the bitmap's memory context.
class TDibCanvas : public TPixelCanvas {
public:
  TDibCanvas(TBitmap* target) : TPixelCanvas(target, 0, 0, Rect(0, 0, 0, 0)) { Sync(); }
  void Sync() { FClip = Rect(0, 0, FTarget->Width(), FTarget->Height()); }

protected:
  void DoTextOut(int32_t x, int32_t y, const std::string& text) override {
    HDC dc = static_cast<HDC>(Win32BitmapDC(*FTarget));
    if (!dc) return;
    GdiText(dc, x, y, text, Font, Brush);
    GdiFlush(); // the pixels are read directly afterwards
  }
  TSize DoTextExtent(const std::string& text) override {
    HDC dc = static_cast<HDC>(Win32BitmapDC(*FTarget));
    return GdiExtent(dc ? dc : ScreenDC(), Font, text);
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

// On a window: GDI throughout; a bitmap goes over in one BitBlt. The context's state is
// set up and restored around every operation, so that a canvas kept by a control between
// paints never leaves its clipping or origin on a context the window shares.
class TWindowCanvas : public TCanvas {
public:
  TWindowCanvas(HDC dc, int32_t ox, int32_t oy, const TRect& clip, HWND release)
      : FDC(dc), FRelease(release), FOX(ox), FOY(oy), FClip(clip) {}
  ~TWindowCanvas() override {
    if (FRelease) ReleaseDC(FRelease, FDC);
  }

protected:
  struct TScope {
    TScope(const TWindowCanvas& c) : DC(c.FDC), Saved(SaveDC(c.FDC)) {
      IntersectClipRect(DC, c.FClip.Left, c.FClip.Top, c.FClip.Right, c.FClip.Bottom);
      SetViewportOrgEx(DC, c.FOX, c.FOY, nullptr);
    }
    ~TScope() { RestoreDC(DC, Saved); }
    HDC DC;
    int Saved;
  };
  void DoFillRect(const TRect& r, TColor rgb) override {
    TScope s(*this);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    ::FillRect(FDC, &rc, static_cast<HBRUSH>(Win32Brush(rgb)));
  }
  void DoTextOut(int32_t x, int32_t y, const std::string& text) override {
    TScope s(*this);
    GdiText(FDC, x, y, text, Font, Brush);
  }
  TSize DoTextExtent(const std::string& text) override { return GdiExtent(FDC, Font, text); }
  void DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) override {
    GdiFlush();
    TScope s(*this);
    BitBlt(FDC, x, y, bitmap.Width(), bitmap.Height(), static_cast<HDC>(Win32BitmapDC(bitmap)), 0,
           0, SRCCOPY);
  }
  TColor DoGetPixel(int32_t x, int32_t y) override {
    TScope s(*this);
    return GetPixel(FDC, x, y);
  }
  void DoSetPixel(int32_t x, int32_t y, TColor rgb) override {
    TScope s(*this);
    SetPixelV(FDC, x, y, Ref(rgb));
  }

private:
  HDC FDC;
  HWND FRelease;
  int32_t FOX, FOY;
  TRect FClip;
};

} // namespace

void* Win32Font(const TFont& font) {
  static std::map<std::tuple<std::string, int32_t, int32_t>, HFONT> fonts;
  const auto key = std::make_tuple(font.Name, font.Height, static_cast<int32_t>(font.Style));
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  HFONT f = CreateFontA(-(font.Height < 0 ? -font.Height : font.Height), 0, 0, 0,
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
                                           void* releaseWindow) {
  return std::make_unique<TWindowCanvas>(static_cast<HDC>(dc), ox, oy, clip,
                                         static_cast<HWND>(releaseWindow));
}

TSize Win32MeasureText(const TFont& font, const std::string& text) {
  return GdiExtent(ScreenDC(), font, text);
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
