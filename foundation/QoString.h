// qoString: the standard string with number constructors, printf-style formatting, an
// optional owned locale, upper-casing of a range and locale-aware equality.
// StrVector: an ordered list of strings built by chained appends (exception arguments).
#pragma once

#include "foundation/QoVector.h"

#include <locale>
#include <memory>
#include <string>

class qoString : public std::string {
 public:
  qoString() = default;
  qoString(const char* text) : std::string(text ? text : "") {}
  qoString(const std::string& text) : std::string(text) {}
  qoString(std::string&& text) : std::string(std::move(text)) {}
  // Numbers in the given radix (2..36, else an empty text); a sign only in radix 10.
  explicit qoString(short value, int radix = 10);
  explicit qoString(unsigned short value, int radix = 10);
  explicit qoString(int value, int radix = 10);
  explicit qoString(unsigned int value, int radix = 10);
  explicit qoString(long value, int radix = 10);
  explicit qoString(unsigned long value, int radix = 10);
  explicit qoString(long long value, int radix = 10);
  explicit qoString(unsigned long long value, int radix = 10);
  // qorutils::ToString of the value with precision as fraction count (-1: 15 significant
  // digits), the default locale and its monetary separator (a blank).
  explicit qoString(double value, int precision = -1);
  // Empty text; a non-null locale is copied into the owned one.
  explicit qoString(const std::locale* loc);
  // A copy owns its own copy of the locale.
  qoString(const qoString& other);
  qoString(qoString&& other) noexcept = default;
  virtual ~qoString() = default;

  qoString& operator=(const qoString& other);
  qoString& operator=(qoString&& other) noexcept = default;
  qoString& operator=(const std::string& text);
  qoString& operator=(const char* text);

  // Copies a non-null locale into the owned one; null drops the owned locale.
  qoString& SetLocale(const std::locale* loc);
  const std::locale* GetLocale() const { return locale_.get(); }

  // Sets the text to the printf-style result, of any length.
  qoString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Upper-cases [first, last) in place: with useLocale through the owned (else the default)
  // locale, else through the classic mapping (only a..z). Throws code 11 "startIt < begin()",
  // code 10 "startIt > end()", "endIt > end()" or "endIt < startIt" for a bad range.
  void ToUpper(iterator first, iterator last, bool useLocale);

  // Same locale (owned, else the default) and the locale's collation finds the texts equal.
  bool operator==(const qoString& other) const;
  bool operator!=(const qoString& other) const { return !(*this == other); }

  // The locale's collation order of a and b: -1, 0 or 1; ignoreCase upper-cases both first.
  static int Compare(const std::string& a, const std::string& b, const std::locale& loc, bool ignoreCase);

 private:
  // The owned locale, else the default one.
  const std::locale& EffectiveLocale() const;

  std::unique_ptr<std::locale> locale_;
};

class StrVector : public QoVector<std::string> {
 public:
  StrVector() = default;
  StrVector(const std::string& text) { push_back(text); }
  StrVector(const char* text) { push_back(text ? text : ""); }
  StrVector(const StrVector&) = default;
  StrVector(StrVector&&) noexcept = default;
  StrVector& operator=(const StrVector&) = default;
  StrVector& operator=(StrVector&&) noexcept = default;
  virtual ~StrVector() = default;

  // Appends one element and returns the list: StrVector() << "a" << 5 << path.
  StrVector& operator<<(const char* text);
  StrVector& operator<<(const std::string& text);
  StrVector& operator<<(int value);
  StrVector& operator<<(unsigned int value);
  StrVector& operator<<(long value);
  StrVector& operator<<(unsigned long value);
  StrVector& operator<<(long long value);
  StrVector& operator<<(unsigned long long value);
  // qorutils::ToString with fraction count -1, the default locale, the monetary separator.
  StrVector& operator<<(double value);
};
