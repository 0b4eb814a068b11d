// What only real windows have (under wine64 and Xvfb here): window styles, frames, fonts
// and pictures through GDI+. Scenarios a person plays are shared with the headless
// backend (../LoopScenario.cpp and the others beside it).
#include "common/TestSupport.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/driver/win32/Win32Inspect.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using win32_inspect::Window;

class Win32Forms : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Reset();
    Application->Initialize();
    Application->SetTitle("installer");
    Application->OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
  }
  void TearDown() override { Application->Reset(); }
  std::vector<std::string> Errors;
};

template <class T>
T* Add(TWinControl* parent, int32_t l, int32_t t, int32_t w, int32_t h,
       const std::string& caption = "") {
  T* c = new T(parent->ParentForm());
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

class TStartForm : public TForm {
public:
  explicit TStartForm(TComponent* owner) : TForm(owner) {
    SetCaption("Tessaly-Installer");
    SetClientSize(328, 111);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(biMaximize);
    SetColor(RGB(192, 192, 192));
    Label2 =
        Add<TLabel>(this, 50, 20, 236, 14, "Please Wait while Tessaly-Installer initializes......");
    Label2->SetAutoSize(false);
    TFont arial;
    arial.Name = "Arial";
    Label2->SetFont(arial);
  }
  TLabel* Label2;
};

class TPage : public TForm {
public:
  explicit TPage(TComponent* owner) : TForm(owner) {
    SetCaption("License Agreement");
    SetClientSize(476, 347);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    Accept = Add<TRadioButton>(this, 12, 300, 197, 17, "I accept the License Agreement");
    Cancel = Add<TButton>(this, 296, 308, 77, 25, "&Cancel");
    Agree = Add<TButton>(this, 380, 308, 77, 25, "I &Agree");
    Agree->SetEnabled(false);
    TFont arial;
    arial.Name = "Arial";
    Accept->SetFont(arial);
    Accept->OnClick = [this](TObject*) { Agree->SetEnabled(true); };
  }
  TRadioButton* Accept;
  TButton *Cancel, *Agree;
};

TEST_F(Win32Forms, WindowsHaveTheDesignedGeometryTextsAndStyles) {
  TStartForm* start = nullptr;
  TPage* page = nullptr;
  Application->CreateForm(start);
  Application->CreateForm(page);
  start->Show();
  page->Show();
  win32_inspect::Pump(100); // the X server maps windows asynchronously

  const auto s = Window(*start);
  ASSERT_TRUE(s.Exists) << "no window: is DISPLAY set for wine?";
  EXPECT_TRUE(s.Visible);
  EXPECT_EQ(s.ClientWidth, 328);
  EXPECT_EQ(s.ClientHeight, 111);
  EXPECT_EQ(s.Text, "Tessaly-Installer");
  EXPECT_TRUE(s.Caption);
  EXPECT_FALSE(s.SystemMenu); // so no close box
  EXPECT_FALSE(s.TopMost);
  EXPECT_NEAR(s.Left + s.Width / 2, Screen->Width() / 2, 1);
  EXPECT_NEAR(s.Top + s.Height / 2, Screen->Height() / 2, 1);

  const auto p = Window(*page);
  EXPECT_EQ(p.ClientWidth, 476);
  EXPECT_EQ(p.ClientHeight, 347);
  EXPECT_TRUE(p.TopMost);
  EXPECT_FALSE(p.SystemMenu);

  const auto agree = Window(*page->Agree);
  EXPECT_EQ(agree.Text, "I &Agree");
  EXPECT_EQ(agree.ClassName, "Button");
  EXPECT_FALSE(agree.Enabled);
  EXPECT_EQ(agree.Width, 77);
  EXPECT_EQ(agree.Height, 25);
  const auto radio = Window(*page->Accept);
  EXPECT_EQ(radio.FontName, "Arial");
  EXPECT_EQ(radio.FontHeight, 11);
  EXPECT_EQ(Window(*page->Cancel).FontName, "MS Sans Serif");

  // A maximised teal backdrop.
  start->SetColor(RGB(0, 128, 128));
  start->SetWindowState(TWindowState::wsMaximized);
  win32_inspect::Pump(100);
  EXPECT_TRUE(Window(*start).Maximized);
  EXPECT_GT(start->ClientWidth(), 328);
}

// Pages are laid out in units of a 96-DPI screen: on a screen of another DPI (here the
// form is told it moved to one of 144, as Windows tells a per-monitor aware program) every
// window, font and mouse position is scaled, while the page's own geometry stays as made.
TEST_F(Win32Forms, AFormMovedToAnotherDpiIsLaidOutForIt) {
  TPage* page = nullptr;
  Application->CreateForm(page);
  int32_t clicks = 0;
  TLabel* label = Add<TLabel>(page, 20, 20, 100, 14, "Read me");
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 100, 14); // as sized to its text before
  label->OnClick = [&](TObject*) { ++clicks; };
  page->Show();
  win32_inspect::Pump(100);
  const HWND form = static_cast<HWND>(page->Handle());
  ASSERT_TRUE(IsWindow(form)) << "no window: is DISPLAY set for wine?";
  auto click = [&](int32_t x, int32_t y) {
    PostMessageA(form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(form, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    win32_inspect::Pump(50);
  };
  struct TCase {
    int32_t Dpi;
    int32_t ClientWidth, ClientHeight;   // of the form's window, in pixels
    int32_t AgreeLeft, AgreeTop;         // the button's window in the form's client area
    int32_t AgreeWidth, AgreeHeight;
    int32_t RadioFont;                   // character height, pixels
    int32_t LabelMiddleX, LabelMiddleY;  // where a click meets the label
  };
  for (const TCase& c : {TCase{144, 714, 521, 570, 462, 116, 38, 17, 105, 41},
                         TCase{120, 595, 434, 475, 385, 96, 31, 14, 88, 34},
                         TCase{96, 476, 347, 380, 308, 77, 25, 11, 70, 27}}) {
    SCOPED_TRACE(c.Dpi);
    RECT r;
    GetWindowRect(form, &r);
    RECT suggested{0, 0, c.ClientWidth, c.ClientHeight};
    AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongA(form, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(form, GWL_EXSTYLE)));
    OffsetRect(&suggested, r.left - suggested.left, r.top - suggested.top);
    SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(c.Dpi, c.Dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    win32_inspect::Pump(100);

    const auto p = Window(*page);
    EXPECT_EQ(p.ClientWidth, c.ClientWidth);
    EXPECT_EQ(p.ClientHeight, c.ClientHeight);
    EXPECT_EQ(page->ClientWidth(), 476); // the page keeps its units
    EXPECT_EQ(page->ClientHeight(), 347);
    RECT agree;
    GetWindowRect(static_cast<HWND>(page->Agree->Handle()), &agree);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&agree), 2);
    EXPECT_EQ(agree.left, c.AgreeLeft);
    EXPECT_EQ(agree.top, c.AgreeTop);
    EXPECT_EQ(agree.right - agree.left, c.AgreeWidth);
    EXPECT_EQ(agree.bottom - agree.top, c.AgreeHeight);
    EXPECT_EQ(page->Agree->Width(), 77);
    EXPECT_EQ(Window(*page->Accept).FontHeight, c.RadioFont);

    // A click at the label's middle in pixels reaches it; one inside its units' corner
    // (22, 22) but outside its pixels does not, except at 96 DPI, where both are the same.
    clicks = 0;
    click(c.LabelMiddleX, c.LabelMiddleY);
    EXPECT_EQ(clicks, 1);
    click(22, 22);
    EXPECT_EQ(clicks, c.Dpi == 96 ? 2 : 1);
  }
  EXPECT_TRUE(Errors.empty());
}

