// Space presses the focused button once, when it is released over it; a release whose
// press went to a page that has gone since presses nothing on the page now in front.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeySpaceScenario : public FormsScenario {};

TEST_F(KeySpaceScenario, SpaceOnNextAdvancesOncePressingNothingOnTheNextPage) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  D().KeyDown(vkSpace);
  D().Do("look: a held Space presses nothing yet", [welcome] {
    EXPECT_TRUE(D().Read(*welcome).Visible);
    EXPECT_EQ(welcome->Nexts, 0);
  });
  D().KeyUp(vkSpace);
  D().Do("look: the licence page, nothing asked", [welcome, licence] {
    EXPECT_EQ(welcome->Nexts, 1);
    EXPECT_TRUE(D().Read(*licence).Visible);
  });
  D().Pick(*licence->Accept);
  D().Key(vkSpace); // on the focused radio button: it stays chosen
  D().Do("look: accepted", [licence] { EXPECT_TRUE(D().Read(*licence->Accept).Checked); });
  D().Key(vkTab); // tab order, past the radio button not chosen: Cancel,
  D().Key(vkTab); // I Agree
  D().Do("look: I Agree has the focus",
         [licence] { EXPECT_TRUE(D().Read(*licence->Agree).Focused); });
  D().Key(vkSpace);
  D().Run();
  EXPECT_EQ(licence->Agreed, 1);
  EXPECT_TRUE(D().Dialogs().empty()) << D().Dialogs()[0].Text;
}

TEST_F(KeySpaceScenario, AReleaseAfterAPageSwitchPressesNothing) {
  TKeyWelcome* welcome = nullptr;
  TKeyCancelFirst* second = nullptr;
  Application->CreateForm(welcome);
  Application->CreateForm(second);
  welcome->Next->OnClick = [welcome, second](TObject*) {
    ++welcome->Nexts;
    welcome->Hide();
    second->Show();
  };
  D().KeyDown(vkSpace); // on Next>
  D().Key(vkReturn);    // Next> by Enter while Space is held: the second page, Cancel focused
  D().KeyUp(vkSpace);   // released over the second page's Cancel
  D().Do("look: the second page, nothing asked", [second] {
    EXPECT_TRUE(D().Read(*second).Visible);
    EXPECT_TRUE(D().Read(*second->Cancel).Focused);
    Application->Terminate();
  });
  D().Run();
  EXPECT_EQ(welcome->Nexts, 1);
  EXPECT_TRUE(D().Dialogs().empty()) << D().Dialogs()[0].Text;
}

} // namespace
