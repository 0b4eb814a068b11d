// The password box shows stars for what is typed, takes Enter as OK and Escape as Cancel,
// and shows a prompt of several lines above its field.
#include "FormsFixture.h"

#include "platform/forms/Dialogs.h"

namespace {

class PasswordScenario : public FormsScenario {};

TEST_F(PasswordScenario, EnterTakesTheMaskedAnswerAndEscapeCancels) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetName("Owner");
  std::vector<std::string> answers;
  D().Do("show the owner", [form] { form->Show(); });
  D().Do("ask twice", [&] {
    answers.push_back(InputBox("Password", "PassWord", "none", true));
    answers.push_back(InputBox("Password", "Not right. Try again.\r\nPassWord", "none", true));
    Application->Terminate();
  });
  D().AnswerKey(vkReturn, "s3cret");
  D().AnswerKey(vkEscape, "typed, then dropped");
  D().Run();
  EXPECT_EQ(answers, (std::vector<std::string>{"s3cret", "none"}));
  ASSERT_EQ(D().Dialogs().size(), 2u);
  for (const TDialogRecord& d : D().Dialogs()) {
    EXPECT_EQ(d.Kind, "input");
    EXPECT_TRUE(d.Masked);
  }
  EXPECT_EQ(D().Dialogs()[1].Text, "Not right. Try again.\r\nPassWord");
}

TEST_F(PasswordScenario, AnOrdinaryInputBoxShowsItsText) {
  std::string answer;
  D().Do("ask", [&] { answer = InputBox("Folder", "Name", ""); });
  D().AnswerKey(vkReturn, "Toys");
  D().Play();
  EXPECT_EQ(answer, "Toys");
  ASSERT_EQ(D().Dialogs().size(), 1u);
  EXPECT_FALSE(D().Dialogs()[0].Masked);
}

} // namespace
