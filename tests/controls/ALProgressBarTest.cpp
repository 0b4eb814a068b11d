/*
 * Tests the progress bar by reading pixels back from its draw buffer. Most cases build a bar with
 * MakeBar, set colours, range and position, and then compare single pixels or whole columns with
 * the expected gradient, border or background. The setters repaint the buffer themselves, so only
 * the loading test calls Paint directly. Ignored positions are found by counting paints in a
 * subclass instead.
 */
#include "controls/ALProgressBar.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The default bar colours and their gradients have no blue part, so a pixel equal to this colour
// is uncovered background and not bar.
constexpr TColor kBg = RGB(10, 20, 30);

// A bar that counts its paints.
class TCountingBar : public TALProgressBar {
public:
  using TALProgressBar::TALProgressBar;
  // Counts first and then passes the call on, so the bar still draws as usual.
  void Paint() override {
    ++Paints;
    TALProgressBar::Paint();
  }
  int Paints = 0;
};

// The position text is switched off because its glyphs would cover pixels that the tests compare.
std::unique_ptr<TALProgressBar> MakeBar(int32_t w, int32_t h, bool border) {
  auto bar = std::make_unique<TALProgressBar>(nullptr);
  bar->SetShowPosText(false);
  bar->SetShowBorder(border);
  bar->SetBackgroundColor(kBg);
  bar->SetBounds(0, 0, w, h);
  return bar;
}

// Colours hold red in the lowest byte, so 0x0000FFFF is yellow; a high byte of 0x80 marks a system
// colour, stored unresolved.
TEST(ALProgressBar, StartsWithTheDocumentedValues) {
  TALProgressBar bar(nullptr);
  EXPECT_EQ(bar.Width(), 200);
  EXPECT_EQ(bar.Height(), 20);
  EXPECT_EQ(bar.BackgroundColor(), 0x8000000Fu);
  EXPECT_TRUE(bar.BarBitmap().Empty());
  EXPECT_EQ(bar.BarColor1(), 0x00008000u);
  EXPECT_EQ(bar.BarColor2(), 0x0000FFFFu);
  EXPECT_EQ(bar.BarColor3(), 0x000000FFu);
  EXPECT_EQ(bar.BarColorStyle(), cs3Colors);
  EXPECT_EQ(bar.BorderColor1(), 0x80000010u);
  EXPECT_EQ(bar.BorderColor2(), 0x80000014u);
  EXPECT_EQ(bar.Direction(), pdLeftToRight);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(bar.PosTextPrefix(), "");
  EXPECT_EQ(bar.PosTextSuffix(), "%");
  EXPECT_TRUE(bar.ShowBorder());
  EXPECT_TRUE(bar.ShowPosText());
}

// Stripe i of n lies (i - 1) / (n - 1) of the way along. For 26 of 50 that is 25/49: red 255 *
// 25/49 = 130, green 128 + 127 * 25/49 = 193. With one stripe each channel gets -1 and wraps as a
// byte, so 0, 128, 7 turn into 255, 127, 6.
TEST(ALProgressBar, GradientColorRunsFromStartToEndAndGuardsItsIndex) {
  const TColor a = RGB(0, 128, 0), b = RGB(255, 255, 0);
  EXPECT_EQ(TALProgressBar::GradientColor(a, b, 1, 50), a);
  EXPECT_EQ(TALProgressBar::GradientColor(a, b, 50, 50), b);
  EXPECT_EQ(TALProgressBar::GradientColor(a, b, 26, 50), RGB(130, 193, 0));
  // System colours are resolved when mixed.
  EXPECT_EQ(TALProgressBar::GradientColor(clBtnFace, b, 1, 2), ColorToRGB(clBtnFace));
  // A one-stripe run divides by zero; the Windows MulDiv answers -1 for it.
  EXPECT_EQ(TALProgressBar::GradientColor(RGB(0, 128, 7), b, 1, 1), RGB(255, 127, 6));
  // These are the nearest indexes outside 1 to 5. ADD_FAILURE is needed because a call that does
  // not throw would otherwise pass unnoticed.
  for (int32_t i : {0, 6}) {
    try {
      TALProgressBar::GradientColor(a, b, i, 5);
      ADD_FAILURE() << "no range error for " << i;
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), "ColorIndex can't be less than 1 or greater than 5");
    }
  }
}

