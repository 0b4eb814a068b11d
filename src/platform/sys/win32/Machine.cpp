// On Windows the machine is the real one: paths need no translation.
#include "platform/sys/Machine.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/MachineReset.h"

#include <cctype>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace sys {

std::string MachineRoot() {
  // Empty, as no host folder stands in for the machine's drives.
  return std::string();
}

void ResetMachine() {
  // The real machine is left as it is; just the registered handlers run.
  CallMachineResetHandlers();
}

std::string HostPath(const std::string& windowsPath) {
  return windowsPath;
}

std::string WindowsPath(const std::string& hostPath) {
  return hostPath;
}

bool FindDrive(char letter, TDriveInfo& out) {
  // The cast matters because toupper is undefined for negative char values.
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return false;
  const std::string root = std::string(1, letter) + ":\\";
  const UINT type = ::GetDriveTypeA(root.c_str());
  // From here on the drive exists, even if its medium is missing; out is untouched before this
  // point.
  if (type == DRIVE_NO_ROOT_DIR) return false;
  out = TDriveInfo();
  out.Letter = letter;
  out.HostRoot = root;
  out.DriveType = type;
  std::string label;
  // An unreadable label leaves Label as TDriveInfo sets it, and the drive still counts as found.
  if (GetVolumeLabel(root, label)) out.Label = label;
  return true;
}

} // namespace sys
