// The welcome page: the first wizard page, with the wizard picture every later page copies.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TWelcome : public TForm {
public:
  explicit TWelcome(TComponent* owner);
  ~TWelcome() override;
  const char* ClassName() const noexcept override { return "TWelcome"; }

  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label4;
  TLabel* Label3;
  TBevel* Bevel1;
  TImage* Image1;
  TLabel* Label5;
  TButton* Button1;
  TButton* Button2;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
};

extern TWelcome* Welcome;
