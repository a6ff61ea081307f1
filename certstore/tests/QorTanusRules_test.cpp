// Certificate kinds of a vehicle, the validity rules, the instrument register and the check of
// an instrument, on the seeded station with rows of the tests' own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridFixture.h"
#include "ModelFixture.h"
#include "certstore/QorMuszMap.h"
#include "core/SharedDataModule.h"

namespace {

using modelfixture::RegisterMap;

using gridfixture::Id;

class RulesTest : public modelfixture::SeededModel {
 protected:
  // The result goes into the member kinds, where the tests and KindIds read it.
  int Kinds(const std::string& fuel, const std::string& cls, const std::string& letter) {
    return map.GetCertificateKindFor(fuel, cls, letter, &kinds);
  }
  // Gives "number=id" texts in the key order of the map, so one comparison covers the numbering,
  // the kinds and their order.
  std::vector<std::string> KindIds() {
    std::vector<std::string> ids;
    for (const auto& [key, entry] : kinds) ids.push_back(key + "=" + entry.at("TAF_ID"));
    return ids;
  }
  // Starts with an entry of its own, so the first call must also show that it empties the map it
  // is given.
  std::map<std::string, TextMap> kinds = {{"old", {}}};
};

// ---- certificate kinds

TEST_F(RulesTest, KindsOfTheVehicleByClassLetter) {
  ASSERT_EQ(Kinds(Id(1), Id(6), "N"), 0);
  EXPECT_EQ(KindIds(), (std::vector<std::string>{"0=" + Id(2)}));
  // The size is checked before fields are read with [], because reading an absent field that way
  // would add it and change the count.
  EXPECT_EQ(kinds["0"].size(), 6u);
  EXPECT_EQ(kinds["0"]["TAF_NEV"], "A2");
  EXPECT_EQ(kinds["0"]["TAF_FAJTA"], "N");
  ASSERT_EQ(Kinds(Id(2), Id(6), "P"), 0);
  EXPECT_EQ(KindIds(), (std::vector<std::string>{"0=" + Id(9)}));
  ASSERT_EQ(Kinds(Id(1), Id(6), "U"), 0);
  EXPECT_EQ(KindIds(), (std::vector<std::string>{"0=" + Id(13)}));
  // A one-character letter compares exactly; no kind found, of the letter or at all, is no
  // failure: 0 and the map emptied (its callers decide).
  kinds["old"];
  // The entry "old" was put back just before, so an empty map proves that this call cleared it and
  // not the one before.
  EXPECT_EQ(Kinds(Id(1), Id(6), "n"), 0);
  EXPECT_TRUE(kinds.empty());
  kinds["old"];
  // This pair of fuel and class has no kinds under any letter, unlike the case above, where kinds
  // exist but the letter does not match.
  EXPECT_EQ(Kinds(Id(3), Id(16), "N"), 0);
  EXPECT_TRUE(kinds.empty());
}

TEST_F(RulesTest, ElevenKindsNumberedAsTextsAndADanglingCondition) {
  std::string text = "database ECKMUSZER\ntable TAN_FAJTA TAF_ID TAF_NEV TAF_TOROLT TAF_FAJTA\n";
  // Eleven kinds, 60 to 70, are the fewest that reach the number 10, where text order and number
  // order part. Kind 62 is marked deleted.
  for (int k = 60; k <= 70; ++k)
    text += "@" + std::to_string(k) + " | Z" + std::to_string(k) + " | " + (k == 62 ? "1" : "") + " | Z\n";
  text += "table TAN_FAJTA_FELTETEL HA_ID KVO_ID TAF_ID\n";
  for (int k = 60; k <= 70; ++k) text += "T-HA | T-KVO | @" + std::to_string(k) + "\n";
  // The second fuel links 60, 61, 99 and 62. No kind 99 exists, and it stands third so that
  // something comes both before and after it.
  text += "D-HA | T-KVO | @60\nD-HA | T-KVO | @61\nD-HA | T-KVO | @99\nD-HA | T-KVO | @62\n";
  Seed(text);

  ASSERT_EQ(Kinds("T-HA", "T-KVO", "Z"), 0);
  const std::vector<std::string> ids = KindIds();
  // Ends the test on a wrong count, since the lines below index the vector without a bounds check.
  ASSERT_EQ(ids.size(), 11u);
  EXPECT_EQ(ids[0], "0=" + Id(60));
  EXPECT_EQ(ids[1], "1=" + Id(61));
  EXPECT_EQ(ids[2], "10=" + Id(70));  // "10" sorts between "1" and "2"
  EXPECT_EQ(ids[3], "2=" + Id(62));
  EXPECT_EQ(kinds["2"]["TAF_TOROLT"], "1");  // a deleted kind is offered all the same

  // The search ends at 99: the two kinds before it stay in the map, and 62 after it is never
  // reached.
  EXPECT_EQ(Kinds("D-HA", "T-KVO", "Z"), 10002);
  EXPECT_EQ(KindIds(), (std::vector<std::string>{"0=" + Id(60), "1=" + Id(61)}));

  // The fault's status must come back unchanged, and the two entries left by the call before must
  // be gone.
  qordb::SetFault("FindList", 10009, 1);
  EXPECT_EQ(Kinds("T-HA", "T-KVO", "Z"), 10009);
  EXPECT_TRUE(kinds.empty());
}

// ---- validity periods

// Rules over the sheet type, class and use "T-IGT", "T-KVO", "T-SZH" and the design "T-MKK";
// each case's fuel picks its rules. Periods: V2 2 years, V4 4 years; limits L4, L10.
const char* const kRules =
    "database ECKNAPLO\n"
    "table ERVENYESSEG ERV_ID ERV_EV\nV2 | 2\nV4 | 4\n"
    "table ELETKOR ELK_ID ELK_EV\nL4 | 4\nL10 | 10\n"
    "table ERV_REL_KAPCS EREK_ID ERR_ID ELK_ID\n"
    "C-GT4 | @1 | L4\nC-LE10 | @3 | L10\nC-GT10 | @1 | L10\nC-LT10 | @2 | L10\nC-BAD | @4 | L10\n"
    "C-NOLIMIT | @3 | L99\n"
    "table Ervenyes_kapcs ERK_ID ERV_ID PLASZ_ID IGT_ID KVO_ID HA_ID SZH_ID\n"
    "R-ONE | V4 | | T-IGT | T-KVO | F-ONE | T-SZH\n"
    "R-GT | V2 | | T-IGT | T-KVO | F-GT | T-SZH\n"
    "R-LT | V2 | | T-IGT | T-KVO | F-LT | T-SZH\n"
    "R-LE | V2 | | T-IGT | T-KVO | F-LE | T-SZH\n"
    "R-BAD | V2 | | T-IGT | T-KVO | F-BAD | T-SZH\n"
    "R-BAD2 | V4 | | T-IGT | T-KVO | F-BAD | T-SZH\n"
    "R-NONE | V2 | | T-IGT | T-KVO | F-NONE | T-SZH\n"
    "R-NODESIGN | V2 | | T-IGT | T-KVO | F-TWO | T-SZH\n"
    "R-FIRST | V4 | | T-IGT | T-KVO | F-TWO | T-SZH\n"
    "R-SECOND | V2 | | T-IGT | T-KVO | F-TWO | T-SZH\n"
    "R-NOPERIOD | V9 | | T-IGT | T-KVO | F-NOPERIOD | T-SZH\n"
    "R-LATER | V4 | | T-IGT | T-KVO | F-NOPERIOD | T-SZH\n"
    "R-NOLIMIT | V2 | | T-IGT | T-KVO | F-NOLIMIT | T-SZH\n"
    "R-NOCOND | V2 | | T-IGT | T-KVO | F-NOCOND | T-SZH\n"
    "R-EMPTYIGT | V4 | | | T-KVO | F-ONE | T-SZH\n"
    "table Motkev_ervkap MKK_ID ERK_ID\n"
    "T-MKK | R-ONE\nT-MKK | R-GT\nT-MKK | R-LT\nT-MKK | R-LE\nT-MKK | R-BAD\nT-MKK | R-BAD2\nT-MKK | R-NONE\n"
    "OTHER | R-NODESIGN\nT-MKK | R-FIRST\nT-MKK | R-SECOND\nT-MKK | R-NOPERIOD\nT-MKK | R-LATER\n"
    "T-MKK | R-NOLIMIT\nT-MKK | R-NOCOND\nT-MKK | R-EMPTYIGT\n"
    "table ErvRelKap_ErvKap EREK_ID ERK_ID\n"
    "C-GT4 | R-ONE\nC-LE10 | R-ONE\nC-GT10 | R-GT\nC-LT10 | R-LT\nC-LE10 | R-LE\nC-BAD | R-BAD\nC-LE10 | R-BAD2\n"
    "C-LE10 | R-NODESIGN\nC-LE10 | R-FIRST\nC-LE10 | R-SECOND\nC-LE10 | R-NOPERIOD\nC-LE10 | R-LATER\n"
    "C-NOLIMIT | R-NOLIMIT\nC-MISSING | R-NOCOND\nC-LE10 | R-EMPTYIGT\n";

// Adds the rule tables above to the seeded station. The fuel id selects the rules of a case,
// because the other ids are shared by nearly all of them.
class ValidityTest : public RulesTest {
 protected:
  // The base must run first, as it prepares the database that Seed writes into.
  void SetUp() override {
    RulesTest::SetUp();
    Seed(kRules);
  }
  // Status and years for a vehicle of age (in years of the workstation clock, 2026).
  std::pair<int, int> Find(int age, const std::string& fuel, const std::string& igt = "T-IGT",
                           const std::string& design = "T-MKK") {
    // Starts at -1, a value no rule gives, so a 0 in the result shows that the call itself reset
    // the years.
    int years = -1;
    // The call takes a year, not an age: age 10 becomes 2016. The results hold only while the
    // fixture's clock stands in 2026.
    const int status = map.FindValidity(2026 - age, fuel, "T-KVO", "T-SZH", igt, design, &years);
    return {status, years};
  }
};

TEST_F(ValidityTest, TheSeededPetrolCarGetsFourYears) {
  int years = -1;
  // The first five ids pick the rule and the last is the design. The second call changes the
  // design alone, so the refusal can come from nothing else.
  EXPECT_EQ(map.FindValidity(2016, Id(1), Id(6), Id(1), Id(1), Id(7), &years), 0);
  EXPECT_EQ(years, 4);
  EXPECT_EQ(map.FindValidity(2016, Id(1), Id(6), Id(1), Id(1), Id(1), &years), 10002);  // design not admitted
  EXPECT_EQ(years, 0);
}

TEST_F(ValidityTest, EachRelationAgainstTheLimit) {
  // The three fuels share the limit of 10 years and the period of 2 years and differ in the
  // relation only. For F-GT at age 11 the year is 2015, and 2026 - 2015 = 11 is above 10, so the
  // rule holds.
  const struct {
    const char* fuel;
    int age;
    int status;
  } cases[] = {
      {"F-GT", 9, 10002}, {"F-GT", 10, 10002}, {"F-GT", 11, 0},      // age > limit
      {"F-LT", 9, 0},     {"F-LT", 10, 10002}, {"F-LT", 11, 10002},  // age < limit
      {"F-LE", 9, 0},     {"F-LE", 10, 0},     {"F-LE", 11, 10002},  // age <= limit
      {"F-LE", 0, 0},     {"F-LE", -3, 0},                           // this year's and a future year's car
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fuel) + " " + std::to_string(c.age));
    const auto [status, years] = Find(c.age, c.fuel);
    EXPECT_EQ(status, c.status);
    // A refusal must also set the years to 0 and not leave the -1 that Find starts with.
    EXPECT_EQ(years, c.status == 0 ? 2 : 0);
  }
}

