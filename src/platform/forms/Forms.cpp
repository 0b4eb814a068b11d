#include "platform/forms/Forms.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FolderList.h"
#include "platform/sys/UiHooks.h"

#include <algorithm>

namespace {
TApplication& TheApplication() {
  static TApplication* app = new TApplication(); // outlives every static form
  return *app;
}
TScreen TheScreen;
} // namespace

TApplication* Application = &TheApplication();
TScreen* Screen = &TheScreen;

// ---- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FParentFont = false;
  FWidth = 320;
  FHeight = 240;
}

TForm::~TForm() {
  FState |= csDestroying;
  if (FVisible) Backend().FormVisibleChanged(*this);
  Application->FormDestroyed(this);
}

void TForm::SetClientSize(int32_t width, int32_t height) {
  SetBounds(FLeft, FTop, width, height);
}

void TForm::SetBorderStyle(TFormBorderStyle s) {
  FBorderStyle = s;
  Changed(TControlChange::Style);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  Changed(TControlChange::Style);
}

void TForm::SetFormStyle(TFormStyle s) {
  FFormStyle = s;
  Changed(TControlChange::Style);
}

void TForm::SetWindowState(TWindowState s) {
  if (s == FWindowState) return;
  FWindowState = s;
  Changed(TControlChange::Style);
  Repaint();
}

void TForm::SetVisible(bool v) {
  if (v == FVisible) return;
  if (v) {
    if (FPosition == TPosition::poScreenCenter && FWindowState == TWindowState::wsNormal) {
      const TSize screen = Backend().ScreenSize();
      FLeft = (screen.cx - FWidth) / 2;
      FTop = (screen.cy - FHeight) / 2;
    }
    FVisible = true;
    Application->FormShown(this);
    if (OnShow) OnShow(this);
    if (!FVisible) return; // hidden again by its own show handler
    if (!FActiveControl || !FActiveControl->CanFocus()) {
      FActiveControl = nullptr;
      // The first control in tab order that can take the focus, containers searched too.
      std::function<TWinControl*(const TWinControl*)> first = [&](const TWinControl* parent) {
        for (TWinControl* c : parent->TabList()) {
          if (!c->Visible() || !c->Enabled()) continue;
          if (c->TabStop() && c->CanFocus()) return c;
          if (TWinControl* inner = first(c)) return inner;
        }
        return static_cast<TWinControl*>(nullptr);
      };
      FActiveControl = first(this);
    }
    Backend().FormVisibleChanged(*this);
    Repaint();
  } else {
    FVisible = false;
    Backend().FormVisibleChanged(*this);
    if (OnHide) OnHide(this);
  }
}

int32_t TForm::ShowModal() {
  if (Application->Terminated()) return mrCancel;
  FModalResult = mrNone;
  FModal = true;
  Backend().FormsEnabledForModal(*this, true);
  try {
    SetVisible(true);
    Backend().RunLoop([this] { return FModalResult != mrNone || !FVisible; }, this);
  } catch (...) {
    FModal = false;
    Backend().FormsEnabledForModal(*this, false);
    SetVisible(false);
    throw;
  }
  if (FModalResult == mrNone) FModalResult = mrCancel;
  FModal = false;
  Backend().FormsEnabledForModal(*this, false);
  SetVisible(false);
  return FModalResult;
}

void TForm::Close() {
  if (FModal)
    FModalResult = mrCancel;
  else if (Application->MainForm() == this)
    Application->Terminate();
  else
    SetVisible(false);
}