// The 100 columns split into two runs of 50: columns 0 to 49 go from the first colour to the
// second, 50 to 99 from the second to the third. Columns 49 and 50 therefore both show the second
// colour exactly.
TEST(ALProgressBar, ThreeColourBarEndsExactlyOnItsColours) {
  auto bar = MakeBar(100, 20, false);
  bar->SetPosition(100);
  const TBitmap& px = bar->DrawBuffer();
  EXPECT_EQ(px.Pixel(0, 0), bar->BarColor1());
  EXPECT_EQ(px.Pixel(49, 10), bar->BarColor2());
  EXPECT_EQ(px.Pixel(50, 10), bar->BarColor2());
  EXPECT_EQ(px.Pixel(99, 19), bar->BarColor3());
  // Column 25 lies in the first run, 26th of 50 stripes.
  EXPECT_EQ(px.Pixel(25, 5), RGB(130, 193, 0));
  // Every column is one colour from top to bottom.
  for (int32_t x = 0; x < 100; ++x)
    for (int32_t y = 1; y < 20; ++y)
      ASSERT_EQ(px.Pixel(x, y), px.Pixel(x, 0)) << x << "," << y;
}

struct TEndCase {
  TProgressDirection Direction;
  TBarColorStyle Style;
  TColor First, Last; // at the left/top edge and at the right/bottom edge
};

TEST(ALProgressBar, GradientEndsFollowDirectionAndStyle) {
  // The three colours differ in every channel, so swapped ends or a wrong style cannot match by
  // chance.
  const TColor c1 = RGB(1, 2, 3), c2 = RGB(100, 110, 120), c3 = RGB(250, 240, 230);
  const TEndCase cases[] = {
      {pdLeftToRight, cs3Colors, c1, c3}, {pdRightToLeft, cs3Colors, c3, c1},
      {pdTopToBottom, cs3Colors, c1, c3}, {pdBottomToTop, cs3Colors, c3, c1},
      {pdLeftToRight, cs2Colors, c1, c2}, {pdRightToLeft, cs2Colors, c2, c1},
      {pdTopToBottom, cs2Colors, c1, c2}, {pdBottomToTop, cs2Colors, c2, c1},
  };
  for (const TEndCase& t : cases) {
    const bool horizontal = t.Direction == pdLeftToRight || t.Direction == pdRightToLeft;
    // The long side follows the direction, giving 60 stripes in each case.
    auto bar = MakeBar(horizontal ? 60 : 8, horizontal ? 8 : 60, false);
    bar->SetBarColor1(c1);
    bar->SetBarColor2(c2);
    bar->SetBarColor3(c3);
    bar->SetBarColorStyle(t.Style);
    bar->SetDirection(t.Direction);
    bar->SetPosition(100);
    const TBitmap& px = bar->DrawBuffer();
    const std::string what =
        "direction " + std::to_string(t.Direction) + " style " + std::to_string(t.Style);
    EXPECT_EQ(px.Pixel(0, 0), t.First) << what;
    EXPECT_EQ(px.Pixel(horizontal ? 59 : 7, horizontal ? 7 : 59), t.Last) << what;
    // With 60 stripes the second run starts at 30, in either direction. Two colours make a single
    // run across the whole length, so pixel 30 is a mix there and is not checked.
    if (t.Style == cs3Colors) { // the middle colour where the runs meet
      EXPECT_EQ(px.Pixel(horizontal ? 30 : 3, horizontal ? 3 : 30), c2) << what;
    }
  }
}

struct TCoverCase {
  TProgressDirection Direction;
  TRect Uncovered; // right and bottom exclusive
};

// Left to right, the 24 filled columns are 1 to 24 and the background runs from 25 to 98. Right to
// left, the bar fills 75 to 98 and leaves 1 to 74.
TEST(ALProgressBar, CoversTheRestBeyondThePositionPerDirection) {
  // Inner length 98, position 25 of 100: 24.5 rounds to the even 24, so 74 stay uncovered.
  const TCoverCase cases[] = {
      {pdLeftToRight, Rect(25, 1, 99, 19)},
      {pdRightToLeft, Rect(1, 1, 75, 19)},
      {pdTopToBottom, Rect(1, 25, 19, 99)},
      {pdBottomToTop, Rect(1, 1, 19, 75)},
  };
  for (const TCoverCase& t : cases) {
    const bool horizontal = t.Direction == pdLeftToRight || t.Direction == pdRightToLeft;
    auto bar = MakeBar(horizontal ? 100 : 20, horizontal ? 20 : 100, true);
    bar->SetDirection(t.Direction);
    bar->SetPosition(25);
    const TBitmap& px = bar->DrawBuffer();
    // The loops leave out the one-pixel border. Each inner pixel is checked both ways: background
    // inside the rectangle, bar colour outside it.
    for (int32_t y = 1; y < px.Height() - 1; ++y)
      for (int32_t x = 1; x < px.Width() - 1; ++x)
        ASSERT_EQ(px.Pixel(x, y) == kBg, t.Uncovered.Contains(x, y))
            << "direction " << t.Direction << " at " << x << "," << y;
  }
}

