// Numbers and characters read and written as the classic ("C") locale does, whatever locale
// the host's process runs in: the point is the decimal separator, blanks, digits and letters
// are ASCII (a code page 1250 letter is none of them). Header only, so that the platform's
// stand-ins use the same conversions as the module.
#pragma once

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace classic {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsXDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
// Printable ASCII that is neither a letter, a digit nor a blank.
constexpr bool IsPunct(char c) { return c > ' ' && c < 0x7f && !IsAlnum(c); }
// Only a..z (A..Z) change.
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Equal but for the case of ASCII letters.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

namespace detail {

// Whether the digits of an out-of-range number text (after its sign and any "0x") stand for a
// value too large for a double (else too small): where its first nonzero digit lies.
inline bool TooLarge(std::string_view t, bool hex) {
  long lead = 0;  // digits of the whole part from the first nonzero one; minus the zeros after the point
  bool nonzero = false, point = false;
  size_t i = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!(hex ? IsXDigit(c) : IsDigit(c))) break;
    if (c != '0') nonzero = true;
    if (nonzero && !point) ++lead;
    if (!nonzero && point) --lead;
  }
  if (hex) lead *= 4;
  long exponent = 0;
  if (i + 1 < t.size() && ToLower(t[i]) == (hex ? 'p' : 'e')) {
    const size_t from = i + 1 + (t[i + 1] == '+' ? 1 : 0);
    const auto r = std::from_chars(t.data() + from, t.data() + t.size(), exponent);
    if (r.ec == std::errc::result_out_of_range)
      exponent = t[from] == '-' ? std::numeric_limits<long>::min() / 2 : std::numeric_limits<long>::max() / 2;
  }
  return lead + exponent > 0;
}

}  // namespace detail

// The number text begins with, read as strtod reads it in the C locale: leading blanks (IsSpace)
// skipped, an optional sign, then decimal digits with an optional point and exponent, a
// hexadecimal "0x" form, "inf", "infinity" or "nan". A value too large is +-infinity, one too
// small +-0. *used (when given) gets the count of characters read: 0 when no number begins the
// text, which then reads as 0.
inline double ReadDouble(std::string_view text, size_t* used = nullptr) {
  if (used) *used = 0;
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // from_chars takes a minus of its own: a second sign is no number.
  if (at == text.size() || text[at] == '+' || text[at] == '-') return 0;
  const char* const end = text.data() + text.size();
  const char* from = text.data() + at;
  double value = 0;
  std::from_chars_result r{from, std::errc::invalid_argument};
  bool hex = false;
  if (end - from > 2 && from[0] == '0' && ToLower(from[1]) == 'x' && (IsXDigit(from[2]) || from[2] == '.')) {
    r = std::from_chars(from + 2, end, value, std::chars_format::hex);
    hex = r.ptr != from + 2;
    if (hex) from += 2;
  }
  if (!hex) r = std::from_chars(from, end, value, std::chars_format::general);
  if (r.ptr == from) return 0;
  if (r.ec == std::errc::result_out_of_range)
    value = detail::TooLarge(std::string_view(from, static_cast<size_t>(r.ptr - from)), hex)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  if (used) *used = static_cast<size_t>(r.ptr - text.data());
  return negative ? -value : value;
}

namespace detail {

inline std::string ToChars(double value, std::chars_format format, int precision, int width) {
  if (precision < 0) precision = 6;
  // The longest fixed text: a sign, 309 digits, the point and the decimals.
  std::string text(static_cast<size_t>(precision) + 320, '\0');
  const auto r = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
  text.resize(static_cast<size_t>(r.ptr - text.data()));
  if (text.size() < static_cast<size_t>(width)) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace detail

// printf's "%W.Df": value rounded to decimals places (exactly, halves to even, as printf does;
// -0.001 gives "-0.00"), right-aligned with blanks to width. Negative decimals: 6.
inline std::string Fixed(double value, int decimals, int width = 0) {
  return detail::ToChars(value, std::chars_format::fixed, decimals, width);
}

// printf's "%.Pg": significant digits (0 counts as 1, negative as 6), the exponent form
// ("1.5e+20") where printf chooses it, no trailing zeros.
inline std::string General(double value, int significant) {
  return detail::ToChars(value, std::chars_format::general, significant, 0);
}

}  // namespace classic
