/*
 * Draws a progress bar into an off-screen bitmap and copies the result to the control's canvas.
 * Property setters store a value and call Paint, which draws the bar, then the border, then the
 * text over it. The bar is first drawn at full length, as a flat colour, tiles or a gradient, and
 * the part beyond the position is then painted over in the background colour. Tiles and gradients
 * share one cached bitmap, so a position change repaints without rebuilding them.
 */
#include "controls/ALProgressBar.h"

#include "controls/MulDiv.h"

TALProgressBar::TALProgressBar(TComponent* owner)
    : TGraphicControl(owner), FBarBitmap(new TBitmap), FDrawBuffer(new TBitmap),
      FBarImage(new TBitmap) {
  FWidth = 200;
  FHeight = 20;
  // Text is measured and drawn on the off-screen canvas, so that canvas needs the control's font;
  // FontChanged repeats this copy.
  FDrawBuffer->Canvas().Font = Font();
}

TALProgressBar::~TALProgressBar() {
  delete FDrawBuffer;
  delete FBarBitmap;
  delete FBarImage;
}

void TALProgressBar::SetBackgroundColor(TColor v) {
  FBackgroundColor = v;
  Paint();
}

void TALProgressBar::SetBarBitmap(const TBitmap& picture) {
  FBarBitmap->Assign(picture);
  Paint();
}

void TALProgressBar::SetBarColor1(TColor v) {
  FBarColor1 = v;
  Paint();
}

void TALProgressBar::SetBarColor2(TColor v) {
  FBarColor2 = v;
  Paint();
}

void TALProgressBar::SetBarColor3(TColor v) {
  FBarColor3 = v;
  Paint();
}

void TALProgressBar::SetBarColorStyle(TBarColorStyle v) {
  FBarColorStyle = v;
  Paint();
}

void TALProgressBar::SetBorderColor1(TColor v) {
  FBorderColor1 = v;
  Paint();
}

void TALProgressBar::SetBorderColor2(TColor v) {
  FBorderColor2 = v;
  Paint();
}

void TALProgressBar::SetDirection(TProgressDirection v) {
  FDirection = v;
  Paint();
}

void TALProgressBar::SetMax(int32_t v) {
  // The position is not clamped here; DrawBar limits the fill when Max drops below it.
  FMax = v;
  Paint();
}

void TALProgressBar::SetMin(int32_t v) {
  FMin = v;
  Paint();
}

void TALProgressBar::SetPosition(int32_t v) {
  // Limits must be set before the position: with Max at 100, a call with 150 is dropped, and
  // raising Max later does not bring it back.
  if (v == FPosition || v > FMax || v < FMin) return;
  FPosition = v;
  // Nothing that shapes the full-length bar has changed, so the cached image is reused; DrawBar
  // still rebuilds it if the size differs.
  FRebuildBar = false;
  Paint();
  FRebuildBar = true;
}

void TALProgressBar::SetPosTextPrefix(const std::string& v) {
  FPosTextPrefix = v;
  Paint();
}

void TALProgressBar::SetPosTextSuffix(const std::string& v) {
  FPosTextSuffix = v;
  Paint();
}

void TALProgressBar::SetShowBorder(bool v) {
  FShowBorder = v;
  Paint();
}

void TALProgressBar::SetShowPosText(bool v) {
  FShowPosText = v;
  Paint();
}

void TALProgressBar::FontChanged() {
  FDrawBuffer->Canvas().Font = Font();
  Paint();
}

void TALProgressBar::Paint() {
  FDrawBuffer->SetSize(FWidth, FHeight);
  if (!(ComponentState() & csLoading)) DrawBar(FRebuildBar);
  if (FShowBorder) DrawBorder();
  if (FShowPosText) DrawPosText();
  Canvas().Draw(0, 0, *FDrawBuffer);
}

