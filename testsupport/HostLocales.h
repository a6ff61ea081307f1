// The locales a station's host may run its process in, for tests that show the module reads
// and writes numbers the same under them as under the C locale. scripts/test makes them (with
// the packages it installs) and sets EC_REQUIRE_LOCALES=1: a missing one then fails the test.
// Run elsewhere, a test whose locale is missing is skipped and says which one.
#pragma once

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <string>

namespace ectest {

// A decimal comma each; hu_HU groups thousands with a blank, de_DE with a point. In the 8-bit
// hu_HU.ISO-8859-2 the C library takes bytes above 127 for letters of its own (0xB1 is "ą"
// there, "±" in code page 1250).
inline constexpr const char* kHostLocales[] = {"hu_HU.UTF-8", "de_DE.UTF-8", "hu_HU.ISO-8859-2"};

inline bool LocaleInstalled(const char* name) {
  const locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  freelocale(l);
  return true;
}

inline bool LocalesRequired() {
  const char* required = std::getenv("EC_REQUIRE_LOCALES");
  return required && std::string(required) == "1";
}

// The calling thread runs in the locale for a scope (uselocale: the C library's numbers and
// character classes follow it, as they follow a host's setlocale); the process's stays as it is.
// A locale not installed leaves the thread's as it was.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : own_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
    if (own_) before_ = uselocale(own_);
  }
  ~ThreadLocale() {
    if (own_) {
      uselocale(before_);
      freelocale(own_);
    }
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t own_;
  locale_t before_ = LC_GLOBAL_LOCALE;
};

}  // namespace ectest

// Ends the test when the locale is not installed: a failure under scripts/test, else a skip.
#define EC_NEED_LOCALE(name)                                                                              \
  do {                                                                                                    \
    if (!ectest::LocaleInstalled(name)) {                                                                 \
      if (ectest::LocalesRequired()) FAIL() << "the locale " << (name) << " is not installed";            \
      GTEST_SKIP() << "the locale " << (name) << " is not installed (scripts/test makes it)";             \
    }                                                                                                     \
  } while (false)
