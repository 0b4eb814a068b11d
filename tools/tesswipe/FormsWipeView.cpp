/*
 * Shows the uninstaller's dialogue in windows, with one progress form that the first BeginProgress
 * creates and later rounds reuse. Step and EndProgress do nothing while there is no form, which is
 * how VerySilent, where BeginProgress returns early, goes without progress. The progress methods
 * pump messages themselves, so the window repaints while the caller is busy between steps.
 */
#include "FormsWipeView.h"

#include "controls/ALProgressBar.h"
#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TextFit.h"
#include "platform/sys/UiHooks.h"

#include <cstdio>

TWipeProgressForm::TWipeProgressForm(TComponent* owner) : TForm(owner) {
  SetName("WipeProgress");
  SetCaption("Uninstall Progress");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetBorderIcons(0); // no close box: the removal cannot be stopped halfway
  SetPosition(TPosition::poScreenCenter);
  SetClientSize(400, 120);
  auto* group = new TGroupBox(this);
  group->SetName("GroupBox1");
  group->SetParent(this);
  group->SetBounds(12, 8, 376, 52);
  group->SetCaption("Current Operation");
  Label2 = new TLabel(this);
  Label2->SetName("Label2");
  // The label must keep its fixed width, because Step shortens paths to fit it.
  Label2->SetAutoSize(false);
  Label2->SetParent(group);
  Label2->SetBounds(10, 22, 356, 18);
  ProgressBar1 = new TALProgressBar(this);
  ProgressBar1->SetName("ProgressBar1");
  ProgressBar1->SetParent(this);
  ProgressBar1->SetBounds(12, 76, 376, 24);
  ProgressBar1->SetShowPosText(false);
}

bool TFormsWipeView::Confirm(const std::string& question) {
  // Anything but the OK button, closing the box included, counts as a no.
  return MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) == mrOk;
}

void TFormsWipeView::BeginProgress(int32_t total) {
  if (FDisplay == TWipeDisplay::VerySilent) return;
  if (FForm == nullptr) Application->CreateForm(FForm);
  FForm->ProgressBar1->SetMin(0);
  // At least 1, so that the bar has a range even when there is nothing to remove.
  FForm->ProgressBar1->SetMax(total > 0 ? total : 1);
  FForm->ProgressBar1->SetPosition(0);
  FForm->ShowModeless();
  Application->ProcessMessages();
}

void TFormsWipeView::Step(int32_t done, const std::string& operation) {
  // EndProgress hides the form without freeing it, so a step arriving after it is dropped here.
  if (FForm == nullptr || !FForm->Visible()) return;
  // One line: a path too long for it loses its middle, never its end.
  TLabel* label = FForm->Label2;
  label->SetCaption(FitPathsInLine(operation, [label](const std::string& text) {
    return Backend().MeasureText(label->Font(), text).cx <= label->Width();
  }));
  FForm->ProgressBar1->SetPosition(done);
  Application->ProcessMessages();
}

void TFormsWipeView::EndProgress() {
  if (FForm == nullptr) return;
  FForm->SetVisible(false);
  Application->ProcessMessages();
}

void TFormsWipeView::Message(const std::string& text, bool error) {
  // Errors go to standard error in both silent modes, other messages only in Silent.
  if (FDisplay != TWipeDisplay::Normal) {
    // Nobody may be there to close a box; a console that started the program sees it.
    if (error || FDisplay == TWipeDisplay::Silent) std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  if (error)
    Application->MessageBox(text, Application->Title(),
                            uint32_t{sys::MB_OK} | uint32_t{mbIconError});
  else
    ShowMessage(text);
}
