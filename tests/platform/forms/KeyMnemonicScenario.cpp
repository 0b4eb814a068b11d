// Alt and the underlined letter press a button, choose a radio button or tick a check box,
// wherever the focus is; a letter alone does so only where the focus takes no typing.
#include "KeyPages.h"

using namespace keypages;

namespace {

class KeyMnemonicScenario : public FormsScenario {};

TEST_F(KeyMnemonicScenario, AltAndALetterChooseAndPress) {
  TKeyWelcome* welcome = MakeWizard();
  TKeyLicence* licence = welcome->Licence;
  D().Key('N', ssAlt); // &Next>
  D().Key('L', ssAlt); // I accept the &License Agreement
  D().Do("look: accepted, I Agree enabled", [licence] {
    EXPECT_TRUE(D().Read(*licence->Accept).Checked);
    EXPECT_TRUE(D().Read(*licence->Accept).Focused);
    EXPECT_TRUE(D().Read(*licence->Agree).Enabled);
  });
  D().Key('N', ssAlt); // I do &not accept
  D().Do("look: declined", [licence] {
    EXPECT_TRUE(D().Read(*licence->Decline).Checked);
    EXPECT_FALSE(D().Read(*licence->Agree).Enabled);
  });
  D().Key('A', ssAlt); // I &Agree is disabled: nothing
  D().Key('L');        // the focus is on a radio button: the letter alone is enough
  D().Key('A', ssAlt);
  D().Run();
  EXPECT_EQ(welcome->Nexts, 1);
  EXPECT_EQ(licence->Agreed, 1);
}

TEST_F(KeyMnemonicScenario, ALetterTypedIntoAFieldPressesNothing) {
  TKeyChooser* chooser = nullptr;
  Application->CreateForm(chooser);
  int32_t result = mrNone;
  D().Do("open the chooser", [&] { result = chooser->ShowModal(); });
  D().Type(*chooser->Edit, "C:\\Toys");
  D().Key('C'); // typing in the field, not &Cancel
  D().Do("look: the chooser is still open", [chooser] { EXPECT_TRUE(D().Read(*chooser).Visible); });
  D().Key('C', ssAlt); // &Cancel
  D().Play();
  EXPECT_EQ(result, mrCancel);
}

} // namespace
