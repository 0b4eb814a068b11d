/*
 * Holds the state and rules of top-level windows, the application object and the screen, and asks
 * Backend() for message loops, dialogs and repainting. The application records forms as they are
 * created and shown, and a form takes itself off those records when destroyed, so the plain
 * pointers do not dangle. Loops end by polling state: Run watches the quit flag, ShowModal the
 * form's result and visibility, so a handler sets such state and returns. DialogKeyDown and
 * DialogKeyUp share the control on which Space was pressed.
 */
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
  // The flag comes first because FVisible is still true during the backend call; with it set,
  // FrontForm passes over this form. OnHide does not run.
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
    // Centred anew at each showing: a form 320 wide on a screen 1024 wide gets FLeft (1024 - 320)
    // / 2 = 352.
    if (FPosition == TPosition::poScreenCenter && FWindowState == TWindowState::wsNormal) {
      const TSize screen = Backend().ScreenSize();
      FLeft = (screen.cx - FWidth) / 2;
      FTop = (screen.cy - FHeight) / 2;
    }
    // Set before OnShow, so that a handler hiding the form is not dismissed as asking for no
    // change.
    FVisible = true;
    Application->FormShown(this);
    if (OnShow) OnShow(this);
    if (!FVisible) return; // hidden again by its own show handler
    // A focus set by OnShow or kept from an earlier showing stands while it can still be used.
    if (!FActiveControl || !FActiveControl->CanFocus()) {
      FActiveControl = nullptr;
      // The first control in tab order that can take the focus, containers searched too.
      std::function<TWinControl*(const TWinControl*)> first = [&](const TWinControl* parent) {
        for (TWinControl* c : parent->TabList()) {
          // Skips the whole subtree: nothing inside a hidden or disabled container is considered.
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
    FSpacePressed = nullptr; // a key held while the form goes is released elsewhere
    Backend().FormVisibleChanged(*this);
    if (OnHide) OnHide(this);
  }
}

int32_t TForm::ShowModal() {
  if (Application->Terminated()) return mrCancel;
  // A result left from an earlier run would end the loop at once.
  FModalResult = mrNone;
  FModal = true;
  Backend().FormsEnabledForModal(*this, true);
  try {
    SetVisible(true);
    Backend().RunLoop([this] { return FModalResult != mrNone || !FVisible; }, this);
  } catch (...) {
    // Close acts on FModal, so it must not stay set once the loop is gone. It is cleared before
    // hiding, so OnHide finds the form no longer modal.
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
  // Only the result is set here; the form stays visible until ShowModal's loop ends and hides it.
  if (FModal)
    FModalResult = mrCancel;
  else if (Application->MainForm() == this)
    Application->Terminate();
  else
    SetVisible(false);
}

namespace {

// Every windowed control of a form, depth first in tab order (what Tab walks through).
void TabWalk(const TWinControl& parent, std::vector<TWinControl*>& out) {
  // A container comes before its contents. Hidden and disabled controls are included, so callers
  // filter.
  for (TWinControl* c : parent.TabList()) {
    out.push_back(c);
    TabWalk(*c, out);
  }
}

template <class T> T* FirstUsable(const TWinControl& form, const std::function<bool(T&)>& fits) {
  std::vector<TWinControl*> all;
  TabWalk(form, all);
  for (TWinControl* c : all)
    if (auto* t = dynamic_cast<T*>(c); t && t->Showing() && t->EffectivelyEnabled() && fits(*t))
      return t;
  return nullptr;
}

bool PressedByKeys(const TWinControl* c) {
  // A null pointer gives false, so DialogKeyDown can ask without a focused control.
  return dynamic_cast<const TButton*>(c) || dynamic_cast<const TRadioButton*>(c) ||
         dynamic_cast<const TCheckBox*>(c);
}

} // namespace

TButton* TForm::DefaultButton() const {
  return FirstUsable<TButton>(*this, [](TButton& b) { return b.Default(); });
}

TButton* TForm::CancelButton() const {
  return FirstUsable<TButton>(*this, [](TButton& b) { return b.Cancel(); });
}

TWinControl* TForm::MnemonicControl(char letter) const {
  const char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return FirstUsable<TWinControl>(*this, [up](TWinControl& c) {
    return PressedByKeys(&c) && MnemonicOf(c.Caption()) == up;
  });
}

TMemo* TForm::ScrollingText() const {
  if (auto* m = dynamic_cast<TMemo*>(FActiveControl); m && m->Showing()) return m;
  return FirstUsable<TMemo>(*this, [](TMemo& m) {
    return m.ScrollBars() == TScrollStyle::ssVertical || m.ScrollBars() == TScrollStyle::ssBoth;
  });
}

bool TForm::DialogKeyDown(uint16_t key, TShiftState shift) {
  // An active control that cannot take the focus now counts as none.
  TWinControl* focus = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : nullptr;
  const bool typing = dynamic_cast<TEdit*>(focus) || dynamic_cast<TMemo*>(focus);
  switch (key) {
  case vkReturn: {
    // A read-only memo lets Enter through to the default button.
    if (auto* m = dynamic_cast<TMemo*>(focus); m && !m->ReadOnly()) return false; // a new line
    TButton* b = dynamic_cast<TButton*>(focus);
    if (!b) b = DefaultButton();
    if (!b || !b->CanFocus()) return false;
    b->Click();
    return true;
  }
  case vkEscape: {
    TButton* b = CancelButton();
    if (!b) return false;
    b->Click();
    return true;
  }
  case vkTab: {
    std::vector<TWinControl*> all;
    TabWalk(*this, all);
    std::vector<TWinControl*> stops;
    // Of a group of radio buttons, only the chosen one is a stop (any, while none is).
    const auto skipped = [](const TWinControl* c) {
      const auto* r = dynamic_cast<const TRadioButton*>(c);
      // With A, B and C in one parent and B checked, only B remains a stop.
      if (!r || r->Checked() || !r->Parent()) return false;
      for (int32_t i = 0; i < r->Parent()->ControlCount(); ++i)
        if (auto* o = dynamic_cast<const TRadioButton*>(r->Parent()->Controls(i)); o && o->Checked())
          return true;
      return false;
    };
    for (TWinControl* c : all)
      if (c->TabStop() && c->CanFocus() && !skipped(c)) stops.push_back(c);
    if (stops.empty()) return true;
    auto at = std::find(stops.begin(), stops.end(), focus);
    size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
    // With three stops, Tab from 2 gives (2 + 1) % 3 = 0 and Shift+Tab from 0 gives (0 + 3 - 1) %
    // 3 = 2; adding the size first avoids unsigned wraparound. A focus outside the list leads to
    // the first stop in either direction.
    if (at != stops.end()) i = (shift & ssShift) ? (i + stops.size() - 1) % stops.size()
                                                 : (i + 1) % stops.size();
    stops[i]->SetFocus();
    return true;
  }
  case vkSpace:
    if (!PressedByKeys(focus)) return false;
    // The click waits for DialogKeyUp, which checks that the focus has not moved.
    FSpacePressed = focus;
    return true;
  case vkPrior:
  case vkNext: {
    TMemo* m = ScrollingText();
    if (!m) return false;
    m->ScrollPages(key == vkNext ? 1 : -1);
    return true;
  }
  default:
    break;
  }
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  // In a text field a plain letter is text, so Alt is needed there; with Ctrl held the key is left
  // alone.
  if (!letter || (!(shift & ssAlt) && typing) || (shift & ssCtrl)) return false;
  TWinControl* c = MnemonicControl(static_cast<char>(key));
  if (!c) return false;
  c->SetFocus();
  c->Click();
  return true;
}

bool TForm::DialogKeyUp(uint16_t key, TShiftState) {
  if (key != vkSpace) return false;
  TWinControl* pressed = FSpacePressed;
  // Cleared before the click, so one press counts once even if the handler runs another loop. A
  // release after the focus has moved is taken without a click.
  FSpacePressed = nullptr;
  if (!pressed) return false;
  if (pressed == FActiveControl && pressed->CanFocus()) pressed->Click();
  return true;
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

// The form is recorded before OnCreate runs, so the handler already finds it in Forms() and, if it
// is the first, as MainForm().
void TApplication::Created(TForm* form) {
  // Repeated here and in Run, so neither depends on Initialize having been called.
  InstallFormsUiHooks();
  FForms.push_back(form);
  if (!FMainForm) FMainForm = form;
  form->DoCreate();
}

void TApplication::Run() {
  InstallFormsUiHooks();
  FRunning = true;
  // Through Dispatch an ordinary exception from OnShow is reported and the loop still starts. A
  // quit request made during creation leaves the main form unshown.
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
    // The low four bits of Win32 message box flags hold the button set; icon bits such as 0x10 are
    // masked out.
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
    // TDriverFailure is itself a std::exception, so its handler must stand first or the failure
    // would end in an error box.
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
  // Without a title, "C:\x\app.exe" gives "app".
  if (title.empty()) title = ChangeFileExt(ExtractFileName(ExeName()), "");
  MessageBox(e.what(), title, uint32_t{sys::MB_OK} | uint32_t{mbIconError});
}

void TApplication::Reset() {
  // The loop relies on each component leaving the owner's list as it is destroyed. Form
  // destructors clear FForms, FShownOrder and FMainForm through FormDestroyed.
  while (ComponentCount() > 0)
    delete Components(ComponentCount() - 1);
  FTerminated = false;
  FRunning = false;
  OnException = nullptr;
  Backend().ApplicationReset();
  Screen->SetCursor(TCursor::crDefault);
}

void TApplication::FormShown(TForm* form) {
  // Removing first keeps a form in the list once, at its latest position.
  FShownOrder.erase(std::remove(FShownOrder.begin(), FShownOrder.end(), form), FShownOrder.end());
  FShownOrder.push_back(form);
}

void TApplication::FormDestroyed(TForm* form) {
  FShownOrder.erase(std::remove(FShownOrder.begin(), FShownOrder.end(), form), FShownOrder.end());
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
  // No other form takes its place until Created finds the field null and puts the next new form
  // there.
  if (FMainForm == form) FMainForm = nullptr;
}

TForm* TApplication::FrontForm() const {
  // Hidden forms stay in the list: after showing A, B and C and hiding C, B is the front form.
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
