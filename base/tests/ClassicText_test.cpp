#include "base/ClassicText.h"

#include "testsupport/HostLocales.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// What the C library gives in the C locale: the reference the helper must match.
std::string CPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string CPrintf(const char* format, ...) {
  const ectest::ThreadLocale c("C");
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
double CStrtod(const std::string& text, size_t* used) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  const double v = strtod_l(text.c_str(), &end, c);
  freelocale(c);
  *used = static_cast<size_t>(end - text.c_str());
  return v;
}

bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)); }

}  // namespace

TEST(ClassicText, ReadDoubleTable) {
  struct Case {
    std::string text;
    double value;
    size_t used;
  };
  const std::vector<Case> cases = {
      {"0.30", 0.30, 4},
      {"  1.03xyz", 1.03, 6},
      {"\t\n\v\f\r 7", 7, 7},
      {"+2.5", 2.5, 4},
      {"-0.97", -0.97, 5},
      {"-0", -0.0, 2},
      {"1,5", 1, 1},  // a comma ends the number
      {"1 000", 1, 1},
      {".5", 0.5, 2},
      {"5.", 5, 2},
      {"1e3", 1000, 3},
      {"2.5E-1", 0.25, 6},
      {"1e", 1, 1},
      {"1e+", 1, 1},
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"+-1", 0, 0},
      {"--1", 0, 0},
      {"\xA0" "7", 0, 0},  // the code page's non-breaking space is no blank
      {"\xB9" "7", 0, 0},
      {"0x1p4", 16, 5},
      {"-0X.8", -0.5, 5},
      {"0x", 0, 1},
      {"0xg", 0, 1},
      {"inf", kInf, 3},
      {"-Infinity", -kInf, 9},
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e-400", 0, 6},
      {"-1e-400", -0.0, 7},
      {"0.0001e309", 1e305, 10},
      {"123456789e-330", 123456789e-330, 14},  // below the normal range: a subnormal, as strtod gives
      {"1e99999999999999999999", kInf, 22},
      {"1e-99999999999999999999", 0, 23},
      {std::string(400, '9'), kInf, 400},
      {"0." + std::string(400, '0') + "1", 0, 403},
      // The limits: exponents past any sum, signs where none belongs, the hex forms' edges.
      {"4e9223372036854775807", kInf, 21},
      {"4e-9223372036854775808", 0, 22},
      {"0.000001e9223372036854775807", kInf, 28},
      {"100000e-9223372036854775807", 0, 27},
      {"0x1p+-1", 1, 3},
      {"1e+-5", 1, 1},
      {"1e-+5", 1, 1},
      {"0x1p", 1, 3},
      {"0x.p1", 0, 1},
      {"0x1p1024", kInf, 8},
      {"0x1.fffffffffffffp1023", std::numeric_limits<double>::max(), 22},
      {"0x1p-1074", std::numeric_limits<double>::denorm_min(), 9},
      {"0x1p-1076", 0, 9},
      {"4.9e-324", std::numeric_limits<double>::denorm_min(), 8},
      {"2e-324", 0, 6},
      {"1.7976931348623158e308", std::numeric_limits<double>::max(), 22},
      {"1.8e308", kInf, 7},
      {"INF", kInf, 3},
      {"infinit", kInf, 3},
      {"1.e5", 1e5, 4},
  };
  for (const Case& c : cases) {
    size_t used = 99;
    const double v = classic::ReadDouble(c.text, &used);
    EXPECT_TRUE(SameDouble(v, c.value)) << '"' << c.text << "\" gave " << v;
    EXPECT_EQ(used, c.used) << c.text;
    size_t cUsed = 0;
    EXPECT_TRUE(SameDouble(v, CStrtod(c.text, &cUsed))) << c.text;
    EXPECT_EQ(used, cUsed) << c.text;
  }
  size_t used = 0;
  EXPECT_TRUE(std::isnan(classic::ReadDouble(" nan(12)x", &used)));
  EXPECT_EQ(used, 8u);
}

