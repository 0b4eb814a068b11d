// The driver of the headless backend: what a person would do (clicks, typing, choices,
// letting time pass) as a queue of steps, and the answers to the dialogs that will appear,
// as a queue of answers. Loops take the next step whenever they would wait for input;
// timers fire when the loop would otherwise wait, in virtual time.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/FormsDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace headless {

using TDialogRecord = ::TDialogRecord;

class TDriver : public TFormsDriver {
public:
  // ---- Steps (run in order; a step waits until its control can be used)
  void Click(TControl& control) override;
  void DblClick(TControl& control) override;
  void Type(TEdit& edit, const std::string& text) override;
  void Pick(TRadioButton& radio) override;
  void Pick(TCheckBox& box, bool checked) override;
  void SelectDrive(TDriveComboBox& drives, char drive) override;
  void OpenFolder(TDirectoryListBox& folders, const std::string& path) override;
  void Key(uint16_t key, TShiftState shift = 0) override;
  void KeyDown(uint16_t key, TShiftState shift = 0) override;
  void KeyUp(uint16_t key, TShiftState shift = 0) override;
  // Lets virtual time pass (timers fire at their times).
  void Tick(uint32_t ms) override;
  void Do(const std::string& description, std::function<void()> action,
          std::function<bool()> ready = {}) override;

  // ---- Answers (taken by the dialogs in the order they appear)
  void AnswerMessage(int32_t button) override;
  void AnswerConfirm(int32_t result) override;
  void AnswerInput(bool ok, const std::string& text = std::string()) override;
  void AnswerFile(const std::string& path) override;
  void AnswerFolder(const std::string& path) override;
  void AnswerKey(uint16_t key, const std::string& typed = std::string()) override;

  void Run() override;
  void Play() override;
  void SetPatience(uint32_t) override {}

  TShownControl Read(const TControl& control) override;
  TColor Pixel(const TControl& control, int32_t x, int32_t y) override;

  // ---- What happened
  uint64_t Now() const override { return FNow; }
  const std::vector<TDialogRecord>& Dialogs() const override { return FDialogs; }
  size_t PendingSteps() const override { return FSteps.size(); }
  size_t PendingAnswers() const override { return FAnswers.size(); }
  int32_t ProcessMessagesCount() const { return FProcessMessages; }
  // Every cursor the screen showed, in order.
  const std::vector<TCursor>& CursorLog() const { return FCursors; }
  const std::vector<std::string>& Log() const override { return FLog; }

  void Reset() override;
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
    uint16_t Key = 0; // answered by this key ("key")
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
  void KeyStep(const std::string& what, uint16_t key, TShiftState shift, bool down, bool up);
};

TDriver& Driver();

} // namespace headless
