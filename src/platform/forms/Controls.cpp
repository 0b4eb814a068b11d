/*
 * Keeps two separate trees. The owner tree decides lifetime: a component deletes what it owns. The
 * parent tree decides position, visibility, enabling and inherited fonts, and its plain pointers
 * must be unlinked from both ends on destruction. The setters for geometry, text, colour and state
 * store a new value and pass it through Changed to the backend, which mirrors it. Showing, Font
 * and FormOrigin walk up the parents on each call, so no cached answer needs refreshing.
 */
#include "platform/forms/Controls.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Forms.h"

#include <algorithm>

char MnemonicOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const char c = caption[i + 1];
    // A doubled "&" stands for a plain one, so both characters are passed over: "Save && &Exit"
    // gives 'E'. A "&" at the very end has no letter after it and is not reached by the loop.
    if (c == '&') {
      ++i;
      continue;
    }
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
  if (owner) owner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  FState |= csDestroying;
  while (!FComponents.empty()) {
    // Each child leaves the list and loses its owner before it is deleted. Its own destructor
    // would otherwise erase from this list while the loop is using it.
    TComponent* last = FComponents.back();
    FComponents.pop_back();
    last->FOwner = nullptr;
    delete last;
  }
  if (FOwner) {
    auto& list = FOwner->FComponents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TComponent::SetLoading(bool loading) {
  if (loading) {
    FState |= csLoading;
  } else if (FState & csLoading) {
    // The flag is cleared first, so Loaded sees a finished component, and a second call with false
    // does not run it again.
    FState &= static_cast<uint8_t>(~csLoading);
    Loaded();
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FParent = nullptr;
  }
  // A windowed control has already reported itself from ~TWinControl, so the backend gets this
  // call twice for it.
  Backend().ControlDestroyed(*this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FParent = parent;
  if (parent) {
    parent->FControls.push_back(this);
    // A control without a tab order yet goes last: with two windowed siblings it gets 2. One that
    // already has a number keeps it when it moves to another parent.
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->FTabOrder < 0) {
      int32_t n = 0;
      for (TControl* c : parent->FControls)
        if (c != this && c->IsWindowed()) ++n;
      w->FTabOrder = n;
    }
  }
  Changed(TControlChange::Style);
  if (FParentFont) NotifyFontChangedDeep();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->FParent)
    c = c->FParent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  // A windowless control leaves its old area to its parent's background: that area is
  // painted again, or a shorter text would leave the end of the longer one behind.
  if (!IsWindowed() && FVisible) Invalidate();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TControlChange::Bounds);
}

TPoint TControl::FormOrigin() const {
  TPoint p{0, 0};
  // The topmost control's own position is left out, since the result is relative to its client
  // area. A button at (10,5) on a panel at (20,30) on a form gives (30,35).
  for (const TControl* c = this; c && c->FParent; c = c->FParent) {
    p.X += c->FLeft;
    p.Y += c->FTop;
  }
  return p;
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Changed(TControlChange::Visible);
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent) {
    if (!c->FVisible) return false;
    // The walk must end at a form; visible controls that are not placed on one are not showing.
    if (!c->FParent) return dynamic_cast<const TForm*>(c) != nullptr;
  }
  return false;
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed(TControlChange::Enabled);
}

bool TControl::EffectivelyEnabled() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::SetCaption(const std::string& text) {
  if (text == FCaption) return;
  FCaption = text;
  Changed(TControlChange::Text);
}

const TFont& TControl::Font() const {
  if (FParentFont && FParent) return FParent->Font();
  return FFont;
}

void TControl::SetFont(const TFont& font) {
  // Leaving the parent's font counts as a change even when the stored font is equal, because the
  // font in use may differ.
  const bool same = !FParentFont && font == FFont;
  FFont = font;
  FParentFont = false;
  if (!same) NotifyFontChangedDeep();
}

