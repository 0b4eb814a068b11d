// The emulated Windows machine (POSIX) or the real one (Win32): where it lives and how
// Windows paths and host paths relate.
//
// Drives of the emulated machine: C: is <root>/drive_c, Z: is the host's "/". More
// drives come from <root>/drives.ini, looked at whenever it is needed and read again
// when it changed:
//
//   [A:]
//   Path=disk1          ; host folder, relative to the machine root unless absolute
//   Type=removable      ; removable, fixed, remote, cdrom, ramdisk (or the number)
//   Label=BACKUP002     ; volume label; absent means an unlabelled volume
//   ReadOnly=yes        ; a write-protected medium (the default for cdrom)
//
// A drive whose folder is missing reports its type but no volume (like a drive
// without a disk). Sections [C:] and [Z:] may give a Label; their paths and types are
// fixed. Lines starting with ";" or "#" are comments.
//
// Other machine state in the root: attributes.txt keeps the hidden, system and archive
// attributes that the host cannot hold (whole lines appended in batches, rewritten and
// renamed into place when superseded lines pile up).
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// Root folder of the emulated machine (TESSALY_MACHINE, else
// $XDG_DATA_HOME/tessaly/machine). On Windows: empty.
std::string MachineRoot();
// Re-reads TESSALY_MACHINE and forgets cached machine state (tests switch machines).
void ResetMachine();
// Registers a function that ResetMachine calls, so services that cache machine state
// (attributes, registry, ...) forget it when the machine changes.
void AddMachineResetHandler(void (*handler)());

// Host path of a Windows path (C:\x -> <root>/drive_c/x, Z:\x -> /x, case-insensitive
// lookup of the existing components; "/" is accepted as a separator, "." and ".."
// are resolved without leaving the drive; relative paths count from the current
// folder). Names are ANSI (code page 1252) inside and UTF-8 on the host. Empty for
// a drive the machine does not have. On Windows: unchanged.
std::string HostPath(const std::string& windowsPath);
// Windows path of a host path (/home/u/x -> Z:\home\u\x, <root>/drive_c/x -> C:\x,
// relative paths stay relative with "\" separators). On Windows: unchanged.
std::string WindowsPath(const std::string& hostPath);

// A drive of the machine, as the drive services report it.
struct TDriveInfo {
  char Letter = 0;        // upper case
  std::string HostRoot;   // host folder of the drive's root ("X:\\" on Windows)
  uint32_t DriveType = 0; // DRIVE_* of FileSystem.h
  std::string Label;      // volume label ("" when unlabelled)
  bool ReadOnly = false;  // write-protected medium: nothing on it can be changed
};
// False when the machine has no such drive.
bool FindDrive(char letter, TDriveInfo& out);

} // namespace sys
