/*
 * Checks the number, text and module helpers and the 64-bit counter built from two 32-bit halves.
 * Number texts depend on a locale and on a flag that selects its monetary punctuation, where the
 * default locale has a blank as decimal point. Formatting and parsing therefore have to be given
 * the same locale and flag for a value to come back unchanged. Refused input is recognised by the
 * code and arguments of the exception.
 */
#include "foundation/QorUtils.h"

#include "foundation/QorExcept.h"
#include "testsupport/HostLocales.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qorutils;

namespace {

// A monetary punctuation with a comma as decimal point and a point as thousands separator.
struct CommaMoney : std::moneypunct<char, false> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
};

// Gives 0 when nothing was thrown, so it suits only checks for codes other than 0. Exceptions of
// other types pass through to the test framework.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

}  // namespace

TEST(QorUtils, DefaultPunctuation) {
  const QorDigitInfo info(&DefaultLocale(), "");
  EXPECT_EQ(info.numeric.decimalPoint, '.');
  EXPECT_EQ(info.numeric.thousandsSep, ',');
  EXPECT_EQ(info.monetary.decimalPoint, ' ');
  EXPECT_EQ(info.monetary.thousandsSep, ' ');
  // The locale takes ownership of the facet and deletes it, so the bare new needs no matching
  // delete.
  const std::locale comma(std::locale::classic(), new CommaMoney);
  EXPECT_EQ(QorDigitInfo(&comma, "").monetary.decimalPoint, ',');
}

TEST(QorUtils, ToStringTable) {
  // A digit count of -1 writes as many decimals as the value needs, without an exponent even for
  // 1e20 or -1.5e-7. A fixed count rounds, which may add a digit in front (9.996 gives 10.00), and
  // a value rounded to zero loses its minus sign (-0.004 gives 0.00).
  const struct {
    double value;
    int fract;
    bool monetary;
    const char* expected;
  } cases[] = {
      {1234.5, 2, false, "1234.50"},
      {1234.5, 2, true, "1234 50"},
      {2.5, -1, true, "2 5"},
      {1e20, -1, true, "100000000000000000000"},
      {0.00001, -1, true, "0 00001"},
      {-1.5e20, -1, true, "-150000000000000000000"},
      {-1.5e-7, -1, true, "-0 00000015"},
      {123.456, -1, false, "123.456"},
      {7, -1, true, "7"},
      {0.123, 2, true, "0 12"},
      {0.125, 1, true, "0 1"},
      {0.987, 2, false, "0.99"},
      {-0.004, 2, false, "0.00"},
      {0.00001, 3, false, "0.000"},
      {9.996, 2, false, "10.00"},
      {1234.6, 0, false, "1235"},
      {0, 2, true, "0 00"},
      {-12.3456, 3, false, "-12.346"},
      {99999999999999.0, 1, false, "99999999999999.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToString(c.value, c.fract, &DefaultLocale(), c.monetary), c.expected) << c.value << " " << c.fract;
}

TEST(QorUtils, ToStringFractCountLimit) {
  try {
    // With a fixed digit count the whole number must stay short: this one has 18 digits and is
    // refused even without decimals. Below, 0.5 passes with 14 decimals, 15 digits in all, and
    // fails with 15.
    ToString(123456789012345678.0, 0, &DefaultLocale(), true);
    FAIL() << "expected code 10";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), StrVector() << "FractCount" << 0);
    EXPECT_EQ(e.GetPos().function, "ToString");
  }
  EXPECT_EQ(CodeOf([] { ToString(0.5, 15, &DefaultLocale(), true); }), 10);
  EXPECT_EQ(ToString(0.5, 14, &DefaultLocale(), false), "0.50000000000000");
  // Infinity ends in the same code as too many digits.
  EXPECT_EQ(CodeOf([] { ToString(1.0 / 0.0, 2, &DefaultLocale(), true); }), 10);
}

