/*
 * Checks how FindValidity picks the validity years and colour from rule rows, most of which the
 * tests write themselves. Rule, Period, Limit and Condition insert the linked rows, and Find asks
 * for a car of a given age with the fixed ids those rules carry. A rule matches on fuel, class,
 * use and type, must be linked to the mixture and has to meet its age conditions; its period then
 * gives the years. The fixture pins the server clock to 2026, the year the ages are counted from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/SharedDataModule.h"
#include "core/tests/CoreTestDb.h"
#include "schema/SeedLoader.h"
#include "schema/ecknaplo.h"

namespace {

namespace nl = ecknaplo;
using schema::RecordKey;

constexpr int32_t kJanuary2026 = 1768467600;
// Has to be the year of kJanuary2026, since Find turns an age into a year with it: age 10 asks for
// 2016.
constexpr int kThisYear = 2026;

// Clears the whole field first and copies at most N - 1 characters, so the text is terminated and
// a longer one is cut without notice.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::strncpy(field, text.c_str(), N - 1);
}

// Rules over the sheet type, class and use "T-IGT", "T-KVO", "T-SZH"; each test picks its own
// fuel ids so that the seeded rules never match.
class Validity : public coretest::SeededDb {
 protected:
  void SetUp() override {
    SeededDb::SetUp();
    qordb::SetClock(kJanuary2026);
  }
  // A rule with its validity period; mixture null: no mixture-formation link.
  void Rule(const std::string& erk, const std::string& fuel, const std::string& erv, const std::string& colour,
            const char* mixture = "T-MKK") {
    nl::Ervenyes_kapcs r{};
    Put(r.ERK_ID, erk);
    Put(r.ERV_ID, erv);
    Put(r.PLASZ_ID, colour);
    Put(r.IGT_ID, "T-IGT");
    Put(r.KVO_ID, "T-KVO");
    Put(r.HA_ID, fuel);
    Put(r.SZH_ID, "T-SZH");
    Insert(22, nl::REC_Ervenyes_kapcs, r);
    // The test is for null, so an empty text still writes a link row with an empty mixture id;
    // AnEmptyMixtureIsLookedUpAsEmpty depends on that.
    if (mixture) {
      nl::Motkev_ervkap link{};
      Put(link.MKK_ID, mixture);
      Put(link.ERK_ID, erk);
      Insert(22, nl::REC_Motkev_ervkap, link);
    }
  }
  void Period(const std::string& erv, int years) {
    nl::ERVENYESSEG p{};
    Put(p.ERV_ID, erv);
    p.ERV_EV = years;
    Insert(22, nl::REC_ERVENYESSEG, p);
  }
  void Limit(const std::string& elk, int years) {
    nl::ELETKOR l{};
    Put(l.ELK_ID, elk);
    l.ELK_EV = years;
    Insert(22, nl::REC_ELETKOR, l);
  }
  // A condition of the rule; comparison null: the condition row itself is missing.
  void Condition(const std::string& erk, const std::string& erek, const char* comparison, const std::string& elk) {
    nl::ErvRelKap_ErvKap link{};
    Put(link.EREK_ID, erek);
    Put(link.ERK_ID, erk);
    Insert(22, nl::REC_ErvRelKap_ErvKap, link);
    if (!comparison) return;
    nl::ERV_REL_KAPCS c{};
    Put(c.EREK_ID, erek);
    Put(c.ERR_ID, comparison);
    Put(c.ELK_ID, elk);
    Insert(22, nl::REC_ERV_REL_KAPCS, c);
  }
  bool Find(int age, const std::string& fuel, ValidityResult& result, const std::string& mixture = "T-MKK") {
    // FindValidity takes fuel, KVO, SZH and IGT in an order other than that of the rule's fields;
    // these are all texts, so a swap would compile and just find nothing.
    return shared->FindValidity(kThisYear - age, fuel, "T-KVO", "T-SZH", "T-IGT", mixture, &result);
  }
};

TEST_F(Validity, TheSeededPetrolCarGetsFourYears) {
  ValidityResult r;
  ASSERT_TRUE(shared->FindValidity(2015, RecordKey(1), RecordKey(6), RecordKey(1), RecordKey(1), RecordKey(7), &r));
  EXPECT_EQ(r.years, 4);
  EXPECT_EQ(r.colourId, RecordKey(1));
}

TEST_F(Validity, TheAgeAgainstTheLimitUnderEachComparison) {
  Limit("T-TIZ", 10);
  Period("T-EGY", 1);
  for (int code : {1, 2, 3}) {
    const std::string fuel = "F" + std::to_string(code);
    Rule("T-R" + std::to_string(code), fuel, "T-EGY", "T-SZIN");
    Condition("T-R" + std::to_string(code), "T-C" + std::to_string(code), RecordKey(code).c_str(), "T-TIZ");
  }
  // With the limit at 10, comparison 1 holds above it, 2 below it and 3 up to and including it.
  struct Case {
    int code, age;
    bool holds;
  } cases[] = {{1, 9, false}, {1, 10, false}, {1, 11, true}, {2, 9, true}, {2, 10, false},
               {2, 11, false}, {3, 9, true},  {3, 10, true},  {3, 11, false}};
  for (const Case& c : cases) {
    ValidityResult r;
    EXPECT_EQ(Find(c.age, "F" + std::to_string(c.code), r), c.holds) << c.code << " age " << c.age;
    EXPECT_EQ(r.years, c.holds ? 1 : 0);
    EXPECT_EQ(r.colourId, c.holds ? "T-SZIN" : "");
  }
}

TEST_F(Validity, ARuleWithoutConditionsHoldsForEveryAge) {
  Period("T-KET", 2);
  Rule("T-R1", "F", "T-KET", "T-SZIN");
  for (int age : {0, 1, 50}) {
    ValidityResult r;
    EXPECT_TRUE(Find(age, "F", r)) << age;
    EXPECT_EQ(r.years, 2);
  }
}

TEST_F(Validity, TheFirstFittingRuleWinsAndARuleWithoutTheMixtureIsPassedOver) {
  Period("T-EGY", 1);
  Period("T-KET", 2);
  Period("T-HAR", 3);
  Rule("T-R1", "F", "T-EGY", "T-PIROS", "MAS-MKK");
  Rule("T-R2", "F", "T-KET", "T-KEK");
  Rule("T-R3", "F", "T-HAR", "T-ZOLD");
  ValidityResult r;
  ASSERT_TRUE(Find(5, "F", r));
  EXPECT_EQ(r.years, 2);
  EXPECT_EQ(r.colourId, "T-KEK");
  ASSERT_TRUE(Find(5, "F", r, "MAS-MKK"));
  EXPECT_EQ(r.years, 1);
  // r still carries 1 year from the call before, so the zero and the empty colour show that a
  // failed lookup clears the result.
  EXPECT_FALSE(Find(5, "F", r, "NINCS-MKK"));
  EXPECT_EQ(r.years, 0);
  EXPECT_EQ(r.colourId, "");
}

TEST_F(Validity, AnEmptyMixtureIsLookedUpAsEmpty) {
  Period("T-EGY", 1);
  Rule("T-R1", "F", "T-EGY", "T-SZIN", "");
  ValidityResult r;
  EXPECT_TRUE(Find(5, "F", r, ""));
  EXPECT_FALSE(Find(5, "F", r, "T-MKK"));
}

TEST_F(Validity, AMissingRowOrAnUnknownComparisonEndsTheLookup) {
  Limit("T-TIZ", 10);
  Period("T-EGY", 1);
  struct Case {
    const char* name;
    const char* comparison;
    std::string limit;
    std::string period;
  } cases[] = {
      {"condition row", nullptr, "T-TIZ", "T-EGY"},
      {"age limit", "00000000000000000000003", "T-NINCS", "T-EGY"},
      {"validity period", "00000000000000000000003", "T-TIZ", "T-NINCS"},
      {"comparison 4", "00000000000000000000004", "T-TIZ", "T-EGY"},
      {"generated key", "ZZZMNK4'!\"-M)  000000017", "T-TIZ", "T-EGY"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string fuel = "F" + std::to_string(++n);
    Rule("T-A" + std::to_string(n), fuel, c.period, "T-SZIN");
    Condition("T-A" + std::to_string(n), "T-C" + std::to_string(n), c.comparison, c.limit);
    // This second rule has no condition and fits at age 5, so a false result shows that the broken
    // first rule ends the search instead of being passed over, unlike a rule without the mixture.
    Rule("T-B" + std::to_string(n), fuel, "T-EGY", "T-SZIN");  // would hold
    ValidityResult r;
    EXPECT_FALSE(Find(5, fuel, r)) << c.name;
    EXPECT_EQ(r.years, 0) << c.name;
  }
}

}  // namespace
