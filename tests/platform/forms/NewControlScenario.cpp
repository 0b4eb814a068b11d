// A control the library does not have, made the way a new control is added: it describes
// its window and takes the window's reports. Neither backend knows its class, yet it gets
// a real window on Win32 and is driven and read like every other control.
#include "FormsFixture.h"

#include "platform/forms/StdCtrls.h"

namespace {

// A two-state button shown as a check box window.
class TToggle : public TWinControl {
public:
  explicit TToggle(TComponent* owner) : TWinControl(owner) {}
  const char* ClassName() const noexcept override { return "TToggle"; }
  bool On() const { return FOn; }
  void Click() override {
    FOn = !FOn;
    Changed(TControlChange::Content);
    TWinControl::Click();
  }
  void DescribeWindow(TWindowDescription& desc) const override {
    TWinControl::DescribeWindow(desc);
    desc.Kind = TWindowKind::CheckBox;
    desc.Checked = FOn;
  }
  bool ShownChecked() const override { return FOn; }

private:
  bool FOn = false;
};

class NewControlScenario : public FormsScenario {};

TEST_F(NewControlScenario, AControlOfItsOwnIsShownClickedAndRead) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetName("Options");
  form->SetClientSize(240, 80);
  auto* toggle = Add<TToggle>(form, 8, 8, 150, 17, "Toggle1", "Keep a log");
  int clicks = 0;
  toggle->OnClick = [&](TObject*) { ++clicks; };
  D().Click(D().Find<TToggle>("Options.Toggle1"));
  D().Do("check: on, and shown ticked", [toggle] {
    EXPECT_TRUE(toggle->On());
    const TShownControl shown = D().Read(*toggle);
    EXPECT_TRUE(shown.Checked);
    EXPECT_EQ(shown.Text, "Keep a log");
    EXPECT_EQ(shown.Width, 150);
  });
  D().Click(*toggle);
  D().Do("check: off again", [toggle] { EXPECT_FALSE(D().Read(*toggle).Checked); });
  D().Do("done", [] { Application->Terminate(); });
  D().Run();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(toggle->On());
}

} // namespace
