// Where this user's own folders are, as the uninstaller needs them to leave them alone:
// every folder the per-user Shell Folders key names and the user's profile folder.
#pragma once

#include <string>
#include <vector>

// Every string value of HKEY_CURRENT_USER\...\Explorer\Shell Folders (those that are
// not empty), whatever their names.
std::vector<std::string> ShellFolderPaths();
// The user's profile folder(s) as Windows paths; empty when the machine has none.
std::vector<std::string> ProfileFolders();
