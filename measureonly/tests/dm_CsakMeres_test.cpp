/*
 * Drives the measurement-only window on the seeded databases and checks its labels, action states,
 * messages and stored rows. A test usually starts a job with StartJob, changes the vehicle, staff
 * or grid cells, then runs a check or an action and looks at the result. Cells written from code
 * do not stand for user input, so such tests call UpdateActionState themselves before they read an
 * action. The save tests share a fixture that leaves a complete petrol job ready, together with
 * the row counts taken before the save; a refused or failed save has to give the same counts
 * again.
 */
#include "measureonly/dm_CsakMeres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "issuing/dm_StatEc.h"
#include "issuing/frm_TanPrintView.h"
#include "measureonly/tests/CsakMeresFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"

namespace {

using namespace measuretest;
using namespace ecknaplo;

// --- set-up ---

TEST_F(CsakMeresTest, AJobShowsItsVehicleAndLocksWorksheetAndKilometres) {
  // The empty format leaves cbFormatum unpicked, so the expectations below show the window before
  // a format has set a validity date or a grid.
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  EXPECT_EQ(f->lRendszam->Caption(), "ABC123");
  EXPECT_EQ(f->lTULNeve->Caption(), "Teszt Elek");
  EXPECT_EQ(f->lHajtoanyag->Caption(), "Benzin");
  EXPECT_EQ(f->lTipusKivitel->Caption(), "Astra Classic");
  EXPECT_EQ(f->meForgHelyEv->Text(), "2005");
  EXPECT_EQ(Trim(f->meMunkalapszam->Text()), "4711");
  EXPECT_EQ(Trim(f->meKMOraallas->Text()), "123456");
  // Both numbers come from the caller of Init, so the edits are locked and taken out of the tab
  // order.
  for (QorCustomMaskEdit* e : {f->meMunkalapszam, f->meKMOraallas}) {
    EXPECT_TRUE(e->ReadOnly);
    EXPECT_FALSE(e->TabStop);
  }
  // With the worksheet edit locked, input begins at the button that searches for the clerk.
  EXPECT_EQ(form->ActiveControl(), f->BitBtn1);
  // The job brings its own vehicle, so both vehicle searches are hidden while cancelling stays
  // possible.
  EXPECT_FALSE(dm->aRendszamKereses->Visible());
  EXPECT_FALSE(dm->aAlvazszamKereses->Visible());
  EXPECT_TRUE(dm->aMegsem->Visible());
  // The flag is raised for the length of the job; a successful save lowers it again.
  EXPECT_TRUE(shared->Editing);
  EXPECT_EQ(f->cbFelulvizsgalatMinositese->Items().Count(), 3);
  EXPECT_EQ(f->cbFelulvizsgalatMinositese->Text(), "Megfelelt");
  EXPECT_EQ(f->cbFormatum->Items()[0], "Benzin-alkohol");  // sorted
  EXPECT_EQ(f->cbFormatum->ItemIndex(), -1);
  EXPECT_EQ(f->ebUgyintezo->Text(), "Szabó Péter");
  EXPECT_EQ(f->laErv->Caption(), "__.__.__");
}

TEST_F(CsakMeresTest, NumbersThatDoNotFitTheEightDigitEditsRefuseTheJob) {
  struct Case {
    int worksheet, odometer;
    const char* named;
  };
  // The first number has nine digits. The second is shown as an unsigned 32-bit value, so -1
  // becomes 4294967295, ten digits, and is refused by the same length rule.
  for (const Case& c : {Case{123456789, 1, "munkalapszám (123456789)"}, Case{1, -1, "kilométeróra-állás (4294967295)"}}) {
    const int before = InfoWindows();
    EXPECT_NE(dm->Init(false, Id(201).c_str(), c.worksheet, c.odometer, nullptr), 0) << c.named;
    EXPECT_EQ(InfoWindows(), before + 1);
    EXPECT_NE(LastInfo().find(c.named), std::string::npos) << LastInfo();
    // A refused job leaves no worksheet number behind, even in the second case, where the
    // worksheet number 1 would have fitted.
    EXPECT_EQ(Trim(f->meMunkalapszam->Text()), "");
  }
  // 8 digits fit.
  EXPECT_EQ(dm->Init(false, Id(201).c_str(), 99999999, 99999999, nullptr), 0);
  // No Trim is needed here: eight digits fill the whole mask and leave no blanks.
  EXPECT_EQ(f->meKMOraallas->Text(), "99999999");
}

TEST_F(CsakMeresTest, AVehicleThatCannotBeLoadedRefusesTheJob) {
  // An empty id is not the same as null. Null means that no vehicle is given, as at start-up,
  // while an empty id is looked up and fails.
  EXPECT_NE(dm->Init(false, "", 1, 1, nullptr), 0);
}

// Fuel 5 frees the combo with classes 8 and 9 but not with 7, fuel 8 does so with class 9, and
// petrol stays locked even there. A free combo starts without a choice; a locked one shows the
// colour of the validity, here @2, "Sárga".
TEST_F(CsakMeresTest, TheColourIsFreeOnlyForTheGasAndHybridClasses) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  struct Case {
    int fuel, envClass;
    bool free;
  };
  for (const Case& c : {Case{5, 9, true}, Case{5, 8, true}, Case{8, 9, true}, Case{5, 7, false}, Case{1, 9, false}}) {
    SetHostText(dm->Process->Vehicle.HA_ID, Id(c.fuel));
    SetHostText(dm->Process->Vehicle.KVO_ID, Id(c.envClass));
    dm->Process->Validity.colourId = Id(2);
    dm->ShowCertificateData();
    EXPECT_EQ(f->cbPlakettSzin->Enabled(), c.free) << c.fuel << " " << c.envClass;
    EXPECT_EQ(f->cbPlakettSzin->Text(), c.free ? "" : "Sárga");
  }
  // The last case left "Sárga" selected, so an id that is not in the list has to clear the
  // selection and not merely leave the combo as it was.
  dm->Process->Validity.colourId = Id(99);
  dm->ShowCertificateData();
  EXPECT_EQ(f->cbPlakettSzin->ItemIndex(), -1);
}

// --- format step ---