TEST_F(ValidityTest, RuleOrderAndBrokenRuleTables) {
  // F-TWO has three rules: the first is bound to another design, the second gives 4 years, the
  // third gives 2. A result of 4 shows both the skipping and the stop at the first match.
  const struct {
    const char* name;
    const char* fuel;
    std::string igt;
    std::string design;
    int status, years;
  } cases[] = {
      {"a rule not admitting the design is passed over; the first that applies wins", "F-TWO", "T-IGT", "T-MKK", 0, 4},
      {"an unknown relation ends the search before a later rule", "F-BAD", "T-IGT", "T-MKK", 10002, 0},
      {"a rule naming a missing period ends the search", "F-NOPERIOD", "T-IGT", "T-MKK", 10002, 0},
      {"a condition with a missing age limit", "F-NOLIMIT", "T-IGT", "T-MKK", 10002, 0},
      {"a link to a missing condition row", "F-NOCOND", "T-IGT", "T-MKK", 10002, 0},
      {"a rule without conditions never applies", "F-NONE", "T-IGT", "T-MKK", 10002, 0},
      {"an empty sheet type matches only an empty sheet type", "F-ONE", "", "T-MKK", 0, 4},
      {"an empty design is looked up as empty", "F-ONE", "T-IGT", "", 10002, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Age 7 lies within the 10-year limit, so the later rules R-BAD2 and R-LATER would give 4
    // years if the search got that far. The refusals therefore come from the tables and not from
    // the age.
    const auto [status, years] = Find(7, c.fuel, c.igt, c.design);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(years, c.years);
  }
  // A failing table read gives its own status and not the 10002 of a search without a result; the
  // years are 0 here too.
  qordb::SetFault("GetAllRec", 10009, 1);
  EXPECT_EQ(Find(7, "F-ONE"), std::make_pair(10009, 0));
}

TEST_F(ValidityTest, EachClassificationIdMustMatchExactly) {
  // Each case spoils a single id in one way: letter case, a trailing blank, an empty text, a text
  // cut short.
  const struct {
    const char *fuel, *cls, *use, *igt;
  } cases[] = {
      {"f-one", "T-KVO", "T-SZH", "T-IGT"},
      {"F-ONE", "T-KVO ", "T-SZH", "T-IGT"},
      {"F-ONE", "T-KVO", "", "T-IGT"},
      {"F-ONE", "T-KVO", "T-SZH", "T-IG"},
  };
  int years = -1;
  // The unspoiled ids must succeed first; otherwise the refusals below would prove nothing. The
  // year 2019 makes the vehicle 7 years old.
  ASSERT_EQ(map.FindValidity(2019, "F-ONE", "T-KVO", "T-SZH", "T-IGT", "T-MKK", &years), 0);
  EXPECT_EQ(years, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fuel) + "/" + c.cls + "/" + c.use + "/" + c.igt);
    EXPECT_EQ(map.FindValidity(2019, c.fuel, c.cls, c.use, c.igt, "T-MKK", &years), 10002);
    EXPECT_EQ(years, 0);
  }
}

