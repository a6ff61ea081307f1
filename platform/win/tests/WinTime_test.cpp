/*
 * Checks the platform's conversions between SYSTEMTIME, FILETIME, Unix seconds, variant dates and
 * local time against fixed dates. Inputs are built by St and results compared through Text, so a
 * failure prints a readable date. The expected local times are Hungarian: UTC+1, UTC+2 in summer,
 * both changes at 01:00 UTC. The zone is state shared by these tests, so the test that replaces it
 * has to put the default back before it ends.
 */
#include "platform/win/WinTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "testsupport/RuntimeZone.h"

namespace {

SYSTEMTIME St(int y, int m, int d, int h, int n, int s) {
  // The casts are needed because braces refuse to narrow an int to a WORD. The weekday stays 0, as
  // the conversions tested here go by the date alone.
  return SYSTEMTIME{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d),
                    static_cast<WORD>(h), static_cast<WORD>(n), static_cast<WORD>(s), 0};
}

// Weekday and milliseconds are left out of the text, so a test that cares about the weekday
// compares wDayOfWeek itself.
std::string Text(const SYSTEMTIME& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

TEST(WinTime, FileTimeRoundTripAndWeekday) {
  const SYSTEMTIME in = St(2007, 3, 25, 2, 0, 0);
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&in, &ft));
  SYSTEMTIME out;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
  EXPECT_EQ(Text(out), "2007-03-25 02:00:00");
  EXPECT_EQ(out.wDayOfWeek, 0);  // a Sunday
  // 2007 is no leap year, so 29 February has to be refused and not rolled over to 1 March.
  const SYSTEMTIME bad = St(2007, 2, 29, 0, 0, 0);
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The Unix epoch was a Thursday, day 4. A FILETIME carries no weekday, so this value can only
  // have been computed from the date.
  const FILETIME epoch = WinUnixToFileTime(0, 0);
  ASSERT_TRUE(FileTimeToSystemTime(&epoch, &out));
  EXPECT_EQ(Text(out), "1970-01-01 00:00:00");
  EXPECT_EQ(out.wDayOfWeek, 4);
}

TEST(WinTime, HungarianUtcToLocalAroundTheChanges) {
  // Each change is tested one second apart. In March 00:59:59 UTC gives 01:59:59 and 01:00:00 UTC
  // gives 03:00:00; in October the same two instants give 02:59:59 and then 02:00:00. The last row
  // carries the added hour over into the next year.
  const struct {
    SYSTEMTIME utc;
    const char* local;
  } cases[] = {
      {St(2007, 1, 1, 12, 0, 0), "2007-01-01 13:00:00"},
      {St(2007, 7, 1, 12, 0, 0), "2007-07-01 14:00:00"},
      {St(2007, 3, 25, 0, 59, 59), "2007-03-25 01:59:59"},
      {St(2007, 3, 25, 1, 0, 0), "2007-03-25 03:00:00"},
      {St(2007, 10, 28, 0, 59, 59), "2007-10-28 02:59:59"},
      {St(2007, 10, 28, 1, 0, 0), "2007-10-28 02:00:00"},
      {St(2007, 12, 31, 23, 30, 0), "2008-01-01 00:30:00"},
  };
  for (const auto& c : cases) {
    SYSTEMTIME local;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
    EXPECT_EQ(Text(local), c.local) << Text(c.utc);
  }
}

TEST(WinTime, HungarianLocalToUtcAroundTheChanges) {
  // Two local times have no single answer. 02:30 on 25 March never occurs and loses one hour,
  // giving 01:30 UTC, which converts back to 03:30. 02:30 on 28 October occurs twice and loses two
  // hours, giving 00:30 UTC, the first pass.
  const struct {
    SYSTEMTIME local;
    const char* utc;
  } cases[] = {
      {St(2007, 3, 25, 1, 59, 59), "2007-03-25 00:59:59"},
      {St(2007, 3, 25, 2, 30, 0), "2007-03-25 01:30:00"},  // the gap: read as standard time
      {St(2007, 3, 25, 3, 0, 0), "2007-03-25 01:00:00"},
      {St(2007, 10, 28, 2, 30, 0), "2007-10-28 00:30:00"},  // twice: read as daylight time
      {St(2007, 10, 28, 3, 0, 0), "2007-10-28 02:00:00"},
      {St(2007, 7, 1, 12, 0, 0), "2007-07-01 10:00:00"},
  };
  for (const auto& c : cases) {
    SYSTEMTIME utc;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &utc));
    EXPECT_EQ(Text(utc), c.utc) << Text(c.local);
  }
}

