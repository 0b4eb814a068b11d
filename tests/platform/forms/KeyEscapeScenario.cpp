// Escape presses the cancel button: on a page it asks as Cancel does, in a modal form it
// closes it with Cancel's result; in a box it is the box's Cancel.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeyEscapeScenario : public FormsScenario {};

TEST_F(KeyEscapeScenario, EscapeAsksAndOnlyOkEndsTheProgram) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  D().Key(vkEscape);
  D().AnswerKey(vkEscape); // the question's Cancel: the page stays
  D().Key(vkReturn);       // Next>: the welcome page is still the one in front
  D().Key(vkEscape);       // on the licence page, with the focus in the text
  D().AnswerConfirm(mrOk);
  D().Run();
  EXPECT_EQ(welcome->Nexts, 1);
  EXPECT_EQ(licence->Agreed, 0);
  ASSERT_EQ(D().Dialogs().size(), 2u);
  for (const TDialogRecord& d : D().Dialogs())
    EXPECT_EQ(d.Text, kQuit);
  EXPECT_EQ(D().Dialogs()[0].Answer, "Escape");
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(KeyEscapeScenario, EscapeClosesAModalFormWithCancel) {
  TKeyChooser* chooser = nullptr;
  Application->CreateForm(chooser);
  int32_t result = mrNone;
  D().Do("open the chooser", [&] { result = chooser->ShowModal(); });
  D().Type(*chooser->Edit, "C:\\Elsewhere");
  D().Key(vkEscape);
  D().Play();
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(D().Read(*chooser).Visible);
}

} // namespace
