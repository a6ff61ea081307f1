// The data store's database side on the seeded server: opening, counters, measurement ids, the
// replacement log's number and yearly certificate numbers.
#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <string>

#include "CertStoreTestDb.h"
#include "GridFixture.h"

namespace {

const char* const kSite = "00000000000000000000001";

// Gives each test a map already opened on the seeded server. Tests that need an unopened map, or
// one on another connection, build their own instead.
class StoreTest : public certtest::ServerTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, because Open needs the handle. A failed open is a fatal
    // assertion here, so the test body is then skipped.
    ServerTest::SetUp();
    ASSERT_EQ(map.Open(handle), 0);
  }
  void TearDown() override {
    // NumberTest installs a clock of its own. Removing it here keeps its fixed time from reaching
    // later tests in the same process.
    SetWorkstationClock(nullptr);
    ServerTest::TearDown();
  }
  QorMuszMap map;
};

TEST(StoreOpen, OpeningWithoutTheDatabasesGives10015) {
  certtest::NoClient none;
  QorMuszMap map;
  EXPECT_EQ(map.Open(1), 10015);
}

// Without an open database every call must come back with a status or a text. The field is added
// first because TakeMeasurementId has a separate failure for a missing entry, which would hide the
// one meant here.
TEST(StoreOpen, DatabaseWorkOfAMapNeverOpenedReportsAStatus) {
  QorMuszMap map;
  std::string text, error;
  int32_t number = 0, size = 0;
  long counter = 0;
  gridfixture::AddDataField(map, "BELSO_MERESAZON_SZUBJ");
  EXPECT_NE(map.GetNaploSysNextId("X", &number), 0);
  EXPECT_NE(map.GetNextCertificateNumber(&text, &counter), 0);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(map.TakeMeasurementId(map, &number, &error));
  EXPECT_FALSE(error.empty());
  // Cleared between the calls so that each one has to supply its own text; a message left from the
  // previous call would satisfy the check.
  error.clear();
  EXPECT_NE(map.SaveTreeBlob(map, &number, &size, &error), 0);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_NE(map.LoadTreeBlob(map, 1, 10, &error), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(StoreTest, OpeningFailsWhenTheDatabasesCannotBeOpened) {
  const int fresh = qordb::Connect();
  // The injected status differs from the expected one on purpose: Open answers 10015 whatever code
  // the failed database open gave.
  qordb::SetFault("OpenDbExA", 10006, 100);
  QorMuszMap other;
  EXPECT_EQ(other.Open(fresh), 10015);
  qordb::ClearFaults();
  // The same connection is used again, so a failed open must leave the handle usable for another
  // map.
  QorMuszMap again;
  EXPECT_EQ(again.Open(fresh), 0);
}

// ---- counters

TEST_F(StoreTest, NaploSysCounterHandsOutOneThenTwo) {
  int32_t number = 0;
  ASSERT_EQ(map.GetNaploSysNextId("Xml_Blob_Header", &number), 0);
  EXPECT_EQ(number, 1);
  RdmTable counters(Db("ECKNAPLO"), "ECKNAPLOSYS");
  counters["TABLE_NAME"] = "XML_BLOB_HEADER";
  ASSERT_TRUE(counters.Find("TABLE_NAME"));
  // NEXTID holds the number handed out last, not the one to come: it reads 1 after 1 was issued,
  // and the next call returns 2.
  EXPECT_EQ(static_cast<long>(counters["NEXTID"]), 1);
  ASSERT_EQ(map.GetNaploSysNextId("XML_BLOB_HEADER", &number), 0);
  EXPECT_EQ(number, 2);

  qordb::SetFault("FindRec", 10009, 1);
  EXPECT_EQ(map.GetNaploSysNextId("XML_BLOB_HEADER", &number), 10009);
}

// An id is the 7-character prefix, blank included, followed by 16 more characters, which makes 23.
// Database and table names are accepted in any case.
TEST_F(StoreTest, RowIdsComeFromTheGuardsCounters) {
  std::string id;
  ASSERT_EQ(map.GetNextId("ecknaplo", "Naplo_inc", &id), 0);
  EXPECT_EQ(id.size(), 23u);
  EXPECT_EQ(id.substr(0, 7), "ZZZMNK ");
  EXPECT_EQ(map.GetNextId("SYSDB", "X", &id), 10002);
  // The id drawn above must be wiped on failure, or a caller that ignores the status would reuse
  // it as a new key.
  EXPECT_EQ(id, "");
}

// ---- measurement ids

class MeasurementIdTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    gridfixture::AddDataField(map, "BELSO_MERESAZON_SZUBJ");
  }
  // Starts from -99, which no case expects, so an id the call did not write shows up. The failure
  // tests rely on this when they expect 0.
  int32_t Take(bool expected = true) {
    int32_t id = -99;
    error.clear();
    EXPECT_EQ(map.TakeMeasurementId(map, &id, &error), expected) << error;
    return id;
  }
  // The index operators create what is missing, so assigning through Entry() also puts back an
  // entry that a test has erased.
  std::string& Entry() { return map["ADATOK"]["ERTEKEK"]["BELSO_MERESAZON_SZUBJ"]; }
  std::string error;
};

