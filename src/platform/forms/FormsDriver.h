// What a person does in front of the forms and what they see, as one interface that both
// backends implement: the headless backend in virtual time, and real windows through real
// window messages. A scenario written against it runs unchanged on either.
#pragma once

#include "platform/forms/Controls.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class TEdit;
class TRadioButton;
class TCheckBox;
class TDriveComboBox;
class TDirectoryListBox;

// A driver's verdict that a run cannot go on (a dialog nobody answers, a step that can
// never happen). It passes through event handlers instead of being reported there.
class TDriverFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A dialog as it appeared, and how it was answered.
struct TDialogRecord {
  std::string Kind; // "message", "confirm", "input", "file", "folder"
  std::string Caption, Text;
  uint32_t Flags = 0;
  bool Owned = true;
  bool Masked = false; // input boxes: the typed text is shown as stars
  std::string Answer;  // "OK", "Cancel", "Yes", "No", or the text/path given
};

// What the screen shows of a control: read from the model on the headless backend and from
// the real window on Win32. Geometry is in the parent's client coordinates (for a form: the
// screen position of its window and its client size).
struct TShownControl {
  bool Exists = false;  // has a window (windowed controls) or lies on a form
  bool Visible = false; // visible itself and all its parents
  bool Enabled = false; // enabled itself and all its parents
  bool Checked = false; // radio buttons and check boxes
  bool Focused = false; // has the keyboard focus (on the form in front)
  std::string Text;     // caption; the edit's text (a password field's stars); a memo's lines joined with CR LF
  int32_t TopLine = 0;  // memos: the first line in view
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TFormsDriver {
public:
  virtual ~TFormsDriver() = default;

  // ---- Finding what to act on (by component name, as a person finds it by its label)
  // A form of the application by name; nullptr when there is none.
  static TForm* FindForm(const std::string& name);
  // "Form.Control" (or "Form.Owner.Control"): the named component, searched with
  // FindComponent down the ownership tree. Throws TDriverFailure when missing.
  static TComponent& Find(const std::string& path);
  template <class T> static T& Find(const std::string& path) {
    TComponent& c = Find(path);
    if (auto* t = dynamic_cast<T*>(&c)) return *t;
    WrongKind(path, c);
  }

  // ---- Steps, run in order from the message loop; each waits until a person could
  // do it (its control shown, enabled and on the form in front)
  virtual void Click(TControl& control) = 0;
  virtual void DblClick(TControl& control) = 0;
  // Replaces the edit's text, as typed.
  virtual void Type(TEdit& edit, const std::string& text) = 0;
  // Selects a radio button (a click).
  virtual void Pick(TRadioButton& radio) = 0;
  // Ticks or clears a check box (a click when its state differs at that time).
  virtual void Pick(TCheckBox& box, bool checked) = 0;
  virtual void SelectDrive(TDriveComboBox& drives, char drive) = 0;
  // Opens the row of the folder list that shows this folder (a double click).
  virtual void OpenFolder(TDirectoryListBox& folders, const std::string& path) = 0;
  // Keys on the form in front, taken by its focused control and its dialog keys
  // (TForm::DialogKeyDown); Key is a press and its release. shift: ssShift, ssAlt, ssCtrl.
  virtual void Key(uint16_t key, TShiftState shift = 0) = 0;
  virtual void KeyDown(uint16_t key, TShiftState shift = 0) = 0;
  virtual void KeyUp(uint16_t key, TShiftState shift = 0) = 0;
  // Lets time pass: virtual time on the headless backend, real time on Win32.
  virtual void Tick(uint32_t ms) = 0;
  // Any other action run in the loop; ready() says when it can run (default: at once).
  virtual void Do(const std::string& description, std::function<void()> action,
                  std::function<bool()> ready = {}) = 0;

  // ---- Answers, taken by the dialogs in the order they appear
  virtual void AnswerMessage(int32_t button) = 0; // IDOK, IDCANCEL, IDYES, IDNO
  virtual void AnswerConfirm(int32_t result) = 0; // mrOk, mrCancel, mrYes, mrNo
  virtual void AnswerInput(bool ok, const std::string& text = std::string()) = 0;
  virtual void AnswerFile(const std::string& path) = 0;   // empty: cancelled
  virtual void AnswerFolder(const std::string& path) = 0; // empty: cancelled
  // Answers the next message, confirmation or input box with a key (vkReturn, vkEscape),
  // after typing text into it (input boxes).
  virtual void AnswerKey(uint16_t key, const std::string& typed = std::string()) = 0;

  // ---- Running
  // Application->Run() with the queued steps; a step that can never run, a dialog
  // nobody answers or an answer that does not fit ends the run with TDriverFailure.
  virtual void Run() = 0;
  // Runs the queued steps when no application loop runs (direct tests of a form).
  virtual void Play() = 0;
  // How long, in real time, a step may wait for its control and a run for its end once
  // nothing is queued, before the run fails (real windows; the headless backend knows at
  // once when nothing more can happen). Reset restores the default of 10 seconds.
  virtual void SetPatience(uint32_t ms) = 0;

  // ---- What the screen shows
  virtual TShownControl Read(const TControl& control) = 0;
  std::string Text(const TControl& control) { return Read(control).Text; }
  // The colour shown at a point of a control's area (its own client coordinates).
  virtual TColor Pixel(const TControl& control, int32_t x, int32_t y) = 0;

  // ---- What happened
  virtual const std::vector<TDialogRecord>& Dialogs() const = 0;
  virtual size_t PendingSteps() const = 0;
  virtual size_t PendingAnswers() const = 0;
  // Steps that ran, one line each.
  virtual const std::vector<std::string>& Log() const = 0;
  // Milliseconds since the last Reset (virtual on the headless backend).
  virtual uint64_t Now() const = 0;
  // Empties the queues and the records; time starts again at 0.
  virtual void Reset() = 0;

private:
  [[noreturn]] static void WrongKind(const std::string& path, const TComponent& found);
};

// The driver of this build's backend.
TFormsDriver& FormsDriver();
