// The focus starts on the page's default button, although Cancel comes first in tab order;
// Tab then goes on in tab order. Where the default button is disabled, the page says.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeyFocusScenario : public FormsScenario {};

TEST_F(KeyFocusScenario, TheDefaultButtonHasTheFocusAndTabFollowsTheTabOrder) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  D().Do("look: Next> has the focus", [welcome] {
    EXPECT_TRUE(D().Read(*welcome->Next).Focused);
    EXPECT_FALSE(D().Read(*welcome->Cancel).Focused);
  });
  D().Key(vkTab);
  D().Do("look: Cancel, the first in tab order, follows",
         [welcome] { EXPECT_TRUE(D().Read(*welcome->Cancel).Focused); });
  D().Key(vkTab);
  D().Do("look: back to Next>", [welcome] { EXPECT_TRUE(D().Read(*welcome->Next).Focused); });
  D().Key(vkReturn);
  D().Do("look: the licence text has the focus", [licence] {
    EXPECT_TRUE(D().Read(*licence->Memo).Focused);
    EXPECT_FALSE(D().Read(*licence->Cancel).Focused);
    Application->Terminate();
  });
  D().Run();
}

TEST_F(KeyFocusScenario, AModalFormStartsOnItsDefaultButton) {
  TKeyChooser* chooser = nullptr;
  Application->CreateForm(chooser);
  D().Do("open the chooser", [chooser] { chooser->ShowModal(); });
  D().Do("look: OK has the focus", [chooser] {
    EXPECT_TRUE(D().Read(*chooser->Ok).Focused);
    EXPECT_FALSE(D().Read(*chooser->Edit).Focused);
  });
  D().Click(*chooser->Cancel);
  D().Play();
}

} // namespace
