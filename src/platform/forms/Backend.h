// The interface between the shared forms code and the backend that shows it: the
// headless in-memory backend or real Win32 windows. One implementation per build.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/FormsDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TForm;
class TTimer;

// A dialog the library shows: what the backend needs to display or answer it.
struct TDialogRequest {
  enum class Kind { Message, MessageDlg, Input, OpenFile, Folder };
  Kind DialogKind = Kind::Message;
  std::string Text, Caption;
  uint32_t Flags = 0;  // Message: MB_* buttons and icon
  uint8_t Buttons = 0; // MessageDlg: mbOK, mbCancel, ...
  std::string Value;   // Input: default, then the answer; file/folder: start, answer
  std::string Filter;  // OpenFile
  bool Owned = true;   // shown over the active form (else without owner)
  bool Masked = false; // Input: the typed text shows as stars (a password)
};

class TFormsBackend {
public:
  virtual ~TFormsBackend() = default;

  // Windows of controls: created when their form is first shown, then kept in step.
  virtual void ControlChanged(TControl& control, TControlChange what) = 0;
  virtual void ControlDestroyed(TControl& control) = 0;
  virtual void FormVisibleChanged(TForm& form) = 0;
  virtual void FormsEnabledForModal(TForm& modal, bool entering) = 0;
  virtual void FocusChanged(TWinControl& control) = 0;
  // A canvas on the control's area, for drawing right now.
  virtual std::unique_ptr<TCanvas> ControlCanvas(TGraphicControl& control) = 0;
  virtual void Invalidate(TControl& control) = 0;

  // The loop: runs until done() holds or the quit request; processes pending input,
  // timers and (headless) the driver's steps.
  virtual void RunLoop(const std::function<bool()>& done, TForm* modal) = 0;
  virtual void ProcessMessages() = 0;
  virtual void QuitRequested() = 0;
  // The application starts afresh: a pending quit is forgotten.
  virtual void ApplicationReset() {}
  virtual void TimerChanged(TTimer& timer) = 0;

  // Dialogs: returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO; for Input, file
  // and folder: IDOK with Value set, or IDCANCEL).
  virtual int32_t ShowDialog(TDialogRequest& request) = 0;
  virtual void CursorChanged(TCursor cursor) = 0;

  virtual TColor SysColor(int32_t index) = 0;
  virtual TSize ScreenSize() = 0;
  // Text measured in a font without a target (for auto-sized labels).
  virtual TSize MeasureText(const TFont& font, const std::string& text) = 0;
  // A canvas to measure text on as MeasureText does (word-wrapped labels), never drawn on;
  // by default a bitmap's.
  virtual TCanvas& MeasuringCanvas();
};

TFormsBackend& Backend();
