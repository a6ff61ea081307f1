#include "firstreg/dm_ElsoForg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ModelFixture.h"

namespace {

using elsoforg::ActionInputs;
using elsoforg::SaveAndPrintAllowed;

constexpr double kUnset = -7.0;

// A host record whose fields hold markers, so that an untouched field shows.
HostMeasurementValues MarkedValues() {
  HostMeasurementValues v{};
  v.low4 = v.high8 = v.aLow106 = v.aHigh110 = v.bLow130 = v.bHigh134 = -7;
  v.aLow74 = v.aHigh82 = v.aValue98 = v.aValue122 = v.aLow184 = v.aHigh192 = kUnset;
  v.bValue146 = v.bValue174 = kUnset;
  return v;
}

TEST(StoreHostValueTest, EachRowStoresItsFields) {
  const struct {
    bool petrol;
    int row;
    const char* text;
    int32_t HostMeasurementValues::* intLow;
    int32_t HostMeasurementValues::* intHigh;
    int32_t low, high;
    double HostMeasurementValues::* realLow;
    double HostMeasurementValues::* realHigh;
    double rlow, rhigh;
  } cases[] = {
      // Whole-number intervals; petrol rows 1 and 4 start from 0.
      {true, 1, "800-1000", &HostMeasurementValues::low4, &HostMeasurementValues::high8, 800, 1000, nullptr, nullptr, 0, 0},
      {true, 1, "800", &HostMeasurementValues::low4, &HostMeasurementValues::high8, 0, 0, nullptr, nullptr, 0, 0},
      {true, 1, "800-", &HostMeasurementValues::low4, &HostMeasurementValues::high8, 800, 0, nullptr, nullptr, 0, 0},
      {true, 1, "ab 8 00-1 000 /min", &HostMeasurementValues::low4, &HostMeasurementValues::high8, 800, 1000, nullptr, nullptr, 0, 0},
      {true, 4, "2500-3000", &HostMeasurementValues::aLow106, &HostMeasurementValues::aHigh110, 2500, 3000, nullptr, nullptr, 0, 0},
      {true, 4, "x", &HostMeasurementValues::aLow106, &HostMeasurementValues::aHigh110, 0, 0, nullptr, nullptr, 0, 0},
      {false, 1, "700-900", &HostMeasurementValues::bLow130, &HostMeasurementValues::bHigh134, 700, 900, nullptr, nullptr, 0, 0},
      // Diesel row 1 does not clear first: no dash leaves both as they were.
      {false, 1, "700", &HostMeasurementValues::bLow130, &HostMeasurementValues::bHigh134, -7, -7, nullptr, nullptr, 0, 0},
      // Decimal fields.
      {true, 6, "0,5-1,2", nullptr, nullptr, 0, 0, &HostMeasurementValues::aLow184, &HostMeasurementValues::aHigh192,
       0.5, 1.2},
      {true, 6, "1,2", nullptr, nullptr, 0, 0, &HostMeasurementValues::aLow184, &HostMeasurementValues::aHigh192, 0,
       1.2},
      {true, 2, "0,97-1,03", nullptr, nullptr, 0, 0, &HostMeasurementValues::aLow74, &HostMeasurementValues::aHigh82,
       0.97, 1.03},
      {true, 3, "1.5", nullptr, nullptr, 0, 0, &HostMeasurementValues::aValue98, nullptr, 15, 0},
      {true, 3, "0,3-0,5", nullptr, nullptr, 0, 0, &HostMeasurementValues::aValue98, nullptr, 0.3, 0},
      {true, 5, "0,2", nullptr, nullptr, 0, 0, &HostMeasurementValues::aValue122, nullptr, 0.2, 0},
      {false, 2, "2,5", nullptr, nullptr, 0, 0, &HostMeasurementValues::bValue146, nullptr, 2.5, 0},
      // A conversion error leaves the field as it was.
      {false, 2, "2,5-3", nullptr, nullptr, 0, 0, &HostMeasurementValues::bValue146, nullptr, kUnset, 0},
      {false, 2, "", nullptr, nullptr, 0, 0, &HostMeasurementValues::bValue146, nullptr, kUnset, 0},
      {false, 3, "1,7", nullptr, nullptr, 0, 0, &HostMeasurementValues::bValue174, nullptr, 1.7, 0},
  };
  TdmElsoForg dm(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.petrol ? "petrol " : "diesel ") + std::to_string(c.row) + " " + c.text);
    HostMeasurementValues v = MarkedValues();
    dm.hostValues = &v;
    dm.StoreHostValue(c.row, c.text, c.petrol);
    if (c.intLow) {
      EXPECT_EQ(v.*c.intLow, c.low);
      EXPECT_EQ(v.*c.intHigh, c.high);
    }
    if (c.realLow) {
      EXPECT_DOUBLE_EQ(v.*c.realLow, c.rlow);
    }
    if (c.realHigh) {
      EXPECT_DOUBLE_EQ(v.*c.realHigh, c.rhigh);
    }
  }
}

