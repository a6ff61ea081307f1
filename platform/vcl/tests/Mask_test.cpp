#include "platform/vcl/Mask.h"

#include <gtest/gtest.h>

#include "testsupport/HostLocales.h"

namespace {

struct MaskCase {
  const char* mask;
  const char* typed;     // keys the user types
  const char* editText;  // what the edit shows
  const char* text;      // Text
  bool valid;
};

class MaskTable : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTable, TypingShowsAndSavesAsTheMaskSays) {
  const MaskCase& c = GetParam();
  TMaskEdit edit(nullptr);
  edit.SetEditMask(c.mask);
  for (const char* k = c.typed; *k; ++k) edit.TypeChar(*k);
  EXPECT_EQ(edit.EditText(), c.editText);
  EXPECT_EQ(edit.Text(), c.text);
  int pos = -1;
  EXPECT_EQ(edit.Validate(edit.EditText(), pos), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    EditMasks, MaskTable,
    testing::Values(
        // no literals, literals saved: unfilled positions as blanks at full length
        MaskCase{"99999999;1;_", "", "________", "        ", true},
        MaskCase{"99999999;1;_", "123", "123_____", "123     ", true},
        MaskCase{"99999999;1;_", "12345678", "12345678", "12345678", true},
        MaskCase{"99999999;1;_", "12a3", "123_____", "123     ", true},  // a letter is refused
        MaskCase{"99999999;1;_", "123456789", "12345678", "12345678", true},
        // literals not saved: only what was entered, trailing blanks dropped
        MaskCase{"L-00-0000000;0;_", "", "_-__-_______", "", false},
        MaskCase{"L-00-0000000;0;_", "a12", "a-12-_______", "a12", false},
        MaskCase{"L-00-0000000;0;_", "x123", "x-12-3______", "x123", false},
        MaskCase{"L-00-0000000;0;_", "B121234567", "B-12-1234567", "B121234567", true},
        MaskCase{"L-00-0000000;0;_", "1", "_-__-_______", "", false},  // a digit is no letter
        // literals saved
        MaskCase{"9999.99.99;1;_", "2007", "2007.__.__", "2007.  .  ", true},
        MaskCase{"9999.99.99;1;_", "20070102", "2007.01.02", "2007.01.02", true},
        // case rules and a literal-only mask
        MaskCase{"<llll>;1;_", "ABc", "abc_", "abc ", true},
        MaskCase{"---;1;_", "12", "---", "---", true},
        MaskCase{"LLL;1;_", "á1ő", "áő_", "áő ", false},  // accented letters are letters
        MaskCase{">LL\\-00;0;*", "ab12", "AB-12", "AB12", true},
        MaskCase{">LL\\-00;0;*", "ab1", "AB-1*", "AB1", false}));

// Letters are the code page's letters in any locale of the host's process: "±", "µ" and "÷"
// are none, "ą", "ľ" and "ő" are.
TEST(MaskEditTest, LettersAreTheCodePagesUnderAHostLocale) {
  for (const char* name : ectest::kHostLocales) {
    EC_NEED_LOCALE(name);
    const ectest::ThreadLocale host(name);
    TMaskEdit edit(nullptr);
    edit.SetEditMask("LLLLLL;1;_");
    for (const char* k = "±µ÷ąľő"; *k; ++k) edit.TypeChar(*k);
    EXPECT_EQ(edit.EditText(), "ąľő___") << name;
  }
}

TEST(MaskEditTest, SettingTextPlacesItByTheSaveFlag) {
  TMaskEdit edit(nullptr);
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  edit.SetEditMask("L-00-0000000;0;_");
  edit.SetText("A1");
  EXPECT_EQ(edit.EditText(), "A-1_-_______");
  EXPECT_EQ(changes, 1);
  edit.SetEditMask("9999.99.99;1;_");
  edit.SetText("2007.05.06");
  EXPECT_EQ(edit.EditText(), "2007.05.06");
  edit.SetText("2007x05x06");  // the literal positions keep their literals
  EXPECT_EQ(edit.EditText(), "2007.05.06");
  EXPECT_EQ(changes, 2);
}

TEST(MaskEditTest, CharCaseAppliesToTypedAndSetText) {
  TMaskEdit edit(nullptr);
  edit.SetEditMask("L-00-0000000;0;_");
  edit.SetCharCase(ecUpperCase);
  edit.TypeChar('b');
  EXPECT_EQ(edit.Text(), "B");
  edit.SetText("c12");
  EXPECT_EQ(edit.EditText(), "C-12-_______");
}

TEST(MaskEditTest, ReverseMaskAlignsAndTrimsOnTheLeft) {
  TMaskEdit edit(nullptr);
  edit.SetEditMask("!99999;0;_");
  edit.SetText("12");
  EXPECT_EQ(edit.EditText(), "___12");
  EXPECT_EQ(edit.Text(), "12");
}

TEST(MaskEditTest, LeavingAnInvalidModifiedFieldRaisesTheEditError) {
  TMaskEdit edit(nullptr);
  edit.SetEditMask("0000;1;_");
  edit.TypeChar('1');
  EXPECT_THROW(edit.DoExit(), EDBEditError);
  edit.SetText("1234");  // code sets it: not modified, not checked
  EXPECT_NO_THROW(edit.DoExit());
  try {
    edit.SetText("12");
    edit.Modified = true;
    edit.ValidateEdit();
    FAIL();
  } catch (const EDBEditError& e) {
    EXPECT_EQ(e.Message(), "Invalid input value.  Use escape key to abandon changes");
  }
}

TEST(MaskEditTest, BackspaceClearsTheLastFilledPosition) {
  TMaskEdit edit(nullptr);
  edit.SetEditMask("00-00;1;_");
  for (char k : std::string("123\b\b4")) edit.TypeChar(k);
  EXPECT_EQ(edit.EditText(), "14-__");
}

}  // namespace

TEST(FormatMaskTextTest, LaysTheValueIntoTheMask) {
  const struct {
    const char* mask;
    const char* value;
    const char* text;
  } cases[] = {
      {"", "900.000", "900.000"},          // no mask: the value itself
      {"9,99;1;_", "0,400", "0,40"},       // cut to the mask's length
      {"9999;1;_", "900.000", "900."},     // a point where the mask has a digit position
      {"99.9;1;_", "12", "12. "},          // literal kept, an unfilled position blank
      {"99.9;0;_", "1234", "123"},         // literals not saved: only the data positions
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMaskText(c.mask, c.value), c.text) << c.mask << " " << c.value;
}
