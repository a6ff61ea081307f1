// The packed date-time value and the free functions behind QorDate and
// QorDateTime: part checks, calendar arithmetic, broken-down and Unix time,
// strftime texts, the time-zone conversions and the bridge to the VCL's date
// (a double: days since 30 December 1899).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/win/WinTime.h"

namespace qorDate {

#pragma pack(push, 1)
// date: yyyymmdd (0: no date); leap: 1 in a leap year; time: hhmmss.
// -1 in date and time marks a failed conversion.
struct QorDateTimeValue {
  int date;
  uint8_t leap;
  int time;
};
#pragma pack(pop)
static_assert(sizeof(QorDateTimeValue) == 9, "packed date-time value");

// The module's time-zone record, filled once from GetTimeZoneInformation.
// bias: minutes (universal = local standard + bias); daylightBias: added in
// the daylight period.
struct QorTimeZoneInfo {
  int16_t bias;
  int16_t daylightBias;
  uint8_t loaded;
};
extern QorTimeZoneInfo TimeZoneInfo;

class QorDateTime;

// Parts of a value.
int ValueYear(const QorDateTimeValue& v);
int ValueMonth(const QorDateTimeValue& v);
int ValueDay(const QorDateTimeValue& v);
int ValueHour(const QorDateTimeValue& v);
int ValueMinute(const QorDateTimeValue& v);
int ValueSecond(const QorDateTimeValue& v);
// Each setter adds the difference to the number; leap is not touched.
void ValueSetYear(QorDateTimeValue& v, int y);
void ValueSetMonth(QorDateTimeValue& v, int m);
void ValueSetDay(QorDateTimeValue& v, int d);
void ValueSetHour(QorDateTimeValue& v, int h);
void ValueSetMinute(QorDateTimeValue& v, int n);
void ValueSetSecond(QorDateTimeValue& v, int s);
bool DateEmpty(const QorDateTimeValue& v);
bool ValueEmpty(const QorDateTimeValue& v);
QorDateTimeValue EmptyValue();

// 0,0,0 is valid; else year 1..9999, month 1..12, day within the month.
// throwOnError: QorExceptDateTime 653/654/655 with "%d.%d.%d", no position.
bool ValidateDate(short y, short m, short d, bool throwOnError);
// hour 0..23, minute and second 0..59; 656/657/658 with "%d:%d:%d".
bool ValidateTime(short h, short n, short s, bool throwOnError);
// 0, or 10101 .. 99991231235959; 650 with the number as text.
bool ValidateDateTimeNumber(double v, bool throwOnError);
bool ValidateDateNumber(int date, bool throwOnError);
bool ValidateTimeNumber(int time, bool throwOnError);

bool ValueSetDate(QorDateTimeValue& v, short y, short m, short d, bool validate, bool throwOnError);
bool ValueSetTime(QorDateTimeValue& v, short h, short n, short s, bool validate, bool throwOnError);
bool ValueGetDate(const QorDateTimeValue& v, short& y, short& m, short& d);
bool ValueGetTime(const QorDateTimeValue& v, short& h, short& n, short& s);
bool IsLeapYear(short year);
// Days of month 1..12 (0 for any other month).
int DaysInMonth(int year, short month);

// Calendar arithmetic, n >= 0; no validation (callers cut the day).
void ValueAddYears(QorDateTimeValue& v, int n);
void ValueSubYears(QorDateTimeValue& v, int n);
void ValueAddMonths(QorDateTimeValue& v, int n);
void ValueSubMonths(QorDateTimeValue& v, int n);
void ValueAddDays(QorDateTimeValue& v, int n);
void ValueSubDays(QorDateTimeValue& v, int n);
void ValueAddHours(QorDateTimeValue& v, int n);
void ValueSubHours(QorDateTimeValue& v, int n);
void ValueAddMinutes(QorDateTimeValue& v, int n);
void ValueSubMinutes(QorDateTimeValue& v, int n);
void ValueClampDay(QorDateTimeValue& v);
// Signed forms: forwards (positive adds) and backwards (positive subtracts).
void ValueShiftYears(QorDateTimeValue& v, int n);
void ValueShiftDays(QorDateTimeValue& v, int n);
void ValueShiftMinutes(QorDateTimeValue& v, int n);
void ValueBackMonths(QorDateTimeValue& v, int n);
void ValueBackDays(QorDateTimeValue& v, int n);
void ValueBackMinutes(QorDateTimeValue& v, int n);

// Broken-down time; false (zeroed tm) for a year before 1900.
bool ValueToTm(int y, int m, int d, int h, int n, int s, std::tm& out);
bool DateToTm(const QorDateTimeValue& v, std::tm& out);
bool DateTimeToTm(const QorDateTimeValue& v, std::tm& out);
QorDateTimeValue ValueFromTm(const std::tm& t);
QorDateTimeValue ValueFromUnixTime(time_t t);
time_t ValueToUnixTime(const QorDateTimeValue& v);
// strftime into at most 259 characters; empty when it does not fit.
std::string FormatTm(const std::tm& t, const std::string& format);
std::string FormatValue(const QorDateTimeValue& v, const std::string& format);
std::string FormatDateValue(const QorDateTimeValue& v, const std::string& format);
std::string FormatParts(int y, int m, int d, int h, int n, int s, const std::string& format);

// Time zone.
void LoadTimeZoneInfo();
SYSTEMTIME ValueToSystemTime(const QorDateTimeValue& v);
// The moment of a daylight rule in a year, in the local time the rule names.
void DaylightRuleToValue(QorDateTimeValue& v, int year, const SYSTEMTIME& rule);
// start: the change to daylight time (local standard time); end: the change
// back (local daylight time). Reads the zone again.
bool DaylightPeriod(int year, QorDateTimeValue& start, QorDateTimeValue& end);
// Correct in the hours of the changes: a local time that occurs twice is read
// as daylight time, one that does not occur as standard time.
QorDateTimeValue LocalToUtc(const QorDateTimeValue& v);
QorDateTimeValue UtcToLocal(const QorDateTimeValue& v);

// The VCL's date (a double). 0.0 is the empty value; milliseconds are dropped.
QorDateTime TDateTimeToQorDateTime(double v, bool tz);
// 0.0 for the empty value; parts the VCL's encoding refuses (year 0) throw
// QorExceptDateTime 651, standing in for the VCL's conversion error.
double QorDateTimeToTDateTime(const QorDateTime& v, bool tz);

}  // namespace qorDate