void TControl::NotifyFontChangedDeep() {
  FontChanged();
  // A child with its own font stops the descent, so nothing below it is told either.
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : w->FControls)
      if (c->FParentFont) c->NotifyFontChangedDeep();
}

void TControl::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed(TControlChange::Color);
}

std::string TControl::ShownText() const {
  // A form's caption is its title; elsewhere "&x" is drawn as an underlined x.
  if (!FParent) return FCaption;
  std::string s;
  for (size_t i = 0; i < FCaption.size(); ++i) {
    // The character after a "&" is copied without being examined, which turns "&&" into "&"; a
    // lone "&" at the end is dropped. "&Save && E&xit" becomes "Save & Exit".
    if (FCaption[i] == '&' && i + 1 < FCaption.size()) ++i;
    else if (FCaption[i] == '&') continue;
    s += FCaption[i];
  }
  return s;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Invalidate() {
  Backend().Invalidate(*this);
}

void TControl::Changed(TControlChange what) {
  if (FState & csDestroying) return;
  Backend().ControlChanged(*this, what);
}

namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out + "\"";
}

} // namespace

std::string TControl::Describe() const {
  std::string s = ClassName();
  s.append(" ").append(Name().empty() ? std::string("-") : Name());
  s.append(Format(" (%d,%d %dx%d)", FLeft, FTop, FWidth, FHeight));
  if (!FCaption.empty() || dynamic_cast<const TWinControl*>(this) == nullptr)
    s.append(" ").append(Quote(FCaption));
  if (!FVisible) s += " hidden";
  if (!FEnabled) s += " disabled";
  if (!FParentFont) {
    s += Format(" font=%s/%d", FFont.Name.c_str(), FFont.Height);
    if (FFont.Style & fsItalic) s += "/italic";
    if (FFont.Style & fsBold) s += "/bold";
  }
  return s;
}

// ---- TGraphicControl

TCanvas& TGraphicControl::Canvas() {
  FCanvas.reset(); // gives its drawing context back before the next one is taken
  FCanvas = Backend().ControlCanvas(*this);
  // The reference lasts only until the next call, so a Paint that draws several things takes it
  // once and keeps it.
  return *FCanvas;
}

void TGraphicControl::Repaint() {
  if (Showing()) Paint();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Here, and not only in ~TControl, where the object is no longer a TWinControl and the
  // backend could not tell that a window goes with it.
  Backend().ControlDestroyed(*this);
  // Children belong to their owner, not their parent, so they are only unlinked here. A child
  // deleted later, perhaps by this object's own ~TComponent, would otherwise reach into a list
  // that is gone.
  for (TControl* c : FControls)
    c->FParent = nullptr;
  FControls.clear();
}

void TWinControl::DescribeWindow(TWindowDescription& desc) const {
  desc.Kind = TWindowKind::Container;
  desc.Text = Caption();
}

void TWinControl::SetTabOrder(int32_t order) {
  if (!FParent) {
    FTabOrder = order;
    return;
  }
  std::vector<TWinControl*> list = FParent->TabList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The position is held between 0 and the number of other siblings, then all are renumbered
  // without gaps. With A, B, C at 0, 1, 2, moving C to 0 gives C 0, A 1, B 2.
  const size_t at = order < 0 ? 0 : std::min(static_cast<size_t>(order), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
  for (size_t i = 0; i < list.size(); ++i)
    list[i]->FTabOrder = static_cast<int32_t>(i);
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) list.push_back(w);
  // The sort is stable, so controls with equal numbers keep their order in FControls.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->FTabOrder < b->FTabOrder;
  });
  return list;
}

bool TWinControl::CanFocus() const {
  return Showing() && EffectivelyEnabled() && dynamic_cast<const TForm*>(this) == nullptr;
}

void TWinControl::SetFocus() {
  if (TForm* f = ParentForm()) f->SetActiveControl(this);
}

bool TWinControl::Focused() const {
  const TForm* f = ParentForm();
  return f && f->ActiveControl() == this;
}
