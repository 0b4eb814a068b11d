// Components and controls: ownership, the parent tree, geometry, visibility, fonts,
// events, and the two kinds of control (windowless graphic controls painted on their
// parent, and windowed controls with a window of their own).
#pragma once

#include "platform/forms/Graphics.h"
#include "platform/sys/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TControl;
class TWinControl;
class TForm;

using TObject = TPersistent;
using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16 };
using TShiftState = uint8_t;
// Keys by their Win32 virtual-key numbers; letters and digits are their upper-case characters.
enum : uint16_t {
  vkTab = 9,
  vkReturn = 13,
  vkEscape = 27,
  vkSpace = 32,
  vkPrior = 33, // PAGE UP
  vkNext = 34   // PAGE DOWN
};
// The mnemonic of a caption: the letter after a single "&", upper case; 0 when none.
char MnemonicOf(const std::string& caption);
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift,
                                       int32_t x, int32_t y)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;

enum class TCursor { crDefault, crArrow, crHourGlass, crHandPoint, crIBeam };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum : uint8_t { csLoading = 1, csDestroying = 2 };

// Results of modal forms and dialogs (the Win32 button numbers where they exist).
enum : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// Owns the components created with it as owner and frees them, last created first.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  const char* ClassName() const noexcept override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  uint8_t ComponentState() const { return FState; }
  // Marks the component as being read from a form stream (or done with it).
  void SetLoading(bool loading);
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* Components(int32_t i) const { return FComponents.at(static_cast<size_t>(i)); }
  // The owned component with this name (compared without regard to case); nullptr if none.
  TComponent* FindComponent(const std::string& name) const;

protected:
  virtual void Loaded() {}
  uint8_t FState = 0;

private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// What changed on a control; the backend mirrors it on the control's window.
enum class TControlChange { Bounds, Text, Visible, Enabled, Font, Color, Style, Content };

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  const char* ClassName() const noexcept override { return "TControl"; }

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* parent);
  // The form this control lies on (itself for a form); nullptr when not on one.
  TForm* ParentForm() const;

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int32_t v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int32_t v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int32_t v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  TRect ClientRect() const { return Rect(0, 0, FWidth, FHeight); }
  // Top-left corner in the client coordinates of the form.
  TPoint FormOrigin() const;

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent visible up to a showing form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  // Enabled, and every parent enabled.
  bool EffectivelyEnabled() const;

  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& text);

  // The font in use: the parent's while ParentFont holds, else the control's own.
  const TFont& Font() const;
  void SetFont(const TFont& font);
  bool ParentFont() const { return FParentFont; }
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor color);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c) { FCursor = c; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign a) { FAlign = a; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v) { FParentShowHint = v; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // What a person's click does (buttons and check boxes add their own effect).
  virtual void Click();
  virtual void DblClick();
  virtual bool IsWindowed() const { return false; }
  virtual void Invalidate();
  // Notified when the font in use changes.
  virtual void FontChanged() { Changed(TControlChange::Font); }
  // Forwards a change to the backend (mirrored on the real window, if any).
  void Changed(TControlChange what);
  // One line for the readable dump of a form (kind-specific details appended).
  virtual std::string Describe() const;
  // The text a person sees on the control (the caption unless the control shows other
  // content) and whether it shows a tick.
  virtual std::string ShownText() const;
  virtual bool ShownChecked() const { return false; }

protected:
  friend class TWinControl;
  void NotifyFontChangedDeep();
  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true, FEnabled = true;
  std::string FCaption;
  TFont FFont;
  bool FParentFont = true;
  TColor FColor = clBtnFace;
  TCursor FCursor = TCursor::crDefault;
  TAlign FAlign = TAlign::alNone;
  bool FShowHint = false, FParentShowHint = true;
};

// A windowless control drawn on its parent's surface.
class TGraphicControl : public TControl {
public:
  using TControl::TControl;
  const char* ClassName() const noexcept override { return "TGraphicControl"; }
  // Drawing surface on the control's area of its window, valid for the current paint.
  // Without a parent it draws nowhere.
  TCanvas& Canvas();
  // Paints the control now (the backend also calls it when the area must be redrawn).
  virtual void Paint() {}
  void Repaint();

private:
  std::unique_ptr<TCanvas> FCanvas;
};

// The kinds of window a windowed control can have; a backend keeps one row of a table
// per kind (class, styles, how content is synchronised) and nothing per control class.
enum class TWindowKind : uint8_t {
  Container,   // a plain area holding other controls
  GroupBox,    // a framed, captioned container showing its parent's background
  PushButton,  // reports clicks
  RadioButton, // shows Checked; reports clicks
  CheckBox,    // shows Checked; reports clicks
  Edit,        // one line of text; reports edits
  Memo,        // lines of text
  FolderList,  // rows with levels, one selected; reports a row opened
  DriveList,   // a drop-down list of rows, one chosen; reports a row chosen
};

// How a windowed control's window looks and what it shows, as the control describes it.
struct TWindowDescription {
  TWindowKind Kind = TWindowKind::Container;
  std::string Text; // the window's text (lists: what the headless picture shows)
  bool Checked = false;
  bool DefaultButton = false, CancelButton = false;
  bool ReadOnly = false;
  char PasswordChar = 0; // edits: shown for every character typed
  bool WordWrap = true;
  bool VScroll = false, HScroll = false;
  std::vector<std::string> Rows;
  std::vector<int32_t> RowLevels; // indentation of each row (folder lists)
  int32_t RowIndex = -1;          // the selected or chosen row
  int32_t DropDownHeight = 0;     // drop-down lists: the window's height with the list open
};

// A control with a window of its own; may contain other controls.
class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  const char* ClassName() const noexcept override { return "TWinControl"; }
  bool IsWindowed() const override { return true; }

  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
  TControl* Controls(int32_t i) const { return FControls.at(static_cast<size_t>(i)); }
  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  // Windowed children in tab order.
  std::vector<TWinControl*> TabList() const;
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

  void* Handle() const { return FHandle; }
  void SetHandle(void* h) { FHandle = h; }

  // What the control's window is and shows; each kind of control fills in its own.
  virtual void DescribeWindow(TWindowDescription& desc) const;
  // What the window reports a person did; the backends call these.
  virtual void WindowClicked() { Click(); }
  virtual void WindowTextEdited(const std::string& /*text*/) {}
  virtual void WindowRowChosen(int32_t /*row*/) {}
  virtual void WindowRowOpened(int32_t /*row*/) {}

private:
  friend class TControl;
  std::vector<TControl*> FControls; // creation order = painting order
  int32_t FTabOrder = -1;
  bool FTabStop = true;
  void* FHandle = nullptr;
};
