// The setup script "autorun1.inf": its keys, the matching rule every reader of the script
// uses, the framework's integer conversion, and the settings record the setup reads from it.
// The builder's lint, the setup, the install engine and the uninstaller all read scripts
// through these, so they agree on every line.
#pragma once

#include "platform/sys/Classes.h"
#include "platform/sys/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>

// Keys of the script, spelled as they stand in a line (case matters).
namespace ScriptKey {
inline constexpr const char* BitMap = "BitMap=";
inline constexpr const char* WriteUninstall = "uninstall=";
inline constexpr const char* AllowUser = "Allowuser=";
inline constexpr const char* RestartFlag = "Uninstall=";
inline constexpr const char* AutoReboot = "AutoReboot=";
inline constexpr const char* AutoOpen = "AutoOpen=";
inline constexpr const char* AppExecutable = "Application Executable=";
inline constexpr const char* WindowTitle = "WindowTitle=";
inline constexpr const char* AppName = "Application Name=";
inline constexpr const char* CompanyUrl = "Company URL=";
inline constexpr const char* DestinationDir = "DestinationDir=";
inline constexpr const char* LicenseFile = "LicenseFile=";
inline constexpr const char* Folder = "Folder=";
inline constexpr const char* ProgramFiles = "Install<Program Files=";
inline constexpr const char* WindowsFiles = "Install<Windows Files=";
inline constexpr const char* SystemFiles = "Install<System Files=";
inline constexpr const char* AddTarget = "AddTarget<";
// What the uninstall entry tells Windows' list of installed programs.
inline constexpr const char* AppVersion = "Application Version=";
inline constexpr const char* Publisher = "Publisher=";
inline constexpr const char* CompanyName = "Company Name="; // the publisher when none is given
inline constexpr const char* AppIcon = "Application Icon=";
inline constexpr const char* HelpUrl = "Help URL=";
// "lowest": the setup installs for the current user unless /ALLUSERS is given.
inline constexpr const char* PrivilegesRequired = "PrivilegesRequired=";
} // namespace ScriptKey

// Staged names of the control files the payload carries.
namespace PayloadName {
inline constexpr const char* Script = "autorun1.inf";
inline constexpr const char* StagingList = "allfiles.dat";
inline constexpr const char* Licence = "lx001p.txt";
inline constexpr const char* Picture = "463df4.jpg";
inline constexpr const char* Uninstaller = "tesswipe.exe";
} // namespace PayloadName

// The file-name part of a name taken from a script line or a payload: the text after the
// last "\\", "/" or ":". Empty when that part may not be used as a staged file's name:
// empty, "." or "..", dots and blanks only, or a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with or without an extension). A name from a payload never reaches outside the
// staging folder.
std::string StagedFileName(const std::string& value);

// Position of `key` in `line` counted from 1, or 0 when the line does not hold it.
int32_t ScriptKeyPos(const std::string& line, const char* key);
inline bool IsLineOf(const std::string& line, const char* key) {
  return ScriptKeyPos(line, key) != 0;
}
// The value of `line` for `key`: the line with as many leading characters removed as the
// key is long, whatever stands before the key.
std::string ScriptValue(const std::string& line, const char* key);

// The framework's conversion of text to a 32-bit signed integer: leading spaces, then an
// optional sign and decimal digits, or hexadecimal digits after "$", "x" or "0x".
// Anything else (trailing blanks, a tab, overflow, a prefix without digits) fails.
bool TryStrToInt(const std::string& text, int32_t& value);
// As TryStrToInt; raises EConvertError "'%s' is not a valid integer value" on failure.
int32_t StrToInt(const std::string& text);

// Whom an install is for: the whole machine, or only the user who runs the setup.
enum class TInstallScope { Machine, CurrentUser };

// The values the setup reads from its script.
struct TSetupSettings {
  std::string DestinationDir;
  std::string LicenseFileName;
  TStringList ScriptLines;
  std::string AppName;
  std::string AppExeName;
  std::string ShortcutFolder;
  std::string AutoOpenName;
  int32_t RestartAfter = 0;
  int32_t AllowRunAfter = 0;
  int32_t WriteUninstall = 0;
  uint8_t WelcomePicture = 0;
  // For the uninstall entry; empty when the script does not say.
  std::string AppVersion;
  std::string Publisher; // Publisher=, else Company Name=
  std::string AppIcon;   // a file name the script places; else Application Executable=
  std::string HelpUrl;
  std::string CompanyUrl;
  bool LowestPrivileges = false; // PrivilegesRequired=lowest
  // Chosen by the setup from the switches and LowestPrivileges.
  TInstallScope Scope = TInstallScope::Machine;
};

// What a script line does to the start-up form rather than to the settings.
struct TScriptFormHooks {
  std::function<void(const std::string& title)> WindowTitle;
  std::function<void(const std::string& url)> CompanyUrl;
};

// Applies the keys of every line of `settings.ScriptLines`, first to last, in the setup's
// key order. A value that the integer conversion refuses raises EConvertError at that
// line: the rest of the line and the later lines are not applied.
void ApplyScriptLines(TSetupSettings& settings, const TScriptFormHooks& hooks = {});