TEST(QorUtils, ToDec) {
  // The second argument is the decimal point of the text. An exponent is removed by moving that
  // point: "1 25e+1" moves it one place to "12 5", "1 25e+2" moves it to the end, where it is
  // dropped, and "-1 5e-3" gets zeros in front.
  EXPECT_EQ(ToDec("12 5", ' ', nullptr), "12 5");
  EXPECT_EQ(ToDec("1 25e+1", ' ', nullptr), "12 5");
  EXPECT_EQ(ToDec("1 25e+2", ' ', nullptr), "125");
  EXPECT_EQ(ToDec("-1 5e-3", ' ', nullptr), "-0 0015");
  EXPECT_EQ(ToDec("7e0", ' ', nullptr), "7");
  EXPECT_EQ(ToDec("7E3", '.', nullptr), "7000");
  // An exponent needs digits, at most one sign and nothing after it. The refused text is handed
  // over whole as the argument.
  for (const char* bad : {"1e", "1e+", "1e2x", "1e--2", "1e 2"}) {
    try {
      ToDec(bad, ' ', nullptr);
      ADD_FAILURE() << bad;
    } catch (const QorExceptBaseArg& e) {
      EXPECT_EQ(e.GetCode(), 13);
      EXPECT_EQ(e.GetArgs(), StrVector(bad));
    }
  }
}

TEST(QorUtils, ToDouble) {
  // Parsing stops at the first character that does not fit, so "1,5" gives 1, and text without a
  // number gives 0 instead of an exception. With the monetary flag both the point and the blank
  // act as decimal point, yet leading blanks are still skipped.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"12.5", 12.5}, {"12 5", 12.5}, {"1,5", 1}, {"", 0}, {"abc", 0}, {"  12 5", 12.5}, {"-3 25", -3.25},
      {"1e3", 1000},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToDouble(c.text, &DefaultLocale(), true), c.expected) << c.text;
  // Without the monetary flag the blank ends the number.
  EXPECT_DOUBLE_EQ(ToDouble("12 5", &DefaultLocale(), false), 12);
  const std::locale comma(std::locale::classic(), new CommaMoney);
  EXPECT_DOUBLE_EQ(ToDouble("5,25", &comma, true), 5.25);
}

TEST(QorUtils, ToStringAndToDoubleRoundTrip) {
  for (double v : {0.1, 2.5, -1234.75, 1e20, 0.00001, 123456789.125})
    EXPECT_DOUBLE_EQ(ToDouble(ToString(v, -1, &DefaultLocale(), true), &DefaultLocale(), true), v) << v;
}

TEST(QorUtils, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceAll("1 234 567", " ", ""), "1234567");
  // The search goes on behind each match, so four letters hold two pairs, not three overlapping
  // ones.
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceAll("x.x.x.x", ".", "-", 2), "x.x-x-x");
  // The last two arguments are a start and a length: offsets 1 to 3 cover the first two points,
  // and the one at offset 5 stays.
  EXPECT_EQ(ReplaceAll("x.x.x.x", ".", "-", 1, 3), "x-x-x.x");
  // A start equal to the length of the text is still allowed; one more is refused below.
  EXPECT_EQ(ReplaceAll("abc", ".", "-", 3), "abc");
  try {
    ReplaceAll("abc", ".", "-", 4);
    FAIL() << "expected code 10";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), StrVector() << "abc" << "\r\npos, size: " << "4" << "3");
  }
}

TEST(QorUtils, ToUpperOnlyAsciiLetters) {
  EXPECT_EQ(ToUpper("árvíztűrő tükörfúrógép"), "áRVíZTűRő TüKöRFúRóGéP");
}

// A copy and a moved text are upper-cased alike; the moved one keeps its buffer.
TEST(QorUtils, ToUpperOfAMovedTextUsesItsBuffer) {
  // The last text holds a zero byte, kept by giving the length 3, and a byte above 127. Its
  // literal is split because "\xE1b" would be read as a single escape.
  const std::string cases[] = {"", "a", "zZ09_@[`{", "ecknaplo_tablespace_nextid", std::string("x\0y", 3) + "\xE1" "b"};
  for (const std::string& c : cases) {
    std::string moved = c;
    const std::string copied = ToUpper(c);
    EXPECT_EQ(copied.size(), c.size());
    for (size_t i = 0; i < c.size(); ++i)
      EXPECT_EQ(copied[i], c[i] >= 'a' && c[i] <= 'z' ? c[i] - 'a' + 'A' : c[i]) << c << " " << i;
    // Taken before the move, as the pointer can't be asked of the moved string afterwards.
    const char* buffer = moved.data();
    const std::string upper = ToUpper(std::move(moved));
    EXPECT_EQ(upper, copied);
    // Short strings are kept inside the string object itself, so only longer ones have a heap
    // buffer that can be handed on.
    if (c.size() > 15) {
      EXPECT_EQ(upper.data(), buffer) << c;
    }
  }
}

