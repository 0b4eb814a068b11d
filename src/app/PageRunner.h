// Goes through the wizard without a person at the windows: the autopilot of the silent
// modes takes the default way, the terminal wizard shows each page as text and asks. Both
// use the pages' real controls, as a person would.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <functional>
#include <vector>
#include <string>

class TPageRunner {
public:
  enum class TKind { Autopilot, Terminal };
  TPageRunner(TForm* owner, TKind kind);
  // Stops its timers: nothing of a finished run fires in a later one.
  ~TPageRunner();
  TPageRunner(const TPageRunner&) = delete;
  TPageRunner& operator=(const TPageRunner&) = delete;
  void Start();

  // The text of a page as the terminal shows it.
  static std::string DescribePage(TForm& page);

private:
  void Tick();
  TForm* FrontPage() const;
  void Autopilot(TForm& page);
  void Ask(TForm& page);
  // The click happens from a timer of its own, outside the tick: a click may open a modal
  // loop, in which the next page must be handled.
  void Later(std::function<void()> action);

  TForm* FOwner;
  TKind FKind;
  TTimer* FTimer;
  std::vector<TTimer*> FOnce;
  TForm* FShownPage = nullptr;
  bool FPending = false;
  bool FLicenceShown = false;
};
