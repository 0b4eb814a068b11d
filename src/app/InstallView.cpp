#include "app/InstallView.h"

#include "app/SetupRun.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "platform/forms/Forms.h"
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

namespace {

// The operation label wraps at blanks only, and a staged file's path (deep in the
// temporary folder) is one long word: it is shortened in its middle for the eye, the file
// name kept whole. The log keeps the whole text.
std::string FitForLabel(const std::string& text) {
  constexpr size_t kMaxWord = 44; // what one line of the label holds
  std::string out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    const size_t slash = word.find_last_of('\\');
    if (word.size() > kMaxWord && slash != std::string::npos) {
      const std::string name = word.substr(slash); // with its backslash
      word = name.size() + 3 >= kMaxWord
                 ? "..." + name.substr(name.size() - (kMaxWord - 3))
                 : word.substr(0, kMaxWord - 3 - name.size()) + "..." + name;
    }
    out += word;
    if (end < text.size()) out += ' ';
    at = end + 1;
  }
  return out;
}

} // namespace

void TSetupInstallView::SetOperation(const std::string& text) {
  FOperation = text;
  FOperationPending = true;
  SetupLog(text);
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
  if (FOperationPending) Form7->Label2->SetCaption(FitForLabel(FOperation));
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
