// Number texts with a locale's decimal separator, exponent rewriting, upper-casing,
// replacing, and the 64-bit counter in two 32-bit words.
#pragma once

#include "platform/win/WinBase.h"

#include <cstdint>
#include <locale>
#include <string>
#include <type_traits>
#include <utility>

namespace qorutils {

// Integer text in radix 2..36 (else empty), lower-case digits. Signed values get a minus
// sign only in radix 10; in other radices a negative value is written as its unsigned
// bit pattern of the same width (an int as 32 bits).
template <class T>
std::string NumToString(T value, int radix) {
  static_assert(std::is_integral_v<T>, "NumToString takes integers");
  if (radix < 2 || radix > 36) return std::string();
  using U = std::make_unsigned_t<T>;
  bool negative = false;
  U magnitude = static_cast<U>(value);
  if constexpr (std::is_signed_v<T>) {
    if (value < 0 && radix == 10) {
      negative = true;
      magnitude = static_cast<U>(U(0) - magnitude);
    }
  }
  char digits[72];
  int at = sizeof digits;
  do {
    const unsigned digit = static_cast<unsigned>(magnitude % static_cast<U>(radix));
    digits[--at] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude = static_cast<U>(magnitude / static_cast<U>(radix));
  } while (magnitude != 0);
  if (negative) digits[--at] = '-';
  return std::string(digits + at, digits + sizeof digits);
}

// The locale every caller passes: the classic one (the global locale is never replaced).
const std::locale& DefaultLocale();

struct QorNumInfo {
  char decimalPoint = '.';
  char thousandsSep = ',';
  std::string grouping;
};

// A locale's numeric and monetary punctuation. The classic locale's monetary decimal point
// and thousands separator are blanks, as the runtime library gives them.
struct QorDigitInfo {
  QorDigitInfo(const std::locale* loc, const char* name);

  QorNumInfo numeric;
  QorNumInfo monetary;
  std::string trueName;
  std::string falseName;
  std::string positiveSign;
  std::string negativeSign;
};

// value as text with the locale's monetary (or numeric) separator. fractCount -1: 15
// significant digits, no exponent form; otherwise rounded to fractCount decimals. Throws
// code 10 ("FractCount", fractCount) when the integer digits plus fractCount exceed 15.
std::string ToString(double value, int fractCount, const std::locale* loc, bool monetary);
// The form used wherever a double becomes text without further arguments: the default
// locale and its monetary separator, a blank ("2 5").
std::string ToString(double value, int fractCount = -1);

// Rewrites an exponent form ("1 5e+20") into plain digits around separator; other texts
// are returned unchanged. A malformed exponent throws code 13 with the text.
std::string ToDec(const std::string& text, char separator, const std::locale* loc);

// Reads a double; the locale's monetary (or numeric) separator and the point both count as
// decimal separators. Leading blanks are skipped; 0 when nothing fits.
double ToDouble(const std::string& text, const std::locale* loc, bool monetary);

// Every occurrence of find in source[pos, pos + count) replaced. pos past the end throws
// code 10 (source, "\r\npos, size: ", pos, length).
std::string ReplaceAll(const std::string& source, const std::string& find, const std::string& replacement,
                       size_t pos = 0, size_t count = std::string::npos);

// Only a..z become A..Z; every other byte stays.
std::string ToUpper(const std::string& text);
// The same in place.
inline void MakeUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}
// The same in text's own buffer.
inline std::string ToUpper(std::string&& text) {
  MakeUpper(text);
  return std::move(text);
}

// Full file path of a module (nullptr: the running program).
std::string ModuleFileName(HMODULE module);

}  // namespace qorutils

// Unsigned 64-bit counter in two 32-bit words; sums that do not fit throw code 12.
class qoULonglong {
 public:
  qoULonglong() = default;
  qoULonglong(uint32_t low, uint32_t high) : low(low), high(high) {}
  qoULonglong(const qoULonglong&) = default;
  qoULonglong& operator=(const qoULonglong&) = default;

  // Adds other; on overflow throws code 12 (high, other.high) and leaves the value unchanged.
  qoULonglong& operator+=(const qoULonglong& other);

  uint32_t Low() const { return low; }
  uint32_t High() const { return high; }
  uint64_t Value() const { return (static_cast<uint64_t>(high) << 32) | low; }

 private:
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t minValue = 0;
  uint32_t maxValue = 4294967295u;
};

bool operator>(const qoULonglong& a, const qoULonglong& b);
