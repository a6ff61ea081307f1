// The runtime parts of the VCL that forms and data modules use: AnsiString,
// the Exception class, the user-locale string comparisons, date-time values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/win/WinLocale.h"

inline namespace ecvcl {

// Texts are code page 1250 byte strings.
using AnsiString = std::string;

// The VCL's exception base: a message text. It does not derive from
// std::exception, so handlers can tell VCL failures from the module's own.
class Exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  const AnsiString& Message() const { return message_; }
  void SetMessage(const AnsiString& message) { message_ = message; }

 private:
  AnsiString message_;
};

// Bad conversions (dates, numbers).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
// An operation not allowed in the object's state (focusing a hidden control ...).
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
// Index out of range of a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};
using EStringListError = EListError;

// User-locale comparisons of code page 1250 text (Hungarian order): AnsiCompareStr
// and AnsiCompareText (ignoring case) come from platform/win/WinLocale.h.
bool AnsiSameStr(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// Blanks and control characters removed at both ends / the left / the right.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString IntToStr(int64_t value);
// Throws EConvertError "'x' is not a valid integer value".
int StrToInt(const AnsiString& s);
int StrToIntDef(const AnsiString& s, int def);

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// Throw EConvertError for parts out of range (year 1..9999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
// True and the value for valid parts, false otherwise.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// The local clock (Hungarian time zone of platform/win).
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Formats with the specifiers yyyy yy m mm d dd h hh n nn s ss z zzz, "/" as
// the date separator ".", ":" as the time separator, texts in quotes kept as
// they are; any other character is copied.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);

}  // namespace ecvcl
