// The driver of the headless backend: what a person would do (clicks, typing, choices,
// letting time pass) as a queue of steps, and the answers to the dialogs that will appear,
// as a queue of answers. Loops take the next step whenever they would wait for input;
// timers fire when the loop would otherwise wait, in virtual time.
#pragma once

#include "platform/forms/Controls.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class TEdit;
class TDriveComboBox;
class TDirectoryListBox;

namespace headless {

// A dialog as it appeared, and how it was answered.
struct TDialogRecord {
  std::string Kind; // "message", "confirm", "input", "file", "folder"
  std::string Caption, Text;
  uint32_t Flags = 0;
  bool Owned = true;
  std::string Answer; // "OK", "Cancel", "Yes", "No", or the text/path given
};

class TDriver {
public:
  // ---- Steps (run in order; a step waits until its control can be used)
  void Click(TControl& control);
  void DblClick(TControl& control);
  void Type(TEdit& edit, const std::string& text);
  void SelectDrive(TDriveComboBox& drives, char drive);
  // Opens the row of the folder list that shows this folder (double click).
  void OpenFolder(TDirectoryListBox& folders, const std::string& path);
  // Lets virtual time pass (timers fire at their times).
  void Tick(uint32_t ms);
  // Any other action; ready() says when a person could do it (default: at once).
  void Do(const std::string& description, std::function<void()> action,
          std::function<bool()> ready = {});

  // ---- Answers (taken by the dialogs in the order they appear)
  void AnswerMessage(int32_t button); // IDOK, IDCANCEL, IDYES, IDNO
  void AnswerConfirm(int32_t result); // mrOk, mrCancel, mrYes, mrNo
  void AnswerInput(bool ok, const std::string& text = std::string());
  void AnswerFile(const std::string& path);   // empty: cancelled
  void AnswerFolder(const std::string& path); // empty: cancelled

  // Runs the queued steps when no message loop is running (direct tests of a form).
  void Play();

  // ---- What happened
  uint64_t Now() const { return FNow; }
  const std::vector<TDialogRecord>& Dialogs() const { return FDialogs; }
  size_t PendingSteps() const { return FSteps.size(); }
  size_t PendingAnswers() const { return FAnswers.size(); }
  int32_t ProcessMessagesCount() const { return FProcessMessages; }
  // Every cursor the screen showed, in order.
  const std::vector<TCursor>& CursorLog() const { return FCursors; }
  // Steps that ran, one line each.
  const std::vector<std::string>& Log() const { return FLog; }

  // Empties the queues and the records; time starts again at 0.
  void Reset();
  // Stops a loop whose timers never let it rest (default: one virtual day).
  void SetTimeLimit(uint64_t ms) { FTimeLimit = ms; }

  // ---- Used by the backend
  struct TStep {
    std::string Description;
    std::function<void()> Action;
    std::function<bool()> Ready;
    std::function<std::string()> Why; // why it is not ready
  };
  struct TAnswer {
    std::string Kind;
    int32_t Button = 0;
    std::string Text;
  };
  std::deque<TStep> FSteps;
  std::deque<TAnswer> FAnswers;
  std::vector<TDialogRecord> FDialogs;
  std::vector<TCursor> FCursors;
  std::vector<std::string> FLog;
  uint64_t FNow = 0;
  uint64_t FTimeLimit = 24ull * 3600 * 1000;
  int32_t FProcessMessages = 0;

private:
  void ControlStep(const std::string& what, TControl& control, std::function<void()> action);
};

TDriver& Driver();

} // namespace headless