TEST(ALProgressBar, FilledLengthRoundsHalvesToEven) {
  auto bar = MakeBar(100, 20, true); // inner length 98
  // Column 0 is border, hence the 1 + in front of each length. 75 gives 73.5, which rounds up to
  // the even 74, while 25 gives 24.5 and rounds down to 24; 1 gives 0.98 and 99 gives 97.02, which
  // round to 1 and 97.
  struct {
    int32_t Position, FirstUncovered;
  } cases[] = {{25, 1 + 24}, {75, 1 + 74}, {1, 1 + 1}, {99, 1 + 97}, {100, 99}};
  for (auto t : cases) {
    bar->SetPosition(t.Position);
    const TBitmap& px = bar->DrawBuffer();
    EXPECT_NE(px.Pixel(t.FirstUncovered - 1, 10), kBg) << t.Position;
    // At position 100 the next column is 99, the right border, so there is no background to look
    // for.
    if (t.FirstUncovered < 99) {
      EXPECT_EQ(px.Pixel(t.FirstUncovered, 10), kBg) << t.Position;
    }
  }
}

TEST(ALProgressBar, PositionAtMinAndMaxAndTheRawRange) {
  auto bar = MakeBar(100, 20, true);
  // px is a reference to the bar's own buffer, so the checks below see each repaint without
  // fetching it again.
  const TBitmap& px = bar->DrawBuffer();
  bar->SetPosition(0); // unchanged: still the first paint's picture
  for (int32_t x = 1; x < 99; ++x)
    ASSERT_EQ(px.Pixel(x, 10), kBg) << x;
  bar->SetPosition(100);
  for (int32_t x = 1; x < 99; ++x)
    ASSERT_NE(px.Pixel(x, 10), kBg) << x;
  // Min 0, Max 200, Position 100: half of the 98 inner pixels.
  bar->SetMax(200);
  // Raising Max keeps the position but redraws: 98 * 100 / 200 = 49, so columns 1 to 49 are filled
  // and 50 is the first uncovered one.
  EXPECT_EQ(bar->Position(), 100);
  EXPECT_NE(px.Pixel(49, 10), kBg);
  EXPECT_EQ(px.Pixel(50, 10), kBg);
}

TEST(ALProgressBar, IgnoredPositionsChangeAndPaintNothing) {
  TCountingBar bar(nullptr);
  bar.SetPosition(40);
  ASSERT_EQ(bar.Position(), 40);
  const int paints = bar.Paints;
  // One value equals the current position, one lies above Max and one below Min.
  for (int32_t p : {40, 101, -1})
    bar.SetPosition(p);
  EXPECT_EQ(bar.Position(), 40);
  EXPECT_EQ(bar.Paints, paints);

  // Min and Max are stored unchecked; with Max below Min every position is ignored.
  bar.SetMin(50);
  bar.SetMax(10);
  EXPECT_EQ(bar.Position(), 40);
  // The count is taken anew because changing the range may itself paint.
  const int afterRange = bar.Paints;
  for (int32_t p : {0, 10, 30, 50, 60})
    bar.SetPosition(p);
  EXPECT_EQ(bar.Position(), 40);
  EXPECT_EQ(bar.Paints, afterRange);
}

// 80 of 50 would be 1.6 times the inner length, so the fill must stop at the 98 inner columns.
TEST(ALProgressBar, MaxLoweredBelowThePositionShowsFull) {
  auto bar = MakeBar(100, 20, true);
  bar->SetPosition(80);
  bar->SetMax(50);
  EXPECT_EQ(bar->Position(), 80);
  const TBitmap& px = bar->DrawBuffer();
  for (int32_t x = 1; x < 99; ++x)
    ASSERT_NE(px.Pixel(x, 10), kBg) << x;
  // Max equal to Min with the position above it: nothing to divide by, shown full too.
  bar->SetMin(50);
  for (int32_t x = 1; x < 99; ++x)
    ASSERT_NE(px.Pixel(x, 10), kBg) << x;
}

