// Self-registration of placed controls and libraries: their DllRegisterServer entry
// point, called once for ".OCX" and once more for ".DLL" in the upper-cased name.
#pragma once

#include <string>

class IInstallView;

// Registers the file at targetPath as its name asks for. A library that cannot be
// loaded or lacks the entry point is passed over without a message (the log says so).
void SelfRegister(const std::string& fileName, const std::string& targetPath, IInstallView& view);
