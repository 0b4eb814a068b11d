// How a program started by this layer's CreateProcessA learns its unsplit command line:
// POSIX hands a program only its split arguments, so the line travels in the environment.
#pragma once

#include <string>

namespace sys::posix {

inline constexpr const char* kCommandLineVariable = "TESSALY_COMMAND_LINE";

// Puts `line` (when not null) into the environment that programs started while it lives
// inherit; the previous value comes back afterwards. A quoted "C:\" survives this way,
// which the split into arguments does not keep.
class TCommandLineHandOver {
public:
  explicit TCommandLineHandOver(const char* line);
  ~TCommandLineHandOver();
  TCommandLineHandOver(const TCommandLineHandOver&) = delete;
  TCommandLineHandOver& operator=(const TCommandLineHandOver&) = delete;

private:
  bool FSet = false;
  bool FHadOld = false;
  std::string FOld;
};

} // namespace sys::posix
