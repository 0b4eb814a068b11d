// The Win32 backend: real windows for forms and windowed controls, graphic controls
// painted by their parent window, the real message loop, timers and standard dialogs.
#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/PixelCanvas.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/win32/Win32Gdi.h"

#include <algorithm>
#include <map>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

namespace {

const char* const kFormClass = "TessalyForm";
const char* const kContainerClass = "TessalyContainer";
const char* const kAppClass = "TessalyApplication";

COLORREF Ref(TColor c) {
  return static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF);
}
HWND H(const TWinControl& c) {
  return static_cast<HWND>(c.Handle());
}
// A window leads to its control through a property of our own name: windows that are not
// ours (message boxes, the input method's window) keep their own data in the user data
// slot, which must never be taken for a control.
const char* const kControlProp = "TessalyControl";

TControl* ControlOf(HWND h) {
  return h ? static_cast<TControl*>(GetPropA(h, kControlProp)) : nullptr;
}

// How the content of a kind of window is kept in step, and what it reports.
enum class TSync : uint8_t { None, Check, Text, ListRows, ComboRows };
enum class TNotify : uint8_t { None, Clicks, TextEdits, RowOpens, RowChoices };

// One row per kind of window (in the order of TWindowKind): the system class and styles,
// how content is synchronised, what the window reports, and how it is drawn.
struct TKindRow {
  const char* Class;
  DWORD Style, ExStyle;
  TSync Sync;
  TNotify Notify;
  bool ShowsText;       // the window's text is the described text
  bool Field;           // drawn in its own colour (else on its parent's background)
  bool Editable;        // takes ES_READONLY (and, multi-line, ES_AUTOHSCROLL without wrapping)
  bool OwnTabStop;      // a tab stop as the control says (containers)
  bool ReadOnlyInPlace; // a change of ReadOnly is applied to the live window
};

const TKindRow kKinds[] = {
    // Container
    {kContainerClass, 0, WS_EX_CONTROLPARENT, TSync::None, TNotify::None, true, false, false, true,
     false},
    // GroupBox
    {kContainerClass, 0, WS_EX_CONTROLPARENT, TSync::None, TNotify::None, true, false, false, true,
     false},
    // PushButton
    {"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, TSync::None, TNotify::Clicks, true, false, false,
     false, false},
    // RadioButton
    {"BUTTON", WS_TABSTOP | BS_RADIOBUTTON, 0, TSync::Check, TNotify::Clicks, true, false, false,
     false, false},
    // CheckBox
    {"BUTTON", WS_TABSTOP | BS_CHECKBOX, 0, TSync::Check, TNotify::Clicks, true, false, false,
     false, false},
    // Edit
    {"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, TSync::None, TNotify::TextEdits, true,
     true, true, false, true},
    // Memo
    {"EDIT", WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE,
     TSync::Text, TNotify::None, true, true, true, false, false},
    // FolderList
    {"LISTBOX",
     WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
         LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, TSync::ListRows, TNotify::RowOpens, false, true, false, false, false},
    // DriveList
    {"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, TSync::ComboRows,
     TNotify::RowChoices, false, true, false, false, false},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == static_cast<size_t>(TWindowKind::DriveList) + 1,
              "one row per kind of window");

TWindowDescription DescriptionOf(const TWinControl& c) {
  TWindowDescription desc;
  c.DescribeWindow(desc);
  return desc;
}

const TKindRow& RowOf(const TWindowDescription& desc) {
  return kKinds[static_cast<size_t>(desc.Kind)];
}

// The colour a container shows behind its controls: a group box shows its parent's.
TColor BackgroundOf(const TWinControl& c) {
  if (DescriptionOf(c).Kind == TWindowKind::GroupBox && c.Parent())
    return BackgroundOf(*c.Parent());
  return c.Color();
}

LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// A window about to be destroyed no longer leads to its control.
BOOL CALLBACK ForgetWindow(HWND h, LPARAM) {
  RemovePropA(h, kControlProp);
  return TRUE;
}

class TWin32Backend : public TFormsBackend {
public:
  TWin32Backend() {
    // Under the programs' manifest the buttons, edits, lists and combo boxes are the
    // common controls 6 versions (visual styles): load and register them.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hIcon = LoadIconA(wc.hInstance, "MAINICON");
    if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpszClassName = kFormClass;
    RegisterClassA(&wc);
    wc.lpszClassName = kContainerClass;
    wc.hIcon = nullptr;
    RegisterClassA(&wc);
    wc.style = 0;
    wc.lpszClassName = kAppClass;
    RegisterClassA(&wc);
  }

