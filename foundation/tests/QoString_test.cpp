/*
 * Checks qoString's making of text from numbers, its formatting, and how its locale affects
 * equality, order and upper case. StrVector is covered as well, both as the list of arguments an
 * exception carries and on its own.
 */
#include "foundation/QoString.h"

#include "foundation/QorExcept.h"
#include "platform/win/WinLocale.h"

#include <gtest/gtest.h>

TEST(QoString, NumberConstructors) {
  // Outside base 10 a negative number is written as its 32-bit pattern: 4294967296 - 255 is
  // ffffff01.
  EXPECT_EQ(qoString(-255, 16), "ffffff01");
  EXPECT_EQ(qoString(-255, 10), "-255");
  // Bases 1 and 37 lie just outside 2 to 36 and give an empty text.
  EXPECT_EQ(qoString(-255, 1), "");
  EXPECT_EQ(qoString(-255, 37), "");
  EXPECT_EQ(qoString(4294967295u, 10), "4294967295");
  // A short is widened with its sign, hence eight digits; the unsigned one stays ffff.
  EXPECT_EQ(qoString(static_cast<short>(-1), 16), "ffffffff");
  EXPECT_EQ(qoString(static_cast<unsigned short>(65535), 16), "ffff");
  EXPECT_EQ(qoString(35, 36), "z");
  EXPECT_EQ(qoString(5, 2), "101");
  EXPECT_EQ(qoString(2.5), "2 5");
}

TEST(QoString, FormatHasNoLengthLimit) {
  const std::string long_(5000, 'x');
  qoString s;
  s.Format("<%s|%d>", long_.c_str(), 42);
  EXPECT_EQ(s, "<" + long_ + "|42>");
}

TEST(QoString, LocaleEquality) {
  const std::locale own(std::locale::classic(), new std::numpunct<char>());
  qoString a(&own), b, c;
  a = "szöveg";
  b = "szöveg";
  c = "szöveg";
  EXPECT_TRUE(b == c);
  // The texts match but the locales do not, and equality needs both.
  EXPECT_FALSE(a == b);
  qoString copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_NE(copy.GetLocale(), a.GetLocale());
  // Null takes the string back to the locale that b has had from the start.
  a.SetLocale(nullptr);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(qoString::Compare("a", "b", std::locale::classic(), false), -1);
  // Ignoring case, b comes after a; by byte value "B" (66) would come before "a" (97).
  EXPECT_EQ(qoString::Compare("B", "a", std::locale::classic(), true), 1);
  EXPECT_EQ(qoString::Compare("abc", "ABC", std::locale::classic(), true), 0);
}

TEST(QoString, CompareInTheUserLocale) {
  EXPECT_EQ(qoString::Compare("cz", "cs", std::locale::classic(), false), 1);
  // Hungarian treats cs as a letter of its own that follows c, so "cz" sorts first; by bytes z is
  // after s.
  EXPECT_EQ(qoString::Compare("cz", "cs", UserLocale(), false), -1);
  EXPECT_EQ(qoString::Compare("öt", "ÖT", UserLocale(), true), 0);
  qoString word(&UserLocale());
  word = "tűz";
  word.ToUpper(word.begin(), word.end(), true);
  EXPECT_EQ(word, "TŰZ");
}

TEST(QoString, ToUpperRange) {
  qoString s("árvíztűrő");
  // With false only ASCII letters change; the accented ones need the string's locale, as with true
  // above.
  s.ToUpper(s.begin(), s.end(), false);
  EXPECT_EQ(s, "áRVíZTűRő");
  s.ToUpper(s.begin() + 1, s.begin() + 1, true);
  EXPECT_EQ(s, "áRVíZTűRő");
  try {
    // Bad ranges are refused with code 10, and the argument names the broken condition.
    s.ToUpper(s.begin(), s.end() + 1, false);
    FAIL() << "expected a range error";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), StrVector("endIt > end()"));
  }
  try {
    s.ToUpper(s.begin() + 2, s.begin() + 1, false);
    FAIL() << "expected a range error";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetArgs(), StrVector("endIt < startIt"));
  }
}

TEST(StrVector, ChainedAppends) {
  // Numbers are stored as decimal text, so this list equals one built from strings.
  const StrVector v = StrVector() << "a" << 5 << 7ul << std::string("s") << -3 << 2.5 << 4294967295u;
  const StrVector expected = StrVector() << "a" << "5" << "7" << "s" << "-3" << "2 5" << "4294967295";
  EXPECT_EQ(v, expected);
}
