// The standard boxes as a person answers them: the message box and the confirmation box
// with their titles, the input box, the folder selection, and the owner-less box that the
// unzip component shows.
#include "FormsFixture.h"

#include "common/TestSupport.h"
#include "platform/forms/Dialogs.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

namespace {

// Each scenario queues its steps and the answers a person would give, plays them against a shown
// page, and then compares the driver's dialog record with the calls made. Calls that open a box
// run inside a Do step, and the answers are queued in the order in which the boxes come up. Return
// values leave the steps through captured locals, so those are checked after Play.
class DialogsScenario : public FormsScenario {
protected:
  void SetUp() override {
    FormsScenario::SetUp();
    Application->CreateForm(Page);
    Page->SetCaption("Page");
    Page->SetClientSize(200, 100);
    Page->Show();
  }
  TForm* Page = nullptr;
};

TEST_F(DialogsScenario, BoxesShowTheirTitlesAndTextsAndReturnTheButton) {
  // Neither expected result is -1, so a step that never ran cannot pass the checks below.
  int32_t confirm = -1, hook = -1;
  D().Do("boxes", [&] {
    ShowMessage("Unable to create Setup.");
    confirm = MessageDlg("Proceed?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0);
    hook = sys::UiHooks().MessageBox("Insert disk 2", "Disk", sys::MB_OKCANCEL);
  });
  D().AnswerMessage(sys::IDOK);
  D().AnswerConfirm(mrCancel);
  D().AnswerMessage(sys::IDCANCEL);
  D().Play();
  EXPECT_EQ(confirm, mrCancel);
  EXPECT_EQ(hook, sys::IDCANCEL);
  const auto& d = D().Dialogs();
  ASSERT_EQ(d.size(), 3u);
  // ShowMessage is given no title; this one is the application title set by FormsScenario::SetUp.
  EXPECT_EQ(d[0].Caption, "installer");
  EXPECT_EQ(d[0].Text, "Unable to create Setup.");
  EXPECT_TRUE(d[0].Owned);
  EXPECT_EQ(d[1].Kind, "confirm");
  EXPECT_EQ(d[1].Caption, "Confirm");
  EXPECT_EQ(d[1].Text, "Proceed?");
  // The component's boxes have no owner window.
  EXPECT_EQ(d[2].Caption, "Disk");
  EXPECT_EQ(d[2].Text, "Insert disk 2");
  EXPECT_FALSE(d[2].Owned);
  EXPECT_EQ(d[2].Answer, "Cancel");
  EXPECT_EQ(D().PendingAnswers(), 0u);
}

TEST_F(DialogsScenario, InputBoxReturnsTheAnswerOrItsDefault) {
  std::string first, second;
  D().Do("ask twice", [&] {
    first = InputBox("Please enter the password for this file", "PassWord", "");
    second = InputBox("Please enter the password for this file", "PassWord", "dflt");
  });
  D().AnswerInput(true, "secret");
  // False cancels the box, so the text given with it is dropped and InputBox returns its third
  // argument, "dflt".
  D().AnswerInput(false, "ignored");
  D().Play();
  EXPECT_EQ(first, "secret");
  EXPECT_EQ(second, "dflt");
  ASSERT_EQ(D().Dialogs().size(), 2u);
  EXPECT_EQ(D().Dialogs()[0].Kind, "input");
  EXPECT_EQ(D().Dialogs()[0].Caption, "Please enter the password for this file");
  EXPECT_EQ(D().Dialogs()[0].Text, "PassWord");
  EXPECT_EQ(D().Dialogs()[0].Answer, "secret");
  EXPECT_EQ(D().Dialogs()[1].Answer, "Cancel");
}

TEST_F(DialogsScenario, FolderSelectionTakesAnExistingFolderOrNothing) {
  testing_support::ScopedMachine machine("forms-select-existing");
  const std::string folder = machine.Path("Apps");
  ASSERT_TRUE(sys::ForceDirectories(folder));
  std::string chosen = "unchanged";
  // Both flags start at the opposite of the expected result, so each call has to change its own.
  bool taken = false, cancelled = true;
  D().Do("choose folders", [&] {
    taken = sys::UiHooks().SelectDirectory(machine.Dir(), chosen);
    // Checked between the two calls because the second one is handed the same variable.
    EXPECT_TRUE(SameText(chosen, folder)) << chosen;
    cancelled = sys::UiHooks().SelectDirectory(machine.Dir(), chosen);
  });
  D().AnswerFolder(folder); // exists: no question
  // An empty folder stands for cancelling: the call returns false and the record's answer reads
  // "Cancel".
  D().AnswerFolder("");
  D().Play();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(D().Dialogs().size(), 2u);
  EXPECT_EQ(D().Dialogs()[0].Kind, "folder");
  EXPECT_EQ(D().Dialogs()[1].Answer, "Cancel");
  EXPECT_EQ(D().PendingAnswers(), 0u);
}

} // namespace
