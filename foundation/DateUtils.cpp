/*
 * Does calendar arithmetic, checking, formatting and time zone conversion on a value that holds
 * its date as the number yyyymmdd and its time as hhmmss, with a leap year flag beside them.
 * Arithmetic carries or borrows upwards, minutes into hours, hours into days, days into months and
 * months into years, each step rewriting its own digits. Conversions to Unix time and text pass
 * through std::tm, while the daylight rules and TDateTime conversions use SYSTEMTIME. LocalToUtc
 * and UtcToLocal share the cached TimeZoneInfo and work out the year's daylight limits anew on
 * each conversion in a zone that has them.
 */
#include "foundation/DateUtils.h"

#include <cstdio>

#include "foundation/QorDateTime.h"
#include "platform/win/LibraryCalls.h"

namespace qorDate {

namespace {

constexpr int kMonthsPerYear = 12;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
// Indexed by month number from 1, so entry 0 is only a filler; February holds 28 and DaysInMonth
// supplies the 29.
const int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint8_t LeapOf(int year) { return IsLeapYear(static_cast<short>(year)) ? 1 : 0; }

int CurrentMonthDays(const QorDateTimeValue& v) { return DaysInMonth(ValueYear(v), static_cast<short>(ValueMonth(v))); }

// Joins date and time into one number that sorts chronologically: 20240615 and 123000 give
// 20240615123000, which needs more than 32 bits.
long long Key(const QorDateTimeValue& v) { return static_cast<long long>(v.date) * 1000000LL + v.time; }

// Marks a failed conversion. It differs from the empty value, whose date and time are both 0.
QorDateTimeValue Failed() { return QorDateTimeValue{-1, 0, -1}; }

}  // namespace

// Zeroed until LoadTimeZoneInfo fills it; the two zone conversions test the loaded field and fill
// it on first use.
QorTimeZoneInfo TimeZoneInfo = {0, 0, 0};

int ValueYear(const QorDateTimeValue& v) { return v.date / 10000; }
int ValueMonth(const QorDateTimeValue& v) { return v.date / 100 % 100; }
int ValueDay(const QorDateTimeValue& v) { return v.date % 100; }
int ValueHour(const QorDateTimeValue& v) { return v.time / 10000; }
int ValueMinute(const QorDateTimeValue& v) { return v.time / 100 % 100; }
int ValueSecond(const QorDateTimeValue& v) { return v.time % 100; }
// The setters add the difference between the new and old part, scaled to its place, so the other
// digits stay. Nothing is checked: setting month 2 on 20240131 gives 20240231. The leap flag is
// not refreshed here either; ValueAddYears does that.
void ValueSetYear(QorDateTimeValue& v, int y) { v.date += (y - ValueYear(v)) * 10000; }
void ValueSetMonth(QorDateTimeValue& v, int m) { v.date += (m - ValueMonth(v)) * 100; }
void ValueSetDay(QorDateTimeValue& v, int d) { v.date += d - ValueDay(v); }
void ValueSetHour(QorDateTimeValue& v, int h) { v.time += (h - ValueHour(v)) * 10000; }
void ValueSetMinute(QorDateTimeValue& v, int n) { v.time += (n - ValueMinute(v)) * 100; }
void ValueSetSecond(QorDateTimeValue& v, int s) { v.time += s - ValueSecond(v); }
// Looks at the date alone, so a value with a time but no date is empty here and not empty for
// ValueEmpty.
bool DateEmpty(const QorDateTimeValue& v) { return v.date == 0; }
bool ValueEmpty(const QorDateTimeValue& v) { return v.date == 0 && v.time == 0; }
QorDateTimeValue EmptyValue() { return QorDateTimeValue{0, 0, 0}; }

bool IsLeapYear(short year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// Returns 0 for a month outside 1 to 12, which the day loops below use as their signal to stop.
int DaysInMonth(int year, short month) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(static_cast<short>(year)) ? 29 : kMonthDays[month];
}

namespace {

// Gives the validators one way to fail: an exception with the code and the offending text, or a
// plain false.
bool Refuse(bool throwOnError, int code, const std::string& arg) {
  if (throwOnError) throw QorExceptDateTime(code, StrVector() << arg);
  return false;
}

}  // namespace

bool ValidateDate(short y, short m, short d, bool throwOnError) {
  // All zeros stand for the empty date and pass, although year 0 with any other month or day is
  // refused.
  if (y == 0 && m == 0 && d == 0) return true;
  int code = 0;
  // The month is checked before the day because DaysInMonth needs a valid month to give the limit.
  if (y < 1 || y > 9999)
    code = 653;
  else if (m < 1 || m > 12)
    code = 654;
  else if (d < 1 || d > DaysInMonth(y, m))
    code = 655;
  if (code == 0) return true;
  return Refuse(throwOnError, code, qoString().Format("%d.%d.%d", y, m, d));
}

bool ValidateTime(short h, short n, short s, bool throwOnError) {
  int code = 0;
  if (h < 0 || h > 23)
    code = 656;
  else if (n < 0 || n > 59)
    code = 657;
  else if (s < 0 || s > 59)
    code = 658;
  if (code == 0) return true;
  return Refuse(throwOnError, code, qoString().Format("%d:%d:%d", h, n, s));
}

bool ValidateDateTimeNumber(double v, bool throwOnError) {
  // Accepts zero or a number within the range; the separate date and time digits are not examined.
  if (v == 0.0 || (v >= 10101.0 && v <= 99991231235959.0)) return true;
  if (throwOnError) throw QorExceptDateTime(650, StrVector() << v);
  return false;
}

bool ValidateDateNumber(int date, bool throwOnError) {
  // Must come before the casts to short: 675600615 has the year 67560, which cut to 16 bits would
  // turn into 2024 and pass.
  if (date < 0 || date / 10000 > 9999)
    return Refuse(throwOnError, 653, qoString().Format("%d.%d.%d", date / 10000, date / 100 % 100, date % 100));
  return ValidateDate(static_cast<short>(date / 10000), static_cast<short>(date / 100 % 100),
                      static_cast<short>(date % 100), throwOnError);
}

bool ValidateTimeNumber(int time, bool throwOnError) {
  return time >= 0 && ValidateTime(static_cast<short>(time / 10000), static_cast<short>(time / 100 % 100),
                                   static_cast<short>(time % 100), throwOnError);
}

// A refused date leaves the value untouched. With validate off the parts are stored as given, so
// the caller answers for them.
bool ValueSetDate(QorDateTimeValue& v, short y, short m, short d, bool validate, bool throwOnError) {
  if (validate && !ValidateDate(y, m, d, throwOnError)) return false;
  v.leap = LeapOf(y);
  v.date = y * 10000 + m * 100 + d;
  return true;
}

bool ValueSetTime(QorDateTimeValue& v, short h, short n, short s, bool validate, bool throwOnError) {
  if (validate && !ValidateTime(h, n, s, throwOnError)) return false;
  v.time = h * 10000 + n * 100 + s;
  return true;
}

// The parts are written even when the result is false. An empty date gives zeros and true, so
// callers that need a real date test for emptiness themselves.
bool ValueGetDate(const QorDateTimeValue& v, short& y, short& m, short& d) {
  y = static_cast<short>(ValueYear(v));
  m = static_cast<short>(ValueMonth(v));
  d = static_cast<short>(ValueDay(v));
  return ValidateDate(y, m, d, false);
}

bool ValueGetTime(const QorDateTimeValue& v, short& h, short& n, short& s) {
  h = static_cast<short>(ValueHour(v));
  n = static_cast<short>(ValueMinute(v));
  s = static_cast<short>(ValueSecond(v));
  return ValidateTime(h, n, s, false);
}

void ValueAddYears(QorDateTimeValue& v, int n) {
  ValueSetYear(v, ValueYear(v) + n);
  v.leap = LeapOf(ValueYear(v));
}

void ValueSubYears(QorDateTimeValue& v, int n) { ValueAddYears(v, -n); }

// Expects a count that is not negative. November plus 3 makes 14: (14 - 1) / 12 adds one year and
// (14 - 1) % 12 + 1 gives February. Taking 1 off first keeps a sum of 24 in December of the next
// year. The day is left alone and may exceed the new month; ValueClampDay corrects that.
void ValueAddMonths(QorDateTimeValue& v, int n) {
  const int m = ValueMonth(v) + n;
  if (m > kMonthsPerYear) {
    ValueAddYears(v, (m - 1) / kMonthsPerYear);
    ValueSetMonth(v, (m - 1) % kMonthsPerYear + 1);
  } else {
    ValueSetMonth(v, m);
  }
}

void ValueSubMonths(QorDateTimeValue& v, int n) {
  int c = ValueMonth(v);
  if (n > 11) {
    ValueSubYears(v, n / kMonthsPerYear);
    n %= kMonthsPerYear;
  }
  // Equality borrows a year too, since there is no month 0. January 2024 minus 14 first becomes
  // 2023 with 2 left, then 2022 with 13 - 2, November.
  if (n >= c) {
    ValueSubYears(v, 1);
    c += kMonthsPerYear;
  }
  ValueSetMonth(v, c - n);
}

void ValueAddDays(QorDateTimeValue& v, int n) {
  int a = ValueDay(v) + n;
  // The old day stays in the value while the months advance, which is harmless because the month
  // length depends only on year and month. 30 January 2024 plus 35 starts at 65, loses 31 and then
  // 29, and ends on 5 March. A length of 0 ends the loop for an invalid month.
  for (int len = CurrentMonthDays(v); len > 0 && len < a; len = CurrentMonthDays(v)) {
    ValueAddMonths(v, 1);
    a -= len;
  }
  ValueSetDay(v, a);
}

void ValueSubDays(QorDateTimeValue& v, int n) {
  const int b = ValueDay(v);
  if (n < b) {
    ValueSetDay(v, b - n);
    return;
  }
  ValueSubMonths(v, 1);
  // Using up the current day count lands on the last day of the previous month, and n is what
  // remains to go back from there. For 5 March 2024 minus 40, 35 remain; February takes 29, and
  // January gives 31 - 6, the 25th.
  n -= b;
  int len = CurrentMonthDays(v);
  while (len > 0 && len < n) {
    ValueSubMonths(v, 1);
    n -= len;
    len = CurrentMonthDays(v);
  }
  // Going back a whole month length would give day 0, so the result is the last day of the month
  // before: 5 March 2024 minus 34 is 31 January.
  if (n == len) {
    ValueSubMonths(v, 1);
    ValueSetDay(v, CurrentMonthDays(v));
  } else {
    ValueSetDay(v, len - n);
  }
}

// Whole days are carried first, then the remainder becomes the hour: 23 plus 2 is 25, one day and
// hour 1.
void ValueAddHours(QorDateTimeValue& v, int n) {
  const int sum = ValueHour(v) + n;
  if (sum >= kHoursPerDay) ValueAddDays(v, sum / kHoursPerDay);
  ValueSetHour(v, sum % kHoursPerDay);
}

void ValueSubHours(QorDateTimeValue& v, int n) {
  if (n > kHoursPerDay - 1) {
    ValueSubDays(v, n / kHoursPerDay);
    n %= kHoursPerDay;
  }
  int h = ValueHour(v);
  // Unlike months, equality needs no borrow because hour 0 exists. From 01 back 50 hours, two days
  // go first, then 2 > 1 borrows a third and 25 - 2 gives 23.
  if (n > h) {
    ValueSubDays(v, 1);
    h += kHoursPerDay;
  }
  ValueSetHour(v, h - n);
}

void ValueAddMinutes(QorDateTimeValue& v, int n) {
  const int sum = ValueMinute(v) + n;
  if (sum >= kMinutesPerHour) ValueAddHours(v, sum / kMinutesPerHour);
  ValueSetMinute(v, sum % kMinutesPerHour);
}

void ValueSubMinutes(QorDateTimeValue& v, int n) {
  // Exactly 60 skips this block and is settled by the borrow below: 10:30 goes to hour 9 with 90 -
  // 60, again 30 minutes.
  if (n > kMinutesPerHour) {
    ValueSubHours(v, n / kMinutesPerHour);
    n %= kMinutesPerHour;
  }
  int m = ValueMinute(v);
  if (n > m) {
    ValueSubHours(v, 1);
    m += kMinutesPerHour;
  }
  ValueSetMinute(v, m - n);
}

// Meant for use after a year or month move: 20240131 plus one month is 20240231, and this makes it
// 20240229.
void ValueClampDay(QorDateTimeValue& v) {
  const int len = CurrentMonthDays(v);
  if (ValueDay(v) > len) ValueSetDay(v, len);
}

void ValueShiftYears(QorDateTimeValue& v, int n) { ValueAddYears(v, n); }
// The Shift and Back forms take either sign and pass on a count that is not negative, as the Add
// and Sub routines for days, minutes and months expect.
void ValueShiftDays(QorDateTimeValue& v, int n) { n >= 0 ? ValueAddDays(v, n) : ValueSubDays(v, -n); }
void ValueShiftMinutes(QorDateTimeValue& v, int n) { n >= 0 ? ValueAddMinutes(v, n) : ValueSubMinutes(v, -n); }
void ValueBackMonths(QorDateTimeValue& v, int n) { n >= 0 ? ValueSubMonths(v, n) : ValueAddMonths(v, -n); }
void ValueBackDays(QorDateTimeValue& v, int n) { n >= 0 ? ValueSubDays(v, n) : ValueAddDays(v, -n); }
void ValueBackMinutes(QorDateTimeValue& v, int n) { n >= 0 ? ValueSubMinutes(v, n) : ValueAddMinutes(v, -n); }

bool ValueToTm(int y, int m, int d, int h, int n, int s, std::tm& out) {
  out = std::tm{};
  if (y < 1900) return false;
  out.tm_year = y - 1900;
  out.tm_mon = m - 1;
  out.tm_mday = d;
  out.tm_hour = h;
  out.tm_min = n;
  out.tm_sec = s;
  // Fills the day of the week and of the year for the strftime conversions.
  std::tm copy = out;
  const LibraryCall timeCall(HeldLibrary::TimeLocale);
  // timegm may normalise the fields it is given, so it works on the copy and only the two derived
  // fields are taken over.
  if (timegm(&copy) != static_cast<time_t>(-1)) {
    out.tm_wday = copy.tm_wday;
    out.tm_yday = copy.tm_yday;
  }
  return true;
}

bool DateToTm(const QorDateTimeValue& v, std::tm& out) {
  // Cleared before any check, so a caller that ignores the result, as FormatDateValue does, still
  // formats defined fields.
  out = std::tm{};
  short y, m, d;
  if (DateEmpty(v) || !ValueGetDate(v, y, m, d)) return false;
  return ValueToTm(y, m, d, 0, 0, 0, out);
}

bool DateTimeToTm(const QorDateTimeValue& v, std::tm& out) {
  out = std::tm{};
  short y, m, d, h, n, s;
  if (ValueEmpty(v) || !ValueGetDate(v, y, m, d) || !ValueGetTime(v, h, n, s)) return false;
  return ValueToTm(y, m, d, h, n, s, out);
}

QorDateTimeValue ValueFromTm(const std::tm& t) {
  QorDateTimeValue v = EmptyValue();
  const int y = t.tm_year + 1900;
  // The upper year limit is tested on the int, before the cast to short; the remaining checks come
  // from the validating setters, with exceptions turned off.
  if (y > 9999 || !ValueSetDate(v, static_cast<short>(y), static_cast<short>(t.tm_mon + 1),
                                static_cast<short>(t.tm_mday), true, false) ||
      !ValueSetTime(v, static_cast<short>(t.tm_hour), static_cast<short>(t.tm_min), static_cast<short>(t.tm_sec), true,
                    false))
    return Failed();
  return v;
}

QorDateTimeValue ValueFromUnixTime(time_t t) {
  // Zero maps to the empty value, mirroring ValueToUnixTime, which returns 0 for an empty value
  // and -1 for one it cannot convert.
  if (t == 0) return EmptyValue();
  std::tm tm{};
  const LibraryCall timeCall(HeldLibrary::TimeLocale);
  if (t < 0 || !gmtime_r(&t, &tm)) return Failed();
  return ValueFromTm(tm);
}

time_t ValueToUnixTime(const QorDateTimeValue& v) {
  if (ValueEmpty(v)) return 0;
  std::tm tm;
  if (!DateTimeToTm(v, tm)) return -1;
  const LibraryCall timeCall(HeldLibrary::TimeLocale);
  return timegm(&tm);
}

std::string FormatTm(const std::tm& t, const std::string& format) {
  char buf[260];
  const LibraryCall timeCall(HeldLibrary::TimeLocale);
  const size_t n = std::strftime(buf, sizeof buf, format.c_str(), &t);
  // strftime returns 0 when the text and its terminator do not fit, leaving the buffer
  // unspecified; building the string from the count gives an empty string then.
  return std::string(buf, n);
}

std::string FormatValue(const QorDateTimeValue& v, const std::string& format) {
  std::tm tm;
  DateTimeToTm(v, tm);
  return FormatTm(tm, format);
}

std::string FormatDateValue(const QorDateTimeValue& v, const std::string& format) {
  std::tm tm;
  DateToTm(v, tm);
  return FormatTm(tm, format);
}

std::string FormatParts(int y, int m, int d, int h, int n, int s, const std::string& format) {
  std::tm tm;
  ValueToTm(y, m, d, h, n, s, tm);
  return FormatTm(tm, format);
}

void LoadTimeZoneInfo() {
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  // Windows defines the bias as the minutes to add to local time to reach UTC, so one hour east is
  // -60. StandardBias counts only when the zone has a changeover date.
  TimeZoneInfo.bias = static_cast<int16_t>(tz.Bias + (tz.StandardDate.wMonth != 0 ? tz.StandardBias : 0));
  TimeZoneInfo.daylightBias = static_cast<int16_t>(tz.DaylightBias);
  TimeZoneInfo.loaded = 1;
}

SYSTEMTIME ValueToSystemTime(const QorDateTimeValue& v) {
  return SYSTEMTIME{static_cast<WORD>(ValueYear(v)), static_cast<WORD>(ValueMonth(v)), 0,
                    static_cast<WORD>(ValueDay(v)), static_cast<WORD>(ValueHour(v)), static_cast<WORD>(ValueMinute(v)),
                    static_cast<WORD>(ValueSecond(v)), 0};
}

// Resolves a rule such as "last Sunday of March": wDay is the week's occurrence, with 5 meaning
// the last, and wDayOfWeek counts from Sunday as 0. A month of 0 makes the validating ValueSetDate
// throw, so the zone conversions ask ZoneHasDaylight first.
void DaylightRuleToValue(QorDateTimeValue& v, int year, const SYSTEMTIME& rule) {
  ValueSetDate(v, static_cast<short>(year), static_cast<short>(rule.wMonth), 1, true, true);
  ValueSetTime(v, static_cast<short>(rule.wHour), 0, 0, true, true);
  SYSTEMTIME st = ValueToSystemTime(v);
  FILETIME ft;
  // The trip through FILETIME fills in the weekday of the first of the month, from which the first
  // Sunday follows. 1 October 2024 is a Tuesday, 2, so 5 days are added to reach the 6th.
  if (SystemTimeToFileTime(&st, &ft) && FileTimeToSystemTime(&ft, &st) && st.wDayOfWeek != 0)
    ValueAddDays(v, 7 - st.wDayOfWeek);
  // Occurrence 5 can overshoot: from 6 October 2024 four weeks lead to 3 November, and the step
  // back below gives 27 October.
  for (int i = 1; i < rule.wDay && ValueMonth(v) == rule.wMonth && ValueYear(v) == year; ++i) ValueAddDays(v, 7);
  // Past the rule's month (into the next year too): back one week.
  if (ValueYear(v) > year || ValueMonth(v) > rule.wMonth) ValueSubDays(v, 7);
  ValueAddDays(v, rule.wDayOfWeek);
}

bool DaylightPeriod(int year, QorDateTimeValue& start, QorDateTimeValue& end) {
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  start = EmptyValue();
  end = EmptyValue();
  DaylightRuleToValue(start, year, tz.DaylightDate);
  DaylightRuleToValue(end, year, tz.StandardDate);
  return true;
}

namespace {

bool ZoneHasDaylight() {
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0;
}

// Whether a local standard-time moment falls inside [from, to) of the year's
// daylight period, both limits given as local standard time.
bool InPeriod(const QorDateTimeValue& t, const QorDateTimeValue& from, const QorDateTimeValue& to) {
  // When the start falls later in the year than the end, as in the southern hemisphere, the period
  // wraps round the new year and a moment after the start or before the end is inside.
  return Key(from) < Key(to) ? Key(t) >= Key(from) && Key(t) < Key(to) : Key(t) >= Key(from) || Key(t) < Key(to);
}

}  // namespace

QorDateTimeValue LocalToUtc(const QorDateTimeValue& v) {
  if (ValueEmpty(v)) return v;
  if (!TimeZoneInfo.loaded) LoadTimeZoneInfo();
  QorDateTimeValue t = v;
  ValueShiftMinutes(t, TimeZoneInfo.bias);
  if (ZoneHasDaylight()) {
    QorDateTimeValue start, end;
    DaylightPeriod(ValueYear(v), start, end);
    // Daylight wall-clock time runs from the start moved by the daylight shift
    // to the end; the skipped hour stays standard time, the repeated hour is
    // read as daylight time.
    ValueBackMinutes(start, TimeZoneInfo.daylightBias);
    // The period is tested against the local input, not the shifted t. With both biases at -60,
    // 14:00 in June becomes 13:00 and then 12:00 UTC.
    if (InPeriod(v, start, end)) ValueShiftMinutes(t, TimeZoneInfo.daylightBias);
  }
  return t;
}

QorDateTimeValue UtcToLocal(const QorDateTimeValue& v) {
  if (ValueEmpty(v)) return v;
  if (!TimeZoneInfo.loaded) LoadTimeZoneInfo();
  QorDateTimeValue t = v;
  ValueBackMinutes(t, TimeZoneInfo.bias);
  if (ZoneHasDaylight()) {
    QorDateTimeValue start, end;
    // The year comes from the shifted time, since the bias may have carried the moment across the
    // new year.
    DaylightPeriod(ValueYear(t), start, end);
    // The end is given in daylight time: in standard time it comes one shift earlier.
    ValueShiftMinutes(end, TimeZoneInfo.daylightBias);
    if (InPeriod(t, start, end)) ValueBackMinutes(t, TimeZoneInfo.daylightBias);
  }
  return t;
}

QorDateTime TDateTimeToQorDateTime(double v, bool tz) {
  QorDateTime out;
  SYSTEMTIME st;
  // Zero, or a number the system cannot convert, leaves the result default constructed.
  if (v != 0.0 && VariantTimeToSystemTime(v, &st))
    out.Set(static_cast<short>(st.wYear), static_cast<short>(st.wMonth), static_cast<short>(st.wDay),
            static_cast<short>(st.wHour), static_cast<short>(st.wMinute), static_cast<short>(st.wSecond), tz);
  return out;
}

double QorDateTimeToTDateTime(const QorDateTime& v, bool tz) {
  if (v.IsEmpty()) return 0.0;
  short y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  v.GetDateTime(y, m, d, h, n, s, tz);
  const SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                      static_cast<WORD>(n), static_cast<WORD>(s), 0};
  double out = 0.0;
  // The year is checked as a signed short because a negative one would look like a large number
  // once cast to WORD.
  if (y < 1 || !SystemTimeToVariantTime(&st, &out))
    throw QorExceptDateTime(651, QOR_POS("qorDate::QorDateTimeToTDateTime"),
                            StrVector() << FormatParts(y, m, d, h, n, s, "%Y.%m.%d. %H:%M:%S"));
  return out;
}

}  // namespace qorDate
