// The certificate's data map of a first registration, on the seeded databases.
#include <gtest/gtest.h>

#include <vector>

#include "firstreg/dm_ElsoForg.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/ECKMUSZER.h"

namespace {

using elsoforg::MapScreen;
using elsoforg::ParamMap;
using processtest::Id;
using processtest::SetHostText;

// The map, the grid, the parameters and the error text belong to the fixture, so a test that fills
// more than one vehicle goes on with what the previous fill left in them.
class FirstRegMapTest : public processtest::ProcessDb {
 protected:
  // The base set-up comes first because the map opens on the database handle it provides.
  void SetUp() override {
    ProcessDb::SetUp();
    map.Open(static_cast<int>(handle));
    dm.sgTechnikaiAdatok = &grid;
    grid.SetColCount(2);
    grid.SetRowCount(7);
    // Element 0 is a placeholder for the grid's heading row, so an index here equals the grid row
    // it is typed into. Row 3 has a single value without a dash, the other five an interval.
    const char* const factory[] = {"", "800-1000", "0,2-0,6", "100", "2500-3000", "0,1-0,3", "0,97-1,03"};
    for (int r = 1; r <= 6; ++r) grid.SetCells(1, r, factory[r]);
  }
  // Fills the map for a vehicle; the status.
  int Fill(const Gepjarmu& vehicle) {
    // The vehicle is stored as a row and also set straight into the certificate component, since
    // the other Fill works on the component's vehicle.
    AddVehicle(vehicle);
    dm.tanBase->Vehicle = vehicle;
    return Fill();
  }
  // Fills the map for the vehicle the certificate component holds; the status.
  int Fill() {
    // Clerk and certifier get different ids, 31 and 32, so the parameters show which of the two a
    // name was filled from.
    TTanusitvanyBase& c = *dm.tanBase;
    SetHostText(c.Clerk.DOL_ID, Id(31));
    SetHostText(c.Certifier.DOL_ID, Id(32));
    SetHostText(c.Certificate.PLASZ_ID, Id(2));
    SetHostText(c.Certificate.TAN_ID, Id(777));
    return dm.FillMeasurementMap(map, screen, params, &error);
  }
  // The lookup's answer is dropped here, so where it matters whether a name exists, a test has to
  // call GetDataByName itself.
  std::string Value(const char* name) {
    std::string v;
    map.GetDataByName(name, &v);
    return v;
  }
  // True only for a name the map finds and holds with a non-empty value.
  bool Has(const char* name) {
    std::string v;
    return map.GetDataByName(name, &v) && !v.empty();
  }

