// The licence text takes PAGE DOWN and PAGE UP as soon as its page shows, and the page
// passes them on to it wherever the focus is.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeyPageDownScenario : public FormsScenario {};

TEST_F(KeyPageDownScenario, PageDownReadsOnFromTheStartAndFromAChoice) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  auto top = std::make_shared<int32_t>(0);
  D().Key(vkReturn);
  D().Do("look: the text starts at its first line",
         [licence] { EXPECT_EQ(D().Read(*licence->Memo).TopLine, 0); });
  D().Key(vkNext);
  D().Do("look: a page further", [licence, top] {
    *top = D().Read(*licence->Memo).TopLine;
    EXPECT_GT(*top, 5);
  });
  D().Key('L', ssAlt); // the focus goes to a radio button
  D().Key(vkNext);
  D().Do("look: further again", [licence, top] {
    EXPECT_GT(D().Read(*licence->Memo).TopLine, *top);
    EXPECT_TRUE(D().Read(*licence->Accept).Focused);
  });
  D().Key(vkPrior);
  D().Key(vkPrior);
  D().Do("look: back at the start", [licence] {
    EXPECT_EQ(D().Read(*licence->Memo).TopLine, 0);
    Application->Terminate();
  });
  D().Run();
}

} // namespace
