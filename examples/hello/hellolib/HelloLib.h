// Hello's shared library: the greeting every Hello program shows. It lives in the system
// folder and carries a version resource, so a setup can tell an older copy from a newer.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define HELLO_API __attribute__((stdcall))
#else
#define HELLO_API
#endif

// Exported without decoration, looked up by name.
using THelloGreeting = const char*(HELLO_API*)();
using THelloVersion = int32_t(HELLO_API*)();
inline constexpr const char* kHelloGreetingName = "HelloGreeting";
inline constexpr const char* kHelloVersionName = "HelloVersion";
inline constexpr int32_t kHelloLibVersion = 0x0100; // 1.0