TEST_F(CsakMeresTest, TheFormatSetsValidityColourChecksAndGrid) {
  ASSERT_EQ(StartJob(), 0);
  // Rule @1: 4 years, colour @1.
  EXPECT_EQ(f->cbPlakettSzin->Text(), "Zöld");
  const TDateTime today = shared->GetServerTime();
  EXPECT_EQ(f->laKelt->Caption(), FormatDateTime("yyyy.mm.dd", today));
  // The date text begins with a four-digit year, so comparing the first four characters tests the
  // four years of the rule: an issue in 2024 would be valid until 2028.
  EXPECT_EQ(f->laErv->Caption().substr(0, 4), std::to_string(std::stoi(f->laKelt->Caption().substr(0, 4)) + 4));
  EXPECT_EQ(f->lvSzemrevetelezes->Items().Count(), 4);  // the petrol sheet's checks
  EXPECT_TRUE(f->lvSzemrevetelezes->Items()[0]->Selected());
  EXPECT_EQ(f->sgTechnikaiAdatok->Cells(0, 1), "Motorhőmérséklet");
  EXPECT_EQ(f->sgTechnikaiAdatok->ColCount(), 4);

  // No rule for the diesel sheet with a petrol vehicle's codes.
  TUser::Pick(f->cbFormatum, "Dízel-gáz");
  EXPECT_EQ(LastInfo(), "Az autóadatok alapján a plakettszín és az évjárat nem meghatározható!");
  // The petrol format had already set "Zöld" and a date. Both must go, or the new format would
  // appear with the old one's validity.
  EXPECT_EQ(f->cbPlakettSzin->ItemIndex(), -1);
  EXPECT_EQ(f->laErv->Caption(), "__.__.__");
}

// Each format lists exactly the grid rows and the checks of its sheet, whatever else the
// tables hold (measuring-mode and archived result types, detailed checks).
TEST_F(CsakMeresTest, EachFormatShowsTheRowsAndChecksOfItsSheet) {
  struct Case {
    const char* format;
    size_t rows, checks;
    const char* firstRow;
    const char* lastRow;
    const char* firstCheck;
  };
  // The petrol and diesel sheets differ in their row count and last row but share the first row
  // and the first check. The third format has neither rows nor checks and covers the empty sheet.
  const Case cases[] = {
      {"Benzines", 10, 4, "Motorhőmérséklet", "Lambda számított", "Emissziós csökkentő egységek megléte"},
      {"Dízel", 9, 4, "Motorhőmérséklet", "Szabad gyorsítás átlaga", "Emissziós csökkentő egységek megléte"},
      {"Benzin-alkohol", 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartJob(nullptr, c.format), 0) << c.format;
    TStringGrid* g = f->sgTechnikaiAdatok;
    EXPECT_EQ(dm->MeasurementTypes.size(), c.rows) << c.format;
    // The header takes one row of the grid, so an empty sheet still has a row count of 1.
    EXPECT_EQ(static_cast<size_t>(g->RowCount()), c.rows + 1) << c.format;
    EXPECT_EQ(g->Cells(0, 1), c.firstRow) << c.format;
    // For the empty sheet the index is 0, so the lookup lands on the header cell and finds the
    // grid's title.
    EXPECT_EQ(g->Cells(0, static_cast<int>(c.rows)), c.rows ? c.lastRow : "Technológiai adatok, környezetvédelmi jellemzők")
        << c.format;
    const TListItems& items = f->lvSzemrevetelezes->Items();
    ASSERT_EQ(static_cast<size_t>(items.Count()), c.checks) << c.format;
    if (c.checks) {
      EXPECT_EQ(items[0]->Caption(), c.firstCheck) << c.format;
    }
  }
  // The third check tells the two sheets apart.
  ASSERT_EQ(StartJob(nullptr, "Dízel"), 0);
  EXPECT_EQ(f->lvSzemrevetelezes->Items()[2]->Caption(), "Töltőrúd működése");
}

// A failed rating needs no grid, but the certificate needs its format: "Mentés-Nyomtatás"
// stays disabled until one is chosen.
TEST_F(CsakMeresTest, AFailedRatingPrintsOnlyWithAFormat) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  // Without a format no colour is determined, so one is set by hand; the format is then the one
  // input still missing.
  f->cbPlakettSzin->SetItemIndex(0);
  PickRating("Nem felelt meg");
  EXPECT_FALSE(dm->aNyomtat->Enabled());
  // The simulated user cannot press a disabled button and throws instead, which proves that the
  // button follows its action.
  EXPECT_THROW(TUser::Click(f->bibMent), EUserAction);
  TUser::Pick(f->cbFormatum, "Benzines");
  // Applying the format decides the colour anew, so it is set again before the states are
  // recomputed.
  f->cbPlakettSzin->SetItemIndex(0);
  dm->UpdateActionState(true);
  EXPECT_TRUE(dm->aNyomtat->Enabled());
}

// --- edit-state evaluation ---