// An entry that reads as a nonzero number is used once and emptied, so " 12" gives 12. One that
// reads as zero, such as "0", "" or "abc", stays as it is and the counter supplies the id.
TEST_F(MeasurementIdTest, TheSubjectiveIdOnceThenTheCounter) {
  const struct {
    const char* stored;
    int32_t id;           // 0: a counter value
    const char* after;
  } cases[] = {{"4711", 4711, ""}, {" 12", 12, ""}, {"-3", -3, ""}, {"0", 0, "0"}, {"", 0, ""}, {"abc", 0, "abc"}};
  int32_t lastDrawn = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Entry() = c.stored;
    const int32_t id = Take();
    if (c.id != 0) {
      EXPECT_EQ(id, c.id);
    } else {
      EXPECT_GT(id, lastDrawn);
      lastDrawn = id;
    }
    EXPECT_EQ(Entry(), c.after);
  }
  // After the subjective id was taken, the next call draws from the counter.
  Entry() = "4711";
  EXPECT_EQ(Take(), 4711);
  // Exactly one above the last drawn value: handing out 4711 must not have used up a counter
  // number.
  EXPECT_EQ(Take(), lastDrawn + 1);
}

TEST_F(MeasurementIdTest, Failures) {
  map["ADATOK"]["ERTEKEK"].erase("BELSO_MERESAZON_SZUBJ");
  EXPECT_EQ(Take(false), 0);
  EXPECT_EQ(error, "A tanúsítvány nem tartalmaz szubjektív mérésazonosítót.");
  Entry() = "";
  const int32_t drawn = Take();  // nothing was drawn by the failure

  // The draw itself fails here. The next successful call gives drawn + 1, so a failed draw leaves
  // no hole in the numbering.
  qordb::SetFault("GetNextId", 10009, 1);
  EXPECT_EQ(Take(false), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Take(), drawn + 1);

  // The entry cannot be emptied: the number is kept, the setter's reason given.
  map["SZOTARAK"]["EIDK"]["NINCS_FORRAS"] = "BELSO_MERESAZON_SZUBJ";
  Entry() = "55";
  // Unlike the other failures, false comes with a usable id here. Callers cannot take false to
  // mean that the id is 0.
  EXPECT_EQ(Take(false), 55);
  EXPECT_EQ(error, "Ismeretlen virtuális mezőnév!");
}

// ---- the replacement log

TEST_F(StoreTest, JournalNumberOfTheReplacementLog) {
  qordb::SetClock(1781517600);  // 2026-06-15
  // The "old" key must be gone after the first call: the result is replaced, not added to, which
  // the size check of 1 proves.
  std::map<std::string, TextMap> result = {{"old", {}}};
  std::string error;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(map.AssignJournalNumber("x", true, &result, &error), 0) << error;
    ASSERT_EQ(result.size(), 1u);
    const TextMap& log = result.begin()->second;
    EXPECT_EQ(log.at("NAP_ID"), result.begin()->first);
    EXPECT_EQ(log.at("NAPLOSZAM"), "P1401231000126");  // the same open log the second time
    EXPECT_EQ(log.size(), 2u);
  }

  // The log is settled and the station's county is gone: no new log can be numbered. The
  // status and the text, nothing handed back, and the counter's step is rolled back.
  RdmTable logs(Db("ECKNAPLO"), "NAPLO");
  logs["NAP_ID"] = result.begin()->first;
  ASSERT_TRUE(logs.Find("NAP_ID"));
  logs["NAA_ID"] = "00000000000000000000002";
  logs.SetIndex("NAP_ID");
  ASSERT_TRUE(logs.Update(1));
  RdmTable counties(Db("ECKNAPLO"), "MEGYEKOD");
  // The county row is needed to build the number. With it deleted the call fails only after the
  // counter has been stepped, which is the case that needs the rollback.
  counties["MEK_ID"] = "00000000000000000000014";
  ASSERT_TRUE(counties.Find("MEK_ID"));
  ASSERT_TRUE(counties.Delete(1));
  error.clear();
  EXPECT_EQ(map.AssignJournalNumber("x", true, &result, &error), 10002);
  EXPECT_EQ(error, "A pótlónapló lekérése sikertelen!");
  EXPECT_TRUE(result.empty());
  RdmTable counters(Db("ECKNAPLO"), "NAPLO_INC");
  counters["NAT_ID"] = "00000000000000000000003";
  ASSERT_TRUE(counters.Find("NAT_ID"));
  // The counter reads 2 after the one log that was opened. Without the rollback, the step of the
  // failed call would remain and the value would be higher.
  EXPECT_EQ(static_cast<long>(counters["NAI_ERTEK"]), 2);
  logs["NAT_ID"] = "00000000000000000000003";
  logs.Select("NAT_ID", 5);
  // Only the settled log remains, so the failed attempt left no half-made row behind.
  EXPECT_EQ(logs.Size(), 1);
}