TEST(WinTime, ZoneIsReplaceable) {
  // A zeroed zone has bias 0 and no change dates, so it is plain UTC without daylight time, and
  // noon in July stays noon.
  TIME_ZONE_INFORMATION utcZone{};
  WinSetTimeZone(&utcZone);
  TIME_ZONE_INFORMATION tz;
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  const SYSTEMTIME july = St(2007, 7, 1, 12, 0, 0);
  SYSTEMTIME local;
  SystemTimeToTzSpecificLocalTime(nullptr, &july, &local);
  EXPECT_EQ(Text(local), "2007-07-01 12:00:00");
  // Null brings the default zone back; without this line the tests that expect Hungarian times
  // would run in UTC.
  WinSetTimeZone(nullptr);
  EXPECT_NE(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  // A bias is the number of minutes added to local time to get UTC, so it is negative east of
  // Greenwich: -60 in winter and -60 + -60 = -120 in summer.
  EXPECT_EQ(tz.Bias, -60);
  EXPECT_EQ(tz.DaylightBias, -60);
  EXPECT_EQ(tz.DaylightDate.wMonth, 3);
  EXPECT_EQ(tz.StandardDate.wMonth, 10);
}

TEST(WinTime, VariantTime) {
  SYSTEMTIME st;
  ASSERT_TRUE(VariantTimeToSystemTime(0.0, &st));
  EXPECT_EQ(Text(st), "1899-12-30 00:00:00");
  ASSERT_TRUE(VariantTimeToSystemTime(39264.5 + 0.5 / 86400.0 * 0.999, &st));  // 499 ms dropped
  EXPECT_EQ(Text(st), "2007-07-01 12:00:00");
  // The whole part counts days and the fraction is a time of day that runs forward even for a
  // negative date: -1.25 is one day before 1899-12-30, then 0.25 of a day, 06:00, and not 18:00
  // two days before.
  ASSERT_TRUE(VariantTimeToSystemTime(-1.25, &st));
  EXPECT_EQ(Text(st), "1899-12-29 06:00:00");
  double v = 0;
  const SYSTEMTIME noon = St(2007, 7, 1, 12, 0, 0);
  ASSERT_TRUE(SystemTimeToVariantTime(&noon, &v));
  EXPECT_DOUBLE_EQ(v, 39264.5);
  const SYSTEMTIME yearZero = St(0, 1, 1, 0, 0, 0);
  EXPECT_FALSE(SystemTimeToVariantTime(&yearZero, &v));
}

}  // namespace

