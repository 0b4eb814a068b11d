// Enter presses the default button of the page in front (a disabled one not at all), the
// focused button when the focus is on another button, and the default button of a box.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeyEnterScenario : public FormsScenario {};

TEST_F(KeyEnterScenario, EnterGoesThroughThePagesByTheirDefaultButtons) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  D().Key(vkReturn); // Next>
  D().Key(vkReturn); // I Agree is disabled: nothing happens
  D().Do("look: still the licence", [licence] {
    EXPECT_TRUE(D().Read(*licence).Visible);
    EXPECT_FALSE(D().Read(*licence->Agree).Enabled);
  });
  D().Pick(*licence->Accept);
  D().Key(vkReturn); // I Agree, now enabled, with the focus on the radio button
  D().Run();
  EXPECT_EQ(welcome->Nexts, 1);
  EXPECT_EQ(licence->Agreed, 1);
  EXPECT_TRUE(D().Dialogs().empty());
}

TEST_F(KeyEnterScenario, EnterPressesTheFocusedButtonAndAnswersABoxWithItsDefault) {
  TKeyWelcome* welcome = MakeWizard();
  D().Key(vkTab); // from Next> to Cancel
  D().Do("look: Cancel has the focus",
         [welcome] { EXPECT_TRUE(D().Read(*welcome->Cancel).Focused); });
  D().Key(vkReturn);          // the focused Cancel, which asks
  D().AnswerKey(vkReturn);    // the box's default button: OK
  D().Run();
  EXPECT_EQ(welcome->Nexts, 0);
  ASSERT_EQ(D().Dialogs().size(), 1u);
  EXPECT_EQ(D().Dialogs()[0].Text, kQuit);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(KeyEnterScenario, EnterInAModalFormPressesItsDefaultButton) {
  TKeyChooser* chooser = nullptr;
  Application->CreateForm(chooser);
  int32_t result = mrNone;
  D().Do("open the chooser", [&] { result = chooser->ShowModal(); });
  D().Type(*chooser->Edit, "C:\\Toys");
  D().Key(vkReturn); // in the field: the default button, OK
  D().Play();
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(chooser->Edit->Text(), "C:\\Toys");
}

} // namespace
