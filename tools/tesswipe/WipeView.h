// The uninstaller's user interface as its removal logic sees it: a confirmation, a
// progress display and a closing message. Windows shows forms; a terminal gets a dialogue.
#pragma once

#include <cstdint>
#include <string>

// How much the user interface shows: everything; no questions (/SILENT: the progress
// shows, the closing message goes to standard error instead of a box nobody may be there
// to close); nothing but errors on standard error (/VERYSILENT).
enum class TWipeDisplay { Normal, Silent, VerySilent };

class IWipeView {
public:
  virtual ~IWipeView() = default;
  // The question with OK and Cancel; true for OK.
  virtual bool Confirm(const std::string& question) = 0;
  // The progress display for `total` removals; Step reports each one as it starts.
  virtual void BeginProgress(int32_t total) = 0;
  virtual void Step(int32_t done, const std::string& operation) = 0;
  virtual void EndProgress() = 0;
  // The closing message, or an error that ends the run.
  virtual void Message(const std::string& text, bool error) = 0;
};
