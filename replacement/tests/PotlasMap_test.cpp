#include "replacement/PotlasMap.h"

#include <gtest/gtest.h>

#include "process/ProcessUi.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/ECKMUSZER.h"

using namespace ecknaplo;
using potlas::Side;
using processtest::Id;
using processtest::SetHostText;

namespace {

// Petrol vehicle @201 (class @6: the seeded kinds @6 for a sheet and @8 for a sticker
// replacement) with clerk @103, its certificate @1001 of colour @1 in log "P1401231000126".
class PotlasMapTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    c = new TTanusitvanyBase(nullptr);
    ASSERT_EQ(c->SetVehicle(Id(201)), 0);
    ASSERT_EQ(c->SetClerk(Id(103)), 0);
    c->LoadStation();
    SetHostText(c->Certificate.TAN_ID, Id(1001));
    SetHostText(c->Certificate.PLASZ_ID, Id(1));
    SetHostText(c->Log.NAP_ID, Id(103));
    SetHostText(c->Log.NAP_SZAM, "P1401231000126");
    ASSERT_EQ(tanbase::LoadRows(reasons, REC_Pla_potlas_ok, "test"), 0);
    in.kmText = "123456  ";
    in.worksheetText = "4711    ";
    in.colourText = "Zöld";
    in.validityText = "2028.12.01";
    in.issuedText = "2026.12.12";
    in.makeText = "Opel";
    in.oldSheetEditText = "B-12-1234567";
    in.oldSheetText = "121234567";
    in.reasonName = "Megrongálódott";
    // Factory limit and measured value of the petrol grid's ten rows.
    in.grid = {{"080", "085"},      {"", ""},       {"", ""},          {"600-900", "850"}, {"0,10-0,30", "0,20"},
               {"0100", "0050"},    {"1-2-3", "2500"}, {"0,30", "0,20"}, {"", "1,000"},    {"", ""}};
  }
  void TearDown() override {
    delete c;
    ProcessDb::TearDown();
  }
  int Build(Side side) {
    if (side == Side::Sheet) {
      in.logNumber = "B1401231000126";
      in.newSheet = "B2600001";
    } else {
      in.logNumber = "P1401231000126";
      in.newSheet = "";
    }
    map = std::make_unique<QorMuszMap>();
    return potlas::BuildMap(side, *c, reasons, in, handle, *map, params, &error);
  }
  std::string Value(const char* name) {
    std::string value;
    EXPECT_TRUE(map->GetDataByName(name, &value)) << name;
    return value;
  }
  bool Marked(const char* name) {
    const std::string* mark = map->Lookup("ELLENORIZENDO", "HASHMARK", name);
    return mark && *mark == "1";
  }

  TTanusitvanyBase* c = nullptr;
  std::vector<Pla_potlas_ok> reasons;
  potlas::MapInput in;
  std::unique_ptr<QorMuszMap> map;
  std::map<std::string, std::string> params;
  std::string error;
};

// The idle-speed limit splits at its first dash: 600-900, none, a lone "-", 1-2-3. The idle
// CO row has no lower-limit name: its upper part is stored and the lower field only marked.
TEST_F(PotlasMapTest, LimitsSplitAtTheFirstDash) {
  const struct {
    const char* cell;
    const char* lower;
    const char* upper;
  } cases[] = {{"600-900", "600", "900"}, {"900", "", "900"}, {"-", "", ""}, {"1-2-3", "1", "2-3"}};
  for (Side side : {Side::Sheet, Side::Sticker})
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(side == Side::Sheet ? "sheet " : "sticker ") + k.cell);
      in.grid[3][0] = k.cell;
      ASSERT_EQ(Build(side), 0) << error;
      EXPECT_EQ(map->GetCertificateKind(), side == Side::Sheet ? Id(6) : Id(8));
      EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MIN"), k.lower);
      EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MAX"), k.upper);
      for (const char* field : {"GY_ALAPJARATI_FORDULATSZAM_MIN", "GY_ALAPJARATI_FORDULATSZAM_MAX",
                                "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX"})
        EXPECT_TRUE(Marked(field)) << field;
      EXPECT_EQ(Value("GY_ALAPJARATI_CO_MIN"), "");
      EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,30");
      // The measured values beside them, and the evaluation keys.
      EXPECT_EQ(Value("N_ALAPJARATI_FORDULATSZAM"), "850");
      EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,20");
      EXPECT_EQ(Value("N_ALAPJARATI_FORDULATSZAM_EID"), Id(1));
    }
}

