// Windows file-system services the system calls, on Windows paths: existence,
// folders, attributes, last-write times, drives and volumes, code pages.
// POSIX emulates them in the machine root; Win32 wraps the real API.
#pragma once

#include "platform/sys/SysUtils.h"

#include <cstdint>
#include <string>

// <windows.h> defines these names as macros; keep ours usable whatever the include order.
#pragma push_macro("FILE_ATTRIBUTE_READONLY")
#pragma push_macro("FILE_ATTRIBUTE_HIDDEN")
#pragma push_macro("FILE_ATTRIBUTE_SYSTEM")
#pragma push_macro("FILE_ATTRIBUTE_DIRECTORY")
#pragma push_macro("FILE_ATTRIBUTE_ARCHIVE")
#pragma push_macro("FILE_ATTRIBUTE_NORMAL")
#pragma push_macro("INVALID_FILE_ATTRIBUTES")
#pragma push_macro("DRIVE_UNKNOWN")
#pragma push_macro("DRIVE_NO_ROOT_DIR")
#pragma push_macro("DRIVE_REMOVABLE")
#pragma push_macro("DRIVE_FIXED")
#pragma push_macro("DRIVE_REMOTE")
#pragma push_macro("DRIVE_CDROM")
#pragma push_macro("DRIVE_RAMDISK")
#undef FILE_ATTRIBUTE_READONLY
#undef FILE_ATTRIBUTE_HIDDEN
#undef FILE_ATTRIBUTE_SYSTEM
#undef FILE_ATTRIBUTE_DIRECTORY
#undef FILE_ATTRIBUTE_ARCHIVE
#undef FILE_ATTRIBUTE_NORMAL
#undef INVALID_FILE_ATTRIBUTES
#undef DRIVE_UNKNOWN
#undef DRIVE_NO_ROOT_DIR
#undef DRIVE_REMOVABLE
#undef DRIVE_FIXED
#undef DRIVE_REMOTE
#undef DRIVE_CDROM
#undef DRIVE_RAMDISK

namespace sys {

// File attributes, as Windows numbers them.
enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

// Drive types of GetDriveTypeA.
enum : uint32_t {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

bool FileExists(const std::string& path);      // a file, not a folder
bool DirectoryExists(const std::string& path); // a folder
bool CreateDirectoryA(const std::string& path);
bool ForceDirectories(const std::string& path); // creates missing parents too
bool RemoveDirectoryA(const std::string& path);
bool DeleteFileA(const std::string& path);
bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists);
bool MoveFileA(const std::string& from, const std::string& to);
// Renames `from` to `to`, replacing a plain file there in one step (MoveFileExA with
// MOVEFILE_REPLACE_EXISTING): a reader of `to` sees the old file or the new one, never a
// part. Both must lie on one volume; a read-only or open target is refused.
bool MoveFileReplacingA(const std::string& from, const std::string& to);
// Deletes a folder with everything in it (read-only files too); true when it is gone.
bool RemoveFolderTree(const std::string& path);
// What CopyFileA(from, to, false) and then DeleteFileA(from) would leave (contents,
// attributes, last-write time, `from` gone), done by renaming where both would succeed
// and the result cannot be told from a copy. False, with nothing changed, otherwise: the
// caller then copies and deletes. `replaced`, when given, tells whether a file was at `to`.
bool MoveFileAsCopyA(const std::string& from, const std::string& to, bool* replaced = nullptr);
uint32_t GetFileAttributesA(const std::string& path); // INVALID_FILE_ATTRIBUTES when missing
bool SetFileAttributesA(const std::string& path, uint32_t attributes);
int64_t GetFileSize(const std::string& path); // -1 when missing

// Last-write time as a DOS date-time in local time; -1 when the file is missing.
int32_t FileAge(const std::string& path);
// Last-write time as a local TDateTime; false when the file is missing.
bool FileAgeDateTime(const std::string& path, TDateTime& out);
// Sets the last-write time from a DOS date-time (local time).
bool FileSetDate(const std::string& path, int32_t dosDateTime);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

uint32_t GetDriveTypeA(const std::string& rootPath);
// The volume label of a drive root such as "A:\" (GetVolumeInformationA); false when
// there is no such drive or no disk in it. An unlabelled volume gives true and "".
bool GetVolumeLabel(const std::string& rootPath, std::string& label);

// Code page 437 to code page 1252, as Windows maps it on a US system (best-fit
// substitutes where 1252 has no such character).
std::string OemToCharA(const std::string& oem);
void OemToCharA(const char* src, char* dst); // may be the same buffer
// The built-in table behind the emulated OemToCharA (one byte of code page 437 to
// code page 1252); present on every target so it can be compared with Windows' own.
uint8_t Cp437ToAnsi(uint8_t oem);

// The machine's temporary folder, with a trailing backslash.
std::string GetTempFolder();

} // namespace sys

#pragma pop_macro("FILE_ATTRIBUTE_READONLY")
#pragma pop_macro("FILE_ATTRIBUTE_HIDDEN")
#pragma pop_macro("FILE_ATTRIBUTE_SYSTEM")
#pragma pop_macro("FILE_ATTRIBUTE_DIRECTORY")
#pragma pop_macro("FILE_ATTRIBUTE_ARCHIVE")
#pragma pop_macro("FILE_ATTRIBUTE_NORMAL")
#pragma pop_macro("INVALID_FILE_ATTRIBUTES")
#pragma pop_macro("DRIVE_UNKNOWN")
#pragma pop_macro("DRIVE_NO_ROOT_DIR")
#pragma pop_macro("DRIVE_REMOVABLE")
#pragma pop_macro("DRIVE_FIXED")
#pragma pop_macro("DRIVE_REMOTE")
#pragma pop_macro("DRIVE_CDROM")
#pragma pop_macro("DRIVE_RAMDISK")