TEST_F(CsakMeresTest, SaveAndPrintFollowTheInputsAndTheGrid) {
  // Saving is open for a grid that is wholly empty or complete; printing needs a complete grid or
  // a failed rating. An empty petrol grid therefore gives save without print, a half-filled one
  // gives neither, and the same half-filled grid with "Nem felelt meg" gives print without save.
  struct Case {
    const char* name;
    const char* format;
    int fuel;
    std::function<void(CsakMeresTest&)> fill;
    const char* rating;
    bool save, print;
  };
  // Rows 2 and 3 are left out because the petrol sheet does not require them. Rows 9 and 10 are
  // alternatives, so each case adds the one it needs.
  const auto petrolRows = [](CsakMeresTest& t) { t.FillRows({1, 4, 5, 6, 7, 8}); };
  // The diesel sheet requires rows 1 to 7 without a gap, and its alternatives are rows 8 and 9.
  const auto dieselRows = [](CsakMeresTest& t) { t.FillRows({1, 2, 3, 4, 5, 6, 7}); };
  const std::vector<Case> cases = {
      {"empty grid", "Benzines", 1, [](CsakMeresTest&) {}, "Megfelelt", true, false},
      {"rows 1-8 and 9", "Benzines", 1, [&](CsakMeresTest& t) { petrolRows(t), t.FillRows({9}); }, "Megfelelt", true,
       true},
      {"rows 1-8 and 10", "Benzines", 1, [&](CsakMeresTest& t) { petrolRows(t), t.FillRows({10}); }, "Megfelelt", true,
       true},
      {"neither 9 nor 10", "Benzines", 1, petrolRows, "Megfelelt", false, false},
      {"row 6 incomplete", "Benzines", 1,
       [](CsakMeresTest& t) {
         // Both alternatives are filled and row 6 gets its factory value, so the missing measured
         // value of row 6 is the only thing that can block the job.
         t.FillRows({1, 4, 5, 7, 8, 9, 10});
         t.FillRows({6}, false);
       },
       "Megfelelt", false, false},
      {"failed rating prints anyway", "Benzines", 1, petrolRows, "Nem felelt meg", false, true},
      {"fuel 4: gas only", "Benzines", 4, [](CsakMeresTest& t) { t.FillRows({1, 4, 5, 6, 7, 8, 9}, false); },
       "Megfelelt", true, true},
      {"fuel 5: gas cell missing", "Benzines", 5,
       [](CsakMeresTest& t) {
         // Passing false leaves the measured column empty, as is right for a gas-only vehicle,
         // where the gas cell in column 4 counts instead. Clearing that cell in row 7 makes the
         // row incomplete.
         t.FillRows({1, 4, 5, 6, 7, 8, 9}, false);
         t.f->sgTechnikaiAdatok->SetCells(4, 7, "");
       },
       "Megfelelt", false, false},
      {"diesel row 8", "Dízel", 2, [&](CsakMeresTest& t) { dieselRows(t), t.FillRows({8}); }, "Megfelelt", true, true},
      {"diesel row 9", "Dízel", 2, [&](CsakMeresTest& t) { dieselRows(t), t.FillRows({9}); }, "Megfelelt", true, true},
      {"diesel neither", "Dízel", 2, dieselRows, "Megfelelt", false, false},
      {"diesel fuel 6: gas cell belongs to row 8", "Dízel", 6,
       [&](CsakMeresTest& t) {
         // Fuel 6 needs the measured and the gas value. Row 8 without its gas cell does not count
         // as filled, and row 9 is empty and cannot take its place.
         dieselRows(t), t.FillRows({8});
         t.f->sgTechnikaiAdatok->SetCells(4, 8, "");
       },
       "Megfelelt", false, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartJob(nullptr, ""), 0);
    // The fuel has to be set before the format is picked, because the grid gets its gas column
    // when the format builds it.
    SetHostText(dm->Process->Vehicle.HA_ID, Id(c.fuel));
    TUser::Pick(f->cbFormatum, c.format);
    f->cbPlakettSzin->SetItemIndex(0);  // no validity rule for some of the fuels
    PickRating(c.rating);
    c.fill(*this);
    dm->UpdateActionState(true);
    EXPECT_EQ(dm->aMent->Enabled(), c.save) << c.name;
    EXPECT_EQ(dm->aNyomtat->Enabled(), c.print) << c.name;
  }
}

TEST_F(CsakMeresTest, AMissingInputOrMaskBlanksBlockTheSave) {
  ASSERT_EQ(StartJob(), 0);
  FillRows({1, 4, 5, 6, 7, 8, 9});
  dm->UpdateActionState(true);
  EXPECT_TRUE(dm->aNyomtat->Enabled());
  // The job locked this edit; it is opened so that the simulated user can clear and type in it.
  f->meKMOraallas->ReadOnly = false;
  TUser::Clear(f->meKMOraallas);  // only mask blanks are left
  EXPECT_FALSE(dm->aMent->Enabled());
  EXPECT_FALSE(dm->aNyomtat->Enabled());
  TUser::Type(f->meKMOraallas, "1");
  EXPECT_TRUE(dm->aNyomtat->Enabled());
  // No input event follows from emptying the record itself. ShowCertificateData has to carry the
  // change to the frame, and the action goes off without a direct call of UpdateActionState.
  dm->Process->Certifier = {};
  dm->ShowCertificateData();
  EXPECT_FALSE(dm->aNyomtat->Enabled());
}

// --- validation ---

using processtest::Cells;

// Values within their limits for every checked row of the two formats.
const std::vector<Cells> kValidPetrol = {{1, "80", "", "85"},       {4, "800-900", "", "850"}, {5, "0,10-0,30", "", "0,20"},
                                         {6, "100", "", "50"},      {7, "2000-3000", "", "2500"}, {8, "0,30", "", "0,20"}};
// Each entry is a row number followed by the factory value, the second column and the measured
// value; a fifth item, where given, is the gas value. Rows 7 to 9 are left empty here, since they
// are judged only when a value is given.
const std::vector<Cells> kValidDiesel = {{1, "80", "", "85"},  {2, "800-900", "", "850"}, {3, "4000-5000", "", "4500"},
                                         {4, "1,0", "", "0,5"}, {5, "1,00", "", "0,50"},  {6, "1,00", "", "0,50"}};

// Adds nothing to the window's fixture; it gives the limit checks a suite of their own and is the
// base of the save tests.
class LimitCheck : public CsakMeresTest {};

