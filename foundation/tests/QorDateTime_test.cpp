/*
 * Checks calendar dates and date-times against fixed values, mostly through the dotted text they
 * print. A boolean flag chooses between UTC and local time, so the fixture settles the time zone
 * before a test body runs. Bad input shows in two ways: constructors throw, while setters return
 * false unless told to throw, and keep the former value. A subclass with overridden hooks shows
 * how reads and changes depend on them.
 */
#include "foundation/QorDateTime.h"

#include <gtest/gtest.h>

using namespace qorDate;

namespace {

struct DateTimeTest : ::testing::Test {
  DateTimeTest() {
    // The zone must be settled here, since the local cases count on one hour ahead of UTC in
    // winter and two in July.
    WinSetTimeZone(nullptr);
    LoadTimeZoneInfo();
  }
};

// Counts the hooks, as a field bound to a store would see them.
class Hooked : public QorDateTime {
 public:
  int changed = 0;
  bool refreshOk = true;

 protected:
  bool Changed() override {
    ++changed;
    return true;
  }
  bool Refresh() override { return refreshOk; }
};

TEST_F(DateTimeTest, QorDateConstruction) {
  try {
    QorDate d(2007, 2, 29);
    ADD_FAILURE();
  } catch (const QorExceptDateTime& e) {
    EXPECT_EQ(e.GetCode(), 651);
    EXPECT_STREQ(e.what(), "Érvénytelen dátum\n (2007.02.29.)");
    EXPECT_EQ(e.GetPos().function, "QorDate::QorDate");
  }
  QorDate leap(2008, 2, 29);
  EXPECT_EQ(leap.DateStr(), "2008.02.29.");
  QorDate empty(0, 0, 0);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.DateStr(), "");
  EXPECT_TRUE(empty < leap);
  QorDate fromDt;
  fromDt = QorDateTime(2007, 12, 31, 23, 30, 0, false);  // local date: next day
  EXPECT_EQ(fromDt.GetDateInt(), 20080101);
}

TEST_F(DateTimeTest, SettersAndTimeZone) {
  QorDateTime dt;
  ASSERT_TRUE(dt.Set(2007, 7, 1, 12, 0, 0, true));
  // Summer time is two hours ahead, so 12:00 local reads as 10:00 UTC; the January value below is
  // one hour ahead and reads as 11:00.
  EXPECT_EQ(dt.DateTimeStr(false), "2007.07.01. 10:00:00");
  EXPECT_EQ(dt.DateTimeStr(true), "2007.07.01. 12:00:00");
  ASSERT_TRUE(dt.Set(2007, 1, 1, 12, 0, 0, true));
  EXPECT_EQ(dt.TimeStr(false), "11:00:00");
  // April has 30 days, so the call fails and the date set before it must still be there.
  EXPECT_FALSE(dt.SetDate(2007, 4, 31, false));
  EXPECT_EQ(dt.DateStr(false), "2007.01.01.");
  EXPECT_FALSE(dt.Set(2007, 1, 1, 24, 0, 0, false));
  ASSERT_TRUE(dt.Set(2007, 12, 31, 23, 30, 0, false));
  // 23:30 UTC plus one winter hour is 00:30 on 1 January 2008, so the two readings differ in day,
  // month and year.
  EXPECT_EQ(dt.GetDateInt(true), 20080101);
  EXPECT_EQ(dt.GetDateInt(false), 20071231);
  // Replaces the date alone; 23:30 stays from the Set above.
  ASSERT_TRUE(dt.SetDateInt(20070315, false, true));
  EXPECT_EQ(dt.DateTimeStr(false), "2007.03.15. 23:30:00");
  EXPECT_FALSE(dt.SetDateInt(20070230, false, false));
  ASSERT_TRUE(dt.SetDateInt(0, false, false));
  EXPECT_TRUE(dt.IsEmpty());
  EXPECT_THROW(QorDateTime(2007, 2, 30, 0, 0, 0, false), QorExceptDateTime);
}

