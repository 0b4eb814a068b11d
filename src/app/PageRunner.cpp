/*
 * Drives the wizard's forms from a repeating timer. Each tick picks the front page and hands it to
 * the autopilot, which presses fixed controls, or to the terminal dialogue, which prints the page
 * and reads an answer. Neither clicks directly: the click is queued on a one-shot timer, and a
 * pending flag holds further ticks back until that timer fires. An answer that queues nothing
 * leaves the page in front, so the next tick asks again.
 */
#include "app/PageRunner.h"

#include "app/SetupRun.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/Console.h"
#include "install/SetupScript.h"
#include "platform/sys/SysUtils.h"

#include <cstdio>

namespace {

// Text of blanks alone returns early, because substr throws when its start is npos.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "I &Agree" reads "I Agree"; "&&" stays one "&".
std::string Plain(const std::string& caption) {
  std::string s;
  for (size_t i = 0; i < caption.size(); ++i) {
    // The character after "&" is copied unexamined, which is how "&&" leaves one. A lone "&" at
    // the very end has nothing to mark and is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    s += caption[i] == '\r' ? '\n' : caption[i];
  }
  return s;
}

// Appends the visible controls in their order on the parent, going down into group boxes only. A
// hidden group box hides its contents as well. Buttons are not written here; DescribePage collects
// them on a last line.
void Describe(TWinControl& parent, std::string& out) {
  for (int32_t i = 0; i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    if (!c->Visible()) continue;
    if (auto* l = dynamic_cast<TLabel*>(c)) {
      if (!Trim(l->Caption()).empty()) out += Plain(l->Caption()) + "\n";
    } else if (auto* g = dynamic_cast<TGroupBox*>(c)) {
      out += g->Caption() + ":\n";
      Describe(*g, out);
    } else if (auto* m = dynamic_cast<TMemo*>(c)) {
      // The terminal wizard pages through the text after the page; a silent run names it.
      const int32_t n = m->Lines().Count();
      out += Format("[a text box of %d line%s]\n", n, n == 1 ? "" : "s");
    } else if (auto* r = dynamic_cast<TRadioButton*>(c)) {
      out += std::string(r->Checked() ? "(*) " : "( ) ") + Plain(r->Caption()) + "\n";
    } else if (auto* k = dynamic_cast<TCheckBox*>(c)) {
      out += std::string(k->Checked() ? "[x] " : "[ ] ") + Plain(k->Caption()) + "\n";
    } else if (auto* e = dynamic_cast<TEdit*>(c)) {
      out += "Folder: " + e->Text() + "\n";
    }
  }
}

void Say(const std::string& s) {
  std::fputs(s.c_str(), stdout);
  // Prompts end without a newline, so without the flush one could stay in the buffer while the
  // program already waits for the answer.
  std::fflush(stdout);
}

} // namespace

TPageRunner::TPageRunner(TForm* owner, TKind kind) : FOwner(owner), FKind(kind) {
  FTimer = new TTimer(owner);
  FTimer->SetName("AutopilotTimer");
  FTimer->SetInterval(0);
  FTimer->OnTimer = [this](TObject*) { Tick(); };
}

// The timers are created with the form as owner and are not deleted here, while their handlers
// capture this object. Stopping and detaching them keeps a late tick from reaching a destroyed
// runner.
TPageRunner::~TPageRunner() {
  FTimer->SetInterval(0);
  FTimer->OnTimer = nullptr;
  for (TTimer* t : FOnce) {
    t->SetInterval(0);
    t->OnTimer = nullptr;
  }
}

void TPageRunner::Start() {
  FTimer->SetInterval(100);
}

std::string TPageRunner::DescribePage(TForm& page) {
  std::string out = "== " + page.Caption() + " ==\n";
  Describe(page, out);
  std::string buttons;
  for (int32_t i = 0; i < page.ControlCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(page.Controls(i)); b && b->Visible())
      buttons += std::string(buttons.empty() ? "" : "  ") + "[" + Plain(b->Caption()) + "]" +
                 (b->Enabled() ? "" : " (disabled)");
  return out + buttons + "\n";
}