void TForm::SetActiveControl(TWinControl* c) {
  FActiveControl = c;
  if (c) Backend().FocusChanged(*c);
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Repaint() {
  Backend().Invalidate(*this);
}

std::string TForm::Describe() const {
  std::string s = std::string(ClassName()) + " " + (Name().empty() ? "-" : Name()) + " \"" +
                  FCaption + "\"" + Format(" client %dx%d at %d,%d", FWidth, FHeight, FLeft, FTop);
  s += FVisible ? " visible" : " hidden";
  if (!FEnabled) s += " disabled";
  if (FModal) s += " modal";
  if (FBorderStyle == TFormBorderStyle::bsDialog) s += " dialog";
  if (!(FBorderIcons & biSystemMenu)) s += " noclose";
  if (FFormStyle == TFormStyle::fsStayOnTop) s += " stayontop";
  if (FPosition == TPosition::poScreenCenter) s += " centred";
  if (FWindowState == TWindowState::wsMaximized) s += " maximised";
  s += Format(" color=%08X", FColor);
  return s;
}

std::string TForm::Dump() const {
  std::string out = Describe() + "\n";
  std::function<void(const TWinControl*, int)> walk = [&](const TWinControl* parent, int depth) {
    for (int32_t i = 0; i < parent->ControlCount(); ++i) {
      const TControl* c = parent->Controls(i);
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + c->Describe();
      if (auto* w = dynamic_cast<const TWinControl*>(c)) {
        out += Format(" tab=%d", w->TabOrder());
        if (w == FActiveControl) out += " focused";
      }
      out += "\n";
      if (auto* w = dynamic_cast<const TWinControl*>(c)) walk(w, depth + 1);
    }
  };
  walk(this, 1);
  return out;
}

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  InstallFormsUiHooks();
}

void TApplication::SetTitle(const std::string& title) {
  FTitle = title;
}

void TApplication::Created(TForm* form) {
  InstallFormsUiHooks();
  FForms.push_back(form);
  if (!FMainForm) FMainForm = form;
  form->DoCreate();
}

void TApplication::Run() {
  InstallFormsUiHooks();
  FRunning = true;
  if (FMainForm && !FTerminated) Dispatch([this] { FMainForm->Show(); });
  Backend().RunLoop([this] { return FTerminated; }, nullptr);
  FRunning = false;
}

void TApplication::Terminate() {
  if (FTerminated) return;
  FTerminated = true;
  Backend().QuitRequested();
}

void TApplication::ProcessMessages() {
  Backend().ProcessMessages();
}

std::string TApplication::ExeName() const {
  return sys::ProgramFileName();
}

int32_t TApplication::MessageBox(const std::string& text, const std::string& caption,
                                 uint32_t flags) {
  if (FTerminated) {
    switch (flags & 0xF) {
    case sys::MB_OKCANCEL:
      return sys::IDCANCEL;
    case sys::MB_YESNO:
      return sys::IDNO;
    default:
      return sys::IDOK;
    }
  }
  TDialogRequest r;
  r.DialogKind = TDialogRequest::Kind::Message;
  r.Text = text;
  r.Caption = caption;
  r.Flags = flags;
  return Backend().ShowDialog(r);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const TDriverFailure&) {
    throw;
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::HandleException(const std::exception& e) {
  if (OnException) {
    OnException(e);
    return;
  }
  std::string title = FTitle;
  if (title.empty()) title = ChangeFileExt(ExtractFileName(ExeName()), "");
  MessageBox(e.what(), title, uint32_t{sys::MB_OK} | uint32_t{mbIconError});
}

void TApplication::Reset() {
  while (ComponentCount() > 0)
    delete Components(ComponentCount() - 1);
  FTerminated = false;
  FRunning = false;
  OnException = nullptr;
  Backend().ApplicationReset();
  Screen->SetCursor(TCursor::crDefault);
}

void TApplication::FormShown(TForm* form) {
  FShownOrder.erase(std::remove(FShownOrder.begin(), FShownOrder.end(), form), FShownOrder.end());
  FShownOrder.push_back(form);
}

void TApplication::FormDestroyed(TForm* form) {
  FShownOrder.erase(std::remove(FShownOrder.begin(), FShownOrder.end(), form), FShownOrder.end());
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
  if (FMainForm == form) FMainForm = nullptr;
}

TForm* TApplication::FrontForm() const {
  for (auto it = FShownOrder.rbegin(); it != FShownOrder.rend(); ++it)
    if ((*it)->Visible() && !((*it)->ComponentState() & csDestroying)) return *it;
  return nullptr;
}

// ---- TScreen

void TScreen::SetCursor(TCursor c) {
  if (c == FCursor) return;
  FCursor = c;
  Backend().CursorChanged(c);
}

int32_t TScreen::Width() const {
  return Backend().ScreenSize().cx;
}
int32_t TScreen::Height() const {
  return Backend().ScreenSize().cy;
}
TForm* TScreen::ActiveForm() const {
  return Application->FrontForm();
}
