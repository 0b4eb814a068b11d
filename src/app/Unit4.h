// The install page: the destination folder, the way to the folder chooser, and the Install
// button that hands over to the installation engine.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TInstall : public TForm {
public:
  explicit TInstall(TComponent* owner);
  ~TInstall() override;
  const char* ClassName() const noexcept override { return "TInstall"; }

  TImage* Image1;
  TBevel* Bevel1;
  TLabel* Label2;
  TButton* Button1;
  TButton* Button2;
  TGroupBox* GroupBox2;
  TLabel* destinationFolder;
  TButton* Button3;

  bool InstallPageShown = false;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void Button3Click(TObject* sender);
};

extern TInstall* Install;
