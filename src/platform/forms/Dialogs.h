// The message box, the confirmation box and the input box, and the hooks through which
// non-visual components reach them.
#pragma once

#include <cstdint>
#include <string>

// Message box flags beyond the buttons of sys::UiHooks (Win32 values).
enum : uint32_t { mbIconError = 0x10, mbIconQuestion = 0x20, mbIconInformation = 0x40 };

// A plain message box titled with the application's title, OK button.
void ShowMessage(const std::string& text);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum : uint8_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbHelp = 16 };
using TMsgDlgButtons = uint8_t;
// The framework's dialog: titled by its type ("Confirm" for a confirmation, with a
// question icon). Returns mrOk, mrCancel, mrYes or mrNo; Escape gives mrCancel (mrNo
// without a Cancel button).
int32_t MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   int32_t helpContext);

// Asks for a line of text; Cancel (or a quit request) returns the default. Enter is OK,
// Escape Cancel. Masked: a password, shown as stars while it is typed.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultValue, bool masked = false);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                bool masked = false);

// Folder selection: the chosen folder may be typed; a folder that does not exist is
// created after a confirmation. False when cancelled or the folder cannot be made.
bool SelectDirectory(const std::string& startDir, std::string& chosen);

// Installs the forms library's answers for sys::UiHooks (done once the application
// object exists).
void InstallFormsUiHooks();
