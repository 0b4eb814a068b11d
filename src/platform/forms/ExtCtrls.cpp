/*
 * Draws pictures and bevelled lines on windowless controls and gives the backend timers to run.
 * Image and bevel setters store a value and invalidate, and the drawing itself is done in Paint.
 * The image keeps a composed copy in FScaled, so a change to the picture or the stretching must
 * clear FScaledValid. A timer does no counting of its own: it reports changes through
 * TimerChanged, and Timer is called back when the interval has passed.
 */
#include "platform/forms/ExtCtrls.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Forms.h"

// ---- TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 105;
  FHeight = 105;
}

void TImage::PictureChanged() {
  FScaledValid = false;
  // An empty picture leaves the control's size alone rather than shrinking it to nothing.
  if (FAutoSize && !FPicture.Empty()) SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
  Changed(TControlChange::Content);
  Invalidate();
}

bool TImage::LoadPictureFromFile(const std::string& fileName) {
  if (!FPicture.LoadFromFile(fileName)) return false;
  PictureChanged();
  return true;
}

void TImage::AssignPicture(const TPicture& source) {
  FPicture.Assign(source);
  PictureChanged();
}

void TImage::SetStretch(bool v) {
  FStretch = v;
  FScaledValid = false;
  Invalidate();
}

void TImage::SetAutoSize(bool v) {
  FAutoSize = v;
  if (v) PictureChanged();
}

void TImage::Paint() {
  if (FPicture.Empty()) return;
  const TBitmap& pic = FPicture.Bitmap();
  const int32_t w = FStretch ? FWidth : pic.Width();
  const int32_t h = FStretch ? FHeight : pic.Height();
  if (w <= 0 || h <= 0) return;
  if (!FScaledValid || FScaled.Width() != w || FScaled.Height() != h) {
    // Compose once per size: scale, then lay a picture with transparency on the
    // parent's colour, so that painting is one opaque copy.
    FScaled.SetSize(w, h);
    FScaled.Canvas().StretchDraw(Rect(0, 0, w, h), pic);
    if (pic.HasAlpha) {
      const TColor bg = ColorToRGB(FParent ? FParent->Color() : clBtnFace);
      const uint32_t br = GetRValue(bg), bgc = GetGValue(bg), bb = GetBValue(bg);
      uint32_t* p = FScaled.Bits();
      // Each channel is mixed by alpha, 0 giving the background and 255 the picture; adding 127
      // rounds to the nearest value. At alpha 128, 200 over 101 is 38427 / 255 = 150.7 and gives
      // 151.
      for (int32_t i = 0; i < w * h; ++i) {
        const uint32_t px = p[i], a = px >> 24;
        const uint32_t r = (((px >> 16) & 0xFF) * a + br * (255 - a) + 127) / 255;
        const uint32_t g = (((px >> 8) & 0xFF) * a + bgc * (255 - a) + 127) / 255;
        const uint32_t b = ((px & 0xFF) * a + bb * (255 - a) + 127) / 255;
        p[i] = (r << 16) | (g << 8) | b;
      }
    }
    FScaledValid = true;
  }
  Canvas().Draw(0, 0, FScaled);
}

std::string TImage::Describe() const {
  std::string s = TControl::Describe();
  if (!FPicture.Empty()) s += Format(" picture=%dx%d", FPicture.Width(), FPicture.Height());
  if (FStretch) s += " stretch";
  return s;
}

// ---- TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 50;
  FHeight = 50;
}

void TBevel::SetShape(TBevelShape s) {
  FShape = s;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
  FStyle = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas& c = Canvas();
  // A raised bevel is the lowered one with its two colours exchanged, so the shapes below need not
  // know the style.
  const TColor dark = FStyle == TBevelStyle::bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor light = FStyle == TBevelStyle::bsLowered ? clBtnHighlight : clBtnShadow;
  auto line = [&c](TColor color, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    c.Pen.Color = color;
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
  };
  const int32_t w = FWidth, h = FHeight;
  switch (FShape) {
  case TBevelShape::bsTopLine:
    line(dark, 0, 0, w, 0);
    line(light, 0, 1, w, 1);
    break;
  case TBevelShape::bsBottomLine:
    line(dark, 0, h - 2, w, h - 2);
    line(light, 0, h - 1, w, h - 1);
    break;
  case TBevelShape::bsLeftLine:
    line(dark, 0, 0, 0, h);
    line(light, 1, 0, 1, h);
    break;
  case TBevelShape::bsRightLine:
    line(dark, w - 2, 0, w - 2, h);
    line(light, w - 1, 0, w - 1, h);
    break;
  case TBevelShape::bsBox:
  case TBevelShape::bsFrame:
    // The edges run round from the bottom-left corner, each starting where the one before ended,
    // so a corner is drawn even if a line leaves out its last pixel.
    line(dark, 0, h - 1, 0, 0);
    line(dark, 0, 0, w - 1, 0);
    line(light, w - 1, 0, w - 1, h - 1);
    line(light, w - 1, h - 1, 0, h - 1);
    break;
  }
}

std::string TBevel::Describe() const {
  // Indexed by the enum's value, so the order must follow TBevelShape.
  static const char* const shapes[] = {"box",        "frame",    "topline",
                                       "bottomline", "leftline", "rightline"};
  return TControl::Describe() + " shape=" + shapes[static_cast<int>(FShape)];
}

// ---- TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  static intptr_t next = 0;
  // Numbers start at 1, which keeps 0, the field's default, apart from a real timer's number.
  FId = ++next;
  Update(); // runs from its creation, as the default interval says
}

TTimer::~TTimer() {
  // Makes Running() false before the backend looks at the timer for the last time.
  FEnabled = false;
  Backend().TimerChanged(*this);
}

void TTimer::SetInterval(uint32_t ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  Update();
}

void TTimer::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Update();
}

void TTimer::Update() {
  Backend().TimerChanged(*this);
}

void TTimer::Timer() {
  // The state is checked again here, so a tick that arrives after the timer was stopped does
  // nothing.
  if (Running() && OnTimer) Application->Dispatch([this] { OnTimer(this); });
}