// A control's window goes when the control goes: a window left behind would lead the next
// message for it to a freed control (the second setup run in one process crashed so).
TEST_F(Win32Forms, DestroyedControlsTakeTheirWindowsWithThem) {
  TPage* page = nullptr;
  Application->CreateForm(page);
  page->Show();
  win32_inspect::Pump(50);
  const HWND form = static_cast<HWND>(page->Handle());
  const HWND cancel = static_cast<HWND>(page->Cancel->Handle());
  const HWND agree = static_cast<HWND>(page->Agree->Handle());
  ASSERT_TRUE(IsWindow(form) && IsWindow(cancel) && IsWindow(agree));

  delete page->Agree;
  EXPECT_FALSE(IsWindow(agree));
  EXPECT_TRUE(IsWindow(form));
  delete page;
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(IsWindow(cancel));
  win32_inspect::Pump(50);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Win32Forms, PicturesLoadThroughGdiPlusAndBadFilesChangeNothing) {
  TPicture picture;
  const std::string dir = testing_support::TestData("forms/");
  ASSERT_TRUE(picture.LoadFromFile(dir + "red40x20.jpg")) << dir;
  EXPECT_EQ(picture.Width(), 40);
  const TColor red = picture.Bitmap().Pixel(20, 10);
  EXPECT_NEAR(GetRValue(red), 200, 4);
  EXPECT_NEAR(GetGValue(red), 30, 4);
  EXPECT_FALSE(picture.LoadFromFile(dir + "cut.jpg"));
  EXPECT_EQ(picture.Width(), 40);
  TPicture icon;
  ASSERT_TRUE(icon.LoadFromFile(dir + "halfblue.ico"));
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Bitmap().RawPixel(4, 4) >> 24, 0xFFu);
  EXPECT_EQ(icon.Bitmap().RawPixel(28, 4) >> 24, 0u);
}

} // namespace
