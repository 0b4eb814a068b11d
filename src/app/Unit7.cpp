#include "app/Unit7.h"

#include "app/PageBuild.h"
#include "app/SetupRun.h"
#include "app/Unit3.h"

TForm7* Form7 = nullptr;

TForm7::TForm7(TComponent* owner) : TForm(owner) {
  PageFrame(this, "Form7", "Installation Progress", 477, 347);
  Image1 = Place<TImage>(this, this, "Image1", 12, 16, 137, 281);
  Image1->SetStretch(true);
  Label1 = Place<TLabel>(this, this, "Label1", 158, 18, 78, 13, "Current Progress");
  ProgressBar1 = Place<TALProgressBar>(this, this, "ProgressBar1", 158, 34, 295, 31);
  ProgressBar1->SetBackgroundColor(clBtnFace);
  ProgressBar1->SetPosTextSuffix("%");
  ProgressBar1->SetShowPosText(false);
  GroupBox1 = Place<TGroupBox>(this, this, "GroupBox1", 162, 164, 291, 137, "Current Operation");
  // The operation text changes with every file and may hold a long staging path: a fixed
  // area that wraps, so each text shows whole without resizing the window as it changes.
  Label2 = Place<TLabel>(this, GroupBox1, "Label2", 9, 42, 273, 80);
  Label2->SetAutoSize(false);
  Label2->SetWordWrap(true);
  OnCreate = [this](TObject*) { Form7 = this; };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TForm7::~TForm7() {
  if (Form7 == this) Form7 = nullptr;
}

void TForm7::FormShow(TObject*) {
  Image1->AssignPicture(Welcome->Image1->Picture());
  SetupLog("Page: Installation Progress");
}
