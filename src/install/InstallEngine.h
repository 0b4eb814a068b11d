// The installation engine: everything the install page's Install button sets off, from the
// destination check to the hand-over to the finish page. It knows no forms: the progress
// form, the pages and the message boxes are reached through IInstallView.
#pragma once

#include "install/SetupScript.h"

#include <cstdint>
#include <string>

// The user interface as the engine sees it. The setup's forms implement it; tests implement
// it to watch the engine without any window.
class IInstallView {
public:
  virtual ~IInstallView() = default;
  // The destination folder as the install page shows it; read anew wherever it is needed.
  virtual std::string DestinationCaption() = 0;
  // A plain message box titled "installer" with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Hides the install page and shows the progress form (not modal).
  virtual void ShowProgressForm() = 0;
  // The progress form's bar and its "Current Operation" label.
  virtual void SetProgressRange(int32_t min, int32_t max) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  virtual void SetOperation(const std::string& text) = 0;
  // Lets the user interface process all pending messages once.
  virtual void ProcessMessages() = 0;
  // Hides the install page and the progress form and shows the finish page modally;
  // returns when the finish page's modal loop has ended.
  virtual void ShowFinishPage() = 0;
  // One line of the run's log (files placed or skipped, registrations, shortcuts, runs,
  // registry values). Does nothing unless the user asked for a log.
  virtual void Log(const std::string& /*line*/) {}
  // A step that failed while the install went on (a copy, a registration, a shortcut, a
  // program that did not start). The finish page lists them, a silent run prints them,
  // and the run ends with its own status.
  virtual void Problem(const std::string& text) { Log("Problem: " + text); }
  // False when nobody can see or close a program the install would start (a very silent
  // run): the AutoOpen= programs are then left alone.
  virtual bool StartsPrograms() { return true; }
};

class TInstallEngine {
public:
  TInstallEngine(TSetupSettings& settings, const std::string& stagingDir, IInstallView& view)
      : FSettings(settings), FStagingDir(stagingDir), FView(view) {}

  // The install sequence. Returns false when the destination could not be created (the
  // message has been shown and nothing else happened; the user may try again); true once
  // the finish page has been shown. Errors that end the install propagate as exceptions.
  bool Install();

private:
  TSetupSettings& FSettings;
  std::string FStagingDir;
  IInstallView& FView;
};
