// The folder chooser of the install page: a typed path, the folder list and the drive list.
#pragma once

#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TForm6 : public TForm {
public:
  explicit TForm6(TComponent* owner);
  ~TForm6() override;
  const char* ClassName() const noexcept override { return "TForm6"; }

  TLabel* Label1;
  TEdit* Edit1;
  TDirectoryListBox* DirectoryListBox1;
  TDriveComboBox* DriveComboBox1;
  TButton* Button1;
  TButton* Button2;

  // Opens the lists at the destination (the deepest of its folders that exists, on its
  // drive) and shows the destination itself in Edit1.
  void StartAt(const std::string& destination);
  // The application's own folder name: the last part of the script's destination.
  static std::string AppFolderName();

  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void DriveComboBox1Change(TObject* sender);
  void DirectoryListBox1Change(TObject* sender);
};

extern TForm6* Form6;
