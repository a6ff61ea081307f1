/*
 * Checks the first-registration data module from single conversions up to a complete save. The
 * early tests turn typed factory limits into fields of the host's record and into names of the
 * certificate's map, and try the rule that allows save and print. The later ones drive the window
 * on seeded databases: a job is started, picking a log reserves a sheet by locking its certificate
 * row, the grid is filled, and then Save runs. The save tests take a snapshot of the tables
 * beforehand and compare it afterwards, so both the rows written and the absence of leftovers can
 * be asserted. Hooks, injected faults and a set clock steer the save into its failures and special
 * moments.
 */
#include "firstreg/dm_ElsoForg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ModelFixture.h"
#include "testsupport/ClockChanges.h"

namespace {

using elsoforg::ActionInputs;
using elsoforg::SaveAndPrintAllowed;

// No case expects -7 as a converted value, so a field still holding it was not written. A plain 0
// could not show this, because clearing a field also gives 0.
constexpr double kUnset = -7.0;

// A host record whose fields hold markers, so that an untouched field shows.
HostMeasurementValues MarkedValues() {
  HostMeasurementValues v{};
  v.low4 = v.high8 = v.aLow106 = v.aHigh110 = v.bLow130 = v.bHigh134 = -7;
  v.aLow74 = v.aHigh82 = v.aValue98 = v.aValue122 = v.aLow184 = v.aHigh192 = kUnset;
  v.bValue146 = v.bValue174 = kUnset;
  return v;
}

// Rows differ in what a missing dash means: petrol row 1 with "800" ends as 0 and 0, petrol row 6
// with "1,2" takes the whole text as upper limit and 0 as lower, and diesel row 1 leaves both
// fields alone.
TEST(StoreHostValueTest, EachRowStoresItsFields) {
  // Only the comma counts as decimal sign: "1.5" loses its point and is stored as 15. Letters and
  // blanks drop out likewise, so "ab 8 00-1 000 /min" is read as 800 and 1000.
  const struct {
    bool petrol;
    int row;
    const char* text;
    // Pointers to members name the fields a row must fill; a null pointer means that field is not
    // checked in the case.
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
    // StoreHostValue writes through this pointer, so each case hands over a freshly marked record
    // and nothing carries over from the case before.
    dm.hostValues = &v;
    dm.StoreHostValue(c.row, c.text, c.petrol);
    if (c.intLow) {
      EXPECT_EQ(v.*c.intLow, c.low);
      EXPECT_EQ(v.*c.intHigh, c.high);
    }
    if (c.realLow) {
      EXPECT_DOUBLE_EQ(v.*c.realLow, c.rlow);
    }
    // Tested apart from the lower field, since rows with a single value fill only one field and
    // leave this pointer null.
    if (c.realHigh) {
      EXPECT_DOUBLE_EQ(v.*c.realHigh, c.rhigh);
    }
  }
}

// The petrol grid ends at row 6 and the diesel grid at row 3, so petrol row 7 and diesel row 4 are
// the first rows beyond each.
TEST(StoreHostValueTest, OtherRowsAndNoRecordStoreNothing) {
  TdmElsoForg dm(nullptr);
  dm.StoreHostValue(1, "800-1000", true);  // no record: nothing to write, no crash
  HostMeasurementValues v = MarkedValues();
  const HostMeasurementValues before = v;
  dm.hostValues = &v;
  dm.StoreHostValue(7, "800-1000", true);
  dm.StoreHostValue(4, "800-1000", false);
  // Comparing the whole record also catches a write to a field that no row of the table above
  // names.
  EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
}

// The text "abc" fails to convert; the two calls after it must still store their numbers, the last
// one into the very field that was refused before.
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
  // The reading is padded with blanks on the left, as a masked edit may hold it, and still counts
  // as filled in.
  const ActionInputs full{"Kiss Anna", "Nagy Béla", "B000001", "0000123", "12345678", "     150", "Zöld"};
  // After the inputs come whether the grid is complete, whether it is empty, and the id of the
  // rating. A complete grid passes with any rating tried, even "", while an empty one passes only
  // with the rating ending in 3.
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
    // A fresh copy per round keeps the other six inputs filled, so a refusal can come only from
    // the blanked one.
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
    // Loading the kind needs the seeded model of the base set-up, and the limits can be stored
    // only under names the loaded kind has.
    ASSERT_EQ(Load(modelfixture::kFirstRegKind), 0) << error;
    grid.SetColCount(2);
    // Smaller than the window's grid, because these tests type into cell (1, 1) only.
    grid.SetRowCount(3);
    dm.sgTechnikaiAdatok = &grid;
  }
  std::string Value(const char* name) {
    std::string v;
    map.GetDataByName(name, &v);
    return v;
  }
  // The map answers a null pointer when there is no such entry; the text "<missing>" then makes
  // the failed comparison readable and differs from an entry held empty.
  std::string Mark(const char* name) {
    const std::string* v = map.Lookup("ELLENORIZENDO", "HASHMARK", name);
    return v ? *v : "<missing>";
  }
  const std::string kGroup = "00000000000000000000010";
  TdmElsoForg dm{nullptr};
  TStringGrid grid{nullptr};
};

