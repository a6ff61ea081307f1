/*
 * Converts between calendar fields, file times, Unix seconds and OLE day counts, and shifts times
 * between universal and local by daylight rules. Calendar fields go through a day count relative
 * to 1 January 1970, which DaysFromCivil and CivilFromDays compute arithmetically; zone shifts
 * work on seconds in that scale. The public calls check their input first, because the helpers
 * index tables and narrow years without checks. Two pieces of state are shared: the replaceable
 * zone, copied out under its mutex, and an atomic clock offset that applies where the current time
 * is read as a file time.
 */
#include "platform/win/WinTime.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/MadeAnewInChild.h"

namespace ecwin {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;
// Days from 1601-01-01 to 1899-12-30 (the OLE date's day 0).
constexpr int64_t kDays1601To1899 = 109205;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; callers check it first.
int MonthDays(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so years run from March and the
  // leap day falls at the end, where it disturbs no month offset.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days; 719468 is the count from 1 March of year 0 to 1 January
  // 1970. That date gives era 4, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, so 1
// January, and the year 1969 gains one because the month is at most 2.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(era * 400 + yoe + (m <= 2));
}

bool ValidFields(const SYSTEMTIME& st, int minYear) {
  // The month test has to come before MonthDays, which would otherwise read outside its table. The
  // day of week is not checked.
  return st.wYear >= minYear && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= MonthDays(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Seconds since 1970 of the fields, read without any zone.
int64_t FieldSeconds(const SYSTEMTIME& st) {
  return DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

void SecondsToFields(int64_t s, WORD ms, SYSTEMTIME& st) {
  // Rounds down for negative values too, so the rest stays within 0 to 86399: -1 gives day -1 and
  // rest 86399, which is 31 December 1969 23:59:59.
  int64_t days = s >= 0 ? s / kSecondsPerDay : -((-s + kSecondsPerDay - 1) / kSecondsPerDay);
  int64_t rest = s - days * kSecondsPerDay;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(rest / 3600);
  st.wMinute = static_cast<WORD>(rest / 60 % 60);
  st.wSecond = static_cast<WORD>(rest % 60);
  st.wMilliseconds = ms;
}

void CopyName(WCHAR* dst, const char* src) {
  int i = 0;
  // At most 31 characters are taken, so the zero fill below always leaves a terminator in the
  // 32-element field.
  for (; src[i] && i < 31; ++i) dst[i] = static_cast<WCHAR>(src[i]);
  for (; i < 32; ++i) dst[i] = 0;
}

// Guards zoneReplaced and zoneInUse together.
std::mutex zoneMutex;
bool zoneReplaced = false;
TIME_ZONE_INFORMATION zoneInUse{};
// A forked child keeps the zone set.
[[maybe_unused]] const bool zoneLockAnewInChild = forkfresh::MadeAnewInChild<zoneMutex>();

// Returns a copy, so a conversion works on one consistent zone without holding the lock.
TIME_ZONE_INFORMATION CurrentZone() {
  std::lock_guard<std::mutex> lock(zoneMutex);
  return zoneReplaced ? zoneInUse : WinHungarianTimeZone();
}

// Local seconds (fields read without zone) of a rule's moment in a year.
int64_t RuleMoment(int year, const SYSTEMTIME& rule) {
  // The month must not be 0, which HasDaylight ensures for the callers.
  const int month = rule.wMonth;
  const int64_t first = DaysFromCivil(year, month, 1);
  const int firstDow = static_cast<int>(((first % 7) + 7 + 4) % 7);
  // First matching weekday of the month, then whole weeks onwards, stepping back if the month is
  // too short. For the last Sunday of October 2024 the 1st is a Tuesday: day 6, plus 28 is 34,
  // back to 27.
  int day = 1 + (rule.wDayOfWeek - firstDow + 7) % 7;
  const int occurrence = rule.wDay < 1 ? 1 : rule.wDay > 5 ? 5 : rule.wDay;
  day += 7 * (occurrence - 1);
  while (day > MonthDays(year, month)) day -= 7;
  return DaysFromCivil(year, month, day) * kSecondsPerDay + rule.wHour * 3600 + rule.wMinute * 60 + rule.wSecond;
}

bool HasDaylight(const TIME_ZONE_INFORMATION& tz) { return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0; }

// Whether a universal time (seconds since 1970) lies in daylight time.
bool UtcInDaylight(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  if (!HasDaylight(tz)) return false;
  SYSTEMTIME st;
  const int64_t standardOffset = 60LL * (tz.Bias + tz.StandardBias);
  const int64_t daylightOffset = 60LL * (tz.Bias + tz.DaylightBias);
  // The year is taken from local standard time, so a change near New Year counts in the right year.
  SecondsToFields(utc - standardOffset, 0, st);
  // Each change is written in the local time in force just before it, hence the different offsets.
  // In the Hungarian zone 02:00 in March and 03:00 in October both become 01:00 universal time.
  const int64_t start = RuleMoment(st.wYear, tz.DaylightDate) + standardOffset;
  const int64_t end = RuleMoment(st.wYear, tz.StandardDate) + daylightOffset;
  // When the start falls later in the year than the end, as in southern zones, daylight time wraps
  // round New Year.
  return start < end ? (utc >= start && utc < end) : (utc >= start || utc < end);
}

int64_t UtcToLocalSeconds(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  const LONG bias = tz.Bias + (UtcInDaylight(tz, utc) ? tz.DaylightBias : tz.StandardBias);
  // Bias is in minutes and is subtracted: Hungarian summer time has -60 - 60 = -120, which adds
  // two hours.
  return utc - 60LL * bias;
}

// Universal seconds of local seconds (fields read without zone).
int64_t LocalToUtcSeconds(const TIME_ZONE_INFORMATION& tz, int64_t local, WinLocalFields fields) {
  const int64_t asStandard = local + 60LL * (tz.Bias + tz.StandardBias);
  if (fields == WinLocalFields::Standard || !HasDaylight(tz)) return asStandard;
  const int64_t asDaylight = local + 60LL * (tz.Bias + tz.DaylightBias);
  // The daylight reading is tried first and kept only if it lands in daylight time. With Hungarian
  // rules, 02:30 on the autumn change day becomes 00:30 universal time; 02:30 in the spring gap
  // also tries 00:30, which is before the change, so the standard reading 01:30 is used.
  return UtcInDaylight(tz, asDaylight) && UtcToLocalSeconds(tz, asDaylight) == local ? asDaylight : asStandard;
}

// Local seconds of years 1..30827.
bool InYearRange(int64_t seconds) {
  return seconds >= DaysFromCivil(1, 1, 1) * kSecondsPerDay && seconds < DaysFromCivil(30828, 1, 1) * kSecondsPerDay;
}

}  // namespace

// kWinHungarianTzRule in the header states the same rules as text, so the two must change
// together.
TIME_ZONE_INFORMATION WinHungarianTimeZone() {
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = -60;
  CopyName(tz.StandardName, "Central Europe Standard Time");
  tz.StandardDate = SYSTEMTIME{0, 10, 0, 5, 3, 0, 0, 0};
  tz.StandardBias = 0;
  CopyName(tz.DaylightName, "Central Europe Daylight Time");
  tz.DaylightDate = SYSTEMTIME{0, 3, 0, 5, 2, 0, 0, 0};
  tz.DaylightBias = -60;
  return tz;
}

void WinSetTimeZone(const TIME_ZONE_INFORMATION* tz) {
  std::lock_guard<std::mutex> lock(zoneMutex);
  zoneReplaced = tz != nullptr;
  // With null the old zone stays stored but is no longer read, since the flag decides.
  if (tz) zoneInUse = *tz;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *tz = CurrentZone();
  if (!HasDaylight(*tz)) return TIME_ZONE_ID_UNKNOWN;
  // Uses the C runtime's clock, so WinSetClockOffset does not move this answer.
  return UtcInDaylight(*tz, static_cast<int64_t>(std::time(nullptr))) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

FILETIME WinUnixToFileTime(int64_t seconds, int64_t nanoseconds) {
  // The shift to 1601 is 134774 * 86400 = 11644473600 seconds; nanoseconds are cut to whole 100 ns
  // ticks.
  const uint64_t ticks = static_cast<uint64_t>((seconds + kDays1601To1970 * kSecondsPerDay) * kTicksPerSecond + nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

namespace {
std::atomic<int64_t> clockOffset{0};
}  // namespace

void WinSetClockOffset(int64_t seconds) { clockOffset = seconds; }

void GetSystemTimeAsFileTime(FILETIME* ft) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = WinUnixToFileTime(ts.tv_sec + clockOffset, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* st) {
  FILETIME ft;
  // Going through the file time gives both calls the same clock and offset.
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft || !ValidFields(*st, 1601)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t seconds = FieldSeconds(*st) + kDays1601To1970 * kSecondsPerDay;
  // Years from 1601 keep the seconds non-negative, and the end of 30827 still leaves the top bit
  // clear, as FileTimeToSystemTime requires.
  const uint64_t ticks = static_cast<uint64_t>(seconds) * kTicksPerSecond + st->wMilliseconds * 10000ULL;
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kDays1601To1970 * kSecondsPerDay;
  SecondsToFields(seconds, static_cast<WORD>(ticks % kTicksPerSecond / 10000), *st);
  // Tick counts with the top bit clear reach into year 30828, so the year is tested after
  // conversion; st has been filled by then even on failure.
  if (st->wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* utc, SYSTEMTIME* local) {
  if (!utc || !local || !ValidFields(*utc, 1601)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const TIME_ZONE_INFORMATION zone = tz ? *tz : CurrentZone();
  // Zone offsets are whole minutes, so the milliseconds carry over unchanged.
  SecondsToFields(UtcToLocalSeconds(zone, FieldSeconds(*utc)), utc->wMilliseconds, *local);
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, SYSTEMTIME* utc) {
  return WinLocalTimeToSystemTime(tz, local, WinLocalFields::ByDate, utc);
}

BOOL WinLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, WinLocalFields fields,
                              SYSTEMTIME* utc) {
  if (!local || !utc || !ValidFields(*local, 1601)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const TIME_ZONE_INFORMATION zone = tz ? *tz : CurrentZone();
  SecondsToFields(LocalToUtcSeconds(zone, FieldSeconds(*local), fields), local->wMilliseconds, *utc);
  return TRUE;
}

BOOL WinUnixToLocalTime(int64_t seconds, SYSTEMTIME* local) {
  // The range is tested on the local value, since its year is what must fit the fields.
  const int64_t l = local ? UtcToLocalSeconds(CurrentZone(), seconds) : 0;
  if (!local || !InYearRange(l)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SecondsToFields(l, 0, *local);
  return TRUE;
}

BOOL WinLocalTimeToUnix(const SYSTEMTIME* local, WinLocalFields fields, int64_t* seconds) {
  // Years start at 1 here, as no file time is involved.
  if (!local || !seconds || !ValidFields(*local, 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *seconds = LocalToUtcSeconds(CurrentZone(), FieldSeconds(*local), fields);
  return TRUE;
}

BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, double* vtime) {
  if (!st || !vtime || st->wYear < 1 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > MonthDays(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The day number is the 1970 count plus 25569. Before day 0 the time is subtracted to keep it in
  // the fraction: 29 December 1899 06:00 is day -1 and becomes -1.25.
  const double days = static_cast<double>(DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970 - kDays1601To1899);
  const double time = (st->wHour * 3600000.0 + st->wMinute * 60000.0 + st->wSecond * 1000.0 + st->wMilliseconds) / 86400000.0;
  *vtime = days < 0 ? days - time : days + time;
  return TRUE;
}

BOOL VariantTimeToSystemTime(double vtime, SYSTEMTIME* st) {
  // Years 1..9999.
  if (!st || !std::isfinite(vtime) || vtime < -693593.0 || vtime >= 2958466.0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const double whole = std::trunc(vtime);
  // Rounding to milliseconds before cutting to seconds keeps a fraction just below a whole second
  // from losing one: 43200.9999999 seconds reads as 12:00:01.
  int64_t ms = std::llround(std::fabs(vtime - whole) * 86400000.0);
  // A fraction that rounds up to a full day is held at 23:59:59 instead of spilling into the next
  // date.
  if (ms >= 86400000) ms = 86399999;
  const int64_t days = static_cast<int64_t>(whole) + kDays1601To1899 - kDays1601To1970;
  SecondsToFields(days * kSecondsPerDay + ms / 1000, 0, *st);
  return TRUE;
}

}  // namespace ecwin