TEST_F(LimitCheck, TheRulesOfTheMeasurementTypes) {
  struct Case {
    const char* name;
    const char* format;
    std::vector<Cells> cells;
    bool obd;
    // Goes into the vehicle's BES_ID. With 2 or 11 the oil temperature row is skipped, so a
    // factory value of 45 passes there and fails with 5 or 9.
    int classification;
    // A date as a yyyymmdd number. The CO value 9,99 against a limit of 0,10 passes for 19690531
    // and fails one day later, for 19690601.
    int32_t firstRegistration;
    bool passes;
    const char* message;  // "" for none
    // Last and with a default, so that only the gas cases have to name a fuel.
    int fuel = 1;
  };
  // The factory value itself is checked first: 45 is refused even though 60 was measured, while 50
  // is allowed. An empty factory value gives no message of its own but holds the measured one to
  // 50, so 45 is too small.
  const char* const kOil = "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál.";
  // With the box ticked, petrol row 5 must hold OBD or EOBD in capitals, surrounding blanks
  // ignored. The text "xx" in row 6 is then not judged, and the diesel sheet ignores the box.
  const char* const kObd = "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!";
  // Each case changes a grid that would pass, so its message can come only from its own cells.
  // Checking stops at the first failing row: with 950 in row 4 and 2500 against 2000-2100 in row
  // 7, only row 4 is reported. An empty idle speed is skipped, whereas a value without a limit is
  // an error.
  const std::vector<Case> cases = {
      {"oil factory 45", "Benzines", {{1, "45", "", "60"}}, false, 5, 20050314, false, kOil},
      {"oil factory 50", "Benzines", {{1, "50", "", "60"}}, false, 5, 20050314, true, ""},
      {"oil 80-90 leads with 80", "Benzines", {{1, "80-90", "", "85"}}, false, 5, 20050314, true, ""},
      {"oil empty factory is held to 50", "Benzines", {{1, "", "", "45"}}, false, 5, 20050314, false,
       "Túl kicsi a mért érték! ( Motorhőmérséklet )"},
      {"oil skipped for classification 2", "Benzines", {{1, "45", "", "10"}}, false, 2, 20050314, true, ""},
      {"diesel oil 45", "Dízel", {{1, "45", "", "60"}}, false, 9, 20050314, false, kOil},
      {"idle speed above", "Benzines", {{4, "800-900", "", "950"}}, false, 5, 20050314, false,
       "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )"},
      {"idle speed empty is not checked", "Benzines", {{4, "800-900", "", ""}}, false, 5, 20050314, true, ""},
      {"obd in lower case", "Benzines", {{5, "", "", "obd"}}, true, 5, 20050314, false, kObd},
      {"OBD", "Benzines", {{5, "", "", "OBD"}, {6, "", "", "xx"}}, true, 5, 20050314, true, ""},
      {"EOBD with blanks", "Benzines", {{5, "", "", " EOBD "}}, true, 5, 20050314, true, ""},
      {"diesel rows with the box ticked", "Dízel", {}, true, 9, 20050314, true, ""},
      {"diesel acceleration time above", "Dízel", {{5, "1,00", "", "1,50"}}, false, 9, 20050314, false,
       "Túl nagy a mért érték! ( Gyorsítási idő )"},
      {"before June 1969 untested", "Benzines", {{5, "0,10", "", "9,99"}}, false, 5, 19690531, true, ""},
      {"from June 1969 tested", "Benzines", {{5, "0,10", "", "9,99"}}, false, 5, 19690601, false,
       "Túl nagy a mért érték! ( Alapjárati CO )"},
      {"only the first row's message", "Benzines", {{4, "800-900", "", "950"}, {7, "2000-2100", "", "2500"}}, false,
       5, 20050314, false, "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )"},
      {"no limit at all", "Benzines", {{7, "", "", "2500"}}, false, 5, 20050314, false,
       "Nincs megadva határérték! ( Emelt alapjárati fordulatszám )"},
      {"oil skipped for classification 11", "Dízel", {{1, "45", "", "10"}}, false, 11, 20050314, true, ""},
      // Row 9 of the diesel format (type 19) goes by the idle-speed rule: a maximum, and
      // only when a value is given.
      {"diesel free acceleration above", "Dízel", {{9, "100", "", "150"}}, false, 9, 20050314, false,
       "Túl nagy a mért érték! ( Szabad gyorsítás átlaga )"},
      {"diesel free acceleration empty", "Dízel", {{9, "100", "", ""}}, false, 9, 20050314, true, ""},
      // Types 17 (a letter) and 18 (a digit) compare exactly, only when a value is given.
      {"code letter differs", "Dízel", {{7, "A", "", "B"}}, false, 9, 20050314, false,
       "A mért érték nem azonos a megadott határértékkel! ( Mért abszorpciós együttható )"},
      {"code letter equal", "Dízel", {{7, "A", "", "A"}}, false, 9, 20050314, true, ""},
      {"code letter empty", "Dízel", {{7, "A", "", ""}}, false, 9, 20050314, true, ""},
      {"probe digit below is not equal", "Dízel", {{8, "2", "", "1"}}, false, 9, 20050314, false,
       "A mért érték nem azonos a megadott határértékkel! ( Alkalmazott szonda )"},
      {"probe digit equal", "Dízel", {{8, "2", "", "2"}}, false, 9, 20050314, true, ""},
      // Gas only (fuels 4 and 5): the gas cell is judged, not the measured one.
      {"gas only: gas above", "Benzines", {{4, "800-900", "", "", "950"}}, false, 5, 20050314, false,
       "A mért gáz érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )", 4},
      {"gas only: gas within", "Benzines", {{4, "800-900", "", "", "850"}}, false, 5, 20050314, true, "", 5},
      // Both (fuels 6 and 7): on the CO rows the gas value may not exceed the measured one,
      // and the gas has no lower bound there.
      {"both: gas above measured on CO", "Benzines", {{5, "0,10-0,30", "", "0,20", "0,25"}}, false, 5, 20050314,
       false, "Túl nagy a gáz érték! ( Alapjárati CO )", 7},
      {"both: gas above measured on CO single", "Benzines", {{6, "100", "", "50", "60"}}, false, 5, 20050314, false,
       "Túl nagy a gáz érték! ( Alapjárati HC )", 7},
      {"both: gas below the CO interval", "Benzines", {{5, "0,10-0,30", "", "0,20", "0,05"}}, false, 5, 20050314,
       true, "", 7},
      {"both: gas above measured elsewhere", "Benzines", {{4, "800-900", "", "850", "890"}}, false, 5, 20050314, true,
       "", 7},
      {"both: gas below elsewhere", "Benzines", {{4, "800-900", "", "850", "700"}}, false, 5, 20050314, false,
       "A mért gáz érték kisebb, mint a megadott határérték! ( Alapjárati fordulatszám )", 7},
      {"both: measured judged too", "Benzines", {{4, "800-900", "", "950", "850"}}, false, 5, 20050314, false,
       "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )", 7},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartJob(nullptr, ""), 0);
    // Set before the format is picked, since fuels 4 to 7 give the grid its fifth column.
    SetHostText(dm->Process->Vehicle.HA_ID, Id(c.fuel));
    TUser::Pick(f->cbFormatum, c.format);
    ASSERT_EQ(f->sgTechnikaiAdatok->ColCount(), c.fuel >= 4 && c.fuel <= 7 ? 5 : 4) << c.name;
    SetHostText(dm->Process->Vehicle.BES_ID, Id(c.classification));
    dm->Process->Vehicle.GJ_FORGALOMBA = c.firstRegistration;
    // The box comes before the rows because its click handler works on the grid and could change
    // cells already written.
    f->cbOBD->SetChecked(c.obd);
    // The valid rows go in first and the case's own cells after them, so the later value wins
    // where both name the same row.
    for (const Cells& cell : std::string(c.format) == "Dízel" ? kValidDiesel : kValidPetrol)
      SetRow(cell);
    for (const Cells& cell : c.cells) SetRow(cell);
    ExpectChecked([&] { return dm->CheckLimits(); }, c.passes, c.message, c.name);
  }
}

