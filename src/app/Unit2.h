// The licence page: the staged licence text and the choice to accept it.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

// Licence page whose control pointers are set once in the constructor and are not deleted by the
// destructor. Button1 stays disabled until RadioButton1 is clicked, and RadioButton2 disables it
// again, so a withdrawn acceptance blocks the page.
class TLicense : public TForm {
public:
  explicit TLicense(TComponent* owner);
  ~TLicense() override;
  const char* ClassName() const noexcept override { return "TLicense"; }

  TLabel* Label1;
  TMemo* Memo1;
  TLabel* Label2;
  TBevel* Bevel1;
  TRadioButton* RadioButton1;
  TRadioButton* RadioButton2;
  TButton* Button2;
  TButton* Button1;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void RadioButton1Click(TObject* sender);
  void RadioButton2Click(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
};

extern TLicense* License;
