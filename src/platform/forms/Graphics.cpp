/*
 * Resolves colours and turns the canvas's public drawing calls into the few Do... primitives a
 * backend supplies. Fill, line and pixel colours pass through ColorToRGB first, so those
 * primitives receive plain 0x00BBGGRR values. MoveTo, LineTo and TextOut share one pen position,
 * so their order matters. Text layout and scaling are worked out in memory and handed on as single
 * lines or one finished bitmap. Picture loading decodes into a temporary bitmap and copies it over
 * the old picture on success.
 */
#include "platform/forms/Graphics.h"

#include "platform/forms/Backend.h"
#include "platform/sys/Classes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}

// Rectangles that don't overlap give the all-zero rectangle, not one with crossed edges, so such
// results compare equal.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return TRect{};
  return r;
}

TColor ColorToRGB(TColor color) {
  // The low byte is the index: clBtnFace, 0x8000000F, asks for system colour 15. clNone has its
  // top bit clear and passes through unchanged.
  if (color & clSystemColor) return Backend().SysColor(static_cast<int32_t>(color & 0xFF));
  return color;
}

void TCanvas::FillRect(const TRect& r) {
  if (r.IsEmpty()) return;
  DoFillRect(r, ColorToRGB(Brush.Color) & 0xFFFFFF);
}

// Lines are built from one-pixel fills so that every backend sets the same pixels.
void TCanvas::LineTo(int32_t x, int32_t y) {
  const TColor c = ColorToRGB(Pen.Color) & 0xFFFFFF;
  int32_t x0 = FPenPos.X, y0 = FPenPos.Y;
  // The pen moves before drawing because the horizontal and vertical cases return early; x0 and y0
  // keep the old position.
  FPenPos = {x, y};
  if (y0 == y) {
    if (x0 == x) return;
    // The start pixel is drawn and the end pixel is not, in either direction. Going left from 5 to
    // 2 fills 3 up to but excluding 6, which is pixels 5, 4 and 3.
    if (x > x0)
      DoFillRect(Rect(x0, y, x, y + 1), c);
    else
      DoFillRect(Rect(x + 1, y, x0 + 1, y + 1), c);
    return;
  }
  if (x0 == x) {
    if (y > y0)
      DoFillRect(Rect(x, y0, x + 1, y), c);
    else
      DoFillRect(Rect(x, y + 1, x + 1, y0 + 1), c);
    return;
  }
  // Bresenham, end point excluded.
  const int32_t dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int32_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  // From (0,0) to (3,1) dx is 3, dy is -1 and err starts at 2. The loop sets (0,0), (1,0) and
  // (2,1), then stops on reaching (3,1).
  int32_t err = dx + dy;
  while (!(x0 == x && y0 == y)) {
    DoSetPixel(x0, y0, c);
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  DoTextOut(x, y, text);
  // The pen ends at the right edge of the text with y unchanged, so a following TextOut at PenPos
  // continues the same line.
  FPenPos = {x + DoTextExtent(text).cx, y};
}

TSize TCanvas::TextExtent(const std::string& text) {
  return DoTextExtent(text);
}

namespace {

// "&x" shows x (the accelerator mark is dropped); "&&" shows one "&".
std::string StripPrefix(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The character after a mark is copied without being examined, so "&&&x" becomes "&x". A lone
    // mark at the very end is dropped.
    if (s[i] == '&' && i + 1 < s.size())
      ++i;
    else if (s[i] == '&')
      continue;
    out += s[i];
  }
  return out;
}

} // namespace

// Strips marks, splits into paragraphs, wraps them into lines, then measures and draws each line.
// Only the width and the top left corner of r are used: text may run past the bottom, and the
// returned height tells the caller so. The pen doesn't move.
int32_t TCanvas::TextRect(const TRect& r, const std::string& text, uint32_t flags) {
  const std::string shown = (flags & tfNoPrefix) ? text : StripPrefix(text);
  // Hard breaks at CR LF, CR or LF.
  std::vector<std::string> paragraphs(1);
  // The list starts with one paragraph, so empty text still yields one line and a break at the end
  // yields a blank last line.
  for (size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += c;
    }
  }
  std::vector<std::string> lines;
  for (const std::string& p : paragraphs) {
    if (!(flags & tfWordWrap) || p.empty()) {
      lines.push_back(p);
      continue;
    }
    std::string line;
    size_t i = 0;
    while (i < p.size()) {
      size_t j = i;
      while (j < p.size() && p[j] != ' ')
        ++j;
      while (j < p.size() && p[j] == ' ')
        ++j; // a word keeps its trailing blanks
      const std::string word = p.substr(i, j - i);
      std::string trial = line + word;
      size_t end = trial.find_last_not_of(' ');
      std::string visible = end == std::string::npos ? std::string() : trial.substr(0, end + 1);
      // Trailing blanks don't count towards the fit. With 10-pixel characters and a width of 50,
      // "ab cd ef" keeps "ab cd" (exactly 50) and moves "ef" down. The first word of a line is
      // accepted whatever its width, so an overlong word sticks out instead of being split.
      if (!line.empty() && DoTextExtent(visible).cx > r.Width()) {
        size_t e = line.find_last_not_of(' ');
        lines.push_back(e == std::string::npos ? std::string() : line.substr(0, e + 1));
        line = word;
      } else {
        line = trial;
      }
      i = j;
    }
    size_t e = line.find_last_not_of(' ');
    lines.push_back(e == std::string::npos ? std::string() : line.substr(0, e + 1));
  }
  int32_t y = r.Top;
  for (const std::string& line : lines) {
    // A blank line is measured as one space so that it still takes up height.
    const TSize ext = DoTextExtent(line.empty() ? std::string(" ") : line);
    if (!(flags & tfCalcOnly) && !line.empty()) {
      int32_t x = r.Left;
      // A 60-pixel line in a 100-pixel rectangle starts 20 pixels in; a wider line overhangs on
      // both sides.
      if (flags & tfCenter) x = r.Left + (r.Width() - ext.cx) / 2;
      DoTextOut(x, y, line);
    }
    y += ext.cy;
  }
  return y - r.Top;
}

