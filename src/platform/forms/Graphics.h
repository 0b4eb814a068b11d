// Colours, fonts, pens, brushes, bitmaps, pictures and the canvas they are drawn with.
// Every bitmap is a 32-bit top-down pixel array in memory; each backend draws into it
// (software on the headless backend, GDI on a DIB section on Windows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// 0x00BBGGRR; with the top bit set, 0x80000000 + n names system colour n.
using TColor = uint32_t;

enum : TColor {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clOlive = 0x008080,
  clNavy = 0x800000,
  clPurple = 0x800080,
  clTeal = 0x808000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clYellow = 0x00FFFF,
  clBlue = 0xFF0000,
  clFuchsia = 0xFF00FF,
  clAqua = 0xFFFF00,
  clWhite = 0xFFFFFF,
  clNone = 0x1FFFFFFF,
  clSystemColor = 0x80000000,
  clWindow = 0x80000005,
  clWindowText = 0x80000008,
  clBtnFace = 0x8000000F,
  clBtnShadow = 0x80000010,
  clGrayText = 0x80000011,
  clBtnText = 0x80000012,
  clBtnHighlight = 0x80000014,
  clHighlight = 0x8000000D,
  clHighlightText = 0x8000000E,
};

// The actual colour of a value: system colours go through the system's colour table.
TColor ColorToRGB(TColor color);
constexpr uint8_t GetRValue(TColor c) {
  return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(TColor c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

struct TPoint {
  int32_t X = 0, Y = 0;
};
// Right and bottom are exclusive, as on Windows.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t x, int32_t y) const {
    return x >= Left && x < Right && y >= Top && y < Bottom;
  }
  bool operator==(const TRect&) const = default;
};
TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
TRect Intersect(const TRect& a, const TRect& b);

enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
using TFontStyles = uint8_t;

// Height is the character height in pixels (what Windows calls a negative height).
class TFont {
public:
  std::string Name = "MS Sans Serif";
  int32_t Height = 11;
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  bool operator==(const TFont&) const = default;
};

class TPen {
public:
  TColor Color = clBlack;
};

enum class TBrushStyle { bsSolid, bsClear };
class TBrush {
public:
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TSize {
  int32_t cx = 0, cy = 0;
};

class TBitmap;

// Text layout flags of TextRect.
enum : uint32_t { tfWordWrap = 1, tfCenter = 2, tfNoPrefix = 4, tfCalcOnly = 8 };

// Drawing surface: a bitmap, or a control's area on its window. The state (pen, brush,
// font, pen position) is shared; the primitives are the backend's.
class TCanvas {
public:
  virtual ~TCanvas() = default;
  TPen Pen;
  TBrush Brush;
  TFont Font;

  void FillRect(const TRect& r); // with Brush.Color
  void MoveTo(int32_t x, int32_t y) { FPenPos = {x, y}; }
  // One-pixel line with Pen.Color; the end point is not drawn. Moves the pen.
  void LineTo(int32_t x, int32_t y);
  TPoint PenPos() const { return FPenPos; }
  // Text in Font; Brush.Style bsClear leaves the background as it is.
  void TextOut(int32_t x, int32_t y, const std::string& text);
  int32_t TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int32_t TextHeight(const std::string& text) { return TextExtent(text).cy; }
  TSize TextExtent(const std::string& text);
  // Lines broken at CR and LF (and at blanks with tfWordWrap) within r; "&x" shows
  // x unless tfNoPrefix. Returns the height used.
  int32_t TextRect(const TRect& r, const std::string& text, uint32_t flags);
  // Copies the bitmap's pixels (one block transfer).
  void Draw(int32_t x, int32_t y, const TBitmap& bitmap);
  // Scales the bitmap into r (smooth).
  void StretchDraw(const TRect& r, const TBitmap& bitmap);
  TColor Pixel(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, TColor color);

protected:
  virtual void DoFillRect(const TRect& r, TColor rgb) = 0;
  virtual void DoTextOut(int32_t x, int32_t y, const std::string& text) = 0;
  virtual TSize DoTextExtent(const std::string& text) = 0;
  virtual void DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) = 0;
  virtual TColor DoGetPixel(int32_t x, int32_t y) = 0;
  virtual void DoSetPixel(int32_t x, int32_t y, TColor rgb) = 0;

private:
  TPoint FPenPos;
};

// A 32-bit bitmap in memory. Pixels are 0xAARRGGBB words, top row first (the layout of
// a top-down DIB section); the alpha byte matters only for pictures with transparency.
class TBitmap {
public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  // New content is black; resizing to the current size keeps the pixels.
  void SetSize(int32_t width, int32_t height);
  void Assign(const TBitmap& source);
  TCanvas& Canvas();

  uint32_t* Bits() { return FBits; }
  const uint32_t* Bits() const { return FBits; }
  uint32_t RawPixel(int32_t x, int32_t y) const { return FBits[y * FWidth + x]; }
  // Pixel as a colour value (0x00BBGGRR); clNone outside the bitmap.
  TColor Pixel(int32_t x, int32_t y) const;
  bool HasAlpha = false; // alpha byte is meaningful (icons, pictures with transparency)

  struct Impl; // backend storage (pixel memory, drawing context)
  Impl* Backend() const { return FImpl.get(); }

private:
  std::unique_ptr<Impl> FImpl;
  uint32_t* FBits = nullptr;
  int32_t FWidth = 0, FHeight = 0;
};

// A picture as loaded from a file: JPEG (.jpg, .jpeg) or icon (.ico), chosen by the
// file extension, decoded into a bitmap.
class TPicture {
public:
  // False, and the picture unchanged, when the file is missing or unreadable.
  bool LoadFromFile(const std::string& fileName);
  bool LoadFromJpegData(const std::vector<uint8_t>& data);
  bool LoadFromIconData(const std::vector<uint8_t>& data);
  void Assign(const TPicture& source) { FBitmap.Assign(source.FBitmap); }
  void Clear() { FBitmap.SetSize(0, 0); }
  bool Empty() const { return FBitmap.Empty(); }
  int32_t Width() const { return FBitmap.Width(); }
  int32_t Height() const { return FBitmap.Height(); }
  TBitmap& Bitmap() { return FBitmap; }
  const TBitmap& Bitmap() const { return FBitmap; }

private:
  TBitmap FBitmap;
};

// Picture decoders (the backend's): fill out and return true, or leave it untouched.
bool DecodeJpeg(const std::vector<uint8_t>& data, TBitmap& out);
bool DecodeIcon(const std::vector<uint8_t>& data, TBitmap& out);
