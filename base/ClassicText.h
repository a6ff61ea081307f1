// Numbers and characters read and written as the classic ("C") locale does, whatever locale
// the host's process runs in: the point is the decimal separator, blanks, digits and letters
// are ASCII (a code page 1250 letter is none of them). Header only, so that the platform's
// stand-ins use the same conversions as the module.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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

// The pieces of text between separators, as std::getline(stream, piece, separator) gives them:
// an empty piece between two separators stays, a last one after the final separator does not.
// No stream is made: a stream takes the process's global C++ locale, under its lock.
inline std::vector<std::string> Pieces(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(separator, at);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(at));
      break;
    }
    pieces.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

// The lines of text, as std::getline gives them.
inline std::vector<std::string> Lines(std::string_view text) { return Pieces(text, '\n'); }

// The words of text, split at blanks (IsSpace), as a stream's >> reads them in the C locale.
inline std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size()) return words;
    const size_t begin = at;
    while (at < text.size() && !IsSpace(text[at])) ++at;
    words.emplace_back(text.substr(begin, at - begin));
  }
}

// The C locale ReadDouble reads in, made as each library loads: never made beside a fork.
inline const locale_t kReadLocale = newlocale(LC_ALL_MASK, "C", locale_t{});

// The number text begins with, read by strtod in the C locale: leading blanks (IsSpace)
// skipped, an optional sign, then decimal digits with an optional point and exponent, a
// hexadecimal "0x" form, "inf", "infinity" or "nan". A value too large is +-infinity, one too
// small +-0 (or the nearest subnormal). *used (when given) gets the count of characters read: 0
// when no number begins the text, which then reads as 0. errno is left as it was.
inline double ReadDouble(std::string_view text, size_t* used = nullptr) {
  const locale_t c = kReadLocale;
  const std::string terminated(text);
  char* end = nullptr;
  const int saved = errno;
  const double value = strtod_l(terminated.c_str(), &end, c);
  errno = saved;
  if (used) *used = static_cast<size_t>(end - terminated.c_str());
  return value;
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
