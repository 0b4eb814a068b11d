// Administrator rights: whether this process has them in full, and starting a program so
// that it does (Windows asks for the user's consent, as the "Run as administrator" verb
// "runas" of ShellExecuteEx does). The emulated machine knows no elevation.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// True when the process's token is elevated, or the platform has no elevation (POSIX).
bool RunningElevated();

// Starts `program` with the command-line `parameters` elevated and waits for its end,
// its exit code in `exitCode`. False, the last error set (1223 when the user declined),
// when it could not be started; always false on POSIX.
bool RunElevatedAndWait(const std::string& program, const std::string& parameters,
                        uint32_t& exitCode);

} // namespace sys