  HWND AppWindow() {
    if (!FApp)
      FApp = CreateWindowExA(WS_EX_TOOLWINDOW, kAppClass, Application->Title().c_str(), WS_POPUP, 0,
                             0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return FApp;
  }

  // ---- windows of controls

  static constexpr int32_t kRowHeight = 16; // of the folder list and the drive list

  // A mouse message's point in units of the window's client area.
  POINT Units(HWND h, LPARAM l) {
    const int32_t dpi = Dpi(h);
    return POINT{Win32Unscale(static_cast<int16_t>(LOWORD(l)), dpi),
                 Win32Unscale(static_cast<int16_t>(HIWORD(l)), dpi)};
  }

  // The windows in a control placed, lettered and measured again for their form's DPI.
  void Relayout(TWinControl& c) {
    for (int32_t i = 0; i < c.ControlCount(); ++i) {
      auto* w = dynamic_cast<TWinControl*>(c.Controls(i));
      if (!w || !w->Handle()) continue;
      HWND h = H(*w);
      const int32_t dpi = Dpi(h);
      const TWindowDescription desc = DescriptionOf(*w);
      const int32_t height = desc.DropDownHeight > 0 ? desc.DropDownHeight : w->Height();
      MoveWindow(h, S(w->Left(), dpi), S(w->Top(), dpi), S(w->Width(), dpi), S(height, dpi),
                 FALSE);
      SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font(w->Font(), dpi)), FALSE);
      if (RowOf(desc).Sync == TSync::ComboRows)
        SendMessageA(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), S(kRowHeight, dpi));
      if (RowOf(desc).Sync == TSync::ListRows)
        SendMessageA(h, LB_SETITEMHEIGHT, 0, S(kRowHeight, dpi));
      Relayout(*w);
    }
  }

  static void FormStyles(const TForm& f, DWORD& style, DWORD& ex) {
    const TBorderIcons icons = f.BorderIcons();
    ex = WS_EX_CONTROLPARENT;
    style = WS_CLIPCHILDREN;
    switch (f.BorderStyle()) {
    case TFormBorderStyle::bsNone:
      style |= WS_POPUP;
      break;
    case TFormBorderStyle::bsDialog:
      style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
      ex |= WS_EX_DLGMODALFRAME;
      if (icons & biSystemMenu) style |= WS_SYSMENU;
      break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsSizeable:
      style |= WS_OVERLAPPED | WS_CAPTION |
               (f.BorderStyle() == TFormBorderStyle::bsSizeable ? WS_THICKFRAME : WS_BORDER);
      if (icons & biSystemMenu) {
        style |= WS_SYSMENU;
        if (icons & biMinimize) style |= WS_MINIMIZEBOX;
        if (icons & biMaximize) style |= WS_MAXIMIZEBOX;
      }
      break;
    }
    if (f.FormStyle() == TFormStyle::fsStayOnTop) ex |= WS_EX_TOPMOST;
  }

  // ---- screen scaling

  // The DPI a window and the windows in it are laid out for: the one its form last moved
  // to (WM_DPICHANGED), else the form window's own.
  int32_t Dpi(HWND h) {
    HWND root = h ? GetAncestor(h, GA_ROOT) : nullptr;
    if (!root) return Win32SystemDpi();
    const auto it = FDpi.find(root);
    return it != FDpi.end() ? it->second : Win32WindowDpi(root);
  }
  static int32_t S(int32_t units, int32_t dpi) { return Win32Scale(units, dpi); }

  // The frame of a form around its client area at a DPI: AdjustWindowRectExForDpi where
  // the system has it (Windows 10 1607 and later; looked up at run time for Windows 7).
  static void AdjustFrame(RECT& r, DWORD style, DWORD ex, int32_t dpi) {
    using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = [] {
      HMODULE user = GetModuleHandleA("user32.dll");
      return user ? reinterpret_cast<TAdjust>(reinterpret_cast<void (*)()>(
                        GetProcAddress(user, "AdjustWindowRectExForDpi")))
                  : nullptr;
    }();
    if (!adjust || !adjust(&r, style, FALSE, ex, static_cast<UINT>(dpi)))
      AdjustWindowRectEx(&r, style, FALSE, ex);
  }

  // Window rectangle of a form from its client size and position, at a DPI.
  static RECT FormRect(const TForm& f, int32_t dpi) {
    DWORD style, ex;
    FormStyles(f, style, ex);
    RECT r{0, 0, S(f.ClientWidth(), dpi), S(f.ClientHeight(), dpi)};
    AdjustFrame(r, style, ex, dpi);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t x = S(f.Left(), dpi), y = S(f.Top(), dpi);
    if (f.Position() == TPosition::poScreenCenter) {
      x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    return RECT{x, y, x + w, y + h};
  }

  void CreateHandle(TWinControl& c) {
    if (c.Handle()) return;
    TForm* form = dynamic_cast<TForm*>(&c);
    HWND parent = nullptr;
    if (!form) {
      if (!c.Parent() || !c.Parent()->Handle()) return;
      parent = H(*c.Parent());
    }
    const char* cls = kContainerClass;
    DWORD style = 0, ex = 0;
    std::string text = c.Caption();
    int32_t height = c.Height();
    if (form) {
      cls = kFormClass;
      FormStyles(*form, style, ex);
    } else {
      const TWindowDescription desc = DescriptionOf(c);
      const TKindRow& row = RowOf(desc);
      cls = row.Class;
      style = WS_CHILD | WS_CLIPSIBLINGS | row.Style;
      ex = row.ExStyle;
      if (desc.DefaultButton) style |= BS_DEFPUSHBUTTON;
      if (row.Editable && desc.ReadOnly) style |= ES_READONLY;
      if (desc.Kind == TWindowKind::Edit && desc.PasswordChar) style |= ES_PASSWORD;
      if (row.Editable && (row.Style & ES_MULTILINE) && !desc.WordWrap) style |= ES_AUTOHSCROLL;
      if (desc.VScroll) style |= WS_VSCROLL;
      if (desc.HScroll) style |= WS_HSCROLL;
      if (row.OwnTabStop && c.TabStop()) style |= WS_TABSTOP;
      text = row.ShowsText ? desc.Text : std::string();
      if (desc.DropDownHeight > 0) height = desc.DropDownHeight;
      if (c.Visible()) style |= WS_VISIBLE;
    }
    if (!c.Enabled()) style |= WS_DISABLED;
    HWND h;
    const int32_t dpi = form ? Win32SystemDpi() : Dpi(parent);
    if (form) {
      const RECT r = FormRect(*form, dpi);
      h = CreateWindowExA(ex, cls, text.c_str(), style, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, AppWindow(), nullptr, GetModuleHandleA(nullptr),
                          nullptr);
    } else {
      h = CreateWindowExA(ex, cls, text.c_str(), style, S(c.Left(), dpi), S(c.Top(), dpi),
                          S(c.Width(), dpi), S(height, dpi),
                          parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(++FNextId)),
                          GetModuleHandleA(nullptr), nullptr);
    }
    if (!h) return;
    SetPropA(h, kControlProp, static_cast<TControl*>(&c));
    c.SetHandle(h);
    // A form's window may be on a screen of another DPI than the one it was made for.
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font(c.Font(), Dpi(h))), FALSE);
    if (!form && RowOf(DescriptionOf(c)).Sync == TSync::ComboRows)
      SendMessageA(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), S(kRowHeight, dpi));
    if (!form)
      if (const TWindowDescription desc = DescriptionOf(c);
          desc.Kind == TWindowKind::Edit && desc.PasswordChar)
        SendMessageA(h, EM_SETPASSWORDCHAR, static_cast<unsigned char>(desc.PasswordChar), 0);
    SyncContent(c);
    for (TWinControl* child : c.TabList())
      CreateHandle(*child);
  }

  void SyncContent(TControl& c) {
    auto* w = dynamic_cast<TWinControl*>(&c);
    if (!w || !w->Handle()) return;
    HWND h = H(*w);
    if (dynamic_cast<TForm*>(w)) return;
    const TWindowDescription desc = DescriptionOf(*w);
    FSyncing = true;
    switch (RowOf(desc).Sync) {
    case TSync::None:
      break;
    case TSync::Check:
      SendMessageA(h, BM_SETCHECK, desc.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case TSync::Text:
      SetWindowTextA(h, desc.Text.c_str());
      break;
    case TSync::ListRows:
      SendMessageA(h, WM_SETREDRAW, FALSE, 0);
      SendMessageA(h, LB_RESETCONTENT, 0, 0);
      for (const std::string& row : desc.Rows)
        SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
      SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(desc.RowIndex), 0);
      SendMessageA(h, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(h, nullptr, TRUE);
      break;
    case TSync::ComboRows:
      SendMessageA(h, CB_RESETCONTENT, 0, 0);
      for (const std::string& row : desc.Rows)
        SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
      SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(desc.RowIndex), 0);
      break;
    }
    FSyncing = false;
  }

  // Forgets the windows of a control and everything in it (before they are destroyed).
  static void Detach(TWinControl& c) {
    if (HWND h = H(c); h && IsWindow(h)) RemovePropA(h, kControlProp);
    c.SetHandle(nullptr);
    for (int32_t i = 0; i < c.ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(c.Controls(i))) Detach(*w);
  }

  void Recreate(TWinControl& c) {
    HWND h = H(c);
    if (!h) return;
    Detach(c);
    FDpi.erase(h);
    EnumChildWindows(h, ForgetWindow, 0);
    DestroyWindow(h);
    CreateHandle(c);
    if (auto* f = dynamic_cast<TForm*>(&c); f && f->Visible()) ShowForm(*f);
  }

  void ControlChanged(TControl& c, TControlChange what) override {
    if (FSyncing) return;
    auto* w = dynamic_cast<TWinControl*>(&c);
    if (!w) {
      Invalidate(c);
      return;
    }
    HWND h = H(*w);
    if (!h) {
      if (what == TControlChange::Style) CreateHandle(*w);
      return;
    }
    auto* form = dynamic_cast<TForm*>(w);
    switch (what) {
    case TControlChange::Bounds:
      if (form) {
        if (form->WindowState() != TWindowState::wsMaximized) {
          const RECT r = FormRect(*form, Dpi(h));
          SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
      } else {
        const int32_t drop = DescriptionOf(*w).DropDownHeight;
        const int32_t height = drop > 0 ? drop : w->Height();
        const int32_t dpi = Dpi(h);
        MoveWindow(h, S(w->Left(), dpi), S(w->Top(), dpi), S(w->Width(), dpi), S(height, dpi),
                   TRUE);
      }
      break;
    case TControlChange::Text:
      SetWindowTextA(h, w->Caption().c_str());
      // The whole window is drawn again: a container draws its caption itself, and a
      // shorter text must not leave the end of the longer one behind.
      InvalidateRect(h, nullptr, TRUE);
      break;
    case TControlChange::Visible:
      if (!form) ShowWindow(h, w->Visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case TControlChange::Enabled:
      EnableWindow(h, w->Enabled());
      break;
    case TControlChange::Font:
      SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font(w->Font(), Dpi(h))), TRUE);
      InvalidateRect(h, nullptr, TRUE);
      break;
    case TControlChange::Color:
      InvalidateRect(h, nullptr, TRUE);
      break;
    case TControlChange::Style:
      if (form) {
        if (form->Visible())
          ShowForm(*form);
        else
          Recreate(*w);
      } else if (const TWindowDescription desc = DescriptionOf(*w); RowOf(desc).ReadOnlyInPlace) {
        SendMessageA(h, EM_SETREADONLY, desc.ReadOnly, 0);
        SendMessageA(h, EM_SETPASSWORDCHAR, static_cast<unsigned char>(desc.PasswordChar), 0);
        InvalidateRect(h, nullptr, TRUE);
      } else {
        Recreate(*w);
      }
      break;
    case TControlChange::Content:
      SyncContent(*w);
      break;
    }
  }

  // Called from the destructors of TWinControl (for its window) and of TControl.
  void ControlDestroyed(TControl& c) override {
    if (FPressed == &c) FPressed = nullptr;
    auto* w = dynamic_cast<TWinControl*>(&c);
    if (!w) return;
    HWND h = H(*w);
    if (!h) return;
    const bool ours = IsWindow(h) && ControlOf(h) == &c;
    // The controls inside go with this window: none of them may keep a handle to it.
    Detach(*w);
    if (ours) {
      FDpi.erase(h);
      EnumChildWindows(h, ForgetWindow, 0);
      DestroyWindow(h);
    }
  }

  void ShowForm(TForm& f) {
    CreateHandle(f);
    HWND h = H(f);
    if (!h) return;
    // Border and icons changed since the window was made: applied to it (the topmost
    // state goes through SetWindowPos below).
    DWORD style, ex;
    FormStyles(f, style, ex);
    auto& applied = FStyles[h];
    if (applied.first != style || applied.second != ex) {
      if (applied.first || applied.second) {
        const DWORD keep = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) &
                           (WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE);
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(style | keep));
        SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>(ex & ~static_cast<DWORD>(WS_EX_TOPMOST)));
      }
      applied = {style, ex};
    }
    const bool top = f.FormStyle() == TFormStyle::fsStayOnTop;
    if (f.WindowState() == TWindowState::wsMaximized) {
      ShowWindow(h, SW_SHOWMAXIMIZED);
    } else {
      const RECT r = FormRect(f, Dpi(h));
      // The window is placed (and put into the topmost band) before it is shown: changing
      // the band of a shown window makes some window systems drop its content.
      const bool wasTop = (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      SetWindowPos(h, top ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top, r.right - r.left,
                   r.bottom - r.top, SWP_NOACTIVATE | (wasTop == top ? SWP_NOZORDER : 0));
      ShowWindow(h, IsWindowVisible(h) ? SW_SHOWNA : SW_SHOW);
    }
    if (TWinControl* a = f.ActiveControl(); a && a->Handle()) SetFocus(H(*a));
    UpdateWindow(h);
  }

  void FormVisibleChanged(TForm& f) override {
    if (f.ComponentState() & csDestroying) return;
    if (f.Visible()) {
      ShowForm(f);
    } else if (HWND h = H(f)) {
      ShowWindow(h, SW_HIDE);
    }
  }

  void FormsEnabledForModal(TForm& modal, bool entering) override {
    if (entering) {
      std::vector<HWND> disabled;
      for (TForm* f : Application->Forms())
        if (f != &modal && f->Handle() && IsWindowEnabled(H(*f))) {
          EnableWindow(H(*f), FALSE);
          disabled.push_back(H(*f));
        }
      FDisabled.push_back(disabled);
    } else if (!FDisabled.empty()) {
      for (HWND h : FDisabled.back())
        if (IsWindow(h)) EnableWindow(h, TRUE);
      FDisabled.pop_back();
    }
  }

  void FocusChanged(TWinControl& c) override {
    if (FKeepFocus) return; // the window system moved it already
    if (c.Handle() && c.Showing()) SetFocus(H(c));
  }

  std::unique_ptr<TCanvas> ControlCanvas(TGraphicControl& c) override {
    TWinControl* parent = c.Parent();
    if (!parent || !parent->Handle()) return std::make_unique<TPixelCanvas>(nullptr, 0, 0, TRect{});
    HWND h = H(*parent);
    const TRect clip = Intersect(c.BoundsRect(), parent->ClientRect());
    const int32_t dpi = Dpi(h);
    // Inside the parent's paint the paint context is the one to draw on.
    if (h == FPaintWindow)
      return Win32WindowCanvas(FPaintDC, c.Left(), c.Top(), clip, nullptr, dpi);
    return Win32WindowCanvas(GetDC(h), c.Left(), c.Top(), clip, h, dpi);
  }

  void Invalidate(TControl& c) override {
    if (auto* w = dynamic_cast<TWinControl*>(&c)) {
      if (w->Handle()) InvalidateRect(H(*w), nullptr, FALSE);
      return;
    }
    if (c.Parent() && c.Parent()->Handle()) {
      HWND h = H(*c.Parent());
      const int32_t dpi = Dpi(h);
      RECT r{S(c.Left(), dpi), S(c.Top(), dpi), S(c.Left() + c.Width(), dpi),
             S(c.Top() + c.Height(), dpi)};
      InflateRect(&r, 1, 1); // what a scaled paint touches may round outwards
      InvalidateRect(h, &r, FALSE);
    }
  }

  // ---- painting of forms and containers

  void Paint(HWND h, TWinControl& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HWND outerWindow = FPaintWindow;
    HDC outerDC = FPaintDC;
    FPaintWindow = h;
    FPaintDC = dc;
    RECT client;
    GetClientRect(h, &client);
    const TColor bg = BackgroundOf(c);
    FillRect(dc, &client, static_cast<HBRUSH>(Win32Brush(ColorToRGB(bg))));
    if (!dynamic_cast<TForm*>(&c) && DescriptionOf(c).Kind == TWindowKind::GroupBox) {
      const int32_t dpi = Dpi(h);
      HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(c.Font(), dpi)));
      SIZE ext{0, 0};
      GetTextExtentPoint32A(dc, "0", 1, &ext);
      RECT frame = client;
      frame.top = ext.cy / 2;
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      if (!c.Caption().empty()) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Ref(bg));
        SetTextColor(dc, Ref(c.EffectivelyEnabled() ? c.Font().Color : clGrayText));
        RECT text{S(8, dpi), 0, client.right - S(8, dpi), ext.cy};
        DrawTextA(dc, (" " + c.Caption() + " ").c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
      }
      SelectObject(dc, old);
    }
    for (int32_t i = 0; i < c.ControlCount(); ++i)
      if (auto* g = dynamic_cast<TGraphicControl*>(c.Controls(i)); g && g->Visible())
        Application->Dispatch([g] { g->Paint(); });
    FPaintWindow = outerWindow;
    FPaintDC = outerDC;
    EndPaint(h, &ps);
  }

  TGraphicControl* GraphicAt(TWinControl& c, int32_t x, int32_t y) {
    for (int32_t i = c.ControlCount() - 1; i >= 0; --i)
      if (auto* g = dynamic_cast<TGraphicControl*>(c.Controls(i));
          g && g->Visible() && g->BoundsRect().Contains(x, y))
        return g;
    return nullptr;
  }

  static LPCSTR CursorId(TCursor c) {
    switch (c) {
    case TCursor::crHourGlass:
      return reinterpret_cast<LPCSTR>(IDC_WAIT);
    case TCursor::crHandPoint:
      return reinterpret_cast<LPCSTR>(IDC_HAND);
    case TCursor::crIBeam:
      return reinterpret_cast<LPCSTR>(IDC_IBEAM);
    default:
      return reinterpret_cast<LPCSTR>(IDC_ARROW);
    }
  }

  LRESULT Handle(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (h == FApp) {
      if (msg == WM_TIMER) {
        auto it = FTimers.find(static_cast<intptr_t>(w));
        if (it != FTimers.end()) it->second->Timer();
        return 0;
      }
      return DefWindowProcA(h, msg, w, l);
    }
    auto* c = dynamic_cast<TWinControl*>(ControlOf(h));
    if (!c) return DefWindowProcA(h, msg, w, l);
    switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(h, *c);
      return 0;
    case WM_COMMAND:
      if (l) {
        Command(reinterpret_cast<HWND>(l), HIWORD(w));
      } else if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        Keyboard(*c, LOWORD(w) == IDOK);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(w);
      auto* child = dynamic_cast<TWinControl*>(ControlOf(reinterpret_cast<HWND>(l)));
      if (!child) break;
      const bool field = RowOf(DescriptionOf(*child)).Field;
      const TColor bg = field ? child->Color() : BackgroundOf(*c);
      SetTextColor(dc, Ref(child->EffectivelyEnabled() ? child->Font().Color : clGrayText));
      SetBkColor(dc, Ref(bg));
      if (!field) SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(Win32Brush(ColorToRGB(bg)));
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      m->itemHeight = static_cast<UINT>(S(kRowHeight, Dpi(h)));
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawFolderRow(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_LBUTTONDOWN: {
      const POINT p = Units(h, l);
      FPressed = GraphicAt(*c, p.x, p.y);
      if (FPressed && FPressed->OnMouseDown) {
        TGraphicControl* g = FPressed;
        Application->Dispatch([&] {
          g->OnMouseDown(g, TMouseButton::mbLeft, 0, p.x - g->Left(), p.y - g->Top());
        });
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      const POINT p = Units(h, l);
      TGraphicControl* g = GraphicAt(*c, p.x, p.y);
      if (g && g == FPressed && g->EffectivelyEnabled()) Application->Dispatch([g] { g->Click(); });
      FPressed = nullptr;
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const POINT p = Units(h, l);
      if (TGraphicControl* g = GraphicAt(*c, p.x, p.y))
        Application->Dispatch([g] { g->DblClick(); });
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        if (Screen->Cursor() != TCursor::crDefault) {
          SetCursor(LoadCursorA(nullptr, CursorId(Screen->Cursor())));
          return TRUE;
        }
        if (reinterpret_cast<HWND>(w) == h) {
          POINT p;
          GetCursorPos(&p);
          ScreenToClient(h, &p);
          const int32_t dpi = Dpi(h);
          if (TGraphicControl* g = GraphicAt(*c, Win32Unscale(p.x, dpi), Win32Unscale(p.y, dpi));
              g && g->Cursor() != TCursor::crDefault) {
            SetCursor(LoadCursorA(nullptr, CursorId(g->Cursor())));
            return TRUE;
          }
        }
      }
      break;
    case WM_CLOSE:
      if (auto* f = dynamic_cast<TForm*>(c)) Application->Dispatch([f] { f->Close(); });
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the focus is kept on deactivation (a message box, another page)
      // and given back to that control when the form is active again.
      if (auto* f = dynamic_cast<TForm*>(c)) {
        if (LOWORD(w) == WA_INACTIVE) {
          HWND focus = GetFocus();
          auto* had = focus && IsChild(h, focus) ? dynamic_cast<TWinControl*>(ControlOf(focus))
                                                 : nullptr;
          if (had && had->ParentForm() == f && had != f->ActiveControl()) {
            FKeepFocus = true;
            f->SetActiveControl(had);
            FKeepFocus = false;
          }
        } else if (TWinControl* a = f->ActiveControl(); a && a->Handle() && a->Showing()) {
          SetFocus(H(*a));
          return 0;
        }
      }
      break;
    case DM_GETDEFID:
      // The dialog manager asks which button is the default, to draw it so.
      if (auto* f = dynamic_cast<TForm*>(c))
        if (TButton* b = f->DefaultButton(); b && b->Handle())
          return MAKELRESULT(GetDlgCtrlID(H(*b)), DC_HASDEFID);
      return 0;
    case WM_NEXTDLGCTL:
      // A multi-line text box passes Tab on to its form as to a dialog.
      if (dynamic_cast<TForm*>(c)) {
        HWND next = l ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(h, GetFocus(), w != 0);
        if (next) SetFocus(next);
      }
      return 0;
    case WM_DPICHANGED:
      // Moved to a screen of another DPI (or its DPI changed): everything in the form is
      // laid out again for it, and the form takes the rectangle the system suggests.
      if (dynamic_cast<TForm*>(c)) {
        FDpi[h] = LOWORD(w);
        Relayout(*c);
        const RECT* r = reinterpret_cast<const RECT*>(l);
        SetWindowPos(h, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      break;
    case WM_SIZE:
      if (auto* f = dynamic_cast<TForm*>(c); f && w != SIZE_MINIMIZED) {
        FSyncing = true;
        RECT r;
        GetWindowRect(h, &r);
        const int32_t dpi = Dpi(h);
        f->SetBounds(f->Left(), f->Top(), Win32Unscale(LOWORD(l), dpi),
                     Win32Unscale(HIWORD(l), dpi));
        FSyncing = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    default:
      break;
    }
    return DefWindowProcA(h, msg, w, l);
  }

  void Command(HWND child, UINT code) {
    auto* c = dynamic_cast<TWinControl*>(ControlOf(child));
    if (!c || FSyncing || dynamic_cast<TForm*>(c)) return;
    switch (RowOf(DescriptionOf(*c)).Notify) {
    case TNotify::None:
      break;
    case TNotify::Clicks:
      if (code == BN_CLICKED) Application->Dispatch([c] { c->WindowClicked(); });
      break;
    case TNotify::TextEdits:
      if (code == EN_CHANGE) {
        const int n = GetWindowTextLengthA(child);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        GetWindowTextA(child, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        Application->Dispatch([c, text] { c->WindowTextEdited(text); });
      }
      break;
    case TNotify::RowOpens:
      if (code == LBN_DBLCLK) {
        const int32_t sel = static_cast<int32_t>(SendMessageA(child, LB_GETCURSEL, 0, 0));
        Application->Dispatch([c, sel] { c->WindowRowOpened(sel); });
      }
      break;
    case TNotify::RowChoices:
      if (code == CBN_SELCHANGE) {
        const int32_t sel = static_cast<int32_t>(SendMessageA(child, CB_GETCURSEL, 0, 0));
        Application->Dispatch([c, sel] { c->WindowRowChosen(sel); });
      }
      break;
    }
  }

  // Enter presses the default button, Escape the cancel button.
  void Keyboard(TWinControl& c, bool enter) {
    TForm* f = c.ParentForm();
    if (!f) return;
    std::function<TWinControl*(TWinControl&)> find = [&](TWinControl& p) -> TWinControl* {
      for (int32_t i = 0; i < p.ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(p.Controls(i));
        if (!w) continue;
        const TWindowDescription desc = DescriptionOf(*w);
        if (desc.Kind == TWindowKind::PushButton && w->Showing() && w->EffectivelyEnabled() &&
            (enter ? desc.DefaultButton : desc.CancelButton))
          return w;
        if (TWinControl* inner = find(*w)) return inner;
      }
      return nullptr;
    };
    if (TWinControl* b = find(*f)) Application->Dispatch([b] { b->WindowClicked(); });
  }

  void DrawFolderRow(const DRAWITEMSTRUCT& d) {
    auto* list = dynamic_cast<TWinControl*>(ControlOf(d.hwndItem));
    if (!list || d.itemID == static_cast<UINT>(-1)) return;
    const TWindowDescription desc = DescriptionOf(*list);
    const int32_t i = static_cast<int32_t>(d.itemID);
    if (i >= static_cast<int32_t>(desc.Rows.size()) ||
        i >= static_cast<int32_t>(desc.RowLevels.size()))
      return;
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    HDC dc = d.hDC;
    const int32_t dpi = Dpi(d.hwndItem);
    auto s = [dpi](int32_t units) { return S(units, dpi); };
    FillRect(dc, &d.rcItem,
             static_cast<HBRUSH>(Win32Brush(ColorToRGB(selected ? clHighlight : list->Color()))));
    const int32_t x = d.rcItem.left + s(2 + desc.RowLevels[static_cast<size_t>(i)] * 8);
    const int32_t y = d.rcItem.top;
    // A small folder: tab and body; open for the rows down to the current folder.
    const TColor folder = i <= desc.RowIndex ? RGB(255, 224, 120) : RGB(240, 200, 80);
    RECT tab{x, y + s(3), x + s(6), y + s(5)}, body{x, y + s(5), x + s(13), y + s(13)};
    FillRect(dc, &tab, static_cast<HBRUSH>(Win32Brush(RGB(160, 120, 40))));
    FillRect(dc, &body, static_cast<HBRUSH>(Win32Brush(RGB(160, 120, 40))));
    InflateRect(&body, -1, -1);
    FillRect(dc, &body, static_cast<HBRUSH>(Win32Brush(folder)));
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Win32Font(list->Font(), dpi)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(selected ? clHighlightText : list->Font().Color));
    RECT text{x + s(17), y, d.rcItem.right, d.rcItem.bottom};
    DrawTextA(dc, desc.Rows[static_cast<size_t>(i)].c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
  }

  // ---- the loop

  void Translate(MSG& msg) {
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    auto* form = root ? dynamic_cast<TForm*>(ControlOf(root)) : nullptr;
    if (form && DialogKey(*form, msg)) return;
    if (form && IsDialogMessageA(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  // The forms' own dialog keys (TForm::DialogKeyDown) come before the system's dialog
  // handling: Enter and Escape, whatever has the focus (a read-only text box too), the
  // mnemonics, and PAGE UP/DOWN, which go to the form's text box from anywhere. Space and
  // Tab stay with the system, except that a Space release whose press went to another
  // window (the page before, which the press switched away from) is dropped.
  bool DialogKey(TForm& form, const MSG& msg) {
    const UINT m = msg.message;
    const auto key = static_cast<uint16_t>(msg.wParam);
    if (m == WM_KEYUP && key == VK_SPACE) {
      const bool ours = msg.hwnd == FSpaceDown;
      FSpaceDown = nullptr;
      return !ours;
    }
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return false;
    if (key == VK_SPACE) {
      if (!(msg.lParam & (1 << 30))) FSpaceDown = msg.hwnd; // not a repeat
      return false;
    }
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (m == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (key != VK_RETURN && key != VK_ESCAPE && key != VK_PRIOR && key != VK_NEXT && !letter)
      return false;
    auto* focus = dynamic_cast<TWinControl*>(ControlOf(msg.hwnd));
    if ((key == VK_PRIOR || key == VK_NEXT) && !(shift & (ssAlt | ssCtrl))) {
      TMemo* memo = form.ScrollingText();
      if (!memo || !memo->Handle()) return false;
      // A text to read scrolls by whole pages (an edit would move its caret a page and
      // scroll only as far as the caret); one being edited takes its own keys.
      if (focus == memo && !memo->ReadOnly()) return false;
      SendMessageA(H(*memo), WM_VSCROLL, key == VK_NEXT ? SB_PAGEDOWN : SB_PAGEUP, 0);
      return true;
    }
    if (letter && !(shift & ssAlt)) {
      // A letter alone is a mnemonic only where the focus takes no typing.
      if (!focus || RowOf(DescriptionOf(*focus)).Notify != TNotify::Clicks) return false;
    }
    if (focus && focus->ParentForm() != &form) focus = nullptr;
    if (focus && focus != form.ActiveControl() && focus->CanFocus()) {
      FKeepFocus = true; // the window has the focus already
      form.SetActiveControl(focus);
      FKeepFocus = false;
    }
    bool taken = false;
    Application->Dispatch([&] { taken = form.DialogKeyDown(key, shift); });
    return taken;
  }

  void RunLoop(const std::function<bool()>& done, TForm*) override {
    AppWindow();
    while (!done() && !Application->Terminated()) {
      MSG msg;
      const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
      if (r <= 0) {
        if (!Application->Terminated()) Application->Terminate();
        break;
      }
      Translate(msg);
    }
  }

  void ProcessMessages() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        if (!Application->Terminated()) Application->Terminate();
        break;
      }
      Translate(msg);
    }
  }

  void QuitRequested() override { PostQuitMessage(0); }

  void ApplicationReset() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void TimerChanged(TTimer& t) override {
    const intptr_t id = t.Id();
    if (t.Running() && !(t.ComponentState() & csDestroying)) {
      FTimers[id] = &t;
      SetTimer(AppWindow(), static_cast<UINT_PTR>(id), t.Interval(), nullptr);
    } else if (FTimers.erase(id)) {
      KillTimer(AppWindow(), static_cast<UINT_PTR>(id));
    }
  }

  // ---- dialogs

  HWND ActiveWindow() {
    TForm* f = Screen->ActiveForm();
    return f && f->Handle() ? H(*f) : AppWindow();
  }

  int32_t ShowDialog(TDialogRequest& r) override {
    switch (r.DialogKind) {
    case TDialogRequest::Kind::Message:
      return MessageBoxA(r.Owned ? ActiveWindow() : nullptr, r.Text.c_str(), r.Caption.c_str(),
                         r.Flags | (r.Owned ? 0u : static_cast<UINT>(MB_TASKMODAL)));
    case TDialogRequest::Kind::MessageDlg: {
      UINT flags = r.Flags;
      const uint8_t b = r.Buttons;
      if ((b & mbYes) && (b & mbNo) && (b & mbCancel))
        flags |= MB_YESNOCANCEL;
      else if ((b & mbYes) && (b & mbNo))
        flags |= MB_YESNO;
      else if ((b & mbOK) && (b & mbCancel))
        flags |= MB_OKCANCEL;
      else
        flags |= MB_OK;
      return MessageBoxA(ActiveWindow(), r.Text.c_str(), r.Caption.c_str(), flags);
    }
    case TDialogRequest::Kind::Input:
      return InputForm(r);
    case TDialogRequest::Kind::OpenFile: {
      std::string filter = r.Filter;
      for (char& ch : filter)
        if (ch == '|') ch = '\0';
      filter.append(2, '\0');
      char file[MAX_PATH] = {0};
      OPENFILENAMEA o{};
      o.lStructSize = sizeof o;
      o.hwndOwner = ActiveWindow();
      o.lpstrFilter = filter.c_str();
      o.lpstrFile = file;
      o.nMaxFile = MAX_PATH;
      o.lpstrInitialDir = r.Value.empty() ? nullptr : r.Value.c_str();
      o.lpstrTitle = r.Caption.empty() ? nullptr : r.Caption.c_str();
      o.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
      if (!GetOpenFileNameA(&o)) return IDCANCEL;
      r.Value = file;
      return IDOK;
    }
    case TDialogRequest::Kind::Folder: {
      OleInitialize(nullptr);
      char name[MAX_PATH] = {0};
      BROWSEINFOA b{};
      b.hwndOwner = ActiveWindow();
      b.pszDisplayName = name;
      b.lpszTitle = r.Caption.c_str();
      b.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
      PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&b);
      if (!pidl) return IDCANCEL;
      char path[MAX_PATH] = {0};
      const bool ok = SHGetPathFromIDListA(pidl, path);
      CoTaskMemFree(pidl);
      if (!ok) return IDCANCEL;
      r.Value = path;
      return IDOK;
    }
    }
    return IDCANCEL;
  }

  // The input box is a small form of the library itself. The prompt may take several
  // lines (a retry says why above the question): the field and buttons go below it.
  int32_t InputForm(TDialogRequest& r) {
    TForm form(nullptr);
    form.SetName("InputBox");
    form.SetCaption(r.Caption);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBorderIcons(biSystemMenu);
    form.SetPosition(TPosition::poScreenCenter);
    auto* prompt = new TLabel(&form);
    prompt->SetParent(&form);
    prompt->SetBounds(8, 8, 0, 0);
    prompt->SetCaption(r.Text);
    const int32_t top = 8 + std::max<int32_t>(prompt->Height(), 13) + 7;
    form.SetClientSize(std::max<int32_t>(289, prompt->Width() + 16), top + 68);
    const int32_t width = form.ClientWidth();
    auto* edit = new TEdit(&form);
    edit->SetName("Edit");
    edit->SetParent(&form);
    edit->SetBounds(8, top, width - 16, 21);
    if (r.Masked) edit->SetPasswordChar('*');
    edit->SetText(r.Value);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetBounds(width - 164, top + 34, 75, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->SetBounds(width - 83, top + 34, 75, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    form.SetActiveControl(edit);
    if (form.ShowModal() != mrOk) return IDCANCEL;
    r.Value = edit->Text();
    return IDOK;
  }

  void CursorChanged(TCursor cursor) override {
    SetCursor(
        LoadCursorA(nullptr, CursorId(cursor == TCursor::crDefault ? TCursor::crArrow : cursor)));
  }

  TColor SysColor(int32_t index) override { return GetSysColor(index); }

  TSize ScreenSize() override {
    const int32_t dpi = Win32SystemDpi();
    return TSize{Win32Unscale(GetSystemMetrics(SM_CXSCREEN), dpi),
                 Win32Unscale(GetSystemMetrics(SM_CYSCREEN), dpi)};
  }

  TSize MeasureText(const TFont& font, const std::string& text) override {
    return Win32MeasureText(font, text);
  }
  TCanvas& MeasuringCanvas() override { return Win32MeasuringCanvas(); }

private:
  HWND FApp = nullptr;
  HWND FPaintWindow = nullptr;
  HDC FPaintDC = nullptr;
  std::map<intptr_t, TTimer*> FTimers;
  std::map<HWND, std::pair<DWORD, DWORD>> FStyles; // as last applied to each form's window
  std::map<HWND, int32_t> FDpi; // forms' windows moved to another DPI since they were made
  std::vector<std::vector<HWND>> FDisabled;
  TGraphicControl* FPressed = nullptr;
  HWND FSpaceDown = nullptr; // the window that took the last Space press
  bool FKeepFocus = false;
  bool FSyncing = false;
  intptr_t FNextId = 100;
};

TWin32Backend& TheBackend() {
  static TWin32Backend* b = new TWin32Backend(); // never destroyed: outlives every form
  return *b;
}

// No exception may unwind through the system's frames.
LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  try {
    return TheBackend().Handle(h, msg, w, l);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  } catch (...) {
  }
  return 0;
}

} // namespace

TFormsBackend& Backend() {
  return TheBackend();
}