void TALProgressBar::DrawBar(bool rebuild) {
  const int32_t w = FWidth, h = FHeight;
  TCanvas& buffer = FDrawBuffer->Canvas();
  // A bar image of another size (the control was resized since) cannot be reused.
  if (FBarImage->Width() != w || FBarImage->Height() != h) rebuild = true;
  if (!FBarBitmap->Empty()) {
    if (rebuild) {
      FBarImage->SetSize(w, h);
      TileBarBitmap();
      // Tiles have replaced any gradient in the shared image, so the key is cleared; otherwise a
      // later gradient with the old inputs would match and show the tiles.
      FGradientKey.Built = false;
    }
    buffer.Draw(0, 0, *FBarImage);
  } else if (FBarColorStyle == cs1Color) {
    buffer.Brush.Style = TBrushStyle::bsSolid;
    buffer.Brush.Color = FBarColor1;
    buffer.FillRect(Rect(0, 0, w, h));
  } else if (FBarColorStyle == cs2Colors || FBarColorStyle == cs3Colors) {
    // Only a change of the gradient's own inputs builds it again.
    const TGradientKey key = CurrentGradientKey();
    if (rebuild && !(key == FGradientKey)) {
      FBarImage->SetSize(w, h);
      BuildGradient();
      FGradientKey = key;
    }
    buffer.Draw(0, 0, *FBarImage);
  }

  // Cover the part beyond the position.
  const bool horizontal = FDirection == pdLeftToRight || FDirection == pdRightToLeft;
  // A border keeps one pixel on each side out of the fill and the cover: a width of 200 leaves
  // 198, from x = 1 to 199.
  const int32_t length = (horizontal ? w : h) - (FShowBorder ? 2 : 0);
  const int32_t o = FShowBorder ? 1 : 0;
  const int32_t right = FShowBorder ? w - 1 : w, bottom = FShowBorder ? h - 1 : h;
  int64_t filled = 0;
  if (FPosition > FMin) {
    const int64_t range = FMax > FMin ? int64_t{FMax} - FMin : int64_t{FMin} - FMax;
    if (range == 0 || length <= 0) {
      filled = length; // no range to divide by: beyond Min means full
    } else {
      // (Position - Min) / range * length, rounded to nearest with halves to even;
      // computed exactly on integers.
      const int64_t num = (int64_t{FPosition} - FMin) * (length > (1 << 30) ? (1 << 30) : length);
      // With the defaults (0..100, width 200, border) position 25 gives 4950 / 100 = 49 remainder
      // 50, a tie, and the odd 49 goes up to 50.
      int64_t q = num / range;
      const int64_t r2 = (num % range) * 2;
      if (r2 > range || (r2 == range && (q & 1))) ++q;
      filled = q;
    }
  }
  // Position can exceed Max after SetMax, and uncovered must not become negative.
  if (filled > length) filled = length;
  const int32_t uncovered = length - static_cast<int32_t>(filled);
  TRect cover;
  switch (FDirection) {
  case pdLeftToRight:
    cover = Rect(right - uncovered, o, right, bottom);
    break;
  case pdRightToLeft:
    cover = Rect(o, o, o + uncovered, bottom);
    break;
  case pdTopToBottom:
    cover = Rect(o, bottom - uncovered, right, bottom);
    break;
  case pdBottomToTop:
    cover = Rect(o, o, right, o + uncovered);
    break;
  }
  buffer.Brush.Style = TBrushStyle::bsSolid;
  buffer.Brush.Color = FBackgroundColor;
  buffer.FillRect(cover);
}

TALProgressBar::TGradientKey TALProgressBar::CurrentGradientKey() const {
  TGradientKey key;
  key.Built = true;
  key.Colors[0] = ColorToRGB(FBarColor1);
  key.Colors[1] = ColorToRGB(FBarColor2);
  key.Colors[2] = ColorToRGB(FBarColor3);
  key.Style = FBarColorStyle;
  key.Direction = FDirection;
  key.Width = FWidth;
  key.Height = FHeight;
  return key;
}

