// Windows time types and calls: system time, file time, the time zone and the
// OLE date (the VCL's TDateTime is the same day count).
#pragma once

#include "platform/win/WinBase.h"

inline namespace ecwin {

using WCHAR = char16_t;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// 100-nanosecond intervals since 1 January 1601, universal time.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// A daylight rule is a SYSTEMTIME with wYear 0: month, wDay = occurrence 1..5
// (5 = last) of weekday wDayOfWeek, at wHour local time (standard time for the
// daylight date, daylight time for the standard date). wMonth 0: no rule.
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes; universal time = local time + bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};

enum : DWORD {
  TIME_ZONE_ID_UNKNOWN = 0,
  TIME_ZONE_ID_STANDARD = 1,
  TIME_ZONE_ID_DAYLIGHT = 2,
  TIME_ZONE_ID_INVALID = 0xFFFFFFFF,
};

// The zone in use; by default the Hungarian rules (CET, bias -60; CEST, daylight
// bias -60, from the last Sunday of March 02:00 to the last Sunday of October
// 03:00). Returns whether the present moment lies in daylight time (UNKNOWN
// when the zone has no daylight rule).
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* tz);

// Replaces the zone that GetTimeZoneInformation reports (tests); null restores
// the Hungarian default.
void WinSetTimeZone(const TIME_ZONE_INFORMATION* tz);
// The Hungarian zone.
TIME_ZONE_INFORMATION WinHungarianTimeZone();

// The same rules as a POSIX TZ value. This layer never sets the process's TZ nor calls
// tzset: the C runtime's zone (localtime, mktime) belongs to the host. Every local time of
// the module is converted by the zone GetTimeZoneInformation reports.
inline constexpr const char* kWinHungarianTzRule = "CET-1CEST,M3.5.0,M10.5.0/3";

// The present moment in universal time.
void GetSystemTime(SYSTEMTIME* st);
void GetSystemTimeAsFileTime(FILETIME* ft);
// Test hook: the moment the two calls above report runs seconds ahead of the system's clock (0:
// the system's clock). The C runtime's time and the database server's clock are not moved.
void WinSetClockOffset(int64_t seconds);

// Fails (FALSE, ERROR_INVALID_PARAMETER) for fields out of range or a year
// outside 1601..30827; milliseconds are kept, the day of week is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// Fills every field, the day of week included; fails for times past 30827.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);

// Universal to local time by the rules of tz (null: the zone in use), for the
// date concerned (not the present moment's offset).
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* utc, SYSTEMTIME* local);
// Local to universal time. A local time that occurs twice (the autumn change)
// is read as daylight time; one that does not occur (the spring gap) as
// standard time.
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, SYSTEMTIME* utc);

// How local fields are read when turned into universal time.
enum class WinLocalFields {
  ByDate,    // as TzSpecificLocalTimeToSystemTime
  Standard,  // as standard time on every date (mktime with tm_isdst 0)
};
// Local to universal time by the rules of tz (null: the zone in use), the fields read as
// chosen. Fails as TzSpecificLocalTimeToSystemTime does.
BOOL WinLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* local, WinLocalFields fields,
                              SYSTEMTIME* utc);
// Unix seconds to local time by the zone in use (as localtime_r does by the C runtime's
// zone); the day of week is filled. Fails outside years 1..30827.
BOOL WinUnixToLocalTime(int64_t seconds, SYSTEMTIME* local);
// Local time to Unix seconds by the zone in use, the fields read as chosen; years 1..30827.
BOOL WinLocalTimeToUnix(const SYSTEMTIME* local, WinLocalFields fields, int64_t* seconds);

// OLE date: days since 30 December 1899, the fraction the time of day (for
// negative values the fraction counts forward from the day, as in Delphi).
// Milliseconds are dropped when decoding; years 1..9999 only (100 for the
// OLE calls proper is not enforced).
BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, double* vtime);
BOOL VariantTimeToSystemTime(double vtime, SYSTEMTIME* st);

// Unix seconds and file time.
FILETIME WinUnixToFileTime(int64_t seconds, int64_t nanoseconds);

}  // namespace ecwin