// When no transaction can be started, nothing may be written: neither a log row nor the counter
// row, which does not exist until a log is first opened.
TEST_F(StoreTest, AReplacementLogWhoseTransactionDoesNotBeginIsNotOpened) {
  qordb::SetFault("BeginTransaction", 10009, 1);
  std::map<std::string, TextMap> result;
  std::string error;
  EXPECT_EQ(map.AssignJournalNumber("x", true, &result, &error), 10009);
  EXPECT_EQ(error, "A pótlónapló lekérése sikertelen!");
  RdmTable logs(Db("ECKNAPLO"), "NAPLO");
  logs["NAT_ID"] = "00000000000000000000003";
  EXPECT_FALSE(logs.Select("NAT_ID", 5));
  RdmTable counters(Db("ECKNAPLO"), "NAPLO_INC");
  counters["NAT_ID"] = "00000000000000000000003";
  EXPECT_FALSE(counters.Find("NAT_ID"));
  // The next call opens it.
  ASSERT_EQ(map.AssignJournalNumber("x", true, &result, &error), 0);
  EXPECT_EQ(result.size(), 1u);
}

// ---- certificate numbers

std::time_t clockNow = 0;
// A plain function that reads a variable outside the fixture, so a test can move the time between
// two calls without installing the clock again.
std::time_t TestClock() { return clockNow; }

class NumberTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetWorkstationClock(TestClock);
  }
  // The site row's counter set to value.
  void SetCounter(long value) {
    RdmTable partners(Db("ZOVUZED"), "PARTNER");
    partners.SetIndex("PAR_ID");
    partners.Select("", 5);
    while (partners.Fetch()) {
      // Passes over the station's row, which shares the table; only the site's row carries the
      // counter under test.
      if (!(partners["PAT_ID"] == std::string(kSite))) continue;
      partners["PAR_TANSZAM"] = value;
      // A fatal assertion in a helper leaves only the helper, so the test itself would go on with
      // the old counter.
      ASSERT_TRUE(partners.Update(0));
    }
  }
  long Counter() {
    RdmTable partners(Db("ZOVUZED"), "PARTNER");
    partners.Select("", 5);
    while (partners.Fetch())
      if (partners["PAT_ID"] == std::string(kSite)) return partners["PAR_TANSZAM"];
    // No case expects -1, so a lost site row cannot pass for a valid counter.
    return -1;
  }
  // Noon UTC on 15 June: tm_year counts from 1900 and months from 0. So far from New Year, no time
  // zone can move the date into another year.
  static std::time_t MidYear(int year) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    return timegm(&t);
  }
  int Next(std::string* number, long* counter) { return map.GetNextCertificateNumber(number, counter); }
};

