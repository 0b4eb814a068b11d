/*
 * Exports the greeting and the version number as plain C functions, so that a program can find
 * them by their undecorated names.
 */
#include "HelloLib.h"

#if defined(_WIN32)
#define HELLO_EXPORT __declspec(dllexport)
#else
#define HELLO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" HELLO_EXPORT const char* HELLO_API HelloGreeting() {
  return "Hello from Hello's shared library. This program was put here by a Tessaly setup; "
         "its uninstall entry removes it again.";
}

extern "C" HELLO_EXPORT int32_t HELLO_API HelloVersion() {
  return kHelloLibVersion;
}
