// The progress form the installation engine shows while it places the files.
#pragma once

#include "controls/ALProgressBar.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TForm7 : public TForm {
public:
  explicit TForm7(TComponent* owner);
  ~TForm7() override;
  const char* ClassName() const noexcept override { return "TForm7"; }

  TImage* Image1;
  TLabel* Label1;
  TALProgressBar* ProgressBar1;
  TGroupBox* GroupBox1;
  TLabel* Label2;

  void FormShow(TObject* sender);
};

extern TForm7* Form7;
