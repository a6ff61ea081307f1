// QorDate and QorDateTime: dates and date-times (to the second) with an
// explicit empty state. A QorDateTime holds universal time; operations with a
// tz flag take or give local time. Every read runs the Refresh hook first and
// every change the Changed hook last, so that a subclass can keep the value in
// step with an outside store.
#pragma once

#include <ctime>
#include <string>

#include "foundation/DateUtils.h"
#include "foundation/QorExcept.h"

namespace qorDate {

// Texts of codes 650..663.
extern const char* const DateTimeErrorTexts[14];

class QorExceptDateTime : public QorExceptBaseArg {
 public:
  QorExceptDateTime(int code, const StrVector& args);
  QorExceptDateTime(int code, const QorErrPos& pos, const StrVector& args);
  // The table text for 650..663, else null (the generic text of the code).
  const char* GetText() const override;
};

class QorDateTime;

// The clerk's text for a server clock that shows a time the station's time cannot hold (the
// client library's 32-bit seconds: past 2038-01-19 03:14:07 UTC, or before 1970).
extern const char* const kServerClockOutOfRangeText;

class QorDate {
 public:
  QorDate();
  QorDate(const QorDate& other);
  // Throws QorExceptDateTime 651 ("%Y.%m.%d." of the parts) for an invalid date.
  QorDate(short y, short m, short d);
  QorDate(const QorDateTime& dt, bool tz);
  virtual ~QorDate() = default;

  virtual bool IsEmpty();
  std::string DateStr();
  QorDate& operator=(const QorDate& other);
  // The local date of the date-time.
  QorDate& operator=(const QorDateTime& other);
  bool operator<(const QorDate& other);
  bool operator>(const QorDate& other);
  bool operator<=(const QorDate& other);
  bool operator>=(const QorDate& other);

  int GetDateInt() const { return date; }

 protected:
  virtual bool Changed();
  virtual bool Refresh();

  int date = 0;
  uint8_t leap = 0;

 private:
  void SetParts(short y, short m, short d);
};

class QorDateTime {
 public:
  // Empty; loads the module's time-zone record when not loaded.
  QorDateTime();
  // Throws QorExceptDateTime 651 for invalid parts, 652 when the local time
  // cannot be converted; Changed is not called.
  QorDateTime(short y, short m, short d, short h, short n, short s, bool tz);
  QorDateTime(const QorDateTime& other);
  virtual ~QorDateTime() = default;

  // Refresh first; a failed Refresh counts as empty.
  virtual bool IsEmpty() const;

  QorDateTime& operator=(const QorDateTime& other);
  // 0.0 clears; else the number yyyymmddhhmmss (or yyyymmdd), throwing code 18.
  QorDateTime& operator=(double v);
  void Clear();
  // The present universal time.
  QorDateTime& SetNow();
  bool SetUnixTime(time_t t);

  bool Set(short y, short m, short d, short h, short n, short s, bool tz);
  bool SetDate(short y, short m, short d, bool tz);
  // 0 makes the value empty; the time is kept (keepTime) or 00:00:00.
  bool SetDateInt(int yyyymmdd, bool tz, bool keepTime);

  bool GetDate(short& y, short& m, short& d, bool tz) const;
  bool GetTime(short& h, short& n, short& s, bool tz) const;
  bool GetDateTime(short& y, short& m, short& d, short& h, short& n, short& s, bool tz) const;
  int Year(bool tz) const;
  int Month(bool tz) const;
  int GetDateInt(bool tz) const;
  // Days of the value's month; 0 for an empty date.
  int DaysInMonth(bool tz) const;

  std::string DateStr(bool tz) const;
  std::string TimeStr(bool tz) const;
  std::string DateTimeStr(bool tz) const;
  // strftime conversions; empty for the empty value.
  std::string Format(const std::string& format, bool tz) const;

  // 29 February plus one year is 28 February.
  bool AddYears(int n);
  bool AddDays(int n);
  // False when the year is below n / 12; the day is cut to the month.
  bool SubMonths(int n);

  time_t ToUnixTime() const;
  double ToDouble() const;
  bool FromDouble(double v, bool tz, bool throwOnError);
  bool SetDouble(double v, bool notify, bool tz, bool throwOnError);
  // 0 gives the empty value.
  bool FromUnixTime(time_t t, bool tz, bool throwOnError);

  bool operator<(const QorDateTime& other) const;

  // The stored (universal) value.
  const QorDateTimeValue& Value() const { return value; }

 protected:
  virtual bool Changed();
  virtual bool Refresh();

  bool __FromDouble(double v, bool notify, bool tz, bool throwOnError);

  QorDateTimeValue value;

 private:
  bool DoRefresh() const;
  // The value, moved to local time with tz.
  QorDateTimeValue View(bool tz) const;
  QorDateTimeValue Build(short y, short m, short d, short h, short n, short s, bool* ok) const;
};

// A creation time as the records store it (a movement document, a marking, a log event,
// a certificate): the moment's seconds since 1970 in universal time, 32 bits; 0 for the
// empty value.
int32_t CreationTime(const QorDateTime& moment);

}  // namespace qorDate
