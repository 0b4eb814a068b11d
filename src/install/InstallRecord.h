// The record of one install: what it actually made, written line by line as it goes, so
// that the uninstaller removes exactly that and nothing else. One record per application
// (two applications in one folder have two), kept in the Windows folder's
// "Tessaly-Installer" folder under the application's name.
//
// The format is text in code page 1252, one item a line, CR LF, fields split by "|"
// (which no Windows path holds):
//
//   Tessaly-Installer record 1
//   App|Wine Desktop Toys
//   Destination|C:\Program Files\Toys
//   Folder|C:\Program Files\Toys                    a folder the install created
//   File|C:\Program Files\Toys\toys.exe|52224|1a2b3c4d|new       size, CRC-32, new or
//   Shared|C:\WINDOWS\SYSTEM\grid.ocx|4096|0badcafe|replaced      replaced (a file was
//   Shortcut|C:\...\Toys\Toys.lnk|C:\Program Files\Toys\toys.exe  there before)
//   Key|Software\Microsoft\Windows\CurrentVersion\uninstall\Toys  below HKEY_LOCAL_MACHINE
//
// "Shared" files lie in the Windows or system folder and are counted under SharedDLLs.
// A last line without its line end (an install killed while writing it) is left out.
#pragma once

#include "install/RegistryKeys.h" // SharedDllsKey

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileStream;

namespace InstallRecordText {
inline constexpr const char* Header = "Tessaly-Installer record 1";
inline constexpr const char* Folder = "Tessaly-Installer"; // below the Windows folder
} // namespace InstallRecordText

enum class TRecordKind { Folder, File, Shared, Shortcut, Key };

struct TRecordItem {
  TRecordKind Kind = TRecordKind::File;
  std::string Path;      // a Windows path; for a key, its path below HKEY_LOCAL_MACHINE
  int64_t Size = 0;      // File, Shared
  uint32_t Crc = 0;      // File, Shared
  bool Replaced = false; // File, Shared: a file was there before the install wrote it
  std::string Target;    // Shortcut: the path the link points at
};

struct TInstallRecord {
  std::string AppName;
  std::string Destination;
  std::vector<TRecordItem> Items;
};

// True when `name` can name a record file and an uninstall subkey: not empty, none of
// \ / : * ? " < > | and no control character, not dots and blanks only, no device name.
bool IsPlainName(const std::string& name);

// <windowsDir>\Tessaly-Installer\<appName>.txt
std::string InstallRecordPath(const std::string& windowsDir, const std::string& appName);

// Reads a record. False, with the reason in `error`, when it is missing, unreadable, empty,
// not a record, or names no application; lines it does not know are passed over.
bool ReadInstallRecord(const std::string& path, TInstallRecord& out, std::string& error);

// The size and CRC-32 of a file; false when it cannot be read.
bool FileSizeAndCrc(const std::string& path, int64_t& size, uint32_t& crc);

// Writes a record as the install goes: each line reaches the file before Add returns.
class TInstallRecordWriter {
public:
  TInstallRecordWriter();
  ~TInstallRecordWriter();
  TInstallRecordWriter(const TInstallRecordWriter&) = delete;
  TInstallRecordWriter& operator=(const TInstallRecordWriter&) = delete;

  // Starts the record at `path` (its folder made when missing), replacing a record there.
  // False when it cannot be written.
  bool Begin(const std::string& path, const std::string& appName,
             const std::string& destination);
  // False when the line could not be written (or Begin failed).
  bool Add(const TRecordItem& item);
  bool Open() const { return FFile != nullptr; }
  const std::string& Path() const { return FPath; }
  void End();

private:
  bool WriteLine(const std::string& line);
  std::unique_ptr<TFileStream> FFile;
  std::string FPath;
};

// The uninstall string of an entry: the uninstaller, the destination in quotes, then the
// application's name in quotes, which names its record:
//   C:\WINDOWS\tesswipe.exe "C:\Program Files\Toys" "Wine Desktop Toys"
std::string UninstallCommand(const std::string& windowsDir, const std::string& destination,
                             const std::string& appName);
