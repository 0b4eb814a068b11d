// Forms, the application object (title, form creation, message loop, quit request) and
// the screen (size, cursor).
#pragma once

#include "platform/forms/Controls.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = uint8_t;
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition { poDesigned, poScreenCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// A top-level window. Built in code: the constructor of a form class creates its
// controls with the geometry they are specified with.
class TButton;
class TMemo;

class TForm : public TWinControl {
public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  const char* ClassName() const noexcept override { return "TForm"; }

  int32_t ClientWidth() const { return FWidth; }
  int32_t ClientHeight() const { return FHeight; }
  void SetClientSize(int32_t width, int32_t height);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle s);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle s);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition p) { FPosition = p; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState s);
  void SetVisible(bool v) override;

  void ShowModeless() { SetVisible(true); }
  // Runs a modal loop until ModalResult is set (or the application quits); returns it.
  // After a quit request it returns mrCancel at once.
  int32_t ShowModal();
  bool Modal() const { return FModal; }
  // A modal form closes with mrCancel; the main form ends the application; others hide.
  void Close();
  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t r) { FModalResult = r; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* c);

  // The dialog keys as Windows dialogs take them. Enter presses the focused button, else
  // the default button; Escape the cancel button; Alt+letter (the letter alone while the
  // focus is on no text field) the button, radio button or check box of that mnemonic;
  // Tab and Shift+Tab move the focus in tab order; Space presses the focused button when
  // it is released over it, so a release whose press went to another form or control does
  // nothing; PAGE UP and PAGE DOWN scroll the form's text box wherever the focus is.
  // Each returns whether the key was taken.
  bool DialogKeyDown(uint16_t key, TShiftState shift);
  bool DialogKeyUp(uint16_t key, TShiftState shift);
  // The shown, enabled button that Enter and Escape press (nullptr when there is none).
  TButton* DefaultButton() const;
  TButton* CancelButton() const;
  TWinControl* MnemonicControl(char letter) const;
  // The text box that PAGE UP and PAGE DOWN scroll: the focused memo, else the first shown
  // memo with a vertical scroll bar.
  TMemo* ScrollingText() const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

  // Called by the application after construction (runs OnCreate).
  void DoCreate();
  // The form's own pixels on the headless backend (background and graphic controls).
  TBitmap& Surface() { return FSurface; }
  // Redraws the whole form.
  void Repaint();
  std::string Describe() const override;
  // The readable dump: the form, then every control indented under its parent.
  std::string Dump() const;

private:
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TPosition FPosition = TPosition::poDesigned;
  TWindowState FWindowState = TWindowState::wsNormal;
  int32_t FModalResult = 0;
  bool FModal = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FSpacePressed = nullptr;
  TBitmap FSurface;
};

class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;
  const char* ClassName() const noexcept override { return "TApplication"; }

  // Connects the library to the non-visual components (sys::UiHooks).
  void Initialize();
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title);
  // Creates a form owned by the application; the first becomes the main form. Its
  // OnCreate runs before this returns.
  template <class T> T* CreateForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    Created(form);
    return form;
  }
  TForm* MainForm() const { return FMainForm; }
  const std::vector<TForm*>& Forms() const { return FForms; }
  // Shows the main form and runs the message loop until the quit request.
  void Run();
  bool Running() const { return FRunning; }
  // The quit request: the running handler finishes, then the message loop ends.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  void ProcessMessages();
  // Full Windows path of the running program.
  std::string ExeName() const;

  // A message box owned by the active form; after the quit request it returns at once
  // as if cancelled.
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  // Runs an event handler: an exception that leaves it is shown in the standard error
  // box and the loop goes on.
  void Dispatch(const std::function<void()>& handler);
  void HandleException(const std::exception& e);
  std::function<void(const std::exception&)> OnException;

  // Frees every form and forgets the quit request (tests start afresh).
  void Reset();
  // Brings a form to the front of the order in which forms were last shown.
  void FormShown(TForm* form);
  void FormDestroyed(TForm* form);
  TForm* FrontForm() const;

private:
  void Created(TForm* form);
  std::string FTitle;
  TForm* FMainForm = nullptr;
  std::vector<TForm*> FForms;
  std::vector<TForm*> FShownOrder;
  bool FTerminated = false;
  bool FRunning = false;
};

class TScreen {
public:
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c);
  int32_t Width() const;
  int32_t Height() const;
  // The form a person works with: the last shown, visible form.
  TForm* ActiveForm() const;

private:
  TCursor FCursor = TCursor::crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;
