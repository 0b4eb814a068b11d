// The settings module: the values read from the setup script, the staging folder, and the
// reading of the script and of the staging list that every form of the setup flow shares.
#pragma once

#include "install/SetupScript.h"

#include <string>

// The settings of this run, filled by ReadSetupScript.
extern TSetupSettings SetupSettings;
// Folder of the running executable, with a trailing backslash. Only ever read: nothing is
// created, changed or deleted there, so a setup runs from read-only media.
extern std::string SetupDir;
// The run's own folder under the machine's temporary folder ("tessaly-" and twelve random
// hex digits, created new), with a trailing backslash; empty while there is none. It holds
// the copy of the payload and, in StagingDir, the staged entries.
extern std::string PrivateDir;
// Where the payload's entries are staged: PrivateDir + "files\".
extern std::string StagingDir;

// Path part of a module path (up to and including the last "\" or ":"), ending in "\".
std::string StagingDirOf(const std::string& modulePath);

// Creates PrivateDir and StagingDir. A folder of that name that exists already (made or
// linked by someone else) is never used: another name is tried. False when none could be
// made; PrivateDir stays empty.
bool MakePrivateStaging();
// Deletes PrivateDir with everything in it; every way out of a run calls it.
void RemovePrivateStaging();

// One setup at a time on the machine: takes the machine's setup lock, waiting for a run
// that holds it when this one is silent. False (the message given) when another setup
// holds it; the run then ends with SetupExit::AlreadyRunning.
bool TakeSetupLock();
void ReleaseSetupLock();

// Loads StagingDir + "autorun1.inf" into SetupSettings.ScriptLines and applies its keys to
// the settings and to the start-up form's labels. A value the integer conversion refuses
// raises EConvertError; the settings read before it stay.
void ReadSetupScript();

// Asks for confirmation and, when given, ends the program; the staged files go with the
// private folder.
void CancelSetup();
