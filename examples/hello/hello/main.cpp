// Hello, the sample application the main job installs and removes: it asks its shared
// library in the system folder for a greeting and shows it.
#include "HelloView.h"
#include "hellolib/HelloLib.h"
#include "platform/sys/Library.h"
#include "platform/sys/SystemDirs.h"

#include <cstdio>
#include <string>

int main() {
  char system[260] = {};
  const uint32_t n = sys::GetSystemDirectoryA(system, sizeof system);
  const std::string library = std::string(system, n < sizeof system ? n : 0) + "\\hellolib.dll";
  std::string text;
  if (sys::HMODULE module = sys::LoadLibraryA(library)) {
    auto greeting =
        reinterpret_cast<THelloGreeting>(sys::GetProcAddress(module, kHelloGreetingName));
    auto version = reinterpret_cast<THelloVersion>(sys::GetProcAddress(module, kHelloVersionName));
    if (greeting != nullptr && version != nullptr) {
      const int32_t v = version();
      text = std::string(greeting()) + " (library " + std::to_string(v >> 8) + "." +
             std::to_string(v & 0xFF) + ")";
    }
    sys::FreeLibrary(module);
  }
  if (text.empty()) {
    ShowGreeting("Hello", "Hello cannot find its library " + library +
                              "; install Hello again with its setup.");
    return 1;
  }
  ShowGreeting("Hello", text);
  return 0;
}
