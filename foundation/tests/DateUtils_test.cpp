/*
 * Checks the calendar and time zone functions against fixed dates whose results can be worked out
 * by hand. A value carries its date as the decimal number yyyymmdd, its time as hhmmss without
 * leading zeros, and a leap flag. The arithmetic functions change the value they are given, so a
 * fresh one is built for each step. The zone tests depend on the zone loaded last, which their
 * fixture resets before and after each of them.
 */
#include "foundation/DateUtils.h"

#include <gtest/gtest.h>

#include "foundation/QorDateTime.h"

using namespace qorDate;

namespace {

// The leap flag comes from the year, the date without its last four digits: 20080115 / 10000 =
// 2008.
QorDateTimeValue V(int date, int time = 0) {
  return QorDateTimeValue{date, static_cast<uint8_t>(IsLeapYear(static_cast<short>(date / 10000)) ? 1 : 0), time};
}

TEST(DateUtils, ValidateDateAndTime) {
  // Each row is read twice, as year, month, day and as hour, minute, second. 0, 0, 0 passes both
  // ways, as the empty date and as midnight, while 0, 1, 1 is no date but is one minute and one
  // second past midnight.
  const struct {
    short a, b, c;
    bool date;
    bool time;
  } cases[] = {
      {1900, 2, 29, false, false}, {2000, 2, 29, true, false}, {0, 0, 0, true, true}, {0, 1, 1, false, true},
      {2007, 13, 1, false, false}, {2007, 4, 31, false, false}, {23, 59, 59, false, true}, {24, 0, 0, false, false},
      {2008, 2, 29, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateDate(c.a, c.b, c.c, false), c.date) << c.a << "." << c.b << "." << c.c;
    EXPECT_EQ(ValidateTime(c.a, c.b, c.c, false), c.time) << c.a << ":" << c.b << ":" << c.c;
  }
  // One part is wrong in each row, so the code tells which: 653 the year, 654 the month, 655 the
  // day.
  const struct {
    short y, m, d;
    int code;
  } codes[] = {{0, 1, 1, 653}, {2007, 13, 1, 654}, {1900, 2, 29, 655}};
  for (const auto& c : codes) {
    try {
      ValidateDate(c.y, c.m, c.d, true);
      ADD_FAILURE() << c.code;
    } catch (const QorExceptDateTime& e) {
      EXPECT_EQ(e.GetCode(), c.code);
    }
  }
  try {
    ValidateTime(24, 0, 0, true);
    ADD_FAILURE();
  } catch (const QorExceptDateTime& e) {
    EXPECT_EQ(e.GetCode(), 656);
    EXPECT_STREQ(e.what(), "Érvénytelen óra\n (24:0:0)");
  }
  EXPECT_TRUE(ValidateDateTimeNumber(20071231235959.0, false));
  // The number reads as yyyymmddhhmmss, so 10100 is the time 01:01:00 with no date and is refused.
  // 1e15 would need a six-digit year.
  EXPECT_FALSE(ValidateDateTimeNumber(10100.0, false));
  EXPECT_THROW(ValidateDateTimeNumber(1e15, true), QorExceptDateTime);
}

TEST(DateUtils, CalendarArithmetic) {
  QorDateTimeValue v = V(20071215);
  ValueAddMonths(v, 12);
  EXPECT_EQ(v.date, 20081215);
  v = V(20070131);
  ValueAddMonths(v, 1);
  EXPECT_EQ(v.date, 20070231);  // the callers cut the day
  v = V(20071231);
  ValueAddDays(v, 1);
  EXPECT_EQ(v.date, 20080101);
  // Crossing into 2008 must renew the leap flag too, not just the date.
  EXPECT_EQ(v.leap, 1);
  // Going back 400 days from 20080115 takes 15 to reach 20071231, 365 more to reach 20061231, and
  // the last 20 to reach 20061211.
  const struct {
    int from;
    int n;
    int to;
  } back[] = {{20070331, 31, 20070228}, {20070305, 33, 20070131}, {20080301, 1, 20080229}, {20080101, 1, 20071231},
              {20080115, 400, 20061211}};
  for (const auto& c : back) {
    v = V(c.from);
    ValueSubDays(v, c.n);
    EXPECT_EQ(v.date, c.to) << c.from << " - " << c.n;
    v = V(c.to);
    ValueAddDays(v, c.n);
    if (c.from != 20070331) {
      EXPECT_EQ(v.date, c.from) << c.to << " + " << c.n;
    }
  }
  v = V(20070101, 101500);
  ValueSubMinutes(v, 60);
  EXPECT_EQ(v.time, 91500);
  // 1500 is 00:15:00, so half an hour less falls on the day before, here also in the year before.
  v = V(20070101, 1500);
  ValueSubMinutes(v, 30);
  EXPECT_EQ(v.date, 20061231);
  EXPECT_EQ(v.time, 234500);
  v = V(20071231, 233000);
  ValueAddMinutes(v, 60);
  EXPECT_EQ(v.date, 20080101);
  EXPECT_EQ(v.time, 3000);
}

TEST(DateUtils, FormatAndUnixTime) {
  EXPECT_EQ(FormatValue(V(20070701, 120000), "%Y.%m.%d. %H:%M:%S"), "2007.07.01. 12:00:00");
  // A result of 300 characters comes back empty, not cut short.
  EXPECT_EQ(FormatValue(V(20070701, 120000), std::string(300, 'x')), "");
  EXPECT_EQ(ValueToUnixTime(V(19700102)), 86400);
  EXPECT_EQ(ValueToUnixTime(V(0)), 0);
  // One day plus 3661 seconds is 01:01:01 on the second day, with no zone shift applied.
  const QorDateTimeValue v = ValueFromUnixTime(86400 + 3661);
  EXPECT_EQ(v.date, 19700102);
  EXPECT_EQ(v.time, 10101);
  EXPECT_EQ(ValueFromUnixTime(-5).date, -1);
}

struct ZoneFixture : ::testing::Test {
  ZoneFixture() {
    // The zone is set first and then loaded. The same pair in the destructor keeps the zone of one
    // test from reaching the next.
    WinSetTimeZone(nullptr);
    LoadTimeZoneInfo();
  }
  ~ZoneFixture() override {
    WinSetTimeZone(nullptr);
    LoadTimeZoneInfo();
  }
};

TEST_F(ZoneFixture, DaylightPeriodOfCentralEuropeanTime) {
  QorDateTimeValue start, end;
  ASSERT_TRUE(DaylightPeriod(2007, start, end));
  // The changes fall on the last Sundays of March and October, each given in the wall clock time
  // in force before it: 02:00 standard, 03:00 daylight.
  EXPECT_EQ(start.date, 20070325);
  EXPECT_EQ(start.time, 20000);
  EXPECT_EQ(end.date, 20071028);
  EXPECT_EQ(end.time, 30000);
  ASSERT_TRUE(DaylightPeriod(2008, start, end));
  EXPECT_EQ(start.date, 20080330);
  EXPECT_EQ(end.date, 20081026);
}

TEST_F(ZoneFixture, LocalAndUniversalTimeAroundTheChanges) {
  // Standard time is one hour ahead of universal time, daylight time two. The skipped 02:30
  // becomes 01:30 universal time, which reads back as 03:30, so that row has no round trip.
  const struct {
    int localDate, localTime, utcDate, utcTime;
    bool roundTrip;
  } cases[] = {
      {20070701, 120000, 20070701, 100000, true},
      {20070101, 120000, 20070101, 110000, true},
      {20070325, 15959, 20070325, 5959, true},
      {20070325, 30000, 20070325, 10000, true},
      {20070325, 23000, 20070325, 13000, false},  // skipped hour: read as standard time
      {20071028, 23000, 20071028, 3000, true},    // repeated hour: read as daylight time
      {20071028, 30000, 20071028, 20000, true},
      {20080101, 3000, 20071231, 233000, true},
  };
  for (const auto& c : cases) {
    const QorDateTimeValue utc = LocalToUtc(V(c.localDate, c.localTime));
    EXPECT_EQ(utc.date, c.utcDate) << c.localDate << " " << c.localTime;
    EXPECT_EQ(utc.time, c.utcTime) << c.localDate << " " << c.localTime;
    if (c.roundTrip) {
      EXPECT_EQ(UtcToLocal(utc).time, c.localTime) << c.localDate << " " << c.localTime;
    }
  }
  // The second 02:30 of the autumn change: 01:30 universal time is 02:30 standard time.
  EXPECT_EQ(UtcToLocal(V(20071028, 13000)).time, 23000);
  // The clock goes back at 01:00 universal time: one second earlier is still 02:59:59 daylight
  // time.
  EXPECT_EQ(UtcToLocal(V(20071028, 5959)).time, 25959);
  EXPECT_EQ(UtcToLocal(V(20071028, 10000)).time, 20000);
}

TEST_F(ZoneFixture, ZoneWithoutDaylightRule) {
  TIME_ZONE_INFORMATION tz{};
  // Bias is in minutes and is added to local time to get universal time: 12:00 + 300 minutes =
  // 17:00. A July date would show a daylight hour applied by mistake.
  tz.Bias = 300;
  WinSetTimeZone(&tz);
  LoadTimeZoneInfo();
  const QorDateTimeValue utc = LocalToUtc(V(20070701, 120000));
  EXPECT_EQ(utc.time, 170000);
  EXPECT_EQ(UtcToLocal(utc).time, 120000);
}

TEST_F(ZoneFixture, VclBridge) {
  EXPECT_TRUE(TDateTimeToQorDateTime(0.0, false).IsEmpty());
  // 39264 is the day count of 2007.07.01 from 1899.12.30, and the half is noon.
  const QorDateTime dt = TDateTimeToQorDateTime(39264.5 + 0.5 / 86400.0, false);  // 500 ms dropped
  EXPECT_EQ(dt.DateTimeStr(false), "2007.07.01. 12:00:00");
  EXPECT_DOUBLE_EQ(QorDateTimeToTDateTime(dt, false), 39264.5);
  // With true the number is taken as local time, so summer noon is stored as 10:00.
  EXPECT_EQ(TDateTimeToQorDateTime(39264.5, true).DateTimeStr(false), "2007.07.01. 10:00:00");
  EXPECT_EQ(QorDateTimeToTDateTime(QorDateTime(), true), 0.0);
}

}  // namespace
