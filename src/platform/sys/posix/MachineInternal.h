// Pieces the POSIX emulation of the machine shares between its files: host name
// encoding, the table of open files (for Windows' sharing rules), the attribute
// store, the program check and host/local time conversion.
#pragma once

#include "platform/sys/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace sys::posix {

// One path component: ANSI (1252) to the host's UTF-8 and back. A host name that is
// not valid UTF-8 of 1252 characters comes back byte for byte.
std::string AnsiToHostName(const std::string& ansi);
std::string HostNameToAnsi(const std::string& host);
// A Windows path resolved to its host path (as HostPath), with what the resolution
// learnt on the way: whether the entry exists and its lstat, so that callers need not
// ask the host again. False (and an empty Host) for a path the machine cannot hold:
// no such drive, a network path, or a full path of MAX_PATH characters or more.
struct THostLookup {
  std::string Host;
  bool Exists = false;
  struct stat St;        // valid when Exists: the entry itself, not what a link points to
  uint64_t Identity = 0; // valid when Exists: see FileIdentity
};
bool ResolveHostPath(const std::string& windowsPath, THostLookup& out);

// Tell the name lookup about entries this process created or removed, so its
// cached folder listings stay valid without reading the folder again.
void NoteCreated(const std::string& hostPath);
void NoteRemoved(const std::string& hostPath);
// True when the host path (or `other`, when given) lies on a drive configured as a
// write-protected medium; the drive file is looked at once for both.
bool IsOnReadOnlyDrive(const std::string& hostPath, const std::string& other = std::string());
// Case folding as Windows compares names (1252 letters included).
std::string FoldName(std::string_view ansi);

// Open streams of this process, so that opens and deletions follow Windows' sharing
// rules. access and share are bit sets: 1 read, 2 write.
bool ShareAllows(dev_t dev, ino_t ino, int access, int share);
void AddOpenFile(const void* owner, dev_t dev, ino_t ino, int access, int share);
void RemoveOpenFile(const void* owner);
bool IsFileOpen(dev_t dev, ino_t ino);

// Read-only as the emulation sees it: no write permission for the owner. Checked
// explicitly because a privileged process may write anyway.
inline bool IsReadOnlyMode(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

// What tells one file from a later one of the same name: its inode and, where the host
// keeps it, its birth time (hosts hand out a freed inode again).
uint64_t FileIdentity(uint64_t ino, bool hasBirth, int64_t birthSec, uint32_t birthNsec);
// lstat() that also gives the entry's identity, in one system call.
bool LStatWithIdentity(const char* path, struct stat& st, uint64_t& identity);
// The same for an open file.
bool FStatWithIdentity(int fd, struct stat& st, uint64_t& identity);
// SetFileAttributesA for a file this process has open as `fd`, created at `hostPath`:
// nothing is looked up by name.
bool SetOpenFileAttributes(int fd, const std::string& hostPath, uint32_t attributes);

// Attribute store (hidden, system, archive; read-only of folders), keyed by host path.
// `identity`, when the caller has it, spares looking the file up again.
uint32_t LoadAttributes(const std::string& hostPath, const struct stat& st,
                        const uint64_t* identity = nullptr);
void ForgetAttributes(const std::string& hostPath);
void MoveAttributes(const std::string& fromHost, const std::string& toHost, const struct stat& st);
// Writes the attribute changes gathered so far, so another process sees them.
void FlushAttributeChanges();

// Why a host file cannot be started as a program, as Windows would put it (a
// Win32 error code); 0 when it can.
uint32_t CheckProgram(const std::string& host);
// A PE image that Windows would start as a program (not a library).
bool IsWindowsProgram(const std::string& host);
// The host's loader for Windows programs (TESSALY_WINE, else wine64 where Debian installs
// it); empty when there is none.
std::string WindowsProgramLoader();

// Host file times and local TDateTime / DOS date-time.
TDateTime HostTimeToDateTime(const struct timespec& ts);
bool DosDateTimeToHostTime(int32_t dosDateTime, struct timespec& out);
int32_t HostTimeToDosDateTime(const struct timespec& ts);

} // namespace sys::posix