TEST_F(CsakMeresTest, TheLimitCheckNeedsAQualifyingRatingAndAFormat) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  EXPECT_FALSE(dm->CheckLimits());  // one column: no format applied
  // The refusal is silent: without a grid there is no row that a message could name.
  EXPECT_EQ(InfoWindows(), 0);
  // A failed rating needs no limits, so the check passes although the grid is still missing.
  PickRating("Nem felelt meg");
  EXPECT_TRUE(dm->CheckLimits());
  // An empty rating list: no rating id, the check passes without looking at the grid.
  f->cbFelulvizsgalatMinositese->Items().Clear();
  EXPECT_EQ(dm->SelectedRatingId(), "");
  EXPECT_TRUE(dm->CheckLimits());
}

TEST_F(LimitCheck, AnExceptionInsideTheLimitCheckFailsIt) {
  ASSERT_EQ(StartJob(), 0);
  for (const Cells& cell : kValidPetrol) SetRow(cell);
  // The check needs this item and throws without it. CheckLimits has to catch that and answer
  // false with one message, since a true would let unchecked values be saved.
  DropParameterItem(*dm->Process, 7);
  EXPECT_FALSE(dm->CheckLimits());
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Hiba");
  EXPECT_EQ(frmInfoWin->Caption(), "Tanúsítvány kiadás");
}

TEST_F(CsakMeresTest, MessagesOfTheGridCheckStatuses) {
  Meres_tipus row{};
  SetHostText(row.MTIP_NEV, "Lambda");
  // Status 0 is the only pass: the call returns true and opens no window.
  EXPECT_TRUE(MeasuredValueMessage(row, 0, 600, 300));
  EXPECT_EQ(InfoWindows(), 0);
  struct Case {
    int status;
    const char* text;
  };
  for (const Case& c : {Case{1, "A gyári intervallum rosszul van megadva! ( Lambda )"},
                        Case{12, "A gáz érték nem azonos a megadott határértékkel! ( Lambda )"},
                        Case{17, "Nincs megadva határérték! ( Lambda )"}, Case{18, ""}, Case{-1, ""}}) {
    // The marker shows that a status without a text of its own, such as 18 or -1, writes an empty
    // text and does not leave the previous message standing.
    frmInfoWin->Text->SetText("x");
    EXPECT_FALSE(MeasuredValueMessage(row, c.status, 640, 320));
    EXPECT_EQ(LastInfo(), c.text);
    EXPECT_EQ(frmInfoWin->Width, 640);
    EXPECT_FALSE(frmInfoWin->bbYes->Visible());
  }
}

TEST_F(CsakMeresTest, AQualifyingRatingNeedsEverySubjectiveCheckPassedOrNotGiven) {
  ASSERT_EQ(StartJob(), 0);
  TListItems& items = f->lvSzemrevetelezes->Items();
  // The images alternate between 2 and 1, the two states a qualifying rating accepts. Setting the
  // last of the four checks to 0 is then enough to refuse it.
  for (int i = 0; i < items.Count(); ++i) items[i]->SetSubItemImages(0, i % 2 ? 1 : 2);
  EXPECT_TRUE(dm->CheckQualifiedRating());
  items[3]->SetSubItemImages(0, 0);
  EXPECT_FALSE(dm->CheckQualifiedRating());
  EXPECT_EQ(LastInfo(),
            "Csak akkor adható megfelelő minősítés, ha a szubjektív vizsgálat teljes mértékben sikeres volt.");
  // Passing after a repair is a qualifying rating too, so the same failed check refuses it.
  PickRating("Megfelelt, javítás után");
  EXPECT_FALSE(dm->CheckQualifiedRating());
  PickRating("Nem felelt meg");
  EXPECT_TRUE(dm->CheckQualifiedRating());
  PickRating("Megfelelt");
  // An empty list holds no failed check, so the qualifying rating is accepted.
  items.Clear();
  EXPECT_TRUE(dm->CheckQualifiedRating());
}

// --- write-back into the host's record ---

TEST_F(CsakMeresTest, FactoryLimitsAreWrittenBackIntoTheHostRecord) {
  HostMeasurementValues v{};
  dm->HostValues = &v;
  // A range is split at its hyphen into two fields, here 900 and 1100.
  dm->WriteBackFactoryValue(4, "900-1100", true);
  EXPECT_EQ(v.low4, 900);
  EXPECT_EQ(v.high8, 1100);
  dm->WriteBackFactoryValue(4, "950", true);  // no range: nothing
  EXPECT_EQ(v.low4, 900);
  EXPECT_EQ(v.high8, 1100);
  // The decimal comma of the grid text has to be understood: "0,20-0,50" becomes 0.2 and 0.5.
  dm->WriteBackFactoryValue(5, "0,20-0,50", true);
  EXPECT_DOUBLE_EQ(v.aLow74, 0.2);
  EXPECT_DOUBLE_EQ(v.aHigh82, 0.5);
  // The copy gets the one expected change by hand and is then compared byte by byte, which proves
  // that row 6 touches no other field of the record.
  HostMeasurementValues before = v;
  dm->WriteBackFactoryValue(6, "2,5", true);
  EXPECT_DOUBLE_EQ(v.aValue98, 2.5);
  before.aValue98 = 2.5;
  EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
  v.aLow184 = 1;
  v.aHigh192 = 2;
  // Three hyphens stand for a missing limit and reset both bounds to zero, unlike the single
  // number above, which leaves the old range alone.
  dm->WriteBackFactoryValue(9, "---", true);
  EXPECT_EQ(v.aLow184, 0);
  EXPECT_EQ(v.aHigh192, 0);
  dm->WriteBackFactoryValue(9, "0,97-1,03", true);
  EXPECT_DOUBLE_EQ(v.aLow184, 0.97);
  EXPECT_DOUBLE_EQ(v.aHigh192, 1.03);
  dm->WriteBackFactoryValue(2, "Bosch 0 280 abc", true);
  EXPECT_STREQ(v.aText12, "Bosch 0 280 abc");
  // Blanks and the unit are dropped before the conversion, so "8 0 °C" gives 80.
  dm->WriteBackFactoryValue(1, "8 0 °C", true);
  EXPECT_EQ(v.value0, 80);
  // The other set.
  dm->WriteBackFactoryValue(3, "10-20", false);
  EXPECT_EQ(v.bLow130, 10);
  EXPECT_EQ(v.bHigh134, 20);
  dm->WriteBackFactoryValue(4, "1,5", false);
  EXPECT_DOUBLE_EQ(v.bValue138, 1.5);
  dm->WriteBackFactoryValue(7, "K", false);
  EXPECT_EQ(v.bChar182, 'K');
  dm->WriteBackFactoryValue(12, "5", false);  // no field: nothing
  // The data module does not own the record, which is a local of this test, so the pointer must
  // not outlive it.
  dm->HostValues = nullptr;
  dm->WriteBackFactoryValue(1, "70", true);  // no record: nothing, no fault
}

