// The uninstaller's dialogue in a terminal: the question answered by typing OK or Cancel,
// a text progress bar on standard error, the closing message as text. Only the question
// waits for a person, so /SILENT shows the rest; /VERYSILENT shows errors only.
#pragma once

#include "platform/sys/WideString.h"
#include "WipeView.h"

#include <cstdio>

class TConsoleWipeView : public IWipeView {
public:
  explicit TConsoleWipeView(TWipeDisplay display, std::FILE* out = stdout, std::FILE* err = stderr)
      : FDisplay(display), FOut(out), FErr(err) {}

  bool Confirm(const std::string& question) override;
  void BeginProgress(int32_t total) override;
  void Step(int32_t done, const std::string& operation) override;
  void EndProgress() override;
  void Message(const std::string& text, bool error) override;

private:
  TWipeDisplay FDisplay;
  std::FILE* FOut;
  std::FILE* FErr;
  int32_t FTotal = 0;
  bool FBarShown = false;
};

using sys::AnsiToUtf8;
