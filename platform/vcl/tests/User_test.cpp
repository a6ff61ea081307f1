/*
 * Plays a user's typing, tabbing and clicking on a form and checks where the focus goes, what the
 * fields hold and which message boxes the scripted driver recorded.
 */
#include "platform/vcl/User.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"

namespace {

struct UserFixture : testing::Test {
  TScriptedDriver driver;
  // Takes the driver, so it is declared after it: members are made in this order and destroyed in
  // reverse.
  TUserDriverScope scope{driver};
  TForm form{nullptr};
  TMaskEdit* number = new TMaskEdit(&form);
  TEdit* next = new TEdit(&form);
  void SetUp() override {
    number->SetParent(&form);
    number->SetEditMask("0000;1;_");
    next->SetParent(&form);
    form.Show();
  }
  void TearDown() override { form.Hide(); }
};

TEST_F(UserFixture, LeavingAnInvalidMaskedFieldShowsTheErrorAndKeepsTheFocus) {
  Application->Title = "EcDll";
  // Two of the mask's four required digits, so the field cannot be left yet.
  TUser::Type(number, "12");
  TUser::Tab(&form);
  EXPECT_EQ(form.ActiveControl(), number);
  // An ASSERT, since Boxes()[0] below needs an element to be there.
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "EcDll");
  EXPECT_EQ(driver.Boxes()[0].text, "Invalid input value.  Use escape key to abandon changes.");
  EXPECT_EQ(driver.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONSTOP));
  TUser::Type(next, "x");  // still refused: the text stays unchanged
  EXPECT_EQ(next->Text(), "");
  // Completes 12 to 1234, which satisfies the mask.
  TUser::Type(number, "34");
  TUser::Tab(&form);
  EXPECT_EQ(form.ActiveControl(), next);
  Application->Title.clear();
}

TEST_F(UserFixture, AHandlerFailureEndsInTheErrorBoxAndTheGestureGoesOn) {
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->OnClick = [](TObject*) { throw std::runtime_error("Sikertelen mentés!"); };
  EXPECT_NO_THROW(TUser::Click(button));
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, "Sikertelen mentés!");
  // A hidden button makes the gesture itself fail, and that reaches the test as an exception,
  // unlike the handler's.
  button->Hide();
  EXPECT_THROW(TUser::Click(button), EUserAction);
}

TEST_F(UserFixture, TabFollowsTheTabOrderAndSkipsWhatCannotHaveTheFocus) {
  std::vector<AnsiString> entered;
  auto* third = new TEdit(&form);
  third->SetParent(&form);
  third->SetTabOrder(0);  // now third, number, next
  next->SetEnabled(false);
  number->SetName("number");
  next->SetName("next");
  third->SetName("third");
  for (TWinControl* c : std::vector<TWinControl*>{number, next, third})
    c->OnEnter = [&entered, c](TObject*) { entered.push_back(c->Name()); };
  TUser::Tab(&form);
  TUser::Tab(&form);
  TUser::Tab(&form);
  // From number, Tab passes the disabled next and wraps round to third, then goes to number and to
  // third again.
  EXPECT_EQ(entered, (std::vector<AnsiString>{"third", "number", "third"}));
}

}  // namespace
