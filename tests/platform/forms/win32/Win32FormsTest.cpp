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