// The text is cut at the dash into "0,2" and "0,6", and each limit's name is marked "1" among
// those to be checked. The middle goes to the petrol and the gas name alike.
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
  // The same name passed for lower and upper limit stands for a quantity with an upper limit only:
  // the typed value is then itself the measured value, 0,60.
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MAX", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MAX"), "0,6");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,60");
  // Distinct names and no dash: no lower limit, the middle is half the text's value.
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("GY_ALAPJARATI_CO_MIN"), "");
  // With no lower limit the missing side counts as 0, so the middle is (0 + 0.6) / 2 = 0.30.
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "0,30");
}

// A name the map lacks must not stop the call: the gas name, which comes after it, still gets its
// middle.
TEST_F(FactoryLimitsTest, AMeasuredValueTheGridDoesNotShowIsSkipped) {
  grid.SetCells(1, 1, "0,2-0,6");
  dm.StoreFactoryLimits(1, 1, &map, "", "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "NINCS_ILYEN_MEZO",
                        "G_ALAPJARATI_CO", kGroup);
  EXPECT_EQ(Value("G_ALAPJARATI_CO"), "0,40");
  EXPECT_EQ(Value("N_ALAPJARATI_CO"), "");
}

}  // namespace

// --- the window on the seeded databases ---

#include "firstreg/frm_ElsoForgPrint.h"
#include "firstreg/tests/ElsoForgFixture.h"
#include "platform/vcl/Dialogs.h"
#include "schema/ECKMUSZER.h"

namespace {

using namespace elsoforgtest;
using namespace ecknaplo;

TEST_F(ElsoForgTest, AJobOffersTheFuelsLogAndTheLogBringsSheetsValidityAndTheFilledGrid) {
  // Fields not set below stay 0, which is why grid rows 4 and 5 are expected empty at the end.
  HostMeasurementValues values{};
  values.low4 = 800;
  values.high8 = 1000;
  values.aLow74 = 0.5;
  values.aHigh82 = 1.5;
  values.aValue98 = 300;
  values.aLow184 = 1;
  values.aHigh192 = 1.03;
  // No log is picked yet, so the state before and after the pick can be compared: there is no
  // reserved sheet and printing is disabled until then.
  ASSERT_EQ(StartJob(&values, ""), 0);
  EXPECT_EQ(f->lRendszam->Caption(), "ABC123");
  // 4711 is the worksheet number StartJob hands to Init; as it comes from the host, the edit is
  // read-only.
  EXPECT_EQ(Trim(f->meMunkalapszam->Text()), "4711");
  EXPECT_TRUE(f->meMunkalapszam->ReadOnly);
  EXPECT_FALSE(dm->aFindRsz->Visible());
  EXPECT_TRUE(dm->aMegsem->Visible());
  ASSERT_EQ(f->cbNaplo->Items().Count(), 1);  // the petrol log only: the car's fuel takes petrol sheets
  EXPECT_EQ(f->cbNaplo->Items()[0], kPetrolLog);
  EXPECT_FALSE(dm->aNyomtat->Enabled());

  // This one pick sets off the rest: the sheet list is filled, its first sheet reserved, the
  // validity and sticker colour set, and the grid built.
  TUser::Pick(f->cbNaplo, kPetrolLog);
  EXPECT_EQ(f->cbIgazololapSzam->Items().Count(), 5);
  EXPECT_EQ(f->cbIgazololapSzam->Text(), "B2600001");
  EXPECT_EQ(dm->reservedSheetNo, "B2600001");
  // Certificate 1001 belongs to sheet B2600001. The reservation is a record lock, so it is tested
  // from a second connection, which must be refused.
  EXPECT_FALSE(Lockable(1001));
  EXPECT_NE(f->laErv->Caption(), "__.__.__");
  EXPECT_GE(f->cbPlakettSzin->ItemIndex(), 0);

  const TStringGrid* g = f->sgTechnikaiAdatok;
  ASSERT_EQ(g->ColCount(), 2);  // no gas column for a petrol car
  // One heading row and six quantities.
  ASSERT_EQ(g->RowCount(), 7);
  EXPECT_EQ(g->Cells(1, 0), "Gyári adatok");
  EXPECT_EQ(processtest::GridColumn(g, 0),
            (std::vector<AnsiString>{"Alapjárati fordulatszám", "Alapjárati CO", "Alapjárati HC",
                                     "Emelt alapjárati fordulatszám", "Emelt alapjárati CO", "Lambda"}));
  // The host's values pre-fill the factory column; a zero leaves its cell empty.
  EXPECT_EQ(processtest::GridColumn(g, 1),
            (std::vector<AnsiString>{"800-1000", "0,5-1,5", "300", "", "", "1,0-1,03"}));
}

// The sheet's kind decides the rows, six for kind 1 and three for kind 2, and the fuel decides the
// columns: fuels 7 and 6 add the gas column as a third one.
TEST_F(ElsoForgTest, TheGridFollowsTheSheetKindAndTheFuel) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  const struct {
    int fuel, kind, columns;
    std::vector<AnsiString> names;
  } cases[] = {
      {1, 1, 2, {"Alapjárati fordulatszám", "Alapjárati CO", "Alapjárati HC", "Emelt alapjárati fordulatszám",
                 "Emelt alapjárati CO", "Lambda"}},
      {7, 1, 3, {"Alapjárati fordulatszám", "Alapjárati CO", "Alapjárati HC", "Emelt alapjárati fordulatszám",
                 "Emelt alapjárati CO", "Lambda"}},
      {2, 2, 2, {"Leszabályozási fordulatszám", "Gyorsítási idő", "Gépkocsi füstölési jellemző"}},
      {6, 2, 3, {"Leszabályozási fordulatszám", "Gyorsítási idő", "Gépkocsi füstölési jellemző"}},
  };
  for (const auto& c : cases) {
    // The fuel is changed directly in the certificate component, because the grid is rebuilt from
    // the vehicle held there.
    SetHostText(dm->tanBase->Vehicle.HA_ID, Id(c.fuel));
    dm->BuildTechnicalGrid(Id(c.kind));
    EXPECT_EQ(f->sgTechnikaiAdatok->ColCount(), c.columns) << c.fuel;
    EXPECT_EQ(processtest::GridColumn(f->sgTechnikaiAdatok, 0), c.names) << c.fuel;
    EXPECT_EQ(f->sgTechnikaiAdatok->Cells(2, 0), c.columns == 3 ? "Gázüzem" : "") << c.fuel;
  }
}

