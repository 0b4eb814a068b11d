/*
 * Implements the canvas primitives by writing directly into a bitmap's pixel array. Coordinates
 * are shifted by the origin, cut to the clip rectangle, then used as array indexes. A null target
 * makes drawing do nothing.
 */
#include "platform/forms/PixelCanvas.h"

#include <cstring>

void TPixelCanvas::Put(int32_t tx, int32_t ty, uint32_t pixel) {
  // FClip is the sole bounds check before the write, so it must lie within the target bitmap.
  if (FTarget && FClip.Contains(tx, ty)) FTarget->Bits()[ty * FTarget->Width() + tx] = pixel;
}

void TPixelCanvas::DoFillRect(const TRect& r, TColor rgb) {
  if (!FTarget) return;
  const TRect t = Intersect(Rect(r.Left + FOX, r.Top + FOY, r.Right + FOX, r.Bottom + FOY), FClip);
  if (t.IsEmpty()) return;
  // ToPixel swaps red and blue and sets alpha to 255: 0x0000FF becomes 0xFFFF0000.
  const uint32_t p = ToPixel(rgb);
  for (int32_t y = t.Top; y < t.Bottom; ++y) {
    uint32_t* row = FTarget->Bits() + y * FTarget->Width();
    for (int32_t x = t.Left; x < t.Right; ++x)
      row[x] = p;
  }
}

void TPixelCanvas::DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) {
  if (!FTarget) return;
  const TRect t =
      Intersect(Rect(x + FOX, y + FOY, x + FOX + bitmap.Width(), y + FOY + bitmap.Height()), FClip);
  if (t.IsEmpty()) return;
  for (int32_t ty = t.Top; ty < t.Bottom; ++ty) {
    // Skips source pixels cut off by the clip: with origin 0, x = -3 and t.Left = 0, copying
    // starts at source column 3.
    const uint32_t* src = bitmap.Bits() + (ty - y - FOY) * bitmap.Width() + (t.Left - x - FOX);
    std::memcpy(FTarget->Bits() + ty * FTarget->Width() + t.Left, src,
                static_cast<size_t>(t.Width()) * 4);
  }
}

TColor TPixelCanvas::DoGetPixel(int32_t x, int32_t y) {
  const int32_t tx = x + FOX, ty = y + FOY;
  if (!FTarget || !FClip.Contains(tx, ty)) return clNone;
  return FTarget->Pixel(tx, ty);
}

void TPixelCanvas::DoSetPixel(int32_t x, int32_t y, TColor rgb) {
  Put(x + FOX, y + FOY, ToPixel(rgb));
}
