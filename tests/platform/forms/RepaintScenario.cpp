// A caption made shorter leaves nothing of the longer one on the screen: labels (sized to
// their text or of fixed size, inside a group box too), group boxes and buttons.
#include "FormsFixture.h"

#include "platform/forms/StdCtrls.h"

namespace {

class RepaintScenario : public FormsScenario {};

struct TArea {
  const TControl* Control;
  int32_t Left, Top, Right, Bottom; // in the control's own coordinates
};

// Whether any pixel of the area differs from the background colour.
bool Marked(const TArea& a, TColor background) {
  TFormsDriver& d = FormsDriver();
  for (int32_t y = a.Top; y < a.Bottom; ++y)
    for (int32_t x = a.Left; x < a.Right; ++x)
      if (d.Pixel(*a.Control, x, y) != background) return true;
  return false;
}

TEST_F(RepaintScenario, AShorterCaptionErasesTheEndOfTheLongerOne) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetName("Page");
  form->SetCaption("Install");
  form->SetClientSize(477, 348);
  form->SetPosition(TPosition::poScreenCenter);
  form->SetFormStyle(TFormStyle::fsStayOnTop);
  auto* group = Add<TGroupBox>(form, 156, 236, 317, 61, "GroupBox2", "Destination Folder");
  auto* folder = Add<TLabel>(group, 8, 20, 0, 0, "destinationFolder");
  folder->SetAutoSize(true);
  folder->SetCaption("C:\\Toys Test\\Wine Desktop Toys");
  auto* fixed = Add<TLabel>(form, 160, 16, 297, 40, "Label2");
  fixed->SetAutoSize(false);
  fixed->SetWordWrap(true);
  fixed->SetCaption("To install to this folder, click the Install button, or choose another.");
  auto* button = Add<TButton>(form, 316, 320, 150, 25, "Button1", "Install everything now");
  TFont arial;
  arial.Name = "Arial";
  arial.Height = 11;
  folder->SetFont(arial);
  int32_t longWidth = 0;
  D().Do("show", [form] { form->Show(); });
  D().Tick(400);
  // Before: the end of every long text is drawn where the short text will end.
  std::vector<TArea> ends;
  D().Do("look at the long texts", [&] {
    longWidth = folder->Width();
    ends = {{group, 8 + 80, 20, 8 + longWidth, 20 + folder->Height()},
            {form, 160 + 90, 16, 160 + 297, 56},
            {button, 4, 6, 55, 20}};
    EXPECT_TRUE(Marked(ends[0], D().Pixel(*group, 4, 56))) << "no long folder text drawn";
    EXPECT_TRUE(Marked(ends[1], D().Pixel(*form, 158, 60))) << "no long label text drawn";
    EXPECT_TRUE(Marked(ends[2], D().Pixel(*button, 75, 3))) << "no long button text drawn";
    folder->SetCaption("C:\\Toys");
    fixed->SetCaption("Short.");
    button->SetCaption("Go");
  });
  D().Tick(400);
  D().Do("look: the old ends are gone", [&] {
    EXPECT_LT(folder->Width(), 80);
    EXPECT_FALSE(Marked(ends[0], D().Pixel(*group, 4, 56))) << "the folder's old text is left";
    EXPECT_FALSE(Marked(ends[1], D().Pixel(*form, 158, 60))) << "the label's old text is left";
    EXPECT_FALSE(Marked(ends[2], D().Pixel(*button, 75, 3))) << "the button's old text is left";
    Application->Terminate();
  });
  D().Run();
}

} // namespace