TEST_F(ElsoForgTest, EachCellGetsItsMask) {
  ASSERT_EQ(StartJob(), 0);
  // Fuel and class matter besides the cell: a gas-only car has no factory value in column 1, and
  // class 1 has no lambda row. Both get the "---" mask.
  const struct {
    int fuel, envClass, col, row;
    const char* mask;
  } cases[] = {
      {1, 6, 0, 1, ""},                       // fixed column
      {1, 6, 1, 0, ""},                       // heading
      {1, 6, 1, 1, "0000-0000;1;_"},          // rows 1, 4 and 6 keep the interval
      {1, 6, 1, 2, "0,00;1;_"},               // others the value after the dash
      {1, 6, 1, 3, "0000;1;_"},
      {1, 6, 1, 4, "0000-0000;1;_"},
      {1, 6, 1, 5, "0,00;1;_"},
      {1, 6, 1, 6, "0,000-0,000;1;_"},
      {1, 6, 2, 2, "0,00;1;_"},               // the gas column alike
      {4, 6, 1, 2, "---;1;_"},                // gas only: no factory value
      {4, 6, 2, 2, "0,00;1;_"},
      {1, 1, 1, 6, "---;1;_"},                // class 1: no lambda
      {1, 1, 1, 5, "0,00;1;_"},
  };
  for (const auto& c : cases) {
    SetHostText(dm->tanBase->Vehicle.HA_ID, Id(c.fuel));
    SetHostText(dm->tanBase->Vehicle.KVO_ID, Id(c.envClass));
    // The preset "x" proves the handler wrote the mask, even where it answers with an empty one.
    AnsiString mask = "x";
    f->sgTechnikaiAdatokGetEditMask(f->sgTechnikaiAdatok, c.col, c.row, mask);
    EXPECT_EQ(mask, c.mask) << c.fuel << "/" << c.envClass << " " << c.col << "," << c.row;
  }
}

