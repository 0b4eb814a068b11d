// Loading libraries to call their entry points (self-registration): LoadLibraryA,
// GetProcAddress, FreeLibrary. POSIX loads host shared objects with dlopen, whatever
// their extension, so a test can stand a host library in for a control.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSALY_STDCALL __attribute__((stdcall))
#else
#define TESSALY_STDCALL
#endif

namespace sys {

using HMODULE = void*;

// Null on failure: last error 126 (not found) or 193 (not a library).
HMODULE LoadLibraryA(const std::string& fileName);
// Null when the library lacks the entry point (last error 127).
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);

// The self-registration entry point of controls and libraries.
using TDllRegisterServer = int32_t(TESSALY_STDCALL*)();

} // namespace sys
