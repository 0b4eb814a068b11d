// The installation engine's view of the setup: the install page's destination, the
// progress form, the finish page, message boxes and the log.
#pragma once

#include "install/InstallEngine.h"

class TSetupInstallView : public IInstallView {
public:
  std::string DestinationCaption() override;
  void ShowMessage(const std::string& text) override;
  void ShowProgressForm() override;
  void SetProgressRange(int32_t min, int32_t max) override;
  void SetProgressPosition(int32_t position) override;
  void SetOperation(const std::string& text) override;
  void ProcessMessages() override;
  void ShowFinishPage() override;
  void Log(const std::string& line) override;
  void Problem(const std::string& text) override;
  bool StartsPrograms() override;

private:
  int32_t FShown = -1; // last percentage drawn on the terminal
};