void TCanvas::Draw(int32_t x, int32_t y, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  DoDraw(x, y, bitmap);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
  if (bitmap.Empty() || r.IsEmpty()) return;
  // Equal sizes need no resampling, so the pixels are copied exactly.
  if (r.Width() == bitmap.Width() && r.Height() == bitmap.Height()) {
    DoDraw(r.Left, r.Top, bitmap);
    return;
  }
  // Area-averaging scale in 8.8 fixed point: smooth both when shrinking and enlarging.
  TBitmap scaled;
  scaled.SetSize(r.Width(), r.Height());
  const int32_t sw = bitmap.Width(), sh = bitmap.Height(), dw = r.Width(), dh = r.Height();
  uint32_t* out = scaled.Bits();
  for (int32_t dy = 0; dy < dh; ++dy) {
    // Each target row covers the source span from y0 to y1 in units of 1/256 pixel; columns work
    // the same way. Scaling 3 columns to 2 gives the first one 0 to 384: all of source column 0
    // (weight 256) and half of column 1 (weight 128). The products are 64-bit because size times
    // size times 256 can exceed 32 bits.
    const int64_t y0 = static_cast<int64_t>(dy) * sh * 256 / dh;
    int64_t y1 = static_cast<int64_t>(dy + 1) * sh * 256 / dh;
    // Enlarging more than 256 times can round a span to nothing; one unit keeps the weight above
    // zero.
    if (y1 <= y0) y1 = y0 + 1;
    for (int32_t dx = 0; dx < dw; ++dx) {
      const int64_t x0 = static_cast<int64_t>(dx) * sw * 256 / dw;
      int64_t x1 = static_cast<int64_t>(dx + 1) * sw * 256 / dw;
      if (x1 <= x0) x1 = x0 + 1;
      uint64_t acc[4] = {0, 0, 0, 0}, total = 0;
      for (int64_t sy = y0 >> 8; sy < sh && (sy << 8) < y1; ++sy) {
        const int64_t wy = std::min(y1, (sy + 1) << 8) - std::max(y0, sy << 8);
        for (int64_t sx = x0 >> 8; sx < sw && (sx << 8) < x1; ++sx) {
          const int64_t wx = std::min(x1, (sx + 1) << 8) - std::max(x0, sx << 8);
          const uint64_t w = static_cast<uint64_t>(wx * wy);
          const uint32_t p = bitmap.RawPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
          for (int k = 0; k < 4; ++k)
            acc[k] += ((p >> (8 * k)) & 0xFF) * w;
          total += w;
        }
      }
      uint32_t p = 0;
      for (int k = 0; k < 4; ++k)
        p |= static_cast<uint32_t>(total ? (acc[k] + total / 2) / total : 0) << (8 * k);
      out[dy * dw + dx] = p;
    }
  }
  DoDraw(r.Left, r.Top, scaled);
}

TColor TCanvas::Pixel(int32_t x, int32_t y) {
  return DoGetPixel(x, y);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  DoSetPixel(x, y, ColorToRGB(color) & 0xFFFFFF);
}

TColor TBitmap::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
  const uint32_t p = RawPixel(x, y);
  // Swaps the byte order and drops alpha: the pixel 0xFF112233 comes back as 0x00332211.
  return RGB(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  // Resizing comes first, so that FBits holds as many pixels as are copied next.
  SetSize(source.Width(), source.Height());
  if (!source.Empty()) std::memcpy(FBits, source.Bits(), static_cast<size_t>(FWidth) * FHeight * 4);
  HasAlpha = source.HasAlpha;
}

bool TPicture::LoadFromFile(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  const bool icon = ext == ".ico";
  if (!jpeg && !icon) return false;
  std::vector<uint8_t> data;
  try {
    TFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = in.Size();
    // Empty files are refused, and the 1 GiB limit keeps the size within the int32_t that
    // ReadBuffer is given.
    if (size <= 0 || size > (int64_t{1} << 30)) return false;
    data.resize(static_cast<size_t>(size));
    in.ReadBuffer(data.data(), static_cast<int32_t>(size));
  } catch (const Exception&) {
    return false;
  }
  return jpeg ? LoadFromJpegData(data) : LoadFromIconData(data);
}

bool TPicture::LoadFromJpegData(const std::vector<uint8_t>& data) {
  TBitmap decoded;
  // Decoding into a temporary leaves the current picture alone on failure; a decoded image without
  // pixels counts as failure too.
  if (!DecodeJpeg(data, decoded) || decoded.Empty()) return false;
  FBitmap.Assign(decoded);
  return true;
}

bool TPicture::LoadFromIconData(const std::vector<uint8_t>& data) {
  TBitmap decoded;
  if (!DecodeIcon(data, decoded) || decoded.Empty()) return false;
  FBitmap.Assign(decoded);
  return true;
}