TEST(ALProgressBar, OneColourFillsUnderTheBorder) {
  // The first border colour takes the top and left edges including the corners (39, 0) and (0,
  // 11); the second takes what remains of the bottom and right edges.
  auto bar = MakeBar(40, 12, true);
  bar->SetBorderColor1(RGB(1, 1, 1));
  bar->SetBorderColor2(RGB(2, 2, 2));
  bar->SetBarColor1(RGB(200, 0, 100));
  bar->SetBarColorStyle(cs1Color);
  bar->SetPosition(100);
  const TBitmap& px = bar->DrawBuffer();
  // Each border line starts on its corner and leaves its end point to the next one.
  EXPECT_EQ(px.Pixel(39, 0), RGB(1, 1, 1));
  EXPECT_EQ(px.Pixel(0, 0), RGB(1, 1, 1));
  EXPECT_EQ(px.Pixel(38, 0), RGB(1, 1, 1));
  EXPECT_EQ(px.Pixel(0, 11), RGB(1, 1, 1));
  EXPECT_EQ(px.Pixel(1, 11), RGB(2, 2, 2));
  EXPECT_EQ(px.Pixel(39, 11), RGB(2, 2, 2));
  EXPECT_EQ(px.Pixel(39, 1), RGB(2, 2, 2));
  for (int32_t x = 1; x < 39; ++x)
    ASSERT_EQ(px.Pixel(x, 5), RGB(200, 0, 100));
  // Without the border the colour reaches every edge.
  bar->SetShowBorder(false);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_EQ(px.Pixel(x, y), RGB(200, 0, 100));
}

// 200 columns need seven tiles of 30, the last starting at 180 and cut off after 20 columns. The
// bar's 20 rows fit within one tile's height, so a second row is not needed.
TEST(ALProgressBar, BarBitmapIsTiledSevenByOneOnADefaultBar) {
  TBitmap tile;
  tile.SetSize(30, 30);
  tile.Canvas().Brush.Color = RGB(0, 0, 255);
  tile.Canvas().FillRect(Rect(0, 0, 30, 30));
  tile.Canvas().Brush.Color = RGB(255, 0, 0);
  tile.Canvas().FillRect(Rect(0, 0, 1, 30)); // marks each tile's left column
  auto bar = MakeBar(200, 20, false);
  bar->SetBarColorStyle(cs1Color); // plays no part once a picture is set
  bar->SetBarBitmap(tile);
  bar->SetPosition(100);
  const TBitmap& px = bar->DrawBuffer();
  // Comparing the whole set catches an extra mark as well as a missing or shifted one.
  std::set<int32_t> marks;
  for (int32_t x = 0; x < 200; ++x) {
    for (int32_t y = 0; y < 20; ++y)
      ASSERT_EQ(px.Pixel(x, y), px.Pixel(x, 0)) << x << "," << y;
    if (px.Pixel(x, 0) == RGB(255, 0, 0)) {
      marks.insert(x);
    } else {
      ASSERT_EQ(px.Pixel(x, 0), RGB(0, 0, 255)) << x;
    }
  }
  EXPECT_EQ(marks, (std::set<int32_t>{0, 30, 60, 90, 120, 150, 180}));
}

// The position is still 0, so the pixel shows background: the property keeps the system value
// while the buffer holds the resolved colour.
TEST(ALProgressBar, SystemColoursAreResolvedWhenDrawn) {
  auto bar = MakeBar(30, 10, false);
  bar->SetBackgroundColor(clBtnFace);
  EXPECT_EQ(bar->BackgroundColor(), 0x8000000Fu);
  EXPECT_EQ(bar->DrawBuffer().Pixel(15, 5), ColorToRGB(clBtnFace));
}

TEST(ALProgressBar, PaintsWhileLoadingDrawBorderButNoBar) {
  auto bar = MakeBar(30, 10, true);
  bar->SetBorderColor1(RGB(1, 1, 1));
  bar->SetLoading(true);
  bar->SetBounds(0, 0, 31, 10); // a new buffer: black
  bar->Paint();
  EXPECT_EQ(bar->DrawBuffer().Pixel(0, 0), RGB(1, 1, 1));
  EXPECT_EQ(bar->DrawBuffer().Pixel(15, 5), RGB(0, 0, 0));
  bar->SetLoading(false);
  bar->Paint();
  // At position 0 the bar step draws only background, so this colour replacing black shows that
  // the step ran once loading had ended.
  EXPECT_EQ(bar->DrawBuffer().Pixel(15, 5), kBg);
}

} // namespace
