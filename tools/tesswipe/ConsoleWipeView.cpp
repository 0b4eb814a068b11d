#include "ConsoleWipeView.h"

#include "platform/forms/TextFit.h"
#include "platform/sys/Console.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/WideString.h"

bool TConsoleWipeView::Confirm(const std::string& question) {
  std::fprintf(FErr, "%s [OK/Cancel] ", AnsiToUtf8(question).c_str());
  std::fflush(FErr);
  // Anything but a clear yes keeps everything in place, an empty line and the end of the
  // input included.
  const std::string answer = UpperCase(sys::ReadStdInLine(false));
  const bool ok = answer == "OK" || answer == "O" || answer == "YES" || answer == "Y";
  if (!sys::StdInIsTerminal()) std::fprintf(FErr, "%s\n", ok ? "OK" : "Cancel");
  return ok;
}

void TConsoleWipeView::BeginProgress(int32_t total) {
  FTotal = total;
  FBarShown = false;
}

void TConsoleWipeView::Step(int32_t done, const std::string& operation) {
  if (FDisplay == TWipeDisplay::VerySilent) return;
  const int32_t width = 30;
  const int32_t filled = FTotal > 0 ? done * width / FTotal : width;
  const int32_t percent = FTotal > 0 ? done * 100 / FTotal : 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  std::string text = AnsiToUtf8(operation);
  if (sys::StdErrIsTerminal()) {
    // One rewritten line: a long path loses its middle, and keeps its start and its file
    // name (the text is shortened as 8-bit text, one character a byte).
    text = AnsiToUtf8(FitPathsInLine(
        operation, [](const std::string& line) { return line.size() <= 60; }));
    // The bar rewrites its own line; blanks clear what a longer text left behind.
    std::fprintf(FErr, "\r[%s] %3d%% %-60s", bar.c_str(), percent, text.c_str());
  } else {
    std::fprintf(FErr, "[%s] %3d%% %s\n", bar.c_str(), percent, text.c_str());
  }
  std::fflush(FErr);
  FBarShown = true;
}

void TConsoleWipeView::EndProgress() {
  if (FBarShown && sys::StdErrIsTerminal()) std::fprintf(FErr, "\n");
  FBarShown = false;
}

void TConsoleWipeView::Message(const std::string& text, bool error) {
  if (FDisplay == TWipeDisplay::VerySilent && !error) return;
  std::FILE* to = error ? FErr : FOut;
  std::fprintf(to, "%s\n", AnsiToUtf8(text).c_str());
  std::fflush(to);
}
