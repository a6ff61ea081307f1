/*
 * Checks the helpers that the summaries share: building rows of used items and faulty stock,
 * reading integers from texts, showing errors, opening the two databases and working out a period.
 * The row tests work on a SummaryRows container in memory, where repeated calls with the same key
 * add to one row. The period tests need the seeded server, because the end of a period depends on
 * the server clock, which they set themselves. Periods are given in local days, while the moments
 * tested against them are universal time.
 */
#include "summaries/SummaryRows.h"

#include <gtest/gtest.h>

#include "summaries/SummaryWindow.h"
#include "summaries/tests/SummaryFixture.h"

namespace {

using sumtest::Id;
using sumtest::Utc;

constexpr const char* kGroup = "Felhasznált tételek a naplón";

// The row key is the item, an underscore and the price text. The first use stores the price text
// as the value, "1500.50"; from the second on the value is a sum of integer parts, 1500 + 1500 =
// "3000", so the fraction is gone. The running sum takes integer parts from the start.
TEST(SummaryRowsTest, AUsedItemKeepsItsFirstPriceTextAndSumsIntegerParts) {
  SummaryRows rows;
  int sum = 0;
  summary::AddUsedItem(rows, "Benzines igazolólap felhasználás", "1500.50", sum, kGroup);
  SummaryRow& row = rows["Benzines igazolólap felhasználás_1500.50"];
  EXPECT_EQ("Benzines igazolólap felhasználás", row["Tétel"]);
  EXPECT_EQ("1500.50", row["Ár"]);
  EXPECT_EQ("1", row["Mennyiség"]);
  EXPECT_EQ("1500.50", row["Érték"]);
  EXPECT_EQ(kGroup, row["GROUP"]);
  EXPECT_EQ(1500, sum);

  summary::AddUsedItem(rows, "Benzines igazolólap felhasználás", "1500.50", sum, kGroup);
  EXPECT_EQ("2", row["Mennyiség"]);
  EXPECT_EQ("3000", row["Érték"]);
  EXPECT_EQ("1500.50", row["Ár"]);
  EXPECT_EQ(3000, sum);
  summary::AddUsedItem(rows, "Benzines igazolólap felhasználás", "1500.50", sum, kGroup);
  EXPECT_EQ("4500", row["Érték"]);
  EXPECT_EQ(4500, sum);
}

// The key uses the price as text, so "1500" and "1500.00" stay apart although they are equal as
// numbers. The sum runs across all three rows: 3 * 1500 = 4500.
TEST(SummaryRowsTest, PricesWrittenDifferentlyMakeRowsOfTheirOwn) {
  SummaryRows rows;
  int sum = 0;
  summary::AddUsedItem(rows, "Zöld plakett felhasználás", "1500", sum, kGroup);
  summary::AddUsedItem(rows, "Zöld plakett felhasználás", "1500.00", sum, kGroup);
  summary::AddUsedItem(rows, "Zöld plakett pótlás", "1500", sum, kGroup);
  EXPECT_EQ(3u, rows.size());
  EXPECT_EQ(4500, sum);
}

// Quantities are added with their sign: 1 and -1 leave a row showing "0", which is not removed,
// and a row may also begin below zero.
TEST(SummaryRowsTest, FaultyStockNetsToZeroOrLessAndStaysListed) {
  SummaryRows rows;
  summary::AddFaultyStock(rows, "Benzines igazolólap", "Rontott", 1, "Hibás készlet a naplón");
  summary::AddFaultyStock(rows, "Benzines igazolólap", "Rontott", -1, "Hibás készlet a naplón");
  summary::AddFaultyStock(rows, "Zöld plakett", "Sérült", -3, "Hibás készlet a naplón");
  EXPECT_EQ("0", rows["Benzines igazolólap_Rontott"]["Mennyiség"]);
  EXPECT_EQ("Rontott", rows["Benzines igazolólap_Rontott"]["Állapot"]);
  EXPECT_EQ("-3", rows["Zöld plakett_Sérült"]["Mennyiség"]);
  EXPECT_EQ("Hibás készlet a naplón", rows["Zöld plakett_Sérült"]["GROUP"]);
}

// Leading spaces and a sign are accepted, and reading stops at the first character that is not a
// digit, so "3e2" gives 3 and not 300. A text without a leading number gives 0.
TEST(SummaryRowsTest, IntegerOfATextIsItsLeadingInteger) {
  const struct {
    const char* text;
    long value;
  } cases[] = {{"1500.50", 1500}, {"  -12x", -12}, {"+7", 7}, {"", 0}, {"abc", 0}, {"3e2", 3}};
  for (const auto& c : cases) EXPECT_EQ(c.value, summary::IntOf(c.text)) << c.text;
}

TEST(SummaryRowsTest, FaultyStoresAreExactlyTheFour) {
  for (int store = 0; store <= 10; ++store) {
    const bool faulty = store == 2 || store == 6 || store == 7 || store == 9;
    EXPECT_EQ(faulty, summary::IsFaultyStore(Id(store))) << store;
  }
  // The identifier must match exactly; a trailing space already makes it a different store.
  EXPECT_FALSE(summary::IsFaultyStore(Id(7) + " "));
}

TEST(SummaryRowsTest, TheErrorBoxTextIsCutTo512Bytes) {
  TScriptedDriver driver;
  // Boxes shown while this scope lives go to the scripted driver, which records them.
  TUserDriverScope scope(driver);
  const std::string longText(2000, 'x');
  summary::ShowWalkError(QorExceptBase(longText.c_str()));
  summary::ShowWalkError(QorExceptBase("Rövid hiba"));
  const auto boxes = driver.Boxes();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("Hiba történt!", boxes[0].caption);
  // The 512 bytes include the terminating zero, which leaves 511 characters. The message comes
  // first, so a long one pushes out the additional information that the short one still shows.
  EXPECT_EQ(511u, boxes[0].text.size());
  EXPECT_EQ(std::string(511, 'x'), boxes[0].text);
  EXPECT_EQ(0u, boxes[1].text.find("Rövid hiba\n-------------------------------------------------\n"
                                   "Kiegészítő információk:\nHibakód:\t-1\n"));
}

// Opens both databases once the seeded server is up, so each test starts with descriptions ready
// to use.
class PeriodTest : public sumtest::SummaryDb {
 protected:
  void SetUp() override {
    SummaryDb::SetUp();
    db.Open();
  }
  summary::Databases db;
};

// Taken from the station's registry or opened in a registry of their own (the station's
// bound to another connection), the two descriptions are the same.
TEST_F(PeriodTest, BothDatabasesAreTheSameFromTheStationsRegistryOrTheirOwn) {
  // Its name, number, connection, version, and one table's key, fields and buffer.
  const auto facts = [](DbDescription& d, const std::string& table) {
    // Puts everything into one text, so a single comparison covers it and a failure prints both
    // sides.
    std::string out = std::string(d.GetDbName()) + " " + std::to_string(d.GetDbNo()) + " " +
                      std::to_string(d.GetHandle()) + " " + std::to_string(d.GetVerMajor()) + "." +
                      std::to_string(d.GetVerMinor()) + "." + std::to_string(d.GetVerSub()) + "." +
                      std::to_string(d.GetVerBuild()) + " " + std::to_string(d.GetRecInfo(table).key);
    QoVector<std::string> fields;
    d.GetRecFldNames(d.GetRecType(table), fields, true);
    for (const std::string& f : fields) out += " " + f + "=" + d.GetFieldValue(table, f);
    return out;
  };
  ASSERT_FALSE(db.dbMap.HasDescriptor("ECKNAPLO")) << "taken from the station's registry";
  DbDescMap& shared = *dmShared->GetDbDescMap();
  void* const own = shared.GetHandle();
  // Without its handle the station's registry no longer fits the connection, so Open has to build
  // a registry of its own.
  shared.SetHandle(nullptr);
  summary::Databases apart;
  apart.Open();
  // Restored before the next assertion, which would leave the test on failure with the shared
  // registry still unbound.
  shared.SetHandle(own);
  ASSERT_TRUE(apart.dbMap.HasDescriptor("ECKNAPLO")) << "opened in a registry of its own";
  EXPECT_EQ(facts(db.naploDb, "NAPLO"), facts(apart.naploDb, "NAPLO"));
  EXPECT_EQ(facts(db.raktDb, "CIKK"), facts(apart.raktDb, "CIKK"));
  EXPECT_EQ(std::string(db.naploDb.GetDbName()), "ECKNAPLO");
  EXPECT_EQ(std::string(db.raktDb.GetDbName()), "ECKRAKT");
}

TEST_F(PeriodTest, StartsAtLocalMidnightAndEndsAfterTheLastDayOrNow) {
  // Budapest in January: UTC + 1.
  DbDescription* logDb = &db.naploDb;
  // The fixture's clock stands at 1 March, so 12 January is a past day and the period runs to the
  // following midnight. In universal time that is from 23:00 on 9 January, included, to 23:00 on
  // 12 January, excluded.
  summary::Period p = summary::MakePeriod(2026, 1, 10, 2026, 1, 12, logDb);
  EXPECT_EQ("2026.01.10. 00:00:00 - 2026.01.13. 00:00:00", p.Text());
  qorDate::QorDateTime t;
  const struct {
    int32_t at;
    bool in;
  } cases[] = {{Utc(2026, 1, 9, 23), true},           {Utc(2026, 1, 9, 22, 59, 59), false},
               {Utc(2026, 1, 12, 22, 59, 59), true},  {Utc(2026, 1, 12, 23), false}};
  for (const auto& c : cases) {
    t.FromUnixTime(c.at, false, true);
    EXPECT_EQ(c.in, p.Contains(t)) << c.at;
  }
  // ContainsNumber takes universal time as yyyymmddhhmmss; these two are the exact start and end.
  EXPECT_TRUE(p.ContainsNumber(20260109230000.0));
  EXPECT_FALSE(p.ContainsNumber(20260112230000.0));

  // Across the change to summer time the last day still ends at local midnight.
  qordb::SetClock(Utc(2026, 6, 1));
  // 29 March has just 23 hours, so adding 48 hours to the start would end at 01:00 on 30 March.
  // The clock was moved to June first, to make both days past ones.
  p = summary::MakePeriod(2026, 3, 28, 2026, 3, 29, logDb);
  EXPECT_EQ("2026.03.28. 00:00:00 - 2026.03.30. 00:00:00", p.Text());
}

TEST_F(PeriodTest, TodayEndsAtTheServersCurrentTimeAndAReversedPeriodHoldsNothing) {
  // 13:02:33 universal time is 14:02:33 in Budapest, and the last day is the current one, so the
  // period ends there and not at midnight.
  qordb::SetClock(Utc(2026, 1, 12, 13, 2, 33));
  const summary::Period today = summary::MakePeriod(2026, 1, 10, 2026, 1, 12, &db.naploDb);
  EXPECT_EQ("2026.01.10. 00:00:00 - 2026.01.12. 14:02:33", today.Text());
  const summary::Period reversed = summary::MakePeriod(2026, 1, 12, 2026, 1, 10, &db.naploDb);
  qorDate::QorDateTime t;
  // Tries every hour from 9 January up to 14 January, which spans both reversed ends and the days
  // around them.
  for (int32_t at = Utc(2026, 1, 9); at < Utc(2026, 1, 14); at += 3600) {
    t.FromUnixTime(at, false, true);
    EXPECT_FALSE(reversed.Contains(t)) << at;
  }
}

}  // namespace