// One holding condition is enough here; the shared data module's check over the same rows
// needs all of them, and takes a rule without conditions as holding for every age.
TEST_F(ValidityTest, OneHoldingConditionIsEnoughUnlikeTheSharedCheck) {
  TdmShared shared(nullptr);
  // Both searches work on the same open handle and so on the same rows. The handle is a number and
  // the parameter a pointer, hence the widening to pointer size before the cast.
  shared.OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
  const struct {
    const char* fuel;
    int age;
    bool here, shared;
  } cases[] = {
      {"F-ONE", 2, true, false},   // > 4 fails, <= 10 holds
      {"F-ONE", 7, true, true},    // both hold
      {"F-ONE", 11, true, false},  // > 4 holds, <= 10 fails
      {"F-NONE", 7, false, true},  // no conditions
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fuel) + " " + std::to_string(c.age));
    // Only success or failure is compared, since the two functions report in different ways: one
    // by a status with 0 for success, the other by a truth value.
    EXPECT_EQ(Find(c.age, c.fuel).first == 0, c.here);
    ValidityResult result;
    EXPECT_EQ(shared.FindValidity(2026 - c.age, c.fuel, "T-KVO", "T-SZH", "T-IGT", "T-MKK", &result), c.shared);
  }
}

// ---- the instrument register

