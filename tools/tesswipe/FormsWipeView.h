// The uninstaller's windows: the confirmation box, a progress form with the gradient bar
// and the current operation, and the closing message box (see TWipeDisplay for what the
// silent modes leave out).
#pragma once

#include "WipeView.h"
#include "platform/forms/Forms.h"

class TALProgressBar;
class TLabel;

// The progress form: a bar and the text of the current operation.
class TWipeProgressForm : public TForm {
public:
  explicit TWipeProgressForm(TComponent* owner);
  TALProgressBar* ProgressBar1;
  TLabel* Label2;
};

class TFormsWipeView : public IWipeView {
public:
  explicit TFormsWipeView(TWipeDisplay display) : FDisplay(display) {}

  bool Confirm(const std::string& question) override;
  void BeginProgress(int32_t total) override;
  void Step(int32_t done, const std::string& operation) override;
  void EndProgress() override;
  void Message(const std::string& text, bool error) override;

  TWipeProgressForm* ProgressForm() const { return FForm; }

private:
  TWipeDisplay FDisplay;
  TWipeProgressForm* FForm = nullptr;
};
