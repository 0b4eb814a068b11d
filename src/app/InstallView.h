// The installation engine's view of the setup: the install page's destination, the
// progress form, the finish page, message boxes and the log.
#pragma once

#include "install/InstallEngine.h"

#include <chrono>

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

  static constexpr int32_t kFramesPerSecond = 30;

private:
  void DrawWhenDue();
  void Draw(); // the latest range, position and operation onto the progress form

  int32_t FShown = -1; // last percentage drawn on the terminal
  // The latest state, and what of it the progress form does not show yet.
  int32_t FMin = 0, FMax = 0, FPosition = 0;
  std::string FOperation;
  bool FRangePending = false, FPositionPending = false, FOperationPending = false;
  bool FDrawn = false;
  std::chrono::steady_clock::time_point FLastDrawn;
};
