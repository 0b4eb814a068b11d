// The headless backend: the widget tree lives only in memory, time is virtual and a
// driver plays the person in front of the screen.
#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/headless/HeadlessDriver.h"
#include "platform/forms/headless/SoftCanvas.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/UiHooks.h"

#include <algorithm>
#include <map>
#include <set>

namespace headless {

namespace {

// Runs forms without a window system: queued steps stand in for input, queued answers for dialog
// replies and a millisecond counter for the clock. The driver's step and answer methods only
// append to their queues; RunLoop takes steps off the front, asking through Reachable or KeyForm
// whether each can run yet. Time moves when no step is ready, by a jump to the next timer, or
// inside a Tick step. ShowDialog throws when no answer waits, so answers must be queued before the
// step that opens the box runs. Painting goes into a bitmap held by each form, which Pixel reads
// back.
std::string ButtonName(int32_t b) {
  switch (b) {
  case sys::IDOK:
    return "OK";
  case sys::IDCANCEL:
    return "Cancel";
  case sys::IDYES:
    return "Yes";
  case sys::IDNO:
    return "No";
  default:
    return Format("%d", b);
  }
}

// Labels a control for the log and for failure texts, with "-" for an empty name and the caption
// only if there is one, as in: TButton Start "Go".
std::string ControlName(const TControl& c) {
  std::string s = std::string(c.ClassName()) + " " + (c.Name().empty() ? "-" : c.Name());
  if (!c.Caption().empty()) s += " \"" + c.Caption() + "\"";
  return s;
}

} // namespace

// Holds the timers, the stack of modal forms and the paint flag; the queues, the clock and the
// logs belong to TDriver and are reached through Driver().
class THeadlessBackend : public TFormsBackend {
public:
  // ---- windows: nothing to mirror; only the pixels of graphic controls are kept.
  void ControlChanged(TControl& control, TControlChange what) override {
    // Painting can itself change a control, as PaintForm does when it resizes a maximized form;
    // without this test that change would start a second paint inside the first.
    if (FPainting) return;
    // A windowed control's picture is built from its text, content and enabled state, so these
    // repaint too; for a graphic control such changes start no paint here.
    const bool look =
        what == TControlChange::Bounds || what == TControlChange::Visible ||
        what == TControlChange::Color || what == TControlChange::Style ||
        (control.IsWindowed() && (what == TControlChange::Text || what == TControlChange::Content ||
                                  what == TControlChange::Enabled));
    if (look)
      if (TForm* f = control.ParentForm(); f && f->Visible() && OnScreen(*f)) PaintForm(*f);
  }
  void ControlDestroyed(TControl&) override {}
  void FormVisibleChanged(TForm&) override {}
  // No form is marked as disabled here: Reachable and Read work out what a modal form blocks from
  // FModal.
  void FormsEnabledForModal(TForm&, bool) override {}
  void FocusChanged(TWinControl&) override {}

  std::unique_ptr<TCanvas> ControlCanvas(TGraphicControl& control) override {
    TForm* form = control.ParentForm();
    // A form wholly off the screen (a very silent run's) is never drawn, nor given pixels.
    if (!form || !OnScreen(*form)) return std::make_unique<TSoftCanvas>(nullptr, 0, 0, TRect{});
    TBitmap& surface = form->Surface();
    // The surface is sized here as well as in PaintForm, because a control may ask for its canvas
    // before the form has been painted at its present size.
    if (surface.Width() != form->Width() || surface.Height() != form->Height())
      surface.SetSize(form->Width(), form->Height());
    const TPoint o = control.FormOrigin();
    TRect clip = Rect(o.X, o.Y, o.X + control.Width(), o.Y + control.Height());
    // Cuts the control to each container it sits in, stopping below the form, whose area the
    // surface bounds cover. A child spanning x 140 to 170 in a panel spanning 100 to 150 keeps 140
    // to 150.
    for (const TControl* p = control.Parent(); p && p->Parent(); p = p->Parent()) {
      const TPoint po = p->FormOrigin();
      clip = Intersect(clip, Rect(po.X, po.Y, po.X + p->Width(), po.Y + p->Height()));
    }
    clip = Intersect(clip, Rect(0, 0, surface.Width(), surface.Height()));
    return std::make_unique<TSoftCanvas>(&surface, o.X, o.Y, clip);
  }