// With OBD ticked idle CO and CH store nothing and mark nothing; their keys still evaluate.
TEST_F(PotlasMapTest, ObdLeavesIdleCoAndChOut) {
  in.obd = true;
  ASSERT_EQ(Build(Side::Sheet), 0) << error;
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "");
  for (const char* field : {"GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX"}) EXPECT_FALSE(Marked(field)) << field;
  EXPECT_EQ(Value("N_ALAPJARATI_CO_EID"), Id(1));
  EXPECT_EQ(Value("G_ALAPJARATI_CO_EID"), Id(1));
  // The idle speed beside them is copied as ever.
  EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MAX"), "900");
}

// What each side hands on: the sheet side its new sheet and log, the sticker side the old
// number without its dashes and the replacement log.
TEST_F(PotlasMapTest, EachSideNamesItsSheetAndLog) {
  const struct {
    Side side;
    const char* sheet;
    const char* expired;
    const char* log;
  } cases[] = {
      {Side::Sheet, "B2600001", "121234567", "B1401231000126"},
      {Side::Sticker, "B121234567", "B121234567", "P1401231000126"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sheet);
    ASSERT_EQ(Build(k.side), 0) << error;
    EXPECT_EQ(Value("IGAZOLOLAP_SZAM"), k.sheet);
    EXPECT_EQ(Value("LEJART_IGLAP_SORSZAM"), k.expired);
    EXPECT_EQ(Value("VIZSGALATI_NAPLOSZAM"), k.log);
    EXPECT_EQ(Value("POTLAS_OK"), "Megrongálódott");
    EXPECT_EQ(Value("POTLAS_OK_ID"), Id(3));
    EXPECT_EQ(Value("RENDSZAM"), "ABC123");
    EXPECT_EQ(Value("ELSO_FORG_HELYEZES"), "2005.03.14");
    EXPECT_FALSE(Value("SORSZAM").empty());
    const std::map<std::string, std::string> expected = {
        {"CSAK_MERES", "2"},          {"ELSOFORG", "0"},           {"IGT_ID", Id(1)},
        {"PLASZ_ID", Id(1)},          {"PLAKETT_SZIN_ID", Id(1)},  {"NAP_ID", Id(103)},
        {"NAP_SZAM", k.log},          {"GJ_ID", Id(201)},          {"MIN_ID", Id(1)},
        {"KM_ORA_ALLAS", "123456  "}, {"KIALLITAS", "2026.12.12"}, {"ERVENYESSEG", "2028.12.01"},
        {"UGYI_DOL_ID", Id(103)},     {"UGYINTEZO_ID", Id(103)},   {"TANA_DOL_ID", Id(103)},
        {"MUNKALAPSZAM", "4711    "}, {"PPO_ID", Id(3)},           {"TAN_ID", Id(1001)},
        {"IGAZOLOLAPSZAM", k.sheet},
    };
    EXPECT_EQ(params, expected);
  }
}

// A kind the fuel and class do not reach, or a value the model refuses, fails the build with
// a clear text: nothing would be archived.
TEST_F(PotlasMapTest, NoKindFailsTheBuild) {
  Gepjarmu v = c->Vehicle;
  SetHostText(v.KVO_ID, Id(9));
  Replace(kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID, v);
  ASSERT_EQ(c->SetVehicle(Id(201)), 0);
  EXPECT_NE(Build(Side::Sheet), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(PotlasMapTest, AnEvaluationTheModelDoesNotKnowFailsTheBuildNamingTheField) {
  ECKMUSZER::ERTEKELES passed{};
  SetHostText(passed.E_ID, Id(1));
  ASSERT_EQ(shared->Db->DelRec(ECKMUSZER::kDbNumber, &passed, ECKMUSZER::REC_ERTEKELES, ECKMUSZER::KEY_ERTEKELES_E_ID), 0);
  EXPECT_EQ(Build(Side::Sticker), -1);
  EXPECT_EQ(error, "N_ALAPJARATI_FORDULATSZAM_EID: Nem létező szótárazonosító");
}

}  // namespace
