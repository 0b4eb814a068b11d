// What only the headless backend has: virtual time, one firing per timer at a time, the
// records of processed messages and cursors. The loop as a person drives it is in
// ../LoopScenario.cpp, shared with real windows.
#include "HeadlessFixture.h"

#include "platform/forms/Backend.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/UiHooks.h"

namespace {

class LoopTest : public HeadlessTest {};

TEST_F(LoopTest, TimersFireInVirtualTime) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* fast = new TTimer(form);
  auto* slow = new TTimer(form);
  std::vector<std::string> fired;
  fast->SetInterval(300);
  slow->SetInterval(1000);
  fast->OnTimer = [&](TObject*) {
    fired.push_back(Format("fast@%llu", (unsigned long long)D().Now()));
  };
  slow->OnTimer = [&](TObject*) {
    fired.push_back(Format("slow@%llu", (unsigned long long)D().Now()));
    fast->SetEnabled(false);
  };
  D().Tick(1000);
  D().Play();
  EXPECT_EQ(fired, (std::vector<std::string>{"fast@300", "fast@600", "fast@900", "slow@1000"}));
  EXPECT_EQ(D().Now(), 1000u);

  // Enabling starts a fresh interval.
  fast->SetEnabled(true);
  D().Tick(300);
  D().Play();
  EXPECT_EQ(fired.back(), "fast@1300");
  slow->SetInterval(0);
  fast->SetInterval(0);
  fired.clear();
  D().Tick(5000);
  D().Play();
  EXPECT_TRUE(fired.empty());

  // A timer that never rests makes Run give up at the time limit instead of hanging.
  fast->SetInterval(10);
  D().SetTimeLimit(D().Now() + 100);
  form->Show();
  EXPECT_THROW(Application->Run(), TDriverFailure);
}

TEST_F(LoopTest, ExceptionsInTimerHandlersAreReportedAndTheLoopGoesOn) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* timer = new TTimer(form);
  timer->SetInterval(1000);
  int ticks = 0;
  timer->OnTimer = [&](TObject*) {
    if (++ticks == 3) Application->Terminate();
    throw EConvertError(Format("'x%d' is not a valid integer value", ticks));
  };
  D().AnswerMessage(sys::IDOK);
  D().AnswerMessage(sys::IDOK);
  Application->Run();
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(D().Dialogs().size(), 2u); // the third box came after the quit request
  EXPECT_EQ(D().Dialogs()[1].Text, "'x2' is not a valid integer value");
  EXPECT_EQ(D().Dialogs()[1].Caption, "installer");
}

TEST_F(LoopTest, UnzipHooksReachTheForms) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  sys::UiHooks().ProcessMessages();
  sys::UiHooks().SetCursor(sys::TCursorKind::crHourGlass);
  sys::UiHooks().SetCursor(sys::TCursorKind::crDefault);
  D().AnswerMessage(sys::IDCANCEL);
  EXPECT_EQ(sys::UiHooks().MessageBox("Insert disk 2", "Disk", sys::MB_OKCANCEL), sys::IDCANCEL);
  D().AnswerFile("C:\\a.zip");
  std::string chosen;
  EXPECT_TRUE(sys::UiHooks().OpenFileDialog("Open", "Zip|*.zip", "C:\\", chosen));
  EXPECT_EQ(chosen, "C:\\a.zip");
  D().AnswerFile("");
  EXPECT_FALSE(sys::UiHooks().OpenFileDialog("Open", "Zip|*.zip", "C:\\", chosen));

  EXPECT_EQ(D().ProcessMessagesCount(), 1);
  EXPECT_EQ(D().CursorLog(), (std::vector<TCursor>{TCursor::crHourGlass, TCursor::crDefault}));
  ASSERT_EQ(D().Dialogs().size(), 3u);
  EXPECT_FALSE(D().Dialogs()[0].Owned);
  EXPECT_EQ(D().Dialogs()[0].Answer, "Cancel");
}

TEST_F(LoopTest, ExeNameIsTheProgramsWindowsPath) {
  const std::string exe = Application->ExeName();
  EXPECT_EQ(exe.substr(0, 3), "Z:\\") << exe;
  EXPECT_EQ(ExtractFileName(exe), "test_forms") << exe;
}

} // namespace
