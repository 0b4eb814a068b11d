// tessaly-pack, the builder: a setup script and the maker's files become a setup
// executable. The options, the lint's findings and the payload it plans.
#pragma once

#include "platform/sys/WideString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Exit statuses.
enum : int { PACK_OK = 0, PACK_LINT = 1, PACK_IO = 2, PACK_USAGE = 3 };

struct TPackOptions {
  std::string Script;         // host path, as given
  std::string Output;         // host path
  std::string From;           // folder the script's paths count from; empty: the script's folder
  std::string Stub = "win32"; // win32, win64, native or a host path
  std::string Uninstaller;    // host path; empty: the chosen target's uninstaller
  int Level = 9;              // 0 stores every entry
  bool HasPassword = false;
  std::string Password;
  std::string PasswordFile; // host path the password came from, when it did
  bool NoUninstaller = false;
  bool Werror = false;
  bool Quiet = false;
  bool LintOnly = false;
  std::string Icon;           // host path of an .ico for the setup executable; empty: none
  std::string SignCert;       // Authenticode certificate (PEM or DER); empty: not signed
  std::string SignKey;        // its private key
  std::string SignPassFile;   // the key's password, first line of this file
  std::string TimestampUrl;   // RFC 3161 time-stamping server
};

struct TLintFinding {
  int32_t Line = 0; // counted from 1; 0 for the script as a whole
  bool Error = false;
  std::string Text; // ANSI
};

// One maker's file that goes into the payload.
struct TPayloadFile {
  std::string Name;       // the staged name (ANSI), the file-name part the setup looks for
  std::string HostPath;   // where the builder reads it (and takes its time and attributes from)
  int32_t Line = 0;       // the script line that brings it in
  bool Converted = false; // packed as Content rather than as the file's bytes
  std::string Content;    // the file converted for the setup (a UTF-8 licence in code page 1252)
  std::string What;       // the file as a message names it: "the licence of line 7"
};

struct TPackPlan {
  std::string ScriptBytes; // the script as written
  std::vector<TLintFinding> Findings;
  std::vector<TPayloadFile> Files; // file lines and AutoOpen files, licence, picture
  bool WantsUninstaller = false;   // uninstall=1 and no tesswipe.exe is placed
  std::string LineEnd = "\r\n";    // the script's own line end, for a line the builder adds

  int32_t Errors() const;
  int32_t Warnings() const;
};

// Reads the script and judges it line by line as the setup will read it; resolves
// the files it names relative to fromDir (a host folder).
TPackPlan LintScript(const std::string& scriptHostPath, const std::string& fromDir);

// Builds the setup executable; returns an exit status. Messages go to standard error.
int BuildSetup(const TPackOptions& Options, TPackPlan& Plan);

// Host file helpers shared by the lint and the build.
namespace pack {
// Host path of a value of the script: relative to fromDir with "\" or "/" as
// separators; an absolute host path as it is; a drive-letter or rooted Windows path
// by its file-name part in fromDir.
std::string ResolveScriptPath(const std::string& ansiValue, const std::string& fromDir);
// The text after the last "\" or ":", as the setup takes it.
std::string FileNamePart(const std::string& path);
using sys::AnsiToUtf8;
// Windows' comparison of file names: without regard to case.
std::string FoldName(const std::string& ansi);
bool ReadWholeFile(const std::string& hostPath, std::string& out);
// Code page 437 bytes for an ANSI name; false when a character has no exact place.
bool AnsiToOem(const std::string& ansi, std::string& oem);
// True when two host paths name one file: the same device and inode when both exist;
// otherwise the same path once the folder is resolved (links and "." and ".." parts), so
// that "a/../setup.inf" and "setup.inf" are one name.
bool SameHostFile(const std::string& a, const std::string& b);
// The per-user shell folders the setup can put shortcuts in: the values of the "Shell
// Folders" key that a machine is seeded with. The setup looks them up without regard to case.
const std::vector<std::string>& ShellFolderNames();
// Entries the payload can hold: the writer's limit.
size_t MaxPayloadEntries();
// The largest file, and the largest sum of files, the payload can hold.
int64_t MaxPayloadBytes();

// One file written to the payload in chunks (tools/pack/PackStream.cpp).
struct TStreamedFile {
  std::string OemName;  // the entry's name, code page 437
  std::string HostPath; // read in chunks, never whole
  uint64_t Size = 0;    // from the file's status; a file that changes meanwhile is an error
  uint32_t DosTime = 0;
  uint32_t Attributes = 0;
};
} // namespace pack

class TZipWriter;
namespace pack {
// Writes File's entry: deflated in chunks on Threads cores (Level 1 to 12, zlib's 9 at
// most), or stored when Level is 0 or the deflated data is not smaller; encrypted when
// Password is not empty. Peak memory is about 2 x 4 MiB per thread whatever the size.
void WriteStreamedEntry(TZipWriter& Writer, const TStreamedFile& File, int Level, unsigned Threads,
                        const std::string& Password,
                        const std::function<void(uint8_t*, size_t)>& RandomFill,
                        const std::function<void(uint64_t)>& Progress);
} // namespace pack