TEST_F(ElsoForgTest, SaveAndPrintFollowsTheInputsAndTheGrid) {
  ASSERT_EQ(StartJob(), 0);
  TStringGrid* g = f->sgTechnikaiAdatok;
  // Empty and complete are two separate questions: a half-filled grid is neither, and then no
  // rating allows printing.
  EXPECT_TRUE(dm->GridIsEmpty());
  EXPECT_FALSE(dm->GridIsComplete());
  dm->UpdateActionState();
  EXPECT_FALSE(dm->aNyomtat->Enabled());  // an empty grid needs the rating without values

  const char* const complete[] = {"", "800-1000", "0,5", "300", "2000-3000", "0,3", "0,97-1,03"};
  for (int r = 1; r <= 6; ++r) g->SetCells(1, r, complete[r]);
  EXPECT_TRUE(dm->GridIsComplete());
  // No UpdateActionState call stands between this edit and the check, so the edit handler itself
  // has to refresh the action.
  f->sgTechnikaiAdatokSetEditText(g, 1, 1, "800-1000");
  EXPECT_TRUE(dm->aNyomtat->Enabled());

  // Each case replaces one cell of an otherwise complete grid. Equal limits such as 800-800 are
  // accepted, while 1000-800, with the lower one above the upper, is not.
  const struct {
    int row;
    const char* text;
    bool complete;
  } cells[] = {{1, "1000-800", false}, {1, "800-800", true}, {1, "  ", false}, {3, "", false}, {6, "1,03-0,97", false},
                 {6, "0,99-0,98", true}};  // "," is no decimal point here: 0 <= 0
  for (const auto& c : cells) {
    g->SetCells(1, c.row, c.text);
    EXPECT_EQ(dm->GridIsComplete(), c.complete) << c.row << " " << c.text;
    // Puts the good text back, so the next case differs from a complete grid in its own cell only.
    g->SetCells(1, c.row, complete[c.row]);
  }
  // A gas-only car's factory column is not required.
  SetHostText(dm->tanBase->Vehicle.HA_ID, Id(4));
  // The blank cell in row 3 would make a petrol car's grid incomplete, as the table above shows;
  // fuel 4 makes the difference here.
  g->SetCells(1, 3, "");
  EXPECT_TRUE(dm->GridIsComplete());
  SetHostText(dm->tanBase->Vehicle.HA_ID, Id(1));
  g->SetCells(1, 3, "300");

  // Every input counts.
  TUser::Type(f->meKMOraallas, "");
  f->meKMOraallas->SetText("");
  dm->UpdateActionState();
  EXPECT_FALSE(dm->aNyomtat->Enabled());
  f->meKMOraallas->SetText("150");
  dm->UpdateActionState();
  EXPECT_TRUE(dm->aNyomtat->Enabled());

  // An empty grid with the rating that needs no values.
  for (int r = 1; r <= 6; ++r) g->SetCells(1, r, "");
  // Index 2, the third rating, is the one that allows saving without any measured value, so the
  // empty grid no longer blocks the action.
  f->cbFelulvizsgalatMinositese->SetItemIndex(2);
  dm->UpdateActionState();
  EXPECT_TRUE(dm->aNyomtat->Enabled());
}

TEST_F(ElsoForgTest, ValidationStopsAtTheFirstMalformedRow) {
  ASSERT_EQ(StartJob(), 0);
  TStringGrid* g = f->sgTechnikaiAdatok;
  // An untouched grid is well formed: blank rows pass and no message appears.
  EXPECT_TRUE(dm->ValidateGrid());
  EXPECT_EQ(InfoWindows(), 0);
  // A dash needs a number on both sides; with either one missing the message names the quantity of
  // that row.
  const struct {
    int row;
    const char* text;
    const char* message;
  } cases[] = {
      {1, " - ", "A gyári intervallum rosszul van megadva! ( Alapjárati fordulatszám )"},
      {2, "-", "A gyári intervallum rosszul van megadva! ( Alapjárati CO )"},
      {1, "1000-", "A gyári intervallum rosszul van megadva! ( Alapjárati fordulatszám )"},
  };
  for (const auto& c : cases) {
    g->SetCells(1, c.row, c.text);
    const int shown = InfoWindows();
    EXPECT_FALSE(dm->ValidateGrid()) << c.text;
    // Exactly one more window: the check stops at the bad row and does not go on reporting.
    EXPECT_EQ(InfoWindows(), shown + 1) << c.text;
    EXPECT_EQ(LastInfo(), c.message) << c.text;
    // The cell is emptied again, otherwise the next case would stop at this row if it comes first.
    g->SetCells(1, c.row, "");
  }
  // The second argument is the check's result: 0 passes, and the unknown 99 is refused with an
  // empty text.
  EXPECT_FALSE(dm->ShowCheckMessage(dm->techRows[0], 99, 600, 300));
  EXPECT_EQ(LastInfo(), "");
  EXPECT_TRUE(dm->ShowCheckMessage(dm->techRows[0], 0, 600, 300));
}

TEST_F(ElsoForgTest, AHeldSheetAsksRetryOrCancelAndCancelReleasesTheSheet) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  const int other = qordb::Connect();
  const int recNo = DbHandler::RecNoOfId(Id(1001));
  // The lock is taken on a connection of its own, so to the window it looks like another workplace
  // holding the sheet.
  ASSERT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, recNo), 0);
  // The answer is queued before the pick, because the box appears while the pick is still running.
  driver.Answer(IDCANCEL);
  TUser::Pick(f->cbNaplo, kPetrolLog);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Foglalt igazolólap!");
  EXPECT_EQ(f->cbIgazololapSzam->ItemIndex(), -1);
  EXPECT_EQ(dm->reservedSheetNo, "");
  // Sheet 1 is let go before the second half, which reserves another sheet by picking it directly
  // in the sheet list.
  ASSERT_EQ(QdbUnlockRecord(other, kDbNumber, REC_Tanusitvany, recNo), 0);
  qordb::Disconnect(other);

  TUser::Pick(f->cbIgazololapSzam, "B2600002");
  EXPECT_EQ(dm->reservedSheetNo, "B2600002");
  EXPECT_FALSE(Lockable(1002));
  // Cancelling has to clear the remembered number and also drop the record lock; the second
  // connection can tell the latter.
  dm->aMegsem->Execute();
  EXPECT_EQ(dm->reservedSheetNo, "");
  EXPECT_TRUE(Lockable(1002));
}

