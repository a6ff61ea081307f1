/*
 * Checks the Hungarian words NumAsText makes from digit strings, from numbers of several types and
 * from text with a locale's separators. The flag given to ToText decides about a fraction: true
 * drops it, false leads to an exception with code 5.
 */
#include "foundation/NumAsText.h"

#include "foundation/QorExcept.h"

#include <gtest/gtest.h>

using qorutils::NumAsText;

namespace {
// Swaps the usual separators, so that "1.250" is a whole number and "5,25" has a fraction.
struct CommaMoney : std::moneypunct<char, false> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
};
}  // namespace

TEST(NumAsText, IntToTextExamples) {
  // Edge cases among the rows: "0" has a word but "000" gives nothing, 21 digits are still spelt
  // while 22 give an empty text, and a hyphen parts the groups in 3500 but not in 2500.
  const struct {
    const char* digits;
    const char* words;
  } cases[] = {
      {"5", "öt"},
      {"15", "Tizenöt"},
      {"20", "Húsz"},
      {"100", "Egyszáz"},
      {"1000", "Egyezer"},
      {"2500", "Kettőezerötszáz"},
      {"3500", "Háromezer-ötszáz"},
      {"12345", "Tizenkettőezer-háromszáznegyvenöt"},
      {"1000000", "Egymillió"},
      {"1001000", "Egymillió-egyezer"},
      {"0", "Nulla"},
      {"000", ""},
      {"-12", "Minusz tizenkettő"},
      {"100000000000000000000", "Egyszáztrilió"},
      {"1000000000000000000000", ""},
      {"", ""},
      {"21", "Huszonegy"},
      {"110", "Egyszáztíz"},
      {"2000", "Kettőezer"},
      {"10000", "Tízezer"},
      {"999999", "Kilencszázkilencvenkilencezer-kilencszázkilencvenkilenc"},
      {"1000000000", "Egymilliárd"},
      {"1x", "Tizen"},
  };
  // One object spells every row, so a result must not depend on the calls before it.
  NumAsText spell;
  for (const auto& c : cases) EXPECT_EQ(spell.IntToText(c.digits), c.words) << c.digits;
}

TEST(NumAsText, NumberForms) {
  NumAsText spell;
  EXPECT_EQ(spell.ToText(2000, true), "Kettőezer");
  EXPECT_EQ(spell.ToText(static_cast<short>(-12), true), "Minusz tizenkettő");
  // The largest 32-bit unsigned value, which would come out as minus one if it passed through a
  // signed int.
  EXPECT_EQ(spell.ToText(4294967295u, true), "Négymilliárd-kettőszázkilencvennégymillió-kilencszázhatvanhétezer-kettőszázkilencvenöt");
  EXPECT_EQ(spell.ToText(1250.0, true), "Egyezerkettőszázötven");
  EXPECT_EQ(spell.ToText(2.5, true), "Kettő");
  // Spaces between the digit groups are skipped.
  EXPECT_EQ(spell.ToText(std::string("1 234 567"), true), "Egymillió-kettőszázharmincnégyezer-ötszázhatvanhét");
  try {
    spell.ToText(2.5, false);
    FAIL() << "expected code 5";
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 5);
    EXPECT_STREQ(e.what(), "Ez a funkció még nem működőképes!");
    EXPECT_EQ(e.GetPos().function, "NumAsText::ToTextFract");
  }
}

TEST(NumAsText, LocaleSeparators) {
  NumAsText spell;
  // The locale owns the facet and deletes it, so there is no delete here.
  spell.SetLocale(std::locale(std::locale::classic(), new CommaMoney));
  EXPECT_EQ(spell.ToText(std::string("5,25"), true), "öt");
  EXPECT_EQ(spell.ToText(std::string("1.250"), true), "Egyezerkettőszázötven");
  // With no digit before the separator the result is empty, not the word for zero.
  EXPECT_EQ(spell.ToText(std::string(",5"), true), "");
  try {
    spell.ToText(std::string("5,25"), false);
    FAIL() << "expected code 5";
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 5);
  }
  // The standard library's own exception for an unknown locale name comes through.
  EXPECT_THROW(spell.SetLocale("nincs_ilyen_locale"), std::runtime_error);
}
