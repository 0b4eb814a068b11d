// A canvas that draws straight into a bitmap's pixels (fills, copies, single pixels), so
// every backend sets exactly the same pixels; text is left to the backend.
#pragma once

#include "platform/forms/Graphics.h"

// Draws on target (may be null: draws nowhere) with its origin at (ox, oy) of the
// target and everything outside clip (target coordinates) left alone.
class TPixelCanvas : public TCanvas {
public:
  TPixelCanvas(TBitmap* target, int32_t ox, int32_t oy, const TRect& clip)
      : FTarget(target), FOX(ox), FOY(oy), FClip(clip) {}
  void Retarget(TBitmap* target, const TRect& clip) {
    FTarget = target;
    FClip = clip;
  }

protected:
  void DoFillRect(const TRect& r, TColor rgb) override;
  void DoTextOut(int32_t, int32_t, const std::string&) override {}
  TSize DoTextExtent(const std::string&) override { return TSize{}; }
  void DoDraw(int32_t x, int32_t y, const TBitmap& bitmap) override;
  TColor DoGetPixel(int32_t x, int32_t y) override;
  void DoSetPixel(int32_t x, int32_t y, TColor rgb) override;
  void Put(int32_t tx, int32_t ty, uint32_t pixel);
  static uint32_t ToPixel(TColor rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }

  TBitmap* FTarget;
  int32_t FOX, FOY;
  TRect FClip;
};
