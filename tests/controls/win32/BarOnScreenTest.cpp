// The bar on a real window (wine64 and Xvfb here): composed in a DIB section and copied
// to the window in one block transfer, on every paint.
#include "controls/ALProgressBar.h"
#include "platform/forms/Forms.h"
#include "platform/forms/driver/win32/Win32Inspect.h"

#include <gtest/gtest.h>

namespace {

TEST(ALProgressBarOnScreen, TheWindowShowsTheComposedPicture) {
  Application->Reset();
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetClientSize(328, 111);
  form->SetColor(RGB(192, 192, 192));
  form->SetFormStyle(TFormStyle::fsStayOnTop);
  auto* bar = new TALProgressBar(form);
  bar->SetParent(form);
  bar->SetBounds(48, 40, 239, 29);
  bar->SetBackgroundColor(4210688);
  bar->SetShowPosText(false);
  form->Show();
  win32_inspect::Pump(100);
  ASSERT_EQ(win32_inspect::Window(*form).ClientHeight, 111);
  for (int32_t pos : {50, 51, 100}) {
    bar->SetPosition(pos); // paints at once; the screen follows when the system flushes
    win32_inspect::Pump(50);
    const TBitmap& buffer = bar->DrawBuffer();
    for (int32_t x : {0, 1, 60, 118, 119, 120, 230, 238})
      for (int32_t y : {0, 10, 28})
        EXPECT_EQ(win32_inspect::ScreenPixel(*form, 48 + x, 40 + y), buffer.Pixel(x, y))
            << pos << ": " << x << "," << y;
  }
  // Column 1 is stripe 2 of 119; with the position at 100 nothing is covered.
  EXPECT_EQ(bar->DrawBuffer().Pixel(1, 10), TALProgressBar::GradientColor(0x8000, 0xFFFF, 2, 119));
  EXPECT_EQ(bar->DrawBuffer().Pixel(237, 10),
            TALProgressBar::GradientColor(0xFFFF, 0xFF, 119, 120));
  // A repaint by the window system shows the same picture, and so does the screen.
  form->Repaint();
  win32_inspect::Pump(100);
  EXPECT_EQ(win32_inspect::ScreenPixel(*form, 48 + 60, 50), bar->DrawBuffer().Pixel(60, 10));
  EXPECT_EQ(win32_inspect::ScreenPixel(*form, 10, 100), RGB(192, 192, 192));
  Application->Reset();
}

} // namespace