// --- save ---

using Descriptor = ECKRAKT::KESZLET_LEIRO;
using StockLink = ECKRAKT::TANUS_KESZLEI;

// Brings a job to the point where Save can succeed: staff, log and sheet chosen and the grid
// typed. Derived tests then spoil one condition or inspect what the save wrote.
class ElsoForgSaveTest : public ElsoForgTest {
 protected:
  void SetUp() override {
    ElsoForgTest::SetUp();
    // These differ from the 800 and 1000 typed below, so a save that writes the typed limits back
    // to the host's record shows, and so does a failed one that should not.
    values.low4 = 1;
    values.high8 = 2;
    ASSERT_EQ(StartJob(&values), 0);
    // Stands in for the host's part of the save. It notes which certificate it was called for and
    // answers hostAnswer, where any value but 0 is a refusal.
    dm->jobSaveHook = [this](const Tanusitvany* certificate) {
      linked.push_back(HostText(certificate->TAN_ID));
      return hostAnswer;
    };
    // Row 5 left blank: stored as "---".
    const char* const cells[] = {"", "800-1000", "0,5", "300", "2000-3000", "", "0,97-1,03"};
    // The host's values pre-filled row 1 with its limits 1 and 2; typing over them makes grid and
    // host record differ.
    for (int r = 1; r <= 6; ++r) f->sgTechnikaiAdatok->SetCells(1, r, cells[r]);
    ASSERT_EQ(dm->reservedSheetNo, "B2600001");
    // Taken last, so everything the set-up itself changed is already in it and only the save can
    // make a difference.
    before = Snapshot();
  }
  // Row counts of the tables the save adds to, plus the raw bytes of the certificate row, which is
  // updated in place and would not show in a count.
  struct Counts {
    size_t results, descriptors, stockLinks, movements, invoices, blobs;
    std::string certificate;  // the sheet's certificate row as stored
    bool operator==(const Counts&) const = default;
  };
  Counts Snapshot() {
    const int log = kDbNumber, stock = ECKRAKT::kDbNumber;
    Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(1001));
    // A handler of its own on the same connection, so reading the snapshot does not go through the
    // state of the shared one.
    DbHandler probe(shared->Db->GetHandle());
    EXPECT_EQ(probe.FindRec(log, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
    return {Rows<Meresi_eredmeny>(log, REC_Meresi_eredmeny).size(),
            Rows<Descriptor>(stock, ECKRAKT::REC_KESZLET_LEIRO).size(),
            Rows<StockLink>(stock, ECKRAKT::REC_TANUS_KESZLEI).size(),
            Rows<ECKRAKT::MOZGAS>(stock, ECKRAKT::REC_MOZGAS).size(),
            Rows<SZAMLA_FEJ>(log, REC_SZAMLA_FEJ).size(),
            Rows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER).size(),
            std::string(reinterpret_cast<const char*>(&t), sizeof t)};
  }
  // The green sticker batch's quantity.
  void SetStickers(double quantity) {
    // The batch is read first and written back with only the quantity changed, since Replace
    // stores the whole record.
    Descriptor d{};
    SetHostText(d.KEL_ID, Id(111));
    ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, d, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
    d.KEL_MENNYI = quantity;
    Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, d);
  }

  HostMeasurementValues values{};
  std::vector<AnsiString> linked;
  int hostAnswer = 0;
  Counts before{};
};