  TdmElsoForg dm{nullptr};
  TStringGrid grid{nullptr};
  QorMuszMap map;
  ParamMap params;
  std::string error;
  // Sample screen texts that come back in the map and the parameters: "150" as KM_ORA_ALLAS,
  // "12345678" as MUNKALAPSZAM, "0000123" as IGAZOLOLAPSZAM, the two dates as KIALLITAS and
  // ERVENYESSEG.
  const MapScreen screen{"150", "12345678", "B000001", "0000123", "Zöld", "Opel", "2026.06.15", "2030.06.15"};
};

// Grid row 2 holds "0,2-0,6", so the measured value is (0.2 + 0.6) / 2 = 0.4, written with two
// decimals and a comma as "0,40".
TEST_F(FirstRegMapTest, MatchingCodesGiveTheNewVehicleKindWithQuantitiesOneToSix) {
  ASSERT_EQ(Fill(MakeVehicle(301, "NEW001", "VIN301")), 0) << error;
  EXPECT_EQ(map.GetCertificateKind(), "00000000000000000000013");
  EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MIN"), "800");
  EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MAX"), "1000");
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,6");
  // The middle of the limits as the measured value, both evaluations "passed".
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,40");
  EXPECT_EQ(Value("N_ALAPJARATI_CO_EID"), Id(1));
  // A diesel quantity: a vehicle with the six spark-engine rows must not get one.
  EXPECT_FALSE(Has("GY_LESZABALYOZAS_MAX"));
  // The manufacturer stands as the type as well.
  EXPECT_EQ(Value("TIPUS"), "Opel");
  EXPECT_EQ(Value("GYARTMANY"), "Opel");
  EXPECT_EQ(Value("ELSO_FORG_HELYEZES"), "2005.03.14");
  // The parameters are compared as a whole, so a missing or an extra name fails too. IGT_ID,
  // NAP_ID and PPO_ID have to be present with an empty value.
  const ParamMap expected = {{"CSAK_MERES", "3"},
                             {"ELSOFORG", "1"},
                             {"IGT_ID", ""},
                             {"PLASZ_ID", Id(2)},
                             {"PLAKETT_SZIN_ID", Id(2)},
                             {"NAP_ID", ""},
                             {"GJ_ID", Id(301)},
                             {"MIN_ID", Id(1)},
                             {"KM_ORA_ALLAS", "150"},
                             {"KIALLITAS", "2026.06.15"},
                             {"ERVENYESSEG", "2030.06.15"},
                             {"UGYI_DOL_ID", Id(31)},
                             {"UGYINTEZO_ID", Id(31)},
                             {"TANA_DOL_ID", Id(31)},  // the clerk's, not the certifier's
                             {"MUNKALAPSZAM", "12345678"},
                             {"PPO_ID", ""},
                             {"TAN_ID", Id(777)},
                             {"IGAZOLOLAPSZAM", "0000123"}};
  EXPECT_EQ(params, expected);
}

// No kind for the vehicle (the lookup finds none and answers 0): 10002 without a box; a lookup
// that fails after a kind was found shows its box. Either way nothing is handed to archiving.
TEST_F(FirstRegMapTest, AKindLookupThatFindsNoneOrFailsStopsTheMap) {
  // A condition naming no kind, after the new-vehicle kind of petrol class 6.
  ECKMUSZER::TAN_FAJTA_FELTETEL dangling{};
  // The condition row points to certificate kind 99. It is added for class 6 only, so the class 99
  // vehicle below still meets no condition.
  SetHostText(dangling.HA_ID, Id(1));
  SetHostText(dangling.KVO_ID, Id(6));
  SetHostText(dangling.TAF_ID, Id(99));
  Insert(ECKMUSZER::kDbNumber, ECKMUSZER::REC_TAN_FAJTA_FELTETEL, dangling);
  // Class 99 expects no box, class 6 exactly the one text; the returned status is 10002 for both.
  const struct {
    int envClass;
    std::vector<std::string> boxes;
  } cases[] = {{99, {}}, {6, {"Nem határozható meg, hogy a jármű milyen tanúsítvány csoportba tartozik!"}}};
  // Each case gets its own id, and with it its own plate and chassis number, so the two vehicle
  // rows do not collide.
  int id = 302;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.envClass);
    Gepjarmu v = MakeVehicle(id, ("NEW" + std::to_string(id)).c_str(), ("VIN" + std::to_string(id)).c_str());
    ++id;
    SetHostText(v.KVO_ID, Id(k.envClass));
    // Drops the boxes of the previous case, so the list below holds this fill's only.
    driver.ClearRecords();
    EXPECT_EQ(Fill(v), 10002);
    EXPECT_TRUE(params.empty());
    std::vector<std::string> boxes;
    for (const TDriverRecord& r : driver.Boxes()) boxes.push_back(r.text);
    EXPECT_EQ(boxes, k.boxes);
  }
}

// The digits are cut four, two and the rest, with the dots put in regardless: 200503 leaves the
// day empty and gives "2005.03.", and 0 gives "0" followed by two empty parts.
TEST(FirstRegistrationDateTest, CutsTheNumberIntoItsParts) {
  EXPECT_EQ(elsoforg::FirstRegistrationDate(20050314), "2005.03.14");
  EXPECT_EQ(elsoforg::FirstRegistrationDate(0), "0..");
  EXPECT_EQ(elsoforg::FirstRegistrationDate(200503), "2005.03.");
}

