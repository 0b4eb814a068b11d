// The setup's own pictures: the wizard picture's size, and the program icon the Windows
// builds carry, which must be the icon the program draws.
#include "app/SetupPictures.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SetupPictures, WizardPictureAndIconHaveTheirSizesAndAreNotBlank) {
  TPicture wizard, icon;
  WizardPicture(wizard);
  SetupIcon(icon);
  EXPECT_EQ(wizard.Width(), 137);
  EXPECT_EQ(wizard.Height(), 281);
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
  for (const TPicture* p : {&wizard, &icon}) {
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < p->Height(); ++y)
      for (int32_t x = 0; x < p->Width(); ++x)
        colours.insert(p->Bitmap().RawPixel(x, y));
    EXPECT_GT(colours.size(), 20u);
  }
}

TEST(SetupPictures, TheProgramIconFileIsTheDrawnIcon) {
  const std::string ico = SetupIconFile();
  ASSERT_EQ(ico.size(), 6u + 16 + 40 + 32 * 32 * 4 + 32 * 4);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  const std::string committed = testing_support::ReadHostText(
      std::string(TESSALY_SOURCE_DIR) + "/tools/setup/setup.ico");
  EXPECT_TRUE(committed == ico)
      << "tools/setup/setup.ico differs from the drawn icon; rebuild it with "
         "tessaly-setup-icon tools/setup/setup.ico";
}

} // namespace