TEST_F(ElsoForgSaveTest, TheSaveWritesTheCertificateMovesStockInvoicesLinksArchivesAndWritesBack) {
  ASSERT_EQ(dm->Save(), 0) << LastInfo();
  EXPECT_EQ(InfoWindows(), 0);
  const Counts after = Snapshot();
  // Six grid rows with two results each make 12, even though this grid shows no gas column.
  EXPECT_EQ(after.results, before.results + 12);  // a factory and a gas row per grid row
  // One new stock descriptor for the sheet and one for the sticker, and below likewise one link
  // each.
  EXPECT_EQ(after.descriptors, before.descriptors + 2);
  EXPECT_EQ(after.stockLinks, before.stockLinks + 2);
  EXPECT_GT(after.movements, before.movements);
  EXPECT_EQ(after.invoices, before.invoices + 1);
  EXPECT_EQ(after.blobs, before.blobs + 1);
  // The list has a single element, so the host was called once only, and with the certificate of
  // the reserved sheet.
  EXPECT_EQ(linked, std::vector<AnsiString>{Id(1001)});

  Tanusitvany t{};
  SetHostText(t.TAN_ID, Id(1001));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  EXPECT_EQ(t.TAN_ELSOFORG, 1);
  EXPECT_STREQ(t.TAN_ALVAZSZAM, "WOL000001");
  EXPECT_EQ(HostText(t.NAP_ID), Id(101));
  EXPECT_EQ(HostText(t.MIN_ID), Id(1));
  EXPECT_EQ(t.TAN_MUNKALAPSZAM, 4711);

  // The sheet and the sticker now stand in store 5, linked to the certificate.
  std::vector<std::string> stores;
  for (const StockLink& link : Rows<StockLink>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI)) {
    // Links of other certificates in the seeded data are passed over.
    if (HostText(link.TAN_ID) != Id(1001)) continue;
    Descriptor d{};
    SetHostText(d.KEL_ID, HostText(link.KEL_ID));
    // Descriptors with quantity 0 are left out, so what remains is where the goods are now and not
    // where they came from.
    if (shared->Db->FindRec(ECKRAKT::kDbNumber, d, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID) == 0 &&
        d.KEL_MENNYI != 0)
      stores.push_back(HostText(d.CIK_ID) + "@" + HostText(d.RAK_ID));
  }
  // Sorted because the order in which the links were stored is no part of what is tested.
  std::sort(stores.begin(), stores.end());
  // Each text reads article@store: articles 1 and 3, both in store 5.
  EXPECT_EQ(stores, (std::vector<std::string>{Id(1) + "@" + Id(5), Id(3) + "@" + Id(5)}));

  // Blank factory cells are stored as "---", gas rows of a two-column grid as "---".
  std::vector<std::string> factory, gas;
  // MEE_GAZ tells a gas result from a factory one. Within each list the stored order must follow
  // the grid rows.
  for (const Meresi_eredmeny& m : Rows<Meresi_eredmeny>(kDbNumber, REC_Meresi_eredmeny))
    if (HostText(m.TAN_ID) == Id(1001)) (m.MEE_GAZ ? gas : factory).push_back(HostText(m.MEE_EREDMENY));
  EXPECT_EQ(factory, (std::vector<std::string>{"800-1000", "0,5", "300", "2000-3000", "---", "0,97-1,03"}));
  EXPECT_EQ(gas, std::vector<std::string>(6, "---"));

  // The typed factory values went back into the host's record.
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(values.high8, 1000);
  EXPECT_DOUBLE_EQ(values.aLow184, 0.97);
  EXPECT_EQ(values.aLow106, 2000);
  // The sheet is free again; the save cleared the edit flag.
  EXPECT_EQ(dm->reservedSheetNo, "");
  EXPECT_TRUE(Lockable(1001));
  EXPECT_FALSE(shared->Editing);
  // Depth 0 means no transaction is left open on the shared handler.
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

// Each step of the save made to fail: nothing is left behind, the host's record is as it
// was, the failure is shown, and the sheet is released unless an exception ended the save.
TEST_F(ElsoForgSaveTest, AFailingStepLeavesNothingBehind) {
  // A status of -1 in a case means that any non-zero result will do; the others must match
  // exactly.
  struct Case {
    const char* name;
    std::function<void()> fail;
    int status;
    const char* last;  // the last information text ("": none shown after the step's own)
    bool released;
  };
  // The cases reach ever later steps: looking up the certificate, taking the sticker from stock,
  // the host's answer, archiving, and finally the commit itself. The database error is the one
  // that ends in an exception.
  const std::vector<Case> cases = {
      {"the sheet has no certificate row", [&] { SetHostText(dm->sheetList[0].KEL_ID, Id(999)); }, 10002,
       "Sikertelen mentés (10002)", true},
      {"no sticker in stock", [&] { SetStickers(0); }, 1, "Sikertelen mentés (1)", true},
      {"the host refuses", [&] { hostAnswer = 7; }, 7, "Sikertelen mentés (7)", true},
      {"the data map is not archived",
       [&] {
         dm->Archive = [](QorMuszMap&, elsoforg::ParamMap&, std::string* error) {
           *error = "Az archiválás nem sikerült.";
           return 5;
         };
       },
       5, "", true},
      {"a database error", [&] { qordb::SetFault("NewRec", 10010, 1); }, -1, "", false},
      {"the commit is refused", [&] { qordb::SetFault("EndTransaction", 10019, 1); }, 10019,
       "Sikertelen mentés (10019)", true},
  };
  const HostMeasurementValues untouched = values;
  // Kept because one case replaces the archiving function; it is put back after each round.
  const std::function<int(QorMuszMap&, elsoforg::ParamMap&, std::string*)> archive = dm->Archive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After a case that ended with an exception the sheet is still reserved, so it is reserved
    // anew only when the case before released it.
    if (dm->reservedSheetNo.empty()) {
      ASSERT_TRUE(dm->ReserveSheet("B2600001", nullptr));
    }
    before = Snapshot();
    // Runs after the snapshot. Emptying the sticker batch does not disturb the comparison, as the
    // snapshot counts stock descriptors and does not look at their quantities.
    c.fail();
    const int shown = InfoWindows();
    const int status = dm->Save();
    // Any fault not yet used up is removed before the test itself goes on querying the same
    // database.
    qordb::ClearFaults();
    // A refused commit ends its transaction rolled back, as any failed commit does: nothing
    // is left open at the server.
    if (c.status == 10019) {
      EXPECT_EQ(QdbEndTransaction(handle, 0), 10060);
    }
    *shared->Db = DbHandler(shared->Db->GetHandle());  // the wrapper's error state ends
    if (c.status == -1) {
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, c.status);
    }
    // A failure may be shown as an information window or as a message box, so both are counted
    // together.
    EXPECT_GT(InfoWindows() + static_cast<int>(driver.Boxes().size()), shown);
    if (*c.last) {
      EXPECT_EQ(LastInfo(), c.last);
    }
    EXPECT_EQ(Snapshot(), before);
    // The write-back to the host's record must not happen, or must be undone, even when the
    // failure comes as late as the commit.
    EXPECT_EQ(std::memcmp(&values, &untouched, sizeof values), 0);
    EXPECT_EQ(dm->reservedSheetNo.empty(), c.released);
    // The remembered number and the actual lock have to agree: released means another connection
    // can take the row.
    EXPECT_EQ(Lockable(1001), c.released);
    EXPECT_EQ(shared->Db->GetDepth(), 0);
    // Undo the case.
    hostAnswer = 0;
    linked.clear();
    dm->Archive = archive;
    // Puts the sheet's stock id and the sticker quantity back, so each failure is met by itself.
    SetHostText(dm->sheetList[0].KEL_ID, Id(101));
    SetStickers(50);
  }
  // Then a save goes through.
  if (dm->reservedSheetNo.empty()) {
    ASSERT_TRUE(dm->ReserveSheet("B2600001", nullptr));
  }
  // Shows that none of the failures left a lock, a transaction or an error state that would block
  // the next save.
  EXPECT_EQ(dm->Save(), 0) << LastInfo();
}