  void Invalidate(TControl& control) override {
    // Paints the whole form at once instead of marking an area for later, so the pixels are up to
    // date when the call returns.
    if (TForm* f = control.ParentForm(); f && f->Visible() && OnScreen(*f)) PaintForm(*f);
  }

  // Whether any of the form lies on the screen (a maximized form always does).
  bool OnScreen(const TForm& form) {
    if (form.WindowState() == TWindowState::wsMaximized) return true;
    const TSize s = ScreenSize();
    // Edges that only touch do not count: a form 300 wide at Left -300 ends at 0 and is off the
    // screen, while at Left -299 one column shows.
    return form.Left() < s.cx && form.Top() < s.cy && form.Left() + form.Width() > 0 &&
           form.Top() + form.Height() > 0;
  }

  // Background, a plain picture of each windowed control, then the graphic controls.
  void PaintForm(TForm& form) {
    // Clears the flag even if a control's Paint throws; left set, it would make ControlChanged
    // ignore every later change.
    struct Guard {
      bool& b;
      ~Guard() { b = false; }
    } guard{FPainting};
    FPainting = true;
    if (form.WindowState() == TWindowState::wsMaximized) {
      const TSize s = ScreenSize();
      // Must come before the surface is sized, so that the bitmap gets the full-screen
      // measurements.
      if (form.Width() != s.cx || form.Height() != s.cy) form.SetBounds(0, 0, s.cx, s.cy);
    }
    TBitmap& surface = form.Surface();
    if (surface.Width() != form.Width() || surface.Height() != form.Height())
      surface.SetSize(form.Width(), form.Height());
    TSoftCanvas canvas(&surface, 0, 0, Rect(0, 0, surface.Width(), surface.Height()));
    canvas.Brush.Color = form.Color();
    canvas.FillRect(Rect(0, 0, form.Width(), form.Height()));
    PaintChildren(form);
  }

  // Draws in list order, so a later sibling covers an earlier one and a container lies beneath its
  // children. A hidden control hides its whole subtree, since the recursion never enters it.
  void PaintChildren(TWinControl& parent) {
    for (int32_t i = 0; i < parent.ControlCount(); ++i) {
      TControl* c = parent.Controls(i);
      if (!c->Visible()) continue;
      if (auto* g = dynamic_cast<TGraphicControl*>(c)) {
        g->Paint();
      } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
        PaintWindowed(*w);
        PaintChildren(*w);
      }
    }
  }