void TALProgressBar::TileBarBitmap() {
  const int32_t tw = FBarBitmap->Width(), th = FBarBitmap->Height();
  TCanvas& image = FBarImage->Canvas();
  // The inclusive bounds add a tile for the remainder: width 200 with 64-pixel tiles draws columns
  // 0 to 3. The divisions need a non-empty bitmap, which DrawBar checks first.
  for (int32_t r = 0; r <= FHeight / th; ++r)
    for (int32_t c = 0; c <= FWidth / tw; ++c)
      image.Draw(c * tw, r * th, *FBarBitmap);
}

void TALProgressBar::BuildGradient() {
  const int32_t w = FWidth, h = FHeight;
  const bool horizontal = FDirection == pdLeftToRight || FDirection == pdRightToLeft;
  const int32_t full = horizontal ? w : h;
  const bool three = FBarColorStyle == cs3Colors;
  // An odd length gives its extra stripe to the second run: 201 splits into 100 and 101.
  const int32_t n = three ? full / 2 : full;
  const bool forward = FDirection == pdLeftToRight || FDirection == pdTopToBottom;
  TColor firstStart, firstEnd, secondStart = 0, secondEnd = 0;
  if (forward) {
    firstStart = FBarColor1;
    firstEnd = FBarColor2;
    secondStart = FBarColor2;
    secondEnd = FBarColor3;
  } else if (three) {
    // Stripes are laid from the left or top whatever the direction, so the colours are swapped to
    // keep colour 1 at the end where filling starts.
    firstStart = FBarColor3;
    firstEnd = FBarColor2;
    secondStart = FBarColor2;
    secondEnd = FBarColor1;
  } else {
    firstStart = FBarColor2;
    firstEnd = FBarColor1;
  }
  TCanvas& image = FBarImage->Canvas();
  image.Brush.Style = TBrushStyle::bsSolid;
  auto stripe = [&](int32_t index, TColor color) {
    image.Brush.Color = color;
    image.FillRect(horizontal ? Rect(index, 0, index + 1, h) : Rect(0, index, w, index + 1));
  };
  for (int32_t i = 1; i <= n; ++i)
    stripe(i - 1, GradientColor(firstStart, firstEnd, i, n));
  if (three)
    for (int32_t i = n + 1; i <= full; ++i)
      stripe(i - 1, GradientColor(secondStart, secondEnd, i - n, full - n));
}

TColor TALProgressBar::GradientColor(TColor start, TColor end, int32_t i, int32_t n) {
  if (i < 1 || i > n)
    throw ERangeError("ColorIndex can't be less than 1 or greater than " + Format("%d", n));
  const TColor s = ColorToRGB(start), e = ColorToRGB(end);
  auto channel = [&](int shift) {
    const int32_t a = static_cast<int32_t>((s >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((e >> shift) & 0xFF);
    // For n above 1, i - 1 over n - 1 puts the exact start and end colours on the first and last
    // stripes. From 128 to 255 with n = 100, stripe 50 gives 128 + MulDiv(49, 127, 99) = 128 + 63
    // = 191.
    return static_cast<TColor>((a + MulDiv(i - 1, b - a, n - 1)) & 0xFF) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

void TALProgressBar::DrawBorder() {
  const int32_t w = FWidth, h = FHeight;
  TCanvas& c = FDrawBuffer->Canvas();
  c.Pen.Color = FBorderColor1;
  c.MoveTo(w - 1, 0);
  c.LineTo(0, 0);
  c.LineTo(0, h);
  c.Pen.Color = FBorderColor2;
  c.MoveTo(1, h - 1);
  c.LineTo(w - 1, h - 1);
  c.LineTo(w - 1, 0);
}

void TALProgressBar::DrawPosText() {
  TCanvas& c = FDrawBuffer->Canvas();
  const std::string text = FPosTextPrefix + Format("%d", FPosition) + FPosTextSuffix;
  const int32_t tw = c.TextWidth(text), th = c.TextHeight(text);
  // A clear brush lets the bar show through behind the letters.
  c.Brush.Style = TBrushStyle::bsClear;
  c.TextOut(FWidth / 2 - tw / 2, FHeight / 2 - th / 2, text);
}

std::string TALProgressBar::Describe() const {
  return TControl::Describe() + Format(" position=%d min=%d max=%d", FPosition, FMin, FMax);
}
