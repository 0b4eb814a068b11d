// The start-up form: the waiting window that copies and stages the payload, then the teal
// backdrop behind the wizard pages for the rest of the run.
#pragma once

#include "archive/UnZip.h"
#include "controls/ALProgressBar.h"
#include "install/PayloadLayout.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// File offset of the program's own file from which "backup.zip" is copied.
constexpr int64_t ArchiveCopyOffset = PayloadLayout::CopyOffset;

class TForm1 : public TForm {
public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;
  const char* ClassName() const noexcept override { return "TForm1"; }

  TLabel* Label2;
  TLabel* Label1;
  TLabel* Label3;
  TLabel* Label4;
  TALProgressBar* ProgressBar2;
  TImage* Image1;
  std::unique_ptr<TUnZip> unzipper;
  TTimer* Timer1;

  int32_t BadPasswordCount = 0;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void Timer1Timer(TObject* sender);
  void ExtractFiles1Click(TObject* sender);
  void Label3Click(TObject* sender);
  void unzipperTotalPercentDone(TUnZip* sender, int32_t percent);
  void unzipperPromptForOverwrite(TUnZip* sender, bool& overWriteIt, int32_t fileIndex,
                                  std::string& fName);
  void unzipperBadPassword(TUnZip* sender, int32_t fileIndex, std::string& newPassword);

private:
  // Copies the program's own file from ArchiveCopyOffset to its end into backup.zip.
  void CopyArchivePart();
  int32_t FLastPercentShown = -1;
  std::vector<std::string> FStagingFaults; // entries that did not stage, and why
};

extern TForm1* Form1;

// The maker's web address, shown until the setup script names another.
extern const char* const MakerUrl;
