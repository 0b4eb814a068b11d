// The message loop driven like a person would: clicks, typing, a modal form, a timer, an
// exception in a handler and the quit request.
#include "FormsFixture.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/UiHooks.h"

namespace {

// One instance serves every ShowModal call in a test, so text typed in one round is still there in
// the next unless the caller clears it. OK closes through a handler that may refuse, Cancel
// through the button's own modal result.
class TAskForm : public TForm {
public:
  explicit TAskForm(TComponent* owner) : TForm(owner) {
    SetName("Ask");
    SetCaption("Ask");
    SetClientSize(200, 100);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    Edit1 = Add<TEdit>(this, 8, 8, 184, 21, "Edit1");
    Ok = Add<TButton>(this, 36, 64, 75, 25, "Ok", "OK");
    // Like a chooser's OK: closes only with a non-empty text.
    Ok->OnClick = [this](TObject*) {
      if (!Edit1->Text().empty()) SetModalResult(mrOk);
    };
    Cancel = Add<TButton>(this, 117, 64, 75, 25, "Cancel", "Cancel");
    // No handler is needed: the button's modal result ends ShowModal with mrCancel, whatever the
    // edit holds.
    Cancel->SetModalResult(mrCancel);
  }
  TEdit* Edit1;
  TButton* Ok;
  TButton* Cancel;
};

// The handlers leave their traces in the label and in the public fields, which the tests read once
// the loop has ended. The Late fields start at values that differ from the expected results, so a
// call that was skipped shows up.
class TMainForm : public TForm {
public:
  explicit TMainForm(TComponent* owner) : TForm(owner) {
    SetName("Main");
    SetCaption("Main");
    SetClientSize(328, 111);
    SetPosition(TPosition::poScreenCenter);
    Label1 = Add<TLabel>(this, 8, 8, 0, 0, "Label1");
    Ask = Add<TButton>(this, 8, 40, 75, 25, "Ask", "Ask");
    // The first timer tick enables this button, so a click queued at the start has to wait for the
    // loop to get there.
    Ask->SetEnabled(false);
    Fail = Add<TButton>(this, 88, 40, 75, 25, "Fail", "Fail");
    Quit = Add<TButton>(this, 168, 40, 75, 25, "Quit", "Quit");
    Timer1 = new TTimer(this);
    Timer1->SetInterval(0);
    OnShow = [this](TObject*) { Timer1->SetInterval(1000); };
    Timer1->OnTimer = [this](TObject*) {
      // Setting the interval back to 0 makes the timer fire once; another tick would overwrite
      // TimerAt.
      Timer1->SetInterval(0);
      TimerAt = FormsDriver().Now();
      Ask->SetEnabled(true);
    };
    Ask->OnClick = [this](TObject*) {
      // Clears what the previous round typed. Without this a cancelled second round would report
      // the old text in the label.
      AskForm->Edit1->SetText("");
      // Blocks in a nested message loop until the form gets a modal result. The form object
      // outlives its closing, so the edit can still be read on the next line; a cancelled round
      // gives "2:".
      const int32_t r = AskForm->ShowModal();
      Label1->SetCaption(Format("%d:", r) + AskForm->Edit1->Text());
    };
    Fail->OnClick = [this](TObject*) {
      // Set before the throw, so that the test can tell a handler that ran and failed from one
      // that never started.
      Label1->SetCaption("before");
      throw EListError("List index out of bounds (5)");
    };
    Quit->OnClick = [this](TObject*) {
      if (MessageDlg("Really quit?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) != mrOk)
        return;
      // Terminate records the request and returns; the handler keeps running to its end, which
      // AfterQuit proves.
      Application->Terminate();
      // After the quit request every modal box closes at once as if cancelled.
      ShowMessage("too late");
      LateInput = InputBox("Password", "PassWord", "");
      LateModal = AskForm->ShowModal();
      LateHook = sys::UiHooks().MessageBox("disk?", "x", sys::MB_OKCANCEL);
      AfterQuit = true;
    };
  }
  TLabel* Label1;
  TButton *Ask, *Fail, *Quit;
  TTimer* Timer1;
  TAskForm* AskForm = nullptr;
  uint64_t TimerAt = 0;
  std::string LateInput = "unset";
  int32_t LateModal = -1, LateHook = -1;
  bool AfterQuit = false;
};

class LoopScenario : public FormsScenario {
protected:
  // The order matters: the first form created becomes the application's main form. The Ask and
  // Quit handlers use Main->AskForm, so it must be set before the loop runs.
  void Create() {
    Application->CreateForm(Main);
    Application->CreateForm(AskForm);
    Main->AskForm = AskForm;
  }
  TMainForm* Main = nullptr;
  TAskForm* AskForm = nullptr;
};

// Find looks a control up at once, while clicks, typing and answers are queued and play when Run
// is called. Steps and answers wait in separate queues: a box takes the next answer when it opens.
TEST_F(LoopScenario, RunsAPersonsSessionToTheQuitRequest) {
  Create();
  ASSERT_EQ(Application->MainForm(), Main);

  D().Click(D().Find<TButton>("Main.Ask")); // waits for the timer to enable it
  D().Type(D().Find<TEdit>("Ask.Edit1"), "");
  D().Click(*AskForm->Ok); // empty: stays open
  // This step needs the form still open. Had OK closed it on the empty text, the edit would no
  // longer be shown and the run would fail here.
  D().Type(*AskForm->Edit1, "C:\\Apps");
  D().Click(*AskForm->Ok);
  D().Click(*Main->Fail);
  D().AnswerMessage(sys::IDOK); // the error box
  D().Click(*Main->Quit);
  // The first quit is refused, so the handler returns early and the second click finds the
  // application still running.
  D().AnswerConfirm(mrCancel);
  D().Click(*Main->Quit);
  D().AnswerConfirm(mrOk);
  D().AnswerMessage(sys::IDOK); // must stay unused: the box after the quit closes itself

  D().Run();

  EXPECT_TRUE(Application->Terminated());
  // Virtual time on the headless backend; real time, a tick's length early at most, on Win32.
  EXPECT_GE(Main->TimerAt + 20, 1000u);
  // The earlier Ask round wrote its result here first; Fail then replaced it. The late ShowModal
  // is called directly, not through Ask's handler, so it leaves the label alone.
  EXPECT_EQ(Main->Label1->Caption(), "before"); // the failed handler ran up to its throw
  EXPECT_TRUE(Main->AfterQuit);                 // the quitting handler ran to its end
  EXPECT_EQ(Main->LateInput, "");
  EXPECT_EQ(Main->LateModal, mrCancel);
  EXPECT_EQ(Main->LateHook, sys::IDCANCEL);
  EXPECT_EQ(D().PendingSteps(), 0u);
  // Four answers were queued and three used: the error box and the two confirmations.
  EXPECT_EQ(D().PendingAnswers(), 1u);
  EXPECT_FALSE(D().Read(*AskForm).Visible);

  const auto& dialogs = D().Dialogs();
  // The boxes opened after the quit request leave no record.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].Kind, "message");
  EXPECT_EQ(dialogs[0].Caption, "installer");
  EXPECT_EQ(dialogs[0].Text, "List index out of bounds (5)");
  EXPECT_EQ(dialogs[1].Kind, "confirm");
  EXPECT_EQ(dialogs[1].Caption, "Confirm");
  EXPECT_EQ(dialogs[1].Text, "Really quit?");
  EXPECT_EQ(dialogs[1].Answer, "Cancel");
  EXPECT_EQ(dialogs[2].Answer, "OK");
}

// Two rounds on the same form, the first ended by OK and the second by Cancel. The label keeps the
// result of the second.
TEST_F(LoopScenario, ModalResultReportsTheEditedText) {
  Create();
  D().Click(*Main->Ask);
  D().Type(*AskForm->Edit1, "typed");
  // The lambda runs as a step inside the modal loop, the one time when this form is shown and the
  // main form is blocked.
  D().Do("read the modal form", [this] {
    const TShownControl edit = D().Read(*AskForm->Edit1);
    EXPECT_TRUE(edit.Visible);
    EXPECT_TRUE(edit.Enabled);
    EXPECT_EQ(edit.Text, "typed");
    EXPECT_EQ(edit.Left, 8);
    EXPECT_EQ(edit.Width, 184);
    // The main form is behind the modal one: its buttons take no input.
    EXPECT_FALSE(D().Read(*Main->Quit).Enabled);
  });
  D().Click(*AskForm->Ok);
  D().Click(*Main->Ask);
  D().Click(*AskForm->Cancel);
  D().Do("quit", [] { Application->Terminate(); });
  D().Run();
  EXPECT_EQ(Main->Label1->Caption(), "2:");
  ASSERT_GE(D().Log().size(), 3u);
  // Entry 0 belongs to the click on Ask, so the typing queued second is entry 1. The size check
  // above guards the index.
  EXPECT_EQ(D().Log()[1], "type \"typed\" into TEdit Edit1");
}

// Each way a run cannot go on ends it with the reason, instead of hanging.
TEST_F(LoopScenario, ADialogWithoutAnAnswerFailsWithItsText) {
  Create();
  // Play, unlike Run, is used here with the main form shown by hand.
  Main->Show();
  D().Click(*Main->Quit);
  const std::string failure = FailureOf([] { D().Play(); });
  EXPECT_NE(failure.find("unanswered"), std::string::npos) << failure;
  EXPECT_NE(failure.find("Really quit?"), std::string::npos) << failure;
}

TEST_F(LoopScenario, AnAnswerOfTheWrongKindFails) {
  Create();
  Main->Show();
  D().Click(*Main->Quit);
  D().AnswerInput(true, "x");
  const std::string failure = FailureOf([] { D().Play(); });
  EXPECT_NE(failure.find("next answer is for a input box"), std::string::npos) << failure;
}

TEST_F(LoopScenario, AButtonTheBoxDoesNotHaveFails) {
  Create();
  Main->Show();
  D().Click(*Main->Quit);
  // The quit box offers OK and Cancel, so Yes names a button it does not have.
  D().AnswerConfirm(mrYes);
  const std::string failure = FailureOf([] { D().Play(); });
  EXPECT_NE(failure.find("has no button Yes"), std::string::npos) << failure;
}

TEST_F(LoopScenario, AStepThatCanNeverRunFailsAndSaysWhy) {
  Create();
  Main->Show();
  D().Click(*AskForm->Ok); // the form is never shown
  const std::string failure = FailureOf([] { D().Play(); });
  EXPECT_NE(failure.find("click TButton Ok \"OK\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("is not shown"), std::string::npos) << failure;
}

TEST_F(LoopScenario, AModalFormNobodyAnswersFails) {
  Create();
  Main->Show();
  // Enabled by hand, so the click does not depend on the timer's tick.
  Main->Ask->SetEnabled(true);
  D().Click(*Main->Ask);
  const std::string failure = FailureOf([] { D().Play(); });
  EXPECT_NE(failure.find("modal form \"Ask\" waits for input"), std::string::npos) << failure;
  // The failure must also take the modal form down, leaving it neither visible nor modal.
  EXPECT_FALSE(AskForm->Visible());
  EXPECT_FALSE(AskForm->Modal());
}

TEST_F(LoopScenario, ControlsBehindAModalFormCannotBeClicked) {
  Create();
  int fails = 0;
  // Replaces the throwing handler with a counter, which must stay at 0.
  Main->Fail->OnClick = [&](TObject*) { ++fails; };
  D().Click(*Main->Ask);
  D().Click(*Main->Fail);
  const std::string failure = FailureOf([] { D().Run(); });
  EXPECT_NE(failure.find("click TButton Fail"), std::string::npos) << failure;
  EXPECT_EQ(fails, 0);
}

// No loop runs here: each failed lookup throws from Find itself. The three cases are an unknown
// form, an unknown component on a known form, and a component of another type.
TEST_F(LoopScenario, FindNamesWhatIsMissing) {
  Create();
  EXPECT_EQ(&D().Find<TEdit>("ask.edit1"), AskForm->Edit1); // names ignore case
  EXPECT_NE(FailureOf([] { D().Find("Nowhere.Edit1"); }).find("no form named \"Nowhere\""),
            std::string::npos);
  EXPECT_NE(FailureOf([] { D().Find("Ask.Edit2"); }).find("owns no component named \"Edit2\""),
            std::string::npos);
  EXPECT_NE(FailureOf([] { D().Find<TButton>("Ask.Edit1"); }).find("is a TEdit"),
            std::string::npos);
}

} // namespace