  void PaintWindowed(TWinControl& w) {
    TForm* form = w.ParentForm();
    if (!form) return;
    TBitmap& surface = form->Surface();
    const TPoint o = w.FormOrigin();
    TRect clip = Intersect(Rect(o.X, o.Y, o.X + w.Width(), o.Y + w.Height()),
                           Rect(0, 0, surface.Width(), surface.Height()));
    TSoftCanvas c(&surface, o.X, o.Y, clip);
    // The control describes itself through DescribeWindow, and the picture follows from that kind
    // and text alone: a box, an outline and the text placed to suit the kind.
    TWindowDescription desc;
    w.DescribeWindow(desc);
    const bool groupBox = desc.Kind == TWindowKind::GroupBox;
    const bool field = desc.Kind == TWindowKind::Edit || desc.Kind == TWindowKind::Memo ||
                       desc.Kind == TWindowKind::FolderList || desc.Kind == TWindowKind::DriveList;
    // A group box is not filled, so whatever was painted beneath it stays visible inside the
    // frame.
    if (!groupBox) {
      c.Brush.Color = w.Color();
      c.FillRect(w.ClientRect());
    }
    c.Pen.Color = clBtnShadow;
    // The frame of a group box starts 6 pixels down, so that the caption, drawn from y 0, sits
    // across its top line.
    const int32_t top = groupBox ? 6 : 0;
    c.MoveTo(0, w.Height() - 1);
    c.LineTo(0, top);
    c.LineTo(w.Width() - 1, top);
    c.LineTo(w.Width() - 1, w.Height() - 1);
    c.LineTo(0, w.Height() - 1);
    c.Font = w.Font();
    if (!w.EffectivelyEnabled()) c.Font.Color = clGrayText;
    std::string text = desc.Text;
    // One mask character replaces each byte, so the pixels give away the length but not the
    // content.
    if (desc.PasswordChar) text.assign(text.size(), desc.PasswordChar);
    // Drops the lines scrolled off the top: with TopLine 2, the text "a\nb\nc" is drawn as "c".
    // Scrolling past the last line leaves nothing to draw.
    if (auto* memo = dynamic_cast<TMemo*>(&w))
      for (int32_t skip = memo->TopLine(); skip > 0 && !text.empty(); --skip) {
        const size_t nl = text.find('\n');
        text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
      }
    if (groupBox) {
      // A solid brush in the parent's colour blanks the frame line behind the caption.
      c.Brush.Color = w.Parent() ? w.Parent()->Color() : clBtnFace;
      c.Brush.Style = TBrushStyle::bsSolid;
      c.TextOut(8, 0, text);
      return;
    }
    c.Brush.Style = TBrushStyle::bsClear;
    if (field)
      c.TextRect(Rect(3, 3, w.Width() - 3, w.Height() - 3), text, tfNoPrefix);
    else if (desc.Kind == TWindowKind::PushButton)
      c.TextRect(Rect(2, (w.Height() - c.TextHeight("X")) / 2, w.Width() - 2, w.Height()), text,
                 tfCenter);
    else
      c.TextRect(Rect(18, (w.Height() - c.TextHeight("X")) / 2, w.Width(), w.Height()), text, 0);
  }

  // ---- the loop
  void RunLoop(const std::function<bool()>& done, TForm* modal) override {
    // Reachable and KeyForm look at the top of this stack, so the form must be on it before any
    // step is tried. Pop takes it off again on return and also when a step throws.
    if (modal) FModal.push_back(modal);
    struct Pop {
      THeadlessBackend* b;
      TForm* m;
      ~Pop() {
        if (m) b->FModal.pop_back();
      }
    } pop{this, modal};
    TDriver& d = Driver();
    for (;;) {
      // Every timer round or step leads back to this test, so the loop ends as soon as its
      // condition holds and leaves the remaining steps to the loop around it.
      if (done() || Application->Terminated()) return;
      if (FireDueTimers()) continue;
      if (!d.FSteps.empty()) {
        // Only the front step is considered: one that is not ready holds back all those behind it,
        // which keeps the script in order.
        TDriver::TStep& front = d.FSteps.front();
        if (!front.Ready || front.Ready()) {
          // The step leaves the queue before its action runs, because the action may enter another
          // RunLoop, which must find the following step at the front.
          TDriver::TStep step = std::move(front);
          d.FSteps.pop_front();
          d.FLog.push_back(step.Description);
          Application->Dispatch(step.Action);
          continue;
        }
      }
      // Reached only when no step can run now. The jump makes a timer due, and its handler may be
      // what makes the waiting step ready.
      if (AdvanceToNextTimer()) continue;
      // With no timer left to wait for, nothing can change the state that blocks this step, so the
      // script has failed.
      if (!d.FSteps.empty()) {
        const TDriver::TStep& front = d.FSteps.front();
        throw TDriverFailure("step cannot run: " + front.Description +
                             (front.Why ? " (" + front.Why() + ")" : std::string()));
      }
      if (modal)
        throw TDriverFailure("modal form \"" + modal->Caption() +
                             "\" waits for input, but no step is queued");
      return; // nothing more can happen: the loop rests
    }
  }

  void ProcessMessages() override {
    // Takes no step and moves no time; only timers that are already due get their turn.
    ++Driver().FProcessMessages;
    FireDueTimers();
  }

  void QuitRequested() override {}

  void TimerChanged(TTimer& timer) override {
    // Any change to a running timer starts its wait afresh: an interval of 500 set at time 1200 is
    // due at 1700. A timer being destroyed has to leave the map, whose keys are plain pointers.
    if (timer.Running() && !(timer.ComponentState() & csDestroying))
      FTimers[&timer] = Driver().FNow + timer.Interval();
    else
      FTimers.erase(&timer);
  }

