#include "app/InstallView.h"

#include "app/SetupRun.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "platform/forms/Forms.h"
#include "platform/forms/TextFit.h"
#include "platform/sys/SysUtils.h"

#include <chrono>

std::string TSetupInstallView::DestinationCaption() {
  return Install->destinationFolder->Caption();
}

void TSetupInstallView::ShowMessage(const std::string& text) {
  SetupMessage(text);
}

void TSetupInstallView::ShowProgressForm() {
  Install->Hide();
  Form7->Show();
}

void TSetupInstallView::SetProgressRange(int32_t min, int32_t max) {
  FMin = min;
  FMax = max;
  FPosition = min;
  FRangePending = FPositionPending = true;
  DrawWhenDue();
}

void TSetupInstallView::SetProgressPosition(int32_t position) {
  // The bar takes no position outside its range; neither does what it is to show.
  if (position < FMin || position > FMax) return;
  FPosition = position;
  FPositionPending = true;
  // An empty script gives a range that ends before it starts: nothing to show.
  if (FMax > FMin) {
    const int32_t percent = (FPosition - FMin) * 100 / (FMax - FMin);
    if (percent != FShown) {
      FShown = percent;
      SetupSayBar("Installing", percent);
    }
  }
  DrawWhenDue();
}

// The operation label wraps at blanks only, and a staged file's path (deep in the
// temporary folder) is one long word: it is shortened in its middle for the eye, the file
// name kept whole. The log keeps the whole text.
constexpr size_t kLabelWord = 44; // what one line of the label holds

namespace {
// The progress form shows the operation texts it always has, one of them misspelt; the log
// is written in our own words.
std::string ForTheLog(const std::string& text) {
  static const std::string kShown = "Executing Proccess ";
  if (text.compare(0, kShown.size(), kShown) == 0)
    return "Executing process " + text.substr(kShown.size());
  return text;
}
} // namespace

void TSetupInstallView::SetOperation(const std::string& text) {
  FOperation = text;
  FOperationPending = true;
  SetupLog(ForTheLog(text));
  DrawWhenDue();
}

// The progress form shows the latest state at most kFramesPerSecond times a second: one
// repaint per file would cost more than placing the file. A very silent run, whose
// windows nobody sees, gets the final state only.
void TSetupInstallView::DrawWhenDue() {
  if (SetupOptions.Mode == TSetupMode::VerySilent) return;
  constexpr auto kFrame = std::chrono::milliseconds(1000 / kFramesPerSecond);
  const auto now = std::chrono::steady_clock::now();
  if (FDrawn && now - FLastDrawn < kFrame) return;
  FDrawn = true;
  FLastDrawn = now;
  Draw();
}

void TSetupInstallView::Draw() {
  TALProgressBar* bar = Form7->ProgressBar1;
  if (FRangePending) {
    bar->SetMin(FMin);
    bar->SetMax(FMax);
  }
  if (FPositionPending) bar->SetPosition(FPosition);
  if (FOperationPending) Form7->Label2->SetCaption(ShortenPathWords(FOperation, kLabelWord));
  FRangePending = FPositionPending = FOperationPending = false;
}

void TSetupInstallView::ProcessMessages() {
  Application->ProcessMessages();
}

void TSetupInstallView::ShowFinishPage() {
  // Whatever the last frame left out is drawn before the progress form goes.
  Draw();
  SetupEndBar();
  Install->Hide();
  Form7->Hide();
  finished->ShowModal();
}

void TSetupInstallView::Log(const std::string& line) {
  SetupLog(line);
}

void TSetupInstallView::Problem(const std::string& text) {
  SetupLog("Problem: " + text);
  SetupProblems().push_back(text);
}

bool TSetupInstallView::StartsPrograms() {
  return SetupOptions.Mode != TSetupMode::VerySilent;
}
