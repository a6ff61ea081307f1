/*
 * Keeps dates and moments as packed decimal numbers, 20240305 for a day and 140709 for a time.
 * QorDateTime stores universal time: setters with tz build a local value, convert it and store it
 * only after the checks pass, while getters convert a view and leave the stored value alone. A
 * date or time of -1 marks a failed conversion. Subclasses join in through Refresh, run before
 * reading, and Changed, run after storing. The time-zone record is shared state, loaded by a
 * constructor that finds it not yet loaded.
 */
#include "foundation/QorDateTime.h"

#include "base/ClassicText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qorDate {

const char* const kServerClockOutOfRangeText =
    "A szerver órája olyan időt mutat, amelyet az állomás ideje nem tud tárolni (2038.01.19. 03:14:07 UTC utáni "
    "vagy 1970 előtti időt). Állítsa be a pontos időt, majd indítsa újra a programot!";

const char* const DateTimeErrorTexts[14] = {
    "Érvénytelen dátum, vagy idő",
    "Érvénytelen dátum",
    "Érvénytelen idő",
    "Érvénytelen év",
    "Érvénytelen hónap",
    "Érvénytelen nap",
    "Érvénytelen óra",
    "Érvénytelen perc",
    "Érvénytelen másodperc",
    "Érvénytelen dátum maszk",
    "Dátum maszk igazítási hiba",
    "Dátum maszk túl hosszú",
    "Dátum cache olvasási hiba",
    "Dátum cache írási hiba",
};

namespace {

const char kDateFormat[] = "%Y.%m.%d.";
const char kTimeFormat[] = "%H:%M:%S";
const char kDateTimeFormat[] = "%Y.%m.%d. %H:%M:%S";

void LoadZoneOnce() {
  if (!TimeZoneInfo.loaded) LoadTimeZoneInfo();
}

bool Failed(const QorDateTimeValue& v) { return v.date == -1 || v.time == -1; }

}  // namespace

QorExceptDateTime::QorExceptDateTime(int code, const StrVector& args) : QorExceptBaseArg(code, args) {}

QorExceptDateTime::QorExceptDateTime(int code, const QorErrPos& pos, const StrVector& args)
    : QorExceptBaseArg(code, pos, args) {}

const char* QorExceptDateTime::GetText() const {
  // Code 651 picks entry 1, the date text. Code 18, which __FromDouble throws, lies outside the
  // table and gives null.
  return code >= 650 && code <= 663 ? DateTimeErrorTexts[code - 650] : nullptr;
}

// QorDate

QorDate::QorDate() = default;

// During construction the virtual Changed inside operator= resolves to QorDate's own version, so a
// subclass's hook does not run for a copy.
QorDate::QorDate(const QorDate& other) { *this = other; }

QorDate::QorDate(short y, short m, short d) { SetParts(y, m, d); }

QorDate::QorDate(const QorDateTime& dt, bool tz) {
  short y = 0, m = 0, d = 0;
  dt.GetDate(y, m, d, tz);
  SetParts(y, m, d);
}

void QorDate::SetParts(short y, short m, short d) {
  if (!ValidateDate(y, m, d, false))
    throw QorExceptDateTime(651, QOR_POS("QorDate::QorDate"), StrVector() << FormatParts(y, m, d, 0, 0, 0, kDateFormat));
  // 2024, 2, 29 gives 20240229. With the year in the highest digits, plain integer comparison puts
  // dates in calendar order.
  date = y * 10000 + m * 100 + d;
  leap = IsLeapYear(y) ? 1 : 0;
  Changed();
}

bool QorDate::IsEmpty() { return !Refresh() || date == 0; }

bool QorDate::Changed() { return true; }
bool QorDate::Refresh() { return true; }

std::string QorDate::DateStr() {
  if (!Refresh() || date == 0) return std::string();
  return FormatDateValue(QorDateTimeValue{date, leap, 0}, kDateFormat);
}

