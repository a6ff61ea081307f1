// The station's master data, the county row, journal numbers and the replacement log with its
// yearly counter, on the seeded station.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GridFixture.h"
#include "ModelFixture.h"
#include "certstore/QorMuszMap.h"

namespace {

using gridfixture::Id;

// The helpers change the seeded tables directly through RdmTable, so a test can prepare a row, a
// log or a counter and then see how the map's own methods react to it.
class StationTest : public modelfixture::SeededModel {
 protected:
  // Rewrites one column of the row whose unique key field holds value.
  void Rewrite(const char* db, const char* table, const char* key, const std::string& value, const char* column,
               const std::string& text) {
    RdmTable rows(Db(db), table);
    rows[key] = value;
    // A failed ASSERT returns from this helper alone: the calling test runs on with the row
    // unchanged and the failure recorded.
    ASSERT_TRUE(rows.Find(key)) << table << " " << value;
    rows[column] = text;
    rows.SetIndex(key);
    ASSERT_TRUE(rows.Update(1));
  }
  void AddLog(int id, int type, int state, const std::string& number) {
    RdmTable logs(Db("ECKNAPLO"), "NAPLO");
    // The buffer is cleared before the assignments, since clearing it later would wipe them.
    logs.ClearRecBuffer();
    logs["NAP_ID"] = Id(id);
    logs["NAT_ID"] = Id(type);
    logs["NAA_ID"] = Id(state);
    logs["NAP_SZAM"] = number;
    logs.Append();
  }
  void AddCounter(int type, long value) {
    RdmTable counters(Db("ECKNAPLO"), "NAPLO_INC");
    counters.ClearRecBuffer();
    // The row id is derived from the type, so counters of different types cannot collide: type 3
    // gets Id(903).
    counters["NAI_ID"] = Id(900 + type);
    counters["NAT_ID"] = Id(type);
    counters["NAI_ERTEK"] = value;
    counters.Append();
  }
  // The counter of a log type; -1 without a counter row.
  long Counter(int type) {
    RdmTable counters(Db("ECKNAPLO"), "NAPLO_INC");
    counters["NAT_ID"] = Id(type);
    return counters.Find("NAT_ID") ? static_cast<long>(counters["NAI_ERTEK"]) : -1;
  }
};

// ---- station data

TEST_F(StationTest, StationAndSiteWithTheirCountiesAndAddresses) {
  // The stale section must be gone after loading; the size of 2 below shows that the map is
  // replaced, not added to.
  StationDataMap station = {{"OLD", {{"X", "y"}}}};
  ASSERT_EQ(map.LoadStationData(&station), 0);
  ASSERT_EQ(station.size(), 2u);
  const TextMap& inspection = station.at("FELULVIZSGALOHELY");
  const TextMap& site = station.at("TELEPHELY");
  EXPECT_EQ(inspection.size(), 24u);
  EXPECT_EQ(site.size(), 24u);
  EXPECT_EQ(inspection.at("PAR_AZONOSITO"), "123");
  EXPECT_EQ(inspection.at("PAT_ID"), Id(2));
  EXPECT_EQ(inspection.at("MEK_RKOD"), "PE");
  EXPECT_EQ(inspection.at("MEK_NEV"), "Pest vármegye");
  EXPECT_EQ(inspection.at("CIM_KOZTER"), "Szabadság út");
  EXPECT_EQ(site.at("PAR_NEV"), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(site.at("CIM_ID"), Id(102));
  EXPECT_EQ(site.at("PAR_TANSZAM"), "0");
  EXPECT_EQ(site.at("PAR_TOROLT"), std::string(1, '\0'));  // an empty flag is the NUL character
}

// The key counts show the reading order: station partner, station address, then the same for the
// site. Without address 102 the station has its full 24 keys and the site only the 20 read before
// its address. The county row is optional: without it the status stays 0 and each section lacks
// three keys.
TEST_F(StationTest, AMissingRowStopsTheReadingWhereItIs) {
  const struct {
    const char* name;
    const char* db;
    const char* table;
    const char* key;
    int row;
    int status;
    size_t stationKeys, siteKeys;  // 0: no such section
  } cases[] = {
      {"station partner", "ZOVUZED", "PARTNER", "PAR_ID", 101, 10002, 0, 0},
      {"station address", "ZOVUZED", "CIMEK", "CIM_ID", 101, 10002, 20, 0},
      {"site partner", "ZOVUZED", "PARTNER", "PAR_ID", 102, 10002, 24, 0},
      {"site address", "ZOVUZED", "CIMEK", "CIM_ID", 102, 10002, 24, 20},
      {"county (no failure)", "ECKNAPLO", "MEGYEKOD", "MEK_ID", 14, 0, 21, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case deletes a row, so the station is seeded afresh before the next one. The calls stay
    // paired with the SetUp and TearDown that the framework runs around the whole test.
    TearDown();
    SetUp();
    Delete(c.db, c.table, c.key, Id(c.row));
    StationDataMap station;
    EXPECT_EQ(map.LoadStationData(&station), c.status);
    EXPECT_EQ(station.count("FELULVIZSGALOHELY") ? station["FELULVIZSGALOHELY"].size() : 0u, c.stationKeys);
    EXPECT_EQ(station.count("TELEPHELY") ? station["TELEPHELY"].size() : 0u, c.siteKeys);
  }
}

// ---- county row and journal number

TEST_F(StationTest, JournalNumberFormat) {
  // The number is the letter, the county in two digits, the station in four, the site unpadded,
  // the counter in four and the year in two: P 05 0123 2 0007 07. The widths are minimums, so
  // 12345 and 10000 keep five digits. The codes are read as numbers: "0012" gives 12, "AB" and an
  // empty text give 0, and -5 is padded to -005.
  const struct {
    const char* county;  // MEK_KOD
    const char* station;
    const char* site;
    int counter;
    std::time_t when;
    const char* number;
  } cases[] = {
      {"5", "123", "2", 7, 1183280400, "P0501232000707"},          // 2007-07-01
      {"13", "12345", "0012", 0, 1277978400, "P131234512000010"},  // 2010-07-01
      {"", "AB", "", 10000, modelfixture::kNow, "P000000010000 26"},
      {"7", "-5", "2", 7, modelfixture::kNow, "P07-0052000726"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Rewritten rows last into the next case, so every case sets all three codes and the clock.
    Rewrite("ECKNAPLO", "MEGYEKOD", "MEK_ID", Id(14), "MEK_KOD", c.county);
    Rewrite("ZOVUZED", "PARTNER", "PAR_ID", Id(101), "PAR_AZONOSITO", c.station);
    Rewrite("ZOVUZED", "PARTNER", "PAR_ID", Id(102), "PAR_AZONOSITO", c.site);
    qordb::SetClock(static_cast<int32_t>(c.when));
    std::string number = "old";
    ASSERT_EQ(map.MakeLogNumber('P', c.counter, &number), 0);
    std::string expected = c.number;
    // The blank in one expected number only sets its year apart for the reader and is dropped
    // before comparing.
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(number, expected);
  }

  // Without the station's county: the status and the letter alone.
  TextMap county = {{"OLD", "x"}};
  // The five keys are the county's own: the OLD entry is cleared, and a failed search below leaves
  // the map empty.
  ASSERT_EQ(map.FindCounty(Id(14), &county), 0);
  EXPECT_EQ(county.size(), 5u);
  EXPECT_EQ(county.at("MEK_MEGYE"), "Pest");
  Delete("ECKNAPLO", "MEGYEKOD", "MEK_ID", Id(14));
  EXPECT_EQ(map.FindCounty(Id(14), &county), 10002);
  EXPECT_TRUE(county.empty());
  std::string number = "old";
  EXPECT_EQ(map.MakeLogNumber('P', 1, &number), 10002);
  EXPECT_EQ(number, "P");
}

// ---- the replacement log and its counter

TEST_F(StationTest, TheFirstReplacementLogCreatesItsCounterAndIsHandedBackWhileOpen) {
  ASSERT_EQ(Counter(3), -1);
  TextMap log = {{"OTHER", "kept"}};
  ASSERT_EQ(map.GetPotloNaplo(&log), 0);
  EXPECT_EQ(log.at("NAP_SZAM"), "P1401231000126");
  EXPECT_EQ(log.at("NAT_ID"), Id(3));
  EXPECT_EQ(log.at("NAA_ID"), Id(1));
  EXPECT_EQ(log.at("NAP_IKTATOSZAM"), "");
  EXPECT_EQ(log.at("OTHER"), "kept");
  EXPECT_EQ(log.size(), 6u);
  // The counter row holds the next number to give: the log took 0001, so 2 is stored.
  EXPECT_EQ(Counter(3), 2);

  // The first log is still in state 1, so the second call returns that log and does not use up a
  // number.
  TextMap again;
  ASSERT_EQ(map.GetPotloNaplo(&again), 0);
  EXPECT_EQ(again.at("NAP_ID"), log.at("NAP_ID"));
  EXPECT_EQ(Counter(3), 2);
}

struct RestartCase {
  const char* name;
  long counter;
  const char* settled;  // number of a settled replacement log
  const char* counted;  // the counter digits of the new number
  long after;
};

class RestartTest : public StationTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, TheCounterRestartsInTheFirstNewLogOfAYear) {
  const RestartCase& c = GetParam();
  AddCounter(3, c.counter);
  // Both logs are in state 2, so neither can be handed back and a new one has to be numbered.
  AddLog(501, 3, 2, c.settled);
  // This later row always carries year 24, so a result taken from the last row instead of the
  // largest year would fail.
  AddLog(502, 3, 2, "P1401231000124");
  TextMap log;
  ASSERT_EQ(map.GetPotloNaplo(&log), 0);
  EXPECT_EQ(log.at("NAP_SZAM"), std::string("P1401231") + c.counted + "26");
  EXPECT_EQ(Counter(3), c.after);
}

// The clock's year is 26. A largest year of 26 continues the counter at 5, while 25 restarts it at
// 1 and stores 2. Years compare as two digits, so 99 counts as later than 26 and the counter goes
// on from 4.
INSTANTIATE_TEST_SUITE_P(Years, RestartTest,
                         ::testing::Values(RestartCase{"a log of this year", 5, "P1401231000426", "0005", 6},
                                           RestartCase{"only logs of earlier years", 9, "P1401231000825", "0001", 2},
                                           RestartCase{"the largest year decides", 4, "P1401231000399", "0004", 5}));

}  // namespace