TEST(QorUtils, NumToStringRadixAndSign) {
  // Only radix 10 shows a sign; with 16 a negative number appears as its 32-bit pattern.
  EXPECT_EQ(NumToString(-1, 16), "ffffffff");
  EXPECT_EQ(NumToString(-1, 10), "-1");
  EXPECT_EQ(NumToString(INT32_MIN, 10), "-2147483648");
  EXPECT_EQ(NumToString(INT32_MIN, 16), "80000000");
  EXPECT_EQ(NumToString(255u, 2), "11111111");
  EXPECT_EQ(NumToString(0, 10), "0");
  EXPECT_EQ(NumToString(UINT64_MAX, 10), "18446744073709551615");
  // Digits and letters serve radixes up to 36; 1 and 37 give an empty text instead of an
  // exception.
  EXPECT_EQ(NumToString(12, 1), "");
  EXPECT_EQ(NumToString(12, 37), "");
}

TEST(QorUtils, ModuleFileName) {
  const std::string path = ModuleFileName(nullptr);
  ASSERT_FALSE(path.empty());
  // Compares the files themselves and not the path texts, which may differ for the same file.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe")) << path;
}

TEST(qoULonglong, CarryAndOverflow) {
  // The low half comes first in the constructor. Here it wraps from 4294967295 to 0 and carries 1
  // into the high half.
  qoULonglong a(4294967295u, 0);
  a += qoULonglong(1, 0);
  EXPECT_EQ(a.High(), 1u);
  EXPECT_EQ(a.Low(), 0u);
  qoULonglong b(4000000000u, 7);
  b += qoULonglong(500000000u, 2);
  EXPECT_EQ(b.Value(), 4000000000ull + 500000000ull + (9ull << 32));

  // The second and third rows overflow only through the carry: in the third the high halves add up
  // to exactly 4294967295, and the carry from the low halves is one too many. The arguments are
  // that maximum and the added high half, not the two operands.
  const struct {
    qoULonglong start, add;
    StrVector args;
  } overflows[] = {
      {qoULonglong(0, 4294967295u), qoULonglong(0, 1), StrVector() << "4294967295" << "1"},
      {qoULonglong(4294967295u, 4294967295u), qoULonglong(1, 0), StrVector() << "4294967295" << "0"},
      {qoULonglong(5, 4294967290u), qoULonglong(4294967295u, 5), StrVector() << "4294967295" << "5"},
  };
  for (const auto& c : overflows) {
    qoULonglong v = c.start;
    try {
      v += c.add;
      ADD_FAILURE() << "expected code 12";
    } catch (const QorExceptBaseArg& e) {
      EXPECT_EQ(e.GetCode(), 12);
      EXPECT_EQ(e.GetArgs(), c.args);
    }
    EXPECT_EQ(v.Value(), c.start.Value()) << "the value stays unchanged";
  }
}

TEST(qoULonglong, GreaterThan) {
  // The high half decides first; the low one counts only when the high halves are equal.
  EXPECT_TRUE(qoULonglong(0, 2) > qoULonglong(4294967295u, 1));
  EXPECT_TRUE(qoULonglong(3, 1) > qoULonglong(2, 1));
  EXPECT_FALSE(qoULonglong(2, 1) > qoULonglong(2, 1));
}

// The number texts under a locale with a decimal comma on the calling thread, as a host that set
// its locale gives it: the same as under the C locale.
TEST(QorUtils, NumberTextsIgnoreTheLocaleOfTheProcess) {
  for (const char* name : ectest::kHostLocales) {
    EC_NEED_LOCALE(name);
    const ectest::ThreadLocale host(name);
    const std::locale& c = DefaultLocale();
    EXPECT_EQ(ToDouble("0.30", &c, true), 0.30) << name;
    EXPECT_EQ(ToDouble("1,03", &c, false), 1.0) << name;
    EXPECT_EQ(ToString(2.5, -1, &c, false), "2.5") << name;
    // 0.125 is exact in binary and so a true tie, which goes to the even digit 2.
    EXPECT_EQ(ToString(0.125, 2, &c, false), "0.12") << name;
    EXPECT_EQ(ToString(1.5e20, -1, &c, false), "150000000000000000000") << name;
  }
}