QorDate& QorDate::operator=(const QorDate& other) {
  if (this == &other) return *this;
  // Refresh may update the source's fields, so it has to run before they are read; the cast is
  // needed because the hook is not const.
  const_cast<QorDate&>(other).Refresh();
  date = other.date;
  leap = other.leap;
  Changed();
  return *this;
}

// The temporary does the conversion and the validation; if it throws, this date keeps its value.
QorDate& QorDate::operator=(const QorDateTime& other) { return *this = QorDate(other, true); }

bool QorDate::operator<(const QorDate& other) {
  Refresh();
  const_cast<QorDate&>(other).Refresh();
  return date < other.date;
}
// The remaining comparisons all reduce to operator<, which refreshes both sides.
bool QorDate::operator>(const QorDate& other) { return const_cast<QorDate&>(other) < *this; }
bool QorDate::operator<=(const QorDate& other) { return !(*this > other); }
bool QorDate::operator>=(const QorDate& other) { return !(*this < other); }

// QorDateTime

QorDateTime::QorDateTime() : value(EmptyValue()) { LoadZoneOnce(); }

QorDateTime::QorDateTime(short y, short m, short d, short h, short n, short s, bool tz) : value(EmptyValue()) {
  LoadZoneOnce();
  QorDateTimeValue v = EmptyValue();
  int code = 0;
  // The date is checked before the time, and either failure gives 651. Conversion runs only on
  // valid parts, and its failure gives 652.
  if (!ValueSetDate(v, y, m, d, true, false) || !ValueSetTime(v, h, n, s, true, false))
    code = 651;
  else if (tz && Failed(v = LocalToUtc(v)))
    code = 652;
  if (code)
    throw QorExceptDateTime(code, QOR_POS("QorDateTime::QorDateTime"),
                            StrVector() << FormatParts(y, m, d, h, n, s, kDateTimeFormat));
  value = v;
}

QorDateTime::QorDateTime(const QorDateTime& other) : value(EmptyValue()) { *this = other; }

bool QorDateTime::Changed() { return true; }
bool QorDateTime::Refresh() { return true; }

// Lets const readers run the non-const hook, so even a const object's value may change here.
bool QorDateTime::DoRefresh() const { return const_cast<QorDateTime*>(this)->Refresh(); }

bool QorDateTime::IsEmpty() const { return !DoRefresh() || ValueEmpty(value); }

// Does not refresh by itself; a caller that needs the current value runs DoRefresh first.
QorDateTimeValue QorDateTime::View(bool tz) const { return tz ? UtcToLocal(value) : value; }

QorDateTime& QorDateTime::operator=(const QorDateTime& other) {
  if (this == &other) return *this;
  other.DoRefresh();
  value = other.value;
  Changed();
  return *this;
}

QorDateTime& QorDateTime::operator=(double v) {
  // Any other number is taken as universal time, with Changed run on success and an exception on
  // bad input.
  if (v == 0.0)
    Clear();
  else
    __FromDouble(v, true, false, true);
  return *this;
}

void QorDateTime::Clear() {
  value = EmptyValue();
  Changed();
}

QorDateTime& QorDateTime::SetNow() {
  FromUnixTime(std::time(nullptr), false, true);
  return *this;
}

bool QorDateTime::SetUnixTime(time_t t) { return FromUnixTime(t, false, true); }

QorDateTimeValue QorDateTime::Build(short y, short m, short d, short h, short n, short s, bool* ok) const {
  QorDateTimeValue v = EmptyValue();
  *ok = ValueSetDate(v, y, m, d, true, false) && ValueSetTime(v, h, n, s, true, false);
  return v;
}

bool QorDateTime::Set(short y, short m, short d, short h, short n, short s, bool tz) {
  if (!DoRefresh()) return false;
  bool ok;
  QorDateTimeValue v = Build(y, m, d, h, n, s, &ok);
  if (!ok) return false;
  // Conversion works on the local v, so a failure leaves the stored value as it was.
  if (tz && Failed(v = LocalToUtc(v))) return false;
  value = v;
  return Changed();
}

