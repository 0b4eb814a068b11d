// The settings module: the values read from the setup script, the staging folder, and the
// reading of the script and of the staging list that every form of the setup flow shares.
#pragma once

#include "install/SetupScript.h"

#include <string>

// The settings of this run, filled by ReadSetupScript.
extern TSetupSettings SetupSettings;
// Folder of the running executable, with a trailing backslash.
extern std::string StagingDir;

// Path part of a module path (up to and including the last "\" or ":"), ending in "\".
std::string StagingDirOf(const std::string& modulePath);

// Loads StagingDir + "autorun1.inf" into SetupSettings.ScriptLines and applies its keys to
// the settings and to the start-up form's labels. A value the integer conversion refuses
// raises EConvertError; the settings read before it stay.
void ReadSetupScript();

// Asks for confirmation and, when given, deletes the staged files the staging list names
// and ends the program.
void CancelSetup();