  // Fires every timer due now (once each); true if one fired.
  bool FireDueTimers() {
    TDriver& d = Driver();
    // The due timers are gathered first because handlers may alter FTimers. One whose handler is
    // still running is left out, so a loop inside that handler cannot enter it again.
    std::vector<TTimer*> due;
    for (auto& [t, at] : FTimers)
      if (at <= d.FNow && !FFiring.count(t)) due.push_back(t);
    std::sort(due.begin(), due.end(), [this](TTimer* a, TTimer* b) {
      // Timers due at the same moment go by Id and not by their address in the map, which would
      // make the order vary between runs.
      return FTimers[a] != FTimers[b] ? FTimers[a] < FTimers[b] : a->Id() < b->Id();
    });
    bool fired = false;
    for (TTimer* t : due) {
      // An earlier handler may have stopped or destroyed this timer, so the pointer is not
      // followed until the map is seen to hold it still.
      auto it = FTimers.find(t);
      if (it == FTimers.end() || it->second > d.FNow) continue; // changed by an earlier one
      // Set before the handler runs, so that a change the handler makes to its own timer wins. The
      // wait counts from now: a 100 ms timer fired late at 1350 is next due at 1450. The minimum
      // of 1 keeps a zero interval from being due forever.
      it->second = d.FNow + std::max<uint32_t>(t->Interval(), 1);
      FFiring.insert(t);
      struct Done {
        std::set<TTimer*>& s;
        TTimer* t;
        // The pointer serves only as a key here, so this works even if the handler destroyed its
        // timer.
        ~Done() { s.erase(t); }
      } guard{FFiring, t};
      t->Timer();
      fired = true;
    }
    return fired;
  }

  bool AdvanceToNextTimer() {
    TDriver& d = Driver();
    uint64_t next = UINT64_MAX;
    // A timer without a handler does not count; otherwise it would keep an idle loop going up to
    // the time limit.
    for (auto& [t, at] : FTimers)
      if (!FFiring.count(t) && t->OnTimer) next = std::min(next, at);
    if (next == UINT64_MAX) return false;
    if (next > d.FTimeLimit)
      throw TDriverFailure(Format("virtual time limit of %llu ms reached with timers running",
                                  static_cast<unsigned long long>(d.FTimeLimit)));
    // Only the clock moves here; the timers themselves fire on the loop's next pass.
    d.FNow = std::max(d.FNow, next);
    return true;
  }

  void AdvanceBy(uint64_t ms) {
    TDriver& d = Driver();
    const uint64_t target = d.FNow + ms;
    for (;;) {
      // Hops from one due time to the next, so handlers see the right clock: from 0, a 100 ms
      // timer and a wait of 250 fire at 100 and 200, and the clock ends at 250. With no timer
      // left, next stays at the maximum and ends the loop.
      uint64_t next = UINT64_MAX;
      for (auto& [t, at] : FTimers)
        if (!FFiring.count(t) && t->OnTimer) next = std::min(next, at);
      if (next > target) break;
      d.FNow = std::max(d.FNow, next);
      FireDueTimers();
    }
    d.FNow = target;
  }

  // A control a person can use now: shown, enabled, and on the modal form if one runs.
  bool Reachable(const TControl& c, std::string* why) {
    // The first obstacle found is the one reported; why may be null when only the yes or no
    // matters.
    TForm* f = c.ParentForm();
    if (!f || !c.Showing()) {
      if (why) *why = ControlName(c) + " is not shown";
      return false;
    }
    if (!c.EffectivelyEnabled()) {
      if (why) *why = ControlName(c) + " is disabled";
      return false;
    }
    if (!FModal.empty() && FModal.back() != f) {
      if (why) *why = "modal form \"" + FModal.back()->Caption() + "\" is in front";
      return false;
    }
    return true;
  }

  void ResetState() {
    // Forgets the pointers without touching the objects. A timer that is still running stays
    // silent until TimerChanged reports it again.
    FTimers.clear();
    FFiring.clear();
    FModal.clear();
  }