// The counter is (year - 2000) * 1000000 plus a running number. A new year starts again at 1:
// 7000123 in 2008 gives 8000001. A clock behind the counter does not set it back: 8000005 in 2007
// becomes 8000006, printed with the clock's year and the last six digits as 2007/000006.
TEST_F(NumberTest, YearlySequenceOfTheSite) {
  const struct {
    const char* name;
    long stored;
    int year;
    long counter;
    const char* number;
  } cases[] = {
      {"first ever", 0, 2007, 7000001, "2007/000001"},
      {"same year", 7000123, 2007, 7000124, "2007/000124"},
      {"new year", 7000123, 2008, 8000001, "2008/000001"},
      {"clock before the counter", 8000005, 2007, 8000006, "2007/000006"},
      {"year 2026", 26000999, 2026, 26001000, "2026/001000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCounter(c.stored);
    clockNow = MidYear(c.year);
    std::string number = "stale";
    long counter = -1;
    ASSERT_EQ(Next(&number, &counter), 0);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(counter, c.counter);
    EXPECT_EQ(Counter(), c.counter);
  }
  // The year is the workstation's local one: 2007-12-31 23:30 UTC is already 2008 here.
  SetCounter(7000010);
  // From 15 June 12:00, 199 days lead to 31 December 12:00, and 11 hours 30 minutes more to 23:30.
  // The expected 2008 needs a local zone ahead of UTC.
  clockNow = MidYear(2007) + 199 * 86400 + 11 * 3600 + 1800;
  std::string number;
  long counter = 0;
  ASSERT_EQ(Next(&number, &counter), 0);
  EXPECT_EQ(number, "2008/000001");
}

TEST_F(NumberTest, TwoCallsInOneTransactionAreConsecutiveAndARollbackTakesThemBack) {
  SetCounter(7000001);
  clockNow = MidYear(2007);
  std::string first, second;
  long counter = 0;
  ASSERT_EQ(map.BeginTransaction("Számozás", nullptr), 0);
  ASSERT_EQ(Next(&first, &counter), 0);
  ASSERT_EQ(Next(&second, &counter), 0);
  // Ending with 0 rolls back. The second call had seen the first one's uncommitted step, giving 2
  // and 3, yet the stored counter is 7000001 again.
  ASSERT_EQ(map.EndTransaction(0), 0);
  EXPECT_EQ(first, "2007/000002");
  EXPECT_EQ(second, "2007/000003");
  EXPECT_EQ(Counter(), 7000001);
}

// A number is issued only when PARTNER holds exactly two rows and one of them is the site. Three
// rows or one give 10002.
TEST_F(NumberTest, PartnerTablesOtherThanStationAndSite) {
  clockNow = MidYear(2007);
  SetCounter(7000005);
  std::string number = "stale";
  long counter = -1;

  // A third row.
  RdmTable partners(Db("ZOVUZED"), "PARTNER");
  partners["PAR_ID"] = "ZZZMNK 999999999999999";
  partners["PAT_ID"] = "00000000000000000000009";
  partners.Append();
  EXPECT_EQ(Next(&number, &counter), 10002);
  EXPECT_EQ(number, "");
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Counter(), 7000005);

  // One row (the station only).
  partners["PAR_ID"] = "ZZZMNK 999999999999999";
  ASSERT_TRUE(partners.Find("PAR_ID"));
  ASSERT_TRUE(partners.Delete(0));
  RdmTable sites(Db("ZOVUZED"), "PARTNER");
  sites.Select("", 5);
  std::string siteId;
  while (sites.Fetch())
    if (sites["PAT_ID"] == std::string(kSite)) siteId = static_cast<std::string>(sites["PAR_ID"]);
  sites["PAR_ID"] = siteId;
  ASSERT_TRUE(sites.Find("PAR_ID"));
  // Changing the site's PAT_ID keeps the row count at two, so the count check passes and only the
  // search for the site fails.
  sites["PAT_ID"] = "00000000000000000000009";
  ASSERT_TRUE(sites.Update(0));
  // Two rows, neither of them the site.
  EXPECT_EQ(Next(&number, &counter), 0);
  EXPECT_EQ(number, "");
  EXPECT_EQ(counter, 0);
  ASSERT_TRUE(sites.Find("PAR_ID"));
  ASSERT_TRUE(sites.Delete(0));
  EXPECT_EQ(Next(&number, &counter), 10002);
}

// The number may leave the call only once the counter is stored. Otherwise the next call would
// issue the same one again.
TEST_F(NumberTest, ARefusedCounterWriteIssuesNoNumber) {
  clockNow = MidYear(2007);
  SetCounter(7000005);
  qordb::SetFault("ModRec", 10009, 1);
  std::string number = "stale";
  long counter = -1;
  EXPECT_NE(Next(&number, &counter), 0);
  EXPECT_EQ(number, "");
  EXPECT_EQ(counter, 0);
  qordb::ClearFaults();
  EXPECT_EQ(Counter(), 7000005);
}

}  // namespace