// The set of the host's record follows the format's sheet article, not its id: a petrol
// format whose id is not 1 pre-fills from the petrol set.
TEST_F(CsakMeresTest, APetrolFormatOtherThanIdOnePreFillsFromThePetrolSet) {
  // The rows must be moved before the job starts, because picking the format reads them to build
  // the grid.
  MovePetrolRows(3);
  HostMeasurementValues v{};
  v.value0 = 80;
  v.high8 = 750;      // petrol set: row 4; the other set: row 2
  v.bLow130 = 10;     // the other set: row 3
  v.bHigh134 = 20;
  v.bValue138 = 1.5;  // the other set: row 4
  ASSERT_EQ(StartJob(&v, "Benzin-alkohol"), 0);
  ASSERT_EQ(dm->MeasurementTypes.size(), 10u);
  // Row 4 shows "0-750": a lower bound of zero is still written when the upper one is set, while
  // rows with no value stay empty. Had the other set been used, rows 2, 3 and 4 would show its
  // values instead.
  const std::vector<AnsiString> petrolSet = {"80", "", "", "0-750", "", "", "", "", "", ""};
  EXPECT_EQ(processtest::GridColumn(f->sgTechnikaiAdatok, 1), petrolSet);
}

TEST_F(CsakMeresTest, TheValueSetOfEveryFormatFollowsItsSheetArticle) {
  const std::map<AnsiString, bool> petrol = {{"Benzines", true},        {"Dízel", false},       {"Benzin-alkohol", true},
                                             {"Benzin-gáz", true},      {"Dízel-gáz", false},   {"Dízel-hibrid", false},
                                             {"Benzin-hibrid", true},   {"Kétüzemű", true}};
  // Equal sizes and the throwing lookup below make a format added to the seed data fail here until
  // its value set is listed.
  ASSERT_EQ(dm->Formats.size(), petrol.size());
  for (const Igazololap_tipus& format : dm->Formats)
    EXPECT_EQ(tanbase::UsesPetrolValueSet(format), petrol.at(HostText(format.IGT_NEV))) << HostText(format.IGT_NEV);
}

TEST_F(CsakMeresTest, NumberToStringUsesTheConverterInTwentyBytes) {
  EXPECT_EQ(NumberToString<long>(-4711, 10, LongToText), "-4711");
  EXPECT_EQ(NumberToString<long>(255, 16, LongToText), "ff");
  // In base 2 this value needs far more than 19 digits, so the text is cut to fit the 20-byte
  // buffer with its terminator.
  EXPECT_EQ(NumberToString<long>(LONG_MIN, 2, LongToText).size(), 19u);
}

}  // namespace

// --- save ---

class SaveTest : public LimitCheck {
 protected:
  // Leaves a job that can be saved at once. The order matters: the log row is inserted first, the
  // job is then filled, and the counts are taken last, so they include that log row.
  void SetUp() override {
    LimitCheck::SetUp();
    // The station's replacement log, which the certificates of this window belong to.
    Naplo log{};
    SetHostText(log.NAP_ID, Id(201));
    SetHostText(log.NAT_ID, Id(3));
    SetHostText(log.NAA_ID, Id(1));
    SetHostText(log.NAP_SZAM, "P1401231000126");
    Insert(kDbNumber, REC_Naplo, log);
    // These differ from the 800-900 typed below, so a write-back into the record can be seen.
    values.low4 = 1;
    values.high8 = 2;
    ASSERT_EQ(StartJob(&values), 0);
    // Stands in for the host: it notes the certificate it is asked to link and returns hostAnswer.
    // That is read at the time of the call, so a test can still choose a refusal after the set-up.
    dm->SaveLink = [this](const Tanusitvany* certificate) {
      linked.push_back(HostText(certificate->TAN_ID));
      return hostAnswer;
    };
    for (const Cells& cell : kValidPetrol) SetRow(cell);
    SetRow({9, "---", "0,95-1,05", "1,000"});  // a missing factory limit
    TListItems& items = f->lvSzemrevetelezes->Items();
    // The first check gets a different state from the rest, so the saved statuses also prove their
    // order.
    for (int i = 0; i < items.Count(); ++i) items[i]->SetSubItemImages(0, i == 0 ? 2 : 1);
    dm->UpdateActionState(true);
    ASSERT_TRUE(dm->aMent->Enabled());
    before = Snapshot();
  }
  struct Counts {
    size_t certificates, results, limits, checks, logs;
    bool operator==(const Counts&) const = default;
  };
  // Counts the rows of the five tables a save could touch; the tests compare these totals and not
  // the rows themselves.
  Counts Snapshot() {
    return {Count<Tanusitvany>(REC_Tanusitvany), Count<Meresi_eredmeny>(REC_Meresi_eredmeny),
            Count<Gyari_adat>(REC_Gyari_adat), Count<Szubjektiv>(REC_Szubjektiv), Count<Naplo>(REC_Naplo)};
  }

