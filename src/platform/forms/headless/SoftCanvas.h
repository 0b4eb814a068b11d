// The headless canvas: draws into a bitmap's pixels in software, text with a small
// built-in bitmap font whose metrics are fixed, so results are the same on every host.
#pragma once

#include "platform/forms/PixelCanvas.h"

class TSoftCanvas : public TPixelCanvas {
public:
  using TPixelCanvas::TPixelCanvas;

protected:
  void DoTextOut(int32_t x, int32_t y, const std::string& text) override;
  TSize DoTextExtent(const std::string& text) override;
};

// Size of a text in the built-in font: 6 pixels per character at height 11, scaled
// by the font height; the height is the font's.
TSize BitmapFontExtent(const TFont& font, const std::string& text);
