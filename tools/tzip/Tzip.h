// tzip, the command-line front end of the unzip component: the parsed options and the
// commands they select.
#pragma once

#include "archive/SortedZip.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TzipCommand { Extract, List, Verbose, Test };

// Exit statuses.
enum : int { TZIP_OK = 0, TZIP_UNREADABLE = 2, TZIP_USAGE = 3 };

struct TzipOptions {
  TzipCommand Command = TzipCommand::Extract;
  std::string Archive;               // Windows path of the archive
  std::string ArchiveArg;            // the archive as named on the command line
  std::vector<std::string> Patterns; // entries to extract; none means all
  TZipSortMode Sort = ByNone;
  uint32_t Signatures[3] = {0, 0, 0}; // central, local, end; 0 keeps the default
  // Extraction.
  std::string DestDir;         // -d DIR as a Windows path; empty: the current folder
  std::string DestDirArg;      // -d DIR as typed
  bool Overwrite = false;      // -o: replace existing files without asking
  bool NeverOverwrite = false; // -n: never replace existing files
  bool JunkPaths = false;      // -j: every file straight into the destination
  bool Quiet = false;          // -q: no line for each good file
  bool HasPassword = false;    // -P given
  std::string Password;        // -P PASSWORD
};

// Listing (-l, -v); prints to standard output.
int RunList(const TzipOptions& Options);
// Test (-t) and extraction.
int RunTest(const TzipOptions& Options);
int RunExtract(const TzipOptions& Options);

// The archive as the user named it.
std::string ShownArchive(const TzipOptions& Options);
// A message of the unzip component as the user should read it: the paths the user typed
// in place of their spelling on the emulated machine, control characters escaped.
std::string UserMessage(const TzipOptions& Options, const std::string& Message);
