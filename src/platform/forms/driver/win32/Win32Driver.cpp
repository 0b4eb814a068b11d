// The driver of real windows: steps and answers are played from a thread timer of the test
// program, through the window messages a person's mouse and keyboard would cause, on the
// windows the backend made. Nothing here is linked into the product.
#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsDriver.h"
#include "platform/forms/StdCtrls.h"

#include <deque>
#include <memory>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// How long a step may wait for its control, and a run for its end once nothing is queued.
constexpr DWORD kDefaultPatience = 10000;
constexpr UINT kTickMs = 15;
// How long a file or folder box gets to take in a typed path before its button is pressed.
constexpr DWORD kSettleMs = 300;
// The static text of a message box.
constexpr int kMessageTextId = 0xFFFF;
// BFFM_SETSELECTIONA of the folder box: selects a folder by its path.
constexpr UINT kSetSelection = WM_USER + 102;

HWND H(const TWinControl& c) {
  return static_cast<HWND>(c.Handle());
}

// Whether a window is one the backend made for a control (it keeps this property on them).
bool ControlOf(HWND h) {
  return GetPropA(h, "TessalyControl") != nullptr;
}

std::string WindowText(HWND h) {
  const int n = GetWindowTextLengthA(h);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(h, text.data(), n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text.c_str();
}

std::string ClassOf(HWND h) {
  char buf[64] = {0};
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

std::string ControlName(const TControl& c) {
  std::string s = std::string(c.ClassName()) + " " + (c.Name().empty() ? "-" : c.Name());
  if (!c.Caption().empty()) s += " \"" + c.Caption() + "\"";
  return s;
}

std::string ButtonName(int32_t b) {
  switch (b) {
  case IDOK:
    return "OK";
  case IDCANCEL:
    return "Cancel";
  case IDYES:
    return "Yes";
  case IDNO:
    return "No";
  default:
    return Format("%d", b);
  }
}

// The window a control is seen in: its own, or (graphic controls) its parent's.
HWND WindowOf(const TControl& c) {
  if (c.IsWindowed()) return H(static_cast<const TWinControl&>(c));
  return c.Parent() ? H(*c.Parent()) : nullptr;
}

// Enabled up to its top-level window (a modal window in front disables the others).
bool EnabledChain(HWND h) {
  for (; h; h = GetParent(h))
    if (!IsWindowEnabled(h)) return false;
  return true;
}

struct TFoundDialog {
  HWND Window = nullptr;
};

BOOL CALLBACK FindDialogWindow(HWND h, LPARAM l) {
  if (ClassOf(h) == "#32770" && IsWindowVisible(h)) {
    reinterpret_cast<TFoundDialog*>(l)->Window = h;
    return FALSE;
  }
  return TRUE;
}

struct TFoundChild {
  std::string Class;
  HWND Window = nullptr;
};

BOOL CALLBACK FindChildOfClass(HWND h, LPARAM l) {
  auto* f = reinterpret_cast<TFoundChild*>(l);
  if (SameText(ClassOf(h), f->Class) && IsWindowVisible(h)) {
    f->Window = h;
    return FALSE;
  }
  return TRUE;
}

HWND ChildOfClass(HWND parent, const std::string& cls) {
  TFoundChild f{cls};
  EnumChildWindows(parent, FindChildOfClass, reinterpret_cast<LPARAM>(&f));
  return f.Window;
}

void PostCommand(HWND control, WORD code) {
  PostMessageA(GetParent(control), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

void PostMouseClick(HWND h, int32_t x, int32_t y, bool twice) {
  const LPARAM at = MAKELPARAM(x, y);
  PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(h, WM_LBUTTONUP, 0, at);
  if (twice) {
    PostMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(h, WM_LBUTTONUP, 0, at);
  }
}

class TWin32Driver : public TFormsDriver {
public:
  // ---- steps
  void Click(TControl& control) override {
    TControl* c = &control;
    ControlStep("click", control, [c] { ClickNow(*c, false); });
  }

  void DblClick(TControl& control) override {
    TControl* c = &control;
    ControlStep("double-click", control, [c] { ClickNow(*c, true); });
  }

  void Type(TEdit& edit, const std::string& text) override {
    TEdit* e = &edit;
    ControlStep("type \"" + text + "\" into", edit, [e, text] {
      SetFocus(H(*e));
      // What a person's typing ends in: the window's text replaced and the change reported.
      SendMessageA(H(*e), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    });
  }

  void Pick(TRadioButton& radio) override {
    TRadioButton* r = &radio;
    ControlStep("pick", radio, [r] { PostMessageA(H(*r), BM_CLICK, 0, 0); });
  }

  void Pick(TCheckBox& box, bool checked) override {
    TCheckBox* b = &box;
    ControlStep(checked ? "tick" : "clear", box, [b, checked] {
      const bool shown = SendMessageA(H(*b), BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (shown != checked) PostMessageA(H(*b), BM_CLICK, 0, 0);
    });
  }

  void SelectDrive(TDriveComboBox& drives, char drive) override {
    TDriveComboBox* c = &drives;
    ControlStep(Format("choose drive %c: in", drive), drives, [c, drive] {
      const char up = (drive >= 'a' && drive <= 'z') ? static_cast<char>(drive - 32) : drive;
      const std::string prefix = std::string(1, static_cast<char>(up - 'A' + 'a')) + ":";
      HWND h = H(*c);
      const int32_t n = static_cast<int32_t>(SendMessageA(h, CB_GETCOUNT, 0, 0));
      for (int32_t i = 0; i < n; ++i) {
        char row[300] = {0};
        if (SendMessageA(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 300) continue;
        SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
        if (std::string(row).compare(0, 2, prefix) == 0) {
          SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
          PostCommand(h, CBN_SELCHANGE);
          return;
        }
      }
      throw TDriverFailure(Format("drive %c: is not in the drive list", up));
    });
  }

  void OpenFolder(TDirectoryListBox& folders, const std::string& path) override {
    TDirectoryListBox* c = &folders;
    ControlStep("open folder \"" + path + "\" in", folders, [c, path] {
      HWND h = H(*c);
      const int32_t rows = static_cast<int32_t>(SendMessageA(h, LB_GETCOUNT, 0, 0));
      for (int32_t i = 0; i < c->Count() && i < rows; ++i) {
        if (!SameText(c->RowPath(i), path)) continue;
        SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        PostCommand(h, LBN_DBLCLK);
        return;
      }
      throw TDriverFailure("folder list shows no row for \"" + path + "\"");
    });
  }

  // A key goes where a person's key goes: to the window with the focus when it happens. A
  // press and its release are two steps, so that the release finds the focus where the
  // press left it (on another page, if the press switched pages).
  void Key(uint16_t key, TShiftState shift) override {
    KeyDown(key, shift);
    KeyUp(key, shift);
  }
  void KeyDown(uint16_t key, TShiftState shift) override { KeyStep(key, shift, true); }
  void KeyUp(uint16_t key, TShiftState shift) override { KeyStep(key, shift, false); }

  void Tick(uint32_t ms) override {
    auto since = std::make_shared<DWORD>(0);
    TStep s;
    s.Description = Format("wait %u ms", ms);
    s.Ready = [since, ms] {
      if (*since == 0) *since = GetTickCount() | 1;
      return GetTickCount() - *since >= ms;
    };
    s.Action = [] {};
    s.Extra = ms;
    FSteps.push_back(std::move(s));
  }

  void Do(const std::string& description, std::function<void()> action,
          std::function<bool()> ready) override {
    TStep s;
    s.Description = description;
    s.Action = std::move(action);
    s.Ready = std::move(ready);
    FSteps.push_back(std::move(s));
  }

  // ---- answers
  void AnswerMessage(int32_t button) override { FAnswers.push_back({"message", button, {}}); }
  void AnswerConfirm(int32_t result) override { FAnswers.push_back({"confirm", result, {}}); }
  void AnswerInput(bool ok, const std::string& text) override {
    FAnswers.push_back({"input", ok ? IDOK : IDCANCEL, text});
  }
  void AnswerFile(const std::string& path) override {
    FAnswers.push_back({"file", path.empty() ? IDCANCEL : IDOK, path});
  }
  void AnswerFolder(const std::string& path) override {
    FAnswers.push_back({"folder", path.empty() ? IDCANCEL : IDOK, path});
  }
  void AnswerKey(uint16_t key, const std::string& typed) override {
    TAnswer a{"key", 0, typed};
    a.Key = key;
    FAnswers.push_back(a);
  }

  // ---- running
  void Run() override {
    Start();
    Application->Run();
    Finish();
  }

  void SetPatience(uint32_t ms) override { FPatience = ms; }

  void Play() override {
    Start();
    if (!Application->Terminated())
      Backend().RunLoop([this] { return !FFailure.empty() || (FSteps.empty() && !FInFlight); },
                        nullptr);
    Finish();
  }

  // ---- what the screen shows
  TShownControl Read(const TControl& control) override {
    TShownControl shown;
    HWND h = WindowOf(control);
    if (!h || !IsWindow(h)) return shown;
    shown.Exists = true;
    const bool windowed = control.IsWindowed();
    shown.Visible = IsWindowVisible(h) && (windowed || control.Visible());
    HWND root = GetAncestor(h, GA_ROOT);
    // A form behind a modal one is disabled as a whole: so is everything on it.
    shown.Enabled = (windowed || control.Enabled()) && EnabledChain(h);
    if (!windowed) {
      shown.Text = control.ShownText();
      shown.Left = control.Left();
      shown.Top = control.Top();
      shown.Width = control.Width();
      shown.Height = control.Height();
      return shown;
    }
    const std::string cls = ClassOf(h);
    if (SameText(cls, "ListBox")) {
      const LRESULT sel = SendMessageA(h, LB_GETCURSEL, 0, 0);
      if (sel >= 0) {
        std::string row(static_cast<size_t>(SendMessageA(h, LB_GETTEXTLEN, sel, 0)) + 1, '\0');
        SendMessageA(h, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(row.data()));
        shown.Text = row.c_str();
      }
    } else {
      shown.Text = WindowText(h);
    }
    if (SameText(cls, "Button")) {
      // "&x" is drawn as an underlined x.
      std::string seen;
      for (size_t i = 0; i < shown.Text.size(); ++i) {
        if (shown.Text[i] == '&' && i + 1 < shown.Text.size()) ++i;
        else if (shown.Text[i] == '&') continue;
        seen += shown.Text[i];
      }
      shown.Text = seen;
    }
    if (SameText(cls, "Button")) shown.Checked = SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
    shown.Focused = GetFocus() == h;
    if (SameText(cls, "Edit")) {
      // What the field shows of a password: its stars, not the text the window holds.
      if (const auto star = static_cast<char>(SendMessageA(h, EM_GETPASSWORDCHAR, 0, 0)); star)
        shown.Text.assign(shown.Text.size(), star);
      if (GetWindowLongA(h, GWL_STYLE) & ES_MULTILINE)
        shown.TopLine = static_cast<int32_t>(SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    RECT r;
    GetWindowRect(h, &r);
    if (h == root) {
      shown.Left = r.left;
      shown.Top = r.top;
      GetClientRect(h, &r);
      shown.Width = r.right;
      shown.Height = r.bottom;
    } else {
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
      shown.Left = r.left;
      shown.Top = r.top;
      shown.Width = r.right - r.left;
      // A drop-down list's window includes its dropped list; what shows is the field.
      shown.Height = SameText(cls, "ComboBox") ? control.Height() : r.bottom - r.top;
    }
    return shown;
  }

  TColor Pixel(const TControl& control, int32_t x, int32_t y) override {
    HWND h = WindowOf(control);
    if (!h || !IsWindowVisible(h)) return clNone;
    POINT p{x, y};
    if (!control.IsWindowed()) {
      p.x += control.Left();
      p.y += control.Top();
    }
    ClientToScreen(h, &p);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
  }

  // ---- what happened
  const std::vector<TDialogRecord>& Dialogs() const override { return FDialogs; }
  size_t PendingSteps() const override { return FSteps.size(); }
  size_t PendingAnswers() const override { return FAnswers.size(); }
  const std::vector<std::string>& Log() const override { return FLog; }
  uint64_t Now() const override { return GetTickCount() - FStart; }

  void Reset() override {
    Stop();
    FSteps.clear();
    FAnswers.clear();
    FDialogs.clear();
    FLog.clear();
    FFailure.clear();
    FInFlight = false;
    FPressLater = nullptr;
    FPatience = kDefaultPatience;
    FStart = GetTickCount();
  }

  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);

private:
  struct TStep {
    std::string Description;
    std::function<void()> Action;
    std::function<bool()> Ready;
    std::function<std::string()> Why;
    DWORD Extra = 0; // waiting time of its own, beyond the patience
  };
  struct TAnswer {
    std::string Kind;
    int32_t Button = 0;
    std::string Text;
    uint16_t Key = 0; // answered by this key ("key")
  };

  static std::string KeyName(uint16_t key, TShiftState shift) {
    std::string name = key >= 'A' && key <= 'Z' ? std::string(1, static_cast<char>(key))
                       : key == VK_RETURN       ? "Enter"
                       : key == VK_ESCAPE       ? "Escape"
                       : key == VK_SPACE        ? "Space"
                       : key == VK_TAB          ? "Tab"
                       : key == VK_PRIOR        ? "PAGE UP"
                       : key == VK_NEXT         ? "PAGE DOWN"
                                                : Format("key %u", key);
    return (shift & ssAlt) ? "Alt+" + name : name;
  }

  // The key message as the keyboard makes it: Alt held makes it a system key.
  static void PostKey(HWND to, uint16_t key, TShiftState shift, bool down) {
    const UINT scan = MapVirtualKeyA(key, 0 /* MAPVK_VK_TO_VSC */);
    LPARAM l = 1 | static_cast<LPARAM>(scan) << 16;
    if (shift & ssAlt) l |= LPARAM{1} << 29;
    if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    const UINT msg = (shift & ssAlt) ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP)
                                     : (down ? WM_KEYDOWN : WM_KEYUP);
    PostMessageA(to, msg, key, l);
  }

  // The window a key goes to: the focus if it is on a window of ours, else the form in front.
  static HWND KeyWindow() {
    HWND focus = GetFocus();
    if (focus && ControlOf(focus)) return focus;
    TForm* f = Screen->ActiveForm();
    return f && f->Handle() ? H(*f) : nullptr;
  }

  void KeyStep(uint16_t key, TShiftState shift, bool down) {
    TStep s;
    s.Description = std::string(down ? "hold down " : "release ") + KeyName(key, shift);
    // A press waits for a window to take it; a release goes wherever the focus is then,
    // nowhere when the press closed the last window.
    if (down) {
      s.Ready = [] { HWND h = KeyWindow(); return h && IsWindowVisible(h) && EnabledChain(h); };
      s.Why = [] { return std::string("no window of ours has the focus or is in front"); };
    }
    s.Action = [key, shift, down] {
      if (HWND h = KeyWindow()) PostKey(h, key, shift, down);
    };
    FSteps.push_back(std::move(s));
  }

  static bool Reachable(const TControl& c, std::string* why) {
    HWND h = WindowOf(c);
    if (!h || !IsWindowVisible(h) || !c.Visible()) {
      if (why) *why = ControlName(c) + " is not shown";
      return false;
    }
    if (!EnabledChain(h) || !c.Enabled()) {
      if (why) *why = ControlName(c) + " is disabled, or a window in front keeps it from input";
      return false;
    }
    return true;
  }

  static void ClickNow(TControl& c, bool twice) {
    if (!c.IsWindowed()) {
      // A graphic control is clicked on its parent's window, at its middle.
      PostMouseClick(WindowOf(c), c.Left() + c.Width() / 2, c.Top() + c.Height() / 2, twice);
      return;
    }
    HWND h = H(static_cast<TWinControl&>(c));
    if (SameText(ClassOf(h), "Button") && !twice)
      PostMessageA(h, BM_CLICK, 0, 0);
    else
      PostMouseClick(h, c.Width() / 2, c.Height() / 2, twice);
  }

  void ControlStep(const std::string& what, TControl& control, std::function<void()> action) {
    TControl* c = &control;
    TStep s;
    s.Description = what + " " + ControlName(control);
    s.Action = std::move(action);
    s.Ready = [c] { return Reachable(*c, nullptr); };
    s.Why = [c] {
      std::string why;
      Reachable(*c, &why);
      return why;
    };
    FSteps.push_back(std::move(s));
  }

  void Start() {
    FFailure.clear();
    FInFlight = false;
    FWaitingSince = GetTickCount();
    if (!FTimer) FTimer = SetTimer(nullptr, 0, kTickMs, TimerProc);
  }

  void Stop() {
    if (FTimer) KillTimer(nullptr, FTimer);
    FTimer = 0;
  }

  void Finish() {
    Stop();
    if (!FFailure.empty()) {
      const std::string failure = FFailure;
      FFailure.clear();
      throw TDriverFailure(failure);
    }
  }

  void Fail(const std::string& why) {
    if (FFailure.empty()) FFailure = why;
    FSteps.clear();
    Application->Terminate();
  }

  // One look at the screen: a dialog to answer, else the next step if it can run (given
  // back to be run once this look is over, so that its own loops can be driven too).
  void Tick(std::function<void()>& run) {
    if (!FFailure.empty()) return;
    FInFlight = false;
    if (AnswerDialogShown()) return;
    const DWORD now = GetTickCount();
    if (FSteps.empty()) {
      TForm* front = Screen->ActiveForm();
      if (front && front->Modal() && now - FWaitingSince > FPatience)
        Fail("modal form \"" + front->Caption() + "\" waits for input, but no step is queued");
      else if (Application->Running() && now - FWaitingSince > FPatience)
        Fail("the run goes on with no step queued and no quit request");
      return;
    }
    TStep& front = FSteps.front();
    if (front.Ready && !front.Ready()) {
      if (now - FWaitingSince > FPatience + front.Extra)
        Fail("step cannot run: " + front.Description +
             (front.Why ? " (" + front.Why() + ")" : std::string()));
      return;
    }
    TStep step = std::move(front);
    FSteps.pop_front();
    FLog.push_back(step.Description);
    FWaitingSince = now;
    FInFlight = true;
    run = std::move(step.Action);
  }

  bool AnswerDialogShown() {
    TFoundDialog found;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&found));
    if (found.Window && found.Window == FPressLater) {
      // The box was given its answer; the button follows once the box has taken it in.
      if (GetTickCount() - FPressAt >= kSettleMs) {
        // Selected once more: the box may have made its own first choice in between.
        if (!FSelectLater.empty())
          SendMessageA(FPressLater, kSetSelection, TRUE,
                       reinterpret_cast<LPARAM>(FSelectLater.c_str()));
        PressButton(FPressLater, FPressButton);
        FPressLater = nullptr;
      }
      return true;
    }
    if (found.Window) {
      AnswerBox(found.Window);
      return true;
    }
    TForm* front = Screen->ActiveForm();
    if (front && front->Modal() && front->Owner() == nullptr && front->Name() == "InputBox") {
      AnswerInputForm(*front);
      return true;
    }
    return false;
  }

  // Takes the next answer for a dialog of this kind; records the dialog either way.
  bool TakeAnswer(TDialogRecord& rec, TAnswer& answer) {
    const std::string shown = rec.Kind + " box \"" + rec.Caption + "\": " + rec.Text;
    if (FAnswers.empty()) {
      FDialogs.push_back(rec);
      Fail("unanswered " + shown);
      return false;
    }
    answer = FAnswers.front();
    // A message box and the confirmation box are the same kind of window here.
    const bool boxes = (answer.Kind == "message" || answer.Kind == "confirm") &&
                       (rec.Kind == "message" || rec.Kind == "confirm");
    const bool byKey = answer.Kind == "key" && rec.Kind != "file" && rec.Kind != "folder";
    if (!boxes && !byKey && answer.Kind != rec.Kind) {
      FDialogs.push_back(rec);
      Fail(shown + " appeared, but the next answer is for a " + answer.Kind + " box");
      return false;
    }
    if (answer.Kind != "key") rec.Kind = answer.Kind;
    FAnswers.pop_front();
    return true;
  }

  void AnswerBox(HWND dlg) {
    TDialogRecord rec;
    rec.Caption = WindowText(dlg);
    rec.Owned = GetWindow(dlg, GW_OWNER) != nullptr;
    HWND text = GetDlgItem(dlg, kMessageTextId);
    rec.Kind = text ? "message" : ChildOfClass(dlg, "SysTreeView32") ? "folder" : "file";
    if (text) rec.Text = WindowText(text);
    TAnswer a;
    if (!TakeAnswer(rec, a)) {
      CloseBox(dlg);
      return;
    }
    if (a.Key != 0) {
      // The key goes to the box's focused button, as a person's key would.
      HWND focus = GetFocus();
      HWND to = focus && GetAncestor(focus, GA_ROOT) == dlg ? focus : dlg;
      rec.Answer = KeyName(a.Key, 0);
      FDialogs.push_back(rec);
      PostKey(to, a.Key, 0, true);
      PostKey(to, a.Key, 0, false);
      return;
    }
    if (rec.Kind == "message" || rec.Kind == "confirm") {
      if (!GetDlgItem(dlg, a.Button)) {
        FDialogs.push_back(rec);
        Fail(rec.Kind + " box \"" + rec.Caption + "\": " + rec.Text + " has no button " +
             ButtonName(a.Button));
        CloseBox(dlg);
        return;
      }
      rec.Answer = ButtonName(a.Button);
      FDialogs.push_back(rec);
      PressButton(dlg, a.Button);
      return;
    }
    // File and folder boxes: the path is typed into the box's name field and confirmed.
    if (a.Button == IDOK) {
      HWND field = ChildOfClass(dlg, "Edit");
      if (!field) {
        FDialogs.push_back(rec);
        Fail(rec.Kind + " box \"" + rec.Caption + "\" has no field to type the path into");
        CloseBox(dlg);
        return;
      }
      SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.Text.c_str()));
      // The folder box takes the folder selected in its tree, not the typed text.
      if (rec.Kind == "folder")
        SendMessageA(dlg, kSetSelection, TRUE, reinterpret_cast<LPARAM>(a.Text.c_str()));
      rec.Answer = a.Text;
    } else {
      rec.Answer = "Cancel";
    }
    FDialogs.push_back(rec);
    FPressLater = dlg;
    FPressButton = a.Button;
    FSelectLater = rec.Kind == "folder" && a.Button == IDOK ? a.Text : std::string();
    FPressAt = GetTickCount();
  }

  static void PressButton(HWND dlg, int32_t button) {
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, button)));
  }

  static void CloseBox(HWND dlg) { PressButton(dlg, GetDlgItem(dlg, IDCANCEL) ? IDCANCEL : IDOK); }

  // The library's own input box: a small modal form with a prompt, an edit and two buttons.
  void AnswerInputForm(TForm& form) {
    TDialogRecord rec;
    rec.Kind = "input";
    rec.Caption = form.Caption();
    TEdit* edit = nullptr;
    TButton *ok = nullptr, *cancel = nullptr;
    for (int32_t i = 0; i < form.ComponentCount(); ++i) {
      TComponent* c = form.Components(i);
      if (auto* l = dynamic_cast<TLabel*>(c)) rec.Text = l->Caption();
      if (auto* e = dynamic_cast<TEdit*>(c)) edit = e;
      if (auto* b = dynamic_cast<TButton*>(c)) (b->ModalResult() == mrOk ? ok : cancel) = b;
    }
    if (!edit || !ok || !cancel || !edit->Handle()) return; // not built up yet
    rec.Masked = (GetWindowLongA(H(*edit), GWL_STYLE) & ES_PASSWORD) != 0;
    TAnswer a;
    if (!TakeAnswer(rec, a)) {
      PostMessageA(H(*cancel), BM_CLICK, 0, 0);
      return;
    }
    if (a.Key != 0) {
      // Typed into the field, then the key pressed there.
      SendMessageA(H(*edit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.Text.c_str()));
      SetFocus(H(*edit));
      rec.Answer = a.Key == VK_RETURN ? a.Text : KeyName(a.Key, 0);
      FDialogs.push_back(rec);
      PostKey(H(*edit), a.Key, 0, true);
      PostKey(H(*edit), a.Key, 0, false);
      return;
    }
    if (a.Button == IDOK) {
      SendMessageA(H(*edit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.Text.c_str()));
      rec.Answer = a.Text;
    } else {
      rec.Answer = "Cancel";
    }
    FDialogs.push_back(rec);
    PostMessageA(H(a.Button == IDOK ? *ok : *cancel), BM_CLICK, 0, 0);
  }

  std::deque<TStep> FSteps;
  std::deque<TAnswer> FAnswers;
  std::vector<TDialogRecord> FDialogs;
  std::vector<std::string> FLog;
  std::string FFailure;
  DWORD FStart = GetTickCount();
  DWORD FWaitingSince = 0;
  DWORD FPatience = kDefaultPatience;
  UINT_PTR FTimer = 0;
  HWND FPressLater = nullptr;
  int32_t FPressButton = 0;
  std::string FSelectLater;
  DWORD FPressAt = 0;
  bool FInFlight = false;
  bool FBusy = false;
};

TWin32Driver& TheDriver() {
  static TWin32Driver d;
  return d;
}

// Runs from whatever loop is pumping (the application's, a modal form's, a message box's).
// No exception may unwind through the system's frames.
void CALLBACK TWin32Driver::TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  TWin32Driver& d = TheDriver();
  if (d.FBusy) return;
  d.FBusy = true;
  std::function<void()> run;
  try {
    d.Tick(run);
  } catch (const std::exception& e) {
    d.Fail(e.what());
  } catch (...) {
    d.Fail("unknown exception while looking at the screen");
  }
  d.FBusy = false;
  if (!run) return;
  try {
    Application->Dispatch(run);
  } catch (const std::exception& e) {
    d.Fail(e.what());
  } catch (...) {
    d.Fail("unknown exception in a step");
  }
}

} // namespace

TFormsDriver& FormsDriver() {
  return TheDriver();
}