TEST_F(RulesTest, RegisterFromTheInstrumentTable) {
  // The rows bring in the awkward values: serial 10 twice, an empty serial, dates with month 13 or
  // a day the month does not have, an address id without a row, and address 1 with an empty
  // street.
  Seed(
      "database ECKNAPLO\n"
      "table MUSZER MUS_ID MUS_GYARISZ MUS_GYART MUS_AKTIV MUS_HITELERV MUS_KALIB_VEG MUS_HIT_CIM MUS_PONT_CIM\n"
      "@201 | 10  | Elso    | 0 | 20070102 | 0        | @107 | @1\n"
      "@202 | 9   | Kilenc  | 1 | 20071301 | 20070230 |      |\n"
      "@203 | 10  | Masodik | 1 | 20080229 | 20070229 | @999 | @108\n"
      "@204 |     | Ures    | 1 | 0        | 0        |      |\n"
      "database ZOVUZED\n"
      "table Cimek CIM_ID CIM_IRSZAM CIM_TELEPULES CIM_KOZTER CIM_HAZSZAM\n"
      "@1 | 1000 | Falu | | 2\n");
  RegisterMap registered;
  ASSERT_EQ(registered.Open(handle), 0);
  // An entry no table row stands for, so the list of serials below also proves that loading
  // empties the register first.
  registered.Register()["GONE"]["MUS_AKTIV"] = "1";
  ASSERT_EQ(registered.LoadInstruments(registered.Register()), 0);
  const InstrumentMap& r = registered.Register();
  std::vector<std::string> serials;
  for (const auto& [serial, entry] : r) serials.push_back(serial);
  // Serials are ordered as texts: the empty one first, "10" before "1111111", and "9" after both.
  // Two of the five come from the seeded station.
  EXPECT_EQ(serials, (std::vector<std::string>{"", "10", "1111111", "9", "AT600123"}));
  // The later row of one serial wins key by key; an address it cannot resolve stays.
  const TextMap& ten = r.at("10");
  // Row 203 comes after row 201 with the same serial, and its id, manufacturer and dates replace
  // the earlier ones.
  EXPECT_EQ(ten.at("MUS_ID"), Id(203));
  EXPECT_EQ(ten.at("MUS_GYART"), "Masodik");
  // 2008 is a leap year, so 20080229 is a real day and is written out as a text with dots.
  EXPECT_EQ(ten.at("MUS_HITELERV"), "2008.02.29.");
  EXPECT_EQ(ten.at("MUS_KALIB_VEG"), "");  // 2007 has no 29 February
  // This address comes from row 201: address 999 of the later row has no entry and leaves the key
  // untouched. The other address of that row is found and replaces the old one.
  EXPECT_EQ(ten.at("MUS_HIT_CIM"), "1051 Budapest Sas utca 19.");
  EXPECT_EQ(ten.at("MUS_PONT_CIM"), "2000 Szentendre Dózsa György út 7.");
  // Sixteen keys that are present for serial 9 as well, plus the two addresses.
  EXPECT_EQ(ten.size(), 18u);
  const TextMap& nine = r.at("9");
  EXPECT_EQ(nine.at("MUS_HITELERV"), "");  // month 13
  EXPECT_EQ(nine.at("MUS_KALIB_VEG"), "");
  EXPECT_EQ(nine.count("MUS_HIT_CIM"), 0u);
  EXPECT_EQ(nine.size(), 16u);
  // A row without a serial number is not skipped; it is registered under the empty text.
  EXPECT_EQ(r.at("").at("MUS_GYART"), "Ures");
  // An address with an empty street keeps both blanks.
  Seed("database ECKNAPLO\ntable MUSZER MUS_ID MUS_GYARISZ MUS_HIT_CIM\n@205 | 11 | @1\n");
  ASSERT_EQ(registered.LoadInstruments(registered.Register()), 0);
  // The parts are joined with one blank each, so the empty street leaves two in a row between
  // "Falu" and "2".
  EXPECT_EQ(registered.Register().at("11").at("MUS_HIT_CIM"), "1000 Falu  2");

  // A failing read: its status, the register emptied before it.
  qordb::SetFault("GetAllRec", 10009, 1);
  EXPECT_EQ(registered.LoadInstruments(registered.Register()), 10009);
  EXPECT_TRUE(registered.Register().empty());
}

