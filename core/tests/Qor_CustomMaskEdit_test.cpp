/*
 * Types into a digit-only masked edit, leaves it with Tab and looks at what the operator would
 * meet: a box, a moved focus or a callback. A scripted driver stands in for the screen and records
 * the boxes, so a test plays keys through TypeAndLeave and then reads the driver, the focus or the
 * text.
 */
#include "core/Qor_CustomMaskEdit.h"

#include <gtest/gtest.h>

#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

// A number edit of eight required digits followed by another edit on a shown form.
class MaskEditTest : public ::testing::Test {
 protected:
  MaskEditTest() {
    edit = new QorCustomMaskEdit(&form);
    edit->SetParent(&form);
    edit->TabStop = true;
    edit->SetEditMask("00000000;1;_");  // every digit required
    next = new TEdit(&form);
    next->SetParent(&form);
    next->TabStop = true;
    form.Show();
  }
  ~MaskEditTest() override { form.Hide(); }

  // Types into the edit and leaves it with Tab.
  void TypeAndLeave(const AnsiString& keys) {
    TUser::Type(edit, keys);
    TUser::Tab(&form);
  }

  // Declared before the scope that refers to it and before the form, so the form is destroyed
  // first and the driver last.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TForm form{nullptr};
  QorCustomMaskEdit* edit;
  TEdit* next;
};

TEST_F(MaskEditTest, AnIncompleteNumberGivesTheConfiguredText) {
  TypeAndLeave("1234");
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, "A megadott adat nem megfelelő!");
  EXPECT_TRUE(edit->Focused());
  // The refused digits are still in the field, so four more complete it: 1234 and 5678 give
  // 12345678.
  TypeAndLeave("5678");
  EXPECT_EQ(driver.Boxes().size(), 1u);
  EXPECT_TRUE(next->Focused());
  EXPECT_EQ(edit->Text(), "12345678");
}

TEST_F(MaskEditTest, AnEmptyTextGivesTheMaskedEditsOwnError) {
  edit->QorErrorText = "";
  TypeAndLeave("12");
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, "Invalid input value.  Use escape key to abandon changes.");
}

TEST_F(MaskEditTest, TheValidateEventReplacesTheMask) {
  AnsiString seen;
  edit->QorOnValidate = [&](const AnsiString value, int& pos) {
    // Unfilled places arrive as the mask's blank character: two digits and six underscores.
    seen = value;
    pos = 0;
    return true;
  };
  TypeAndLeave("12");
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(seen, "12______");
  EXPECT_TRUE(next->Focused());
}

TEST_F(MaskEditTest, TheErrorEventReplacesTheException) {
  int errors = 0;
  edit->QorOnValidateError = [&](TObject* sender) {
    EXPECT_EQ(sender, edit);
    ++errors;
  };
  TypeAndLeave("12");
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(driver.Boxes().empty());
}

}  // namespace
