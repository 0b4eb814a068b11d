// The uninstaller's command line, read raw: the setup writes the destination between
// double quotes as it is, so a backslash before the closing quote ("C:\") is part of it.
#pragma once

#include "install/SetupScript.h" // TInstallScope

#include <string>

struct TWipeOptions {
  std::string Destination; // as given, quotes removed
  std::string AppName;     // the application whose install record is removed; empty: an
                           // entry of an earlier build, removed by the destination's script copy
  bool Silent = false;     // /SILENT: no questions; the progress still shows
  bool VerySilent = false; // /VERYSILENT: no questions and nothing shown
  std::string LogFile;     // /LOG=file: every removal is written there
  // /CURRENTUSER: the entry is the current user's (a per-user install)
  TInstallScope Scope = TInstallScope::Machine;
  std::string Error;       // why the line cannot be used; empty when it can
};

// Reads the command line of the running program as Windows hands it over (program name
// first). Double quotes group blanks and are dropped; backslashes are plain characters.
// Switches are case-insensitive; "--silent", "--verysilent", "--currentuser" and "--log="
// are accepted too.
// The first other word is the destination, the second the application's name, which must
// be a plain name (IsPlainName) since it names a record file and an uninstall subkey.
TWipeOptions ParseWipeCommandLine(const std::string& commandLine);

// The command line without its first word (the program, quoted or not) and the blanks after
// it: what a new start of the program with the same arguments is given.
std::string ArgumentsOf(const std::string& commandLine);

// The usage text the uninstaller shows with a command-line error.
extern const char* const WipeUsage;