TEST(StoreHostValueTest, OtherRowsAndNoRecordStoreNothing) {
  TdmElsoForg dm(nullptr);
  dm.StoreHostValue(1, "800-1000", true);  // no record: nothing to write, no crash
  HostMeasurementValues v = MarkedValues();
  const HostMeasurementValues before = v;
  dm.hostValues = &v;
  dm.StoreHostValue(7, "800-1000", true);
  dm.StoreHostValue(4, "800-1000", false);
  EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
}

TEST(StoreHostValueTest, AConversionErrorDoesNotBreakLaterConversions) {
  TdmElsoForg dm(nullptr);
  HostMeasurementValues v = MarkedValues();
  dm.hostValues = &v;
  dm.StoreHostValue(2, "abc", false);
  dm.StoreHostValue(6, "0,5-1,2", true);
  dm.StoreHostValue(2, "3,25", false);
  EXPECT_DOUBLE_EQ(v.aLow184, 0.5);
  EXPECT_DOUBLE_EQ(v.aHigh192, 1.2);
  EXPECT_DOUBLE_EQ(v.bValue146, 3.25);
}

TEST(SaveAndPrintTest, EveryInputAndTheGridRuleDecide) {
  const ActionInputs full{"Kiss Anna", "Nagy Béla", "B000001", "0000123", "12345678", "     150", "Zöld"};
  const AnsiString noValues = "00000000000000000000003", other = "00000000000000000000001";
  EXPECT_TRUE(SaveAndPrintAllowed(full, true, false, other));
  EXPECT_TRUE(SaveAndPrintAllowed(full, true, false, ""));
  EXPECT_TRUE(SaveAndPrintAllowed(full, false, true, noValues));
  EXPECT_FALSE(SaveAndPrintAllowed(full, false, true, other));
  EXPECT_FALSE(SaveAndPrintAllowed(full, false, false, noValues));  // half-filled grid
  // Each input alone left blank (an untouched masked edit holds blanks) refuses.
  AnsiString ActionInputs::* fields[] = {&ActionInputs::clerk,       &ActionInputs::certifier, &ActionInputs::log,
                                         &ActionInputs::sheet,       &ActionInputs::worksheetNo,
                                         &ActionInputs::kmReading,   &ActionInputs::colour};
  for (auto field : fields) {
    ActionInputs in = full;
    in.*field = "        ";
    EXPECT_FALSE(SaveAndPrintAllowed(in, true, false, other));
  }
}

// The factory limits into the first-registration kind's map.
class FactoryLimitsTest : public modelfixture::SeededModel {
 protected:
  void SetUp() override {
    SeededModel::SetUp();
    ASSERT_EQ(Load(modelfixture::kFirstRegKind), 0) << error;
    grid.SetColCount(2);
    grid.SetRowCount(3);
    dm.sgTechnikaiAdatok = &grid;
  }
  std::string Value(const char* name) {
    std::string v;
    map.GetDataByName(name, &v);
    return v;
  }
  std::string Mark(const char* name) {
    const std::string* v = map.Lookup("ELLENORIZENDO", "HASHMARK", name);
    return v ? *v : "<missing>";
  }
  const std::string kGroup = "00000000000000000000010";
  TdmElsoForg dm{nullptr};
  TStringGrid grid{nullptr};
};

TEST_F(FactoryLimitsTest, LimitsAreStoredAndMarkedAndTheMiddleIsTheMeasuredValue) {
  grid.SetCells(1, 1, "0,2-0,6");
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MIN"), "0,2");
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,6");
  EXPECT_EQ(Mark("GY_ALAPJARATI_CO_MIN"), "1");
  EXPECT_EQ(Mark("GY_ALAPJARATI_CO_MAX"), "1");
  // The middle 0.400 laid into the cell's comma mask.
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,40");
  EXPECT_EQ(Value("G_ALAPJARATI_CO"), "0,40");
}

TEST_F(FactoryLimitsTest, AnUpperLimitOnlyOrNoDashTakesTheWholeText) {
  grid.SetCells(1, 1, "0,6");
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MAX", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,6");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,60");
  // Distinct names and no dash: no lower limit, the middle is half the text's value.
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MIN"), "");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,30");
}

TEST_F(FactoryLimitsTest, AMeasuredValueTheGridDoesNotShowIsSkipped) {
  grid.SetCells(1, 1, "0,2-0,6");
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "NINCS_ILYEN_MEZO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("G_ALAPJARATI_CO"), "0,40");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "");
}

}  // namespace
