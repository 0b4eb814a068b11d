// The few places where non-visual components meet the user interface: pending
// messages, the screen cursor, message boxes without owner window, and the file and
// folder dialogs. The forms library installs its own implementation; without one,
// nothing is shown and every question is answered "cancel"/"no".
#pragma once

#include <cstdint>
#include <string>

// <windows.h> defines these names as macros; keep ours usable whatever the include order.
#pragma push_macro("MB_OK")
#pragma push_macro("MB_OKCANCEL")
#pragma push_macro("MB_YESNO")
#pragma push_macro("MB_ICONWARNING")
#pragma push_macro("IDOK")
#pragma push_macro("IDCANCEL")
#pragma push_macro("IDYES")
#pragma push_macro("IDNO")
#pragma push_macro("MessageBox")
#undef MB_OK
#undef MB_OKCANCEL
#undef MB_YESNO
#undef MB_ICONWARNING
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
#undef MessageBox

namespace sys {

enum class TCursorKind { crDefault, crHourGlass };

// Message box buttons and answers, as Win32 numbers them.
enum : uint32_t { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONWARNING = 0x30 };
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class TUiHooks {
public:
  virtual ~TUiHooks() = default;
  virtual void ProcessMessages() {}
  virtual void SetCursor(TCursorKind) {}
  // A message box without owner window; returns the button pressed.
  virtual int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  // File-open dialog: title, filter ("Description|*.ext|..."), initial folder.
  virtual bool OpenFileDialog(const std::string& title, const std::string& filter,
                              const std::string& initialDir, std::string& chosen) {
    return false;
  }
  // Folder selection with folder creation allowed (created at once) and a confirmation.
  virtual bool SelectDirectory(const std::string& startDir, std::string& chosen) { return false; }
};

TUiHooks& UiHooks();
// Installs hooks (not owned); nullptr restores the silent default.
void SetUiHooks(TUiHooks* hooks);

} // namespace sys

#pragma pop_macro("MB_OK")
#pragma pop_macro("MB_OKCANCEL")
#pragma pop_macro("MB_YESNO")
#pragma pop_macro("MB_ICONWARNING")
#pragma pop_macro("IDOK")
#pragma pop_macro("IDCANCEL")
#pragma pop_macro("IDYES")
#pragma pop_macro("IDNO")
#pragma pop_macro("MessageBox")
