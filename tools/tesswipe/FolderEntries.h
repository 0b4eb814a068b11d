// The names in a folder of the machine (files and subfolders), for the uninstaller's
// question whether a folder it made is left empty.
#pragma once

#include <string>
#include <vector>

// Names without a path, sorted without regard to case; empty when the folder is missing.
std::vector<std::string> FolderEntries(const std::string& folder);