// Unix seconds and local time go by the platform's zone, not by the process's TZ; the
// fields read as standard time or by their date differ in summer and in the repeated hour.
TEST(WinTime, UnixAndLocalTimeFollowThePlatformsZoneWhateverTheRuntimesZone) {
  // The last row checks a negative count: -1 is 23:59:59 UTC on the last day of 1969, an hour
  // later in local time.
  const struct {
    int64_t unix;
    const char* local;
  } toLocal[] = {
      {1704110400, "2024-01-01 13:00:00"},  // 12:00 UTC
      {1719835200, "2024-07-01 14:00:00"},  // 12:00 UTC
      {1774745999, "2026-03-29 01:59:59"},  // the last second before the spring gap
      {1774746000, "2026-03-29 03:00:00"},
      {1792888200, "2026-10-25 02:30:00"},  // the repeated hour's first pass (00:30 UTC)
      {1792891800, "2026-10-25 02:30:00"},  // and its second (01:30 UTC)
      {-1, "1970-01-01 00:59:59"},
  };
  // A summer time read as standard time comes out an hour late: 14:00 on 1 July 2024 is then 13:00
  // UTC, 3600 seconds after the 12:00 UTC that its date gives.
  const struct {
    SYSTEMTIME local;
    int64_t asStandard, byDate;
  } toUnix[] = {
      {St(2024, 1, 1, 13, 0, 0), 1704110400, 1704110400},
      {St(2024, 7, 1, 14, 0, 0), 1719835200 + 3600, 1719835200},
      {St(2026, 3, 29, 1, 59, 59), 1774745999, 1774745999},
      {St(2026, 3, 29, 2, 30, 0), 1774747800, 1774747800},  // skipped: standard time either way
      {St(2026, 3, 29, 3, 0, 0), 1774746000 + 3600, 1774746000},
      {St(2026, 10, 25, 2, 30, 0), 1792891800, 1792888200},  // repeated: by date the first pass
      {St(2026, 10, 25, 3, 0, 0), 1792893600, 1792893600},
  };
  // The expected values are the same for each runtime zone, so a conversion that went through the
  // C library's local time would show up here.
  for (const char* zone : ectest::kRuntimeZones) {
    ectest::RuntimeZone runtime(zone);
    const std::string where = ectest::ZoneName(zone);
    for (const auto& c : toLocal) {
      SYSTEMTIME local{};
      ASSERT_TRUE(WinUnixToLocalTime(c.unix, &local));
      EXPECT_EQ(Text(local), c.local) << where << " " << c.unix;
    }
    for (const auto& c : toUnix) {
      int64_t standard = 0, byDate = 0;
      ASSERT_TRUE(WinLocalTimeToUnix(&c.local, WinLocalFields::Standard, &standard));
      ASSERT_TRUE(WinLocalTimeToUnix(&c.local, WinLocalFields::ByDate, &byDate));
      EXPECT_EQ(standard, c.asStandard) << where << " " << Text(c.local);
      EXPECT_EQ(byDate, c.byDate) << where << " " << Text(c.local);
      SYSTEMTIME utc{};
      // The SYSTEMTIME route has to reach the same instant as the Unix seconds above; both are
      // brought to FILETIME and compared by halves.
      ASSERT_TRUE(WinLocalTimeToSystemTime(nullptr, &c.local, WinLocalFields::Standard, &utc));
      FILETIME expected = WinUnixToFileTime(c.asStandard, 0), got{};
      ASSERT_TRUE(SystemTimeToFileTime(&utc, &got));
      EXPECT_EQ(got.dwLowDateTime, expected.dwLowDateTime) << where << " " << Text(c.local);
      EXPECT_EQ(got.dwHighDateTime, expected.dwHighDateTime) << where << " " << Text(c.local);
    }
  }
}

TEST(WinTime, UnixAndLocalTimeRefuseWhatTheyCannotHold) {
  SYSTEMTIME local{};
  EXPECT_FALSE(WinUnixToLocalTime(-62200000000LL, &local));  // before year 1
  EXPECT_FALSE(WinUnixToLocalTime(0, nullptr));
  // The 7 is a marker: a refused conversion must leave the caller's output as it was.
  int64_t seconds = 7;
  const SYSTEMTIME february30 = St(2026, 2, 30, 0, 0, 0);
  EXPECT_FALSE(WinLocalTimeToUnix(&february30, WinLocalFields::Standard, &seconds));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(seconds, 7);
  // 01:00 local standard time is 00:00 UTC on the first day of year 1, the earliest instant of
  // that year.
  const SYSTEMTIME yearOne = St(1, 1, 1, 1, 0, 0);
  ASSERT_TRUE(WinLocalTimeToUnix(&yearOne, WinLocalFields::Standard, &seconds));
  EXPECT_EQ(seconds, -62135596800LL);
}
