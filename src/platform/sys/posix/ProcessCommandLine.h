// How a program started by this layer's CreateProcessA learns its unsplit command line:
// POSIX hands a program only its split arguments, so the line travels in the environment.
#pragma once

namespace sys::posix {

inline constexpr const char* kCommandLineVariable = "TESSALY_COMMAND_LINE";

} // namespace sys::posix