  HostMeasurementValues values{};
  std::vector<AnsiString> linked;
  int hostAnswer = 0;
  Counts before{};
};

TEST_F(SaveTest, TheSaveWritesCertificateResultsLimitsChecksAndTheLinkInOneTransaction) {
  dm->aMent->Execute();
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_FALSE(dm->aMent->Enabled());
  EXPECT_FALSE(dm->aNyomtat->Enabled());
  EXPECT_FALSE(shared->Editing);
  const size_t n = dm->MeasurementTypes.size();
  EXPECT_EQ(n, 10u);
  // Ten measurement types give ten results, and each result has a factory and a legal limit, so 20
  // limit rows are added. The petrol sheet has four checks, and no new log is opened.
  EXPECT_EQ(Snapshot(), (Counts{before.certificates + 1, before.results + n, before.limits + 2 * n, before.checks + 4,
                                before.logs}));

  std::vector<Tanusitvany> certificates = Rows<Tanusitvany>(REC_Tanusitvany);
  ASSERT_FALSE(certificates.empty());
  const Tanusitvany& t = certificates.back();
  const AnsiString tanId = HostText(t.TAN_ID);
  // The host was asked once, and for this certificate; it also confirms that the last row read is
  // the new one.
  EXPECT_EQ(linked, std::vector<AnsiString>{tanId});
  EXPECT_EQ(HostText(t.MIN_ID), Id(1));
  EXPECT_EQ(HostText(t.PLASZ_ID), Id(1));
  EXPECT_EQ(HostText(t.NAP_ID), Id(201));
  EXPECT_EQ(t.TAN_KILOMETER, 123456);
  EXPECT_EQ(t.TAN_MUNKALAPSZAM, 4711);
  uint16_t y, m, d;
  DecodeDate(shared->GetServerTime(), y, m, d);
  // The expiry is stored as a yyyymmdd number, so dividing by 10000 leaves the year.
  EXPECT_EQ(t.TAN_ERVENYES / 10000, y + 4);

  // Results by type: measured value, then the factory and the legal limit.
  std::map<AnsiString, std::pair<AnsiString, std::vector<AnsiString>>> byType;
  // A limit row names its result but not the measurement type. This map links the two, so the
  // results have to be read before the limits.
  std::map<AnsiString, AnsiString> typeOfResult;
  for (const Meresi_eredmeny& r : Rows<Meresi_eredmeny>(REC_Meresi_eredmeny)) {
    if (HostText(r.TAN_ID) != tanId) continue;
    EXPECT_EQ(r.MEE_GAZ, 0);
    EXPECT_EQ(r.MEE_SIKERES, 1);
    byType[HostText(r.MTIP_ID)].first = HostText(r.MEE_EREDMENY);
    typeOfResult[HostText(r.MEE_ID)] = HostText(r.MTIP_ID);
  }
  // Limits of other certificates find no result in the map and are skipped. An ADF_ID of @1 marks
  // the factory limit.
  for (const Gyari_adat& a : Rows<Gyari_adat>(REC_Gyari_adat))
    if (auto it = typeOfResult.find(HostText(a.MEE_ID)); it != typeOfResult.end())
      byType[it->second].second.push_back(HostText(a.ADF_ID) == Id(1) ? "F:" + HostText(a.GYA_ERTEK)
                                                                       : "L:" + HostText(a.GYA_ERTEK));
  EXPECT_EQ(byType[Id(4)].first, "850");
  EXPECT_EQ(byType[Id(4)].second, (std::vector<AnsiString>{"F:800-900", "L:---"}));
  EXPECT_EQ(byType[Id(9)].first, "1,000");  // typed as it is
  EXPECT_EQ(byType[Id(9)].second, (std::vector<AnsiString>{"F:---", "L:---"}));
  // Row 10 was never filled, yet it is stored: the hyphens take the place of the missing value.
  EXPECT_EQ(byType[Id(10)].first, "---");
  EXPECT_EQ(byType[Id(10)].second, (std::vector<AnsiString>{"F:---", "L:---"}));

  std::vector<int32_t> statuses;
  for (const Szubjektiv& s : Rows<Szubjektiv>(REC_Szubjektiv))
    if (HostText(s.TAN_ID) == tanId) statuses.push_back(s.SUB_STATUSZ);
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[0], 2);
  EXPECT_EQ(statuses[1], 1);

  // The typed factory limits went back into the host's record.
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(values.high8, 900);
  EXPECT_DOUBLE_EQ(values.aLow74, 0.1);
  EXPECT_DOUBLE_EQ(values.aHigh82, 0.3);
  EXPECT_EQ(values.value0, 80);
}

// The save writes the factory limits back into the set of the format's sheet article: the
// petrol set for a petrol format whose id is not 1.
TEST_F(SaveTest, APetrolFormatOtherThanIdOneWritesBackThePetrolSet) {
  // The job of the set-up is replaced by a new one, so the rows are moved and the record zeroed
  // before it starts.
  MovePetrolRows(3);
  values = {};
  ASSERT_EQ(StartJob(&values, "Benzin-alkohol"), 0);
  for (const Cells& cell : kValidPetrol) SetRow(cell);
  SetRow({9, "0,97-1,03", "", "1,000"});
  f->cbPlakettSzin->SetItemIndex(0);  // no validity rule for this format
  dm->UpdateActionState(true);
  ASSERT_TRUE(dm->aNyomtat->Enabled());
  dm->aMent->Execute();
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(values.value0, 80);
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(values.high8, 900);
  EXPECT_DOUBLE_EQ(values.aLow184, 0.97);
  EXPECT_DOUBLE_EQ(values.aHigh192, 1.03);
  EXPECT_EQ(values.bLow130, 0);  // the other set stays untouched
  EXPECT_DOUBLE_EQ(values.bValue138, 0);
  EXPECT_DOUBLE_EQ(values.bValue146, 0);
}