  // ---- dialogs
  int32_t ShowDialog(TDialogRequest& r) override {
    // Shows nothing: it matches the request with the next queued answer, checks that such a box
    // could give it and returns the button. Each outcome, failures included, is added to FDialogs.
    TDriver& d = Driver();
    TDialogRecord rec;
    rec.Caption = r.Caption;
    rec.Text = r.Text;
    rec.Flags = r.Flags;
    rec.Owned = r.Owned;
    switch (r.DialogKind) {
    case TDialogRequest::Kind::Message:
      rec.Kind = "message";
      break;
    case TDialogRequest::Kind::MessageDlg:
      rec.Kind = "confirm";
      break;
    case TDialogRequest::Kind::Input:
      rec.Kind = "input";
      break;
    case TDialogRequest::Kind::OpenFile:
      rec.Kind = "file";
      break;
    case TDialogRequest::Kind::Folder:
      rec.Kind = "folder";
      break;
    }
    const std::string shown = rec.Kind + " box \"" + r.Caption + "\": " + r.Text;
    if (d.FAnswers.empty()) {
      d.FDialogs.push_back(rec);
      throw TDriverFailure("unanswered " + shown);
    }
    // The answer is only looked at until its kind is known to fit, so a mismatch leaves it in the
    // queue.
    TDriver::TAnswer a = d.FAnswers.front();
    // A key can answer message, confirm and input boxes, but not the file and folder choosers.
    const bool byKey = a.Kind == "key" && (rec.Kind == "message" || rec.Kind == "confirm" ||
                                           rec.Kind == "input");
    if (a.Kind != rec.Kind && !byKey) {
      d.FDialogs.push_back(rec);
      throw TDriverFailure(shown + " appeared, but the next answer is for a " + a.Kind + " box");
    }
    d.FAnswers.pop_front();
    int32_t result = a.Button;
    rec.Masked = r.Masked;
    if (a.Key != 0) {
      result = KeyAnswer(r, rec.Kind, a.Key);
      if (result == 0) {
        d.FDialogs.push_back(rec);
        throw TDriverFailure(shown + Format(" takes no key %u", a.Key));
      }
      // The record names the key, not the button it stood for, except that Enter in an input box
      // records the text.
      rec.Answer = a.Key == vkReturn ? (rec.Kind == "input" ? a.Text : "Enter") : "Escape";
      if (rec.Kind == "input" && result == sys::IDOK) r.Value = a.Text;
      d.FDialogs.push_back(rec);
      return result;
    }
    if (rec.Kind == "message" || rec.Kind == "confirm") {
      std::vector<int32_t> allowed;
      if (rec.Kind == "message") {
        // The low four bits select the button set; any set not listed here is taken as OK alone.
        switch (r.Flags & 0xF) {
        case sys::MB_OKCANCEL:
          allowed = {sys::IDOK, sys::IDCANCEL};
          break;
        case sys::MB_YESNO:
          allowed = {sys::IDYES, sys::IDNO};
          break;
        default:
          allowed = {sys::IDOK};
        }
      } else {
        if (r.Buttons & mbOK) allowed.push_back(sys::IDOK);
        if (r.Buttons & mbCancel) allowed.push_back(sys::IDCANCEL);
        if (r.Buttons & mbYes) allowed.push_back(sys::IDYES);
        if (r.Buttons & mbNo) allowed.push_back(sys::IDNO);
      }
      // An answer the box does not offer is an error in the script: IDYES for an MB_OKCANCEL box
      // throws.
      if (std::find(allowed.begin(), allowed.end(), result) == allowed.end()) {
        d.FDialogs.push_back(rec);
        throw TDriverFailure(shown + " has no button " + ButtonName(result));
      }
      rec.Answer = ButtonName(result);
    } else {
      // Input, file and folder boxes know only OK and Cancel. On Cancel the request's Value stays
      // as the caller set it.
      rec.Answer = result == sys::IDOK ? a.Text : "Cancel";
      if (result == sys::IDOK) r.Value = a.Text;
    }
    d.FDialogs.push_back(rec);
    return result;
  }

