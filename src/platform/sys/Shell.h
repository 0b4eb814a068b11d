// ShellExecuteA: "open" a web address, a document or a folder with what the desktop
// associates with it, or start a program. POSIX hands addresses, documents and folders
// to xdg-open when it is installed and starts programs like CreateProcessA; every
// request is also noted in <root>/shell.log.
#pragma once

#include <cstdint>

#pragma push_macro("SE_ERR_NOASSOC")
#undef SE_ERR_NOASSOC

namespace sys {

enum : intptr_t { SE_ERR_NOASSOC = 31 };

// Greater than 32 on success; else an error value (2 file not found, 3 path not found,
// 5 access denied, 31 nothing associated). window, parameters and directory may be null.
intptr_t ShellExecuteA(void* window, const char* operation, const char* file,
                       const char* parameters, const char* directory, int32_t showCommand);

} // namespace sys

#pragma pop_macro("SE_ERR_NOASSOC")
