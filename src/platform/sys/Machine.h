// The emulated Windows machine (POSIX) or the real one (Win32): where it lives and how
// Windows paths and host paths relate.
#pragma once

#include <string>

namespace sys {

// Root folder of the emulated machine (TESSALY_MACHINE, else
// $XDG_DATA_HOME/tessaly/machine). On Windows: empty.
std::string MachineRoot();
// Re-reads TESSALY_MACHINE and forgets cached machine state (tests switch machines).
void ResetMachine();

// Host path of a Windows path (C:\x -> <root>/drive_c/x, Z:\x -> /x, case-insensitive
// lookup of the existing components). On Windows: unchanged.
std::string HostPath(const std::string& windowsPath);
// Windows path of a host path (/home/u/x -> Z:\home\u\x, relative paths stay relative
// with "\" separators). On Windows: unchanged.
std::string WindowsPath(const std::string& hostPath);

} // namespace sys
