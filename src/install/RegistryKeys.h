// The registry keys the install writes and reads and the uninstaller removes from, each
// named once for the setup, the builder's lint and the uninstaller.
#pragma once

// The machine's uninstall key below HKEY_LOCAL_MACHINE (opened, never created); an
// application's entry is its subkey named after the application.
inline constexpr const char* UninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

// The per-user "Shell Folders" key below HKEY_CURRENT_USER, as the lookup names it in its
// error message.
inline constexpr const char* ShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Where Windows installers count the users of a shared file: a DWORD per full path, below
// HKEY_LOCAL_MACHINE.
inline constexpr const char* SharedDllsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
