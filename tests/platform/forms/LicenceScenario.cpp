// Pages of the wizard's kind driven by a person: the licence page (a choice that enables a
// button, the cancellation with its confirmation), a finish-page check box, and the folder
// chooser with its drive and folder lists.
#include "FormsFixture.h"

#include "common/TestSupport.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FileSystem.h"

namespace {

// Rebuilds two setup forms, a licence page and a folder chooser, and has the driver pick, click
// and type on them as queued steps. The application's loop plays the steps during Run, so a
// scenario that is meant to succeed must reach a handler or step that calls Terminate. Looks at
// the screen are queued as Do steps between the actions, while final state is checked after Run.
// Where an action is impossible, Run throws instead, and FailureOf turns the exception into text
// to search. The text below is shared by the Cancel handler and the test that checks the recorded
// question.
const char* const kCancelText = "Setup is not complete. If you quit the setup program now, the "
                                "program will not be installed. Press OK to quit.";

// Agreement is tracked in two places: the enabled state of Button1, which follows the radio
// buttons, and Agreed, which is set when that button is clicked. Cancelling leaves Agreed false,
// so a test can tell the two ways of ending the program apart.
class TLicense : public TForm {
public:
  explicit TLicense(TComponent* owner) : TForm(owner) {
    SetName("License");
    SetCaption("License Agreement");
    SetClientSize(476, 347);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    TFont arial;
    arial.Name = "Arial";
    Memo1 = Add<TMemo>(this, 12, 28, 449, 233, "Memo1");
    Memo1->SetReadOnly(true);
    Memo1->SetScrollBars(TScrollStyle::ssVertical);
    Memo1->SetFont(arial);
    RadioButton1 =
        Add<TRadioButton>(this, 12, 300, 197, 17, "RadioButton1", "I accept the License Agreement");
    RadioButton2 = Add<TRadioButton>(this, 12, 320, 197, 17, "RadioButton2",
                                     "I do not accept the License Agrement");
    RadioButton1->SetFont(arial);
    RadioButton2->SetFont(arial);
    Button2 = Add<TButton>(this, 296, 308, 77, 25, "Button2", "&Cancel");
    Button1 = Add<TButton>(this, 380, 308, 77, 25, "Button1", "I &Agree");
    // Button1 is created last but moved to the front of the tab order. As it starts disabled, the
    // initial focus passes over it to Button2, which the first scenario checks.
    Button1->SetTabOrder(0);
    Button2->SetTabOrder(1);
    Button1->SetEnabled(false);
    RadioButton1->OnClick = [this](TObject*) { Button1->SetEnabled(true); };
    RadioButton2->OnClick = [this](TObject*) { Button1->SetEnabled(false); };
    Button1->OnClick = [this](TObject*) {
      Agreed = true;
      Hide();
      Application->Terminate();
    };
    Button2->OnClick = [](TObject*) {
      // Any answer but OK returns here and leaves the page as it was.
      if (MessageDlg(kCancelText, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) != mrOk) return;
      Application->Terminate();
    };
    // The text is filled in when the page shows, so the memo must be read from a step during the
    // run, not straight after CreateForm.
    OnShow = [this](TObject*) {
      TStringList lines;
      lines.Add("TERMS");
      lines.Add("1. Use it.");
      Memo1->SetLines(lines);
    };
  }
  TMemo* Memo1;
  TRadioButton *RadioButton1, *RadioButton2;
  TButton *Button1, *Button2;
  bool Agreed = false;
};

class LicenceScenario : public FormsScenario {};

TEST_F(LicenceScenario, ThePageShowsItsDesignedPartsAndFocus) {
  TLicense* page = nullptr;
  Application->CreateForm(page);
  D().Do("look at the page", [page] {
    const TShownControl form = D().Read(*page);
    EXPECT_TRUE(form.Visible);
    EXPECT_EQ(form.Text, "License Agreement");
    EXPECT_EQ(form.Width, 476); // client size
    EXPECT_EQ(form.Height, 347);
    // Found by form name and control name, so the SetName call in the constructor and the name
    // passed to Add both matter here.
    const TShownControl agree = D().Read(D().Find<TButton>("License.Button1"));
    EXPECT_EQ(agree.Text, "I Agree"); // the "&" is drawn as an underline
    EXPECT_FALSE(agree.Enabled);
    EXPECT_EQ(agree.Left, 380);
    EXPECT_EQ(agree.Top, 308);
    EXPECT_EQ(agree.Width, 77);
    EXPECT_EQ(agree.Height, 25);
    const TShownControl memo = D().Read(*page->Memo1);
    // The two lines are joined by one CR LF, with no line break after the last.
    EXPECT_EQ(memo.Text, "TERMS\r\n1. Use it.");
    EXPECT_TRUE(memo.Enabled);
    const TShownControl accept = D().Read(*page->RadioButton1);
    EXPECT_EQ(accept.Text, "I accept the License Agreement");
    EXPECT_FALSE(accept.Checked);
    // "I &Agree" is first in tab order but disabled: the focus is on "&Cancel".
    EXPECT_EQ(page->ActiveControl(), page->Button2);
    Application->Terminate();
  });
  D().Run();
  EXPECT_EQ(D().PendingSteps(), 0u);
}

TEST_F(LicenceScenario, AcceptingEnablesAgreeAndDecliningDisablesItAgain) {
  TLicense* page = nullptr;
  Application->CreateForm(page);
  // Accept, decline, accept again: the last pick is needed because declining has disabled the
  // button that is clicked next.
  D().Pick(*page->RadioButton1);
  D().Do("check: agree enabled", [page] {
    EXPECT_TRUE(D().Read(*page->Button1).Enabled);
    EXPECT_TRUE(D().Read(*page->RadioButton1).Checked);
  });
  D().Pick(*page->RadioButton2);
  D().Do("check: agree disabled", [page] {
    EXPECT_FALSE(D().Read(*page->Button1).Enabled);
    EXPECT_FALSE(D().Read(*page->RadioButton1).Checked);
    EXPECT_TRUE(D().Read(*page->RadioButton2).Checked);
  });
  D().Pick(*page->RadioButton1);
  D().Click(*page->Button1);
  D().Run();
  EXPECT_TRUE(page->Agreed);
  EXPECT_TRUE(page->RadioButton1->Checked());
  EXPECT_FALSE(page->RadioButton2->Checked());
  // Hidden by Button1's handler before it ends the application; the form object itself can still
  // be read after Run.
  EXPECT_FALSE(D().Read(*page).Visible);
}

TEST_F(LicenceScenario, AgreeCannotBeClickedBeforeAccepting) {
  D().SetPatience(2000); // real windows: give up sooner than a real run would
  TLicense* page = nullptr;
  Application->CreateForm(page);
  D().Click(*page->Button1);
  // FailureOf returns an empty string when nothing is thrown, so a click that went through would
  // fail both searches below.
  const std::string failure = FailureOf([] { D().Run(); });
  // The failure names the control by its raw caption, "&" included, whereas Read gives the drawn
  // text without it.
  EXPECT_NE(failure.find("click TButton Button1 \"I &Agree\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("disabled"), std::string::npos) << failure;
  EXPECT_FALSE(page->Agreed);
}

TEST_F(LicenceScenario, CancelAsksAndOnlyOkEndsTheProgram) {
  TLicense* page = nullptr;
  Application->CreateForm(page);
  D().Click(*page->Button2);
  // Answers the question raised by the click queued just before. The handler then returns without
  // terminating, which lets the next step find the page still visible.
  D().AnswerConfirm(mrCancel);
  D().Do("check: still shown", [page] { EXPECT_TRUE(D().Read(*page).Visible); });
  D().Click(*page->Button2);
  D().AnswerConfirm(mrOk);
  D().Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(page->Agreed);
  ASSERT_EQ(D().Dialogs().size(), 2u);
  for (const TDialogRecord& d : D().Dialogs()) {
    EXPECT_EQ(d.Caption, "Confirm");
    EXPECT_EQ(d.Text, kCancelText);
  }
  EXPECT_EQ(D().Dialogs()[0].Answer, "Cancel");
  EXPECT_EQ(D().Dialogs()[1].Answer, "OK");
}

TEST_F(LicenceScenario, ACheckBoxIsTickedAndClearedAndShownOnlyWhenVisible) {
  TForm* page = nullptr;
  Application->CreateForm(page);
  page->SetName("finished");
  page->SetClientSize(475, 348);
  auto* box = Add<TCheckBox>(page, 172, 272, 275, 13, "CheckBox1", "Run");
  // Hidden until the first step shows it; a Pick on a hidden box fails, as the next scenario
  // demonstrates.
  box->SetVisible(false);
  auto* finish = Add<TButton>(page, 384, 316, 75, 25, "Button1", "Finish");
  std::vector<bool> seen;
  // Each click on Finish records the box's state, and the third ends the run. The picks give
  // ticked, cleared, ticked, hence true, false, true. The locals are captured by reference, which
  // holds because Run completes inside this test body.
  finish->OnClick = [&](TObject*) {
    seen.push_back(box->Checked());
    if (seen.size() == 3) Application->Terminate();
  };
  D().Do("show the box", [box] { box->SetVisible(true); });
  D().Pick(*box, true);
  D().Pick(*box, true); // already ticked: stays ticked
  D().Click(*finish);
  D().Pick(*box, false);
  D().Click(*finish);
  D().Pick(*box, true);
  D().Do("check: ticked on screen", [box] { EXPECT_TRUE(D().Read(*box).Checked); });
  D().Click(*finish);
  D().Run();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(LicenceScenario, AHiddenCheckBoxCannotBeTicked) {
  D().SetPatience(2000); // real windows: give up sooner than a real run would
  TForm* page = nullptr;
  Application->CreateForm(page);
  auto* box = Add<TCheckBox>(page, 172, 272, 275, 13, "CheckBox1", "Run");
  box->SetVisible(false);
  D().Pick(*box, true);
  const std::string failure = FailureOf([] { D().Run(); });
  EXPECT_NE(failure.find("tick TCheckBox CheckBox1 \"Run\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("is not shown"), std::string::npos) << failure;
  // The failed step must not have changed the control behind the scenes.
  EXPECT_FALSE(box->Checked());
}

// The chooser of the install page: two independent lists connected by its handlers.
class TForm6 : public TForm {
public:
  explicit TForm6(TComponent* owner) : TForm(owner) {
    SetName("Form6");
    SetCaption("Choose Destination Directory");
    SetClientSize(259, 269);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(0);
    Edit1 = Add<TEdit>(this, 8, 40, 245, 21, "Edit1");
    DirectoryListBox1 = Add<TDirectoryListBox>(this, 10, 70, 241, 99, "DirectoryListBox1");
    DriveComboBox1 = Add<TDriveComboBox>(this, 12, 180, 241, 19, "DriveComboBox1");
    Button1 = Add<TButton>(this, 100, 240, 75, 25, "Button1", "Cancel");
    Button2 = Add<TButton>(this, 180, 240, 75, 25, "Button2", "OK");
    // A drive choice reaches the edit field in two hops: this handler moves the folder list to the
    // drive, and the list's own OnChange then copies its new folder into Edit1.
    DriveComboBox1->OnChange = [this](TObject*) {
      DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    };
    DirectoryListBox1->OnChange = [this](TObject*) {
      Edit1->SetText(DirectoryListBox1->Directory());
    };
    // Cancel needs no handler: its modal result closes the form whatever the field holds, and the
    // typed text stays in Edit1.
    Button1->SetModalResult(mrCancel);
    Button2->OnClick = [this](TObject*) {
      // With an empty field no modal result is set, so ShowModal does not return and the chooser
      // stays open.
      if (!Edit1->Text().empty()) SetModalResult(mrOk);
    };
  }
  TEdit* Edit1;
  TDirectoryListBox* DirectoryListBox1;
  TDriveComboBox* DriveComboBox1;
  TButton *Button1, *Button2;
};

TEST_F(LicenceScenario, TheFolderChooserFollowsDriveAndFolderChoices) {
  testing_support::ScopedMachine machine("forms-chooser");
  const std::string base = machine.Dir();
  ASSERT_TRUE(sys::ForceDirectories(base + "\\Apps\\Tool"));
  ASSERT_TRUE(sys::ForceDirectories(base + "\\Backup"));
  const std::string startDir = sys::GetCurrentDir();
  // Must come before the chooser is created, because its lists start at the working folder.
  ASSERT_TRUE(sys::SetCurrentDir(base));
  TForm* main = nullptr;
  TForm6* chooser = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(chooser);
  const char home = base[0];
  std::vector<std::string> results;
  auto* browse = Add<TButton>(main, 8, 8, 75, 25, "Button3", "Browse");
  // ShowModal returns once the chooser is closed, so the steps queued after a click on Browse play
  // while this handler is still waiting. Each round adds the result and the field's text, for
  // example "2 D:\Typed", and the second round ends the program.
  browse->OnClick = [&](TObject*) {
    const int32_t r = chooser->ShowModal();
    results.push_back(Format("%d ", r) + chooser->Edit1->Text());
    if (results.size() == 2) Application->Terminate();
  };

  D().Click(*browse);
  D().Do("check: the lists start at the working folder", [&] {
    EXPECT_TRUE(SameText(chooser->DirectoryListBox1->Directory(), base));
    // The list's text is the name of its selected row, so just the last part of the path is
    // expected, while Directory gives the whole path.
    EXPECT_EQ(D().Read(*chooser->DirectoryListBox1).Text, ExtractFileName(base));
    // The drive list shows its letter in lower case. For a home of 'C', 'C' - 'A' + 'a' is 'c', so
    // the first two characters must be "c:".
    EXPECT_EQ(D().Read(*chooser->DriveComboBox1).Text.substr(0, 2),
              std::string(1, static_cast<char>(home - 'A' + 'a')) + ":");
  });
  D().OpenFolder(*chooser->DirectoryListBox1, base + "\\Apps");
  D().OpenFolder(*chooser->DirectoryListBox1, base + "\\Apps\\Tool");
  D().Do("check: the folder's path is in the field", [&] {
    EXPECT_EQ(D().Read(*chooser->Edit1).Text, base + "\\Apps\\Tool");
    EXPECT_EQ(D().Read(*chooser->DirectoryListBox1).Text, "Tool");
  });
  D().SelectDrive(*chooser->DriveComboBox1, 'z');
  D().Do("check: the other drive's root", [&] { EXPECT_EQ(chooser->Edit1->Text(), "Z:\\"); });
  // Returning to the home drive brings back the folder last open there, not the root: the first
  // result expects Apps\Tool although no folder is opened again.
  D().SelectDrive(*chooser->DriveComboBox1, home);
  D().Click(*chooser->Button2);
  // Again: the list is where it was left; an emptied field keeps the chooser open.
  D().Click(*browse);
  D().Type(*chooser->Edit1, "");
  D().Click(*chooser->Button2);
  D().Do("check: still open", [&] { EXPECT_TRUE(D().Read(*chooser).Visible); });
  D().Type(*chooser->Edit1, "D:\\Typed");
  D().Click(*chooser->Button1);
  D().Run();
  // Restored before the ASSERT below, which would leave the test early and keep the process in the
  // scenario's folder.
  sys::SetCurrentDir(startDir);

  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], "1 " + base + "\\Apps\\Tool");
  // Cancel gives 2 and still reports the typed text, since nothing resets the field.
  EXPECT_EQ(results[1], "2 D:\\Typed");
  // Typing into the field does not move the list: the handlers connect them in one direction, from
  // list to field.
  EXPECT_TRUE(SameText(chooser->DirectoryListBox1->Directory(), base + "\\Apps\\Tool"));
}

TEST_F(LicenceScenario, TheFolderListShowsAnAnsiNameAndOpensIt) {
  testing_support::ScopedMachine machine("forms-chooser-ansi");
  // The accented letter is a single byte above 0x7F, so the scenario covers names outside plain
  // ASCII, both as a row and as part of a path.
  const std::string cafe = machine.Path("Caf\xE9");
  ASSERT_TRUE(sys::ForceDirectories(cafe + "\\Men\xFC"));
  const std::string startDir = sys::GetCurrentDir();
  ASSERT_TRUE(sys::SetCurrentDir(machine.Dir()));
  TForm6* chooser = nullptr;
  Application->CreateForm(chooser);
  // The working folder can be put back at once: the list took its starting folder when the form
  // was created, and Run comes later.
  sys::SetCurrentDir(startDir);
  // Here the chooser is the first form created, so it is the main form and is shown by Run itself,
  // without ShowModal.
  D().OpenFolder(*chooser->DirectoryListBox1, cafe);
  D().Do("check: the row and the field", [&] {
    EXPECT_EQ(D().Read(*chooser->DirectoryListBox1).Text, "Caf\xE9");
    EXPECT_EQ(D().Read(*chooser->Edit1).Text, cafe);
  });
  D().OpenFolder(*chooser->DirectoryListBox1, cafe + "\\Men\xFC");
  D().Do("done", [] { Application->Terminate(); });
  D().Run();
  EXPECT_EQ(chooser->Edit1->Text(), cafe + "\\Men\xFC");
  // Asking the file system shows that the path still names the real folder, which a lossy
  // conversion of its bytes would break.
  EXPECT_TRUE(sys::DirectoryExists(chooser->DirectoryListBox1->Directory()));
}

TEST_F(LicenceScenario, AFolderTheListDoesNotShowCannotBeOpened) {
  testing_support::ScopedMachine machine("forms-chooser-missing");
  TForm6* chooser = nullptr;
  Application->CreateForm(chooser);
  // This folder is never created, so the list can have no row for it and the step has to fail.
  D().OpenFolder(*chooser->DirectoryListBox1, machine.Dir() + "\\Nowhere");
  const std::string failure = FailureOf([] { D().Run(); });
  EXPECT_NE(failure.find("shows no row for"), std::string::npos) << failure;
}

} // namespace
