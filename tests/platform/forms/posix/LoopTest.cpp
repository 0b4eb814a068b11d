// The message loop driven like a person would: clicks, typing, a modal box, a timer, an
// exception in a handler and the quit request.
#include "HeadlessFixture.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/UiHooks.h"

namespace {

class TAskForm : public TForm {
public:
  explicit TAskForm(TComponent* owner) : TForm(owner) {
    SetCaption("Ask");
    SetClientSize(200, 100);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    Edit1 = new TEdit(this);
    Edit1->SetParent(this);
    Ok = new TButton(this);
    Ok->SetParent(this);
    Ok->SetCaption("OK");
    // Like a chooser's OK: closes only with a non-empty text.
    Ok->OnClick = [this](TObject*) {
      if (!Edit1->Text().empty()) SetModalResult(mrOk);
    };
    Cancel = new TButton(this);
    Cancel->SetParent(this);
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
  }
  TEdit* Edit1;
  TButton* Ok;
  TButton* Cancel;
};

class TMainForm : public TForm {
public:
  explicit TMainForm(TComponent* owner) : TForm(owner) {
    SetCaption("Main");
    SetClientSize(328, 111);
    Label1 = new TLabel(this);
    Label1->SetParent(this);
    Ask = new TButton(this);
    Ask->SetParent(this);
    Ask->SetCaption("Ask");
    Ask->SetEnabled(false);
    Fail = new TButton(this);
    Fail->SetParent(this);
    Fail->SetCaption("Fail");
    Quit = new TButton(this);
    Quit->SetParent(this);
    Quit->SetCaption("Quit");
    Timer1 = new TTimer(this);
    Timer1->SetInterval(0);
    OnShow = [this](TObject*) { Timer1->SetInterval(1000); };
    Timer1->OnTimer = [this](TObject*) {
      Timer1->SetInterval(0);
      TimerAt = headless::Driver().Now();
      Ask->SetEnabled(true);
    };
    Ask->OnClick = [this](TObject*) {
      AskForm->Edit1->SetText("");
      const int32_t r = AskForm->ShowModal();
      Label1->SetCaption(Format("%d:", r) + AskForm->Edit1->Text());
    };
    Fail->OnClick = [this](TObject*) {
      Label1->SetCaption("before");
      throw EListError("List index out of bounds (5)");
    };
    Quit->OnClick = [this](TObject*) {
      if (MessageDlg("Really quit?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) != mrOk)
        return;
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

class LoopTest : public HeadlessTest {};

TEST_F(LoopTest, RunsAPersonsSessionToTheQuitRequest) {
  TMainForm* main = nullptr;
  TAskForm* ask = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(ask);
  main->AskForm = ask;
  ASSERT_EQ(Application->MainForm(), main);

  D().Click(*main->Ask); // waits for the timer to enable it
  D().Type(*ask->Edit1, "");
  D().Click(*ask->Ok); // empty: stays open
  D().Type(*ask->Edit1, "C:\\Apps");
  D().Click(*ask->Ok);
  D().Click(*main->Fail);
  D().AnswerMessage(sys::IDOK); // the error box
  D().Click(*main->Quit);
  D().AnswerConfirm(mrCancel);
  D().Click(*main->Quit);
  D().AnswerConfirm(mrOk);
  D().AnswerMessage(sys::IDOK); // must stay unused: the box after the quit closes itself

  Application->Run();

  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(main->TimerAt, 1000u);
  EXPECT_EQ(main->Label1->Caption(), "before"); // the failed handler ran up to its throw
  EXPECT_TRUE(main->AfterQuit);                 // the quitting handler ran to its end
  EXPECT_EQ(main->LateInput, "");
  EXPECT_EQ(main->LateModal, mrCancel);
  EXPECT_EQ(main->LateHook, sys::IDCANCEL);
  EXPECT_EQ(D().PendingSteps(), 0u);
  EXPECT_EQ(D().PendingAnswers(), 1u);
  EXPECT_FALSE(ask->Visible());

  const auto& dialogs = D().Dialogs();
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

TEST_F(LoopTest, ModalResultReportsTheEditedText) {
  TMainForm* main = nullptr;
  TAskForm* ask = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(ask);
  main->AskForm = ask;
  D().Click(*main->Ask);
  D().Type(*ask->Edit1, "typed");
  D().Click(*ask->Ok);
  D().Click(*main->Ask);
  D().Click(*ask->Cancel);
  D().Do("quit", [] { Application->Terminate(); });
  Application->Run();
  EXPECT_EQ(main->Label1->Caption(), "2:");
  // The first round is in the log of steps.
  ASSERT_GE(D().Log().size(), 3u);
  EXPECT_EQ(D().Log()[1], "type \"typed\" into TEdit -");
}

TEST_F(LoopTest, ADialogWithoutAnAnswerFailsWithItsText) {
  TMainForm* main = nullptr;
  Application->CreateForm(main);
  main->Show();
  D().Click(*main->Quit);
  try {
    D().Play();
    ADD_FAILURE() << "no failure";
  } catch (const TDriverFailure& e) {
    EXPECT_NE(std::string(e.what()).find("Really quit?"), std::string::npos) << e.what();
  }
  // An answer of the wrong kind fails as well.
  D().Reset();
  D().Click(*main->Quit);
  D().AnswerInput(true, "x");
  EXPECT_THROW(D().Play(), TDriverFailure);
  // So does a button the box does not have.
  D().Reset();
  D().Click(*main->Quit);
  D().AnswerConfirm(mrYes);
  EXPECT_THROW(D().Play(), TDriverFailure);
}

TEST_F(LoopTest, AStepThatCanNeverRunFailsAndSaysWhy) {
  TMainForm* main = nullptr;
  TAskForm* ask = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(ask);
  main->Show();
  D().Click(*ask->Ok); // the form is never shown
  try {
    D().Play();
    ADD_FAILURE() << "no failure";
  } catch (const TDriverFailure& e) {
    EXPECT_NE(std::string(e.what()).find("is not shown"), std::string::npos) << e.what();
  }
  // A modal form nobody answers fails instead of waiting for ever.
  D().Reset();
  main->Ask->SetEnabled(true);
  main->AskForm = ask;
  D().Click(*main->Ask);
  EXPECT_THROW(D().Play(), TDriverFailure);
  EXPECT_FALSE(ask->Visible());
  EXPECT_FALSE(ask->Modal());
}

TEST_F(LoopTest, ControlsBehindAModalFormCannotBeClicked) {
  TMainForm* main = nullptr;
  TAskForm* ask = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(ask);
  main->AskForm = ask;
  int fails = 0;
  main->Fail->OnClick = [&](TObject*) { ++fails; };
  D().Click(*main->Ask);
  D().Click(*main->Fail);
  try {
    Application->Run();
    ADD_FAILURE() << "no failure";
  } catch (const TDriverFailure& e) {
    EXPECT_NE(std::string(e.what()).find("modal form \"Ask\" is in front"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(fails, 0);
}

TEST_F(LoopTest, TimersFireInVirtualTime) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* fast = new TTimer(form);
  auto* slow = new TTimer(form);
  std::vector<std::string> fired;
  fast->SetInterval(300);
  slow->SetInterval(1000);
  fast->OnTimer = [&](TObject*) {
    fired.push_back(Format("fast@%llu", (unsigned long long)D().Now()));
  };
  slow->OnTimer = [&](TObject*) {
    fired.push_back(Format("slow@%llu", (unsigned long long)D().Now()));
    fast->SetEnabled(false);
  };
  D().Tick(1000);
  D().Play();
  EXPECT_EQ(fired, (std::vector<std::string>{"fast@300", "fast@600", "fast@900", "slow@1000"}));
  EXPECT_EQ(D().Now(), 1000u);

  // Enabling starts a fresh interval.
  fast->SetEnabled(true);
  D().Tick(300);
  D().Play();
  EXPECT_EQ(fired.back(), "fast@1300");
  slow->SetInterval(0);
  fast->SetInterval(0);
  fired.clear();
  D().Tick(5000);
  D().Play();
  EXPECT_TRUE(fired.empty());

  // A timer that never rests makes Run give up at the time limit instead of hanging.
  fast->SetInterval(10);
  D().SetTimeLimit(D().Now() + 100);
  form->Show();
  EXPECT_THROW(Application->Run(), TDriverFailure);
}

TEST_F(LoopTest, ExceptionsInTimerHandlersAreReportedAndTheLoopGoesOn) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* timer = new TTimer(form);
  timer->SetInterval(1000);
  int ticks = 0;
  timer->OnTimer = [&](TObject*) {
    if (++ticks == 3) Application->Terminate();
    throw EConvertError(Format("'x%d' is not a valid integer value", ticks));
  };
  D().AnswerMessage(sys::IDOK);
  D().AnswerMessage(sys::IDOK);
  Application->Run();
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(D().Dialogs().size(), 2u); // the third box came after the quit request
  EXPECT_EQ(D().Dialogs()[1].Text, "'x2' is not a valid integer value");
  EXPECT_EQ(D().Dialogs()[1].Caption, "installer");
}

TEST_F(LoopTest, UnzipHooksReachTheForms) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  sys::UiHooks().ProcessMessages();
  sys::UiHooks().SetCursor(sys::TCursorKind::crHourGlass);
  sys::UiHooks().SetCursor(sys::TCursorKind::crDefault);
  D().AnswerMessage(sys::IDCANCEL);
  EXPECT_EQ(sys::UiHooks().MessageBox("Insert disk 2", "Disk", sys::MB_OKCANCEL), sys::IDCANCEL);
  D().AnswerFile("C:\\a.zip");
  std::string chosen;
  EXPECT_TRUE(sys::UiHooks().OpenFileDialog("Open", "Zip|*.zip", "C:\\", chosen));
  EXPECT_EQ(chosen, "C:\\a.zip");
  D().AnswerFile("");
  EXPECT_FALSE(sys::UiHooks().OpenFileDialog("Open", "Zip|*.zip", "C:\\", chosen));

  EXPECT_EQ(D().ProcessMessagesCount(), 1);
  EXPECT_EQ(D().CursorLog(), (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
  ASSERT_EQ(D().Dialogs().size(), 3u);
  EXPECT_FALSE(D().Dialogs()[0].Owned);
  EXPECT_EQ(D().Dialogs()[0].Answer, "Cancel");
}

TEST_F(LoopTest, ExeNameIsTheProgramsWindowsPath) {
  const std::string exe = Application->ExeName();
  EXPECT_EQ(exe.substr(0, 3), "Z:\\") << exe;
  EXPECT_EQ(ExtractFileName(exe), "test_forms") << exe;
}

} // namespace
