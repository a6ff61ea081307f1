#include "foundation/QorUtils.h"

#include "base/ClassicText.h"
#include "foundation/QorExcept.h"

#include <cmath>
#include <cstdlib>

namespace qorutils {

const std::locale& DefaultLocale() { return std::locale::classic(); }

namespace {

template <class Punct>
QorNumInfo NumInfoOf(const Punct& punct) {
  QorNumInfo info;
  info.decimalPoint = punct.decimal_point();
  info.thousandsSep = punct.thousands_sep();
  info.grouping = punct.grouping();
  return info;
}

}  // namespace

QorDigitInfo::QorDigitInfo(const std::locale* loc, const char* name) {
  // loc wins over name. A null name stands for "", the user's own locale, and a name the runtime
  // does not know makes std::locale throw. The copy keeps the facets referenced below alive.
  const std::locale own = loc ? *loc : std::locale(name ? name : "");
  const auto& numpunct = std::use_facet<std::numpunct<char>>(own);
  const auto& money = std::use_facet<std::moneypunct<char, false>>(own);
  numeric = NumInfoOf(numpunct);
  trueName = numpunct.truename();
  falseName = numpunct.falsename();
  if (&money == &std::use_facet<std::moneypunct<char, false>>(std::locale::classic())) {
    // The classic monetary punctuation of the runtime library: blanks.
    monetary.decimalPoint = ' ';
    monetary.thousandsSep = ' ';
    monetary.grouping = money.grouping();
  } else {
    monetary = NumInfoOf(money);
  }
  positiveSign = money.positive_sign();
  negativeSign = money.negative_sign();
}

namespace {

char SeparatorOf(const std::locale* loc, bool monetary) {
  const QorDigitInfo info(loc, "");
  return monetary ? info.monetary.decimalPoint : info.numeric.decimalPoint;
}

}  // namespace

std::string ToString(double value, int fractCount, const std::locale* loc, bool monetary) {
  const char separator = SeparatorOf(loc, monetary);
  if (fractCount < 0) {
    // 15 significant digits in the general form, then the exponent written out.
    std::string text = classic::General(value, 15);
    const size_t point = text.find('.');
    if (point != std::string::npos) text[point] = separator;
    // With a blank separator 1.5e20 goes from "1.5e+20" to "1 5e+20" and here to
    // "150000000000000000000".
    text = ToDec(text, separator, nullptr);
    if (!text.empty() && text.back() == separator) text.pop_back();
    return text;
  }
  int integerDigits = 1;
  if (!std::isfinite(value)) {
    // Makes the check below throw for infinity and NaN, even with fractCount 0.
    integerDigits = 16;
  } else {
    // Counts the digits before the point: 123.4 goes through 12.34, 1.234 and 0.1234 and gives 3.
    for (double rest = std::fabs(value) / 10; rest >= 1; rest /= 10) ++integerDigits;
  }
  if (fractCount + integerDigits > 15)
    throw QorExceptBaseArg(10, QOR_POS("ToString"), StrVector() << "FractCount" << fractCount);
  // Rounded to fractCount decimals, values below 1 included: (0.123, 2) gives "0.12", not the
  // extra digit that counting a value below 1 as an integer digit would leave.
  std::string text = classic::Fixed(value, fractCount);
  // Drops the sign of a value rounded to zero: (-0.004, 2) gives "-0.00", then "0.00". This must
  // run before the point is replaced, as the search expects '.'.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = separator;
  return text;
}

std::string ToString(double value, int fractCount) { return ToString(value, fractCount, &DefaultLocale(), true); }

std::string ToDec(const std::string& text, char separator, const std::locale* loc) {
  const size_t e = text.find_first_of("eE");
  if (e == std::string::npos) return text;
  const std::string exponentText = text.substr(e + 1);
  auto isDigit = [loc](char c) {
    return loc ? std::isdigit(c, *loc) : classic::IsDigit(c);
  };
  auto isPunct = [loc](char c) {
    return loc ? std::ispunct(c, *loc) : classic::IsPunct(c);
  };
  size_t firstDigit = (!exponentText.empty() && isPunct(exponentText[0])) ? 1 : 0;
  // One to six digits, which keeps atoi within int and limits the zeros added below.
  bool wellFormed = exponentText.size() > firstDigit && exponentText.size() - firstDigit <= 6;
  for (size_t i = firstDigit; wellFormed && i < exponentText.size(); ++i) wellFormed = isDigit(exponentText[i]);
  if (!wellFormed) throw QorExceptBaseArg(13, QOR_POS("qorutils::ToDec"), StrVector(text));
  const int exponent = std::atoi(exponentText.c_str());

  std::string mantissa = text.substr(0, e);
  std::string sign;
  if (!mantissa.empty() && mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  if (exponent == 0) return sign + mantissa;
  const size_t sepAt = mantissa.find(separator);
  std::string integerPart = sepAt == std::string::npos ? mantissa : mantissa.substr(0, sepAt);
  std::string fraction = sepAt == std::string::npos ? std::string() : mantissa.substr(sepAt + 1);
  // One integer digit, as the general form writes it, needs -exponent - 1 zeros: "1 5e-07" gives
  // "0 00000015".
  if (exponent < 0)
    return sign + "0" + separator + std::string(static_cast<size_t>(-exponent - 1), '0') + integerPart + fraction;
  const size_t shift = static_cast<size_t>(exponent);
  // Gives the separator enough digits to move over: "1 5e+03" becomes "1500", while "1 2345e+02"
  // needs no padding and becomes "123 45".
  if (fraction.size() < shift) fraction.append(shift - fraction.size(), '0');
  integerPart += fraction.substr(0, shift);
  fraction.erase(0, shift);
  return sign + integerPart + (fraction.empty() ? std::string() : separator + fraction);
}

double ToDouble(const std::string& text, const std::locale* loc, bool monetary) {
  const char separator = SeparatorOf(loc, monetary);
  // Leading blanks must go first, since a blank separator would turn them into points. Text of
  // blanks alone gives an empty copy.
  std::string copy = text.substr(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  if (separator != '.')
    for (char& c : copy)
      if (c == separator) c = '.';
  return classic::ReadDouble(copy);
}

std::string ReplaceAll(const std::string& source, const std::string& find, const std::string& replacement,
                       size_t pos, size_t count) {
  if (pos > source.size())
    throw QorExceptBaseArg(10, StrVector() << source << "\r\npos, size: " << pos << source.size());
  // Compared this way round because pos + count would wrap for the default count and a pos above
  // 0.
  const size_t end = count > source.size() - pos ? source.size() : pos + count;
  std::string result = source.substr(0, pos);
  size_t from = pos;
  if (!find.empty()) {
    // Searching source, not result, keeps replacements from being searched again. A match must lie
    // wholly before end: "aaaa" with "aa" to "b", pos 1 and count 2 gives "aba".
    for (size_t at = source.find(find, from); at != std::string::npos && at + find.size() <= end;
         at = source.find(find, from)) {
      result.append(source, from, at - from);
      result += replacement;
      from = at + find.size();
    }
  }
  result.append(source, from, std::string::npos);
  return result;
}

// The temporary selects the rvalue overload; passing text itself would call this function again.
std::string ToUpper(const std::string& text) { return ToUpper(std::string(text)); }

std::string ModuleFileName(HMODULE module) {
  char path[WIN_PATH_MAX] = {};
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  // For a path that does not fit, n is the full buffer size including the terminator, so one
  // character less is taken.
  return std::string(path, n < sizeof path ? n : sizeof path - 1);
}

}  // namespace qorutils

// The checks run before the first write, so a throw leaves the value as it was. other.high is read
// before high is written, so adding a value to itself works too.
qoULonglong& qoULonglong::operator+=(const qoULonglong& other) {
  const auto overflow = [&other](uint32_t highWord) {
    return QorExceptBaseArg(12, QOR_POS("qoULonglong::operator +="), StrVector() << highWord << other.high);
  };
  if (maxValue - high < other.high) throw overflow(high);
  const uint32_t sumHigh = high + other.high;
  if (maxValue - low >= other.low) {
    high = sumHigh;
    low += other.low;
  } else if (sumHigh != maxValue) {
    high = sumHigh + 1;
    // The sum modulo 2^32 without an overflowing step: low 4294967295 plus 3 gives 3 - 0 - 1 = 2,
    // with 1 carried into high.
    low = other.low - (maxValue - low) - 1;
  } else {
    // The report names the summed high word; the value itself stays unchanged.
    throw overflow(sumHigh);
  }
  return *this;
}

bool operator>(const qoULonglong& a, const qoULonglong& b) {
  return a.High() != b.High() ? a.High() > b.High() : a.Low() > b.Low();
}
