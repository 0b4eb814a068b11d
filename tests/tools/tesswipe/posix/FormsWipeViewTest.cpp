// The uninstaller's windows on the headless backend: the confirmation, the progress form
// and the closing message, answered as a person would.
#include "../WipeFixture.h"

#include "FormsWipeView.h"
#include "controls/ALProgressBar.h"
#include "platform/forms/Forms.h"
#include "platform/forms/headless/HeadlessDriver.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

namespace {

// Runs whole removals through RunWipe with the forms view on top of the headless driver, so no
// person or screen is needed. A test installs the sample script, gives the driver its answers, and
// only then calls Run, because the dialogs come up and are answered inside that call. Run keeps
// what the progress bar showed in the fixture's fields, and the tests compare those, the driver's
// list of dialogs and the files left on the emulated machine.
class FormsWipeTest : public WipeTest {
protected:
  void SetUp() override {
    WipeTest::SetUp();
    Application->Reset();
    headless::Driver().Reset();
    Application->Initialize();
    // The closing message is expected to carry this title as its caption.
    Application->SetTitle("uninstaller");
  }
  void TearDown() override {
    Application->Reset();
    headless::Driver().Reset();
    WipeTest::TearDown();
  }
  int32_t Run(TWipeDisplay display, const std::string& switches = "") {
    TFormsWipeView forms(display);
    // Started as the application's entry starts it.
    const int32_t status =
        RunWipe(ParseWipeCommandLine(UninstallString(AppName) + " " + switches), forms);
    // The view is local to Run, so the bar's state is copied out before the view and its form go
    // away. A null form means that no progress was shown, and the fields keep their starting
    // values.
    if (forms.ProgressForm() != nullptr) {
      Bar = forms.ProgressForm()->ProgressBar1->Position();
      BarMax = forms.ProgressForm()->ProgressBar1->Max();
      ProgressShown = true;
    }
    return status;
  }
  int32_t Bar = -1, BarMax = -1;
  bool ProgressShown = false;
};

TEST_F(FormsWipeTest, CancelInTheConfirmationRemovesNothing) {
  Install(Dest, SampleScript());
  headless::Driver().AnswerConfirm(mrCancel);

  EXPECT_EQ(Run(TWipeDisplay::Normal), wsCancelled);

  const auto& dialogs = headless::Driver().Dialogs();
  // An ASSERT, since the lines below index the list and must not run when it is empty.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Kind, "confirm");
  EXPECT_EQ(dialogs[0].Text, "Remove " + AppName + " and all of its components?");
  EXPECT_FALSE(ProgressShown);
  EXPECT_TRUE(sys::FileExists(Dest + "\\Hello.exe"));
  EXPECT_TRUE(KeyExists(AppName));
}

TEST_F(FormsWipeTest, OkRemovesWithProgressAndACLosingMessage) {
  Install(Dest, SampleScript());
  headless::Driver().AnswerConfirm(mrOk);
  headless::Driver().AnswerMessage(sys::IDOK);

  EXPECT_EQ(Run(TWipeDisplay::Normal), wsRemoved);

  const auto& dialogs = headless::Driver().Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].Text, AppName + " was removed from your computer.");
  EXPECT_EQ(dialogs[1].Caption, "uninstaller");
  EXPECT_TRUE(ProgressShown);
  // Both start at -1 and would be equal with no form at all; the ProgressShown check above rules
  // that out.
  EXPECT_EQ(Bar, BarMax);
  EXPECT_FALSE(sys::DirectoryExists(Dest));
}

TEST_F(FormsWipeTest, SilentShowsTheProgressButAsksNothing) {
  Install(Dest, SampleScript());
  // The display goes to the view and the switch to the command line parser; Run does not derive
  // one from the other, so a test has to pass a matching pair.
  EXPECT_EQ(Run(TWipeDisplay::Silent, "/SILENT"), wsRemoved);
  EXPECT_TRUE(headless::Driver().Dialogs().empty());
  EXPECT_TRUE(ProgressShown);
  EXPECT_FALSE(sys::DirectoryExists(Dest));
}

TEST_F(FormsWipeTest, VerySilentShowsNothing) {
  Install(Dest, SampleScript());
  EXPECT_EQ(Run(TWipeDisplay::VerySilent, "/VERYSILENT"), wsRemoved);
  EXPECT_TRUE(headless::Driver().Dialogs().empty());
  EXPECT_FALSE(ProgressShown);
  EXPECT_FALSE(sys::DirectoryExists(Dest));
}

} // namespace
