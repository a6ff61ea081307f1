// The certificate's data map of a first registration, on the seeded databases.
#include <gtest/gtest.h>

#include "firstreg/dm_ElsoForg.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using elsoforg::MapScreen;
using elsoforg::ParamMap;
using processtest::Id;
using processtest::SetHostText;

class FirstRegMapTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    map.Open(static_cast<int>(handle));
    dm.sgTechnikaiAdatok = &grid;
    grid.SetColCount(2);
    grid.SetRowCount(7);
    const char* const factory[] = {"", "800-1000", "0,2-0,6", "100", "2500-3000", "0,1-0,3", "0,97-1,03"};
    for (int r = 1; r <= 6; ++r) grid.SetCells(1, r, factory[r]);
  }
  // Fills the map for a vehicle; the status.
  int Fill(const Gepjarmu& vehicle) {
    AddVehicle(vehicle);
    TTanusitvanyBase& c = *dm.tanBase;
    c.Vehicle = vehicle;
    SetHostText(c.Clerk.DOL_ID, Id(31));
    SetHostText(c.Certifier.DOL_ID, Id(32));
    SetHostText(c.Certificate.PLASZ_ID, Id(2));
    SetHostText(c.Certificate.TAN_ID, Id(777));
    return dm.FillMeasurementMap(map, screen, params, &error);
  }
  std::string Value(const char* name) {
    std::string v;
    map.GetDataByName(name, &v);
    return v;
  }
  bool Has(const char* name) {
    std::string v;
    return map.GetDataByName(name, &v) && !v.empty();
  }

  TdmElsoForg dm{nullptr};
  TStringGrid grid{nullptr};
  QorMuszMap map;
  ParamMap params;
  std::string error;
  const MapScreen screen{"150", "12345678", "B000001", "0000123", "Zöld", "Opel", "2026.06.15", "2030.06.15"};
};

TEST_F(FirstRegMapTest, MatchingCodesGiveTheNewVehicleKindWithQuantitiesOneToSix) {
  ASSERT_EQ(Fill(MakeVehicle(301, "NEW001", "VIN301")), 0) << error;
  EXPECT_EQ(map.GetCertificateKind(), "00000000000000000000013");
  EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MIN"), "800");
  EXPECT_EQ(Value("GY_ALAPJARATI_FORDULATSZAM_MAX"), "1000");
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,6");
  // The middle of the limits as the measured value, both evaluations "passed".
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,40");
  EXPECT_EQ(Value("N_ALAPJARATI_CO_EID"), Id(1));
  EXPECT_FALSE(Has("GY_LESZABALYOZAS_MAX"));
  // The manufacturer stands as the type as well.
  EXPECT_EQ(Value("TIPUS"), "Opel");
  EXPECT_EQ(Value("GYARTMANY"), "Opel");
  EXPECT_EQ(Value("ELSO_FORG_HELYEZES"), "2005.03.14");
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

TEST_F(FirstRegMapTest, NoKindForTheVehicleFailsWithItsMessage) {
  Gepjarmu v = MakeVehicle(302, "NEW002", "VIN302");
  SetHostText(v.KVO_ID, Id(99));
  EXPECT_NE(Fill(v), 0);
  EXPECT_TRUE(params.empty());
  ASSERT_FALSE(driver.Boxes().empty());
  EXPECT_EQ(driver.Boxes().back().text, "Nem határozható meg, hogy a jármű milyen tanúsítvány csoportba tartozik!");
}

TEST(FirstRegistrationDateTest, CutsTheNumberIntoItsParts) {
  EXPECT_EQ(elsoforg::FirstRegistrationDate(20050314), "2005.03.14");
  EXPECT_EQ(elsoforg::FirstRegistrationDate(0), "0..");
  EXPECT_EQ(elsoforg::FirstRegistrationDate(200503), "2005.03.");
}

}  // namespace
