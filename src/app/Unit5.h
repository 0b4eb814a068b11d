// The finish page (run the program now, restart Windows, end) and the restart routine.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class Tfinished : public TForm {
public:
  explicit Tfinished(TComponent* owner);
  ~Tfinished() override;
  const char* ClassName() const noexcept override { return "Tfinished"; }

  TImage* Image1;
  TLabel* Label1;
  TLabel* Label2;
  TBevel* Bevel1;
  TButton* Button1;
  TCheckBox* CheckBox1;
  TMemo* Memo1; // the steps that failed; shown only when there are any

  void FormShow(TObject* sender);
  void Button1Click(TObject* sender);
};

extern Tfinished* finished;

// Enables the shutdown privilege if it can and asks Windows for a forced restart.
void RestartWindows();