TEST_F(SaveTest, AHostThatRefusesRollsEverythingBackAndTheWindowStaysOpen) {
  hostAnswer = 7;
  const HostMeasurementValues untouched = values;
  dm->aMent->Execute();
  // The host is asked inside the transaction, after the inserts, so its refusal can still undo
  // them.
  EXPECT_EQ(linked.size(), 1u);
  EXPECT_EQ(Snapshot(), before);
  // The host's own answer, 7, appears in the message.
  EXPECT_EQ(LastInfo(), "Sikertelen mentés (7)");
  EXPECT_EQ(frmInfoWin->Caption(), "Csak mérés");
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_TRUE(dm->aMent->Enabled());
  EXPECT_TRUE(dm->aNyomtat->Enabled());
  // The factory limits reach the host's record only with a committed save; after a refusal not one
  // byte may differ.
  EXPECT_EQ(std::memcmp(&values, &untouched, sizeof values), 0);
}

TEST_F(SaveTest, InsideATransactionOfTheHostTheModuleDoesNotCommit) {
  ASSERT_EQ(QdbBeginTransaction(handle, "host", 0, nullptr), 0);
  EXPECT_EQ(dm->SaveMeasurement(), 0);
  EXPECT_EQ(Snapshot().certificates, before.certificates + 1);  // seen inside the host's transaction
  // Ending with 0 drops the host's transaction and the certificate with it. Had the module
  // committed by itself, the row would still be there.
  ASSERT_EQ(QdbEndTransaction(handle, 0), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveTest, AClerkWhoIsNoClerkStopsTheSaveBeforeAnythingIsWritten) {
  // The certifier lacks the clerk's right, so the save stops before the host is asked or a row is
  // written.
  dm->Process->Clerk = dm->Process->Certifier;
  EXPECT_EQ(dm->SaveMeasurement(), -1);
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_EQ(LastInfo(), "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!");
  EXPECT_TRUE(linked.empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveTest, AFailingInsertRollsBackAndIsReportedAsAFailure) {
  // Makes an insert fail in the middle of the save. The link is then never reached, and the rows
  // already written are rolled back with a single message.
  qordb::SetFault("NewRec", 10019, 1);
  EXPECT_NE(dm->SaveMeasurement(), 0);
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_TRUE(linked.empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveTest, SaveAndPrintChecksTheLimitsFirstThenPrintsAndCloses) {
  // 950 lies above the limit of 900. The button stays enabled because a filled grid counts as
  // complete, whatever its values; the limits are judged on the click.
  SetRow({4, "800-900", "", "950"});
  TUser::Click(f->bibMent);
  EXPECT_EQ(LastInfo(), "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_TRUE(dm->aNyomtat->Enabled());

  // Without the print module the saved job still closes, the failure shown.
  SetRow({4, "800-900", "", "850"});
  TUser::Click(f->bibMent);
  EXPECT_EQ(Snapshot().certificates, before.certificates + 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
  ASSERT_FALSE(driver.Boxes().empty());
  // The search may match only at position 0, so this tests that the caption begins with the text.
  EXPECT_EQ(driver.Boxes().back().caption.rfind("Tanúsítvány nyomtatás", 0), 0u);
}

// The certificate print's form and data module for one test.
struct PrintModules {
  // Publishes both globals the print uses and connects the data module to the host's database; a
  // test without this object has no print module.
  explicit PrintModules(TdmShared& shared) {
    frmTanPrintView = new TfrmTanPrintView(nullptr);
    dmStatEc = new TdmStatEc(nullptr);
    dmStatEc->Init(shared.HostDb);
  }
  // Deletes in the reverse order of creation and clears the globals, so that the next test does
  // not find a deleted form.
  ~PrintModules() {
    delete dmStatEc;
    dmStatEc = nullptr;
    delete frmTanPrintView;
    frmTanPrintView = nullptr;
  }
};

TEST_F(SaveTest, SaveAndPrintShowsTheSavedCertificateInThePreview) {
  const PrintModules print(*shared);
  AnsiString previewed;
  // The handler is queued before the click, because the preview opens as a modal window inside it
  // and would otherwise wait for an answer.
  driver.Modal("TfrmQorPreview", [&](TCustomForm& preview) {
    previewed = HostText(dmStatEc->Certificate.TAN_ID);
    preview.SetModalResult(mrCancel);
  });
  TUser::Click(f->bibMent);
  // No handler left over means that the preview really opened.
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_EQ(previewed, HostText(dm->Process->Certificate.TAN_ID));
  EXPECT_EQ(HostText(dmStatEc->Certificate.TAN_RENDSZAM), "ABC123");
  EXPECT_TRUE(driver.Boxes().empty());
  // Cancelling the preview does not undo the save, so the window still closes as a success.
  EXPECT_EQ(form->ModalResult(), mrOk);
}

// A standard exception out of the print after the commit: the actions are given back, the
// failure is shown and the saved job closes the window.
TEST_F(SaveTest, AStandardExceptionOfThePrintIsShownAndTheActionsComeBack) {
  const PrintModules print(*shared);
  driver.Modal("TfrmQorPreview", [](TCustomForm&) { throw std::length_error("a print that broke"); });
  EXPECT_NO_THROW(TUser::Click(f->bibMent));
  EXPECT_EQ(Snapshot().certificates, before.certificates + 1);
  // These actions were held during the save and must be given back even when the print throws. The
  // two save actions are left out, since they stay disabled once the job is saved.
  for (TAction* a : {dm->aMegsem, dm->aUgyintKeres, dm->aTanadKeres}) EXPECT_TRUE(a->Enabled()) << a->Name();
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes().back().caption.rfind("Tanúsítvány nyomtatás", 0), 0u);
  EXPECT_NE(driver.Boxes().back().text.find("a print that broke"), std::string::npos);
  EXPECT_EQ(form->ModalResult(), mrOk);
}

TEST_F(SaveTest, AnExceptionWithCodeZeroIsNoSuccessAfterTheRollback) {
  // The return value 0 means committed, so the code of this exception cannot be passed on as it
  // is: the rows were rolled back and the caller must see a failure.
  dm->SaveLink = [](const Tanusitvany*) -> int { throw QorExceptBase(0); };
  const HostMeasurementValues untouched = values;
  EXPECT_NE(dm->SaveMeasurement(), 0);
  EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Figyelem");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(std::memcmp(&values, &untouched, sizeof values), 0);
  EXPECT_TRUE(shared->Editing);  // this path leaves the flag
}
