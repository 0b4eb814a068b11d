#include "app/InstallView.h"

#include "app/SetupRun.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "platform/forms/Forms.h"
#include "platform/forms/TextFit.h"
#include "platform/sys/SysUtils.h"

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
  Form7->ProgressBar1->SetMin(min);
  Form7->ProgressBar1->SetMax(max);
}

void TSetupInstallView::SetProgressPosition(int32_t position) {
  TALProgressBar* bar = Form7->ProgressBar1;
  bar->SetPosition(position);
  // An empty script gives a range that ends before it starts: nothing to show.
  if (bar->Max() <= bar->Min()) return;
  const int32_t percent = (bar->Position() - bar->Min()) * 100 / (bar->Max() - bar->Min());
  if (percent == FShown) return;
  FShown = percent;
  SetupSayBar("Installing", percent);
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
  Form7->Label2->SetCaption(ShortenPathWords(text, kLabelWord));
  SetupLog(ForTheLog(text));
}

void TSetupInstallView::ProcessMessages() {
  Application->ProcessMessages();
}

void TSetupInstallView::ShowFinishPage() {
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