// Each format the module prints numbers with, as printf gives it in the C locale.
TEST(ClassicText, FormatTable) {
  enum Kind { F, G };
  struct Case {
    double value;
    Kind kind;
    int digits;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {50, F, 2, 0, "50.00"},
      {0.125, F, 2, 0, "0.12"},  // an exact half goes to even
      {0.375, F, 2, 0, "0.38"},
      {2.5, F, 0, 0, "2"},
      {3.5, F, 0, 0, "4"},
      {1.005, F, 2, 0, "1.00"},  // stored just below the half
      {2.675, F, 2, 0, "2.67"},
      {0.3, F, 2, 0, "0.30"},
      {-0.001, F, 2, 0, "-0.00"},
      {-0.0, F, 2, 0, "-0.00"},
      {1e20, F, 2, 0, "100000000000000000000.00"},
      {20261213.5, F, 6, 0, "20261213.500000"},
      {0.15, F, 3, 0, "0.150"},
      {12, F, 0, 15, "             12"},
      {-3.5, F, 0, 5, "   -4"},
      {123456789, F, 0, 3, "123456789"},
      {kInf, F, 2, 0, "inf"},
      {-kInf, F, 2, 0, "-inf"},
      {1234567, G, 6, 0, "1.23457e+06"},
      {0.1 + 0.2, G, 15, 0, "0.3"},
      {0.1 + 0.2, G, 17, 0, "0.30000000000000004"},
      {1e20, G, 15, 0, "1e+20"},
      {123456789012345.0, G, 15, 0, "123456789012345"},
      {1234567890123456.0, G, 15, 0, "1.23456789012346e+15"},
      {0.0001, G, 6, 0, "0.0001"},
      {0.00001, G, 6, 0, "1e-05"},
      {20261213123456.0, G, 14, 0, "20261213123456"},
      {123.456, G, 0, 0, "1e+02"},
      {-0.0, G, 6, 0, "-0"},
      {2.5, G, 15, 0, "2.5"},
      {-kInf, G, 15, 0, "-inf"},
  };
  for (const Case& c : cases) {
    const std::string text = c.kind == F ? classic::Fixed(c.value, c.digits, c.width) : classic::General(c.value, c.digits);
    EXPECT_EQ(text, c.text) << c.value << (c.kind == F ? " f " : " g ") << c.digits;
    const std::string printed =
        c.kind == F ? CPrintf("%*.*f", c.width, c.digits, c.value) : CPrintf("%.*g", c.digits, c.value);
    EXPECT_EQ(text, printed) << c.value;
  }
  EXPECT_EQ(classic::Fixed(std::nan(""), 2), CPrintf("%.2f", std::nan("")));
  EXPECT_EQ(classic::Fixed(1.5, -1), "1.500000");  // a negative precision counts as none, as in printf
  EXPECT_EQ(classic::Fixed(1e308, 15).size(), 309u + 16u);
}

// Values of every magnitude, printed in each of the module's formats and read back, against the
// C library in the C locale.
TEST(ClassicText, AgreesWithTheCLibraryInTheCLocale) {
  std::mt19937_64 random(20261213);
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.045, 0.005, 1e-7, 99.995, 4294967295.0, 1e15, 1e16};
  for (int i = 0; i < 3000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(random);
    const int exponent = std::uniform_int_distribution<int>(-12, 22)(random);
    values.push_back(mantissa * std::pow(10.0, exponent));
    // Halves at the formats' last places.
    values.push_back(std::round(mantissa * 1000) / 1000 + 0.0005);
  }
  for (const double v : values) {
    ASSERT_EQ(classic::Fixed(v, 0, 15), CPrintf("%15.0f", v));
    ASSERT_EQ(classic::Fixed(v, 2), CPrintf("%.2f", v));
    ASSERT_EQ(classic::Fixed(v, 3), CPrintf("%.3f", v));
    ASSERT_EQ(classic::Fixed(v, 6), CPrintf("%f", v));
    ASSERT_EQ(classic::General(v, 6), CPrintf("%g", v));
    ASSERT_EQ(classic::General(v, 14), CPrintf("%.14g", v));
    ASSERT_EQ(classic::General(v, 15), CPrintf("%.15g", v));
    for (const std::string& text : {CPrintf("%.17g", v), CPrintf("%.3f", v), CPrintf("%a", v)}) {
      size_t used = 0, cUsed = 0;
      const double read = classic::ReadDouble(text, &used);
      ASSERT_TRUE(SameDouble(read, CStrtod(text, &cUsed))) << text;
      ASSERT_EQ(used, cUsed) << text;
    }
  }
}

// The module's number texts under a locale with a decimal comma on the calling thread, as a host
// that set its locale gives it: the same as under the C locale.
TEST(ClassicText, TheModulesNumberTextsIgnoreTheLocaleOfTheProcess) {
  for (const char* name : ectest::kHostLocales) {
    EC_NEED_LOCALE(name);
    const ectest::ThreadLocale host(name);
    // The premise: the C library itself follows the locale.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 0.3);
    ASSERT_STREQ(printed, "0,30") << name;

    EXPECT_EQ(classic::ReadDouble("0.97"), 0.97) << name;
    EXPECT_EQ(classic::Fixed(50, 2), "50.00") << name;
    EXPECT_EQ(classic::General(1.03, 15), "1.03") << name;
  }
}

namespace {

// How a stream in the C locale splits text: the reference Pieces, Lines and Words match.
std::vector<std::string> StreamPieces(const std::string& text, char separator) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::vector<std::string> out;
  for (std::string piece; std::getline(in, piece, separator);) out.push_back(piece);
  return out;
}
std::vector<std::string> StreamWords(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

TEST(ClassicText, SplitsAsAStreamInTheCLocaleDoes) {
  const std::string texts[] = {
      "",          "\n",         "a",           "a\n",        "a\nb",         "a\n\nb\n",     "\n\na",
      "  x  y\t",  "x,,y,",      ",",           "a b\r\n",    "\v\fq \t r",   "\xA0\xB9 z", "key A,B, C",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(classic::Lines(text), StreamPieces(text, '\n'));
    EXPECT_EQ(classic::Pieces(text, ','), StreamPieces(text, ','));
    EXPECT_EQ(classic::Words(text), StreamWords(text));
  }
}

}  // namespace
