#include "platform/sys/UiHooks.h"

namespace sys {

int32_t TUiHooks::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // Nobody to ask: take the answer that changes nothing.
  switch (flags & 0x0F) {
  case MB_OK:
    return IDOK;
  case MB_YESNO:
    return IDNO;
  default:
    return IDCANCEL;
  }
}

namespace {
TUiHooks* gHooks = nullptr;
} // namespace

TUiHooks& UiHooks() {
  static TUiHooks silent;
  return gHooks ? *gHooks : silent;
}

void SetUiHooks(TUiHooks* hooks) {
  gHooks = hooks;
}

} // namespace sys
