// The position text on the headless canvas, whose built-in font has fixed metrics.
#include "controls/ALProgressBar.h"
#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

namespace {

// Bounding box of the pixels in colour c.
TRect InkBox(const TBitmap& px, TColor c) {
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < px.Height(); ++y)
    for (int32_t x = 0; x < px.Width(); ++x)
      if (px.Pixel(x, y) == c) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

TEST(ALProgressBarText, ShowsTheRawPositionCentredInTheControlsFont) {
  TALProgressBar bar(nullptr);
  bar.SetBounds(0, 0, 239, 29);
  bar.SetBackgroundColor(RGB(0, 64, 64));
  TFont font;
  font.Color = RGB(255, 0, 255);
  font.Height = 11;
  bar.SetFont(font);
  bar.SetMax(200);
  bar.SetPosition(100);
  // "100%" is 4 cells of 6 pixels at height 11: x = 119 - 12, y = 14 - 5; the glyphs
  // take rows 2 to 8 of the cell and leave its last column empty ("1" its first too).
  const TRect ink = InkBox(bar.DrawBuffer(), RGB(255, 0, 255));
  EXPECT_EQ(ink.Left, 107 + 1);
  EXPECT_EQ(ink.Right, 107 + 24 - 1);
  EXPECT_EQ(ink.Top, 9 + 2);
  EXPECT_EQ(ink.Bottom, 9 + 2 + 7);

  // Prefix and suffix are part of the text; a bigger font is taken over at once.
  bar.SetPosTextPrefix("at ");
  bar.SetPosTextSuffix(" of 200");
  font.Height = 22;
  bar.SetFont(font);
  const std::string text = "at 100 of 200";
  const int32_t width = 12 * static_cast<int32_t>(text.size());
  const TRect big = InkBox(bar.DrawBuffer(), RGB(255, 0, 255));
  EXPECT_EQ(big.Left, 119 - width / 2); // "a" has ink in its first column
  EXPECT_GT(big.Bottom - big.Top, 10);

  bar.SetShowPosText(false);
  EXPECT_EQ(InkBox(bar.DrawBuffer(), RGB(255, 0, 255)).Left, INT32_MAX);
}

TEST(ALProgressBarText, IsPaintedOnItsFormsSurfaceInOneCopy) {
  Application->Reset();
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetClientSize(328, 111);
  form->SetColor(clSilver);
  auto* bar = new TALProgressBar(form);
  bar->SetParent(form);
  bar->SetBounds(48, 40, 239, 29);
  bar->SetShowPosText(false);
  bar->SetBackgroundColor(0x00404000);
  form->Show();
  bar->SetPosition(50);
  const TBitmap& s = form->Surface();
  EXPECT_EQ(s.Pixel(47, 50), ColorToRGB(clSilver));
  EXPECT_EQ(s.Pixel(48, 40), ColorToRGB(bar->BorderColor1()));
  EXPECT_EQ(s.Pixel(49, 41),
            TALProgressBar::GradientColor(bar->BarColor1(), bar->BarColor2(), 2, 119));
  EXPECT_EQ(s.Pixel(48 + 237, 50), 0x00404000u);
  for (int32_t y = 0; y < 29; ++y)
    for (int32_t x = 0; x < 239; ++x)
      ASSERT_EQ(s.Pixel(48 + x, 40 + y), bar->DrawBuffer().Pixel(x, y)) << x << "," << y;
  Application->Reset();
}

} // namespace
