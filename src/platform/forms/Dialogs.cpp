/*
 * Puts questions to the user by filling a TDialogRequest and passing it to the backend's
 * ShowDialog, which returns a button number and, for text, file and folder questions, leaves the
 * answer in Value. Once the application is terminating, no request is built here and the functions
 * return at once or leave the answer to Application. The hooks class at the end offers the same
 * dialogs to non-visual code through sys::TUiHooks.
 */
#include "platform/forms/Dialogs.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

void ShowMessage(const std::string& text) {
  Application->MessageBox(text, Application->Title(), sys::MB_OK);
}

int32_t MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   int32_t /*helpContext*/) {
  const bool hasCancel = (buttons & mbCancel) != 0;
  // While quitting, the answer is the most cautious button offered: mbYes | mbNo gives mrNo, and
  // mrOk comes back only when neither Cancel nor No is there.
  if (Application->Terminated()) return hasCancel ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
  TDialogRequest r;
  r.DialogKind = TDialogRequest::Kind::MessageDlg;
  r.Text = text;
  r.Buttons = buttons;
  switch (type) {
  case TMsgDlgType::mtWarning:
    r.Caption = "Warning";
    r.Flags = sys::MB_ICONWARNING;
    break;
  case TMsgDlgType::mtError:
    r.Caption = "Error";
    r.Flags = mbIconError;
    break;
  case TMsgDlgType::mtInformation:
    r.Caption = "Information";
    r.Flags = mbIconInformation;
    break;
  case TMsgDlgType::mtConfirmation:
    r.Caption = "Confirm";
    r.Flags = mbIconQuestion;
    break;
  case TMsgDlgType::mtCustom:
    r.Caption = Application->Title();
    break;
  }
  // The answers are the Win32 button numbers, which equal the modal results.
  return Backend().ShowDialog(r);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                bool masked) {
  if (Application->Terminated()) return false;
  TDialogRequest r;
  r.DialogKind = TDialogRequest::Kind::Input;
  r.Caption = caption;
  r.Text = prompt;
  r.Value = value;
  r.Masked = masked;
  if (Backend().ShowDialog(r) != sys::IDOK) return false;
  // Written only after OK, so a cancelled question leaves the caller's text as it was.
  value = r.Value;
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultValue, bool masked) {
  std::string value = defaultValue;
  // A cancel and an accepted default look the same here; callers that must tell them apart use
  // InputQuery.
  return InputQuery(caption, prompt, value, masked) ? value : defaultValue;
}

bool SelectDirectory(const std::string& startDir, std::string& chosen) {
  if (Application->Terminated()) return false;
  TDialogRequest r;
  r.DialogKind = TDialogRequest::Kind::Folder;
  r.Caption = "Select Directory";
  r.Value = startDir;
  if (Backend().ShowDialog(r) != sys::IDOK || r.Value.empty()) return false;
  std::string folder = r.Value;
  if (!sys::DirectoryExists(folder)) {
    // Anything but Yes gives up, including the mrNo that MessageDlg returns if the application
    // began to quit meanwhile.
    if (MessageDlg("The " + folder + " directory does not exist. Create it?",
                   TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
      return false;
    if (!sys::ForceDirectories(folder)) {
      ShowMessage("Unable to create directory " + folder);
      return false;
    }
  }
  // Reached only when the folder exists or has just been made, so chosen is not touched on a false
  // return.
  chosen = folder;
  return true;
}

namespace {

// How the unzip component reaches the user interface when the forms library is present.
class TFormsUiHooks : public sys::TUiHooks {
public:
  void ProcessMessages() override { Application->ProcessMessages(); }
  void SetCursor(sys::TCursorKind kind) override {
    // Every kind other than the hourglass becomes the default cursor.
    Screen->SetCursor(kind == sys::TCursorKind::crHourGlass ? TCursor::crHourGlass
                                                            : TCursor::crDefault);
  }
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    if (Application->Terminated()) return Application->MessageBox(text, caption, flags);
    TDialogRequest r;
    r.DialogKind = TDialogRequest::Kind::Message;
    r.Text = text;
    r.Caption = caption;
    r.Flags = flags;
    r.Owned = false;
    return Backend().ShowDialog(r);
  }
  bool OpenFileDialog(const std::string& title, const std::string& filter,
                      const std::string& initialDir, std::string& chosen) override {
    if (Application->Terminated()) return false;
    TDialogRequest r;
    r.DialogKind = TDialogRequest::Kind::OpenFile;
    r.Caption = title;
    r.Filter = filter;
    r.Value = initialDir;
    if (Backend().ShowDialog(r) != sys::IDOK) return false;
    chosen = r.Value;
    return true;
  }
  bool SelectDirectory(const std::string& startDir, std::string& chosen) override {
    // The :: is needed: the plain name would find this member and call it without end.
    return ::SelectDirectory(startDir, chosen);
  }
};

} // namespace

void InstallFormsUiHooks() {
  // Static, so the pointer handed over stays valid after this function returns.
  static TFormsUiHooks hooks;
  static bool installed = false;
  if (installed) return;
  installed = true;
  sys::SetUiHooks(&hooks);
}