bool QorDateTime::SetDate(short y, short m, short d, bool tz) {
  if (!DoRefresh()) return false;
  // Starting from the view, not from an empty value, carries the time of day along. In a zone one
  // hour ahead, 23:30 universal on the 10th is 00:30 on the 11th, and it is that local date which
  // gets replaced.
  QorDateTimeValue v = View(tz);
  if (!ValueSetDate(v, y, m, d, true, false)) return false;
  if (tz && Failed(v = LocalToUtc(v))) return false;
  value = v;
  return Changed();
}

bool QorDateTime::SetDateInt(int yyyymmdd, bool tz, bool keepTime) {
  if (!ValidateDateNumber(yyyymmdd, false)) return false;
  QorDateTimeValue v = EmptyValue();
  v.date = yyyymmdd;
  v.time = keepTime ? View(tz).time : 0;
  if (tz) v = LocalToUtc(v);
  if (Failed(v)) return false;
  // The flag is set after conversion because the year can change: in a zone one hour ahead,
  // 20240101 at 00:00 becomes 20231231 at 23:00, no longer a leap year.
  v.leap = IsLeapYear(static_cast<short>(ValueYear(v))) ? 1 : 0;
  value = v;
  Changed();
  return true;
}

bool QorDateTime::GetDate(short& y, short& m, short& d, bool tz) const {
  if (!DoRefresh()) return false;
  return ValueGetDate(View(tz), y, m, d);
}

bool QorDateTime::GetTime(short& h, short& n, short& s, bool tz) const {
  if (!DoRefresh()) return false;
  return ValueGetTime(View(tz), h, n, s);
}

bool QorDateTime::GetDateTime(short& y, short& m, short& d, short& h, short& n, short& s, bool tz) const {
  if (!DoRefresh()) return false;
  const QorDateTimeValue v = View(tz);
  // Both getters run before the results are combined, so a failed date does not keep the time from
  // being read. One view serves both, so they belong to the same moment.
  const bool dateOk = ValueGetDate(v, y, m, d);
  const bool timeOk = ValueGetTime(v, h, n, s);
  return dateOk && timeOk;
}

int QorDateTime::Year(bool tz) const { return DoRefresh() ? ValueYear(View(tz)) : -1; }

int QorDateTime::Month(bool tz) const { return DoRefresh() ? ValueMonth(View(tz)) : -1; }

int QorDateTime::GetDateInt(bool tz) const {
  // The hook's result is ignored: after a failed Refresh this returns the date as it stands,
  // unlike Year and Month, which return -1.
  DoRefresh();
  return View(tz).date;
}

int QorDateTime::DaysInMonth(bool tz) const {
  if (!DoRefresh()) return -1;
  const QorDateTimeValue v = View(tz);
  return qorDate::DaysInMonth(ValueYear(v), static_cast<short>(ValueMonth(v)));
}

std::string QorDateTime::DateStr(bool tz) const { return Format(kDateFormat, tz); }
std::string QorDateTime::TimeStr(bool tz) const { return Format(kTimeFormat, tz); }
std::string QorDateTime::DateTimeStr(bool tz) const { return Format(kDateTimeFormat, tz); }

std::string QorDateTime::Format(const std::string& format, bool tz) const {
  if (IsEmpty()) return std::string();
  return FormatValue(View(tz), format);
}

bool QorDateTime::AddYears(int n) {
  if (!DoRefresh()) return false;
  ValueShiftYears(value, n);
  // The shift works on the universal value. 20240229 plus one year would be 29 February 2025, so
  // the day is cut to 28.
  ValueClampDay(value);
  return Changed();
}

bool QorDateTime::AddDays(int n) {
  if (!DoRefresh()) return false;
  ValueShiftDays(value, n);
  return Changed();
}