// These refusals come before anything is written. Unlike a failing step of the save, they keep the
// sheet reserved, so the user can correct the input and save again.
TEST_F(ElsoForgSaveTest, ARefusedCheckWritesNothingAndKeepsTheSheet) {
  // Clerk and certifier hold different rights, so putting either one in the other's place is
  // enough to be refused.
  const std::vector<std::pair<std::function<void()>, const char*>> cases = {
      {[&] { dm->tanBase->Clerk = dm->tanBase->Certifier; },
       "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!"},
      {[&] { dm->tanBase->Certifier = dm->tanBase->Clerk; },
       "A kiválasztott tanúsítványadónak nincs jogosultsága a folyamat elvégzéséhez!"},
      {[&] { f->sgTechnikaiAdatok->SetCells(1, 2, "-"); }, "A gyári intervallum rosszul van megadva! ( Alapjárati CO )"},
      {[&] { f->cbPlakettSzin->SetItemIndex(-1); }, "Nincs kiválasztva a plakett színe!"},
  };
  // The originals are copied before the first change, because each case overwrites one of them in
  // the component.
  const Dolgozo clerk = dm->tanBase->Clerk, certifier = dm->tanBase->Certifier;
  const int colour = f->cbPlakettSzin->ItemIndex();
  for (const auto& [change, message] : cases) {
    change();
    EXPECT_EQ(dm->Save(), -1) << message;
    EXPECT_EQ(LastInfo(), message);
    EXPECT_EQ(Snapshot(), before) << message;
    EXPECT_EQ(dm->reservedSheetNo, "B2600001") << message;
    dm->tanBase->Clerk = clerk;
    dm->tanBase->Certifier = certifier;
    f->sgTechnikaiAdatok->SetCells(1, 2, "0,5");
    f->cbPlakettSzin->SetItemIndex(colour);
  }
  // The host was not asked in any of the four cases.
  EXPECT_TRUE(linked.empty());
}