// ---- the instrument check

class CheckTest : public ::testing::Test {
 protected:
  // Needs no database: the map is never opened, and the register and the named data are filled by
  // hand. The clock is fixed because the expiry dates are judged against today.
  void SetUp() override {
    SetWorkstationClock(modelfixture::FixedClock);  // 2026.06.15. 12:00 local time
    modelfixture::AddInstrumentFields(map);
    map.Register()["S"] = modelfixture::UsableInstrument("Gyarto");
  }
  // The clock is a global setting, so it has to be given back or later tests would run on the
  // fixed date.
  void TearDown() override { SetWorkstationClock(nullptr); }
  // Puts the kind where SetInstrument looks for it and plants an old error text, so a test can see
  // whether the call wrote one.
  int Check(const std::string& kind, const std::string& serial = "S") {
    map["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = kind;
    error = "earlier";
    return map.SetInstrument(map, serial, &error);
  }
  TextMap& Entry() { return map.Register()["S"]; }

  RegisterMap map;
  std::string error;
};

TEST_F(CheckTest, RefusalsInTheirOrder) {
  const std::string notFound = "A műszer nem található (ismeretlen gyáriszám)!";
  const std::string inactive = "Inaktív műszer (a műszer mérésre nem használható)!";
  const std::string certification = "A műszer hitelesség érvényessége lejárt!";
  const std::string accuracy = "A műszer pontosságellenőrzés érvényessége lejárt!";
  // The rows fix the order of the checks: serial, active flag, certification, accuracy. An
  // inactive instrument with run-out dates is reported as inactive, and with both dates run out
  // the certification is named.
  const struct {
    const char* name;
    std::string serial, active, certified, checked;
    std::string text;  // "" accepted
  } cases[] = {
      {"unknown serial", "s", "1", "2999.12.31.", "2999.12.31.", notFound},
      {"trailing blank", "S ", "1", "2999.12.31.", "2999.12.31.", notFound},
      {"inactive with run-out dates", "S", "0", "2000.01.01.", "2000.01.01.", inactive},
      {"empty active flag", "S", "", "2999.12.31.", "2999.12.31.", inactive},
      {"blank before the flag", "S", " 1", "2999.12.31.", "2999.12.31.", inactive},
      {"two characters", "S", "11", "2999.12.31.", "2999.12.31.", inactive},
      {"both dates run out", "S", "1", "2026.06.14.", "2026.06.14.", certification},
      {"certified until today", "S", "1", "2026.06.15.", "2999.12.31.", certification},
      {"certified until tomorrow", "S", "1", "2026.06.16.", "2999.12.31.", ""},
      {"no certification date", "S", "1", "", "2999.12.31.", certification},
      {"accuracy checked until today", "S", "1", "2999.12.31.", "2026.06.15.", accuracy},
      {"accuracy checked until tomorrow", "S", "1", "2999.12.31.", "2026.06.16.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three fields are written again in each pass, so no case depends on the one before it.
    Entry()["MUS_AKTIV"] = c.active;
    Entry()["MUS_HITELERV"] = c.certified;
    Entry()["MUS_KALIB_VEG"] = c.checked;
    // A marker for the copied values: on acceptance it is replaced by the manufacturer, on refusal
    // it must survive, so nothing is copied before the last check.
    map["ADATOK"]["ERTEKEK"]["MUSZER_GYARTO"] = "before";
    const int status = Check(Id(2), c.serial);
    // A date must lie after today. With the clock at 2026.06.15. a certification until that day is
    // refused, and one until 2026.06.16. is accepted.
    EXPECT_EQ(status, c.text.empty() ? 0 : 10002);
    // An accepted instrument leaves the caller's error text as it was, so the text may be read
    // only after a failure.
    EXPECT_EQ(error, c.text.empty() ? "earlier" : c.text);
    EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_GYARTO"], c.text.empty() ? "Gyarto" : "before");
  }
}

TEST_F(CheckTest, SuitabilityByKind) {
  const std::string admin = "A műszer nem alkalmas adminisztratív tanúsítvány kiállítására!";
  // The kind picks one character of the flags: kinds 1 to 4 the character of their own number,
  // kind 5 the sixth, kinds 6, 11, 13 and 16 the eighth. "1111" is too short for kind 5 and counts
  // as not suitable. Kinds 12 and 17 and the empty kind accept even empty flags.
  const struct {
    int kind;  // 0: the empty kind id
    const char* flags;
    std::string text;
  } cases[] = {
      {1, "1", ""},
      {1, "01111111", "A műszer nem alkalmas A1 típusú tanúsítvány mérésére!"},
      {2, "10111111", "A műszer nem alkalmas A2 típusú tanúsítvány mérésére!"},
      {3, "11011111", "A műszer nem alkalmas A3 típusú tanúsítvány mérésére!"},
      {4, "11101111", "A műszer nem alkalmas A4 típusú tanúsítvány mérésére!"},
      {5, "11111011", "A műszer nem alkalmas B1 típusú tanúsítvány mérésére!"},
      {5, "00000100", ""},
      {5, "1111", "A műszer nem alkalmas B1 típusú tanúsítvány mérésére!"},
      {6, "11111110", admin},
      {6, "00000001", ""},
      {11, "0000000", admin},
      {12, "", ""},
      {13, "11111110", admin},
      {16, "00000001", ""},
      {17, "", ""},
      {0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.flags);
    // Only the flags change; the active mark and the dates stay usable from the set-up, so a
    // refusal can only be about suitability.
    Entry()["MUS_ALK"] = c.flags;
    EXPECT_EQ(Check(c.kind ? Id(c.kind) : ""), c.text.empty() ? 0 : 10002);
    if (!c.text.empty()) {
      EXPECT_EQ(error, c.text);
    }
  }
}

TEST_F(CheckTest, AcceptedValuesAndAModelLackingOne) {
  Entry()["MUS_GYART"] = "";
  Entry()["MUS_TIP"] = "";
  Entry()["MUS_HIT_CIM"] = "Cim 1";
  ASSERT_EQ(Check(Id(2)), 0);
  // The slash is put in even when manufacturer and type are both empty.
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_GYARTO_VERZIO"], "/");
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_HITELESITES_CIM"], "Cim 1");
  // The register entry has no key for this address, which must give an empty value and not a
  // failure.
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_PONTOSSAG_CIM"], "");  // no address: empty
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_ALKALMAS"], "11111111");

  // Through the setter: the fourteenth value stored, the fifteenth undeclared, no serial.
  map["ADATOK"]["ERTEKEK"].erase("MUSZER_PONTOSSAG_ERVENYES");
  Entry()["MUS_PONTVEGZO"] = "Uj vegzo";
  // Setting the serial number copies the instrument's values one at a time and stops at the first
  // undeclared name. The values before it stay changed, and the serial number itself is not
  // stored.
  EXPECT_FALSE(map.SetDataByName("MUSZER_GYARISZAM", "S", &error));
  EXPECT_EQ(error, "Ismeretlen virtuális mezőnév!");
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_PONTOSSAG_VEGEZTE"], "Uj vegzo");
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_GYARISZAM"], "");
}

}  // namespace