TEST_F(DateTimeTest, Arithmetic) {
  QorDateTime dt(2008, 2, 29, 8, 0, 0, false);
  // 2009 has no 29 February, so the day is cut to 28 instead of running over into March.
  ASSERT_TRUE(dt.AddYears(1));
  EXPECT_EQ(dt.DateStr(false), "2009.02.28.");
  dt = QorDateTime(2008, 3, 1, 0, 0, 0, false);
  dt.AddDays(-1);
  EXPECT_EQ(dt.DateStr(false), "2008.02.29.");
  dt.AddDays(366);
  EXPECT_EQ(dt.DateStr(false), "2009.03.01.");
  // A negative count adds months: January 2007 minus -13 is February 2008. Going back 15 months
  // from 31 May 2007 lands in February 2006, where the day is cut to 28.
  const struct {
    short y, m, d;
    int n;
    const char* result;
  } sub[] = {{2007, 3, 31, 1, "2007.02.28."}, {2007, 1, 15, 3, "2006.10.15."}, {2007, 1, 15, -13, "2008.02.15."},
             {2007, 5, 31, 15, "2006.02.28."}};
  for (const auto& c : sub) {
    QorDateTime v(c.y, c.m, c.d, 0, 0, 0, false);
    ASSERT_TRUE(v.SubMonths(c.n));
    EXPECT_EQ(v.DateStr(false), c.result) << c.n;
  }
  QorDateTime empty;
  EXPECT_FALSE(empty.SubMonths(12));
}

TEST_F(DateTimeTest, Numbers) {
  QorDateTime dt;
  ASSERT_TRUE(dt.FromDouble(20071231235959.0, false, true));
  EXPECT_EQ(dt.DateTimeStr(false), "2007.12.31. 23:59:59");
  EXPECT_DOUBLE_EQ(dt.ToDouble(), 20071231235959.0);
  ASSERT_TRUE(dt.FromDouble(20071231.0, false, true));
  EXPECT_EQ(dt.DateTimeStr(false), "2007.12.31. 00:00:00");
  // Thirteen digits fit neither the eight of a date nor the fourteen of a date with time. The last
  // argument decides whether that returns false or throws.
  EXPECT_FALSE(dt.FromDouble(2007123123595.9, false, false));
  EXPECT_EQ(dt.DateTimeStr(false), "2007.12.31. 00:00:00");
  try {
    dt.FromDouble(2007123123595.9, false, true);
    ADD_FAILURE();
  } catch (const QorExceptDateTime& e) {
    EXPECT_EQ(e.GetCode(), 18);
    EXPECT_EQ(std::string(e.what()).rfind("Érvénytelen adat\n (", 0), 0u);
  }
  EXPECT_FALSE(dt.FromDouble(20071332000000.0, false, false));
  dt = 0.0;
  EXPECT_TRUE(dt.IsEmpty());
  EXPECT_EQ(dt.ToDouble(), 0.0);
  EXPECT_EQ(dt.ToUnixTime(), 0);

  ASSERT_TRUE(dt.FromUnixTime(86400, false, true));
  EXPECT_EQ(dt.DateTimeStr(false), "1970.01.02. 00:00:00");
  EXPECT_EQ(dt.ToUnixTime(), 86400);
  // Zero stands for the empty value in both directions, so 1970.01.01. 00:00:00 cannot be set this
  // way.
  ASSERT_TRUE(dt.FromUnixTime(0, false, true));
  EXPECT_TRUE(dt.IsEmpty());
  EXPECT_FALSE(dt.FromUnixTime(-1, false, false));
  EXPECT_THROW(dt.FromUnixTime(-1, false, true), QorExceptBaseArg);
}

TEST_F(DateTimeTest, HooksRunAroundEveryAccess) {
  Hooked h;
  ASSERT_TRUE(h.Set(2007, 7, 1, 12, 0, 0, false));
  EXPECT_EQ(h.changed, 1);
  h.SetDouble(20070101000000.0, false, false, true);
  EXPECT_EQ(h.changed, 1);  // without notify
  h.AddDays(1);
  EXPECT_EQ(h.changed, 2);
  h.refreshOk = false;
  EXPECT_TRUE(h.IsEmpty());
  EXPECT_EQ(h.DateStr(false), "");
  EXPECT_EQ(h.Year(false), -1);
  EXPECT_EQ(h.ToDouble(), -1.0);
  EXPECT_FALSE(h.AddDays(1));
  short y = 5, m = 5, d = 5;
  EXPECT_FALSE(h.GetDate(y, m, d, false));
  EXPECT_EQ(y, 5);
  h.refreshOk = true;
  // The stored value outlived the failed refresh, and the refused AddDays did not move it.
  EXPECT_EQ(h.DateStr(false), "2007.01.02.");
}

TEST(QorExceptDateTime, TextsOfTheCodes) {
  EXPECT_STREQ(QorExceptDateTime(650, StrVector()).what(), "Érvénytelen dátum, vagy idő");
  EXPECT_STREQ(QorExceptDateTime(663, StrVector()).what(), "Dátum cache írási hiba");
  EXPECT_STREQ(QorExceptDateTime(18, StrVector()).what(), "Érvénytelen adat");
  EXPECT_STREQ(QorExceptDateTime(664, StrVector()).what(), "Ismeretlen hiba!");
}

}  // namespace