  // The button a key presses in a box, as Windows' boxes take it: Enter the default button
  // (the first, or the second with MB_DEFBUTTON2), Escape Cancel, or OK in a box with only
  // OK. 0: the key does nothing there.
  static int32_t KeyAnswer(const TDialogRequest& r, const std::string& kind, uint16_t key) {
    std::vector<int32_t> buttons;
    if (kind == "input") {
      buttons = {sys::IDOK, sys::IDCANCEL};
    } else if (kind == "message") {
      switch (r.Flags & 0xF) {
      case sys::MB_OKCANCEL:
        buttons = {sys::IDOK, sys::IDCANCEL};
        break;
      case sys::MB_YESNO:
        buttons = {sys::IDYES, sys::IDNO};
        break;
      default:
        buttons = {sys::IDOK};
      }
    } else {
      // The order matters here, as Enter takes the first entry: with mbOK and mbCancel set, it
      // presses OK.
      if (r.Buttons & mbYes) buttons.push_back(sys::IDYES);
      if (r.Buttons & mbNo) buttons.push_back(sys::IDNO);
      if (r.Buttons & mbOK) buttons.push_back(sys::IDOK);
      if (r.Buttons & mbCancel) buttons.push_back(sys::IDCANCEL);
    }
    if (buttons.empty()) return 0;
    const auto has = [&](int32_t b) {
      return std::find(buttons.begin(), buttons.end(), b) != buttons.end();
    };
    if (key == vkReturn) {
      // For a Yes/No box Enter gives IDYES, or IDNO when the flag is set; a box with one button
      // ignores the flag.
      const size_t def = (r.Flags & 0x100) && buttons.size() > 1 ? 1 : 0; // MB_DEFBUTTON2
      return buttons[def];
    }
    if (key == vkEscape) {
      // A Yes/No box without Cancel falls through to 0, which ShowDialog turns into a failure.
      if (has(sys::IDCANCEL)) return sys::IDCANCEL;
      if (buttons.size() == 1 && buttons[0] == sys::IDOK) return sys::IDOK;
    }
    return 0;
  }

  // The form that takes keys: the modal one in front, else the last shown.
  TForm* KeyForm() const {
    if (!FModal.empty()) return FModal.back();
    return Screen->ActiveForm();
  }

  void CursorChanged(TCursor cursor) override { Driver().FCursors.push_back(cursor); }

  TColor SysColor(int32_t index) override {
    static const TColor table[] = {
        0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0,
        0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xDFDFDF, 0x000000,
        0xE1FFFF, 0xC0C0C0, 0x800000, 0xD08410, 0x808080, 0x800000, 0xC0C0C0};
    // Indexes run from 0 to 30; anything outside gives 0 instead of reading past the table.
    if (index < 0 || index >= static_cast<int32_t>(sizeof table / sizeof table[0])) return 0;
    return table[index];
  }

  // A fixed size gives maximized forms and the OnScreen test the same result on every machine.
  TSize ScreenSize() override { return TSize{1024, 768}; }

  TSize MeasureText(const TFont& font, const std::string& text) override {
    return BitmapFontExtent(font, text);
  }

  // Holds the next due time of each running timer, in virtual milliseconds; the timers are not
  // owned.
  std::map<TTimer*, uint64_t> FTimers;
  std::set<TTimer*> FFiring;
  bool FPainting = false;
  // Modal forms that are running, innermost last; only that one accepts input.
  std::vector<TForm*> FModal;
};

namespace {
THeadlessBackend& TheBackend() {
  static THeadlessBackend* b = new THeadlessBackend(); // never destroyed: outlives every form
  return *b;
}
} // namespace

// ---- TDriver

TDriver& Driver() {
  static TDriver d;
  return d;
}

void TDriver::ControlStep(const std::string& what, TControl& control,
                          std::function<void()> action) {
  // The step keeps the control's address, so the control must live until the step has run or Reset
  // has dropped it.
  TControl* c = &control;
  TStep s;
  s.Description = what + " " + ControlName(control);
  s.Action = std::move(action);
  // Asked when the loop reaches the step, not when it is queued, so a script may name a control on
  // a form that is not shown yet.
  s.Ready = [c] { return TheBackend().Reachable(*c, nullptr); };
  s.Why = [c] {
    std::string why;
    TheBackend().Reachable(*c, &why);
    return why;
  };
  FSteps.push_back(std::move(s));
}

