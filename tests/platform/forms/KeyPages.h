// Two wizard pages and a modal form of the setup's kind for the keyboard scenarios: a
// welcome page (Cancel first in tab order, Next> the default button with the focus), a
// licence page (a long read-only text, two choices, I Agree the default once enabled), and
// a chooser shown modally (OK default, Cancel the cancel button). Cancel asks before it
// ends the program, as the setup's does.
#pragma once

#include "FormsFixture.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"

namespace keypages {

inline const char* const kQuit = "Quit the setup?";

inline void PageFrame(TForm* f, const char* name, const char* caption) {
  f->SetName(name);
  f->SetCaption(caption);
  f->SetClientSize(476, 347);
  f->SetPosition(TPosition::poScreenCenter);
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetBorderIcons(0);
  f->SetFormStyle(TFormStyle::fsStayOnTop);
}

inline TButton* AddCancel(TForm* f, int32_t left, int32_t top) {
  auto* b = Add<TButton>(f, left, top, 75, 25, "Cancel", "&Cancel");
  b->SetCancel(true);
  b->OnClick = [](TObject*) {
    if (MessageDlg(kQuit, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) == mrOk)
      Application->Terminate();
  };
  return b;
}

class TKeyLicence : public TForm {
public:
  explicit TKeyLicence(TComponent* owner) : TForm(owner) {
    PageFrame(this, "KeyLicence", "License Agreement");
    Memo = Add<TMemo>(this, 12, 28, 449, 233, "Memo1");
    Memo->SetReadOnly(true);
    Memo->SetScrollBars(TScrollStyle::ssVertical);
    Accept = Add<TRadioButton>(this, 12, 300, 197, 17, "Accept", "I accept the &License Agreement");
    Decline = Add<TRadioButton>(this, 12, 320, 197, 17, "Decline", "I do &not accept");
    Cancel = AddCancel(this, 296, 308);
    Agree = Add<TButton>(this, 380, 308, 77, 25, "Agree", "I &Agree");
    Agree->SetDefault(true);
    Agree->SetEnabled(false);
    Accept->OnClick = [this](TObject*) { Agree->SetEnabled(true); };
    Decline->OnClick = [this](TObject*) { Agree->SetEnabled(false); };
    Agree->OnClick = [this](TObject*) {
      ++Agreed;
      Application->Terminate();
    };
    OnShow = [this](TObject*) {
      TStringList lines;
      for (int32_t i = 1; i <= 60; ++i)
        lines.Add(Format("%d. The licensee may use this program.", i));
      Memo->SetLines(lines);
      SetActiveControl(Memo);
    };
  }
  TMemo* Memo;
  TRadioButton *Accept, *Decline;
  TButton *Cancel, *Agree;
  int32_t Agreed = 0;
};

class TKeyWelcome : public TForm {
public:
  explicit TKeyWelcome(TComponent* owner) : TForm(owner) {
    PageFrame(this, "KeyWelcome", "Welcome");
    Cancel = AddCancel(this, 308, 308);
    Next = Add<TButton>(this, 384, 308, 75, 25, "Next", "&Next>");
    Next->SetDefault(true);
    Cancel->SetTabOrder(0);
    Next->SetTabOrder(1);
    Next->OnClick = [this](TObject*) {
      ++Nexts;
      Hide();
      Licence->Show();
    };
    OnShow = [this](TObject*) { SetActiveControl(Next); };
  }
  TButton *Cancel, *Next;
  TKeyLicence* Licence = nullptr;
  int32_t Nexts = 0;
};

// A page whose focus starts on its Cancel button: what a stray key release would press.
class TKeyCancelFirst : public TForm {
public:
  explicit TKeyCancelFirst(TComponent* owner) : TForm(owner) {
    PageFrame(this, "KeyCancelFirst", "Second");
    Cancel = AddCancel(this, 296, 308);
    OnShow = [this](TObject*) { SetActiveControl(Cancel); };
  }
  TButton* Cancel;
};

class TKeyChooser : public TForm {
public:
  explicit TKeyChooser(TComponent* owner) : TForm(owner) {
    PageFrame(this, "KeyChooser", "Choose Destination Directory");
    SetClientSize(259, 269);
    Edit = Add<TEdit>(this, 8, 40, 245, 21, "Edit1");
    Cancel = Add<TButton>(this, 100, 240, 75, 25, "Cancel", "&Cancel");
    Ok = Add<TButton>(this, 180, 240, 75, 25, "Ok", "&OK");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    OnShow = [this](TObject*) { SetActiveControl(Ok); };
  }
  TEdit* Edit;
  TButton *Cancel, *Ok;
};

// The welcome page as the main form with the licence page after it.
inline TKeyWelcome* MakeWizard() {
  TKeyWelcome* welcome = nullptr;
  TKeyLicence* licence = nullptr;
  Application->CreateForm(welcome);
  Application->CreateForm(licence);
  welcome->Licence = licence;
  return welcome;
}

} // namespace keypages
