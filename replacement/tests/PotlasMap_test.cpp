#include "replacement/PotlasMap.h"

#include <gtest/gtest.h>

#include "process/ProcessUi.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/ECKMUSZER.h"

#include <span>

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

// No kind for the fuel and class (the lookup finds none and answers 0), or a model that does
// not load: 10002 at once, with no text of the builder's own (the loader's stays in the error
// text).
TEST_F(PotlasMapTest, NoKindOrNoModelEndsTheBuildWithItsStatus) {
  const struct {
    const char* name;
    int envClass;          // the vehicle's class
    const char* dropped;   // a field the dictionary loses, or ""
    const char* text;      // what the error text starts with
  } cases[] = {{"no kind for the class", 9, "", ""},
               {"model without its dictionary", 6, "RENDSZAM", "Hibás az alap adatbázis! (MUSZERTAN_MEZOK.MTM_NAME=RENDSZAM)"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Gepjarmu v = c->Vehicle;
    SetHostText(v.KVO_ID, Id(k.envClass));
    Replace(kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID, v);
    ASSERT_EQ(c->SetVehicle(Id(201)), 0);
    if (*k.dropped) {
      MUSZERTAN_MEZOK field{};
      SetHostText(field.MTM_NAME, k.dropped);
      ASSERT_EQ(shared->Db->DelRec(kDbNumber, &field, REC_MUSZERTAN_MEZOK, KEY_MUSZERTAN_MEZOK_MTM_NAME), 0);
    }
    for (Side side : {Side::Sheet, Side::Sticker}) {
      params["stale"] = "1";
      EXPECT_EQ(Build(side), 10002);
      EXPECT_EQ(error, k.text);
      EXPECT_EQ(params.count("stale"), 1u);  // nothing handed to archiving
    }
  }
}

// A value the model refuses is passed over: the build goes on, the error text keeps the
// setter's message, and the other values are in the map.
TEST_F(PotlasMapTest, ARefusedValueIsPassedOverAndItsMessageKept) {
  ECKMUSZER::ERTEKELES passed{};
  SetHostText(passed.E_ID, Id(1));
  ASSERT_EQ(shared->Db->DelRec(ECKMUSZER::kDbNumber, &passed, ECKMUSZER::REC_ERTEKELES, ECKMUSZER::KEY_ERTEKELES_E_ID), 0);
  for (Side side : {Side::Sheet, Side::Sticker}) {
    ASSERT_EQ(Build(side), 0);
    EXPECT_EQ(error, "Nem létező szótárazonosító");
    EXPECT_EQ(Value("N_ALAPJARATI_FORDULATSZAM_EID"), "");
    EXPECT_EQ(Value("N_LAMBDA_LEGVISZONY"), "1,000");
    EXPECT_EQ(params.at("CSAK_MERES"), "2");
  }
}

// Every fuel of the seed, on both sides: its kind keeps every name the builder writes (nothing
// is refused), both value fields of every copied row, and the values the window holds in the
// columns its fuel shows: the measured column's under the first field, the gas column's under
// the second. The grid is the window's for the fuel: a gas column for the gas-driven fuels,
// and for the gas-only ones (gas mode 1) an empty measured column.
TEST_F(PotlasMapTest, EverySeededFuelsKindKeepsTheValuesOfTheColumnsItsWindowFills) {
  using Values = std::vector<std::pair<const char*, std::string>>;
  struct Quantity {
    int row;               // the window's grid row
    const char* name;      // the value fields' name after "N_" and "G_"
    const char* factory;   // column 1
    const char* measured;  // column 2
    const char* gas;       // column 3
  };
  const Quantity spark[] = {{4, "ALAPJARATI_FORDULATSZAM", "600-900", "850", "860"},
                            {5, "ALAPJARATI_CO", "0,10-0,30", "0,20", "0,25"},
                            {6, "ALAPJARATI_CH", "0100", "0050", "0060"},
                            {7, "EMELT_URESJARATI_FORDULATSZAM", "2000-3000", "2500", "2600"},
                            {8, "EMELT_URESJARATI_CO", "0,30", "0,20", "0,25"},
                            {9, "LAMBDA_LEGVISZONY", "0,97-1,03", "1,000", "1,010"}};
  const Values sparkLimits = {
      {"GY_ALAPJARATI_FORDULATSZAM_MIN", "600"}, {"GY_ALAPJARATI_FORDULATSZAM_MAX", "900"},
      {"GY_ALAPJARATI_CO_MIN", ""},              {"GY_ALAPJARATI_CO_MAX", "0,30"},
      {"GY_ALAPJARATI_CH_MAX", "0100"},          {"GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "2000"},
      {"GY_EMELT_URESJARATI_FORDULATSZAM_MAX", "3000"}, {"GY_EMELT_URESJARATI_CO_MAX", "0,30"},
      {"GY_LAMBDA_LEGVISZONY_MIN", "0,97"},      {"GY_LAMBDA_LEGVISZONY_MAX", "1,03"}};
  // Diesel: the governed speed in row 3, the smoke value in row 6.
  const Quantity diesel[] = {{3, "LESZABALYOZAS", "4500-5000", "4800", "4700"}, {6, "FENYELNYELES", "2,50", "1,20", "1,10"}};
  const Values dieselLimits = {{"GY_LESZABALYOZAS_MIN", "4500"}, {"GY_LESZABALYOZAS_MAX", "5000"},
                               {"GY_FENYELNYELES_MIN", ""},      {"GY_FENYELNYELES_MAX", "2,50"}};

  std::vector<Hajtoanyag> fuels;
  ASSERT_EQ(tanbase::LoadRows(fuels, REC_Hajtoanyag, "test"), 0);
  ASSERT_EQ(fuels.size(), 8u);
  for (const Hajtoanyag& fuel : fuels) {
    const AnsiString fuelId = ec::HostText(fuel.HA_ID);
    Gepjarmu v = c->Vehicle;
    SetHostText(v.HA_ID, fuelId);
    Replace(kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID, v);
    ASSERT_EQ(c->SetVehicle(Id(201)), 0);
    const bool isSpark = c->FuelSheetType == Id(1);
    // The window's columns for the fuel: the gas column where the fuel has one; the measured
    // column stays empty in gas mode 1 (it takes only "---").
    const bool gasColumn = potlas::HasGasColumn(fuelId);
    const bool measuredColumn = potlas::GasMode(fuelId, gasColumn ? 4 : 3) != 1;
    const std::span<const Quantity> quantities = isSpark ? std::span<const Quantity>(spark) : std::span<const Quantity>(diesel);
    in.grid.assign(isSpark ? 10 : 9, {"", "", ""});
    in.grid[0] = {"080", measuredColumn ? "085" : "", gasColumn ? "086" : ""};
    for (const Quantity& q : quantities)
      in.grid[static_cast<size_t>(q.row - 1)] = {q.factory, measuredColumn ? q.measured : "", gasColumn ? q.gas : ""};
    if (!gasColumn)
      for (auto& row : in.grid) row.resize(2);  // three columns: no gas column at all
    for (Side side : {Side::Sheet, Side::Sticker}) {
      SCOPED_TRACE("fuel " + fuelId + (side == Side::Sheet ? " sheet" : " sticker"));
      ASSERT_EQ(Build(side), 0) << error;
      const int kind = side == Side::Sheet ? (isSpark ? 6 : 7) : (isSpark ? 8 : 9);
      EXPECT_EQ(map->GetCertificateKind(), Id(kind));
      EXPECT_EQ(error, "");  // no name refused
      Values expected = {{"HAJTOANYAG_ID", fuelId},
                         {"KORNYEZETVEDELMI_OSZTALY_ID", Id(6)},
                         {"KORNYEZETVEDELMI_OSZTALY", "5. osztály"},
                         {"KORNYEZETVEDELMI_OSZTALY_KOD", "5"},
                         {"HASZNALAT_MODJA", "Magáncélú"},
                         {"HASZNALAT_MODJA_ID", Id(1)},
                         {"KIVITEL_KEVEREKKEPZES", "Szabályozott keverékképzés, háromutas katalizátor"},
                         {"KIVITEL_KEVEREKKEPZES_ID", Id(7)},
                         {"KIVITEL_KEVEREKKEPZES_KOD", "07"},
                         {"UZEMBESOROLAS_ID", Id(5)},
                         {"JARMUFAJTA", "Személygépkocsi"},
                         {"JARMUFAJTA_ID", Id(1)},
                         {"RENDSZAM", "ABC123"},
                         {"ALVAZSZAM", "WOL000001"},
                         {"KM_ALLAS", "123456"},
                         {"GYARTASI_EV", "2005"},
                         {"MOTORSZAM", "M123456"},
                         {"ELSO_FORG_HELYEZES", "2005.03.14"},
                         {"GYARTMANY", "Opel"},
                         {"GYARTO_KOD", "OPL"},
                         {"TIPUS_KOD", "F08"},
                         {"MOTORKOD", "X16XEL"},
                         {"MOTOR_TELJESITMENY", "74"},
                         {"HENGERURTARTALOM", "1598"},
                         {"LEGNAGYOBB_OSSZES_TOMEG", "1650"},
                         {"MUNKALAP_SZAM", "4711"},
                         {"PLAKETT_SZIN", "Zöld"},
                         {"PLAKETT_SZIN_ID", Id(1)},
                         {"ERVENYESSEG_IDO", "2028.12.01"},
                         {"UGYINTEZO_AZON", "U0201"},
                         {"UGYINTEZO_NEV", "Szabó Péter"},
                         {"DATUM", "2026.12.12"},
                         {"TULAJ_NEV", "Teszt Elek"},
                         {"TULAJ_IRSZAM", "1111"},
                         {"TULAJ_VAROS", "Budapest"},
                         {"TULAJ_KOZTERULET", "Bartók Béla út"},
                         {"TULAJ_HAZSZAM", "21."},
                         {"POTLAS_OK", "Megrongálódott"},
                         {"POTLAS_OK_ID", Id(3)}};
      const Values& limits = isSpark ? sparkLimits : dieselLimits;
      expected.insert(expected.end(), limits.begin(), limits.end());
      std::vector<std::string> keys;  // kept alive for the names below
      keys.reserve(4 * quantities.size());
      for (const Quantity& q : quantities) {
        // Both value fields are in the model, whatever the fuel shows of them.
        for (const char* set : {"N_", "G_"}) {
          std::string group;
          EXPECT_TRUE(map->GetFieldGroup(set + std::string(q.name), &group)) << set << q.name;
        }
        // The column the window fills is the column archived; a column the fuel lacks leaves
        // its field as the model had it, empty.
        keys.push_back(std::string("N_") + q.name);
        expected.emplace_back(keys.back().c_str(), measuredColumn ? q.measured : "");
        keys.push_back(std::string("G_") + q.name);
        expected.emplace_back(keys.back().c_str(), gasColumn ? q.gas : "");
        for (const char* set : {"N_", "G_"}) {
          keys.push_back(set + std::string(q.name) + "_EID");
          expected.emplace_back(keys.back().c_str(), Id(1));
        }
      }
      for (const auto& [name, value] : expected) EXPECT_EQ(Value(name), value) << name;
      // What the authority's record reads besides: the remark and the inspection's times.
      for (const char* name : {"MEGJEGYZES", "N_MEGJEGYZES_MUSZERES", "G_MEGJEGYZES_MUSZERES", "FELULVIZSG_KEZDET",
                               "MERES_KEZDET", "FELULVIZSG_VEGE", "BELSO_MERESAZON_SZUBJ"}) {
        std::string held;
        EXPECT_TRUE(map->GetDataByName(name, &held)) << name;
      }
    }
  }
}

}  // namespace
