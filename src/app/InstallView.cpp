#include "app/InstallView.h"

#include "app/SetupRun.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "platform/forms/Forms.h"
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
  Form7->Label2->SetCaption(FitForLabel(text));
  SetupLog(text);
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