// The first visible form in this order wins, so Form6 is answered before Install when both are
// showing. Forms not yet created are skipped.
TForm* TPageRunner::FrontPage() const {
  for (TForm* f : {static_cast<TForm*>(Form6), static_cast<TForm*>(finished),
                   static_cast<TForm*>(Install), static_cast<TForm*>(License),
                   static_cast<TForm*>(Welcome)})
    if (f && f->Visible()) return f;
  return nullptr;
}

void TPageRunner::Later(std::function<void()> action) {
  FPending = true;
  auto* once = new TTimer(FOwner);
  FOnce.push_back(once);
  once->SetInterval(1);
  once->OnTimer = [this, once, action](TObject*) {
    once->SetInterval(0);
    // Cleared before the action runs: a click that opens a modal loop returns only when that loop
    // ends, and ticks must work inside it.
    FPending = false;
    if (!Application->Terminated()) action();
  };
}

void TPageRunner::Tick() {
  if (FPending || Application->Terminated()) return;
  TForm* page = FrontPage();
  if (!page) return;
  // The autopilot prints a page only when it changes; the terminal dialogue prints it anew with
  // each question.
  if (page != FShownPage) {
    FShownPage = page;
    if (FKind == TKind::Autopilot) SetupSay(std::string(1, '\n').append(DescribePage(*page)));
  }
  if (FKind == TKind::Autopilot)
    Autopilot(*page);
  else
    Ask(*page);
}

namespace {
// The autopilot's own step, said on the terminal of a silent run as a person would read it.
template <class TControlT>
void Press(TControlT* control) {
  SetupSay("> " + Plain(control->Caption()) + "\n");
  control->Click();
}
} // namespace

void TPageRunner::Autopilot(TForm& page) {
  if (&page == Welcome) {
    Later([] { Press(Welcome->Button2); });
  } else if (&page == License) {
    Later([] {
      // Whether Button1 is enabled is read after the radio button's click, so that click can take
      // effect first. If it is still disabled, the next tick tries again.
      if (!License->RadioButton1->Checked()) Press(License->RadioButton1);
      if (License->Button1->Enabled()) Press(License->Button1);
    });
  } else if (&page == Install) {
    Later([] { Press(Install->Button2); });
  } else if (&page == finished) {
    Later([] {
      // Click toggles the box, so it is sent only when the box is ticked; Finish is then pressed
      // with it clear.
      if (finished->CheckBox1->Checked()) finished->CheckBox1->Click();
      Press(finished->Button1);
    });
  } else if (&page == Form6) {
    // This is the button the terminal dialogue uses for cancel, not the one for OK.
    Later([] { Press(Form6->Button1); });
  }
}