bool QorDateTime::SubMonths(int n) {
  if (!DoRefresh()) return false;
  // Integer division counts whole years: going back 25 months needs a year of at least 2.
  if (ValueYear(value) < n / 12) return false;
  ValueBackMonths(value, n);
  ValueClampDay(value);
  return Changed();
}

time_t QorDateTime::ToUnixTime() const {
  if (!DoRefresh()) return -1;
  return ValueToUnixTime(value);
}

double QorDateTime::ToDouble() const {
  if (!DoRefresh()) return -1.0;
  char buf[64];
  // 5 March 2024, 14:07:09 becomes 20240305140709. Fourteen digits stay below 2 to the 53rd, so a
  // double holds the number exactly.
  std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d%.2d", ValueYear(value), ValueMonth(value), ValueDay(value),
                ValueHour(value), ValueMinute(value), ValueSecond(value));
  return classic::ReadDouble(buf);
}

bool QorDateTime::FromDouble(double v, bool tz, bool throwOnError) { return __FromDouble(v, true, tz, throwOnError); }

bool QorDateTime::SetDouble(double v, bool notify, bool tz, bool throwOnError) {
  return __FromDouble(v, notify, tz, throwOnError);
}

bool QorDateTime::__FromDouble(double v, bool notify, bool tz, bool throwOnError) {
  if (v == 0.0) {
    value = EmptyValue();
    Changed();
    return true;
  }
  bool ok = ValidateDateTimeNumber(v, false);
  QorDateTimeValue nv = EmptyValue();
  if (ok) {
    // A bare date has 8 digits and is padded with zeros on the right: 20240305 becomes
    // 20240305000000, midnight.
    std::string digits = classic::General(v, 14);
    while (digits.size() < 14) digits += '0';
    // A decimal point, sign or exponent in the text is rejected here, before the digits are split.
    ok = digits.size() == 14 && digits.find_first_not_of("0123456789") == std::string::npos;
    if (ok) {
      // The first 8 digits are the date and the last 6 the time, each validated on its own.
      nv.date = std::atoi(digits.substr(0, 8).c_str());
      nv.time = std::atoi(digits.substr(8).c_str());
      ok = ValidateDateNumber(nv.date, false) && ValidateTimeNumber(nv.time, false);
    }
    if (ok) {
      nv.leap = IsLeapYear(static_cast<short>(ValueYear(nv))) ? 1 : 0;
      if (tz) nv = LocalToUtc(nv);
      ok = !Failed(nv);
    }
  }
  if (!ok) {
    if (throwOnError) throw QorExceptDateTime(18, QOR_POS("QorDateTime::__FromDouble"), StrVector() << v);
    return false;
  }
  // Reached only with a fully checked value, so a failure above leaves the old one in place.
  // Without notify the store is silent and counts as success.
  value = nv;
  return notify ? Changed() : true;
}

bool QorDateTime::FromUnixTime(time_t t, bool tz, bool throwOnError) {
  QorDateTimeValue v = ValueFromUnixTime(t);
  // With tz the seconds are read as local time. A value that already failed is not converted, so
  // its -1 mark survives for the next check.
  if (tz && !Failed(v)) v = LocalToUtc(v);
  if (Failed(v)) {
    // This throws the base class QorExceptBaseArg, so a handler for QorExceptDateTime alone does
    // not catch it.
    if (throwOnError)
      throw QorExceptBaseArg(18, QOR_POS("QorDateTime::__FromUnixTime"), StrVector() << static_cast<long long>(t));
    return false;
  }
  value = v;
  return Changed();
}

bool QorDateTime::operator<(const QorDateTime& other) const {
  DoRefresh();
  other.DoRefresh();
  // The time decides only between equal dates; both sides are in universal time, so no zone
  // conversion is needed.
  if (value.date != other.value.date) return value.date < other.value.date;
  return value.time < other.value.time;
}

// A failed Refresh comes through as -1.
int32_t CreationTime(const QorDateTime& moment) { return static_cast<int32_t>(moment.ToUnixTime()); }

}  // namespace qorDate
