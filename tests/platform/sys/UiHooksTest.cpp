/*
 * Checks that the default hooks answer prompts and dialogs without a user, and that other hooks
 * can be put in their place and taken out again.
 */
#include "platform/sys/UiHooks.h"

#include <gtest/gtest.h>

TEST(UiHooks, SilentDefaultAnswersWithoutChanging) {
  sys::TUiHooks& silent = sys::UiHooks();
  EXPECT_EQ(silent.MessageBox("x", "installer", sys::MB_OK), sys::IDOK);
  EXPECT_EQ(silent.MessageBox("x", "installer", sys::MB_OKCANCEL | sys::MB_ICONWARNING),
            sys::IDCANCEL);
  EXPECT_EQ(silent.MessageBox("x", "installer", sys::MB_YESNO | sys::MB_ICONWARNING), sys::IDNO);
  std::string chosen = "unchanged";
  EXPECT_FALSE(silent.OpenFileDialog("t", "Zip|*.zip", "C:\\", chosen));
  EXPECT_FALSE(silent.SelectDirectory("C:\\", chosen));
  EXPECT_EQ(chosen, "unchanged");

  struct Counting : sys::TUiHooks {
    int Pumps = 0;
    void ProcessMessages() override { ++Pumps; }
  } counting;
  sys::SetUiHooks(&counting);
  sys::UiHooks().ProcessMessages();
  EXPECT_EQ(counting.Pumps, 1);
  // Null brings the default object back; this has to happen before counting, a local, goes out of
  // scope.
  sys::SetUiHooks(nullptr);
  EXPECT_EQ(&sys::UiHooks(), &silent);
}