void TPageRunner::Ask(TForm& page) {
  Say(std::string(1, '\n').append(DescribePage(page)));
  auto read = [](const std::string& prompt) {
    Say(prompt);
    return Trim(sys::ReadStdInLine(false));
  };
  // The page's question: Enter alone (an empty line) answers with the page's default
  // button, Escape (then Enter) with its cancel button, as the keys do on the windows.
  auto choose = [&read](const std::string& prompt, const char* enter) {
    const std::string k = read(prompt);
    // End of input also reads as an empty line. It must not count as Enter, so it falls through as
    // an empty answer that matches no choice and reaches the check at the end of Ask.
    if (k.empty() && !std::feof(stdin)) return std::string(enter);
    if (k == "\x1b" || LowerCase(k) == "esc") return std::string("c");
    return LowerCase(k);
  };
  if (&page == Welcome) {
    const std::string k = choose("Enter or n = Next>, Esc or c = Cancel: ", "n");
    if (k == "n") Later([] { Welcome->Button2->Click(); });
    if (k == "c") Later([] { Welcome->Button1->Click(); });
  } else if (&page == License) {
    // The text is paged through once; the page's later questions show only its controls.
    const TStringList& lines = License->Memo1->Lines();
    for (int32_t i = FLicenceShown ? lines.Count() : 0; i < lines.Count(); ++i) {
      Say(lines[i] + "\n");
      // Pauses after each 20 lines, but not after the last: 45 lines pause at 20 and 40, while 40
      // lines pause only at 20.
      if ((i + 1) % 20 == 0 && i + 1 < lines.Count()) {
        if (LowerCase(read("-- Enter: next page, s: skip the rest -- ")) == "s") break;
      }
    }
    FLicenceShown = true;
    const std::string k = choose("1 = I accept, 2 = I do not accept, Enter or a = I Agree, "
                                 "Esc or c = Cancel: ",
                                 "a");
    if (k == "1") Later([] { License->RadioButton1->Click(); });
    if (k == "2") Later([] { License->RadioButton2->Click(); });
    if (k == "a") {
      if (License->Button1->Enabled())
        Later([] { License->Button1->Click(); });
      else
        Say("I Agree is disabled until you accept the License Agreement.\n");
    }
    if (k == "c") Later([] { License->Button2->Click(); });
  } else if (&page == Install) {
    const std::string k =
        choose("Enter or i = Install, b = Browse, Esc or c = Cancel: ", "i");
    if (k == "i") Later([] { Install->Button2->Click(); });
    if (k == "b") Later([] { Install->Button3->Click(); });
    if (k == "c") Later([] { Install->Button1->Click(); });
  } else if (&page == Form6) {
    TDirectoryListBox* list = Form6->DirectoryListBox1;
    for (int32_t i = 0; i < list->Count(); ++i)
      Say(Format("  %2d %s%s\n", i + 1, std::string(static_cast<size_t>(list->Level(i)) * 2, ' ').c_str(),
                 list->Items(i).c_str()));
    std::string drives;
    for (const std::string& d : Form6->DriveComboBox1->Items())
      drives += "  " + d;
    Say("Drives:" + drives + "\n");
    // Read without choose, which would lower the case of the whole answer; a typed path must keep
    // its own.
    std::string k = read("number = open folder, d X = drive X, t PATH = type a folder, Enter or "
                         "o = OK, Esc or c = Cancel: ");
    if (k.empty() && !std::feof(stdin)) k = "o";
    if (k == "\x1b" || LowerCase(k) == "esc") k = "c";
    const std::string lk = LowerCase(k);
    int32_t row = 0;
    // Rows are shown from 1 and indexed from 0, so "3" opens index 2. A number outside the list
    // matches no branch, and the page is asked again.
    if (TryStrToInt(k, row) && row >= 1 && row <= list->Count()) {
      Later([row] {
        Form6->DirectoryListBox1->SetItemIndex(row - 1);
        Form6->DirectoryListBox1->OpenRow(row - 1);
      });
    } else if (lk.rfind("d ", 0) == 0 && k.size() >= 3) {
      const char drive = UpperCase(k.substr(2, 1))[0];
      Later([drive] { Form6->DriveComboBox1->SetDrive(drive); });
    } else if (lk.rfind("t ", 0) == 0) {
      const std::string text = k.substr(2);
      Later([text] { Form6->Edit1->TextEdited(text); });
    } else if (lk == "o") {
      if (Form6->Edit1->Text().empty()) Say("Type a folder first.\n");
      Later([] { Form6->Button2->Click(); });
    } else if (lk == "c") {
      Later([] { Form6->Button1->Click(); });
    }
  } else if (&page == finished) {
    std::string prompt = "Enter or f = Finish";
    if (finished->CheckBox1->Visible()) prompt += ", r = tick or untick the box";
    const std::string k = choose(prompt + ": ", "f");
    // The answer "r" is ignored while the box is hidden. Escape gives "c", which this page has no
    // use for, so it just asks again.
    if (k == "r" && finished->CheckBox1->Visible()) Later([] { finished->CheckBox1->Click(); });
    if (k == "f") Later([] { finished->Button1->Click(); });
  }
  // End of input: the person has gone; the run ends as a cancel would.
  if (!FPending && std::feof(stdin)) EndSetup(SetupExit::Cancelled);
}
