/*
 * Builds, formats, upper-cases and compares strings that may carry a locale of their own, and
 * collects argument lists for exceptions. The numeric constructors only convert the value and hand
 * the text to std::string. Upper-casing with useLocale and equality ask EffectiveLocale, which
 * picks the owned locale if SetLocale stored one, else the shared default. Copying clones the
 * locale, so a later SetLocale on one string leaves the other alone.
 */
#include "foundation/QoString.h"

#include "base/ClassicText.h"
#include "foundation/QorExcept.h"
#include "foundation/QorUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

using qorutils::NumToString;

qoString::qoString(short value, int radix) : std::string(NumToString(static_cast<int>(value), radix)) {}
qoString::qoString(unsigned short value, int radix) : std::string(NumToString(static_cast<int>(value), radix)) {}
qoString::qoString(int value, int radix) : std::string(NumToString(value, radix)) {}
qoString::qoString(unsigned int value, int radix) : std::string(NumToString(value, radix)) {}
qoString::qoString(long value, int radix) : std::string(NumToString(value, radix)) {}
qoString::qoString(unsigned long value, int radix) : std::string(NumToString(value, radix)) {}
qoString::qoString(long long value, int radix) : std::string(NumToString(value, radix)) {}
qoString::qoString(unsigned long long value, int radix) : std::string(NumToString(value, radix)) {}

qoString::qoString(double value, int precision)
    : std::string(qorutils::ToString(value, precision)) {}

qoString::qoString(const std::locale* loc) { SetLocale(loc); }

qoString::qoString(const qoString& other) : std::string(other) { SetLocale(other.locale_.get()); }

qoString& qoString::operator=(const qoString& other) {
  if (this != &other) {
    std::string::operator=(other);
    // A null pointer from the other string drops the locale owned here, so both end up with the
    // same effective locale.
    SetLocale(other.locale_.get());
  }
  return *this;
}

qoString& qoString::operator=(const std::string& text) {
  if (this != &text) std::string::operator=(text);
  return *this;
}

qoString& qoString::operator=(const char* text) {
  std::string::operator=(text ? text : "");
  return *this;
}

const std::locale& qoString::EffectiveLocale() const { return locale_ ? *locale_ : qorutils::DefaultLocale(); }

qoString& qoString::SetLocale(const std::locale* loc) {
  if (loc == nullptr)
    locale_.reset();
  else if (locale_ == nullptr)
    locale_ = std::make_unique<std::locale>(*loc);
  else
    *locale_ = *loc;
  return *this;
}

qoString& qoString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and args stays
  // fresh for the writing pass.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A negative length reports a formatting error; the text is emptied instead of keeping its old
  // content.
  if (length < 0) {
    va_end(args);
    clear();
    return *this;
  }
  // One byte more than the length holds the closing zero: "%03d" with 7 measures 3, needs 4 bytes
  // and assigns 3. The result is built apart from the string, so an argument may point into the
  // current text.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  assign(buffer.data(), static_cast<size_t>(length));
  return *this;
}

void qoString::ToUpper(iterator first, iterator last, bool useLocale) {
  // Both ends must lie within the string, in order; an empty range passes and changes nothing.
  if (first < begin()) throw QorExceptBaseArg(11, StrVector("startIt < begin()"));
  if (first > end()) throw QorExceptBaseArg(10, StrVector("startIt > end()"));
  if (last > end()) throw QorExceptBaseArg(10, StrVector("endIt > end()"));
  if (last < first) throw QorExceptBaseArg(10, StrVector("endIt < startIt"));
  if (useLocale) {
    const std::locale& loc = EffectiveLocale();
    // The facet works on char pointers, so the iterators become offsets into data().
    char* from = data() + (first - begin());
    std::use_facet<std::ctype<char>>(loc).toupper(from, from + (last - first));
  } else {
    for (auto it = first; it != last; ++it)
      *it = classic::ToUpper(*it);
  }
}

bool qoString::operator==(const qoString& other) const {
  const std::locale& mine = EffectiveLocale();
  // Identical texts compare unequal when their locales differ, since there is no common collation
  // to judge them by.
  if (mine != other.EffectiveLocale()) return false;
  return Compare(*this, other, mine, false) == 0;
}

int qoString::Compare(const std::string& a, const std::string& b, const std::locale& loc, bool ignoreCase) {
  // Upper-casing happens in place, so it needs copies to leave the caller's texts untouched.
  std::string x = a;
  std::string y = b;
  if (ignoreCase) {
    const auto& ctype = std::use_facet<std::ctype<char>>(loc);
    ctype.toupper(x.data(), x.data() + x.size());
    ctype.toupper(y.data(), y.data() + y.size());
  }
  const int r = std::use_facet<std::collate<char>>(loc).compare(x.data(), x.data() + x.size(), y.data(),
                                                                y.data() + y.size());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// --- StrVector ---

StrVector& StrVector::operator<<(const char* text) {
  // Null becomes an empty element, so the arguments after it keep their positions.
  push_back(text ? text : "");
  return *this;
}
StrVector& StrVector::operator<<(const std::string& text) {
  push_back(text);
  return *this;
}
// Numbers turn into decimal text and then take the string overload.
StrVector& StrVector::operator<<(int value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(unsigned int value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(long value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(unsigned long value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(long long value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(unsigned long long value) { return *this << NumToString(value, 10); }
StrVector& StrVector::operator<<(double value) {
  return *this << qorutils::ToString(value);
}
