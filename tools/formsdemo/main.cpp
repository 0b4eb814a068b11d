// A small program that shows the forms library and the gradient bar at work: a waiting
// window like the setup's first form with a bar moving from 0 to 100, and a page with
// labels, buttons and bars in every direction and colour style. It prints what it does,
// one line per step, so that a script can take screenshots at known moments:
//   shown, position N (every 10), full, backdrop, done.
// Options: --seconds N ends the program N seconds after the bar is full (default 8).
#include "controls/ALProgressBar.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

template <class T>
T* Add(TWinControl* parent, int32_t l, int32_t t, int32_t w, int32_t h,
       const std::string& caption = "") {
  T* c = new T(parent->ParentForm());
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

// A label of fixed size whose words wrap, as the pages use them.
TLabel* Wrapped(TWinControl* parent, int32_t l, int32_t t, int32_t w, int32_t h,
                const std::string& caption) {
  auto* label = new TLabel(parent->ParentForm());
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetParent(parent);
  label->SetBounds(l, t, w, h);
  label->SetCaption(caption);
  return label;
}

TFont Arial(int32_t height, TFontStyles style = 0, TColor color = clWindowText) {
  TFont f;
  f.Name = "Arial";
  f.Height = height;
  f.Style = style;
  f.Color = color;
  return f;
}

// A page with texts, buttons and the bar in its other directions and styles.
class TPage : public TForm {
public:
  explicit TPage(TComponent* owner) : TForm(owner) {
    SetCaption("Welcome");
    SetClientSize(475, 341);
    SetPosition(TPosition::poDesigned);
    SetBounds(420, 60, 475, 341);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    auto* l1 = Wrapped(this, 176, 16, 277, 37,
                       "It is strongly recommended that you exit all windows programs before "
                       "installing this application.");
    auto* l3 = Wrapped(this, 176, 242, 269, 49,
                       "When you are ready to continue click the Next> button to continue the "
                       "Installation.");
    for (TLabel* l : {l1, l3})
      l->SetFont(Arial(11));
    Position = Add<TLabel>(this, 176, 70, 0, 0, "Position: 0");
    auto* bevel = Add<TBevel>(this, 0, 298, 477, 13);
    bevel->SetShape(TBevelShape::bsTopLine);
    Add<TLabel>(this, 2, 324, 220, 13, "Tessaly-Installer   www.example.com");
    auto* cancel = Add<TButton>(this, 308, 308, 75, 25, "Cancel");
    auto* next = Add<TButton>(this, 384, 308, 75, 25, "Next>");
    cancel->OnClick = [](TObject*) {
      if (MessageDlg("Setup is not complete. If you quit the setup program now, the program "
                     "will not be installed. Press OK to quit.",
                     TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) == mrOk)
        Application->Terminate();
    };
    next->OnClick = [](TObject*) { ShowMessage("Next page"); };
    // Bars: vertical ones filling upwards and downwards, right to left, two colours,
    // one colour, and a tiled picture.
    Bars[0] = Add<TALProgressBar>(this, 16, 16, 29, 275);
    Bars[0]->SetDirection(pdBottomToTop);
    Bars[1] = Add<TALProgressBar>(this, 56, 16, 29, 275);
    Bars[1]->SetDirection(pdTopToBottom);
    Bars[2] = Add<TALProgressBar>(this, 176, 100, 277, 24);
    Bars[2]->SetDirection(pdRightToLeft);
    Bars[3] = Add<TALProgressBar>(this, 176, 132, 277, 24);
    Bars[3]->SetBarColorStyle(cs2Colors);
    Bars[3]->SetBarColor1(RGB(0, 0, 160));
    Bars[3]->SetBarColor2(RGB(120, 200, 255));
    Bars[4] = Add<TALProgressBar>(this, 176, 164, 277, 24);
    Bars[4]->SetBarColorStyle(cs1Color);
    Bars[4]->SetPosTextPrefix("step ");
    Bars[4]->SetPosTextSuffix(" of 100");
    Bars[5] = Add<TALProgressBar>(this, 176, 196, 277, 24);
    TBitmap tile;
    tile.SetSize(30, 30);
    tile.Canvas().Brush.Color = RGB(255, 200, 0);
    tile.Canvas().FillRect(Rect(0, 0, 30, 30));
    tile.Canvas().Brush.Color = RGB(200, 60, 0);
    tile.Canvas().FillRect(Rect(0, 0, 15, 30));
    Bars[5]->SetBarBitmap(tile);
    Bars[5]->SetShowPosText(false);
    for (TALProgressBar* b : Bars)
      b->SetBackgroundColor(clBtnFace);
  }
  void Moved(int32_t position) {
    Position->SetCaption("Position: " + std::to_string(position));
    for (TALProgressBar* b : Bars)
      b->SetPosition(position);
  }
  TLabel* Position;
  TALProgressBar* Bars[6];
};

// The waiting window: the geometry, texts and colours of the setup's first form.
class TForm1 : public TForm {
public:
  explicit TForm1(TComponent* owner) : TForm(owner) {
    SetCaption("Tessaly-Installer");
    SetClientSize(328, 111);
    SetPosition(TPosition::poDesigned);
    SetBounds(40, 60, 328, 111);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(biMaximize);
    SetColor(RGB(192, 192, 192));
    Label2 =
        Wrapped(this, 50, 20, 236, 14, "Please Wait while Tessaly-Installer initializes......");
    Label2->SetWordWrap(false);
    Label2->SetFont(Arial(11));
    Label1 = Add<TLabel>(this, 13, 8, 0, 0);
    Label1->SetTransparent(true);
    Label1->SetFont(Arial(32, fsItalic, clBlack));
    Label4 = Add<TLabel>(this, 9, 4, 0, 0);
    Label4->SetTransparent(true);
    Label4->SetFont(Arial(32, fsItalic, clWhite));
    ProgressBar2 = Add<TALProgressBar>(this, 48, 40, 239, 29);
    ProgressBar2->SetBackgroundColor(4210688);
    ProgressBar2->SetPosTextSuffix("%");
    Image1 = Add<TImage>(this, 2, 2, 32, 32);
    Image1->Picture().Bitmap().SetSize(32, 32);
    TCanvas& c = Image1->Picture().Bitmap().Canvas();
    c.Brush.Color = RGB(0, 128, 128);
    c.FillRect(Rect(0, 0, 32, 32));
    c.Brush.Color = RGB(255, 255, 0);
    c.FillRect(Rect(6, 6, 26, 26));
    Image1->PictureChanged();
    Timer1 = new TTimer(this);
    Timer1->SetInterval(0);
    OnShow = [this](TObject*) {
      Say("shown");
      Timer1->SetInterval(40);
    };
    Timer1->OnTimer = [this](TObject*) { Step(); };
  }

  void Step() {
    const int32_t next = ProgressBar2->Position() + 1;
    if (next <= 100) {
      ProgressBar2->SetPosition(next);
      if (Page) Page->Moved(next);
      if (next % 10 == 0) {
        char line[32];
        std::snprintf(line, sizeof line, "position %d", next);
        Say(line);
      }
      if (next == 100) Say("full");
      return;
    }
    // Hold the full bar for a moment, then turn into the teal backdrop with a title.
    if (++Held == 50) {
      // As in the setup: the backdrop first, then the page shown in front of it.
      if (Page) Page->Hide();
      Label2->Hide();
      ProgressBar2->Hide();
      Image1->Hide();
      Label1->SetCaption("Demo Setup");
      Label4->SetCaption("Demo Setup");
      SetColor(RGB(0, 128, 128));
      SetWindowState(TWindowState::wsMaximized);
      if (Page) Page->Show();
      Say("backdrop");
    }
    if (Held == 50 + Seconds * 25) {
      Say("done");
      Application->Terminate();
    }
  }

  TPage* Page = nullptr;
  TLabel *Label1, *Label2, *Label4;
  TALProgressBar* ProgressBar2;
  TImage* Image1;
  TTimer* Timer1;
  int32_t Held = 0, Seconds = 8;
};

} // namespace

int main(int argc, char** argv) {
  Application->Initialize();
  Application->SetTitle("installer");
  TForm1* form1 = nullptr;
  TPage* page = nullptr;
  Application->CreateForm(form1);
  Application->CreateForm(page);
  form1->Page = page;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) form1->Seconds = std::atoi(argv[i + 1]);
  form1->OnShow = [form1, page, old = form1->OnShow](TObject* sender) {
    old(sender);
    page->Show();
  };
  Application->Run();
  return 0;
}