void TDriver::Click(TControl& control) {
  TControl* c = &control;
  ControlStep("click", control, [c] {
    // Focus moves before the click, so the handler already finds the control focused if it can
    // take focus.
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->CanFocus()) w->SetFocus();
    c->Click();
  });
}

void TDriver::DblClick(TControl& control) {
  TControl* c = &control;
  ControlStep("double-click", control, [c] { c->DblClick(); });
}

void TDriver::Type(TEdit& edit, const std::string& text) {
  TEdit* e = &edit;
  ControlStep("type \"" + text + "\" into", edit, [e, text] {
    e->SetFocus();
    e->TextEdited(text);
    e->Changed(TControlChange::Text);
  });
}

void TDriver::SelectDrive(TDriveComboBox& drives, char drive) {
  TDriveComboBox* c = &drives;
  ControlStep(Format("choose drive %c: in", drive), drives, [c, drive] {
    // The list is searched for the exact character, so a lower-case letter is raised first: 'c' is
    // 99, and 99 - 32 is 67, 'C'.
    const char up = (drive >= 'a' && drive <= 'z') ? static_cast<char>(drive - 32) : drive;
    if (std::find(c->Drives().begin(), c->Drives().end(), up) == c->Drives().end())
      throw TDriverFailure(Format("drive %c: is not in the drive list", up));
    c->SetDrive(up);
  });
}

void TDriver::OpenFolder(TDirectoryListBox& folders, const std::string& path) {
  TDirectoryListBox* c = &folders;
  ControlStep("open folder \"" + path + "\" in", folders, [c, path] {
    // Rows are searched when the step runs, since they depend on what the list shows by then. The
    // search stops right after OpenRow, which may change the rows.
    for (int32_t i = 0; i < c->Count(); ++i)
      if (SameText(c->RowPath(i), path)) {
        c->SetItemIndex(i);
        c->OpenRow(i);
        return;
      }
    throw TDriverFailure("folder list shows no row for \"" + path + "\"");
  });
}

void TDriver::Pick(TRadioButton& radio) {
  TRadioButton* r = &radio;
  ControlStep("pick", radio, [r] {
    r->SetFocus();
    r->Click();
  });
}

void TDriver::Pick(TCheckBox& box, bool checked) {
  TCheckBox* b = &box;
  ControlStep(checked ? "tick" : "clear", box, [b, checked] {
    b->SetFocus();
    // Clicks only when the state differs, so asking for the state the box already has changes
    // nothing.
    if (b->Checked() != checked) b->Click();
  });
}

void TDriver::KeyStep(const std::string& what, uint16_t key, TShiftState shift, bool down,
                      bool up) {
  std::string name = key >= 'A' && key <= 'Z' ? std::string(1, static_cast<char>(key))
                     : key == vkReturn        ? "Enter"
                     : key == vkEscape        ? "Escape"
                     : key == vkSpace         ? "Space"
                     : key == vkTab           ? "Tab"
                     : key == vkPrior         ? "PAGE UP"
                     : key == vkNext          ? "PAGE DOWN"
                                              : Format("key %u", key);
  if (shift & ssAlt) name = "Alt+" + name;
  if (shift & ssShift) name = "Shift+" + name;
  TStep s;
  s.Description = what + " " + name;
  // A key step is tied to no control; it waits only for a form that can take keys.
  s.Ready = [] { return TheBackend().KeyForm() != nullptr; };
  s.Why = [] { return std::string("no form is shown to take the key"); };
  s.Action = [key, shift, down, up] {
    // Each half goes to the form in front at its time: a press may switch pages.
    if (down)
      if (TForm* f = TheBackend().KeyForm()) f->DialogKeyDown(key, shift);
    if (up)
      if (TForm* f = TheBackend().KeyForm()) f->DialogKeyUp(key, shift);
  };
  FSteps.push_back(std::move(s));
}

