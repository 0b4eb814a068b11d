/*
 * Implements the behaviour of the standard controls on top of the shared control base classes.
 * Setters store a value and, where the display depends on it, report it through Changed or
 * Invalidate. The DescribeWindow methods carry the stored state the other way, into a description
 * of the native window. The label has no window: it measures its own text to find its size and
 * paints itself on a canvas.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Forms.h"

#include <algorithm>
#include <climits>

// Callers share this one canvas and its state, so set the font before each measurement; the
// previous caller's font is still there otherwise.
TCanvas& TFormsBackend::MeasuringCanvas() {
  static TBitmap measure; // a drawing context to measure on; never drawn
  return measure.Canvas();
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 65;
  FHeight = 17;
}

void TLabel::SetCaption(const std::string& text) {
  if (text == FCaption) return;
  FCaption = text;
  // The label is resized before the change is reported, so whoever reacts to it finds bounds that
  // already fit the new text.
  AdjustSize();
  Changed(TControlChange::Text);
  Invalidate();
}

void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  AdjustSize();
}

void TLabel::SetTransparent(bool v) {
  FTransparent = v;
  Invalidate();
}

void TLabel::SetWordWrap(bool v) {
  FWordWrap = v;
  AdjustSize();
  Invalidate();
}

void TLabel::FontChanged() {
  AdjustSize();
  TControl::FontChanged();
  Invalidate();
}

// An auto-sized label takes the size of its text; a word-wrapped one keeps its width
// and takes the height of its wrapped lines.
void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  TCanvas& c = Backend().MeasuringCanvas();
  c.Font = Font();
  if (FWordWrap) {
    // The huge bottom edge means no height limit; halving INT32_MAX leaves room for arithmetic on
    // it. TextRect breaks lines at the current width and, with tfCalcOnly, returns the height
    // without drawing.
    const int32_t h =
        c.TextRect(Rect(0, 0, FWidth, INT32_MAX / 2), FCaption, tfWordWrap | tfCalcOnly);
    SetBounds(FLeft, FTop, FWidth, h);
    return;
  }
  // Widest line; the height of all lines (CR LF, CR and LF break lines).
  std::string shown;
  // Same mark rule as StripPrefix in Graphics.cpp, which Paint reaches through TextRect. Keep the
  // two in step, or the measured width won't match the drawn text.
  for (size_t i = 0; i < FCaption.size(); ++i) {
    if (FCaption[i] == '&' && i + 1 < FCaption.size())
      ++i;
    else if (FCaption[i] == '&')
      continue;
    shown += FCaption[i];
  }
  int32_t w = 0, h = 0;
  size_t start = 0;
  // Runs once per line, including an empty last one. "a", CR LF, CR LF, "b" gives three lines; the
  // blank one adds height but no width. An empty caption ends up with width 0 and the height of
  // one line.
  for (;;) {
    const size_t end = shown.find_first_of("\r\n", start);
    const std::string line =
        shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const TSize ext = Backend().MeasureText(Font(), line.empty() ? std::string(" ") : line);
    if (!line.empty()) w = std::max(w, ext.cx);
    h += ext.cy;
    if (end == std::string::npos) break;
    // CR LF is skipped as a pair, otherwise it would count as two breaks. start may equal the
    // length of the text, where substr validly returns an empty line.
    start =
        end + ((shown[end] == '\r' && end + 1 < shown.size() && shown[end + 1] == '\n') ? 2 : 1);
  }
  SetBounds(FLeft, FTop, w, h);
}

void TLabel::Paint() {
  TCanvas& c = Canvas();
  if (!FTransparent) {
    // The label sits on its parent's surface, so it is filled with the parent's colour; its own
    // colour serves only when there is no parent.
    c.Brush.Color = FParent ? FParent->Color() : FColor;
    c.Brush.Style = TBrushStyle::bsSolid;
    c.FillRect(ClientRect());
  }
  c.Font = Font();
  c.Brush.Style = TBrushStyle::bsClear;
  // Only the canvas copy of the font turns grey. The label's own font keeps its colour for when
  // the control is enabled again.
  if (!EffectivelyEnabled()) c.Font.Color = clGrayText;
  c.TextRect(ClientRect(), FCaption, FWordWrap ? uint32_t{tfWordWrap} : 0u);
}

std::string TLabel::Describe() const {
  std::string s = TControl::Describe();
  if (FTransparent) s += " transparent";
  if (FWordWrap) s += " wordwrap";
  if (FCursor == TCursor::crHandPoint) s += " handpoint";
  return s;
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  FWidth = 75;
  FHeight = 25;
}

void TButton::Click() {
  // The form gets its modal result before the base click runs, so code called from there finds it
  // already set. A button without a form skips this step.
  if (FModalResult != mrNone)
    if (TForm* f = ParentForm()) f->SetModalResult(FModalResult);
  TControl::Click();
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = 21;
  FColor = clWindow;
}

void TEdit::SetCaption(const std::string& text) {
  // Returning on equal text also ends the recursion when an OnChange handler sets the same text
  // again.
  if (text == FCaption) return;
  FCaption = text;
  Changed(TControlChange::Text);
  if (OnChange) OnChange(this);
}

// Unlike SetCaption this doesn't call Changed: the text came from the window, which already shows
// it. OnChange still fires.
void TEdit::TextEdited(const std::string& text) {
  if (text == FCaption) return;
  FCaption = text;
  if (OnChange) OnChange(this);
}

void TEdit::SetPasswordChar(char c) {
  if (c == FPasswordChar) return;
  FPasswordChar = c;
  Changed(TControlChange::Style);
}

std::string TEdit::ShownText() const {
  if (FPasswordChar == 0) return FCaption;
  // One mask character stands for each char of the stored text, so "abc" with '*' shows "***".
  return std::string(FCaption.size(), FPasswordChar);
}

void TEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  Changed(TControlChange::Style);
}

// ---- TMemo

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  FWidth = 185;
  FHeight = 89;
  FColor = clWindow;
}

void TMemo::SetLines(const TStringList& lines) {
  FLines.Assign(lines);
  // The old scroll position may lie beyond the end of the new list, so the view returns to the
  // top.
  FTopLine = 0;
  LinesChanged();
}

void TMemo::ScrollPages(int32_t pages) {
  // Both lower limits of 1 matter: a measured height of 0 would divide by zero, and a box lower
  // than one line would never scroll.
  const int32_t lineHeight = std::max(1, Backend().MeasureText(Font(), "X").cy);
  const int32_t page = std::max(1, (FHeight - 4) / lineHeight);
  // A box 89 high with 13-pixel lines shows 6 lines. For 20 lines the last top line is 14, so
  // paging down from 0 gives 6, 12, then 14. The limit of 0 keeps the clamp range valid for short
  // texts.
  const int32_t last = std::max(0, FLines.Count() - page);
  FTopLine = std::clamp(FTopLine + pages * page, 0, last);
  Changed(TControlChange::Content);
}

void TMemo::LoadLinesFromFile(const std::string& fileName) {
  // Loading into a temporary list keeps the present lines if loading throws.
  TStringList lines;
  lines.LoadFromFile(fileName);
  SetLines(lines);
}

void TMemo::SetReadOnly(bool v) {
  FReadOnly = v;
  Changed(TControlChange::Style);
}

void TMemo::SetScrollBars(TScrollStyle s) {
  FScrollBars = s;
  Changed(TControlChange::Style);
}

std::string TMemo::Describe() const {
  std::string s = TControl::Describe();
  s += Format(" lines=%d", FLines.Count());
  if (FReadOnly) s += " readonly";
  return s;
}

std::string TMemo::ShownText() const {
  std::string t = FLines.Text();
  // Removes a single CR LF, so a blank last line in the list still shows as a break at the end.
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
  return t;
}

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  // Clears radio buttons directly under the same parent; those inside a nested container form
  // their own group. The nested calls pass false and so don't search the siblings again.
  // Unchecking a button selects no other, which can leave the group with none checked.
  if (v && FParent)
    for (int32_t i = 0; i < FParent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->Controls(i)); other && other != this)
        other->SetChecked(false);
  Changed(TControlChange::Content);
}

void TRadioButton::Click() {
  // Clicking a button that is already checked changes nothing, but the click is still reported.
  SetChecked(true);
  TControl::Click();
}

std::string TRadioButton::Describe() const {
  return TControl::Describe() + (FChecked ? " checked" : "");
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  FWidth = 97;
  FHeight = 17;
}

void TCheckBox::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  Changed(TControlChange::Content);
}

void TCheckBox::Click() {
  // Toggling first lets code run by the base click read the new state.
  SetChecked(!FChecked);
  TControl::Click();
}

std::string TCheckBox::Describe() const {
  return TControl::Describe() + (FChecked ? " checked" : "");
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  FWidth = 185;
  FHeight = 105;
  // The box is a container, so the Tab key should pass it by and stop at the controls inside.
  SetTabStop(false);
}

// ---- Windows of the standard controls

void TButton::DescribeWindow(TWindowDescription& desc) const {
  // The base description comes first, so that the values set below are the ones that remain.
  TWinControl::DescribeWindow(desc);
  desc.Kind = TWindowKind::PushButton;
  desc.DefaultButton = FDefault;
  desc.CancelButton = FCancel;
}

void TEdit::DescribeWindow(TWindowDescription& desc) const {
  TWinControl::DescribeWindow(desc);
  desc.Kind = TWindowKind::Edit;
  desc.ReadOnly = FReadOnly;
  desc.PasswordChar = FPasswordChar;
}

void TMemo::DescribeWindow(TWindowDescription& desc) const {
  desc.Kind = TWindowKind::Memo;
  desc.Text = ShownText();
  desc.ReadOnly = FReadOnly;
  desc.WordWrap = FWordWrap;
  // ssBoth sets both flags and ssNone neither.
  desc.VScroll = FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth;
  desc.HScroll = FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth;
}

void TRadioButton::DescribeWindow(TWindowDescription& desc) const {
  TWinControl::DescribeWindow(desc);
  desc.Kind = TWindowKind::RadioButton;
  desc.Checked = FChecked;
}

void TCheckBox::DescribeWindow(TWindowDescription& desc) const {
  TWinControl::DescribeWindow(desc);
  desc.Kind = TWindowKind::CheckBox;
  desc.Checked = FChecked;
}

void TGroupBox::DescribeWindow(TWindowDescription& desc) const {
  TWinControl::DescribeWindow(desc);
  desc.Kind = TWindowKind::GroupBox;
}