// Every kind the seed offers a first registration (the new vehicle and the F kinds of each
// fuel family) keeps every name the map writes: nothing is refused, the typed limits and the
// middles derived from them read back in the columns the fuel shows.
TEST_F(FirstRegMapTest, EverySeededFirstRegistrationKindKeepsWhatTheMapWrites) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // Fuel 1 stands twice because the mixture decides as well: mixture 7 gives kind 13, mixture 1
  // gives kind 10. The two flags tell in which columns, N_ or G_, the middle must appear.
  const struct {
    int fuel, mixture, kind;
    bool petrolCol, gasCol;
  } cases[] = {{1, 7, 13, true, false}, {1, 1, 10, true, false}, {3, 1, 10, true, false}, {4, 1, 14, false, true},
               {8, 1, 15, true, false}, {2, 1, 11, true, false}, {6, 1, 16, true, true}};
  // Factory limits typed in the grid's first column and the middle each gives.
  struct Quantity {
    int row;
    const char* cell;
    const char* quantity;
    Values limits;
    const char* middle;
  };
  // Row 3 has one number, so it yields only a MAX limit and is its own middle, 100. Lambda keeps
  // three decimals: (0.97 + 1.03) / 2 reads "1,000".
  const std::vector<Quantity> spark = {{1, "800-1000", "ALAPJARATI_FORDULATSZAM",
                {{"GY_ALAPJARATI_FORDULATSZAM_MIN", "800"}, {"GY_ALAPJARATI_FORDULATSZAM_MAX", "1000"}}, "900"},
               {2, "0,2-0,6", "ALAPJARATI_CO", {{"GY_ALAPJARATI_CO_MIN", "0,2"}, {"GY_ALAPJARATI_CO_MAX", "0,6"}}, "0,40"},
               {3, "100", "ALAPJARATI_CH", {{"GY_ALAPJARATI_CH_MAX", "100"}}, "100"},
               {4, "2500-3000", "EMELT_URESJARATI_FORDULATSZAM",
                {{"GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "2500"}, {"GY_EMELT_URESJARATI_FORDULATSZAM_MAX", "3000"}},
                "2750"},
               {5, "0,1-0,3", "EMELT_URESJARATI_CO",
                {{"GY_EMELT_URESJARATI_CO_MIN", "0,1"}, {"GY_EMELT_URESJARATI_CO_MAX", "0,3"}}, "0,20"},
               {6, "0,97-1,03", "LAMBDA_LEGVISZONY",
                {{"GY_LAMBDA_LEGVISZONY_MIN", "0,97"}, {"GY_LAMBDA_LEGVISZONY_MAX", "1,03"}}, "1,000"}};
  // Only rows 1 and 3 are typed for a diesel; their middles are (4500 + 5000) / 2 = 4750 and (1.50
  // + 2.50) / 2 = 2.00.
  const std::vector<Quantity> diesel = {{1, "4500-5000", "LESZABALYOZAS",
                 {{"GY_LESZABALYOZAS_MIN", "4500"}, {"GY_LESZABALYOZAS_MAX", "5000"}}, "4750"},
                {3, "1,50-2,50", "FENYELNYELES", {{"GY_FENYELNYELES_MIN", "1,50"}, {"GY_FENYELNYELES_MAX", "2,50"}},
                 "2,00"}};
  int id = 310;
  for (const auto& k : cases) {
    SCOPED_TRACE("fuel " + std::to_string(k.fuel) + ", kind " + std::to_string(k.kind));
    const bool isDiesel = k.kind == 11 || k.kind == 16;
    // All six rows are emptied first, because the diesel table writes just two and the others
    // would keep the texts of the set-up or of the case before.
    for (int r = 1; r <= 6; ++r) grid.SetCells(1, r, "");
    for (const auto& q : isDiesel ? diesel : spark) grid.SetCells(1, q.row, q.cell);
    Gepjarmu v = MakeVehicle(id, ("FRS" + std::to_string(id)).c_str(), ("VIN" + std::to_string(id)).c_str());
    SetHostText(v.HA_ID, Id(k.fuel));
    SetHostText(v.MKK_ID, Id(k.mixture));
    AddOwner(id, "Teszt Elek");
    AddLink(id, id, id);
    error.clear();
    params.clear();
    AddVehicle(v);
    // SetVehicle gets only the id, so the vehicle, its owner and the link between them are stored
    // before it runs.
    ASSERT_EQ(dm.tanBase->SetVehicle(Id(id)), 0);
    // The counter moves on here already, which is why the expected plate below is built from id -
    // 1.
    ++id;
    ASSERT_EQ(Fill(), 0) << error;
    EXPECT_EQ(map.GetCertificateKind(), Id(k.kind));
    EXPECT_EQ(error, "");  // no name refused
    Values expected = {{"HAJTOANYAG_ID", Id(k.fuel)},
                       {"KORNYEZETVEDELMI_OSZTALY", "5. osztály"},
                       {"KORNYEZETVEDELMI_OSZTALY_KOD", "5"},
                       {"HASZNALAT_MODJA", "Magáncélú"},
                       {"KIVITEL_KEVEREKKEPZES_ID", Id(k.mixture)},
                       {"JARMUFAJTA", "Személygépkocsi"},
                       {"RENDSZAM", "FRS" + std::to_string(id - 1)},
                       {"MOTORSZAM", "M123456"},
                       {"KIVITEL", "Astra"},
                       {"GYARTO_KOD", "OPL"},
                       {"TIPUS_KOD", "F08"},
                       {"MOTOR_TELJESITMENY", "74"},
                       {"HENGERURTARTALOM", "1598"},
                       {"LEGNAGYOBB_OSSZES_TOMEG", "1650"},
                       {"KM_ALLAS", "150"},
                       {"MUNKALAP_SZAM", "12345678"},
                       {"VIZSGALATI_NAPLOSZAM", "B000001"},
                       {"IGAZOLOLAP_SZAM", "0000123"},
                       {"PLAKETT_SZIN", "Zöld"},
                       {"PLAKETT_SZIN_ID", Id(2)},
                       {"ERVENYESSEG_IDO", "2030.06.15"},
                       {"DATUM", "2026.06.15"},
                       {"TULAJ_NEV", "Teszt Elek"},
                       {"TULAJ_VAROS", "Budapest"}};
    for (const auto& q : isDiesel ? diesel : spark) {
      expected.insert(expected.end(), q.limits.begin(), q.limits.end());
      // A diesel's measured value carries the suffix "_0", as in N_LESZABALYOZAS_0, while its
      // evaluation name goes without it: N_LESZABALYOZAS_EID.
      const std::string ending = std::string(q.quantity) + (isDiesel ? "_0" : "");
      if (k.petrolCol) expected.emplace_back("N_" + ending, q.middle);
      if (k.gasCol) expected.emplace_back("G_" + ending, q.middle);
      // The evaluations are expected in both columns whatever the fuel shows, unlike the middles
      // above.
      expected.emplace_back(std::string("N_") + q.quantity + "_EID", Id(1));
      expected.emplace_back(std::string("G_") + q.quantity + "_EID", Id(1));
    }
    for (const auto& [name, value] : expected) EXPECT_EQ(Value(name.c_str()), value) << name;
    // What the authority's record reads besides: the remark and the inspection's times.
    for (const char* name : {"MEGJEGYZES", "N_MEGJEGYZES_MUSZERES", "G_MEGJEGYZES_MUSZERES", "FELULVIZSG_KEZDET",
                             "MERES_KEZDET", "FELULVIZSG_VEGE", "BELSO_MERESAZON_SZUBJ"}) {
      // Only the presence of the name is asserted here; its value may be empty.
      std::string held;
      EXPECT_TRUE(map.GetDataByName(name, &held)) << name;
    }
  }
}

}  // namespace