void TDriver::Key(uint16_t key, TShiftState shift) {
  KeyStep("press", key, shift, true, true);
}
void TDriver::KeyDown(uint16_t key, TShiftState shift) {
  KeyStep("hold down", key, shift, true, false);
}
void TDriver::KeyUp(uint16_t key, TShiftState shift) {
  KeyStep("release", key, shift, false, true);
}

void TDriver::Tick(uint32_t ms) {
  // Without a Ready test the wait starts as soon as it reaches the front, and timers falling due
  // fire inside this step.
  FSteps.push_back({Format("wait %u ms", ms), [ms] { TheBackend().AdvanceBy(ms); }, {}, {}});
}

void TDriver::Do(const std::string& description, std::function<void()> action,
                 std::function<bool()> ready) {
  FSteps.push_back({description, std::move(action), std::move(ready), {}});
}

void TDriver::AnswerMessage(int32_t button) {
  FAnswers.push_back({"message", button, {}});
}
void TDriver::AnswerConfirm(int32_t result) {
  FAnswers.push_back({"confirm", result, {}});
}
void TDriver::AnswerInput(bool ok, const std::string& text) {
  FAnswers.push_back({"input", ok ? sys::IDOK : sys::IDCANCEL, text});
}
void TDriver::AnswerFile(const std::string& path) {
  // An empty path stands for Cancel.
  FAnswers.push_back({"file", path.empty() ? sys::IDCANCEL : sys::IDOK, path});
}
void TDriver::AnswerFolder(const std::string& path) {
  FAnswers.push_back({"folder", path.empty() ? sys::IDCANCEL : sys::IDOK, path});
}

void TDriver::AnswerKey(uint16_t key, const std::string& typed) {
  // The button stays 0 because it depends on the box; KeyAnswer finds it once the dialog appears.
  TAnswer a{"key", 0, typed};
  a.Key = key;
  FAnswers.push_back(a);
}

void TDriver::Run() {
  Application->Run();
}

void TDriver::Play() {
  // The empty queue is noticed before timers are looked at, so timers that fall due in the last
  // step wait for a later loop.
  TheBackend().RunLoop([this] { return FSteps.empty(); }, nullptr);
}

TShownControl TDriver::Read(const TControl& control) {
  TShownControl shown;
  shown.Exists = control.ParentForm() != nullptr;
  shown.Visible = control.Showing();
  // A modal form in front keeps the other forms from input, as it disables their windows.
  const std::vector<TForm*>& modal = TheBackend().FModal;
  shown.Enabled =
      control.EffectivelyEnabled() && (modal.empty() || modal.back() == control.ParentForm());
  shown.Text = control.ShownText();
  shown.Checked = control.ShownChecked();
  if (auto* w = dynamic_cast<const TWinControl*>(&control))
    shown.Focused = w->Focused() && w->CanFocus() && TheBackend().KeyForm() == w->ParentForm();
  if (auto* m = dynamic_cast<const TMemo*>(&control)) shown.TopLine = m->TopLine();
  shown.Left = control.Left();
  shown.Top = control.Top();
  shown.Width = control.Width();
  shown.Height = control.Height();
  return shown;
}

TColor TDriver::Pixel(const TControl& control, int32_t x, int32_t y) {
  TForm* f = control.ParentForm();
  if (!f || !f->Visible()) return clNone;
  // Coordinates are relative to the control: point (2, 3) of a control at (10, 20) is read at (12,
  // 23) on the surface, as last painted.
  const TPoint o = &control == f ? TPoint{0, 0} : control.FormOrigin();
  return f->Surface().Pixel(o.X + x, o.Y + y);
}

void TDriver::Reset() {
  FSteps.clear();
  FAnswers.clear();
  FDialogs.clear();
  FCursors.clear();
  FLog.clear();
  // The clock and the timers go back together, as due times kept from the old clock would lie far
  // ahead of 0.
  FNow = 0;
  FTimeLimit = 24ull * 3600 * 1000;
  FProcessMessages = 0;
  TheBackend().ResetState();
}

} // namespace headless

TFormsBackend& Backend() {
  return headless::TheBackend();
}

TFormsDriver& FormsDriver() {
  return headless::Driver();
}