// A certificate saved earlier in the night, stamped with its moment, and the clock at the
// save: the clock check passes, and the certificate, its movement documents and its invoice
// carry the moment of the save.
struct ClockCase {
  const char* name;
  // Both are moments in seconds: when the earlier certificate was created, and what the clock
  // shows at the save.
  int32_t earlier, now;
};
// Lets the test framework print the case by its name in a failure.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ElsoForgClockTest : public ElsoForgSaveTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ElsoForgClockTest, TheSaveAfterAnEarlierCertificateCarriesItsMomentEverywhere) {
  const ClockCase& c = GetParam();
  Tanusitvany earlier{};
  SetHostText(earlier.TAN_ID, Id(3001));
  // Only the id and the creation moment are filled; it is this moment that the clock check of the
  // save has to accept.
  earlier.TAN_LETREHOZAS = c.earlier;
  Insert(kDbNumber, REC_Tanusitvany, earlier);
  // The job was started in the set-up, before the clock is set here, so the moments asserted below
  // can only come from the save itself.
  qordb::SetClock(c.now);
  // Counted before the save, so that the rows after this position are the ones the save added.
  const size_t movements = Rows<ECKRAKT::MOZGAS>(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS).size();
  const size_t invoices = Rows<SZAMLA_FEJ>(kDbNumber, REC_SZAMLA_FEJ).size();
  ASSERT_EQ(dm->Save(), 0) << LastInfo();
  EXPECT_EQ(InfoWindows(), 0);

  Tanusitvany t{};
  SetHostText(t.TAN_ID, Id(1001));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  EXPECT_EQ(t.TAN_LETREHOZAS, c.now);
  const auto headers = Rows<SZAMLA_FEJ>(kDbNumber, REC_SZAMLA_FEJ);
  ASSERT_EQ(headers.size(), invoices + 1);
  // The count above has grown by exactly one, and the last header is taken as the new invoice.
  EXPECT_EQ(ectest::MomentOf(headers.back().SZF_KELT), c.now);
  const auto documents = Rows<ECKRAKT::MOZGAS>(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS);
  ASSERT_GT(documents.size(), movements);
  // Starts at the old count, so the seeded documents with their own moments are skipped.
  for (size_t i = movements; i < documents.size(); ++i) EXPECT_EQ(documents[i].MOZ_LETREHOZAS, c.now);
}

// In every pair the earlier moment lies before the later one, although in the first the wall clock
// reads 02:30 and then 02:10. A comparison of wall-clock times would refuse that save, one of
// moments does not.
INSTANTIATE_TEST_SUITE_P(
    DaylightChanges, ElsoForgClockTest,
    ::testing::Values(
        // 02:10 winter time, 40 minutes after 02:30 summer time; 02:10 summer time, 20 minutes after 01:50.
        ClockCase{"AutumnRepeatedHour", ectest::kAutumn0230Summer, ectest::kAutumn0210Winter},
        ClockCase{"AutumnFirstPass", ectest::kAutumn0210Summer - 1200, ectest::kAutumn0210Summer},
        // 03:00:00 summer time one second after 01:59:59 winter time; 01:59:59 a minute after 01:58:59.
        ClockCase{"SpringAfterTheGap", ectest::kSpring0159Winter, ectest::kSpring0300Summer},
        ClockCase{"SpringBeforeTheGap", ectest::kSpring0159Winter - 60, ectest::kSpring0159Winter}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// With the host refusing, the action has to restore the buttons, leave the window open and keep
// the user's choices for another try.
TEST_F(ElsoForgSaveTest, AFailedSaveAndPrintGivesTheActionsBackAndKeepsTheWindow) {
  hostAnswer = 7;
  // The set-up leaves row 5 blank. That does for calling Save directly, but the action is enabled
  // only for a complete grid.
  f->sgTechnikaiAdatok->SetCells(1, 5, "0,3");  // the grid complete: the action's update lets it run
  // Enabled by hand, so that the check below shows this state being given back after the run.
  dm->aMegsem->SetEnabled(true);
  dm->aNyomtat->Execute();
  // Proves that the save really ran up to the host's answer and was not stopped by an earlier
  // check.
  EXPECT_EQ(linked.size(), 1u);
  EXPECT_TRUE(dm->aNyomtat->Enabled());
  EXPECT_TRUE(dm->aMegsem->Enabled());
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(f->cbNaplo->Text(), kPetrolLog);
}

}  // namespace

namespace {

using namespace elsoforgtest;

// The certificate is committed and its print fails (no print form): the failure is shown,
// the actions get their states back, and the window still closes empty.
TEST_F(ElsoForgTest, APrintFailingAfterTheCommitKeepsTheCertificateAndClosesTheWindow) {
  ASSERT_EQ(StartJob(), 0);
  const char* const cells[] = {"", "800-1000", "0,5", "300", "2000-3000", "0,3", "0,97-1,03"};
  for (int r = 1; r <= 6; ++r) f->sgTechnikaiAdatok->SetCells(1, r, cells[r]);
  // The missing form is what makes the print fail, so the test is meaningful only while this
  // global is null.
  ASSERT_EQ(frmElsoForgPrint, nullptr);
  dm->aMegsem->SetEnabled(true);
  dm->aNyomtat->Execute();
  ASSERT_FALSE(driver.Boxes().empty());
  // Position 0 means the caption begins with this text; whatever follows it is left open.
  EXPECT_EQ(driver.Boxes().back().caption.find("Tanúsítvány nyomtatás"), 0u);
  EXPECT_TRUE(dm->aMegsem->Enabled());
  // The window closes with mrOk in spite of the failed print, because the certificate is already
  // committed and must not be saved a second time.
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(f->cbNaplo->Items().Count(), 0);  // emptied for the next job
  Tanusitvany t{};
  SetHostText(t.TAN_ID, Id(1001));
  ASSERT_EQ(shared->Db->FindRec(ecknaplo::kDbNumber, t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
  // Read back from the database: the first-registration mark is stored, so the print failure did
  // not undo the save.
  EXPECT_EQ(t.TAN_ELSOFORG, 1);
}

}  // namespace
