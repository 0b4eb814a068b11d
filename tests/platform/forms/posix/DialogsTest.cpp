// A folder typed into the folder selection that does not exist yet (the headless box takes
// any path; the system's folder box on Win32 returns only folders it can show).
#include "HeadlessFixture.h"

#include "common/TestSupport.h"
#include "platform/forms/Dialogs.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/UiHooks.h"

namespace {

class DialogsTest : public HeadlessTest {};

TEST_F(DialogsTest, FolderSelectionCreatesAMissingFolderAfterConfirmation) {
  testing_support::ScopedMachine machine("forms-select-dir");
  std::string chosen = "unchanged";
  // Declined: nothing is created, nothing chosen.
  D().AnswerFolder("C:\\New\\Place");
  D().AnswerConfirm(mrNo);
  EXPECT_FALSE(sys::UiHooks().SelectDirectory("C:\\", chosen));
  EXPECT_FALSE(sys::DirectoryExists("C:\\New\\Place"));
  EXPECT_EQ(chosen, "unchanged");
  // Accepted: created at once, parents included.
  D().AnswerFolder("C:\\New\\Place");
  D().AnswerConfirm(mrYes);
  EXPECT_TRUE(sys::UiHooks().SelectDirectory("C:\\", chosen));
  EXPECT_TRUE(sys::DirectoryExists("C:\\New\\Place"));
  EXPECT_EQ(chosen, "C:\\New\\Place");
  // An existing folder needs no question; cancelling chooses nothing.
  D().AnswerFolder("C:\\New");
  EXPECT_TRUE(sys::UiHooks().SelectDirectory("C:\\", chosen));
  EXPECT_EQ(chosen, "C:\\New");
  D().AnswerFolder("");
  EXPECT_FALSE(sys::UiHooks().SelectDirectory("C:\\", chosen));
  EXPECT_EQ(D().Dialogs()[1].Kind, "confirm");
  EXPECT_EQ(D().Dialogs()[1].Caption, "Confirm");
  EXPECT_EQ(D().PendingAnswers(), 0u);
}

} // namespace
