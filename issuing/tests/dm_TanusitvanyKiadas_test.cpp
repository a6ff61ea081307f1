/*
 * Tests the window that issues a certificate, using dm (the logic), f (its frame) and shared->Db
 * (the database). StartJob opens a job on a vehicle, a picked log reserves a sheet by locking its
 * certificate row, and the grid, rating and checks then decide which actions are enabled. The
 * first group of tests covers these steps one at a time. The SaveTest group starts from a complete
 * job and compares row counts before and after Save, so that a save is seen to write everything or
 * nothing. The reserved sheet, the transaction depth and the host's values are state that each
 * path must leave in a defined condition.
 */
#include "issuing/dm_TanusitvanyKiadas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "issuing/tests/KiadasFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Dialogs.h"

namespace {

using namespace kiadastest;
using namespace ecknaplo;
using Descriptor = ECKRAKT::KESZLET_LEIRO;
using StockLink = ECKRAKT::TANUS_KESZLEI;

// --- opening and choosing ---

TEST_F(KiadasTest, AJobOffersTheOpenLogOfItsFuelAndTheLogBringsSheetsChecksAndGrid) {
  // The empty second argument leaves the log unchosen, so the test can look at the offer first and
  // pick the log itself.
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  EXPECT_EQ(f->lRendszam->Caption(), "ABC123");
  EXPECT_EQ(Trim(f->meMunkalapszam->Text()), "4711");
  EXPECT_TRUE(f->meMunkalapszam->ReadOnly);
  EXPECT_FALSE(dm->aMent->Visible());
  EXPECT_FALSE(dm->aKeresTanusitvany->Visible());
  EXPECT_TRUE(dm->aMegsem->Visible());
  // Petrol fuel: only the petrol log; the diesel log's type does not fit.
  ASSERT_EQ(f->cbNaplo->Items().Count(), 1);
  EXPECT_EQ(f->cbNaplo->Items()[0], kPetrolLog);

  TUser::Pick(f->cbNaplo, kPetrolLog);
  EXPECT_EQ(f->cbIgazololapSzam->Items().Count(), 5);
  EXPECT_EQ(f->cbIgazololapSzam->Text(), "B2600001");  // the first one, reserved
  // Choosing the log is enough to reserve a sheet: the first free one is selected and held without
  // a further click.
  EXPECT_EQ(dm->ReservedSheetNo, "B2600001");
  EXPECT_EQ(f->cbPlakettSzin->Text(), "Zöld");
  EXPECT_NE(f->laErv->Caption(), "__.__.__");
  EXPECT_EQ(f->lvSzemrevetelezes->Items().Count(), static_cast<int>(dm->SubjectiveChecks.size()));
  EXPECT_GT(dm->SubjectiveChecks.size(), 0u);
  // The grid has one row more than GridRows because row 0 is the heading; data rows therefore
  // count from 1, as RowTypeId does.
  EXPECT_EQ(f->sgTechnikaiAdatok->RowCount(), static_cast<int>(dm->GridRows.size()) + 1);
  EXPECT_EQ(f->sgTechnikaiAdatok->ColCount(), 4);
  EXPECT_EQ(dm->RowTypeId(1), Id(1));
}

TEST_F(KiadasTest, AVehicleThatCannotBeLoadedThrowsCode17WithItsId) {
  // An empty id and an id without a row are treated alike, as a vehicle that was not found.
  for (const char* id : {"", "00000000000000000000999"}) {
    try {
      dm->Init(false, id, 1, 1, nullptr);
      ADD_FAILURE() << "no exception for \"" << id << "\"";
    } catch (const QorExceptBase& e) {
      EXPECT_EQ(e.GetCode(), 17);
      EXPECT_NE(std::string(e.what()).find("GEPJARMU"), std::string::npos) << e.what();
    }
  }
}

// A vehicle read that fails (a status returned, or the handler's error state after a failed
// call of the same piece of work) is thrown as its own status and text, not as 17 "not
// found"; once it has passed, the window opens.
TEST_F(KiadasTest, AFailedVehicleReadIsThrownAsItsStatusNotAsNotFound) {
  // Three ways a read can fail while the window opens. Code 17 would tell the user that the
  // vehicle does not exist, which is untrue when the row was merely locked or the connection had
  // failed.
  const struct {
    const char* name;
    std::function<void()> fail;
    int code;
    const char* text;
  } cases[] = {
      {"a status returned", [] { qordb::SetFault("FindRec", 10000, 100); }, 10000, "Lockolási hiba!"},
      {"the error state",
       [this] {
         // The fault hits an unrelated read on the same handler and leaves it in its error state.
         // Init then fails with 10015, the status of that state, and not with the 10011 that
         // caused it.
         qordb::SetFault("GetAllRec", 10011, 1);
         std::vector<ECKRAKT::RAKTAR> rows;
         EXPECT_THROW(shared->Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR), QorExceptBase);
       },
       10015, "Hibás kapcsolat!"},
      {"the offered logs' read", [] { qordb::SetFault("FindList", 10000, 100); }, 10000, "Lockolási hiba!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    try {
      dm->Init(false, Id(201).c_str(), 1, 1, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const QorExceptBase& e) {
      EXPECT_EQ(e.GetCode(), c.code);
      EXPECT_STREQ(e.what(), c.text);
    }
    // Both steps are needed before the window can open again: the fault is removed, and the piece
    // of work is ended, which also ends the handler's error state.
    qordb::ClearFaults();
    DbHandler::EndPieceOfWork();
    ASSERT_EQ(StartJob(), 0);
    EXPECT_EQ(f->cbNaplo->Items().Count(), 1);
  }
}

TEST_F(KiadasTest, ALogWithoutFreeSheetIsNotOffered) {
  // Every petrol sheet's certificate row carries a chassis number: none is free.
  for (int id = 1001; id <= 1005; ++id) {
    Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(id));
    // The row is read in full before it is changed, because Replace writes the whole record back
    // and would otherwise blank the other fields.
    ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
    SetHostText(t.TAN_ALVAZSZAM, "X");
    Replace(kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID, t);
  }
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  EXPECT_EQ(f->cbNaplo->Items().Count(), 0);
  // With no log and no sheet neither action is possible, so the combined result is false.
  EXPECT_FALSE(dm->UpdateActions(false));
  PickRating("Nem felelt meg");  // the third rating enables both actions whatever is empty
  EXPECT_TRUE(dm->aMent->Enabled());
  EXPECT_TRUE(dm->aNyomtat->Enabled());
}

// --- the action rule ---

TEST_F(KiadasTest, UpdateActionsFollowsHeaderGridAndRating) {
  // Saving needs a full header and a grid that is either complete or untouched; printing needs the
  // complete grid. A half-filled grid blocks both. The third rating lifts all of these conditions,
  // even with no colour and one lone cell.
  struct Case {
    const char* name;
    const char* rating;           // "" none
    const char* clearedControl;   // a header control emptied, "" none
    bool fill;                    // grid filled completely
    bool partial;                 // one cell typed only
    bool save, print;
  };
  const std::vector<Case> cases = {
      {"complete", "Megfelelt", "", true, false, true, true},
      {"untouched grid, passing rating", "Megfelelt", "", false, false, true, false},
      {"untouched grid, rating id 3", "Nem felelt meg", "", false, false, true, true},
      {"partial grid", "Megfelelt", "", false, true, false, false},
      {"no clerk", "Megfelelt", "ebUgyintezo", true, false, false, false},
      {"no certifier", "Megfelelt", "ebFelulvizsgalatVegzo", true, false, false, false},
      {"no colour", "Megfelelt", "cbPlakettSzin", true, false, false, false},
      {"no sheet", "Megfelelt", "cbIgazololapSzam", true, false, false, false},
      {"no colour, third rating", "Nem felelt meg", "cbPlakettSzin", false, true, true, true},
      {"no rating, untouched grid", "", "", false, false, true, false},
  };
  for (const Case& c : cases) {
    // Each case starts a new job, so cleared controls and typed cells do not carry over.
    ASSERT_EQ(StartJob(), 0);
    if (c.fill) FillValid();
    // Column 3 holds the measured value; columns 1 and 2 hold the factory limit and the other
    // limit.
    if (c.partial) f->sgTechnikaiAdatok->SetCells(3, 4, "850");
    if (*c.rating)
      PickRating(c.rating);
    else
      f->cbFelulvizsgalatMinositese->SetItemIndex(-1);
    const std::string cleared = c.clearedControl;
    if (cleared == "ebUgyintezo") f->ebUgyintezo->SetText("");
    // A single blank stands for an empty name, so the rule has to trim before it tests.
    if (cleared == "ebFelulvizsgalatVegzo") f->ebFelulvizsgalatVegzo->SetText(" ");
    if (cleared == "cbPlakettSzin") f->cbPlakettSzin->SetItemIndex(-1);
    if (cleared == "cbIgazololapSzam") f->cbIgazololapSzam->SetItemIndex(-1);
    // The return value says whether at least one of the two actions is enabled.
    EXPECT_EQ(dm->UpdateActions(true), c.save || c.print) << c.name;
    EXPECT_EQ(dm->aMent->Enabled(), c.save) << c.name;
    EXPECT_EQ(dm->aNyomtat->Enabled(), c.print) << c.name;
  }
}

// --- grid ---

TEST_F(KiadasTest, IsGridCompleteRowRules) {
  // Each entry in cells is a row number followed by factory limit, limit and measured value. It
  // overwrites that row of a validly filled grid.
  struct Case {
    const char* name;
    const char* sheet;  // the reserved sheet number
    std::vector<Cells> cells;
    bool complete;
  };
  // A row counts as filled with a measured value and at least one of the two limits. On a "B"
  // sheet row 10 is required just when row 9 is incomplete. On a "D" sheet rows 8 and 9 stand in
  // for each other, so one complete row of the two is enough.
  const std::vector<Case> cases = {
      {"rows 1-9 complete skip the tail", "B2600001", {{10, "", "", ""}}, true},
      {"row 9 incomplete makes row 10 required", "B2600001", {{9, "", "", ""}, {10, "", "", ""}}, false},
      {"row 9 incomplete, row 10 complete", "B2600001", {{9, "", "", ""}}, true},
      {"a measured value missing in row 4", "B2600001", {{4, "800-900", "", ""}}, false},
      {"a limit instead of the factory limit", "B2600001", {{4, "", "900", "850"}}, true},
      {"neither limit in row 6", "B2600001", {{6, "", "", "50"}}, false},
      {"blank is not filled", "B2600001", {{1, "80", "", "  "}}, false},
      {"diesel sheet: rows 8 and 9 are alternatives", "D2600001", {{8, "", "", ""}}, true},
      {"diesel sheet: neither alternative", "D2600001", {{8, "", "", ""}, {9, "0,97", "", ""}}, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartJob(), 0);
    FillValid();
    for (const Cells& cell : c.cells) SetRow(cell);
    // The rule goes by the first letter of the reserved number, so setting the number is enough to
    // test the diesel rule on a petrol job.
    dm->ReservedSheetNo = c.sheet;
    EXPECT_EQ(dm->IsGridComplete(true), c.complete) << c.name;
  }
}

TEST_F(KiadasTest, WithoutRowsOfTheKindTheGridIsEmptyAndCompleteUnlessADieselSheetIsHeld) {
  ASSERT_EQ(StartJob(), 0);
  // Kind 9 has no measurement types, which leaves just the heading row.
  ASSERT_EQ(dm->FillGrid(Id(9)), 0);
  EXPECT_EQ(f->sgTechnikaiAdatok->RowCount(), 1);
  EXPECT_TRUE(dm->IsGridEmpty(true));
  dm->ReservedSheetNo = "B2600001";
  EXPECT_TRUE(dm->IsGridComplete(true));
  // The leading blank and the small letter must not hide that this is a diesel sheet, which
  // without rows can never be complete.
  dm->ReservedSheetNo = " d2600001";
  EXPECT_FALSE(dm->IsGridComplete(true));
}

// Shows how pairs of numbers become text: 700 and 900 give "700-900", 2 and 3.5 give "2,0-3,5"
// with a decimal comma, and 0 with 5 gives "0-5". Where both ends are 0, as in row 7, the cell
// stays empty.
TEST_F(KiadasTest, TheHostsValuesPreFillTheFactoryColumn) {
  HostMeasurementValues v{};
  v.value0 = 80;
  v.low4 = 700;
  v.high8 = 900;
  v.aLow184 = 2;
  v.aHigh192 = 3.5;
  v.aLow74 = 0;
  v.aHigh82 = 5;
  v.aLow106 = 0;
  v.aHigh110 = 0;
  ASSERT_EQ(StartJob(&v), 0);
  const TStringGrid* g = f->sgTechnikaiAdatok;
  EXPECT_EQ(g->Cells(1, 1), "80");
  EXPECT_EQ(g->Cells(1, 4), "700-900");
  EXPECT_EQ(g->Cells(1, 5), "0-5");
  EXPECT_EQ(g->Cells(1, 7), "");
  EXPECT_EQ(g->Cells(1, 9), "2,0-3,5");
  // Typing into row 1's limit leaves 70 there.
  TUser::EditCell(f->sgTechnikaiAdatok, 2, 1, "60");
  // The typed 60 is raised to 70, and the factory limit beside it is cleared, so the row is left
  // with one limit.
  EXPECT_EQ(g->Cells(2, 1), "70");
  EXPECT_EQ(g->Cells(1, 1), "");
}

// --- validation ---

TEST_F(KiadasTest, TheValidationRulesOfTheMeasurementTypes) {
  // Each case changes a few rows of a valid grid and expects either a pass or the exact message,
  // so the texts are part of what is fixed here.
  struct Case {
    const char* name;
    std::vector<Cells> cells;
    bool obd;
    int classification;
    // Takes year and month (196907) as well as a full date (20050314), and the rule has to compare
    // both forms correctly.
    int32_t firstRegistration;
    bool passes;
    const char* message;  // "" for none
  };
  const char* const kOil = "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál.";
  const char* const kObd = "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!";
  // Row 1 needs a factory limit of at least 50: 45 and "---" are refused, and an empty one counts
  // as 50, so a measured 40 is too small. Classifications 2 and 11 skip that row. Row 4 is a
  // range, row 9 with "---" and a limit of 1,00 demands exactly that value, and row 10 is an upper
  // limit. The emission check starts with first registration 196907; 196906 passes even with 9,99
  // against 0,10.
  const std::vector<Case> cases = {
      {"engine floor 45", {{1, "45", "", "60"}}, false, 5, 20050314, false, kOil},
      {"engine factory ---", {{1, "---", "", "60"}}, false, 5, 20050314, false, kOil},
      {"engine factory 50", {{1, "50", "", "60"}}, false, 5, 20050314, true, ""},
      {"engine empty factory held to 50", {{1, "", "70", "40"}}, false, 5, 20050314, false,
       "Túl kicsi a mért érték! ( Motorhőmérséklet )"},
      {"engine skipped for classification 2", {{1, "45", "", "10"}}, false, 2, 20050314, true, ""},
      {"engine skipped for classification 11", {{1, "45", "", "10"}}, false, 11, 20050314, true, ""},
      {"idle speed above", {{4, "800-900", "", "950"}}, false, 5, 20050314, false,
       "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )"},
      {"OBD ticked, number in row 5", {{5, "---", "---", "0,20"}}, true, 5, 20050314, false, kObd},
      {"OBD ticked, EOBD in row 5", {{5, "---", "---", "EOBD"}, {6, "---", "---", "---"}}, true, 5, 20050314, true, ""},
      {"first registration 196906 unchecked", {{5, "0,10", "", "9,99"}}, false, 5, 196906, true, ""},
      {"first registration 196907 checked", {{5, "0,10", "", "9,99"}}, false, 5, 196907, false,
       "Túl nagy a mért érték! ( Alapjárati CO )"},
      {"row 9 --- and --- unchecked", {{9, "---", "---", "5"}}, false, 5, 20050314, true, ""},
      {"row 9 --- with a limit is exact", {{9, "---", "1,00", "1,01"}}, false, 5, 20050314, false,
       "A mért érték nem azonos a megadott határértékkel! ( Lambda )"},
      {"row 10 is an upper limit", {{10, "1,00", "", "1,50"}}, false, 5, 20050314, false,
       "Túl nagy a mért érték! ( Lambda számított )"},
      {"only the first failure", {{4, "800-900", "", "950"}, {7, "2000-2100", "", "2500"}}, false, 5, 20050314, false,
       "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartJob(), 0);
    // The vehicle data is changed after the job has started, straight in the loaded certificate,
    // so no separate vehicle is needed per case.
    SetHostText(dm->Certificate->Vehicle.BES_ID, Id(c.classification));
    dm->Certificate->Vehicle.GJ_FORGALOMBA = c.firstRegistration;
    f->cbOBD->SetChecked(c.obd);
    // Filled after the OBD box is set and before the case's own rows, which have to come last to
    // survive.
    FillValid();
    for (const Cells& cell : c.cells) SetRow(cell);
    ExpectChecked([&] { return dm->CheckMeasuredValues(); }, c.passes, c.message, c.name);
  }
}

// The measured 999 lies outside 800-900 but matters just for a passing rating. With the third
// rating, or with none, the check succeeds without looking at it.
TEST_F(KiadasTest, OnlyPassingRatingsAreValidatedAndAnIncompleteGridFails) {
  ASSERT_EQ(StartJob(), 0);
  FillValid();
  SetRow({4, "800-900", "", "999"});
  PickRating("Nem felelt meg");
  EXPECT_TRUE(dm->CheckMeasuredValues());
  f->cbFelulvizsgalatMinositese->SetItemIndex(-1);  // no rating: nothing to validate
  EXPECT_TRUE(dm->CheckMeasuredValues());
  PickRating("Megfelelt");
  SetRow({4, "800-900", "", ""});
  // An incomplete grid fails without a message, as the unchanged window count below confirms.
  EXPECT_FALSE(dm->CheckMeasuredValues());
  EXPECT_EQ(InfoWindows(), 0);
}

TEST_F(KiadasTest, AnExceptionInsideTheValidationIsShownAndFailsIt) {
  ASSERT_EQ(StartJob(), 0);
  FillValid();
  // Taking away a parameter the check needs makes it throw inside. The exception must not escape:
  // it turns into an error window and a failed check.
  DropParameterItem(*dm->Certificate, 7);
  EXPECT_FALSE(dm->CheckMeasuredValues());
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Hiba");
  EXPECT_EQ(frmInfoWin->Caption(), "Tanúsítvány kiadás");
}

// --- write-back ---

TEST_F(KiadasTest, TheWriteBackTable) {
  using H = HostMeasurementValues;
  struct Case {
    int row;
    const char* text;
    bool petrol;
    // Offsets let one table address fields of different types; the type letter tells how many
    // bytes to seed and read there.
    size_t offset;
    char type;  // 'i' int32, 'd' double, 'c' char
    double expected;
    size_t offset2;  // 0: none
    double expected2;
  };
  // No input in the table yields -7, so finding it afterwards proves that the field was left
  // alone, which a zero could not.
  const double kSeed = -7;  // what the field held before
  // The rows differ in what they do with text that is no range. Row 4 ignores a single "800",
  // while row 9 stores "1,05" as 0 and 1.05 and "---" as 0 and 0, where row 10 ignores "---". The
  // comma is the decimal sign and a dot is dropped, so "2.5" becomes 25. Whole-number fields cut
  // the fraction, 3000,7 becoming 3000. Row 12 has no field to write to.
  const std::vector<Case> cases = {
      {1, "80", true, offsetof(H, value0), 'i', 80, 0, 0},
      {4, "700-900", true, offsetof(H, low4), 'i', 700, offsetof(H, high8), 900},
      {4, "800", true, offsetof(H, low4), 'i', kSeed, offsetof(H, high8), kSeed},
      {5, "0,10-0,30", true, offsetof(H, aLow74), 'd', 0.1, offsetof(H, aHigh82), 0.3},
      {6, "0,5", true, offsetof(H, aValue98), 'd', 0.5, 0, 0},
      {7, "2500-3000,7", true, offsetof(H, aLow106), 'i', 2500, offsetof(H, aHigh110), 3000},
      {9, "0,97-1,03", true, offsetof(H, aLow184), 'd', 0.97, offsetof(H, aHigh192), 1.03},
      {9, "1,05", true, offsetof(H, aLow184), 'd', 0, offsetof(H, aHigh192), 1.05},
      {9, "---", true, offsetof(H, aLow184), 'd', 0, offsetof(H, aHigh192), 0},
      {10, "---", true, offsetof(H, aLow200), 'd', kSeed, offsetof(H, aHigh208), kSeed},
      {10, "1-2", true, offsetof(H, aLow200), 'd', 1, offsetof(H, aHigh208), 2},
      {2, "10-20", false, offsetof(H, low4), 'i', 10, offsetof(H, high8), 20},
      {4, "2,5", false, offsetof(H, bValue138), 'd', 2.5, 0, 0},
      {4, "2.5", false, offsetof(H, bValue138), 'd', 25, 0, 0},
      {4, "abc", false, offsetof(H, bValue138), 'd', 0, 0, 0},
      {7, "I", false, offsetof(H, bChar182), 'c', 'I', 0, 0},
      {12, "5", false, offsetof(H, value0), 'i', kSeed, 0, 0},
  };
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  for (const Case& c : cases) {
    // A fresh record per case; the character field is not seeded and simply starts at zero.
    H v{};
    const auto seed = [&](size_t at, char type) {
      if (type == 'i') tanbase::PutHostValue(v, at, static_cast<int32_t>(kSeed));
      if (type == 'd') tanbase::PutHostValue(v, at, kSeed);
    };
    seed(c.offset, c.type);
    if (c.offset2) seed(c.offset2, c.type);
    // Copies the bytes out instead of casting the pointer, because a field at an arbitrary offset
    // need not be aligned for its type.
    const auto read = [&](size_t at) -> double {
      const char* p = reinterpret_cast<const char*>(&v) + at;
      if (c.type == 'i') {
        int32_t n;
        std::memcpy(&n, p, 4);
        return n;
      }
      if (c.type == 'c') return *p;
      double d;
      std::memcpy(&d, p, 8);
      return d;
    };
    // dm keeps a bare pointer to this local record, so it has to be renewed on each pass and
    // cleared after the loop.
    dm->MeasurementValues = &v;
    dm->WriteBackFactoryValue(c.row, c.text, c.petrol);
    EXPECT_DOUBLE_EQ(read(c.offset), c.expected) << c.row << " " << c.text;
    if (c.offset2) {
      EXPECT_DOUBLE_EQ(read(c.offset2), c.expected2) << c.row << " " << c.text;
    }
  }
  dm->MeasurementValues = nullptr;
  dm->WriteBackFactoryValue(1, "5", true);  // no record: nothing happens
}

// --- subjective checks and sticker stock ---

TEST_F(KiadasTest, APassingRatingNeedsEverySubjectiveCheckPassedOrNotGiven) {
  ASSERT_EQ(StartJob(), 0);
  PassChecks();
  for (const char* rating : {"Megfelelt", "Megfelelt, javítás után", "Nem felelt meg"}) {
    PickRating(rating);
    EXPECT_TRUE(dm->CheckSubjectiveRating()) << rating;
  }
  // Image 0 marks the third check as failed. One such check is enough to rule out both passing
  // ratings, while the failing rating stays allowed.
  f->lvSzemrevetelezes->Items()[2]->SetSubItemImages(0, 0);
  struct Case {
    const char* rating;
    bool passes;
  };
  for (const Case& c : {Case{"Megfelelt", false}, Case{"Megfelelt, javítás után", false}, Case{"Nem felelt meg", true}}) {
    PickRating(c.rating);
    // The window count runs on through the whole test, so each case looks at the difference.
    const int before = InfoWindows();
    EXPECT_EQ(dm->CheckSubjectiveRating(), c.passes) << c.rating;
    EXPECT_EQ(InfoWindows() - before, c.passes ? 0 : 1) << c.rating;
  }
  EXPECT_EQ(LastInfo(),
            "Csak akkor adható megfelelő minősítés, ha a szubjektív vizsgálat teljes mértékben sikeres volt.");
}

TEST_F(KiadasTest, AColourWithoutStickersInStoreGivesTheRunOutWarning) {
  ASSERT_EQ(StartJob(), 0);
  dm->CheckStickerStock();
  EXPECT_EQ(InfoWindows(), 0);
  // The green stickers' stock row at 0.
  ECKRAKT::KESZLET k{};
  // Finds the green stickers' stock row by its key, so that just the quantity changes in the
  // record written back.
  SetHostText(k.KESZ_ID, Id(103));
  ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, k, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID), 0);
  k.KESZ_MENNYISEG = 0;
  Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID, k);
  dm->CheckStickerStock();
  EXPECT_EQ(InfoWindows(), 1);
  EXPECT_EQ(LastInfo(), "A Zöld színű plakettek elfogytak!");
  // The message is a warning and no more: the colour stays chosen.
  EXPECT_EQ(f->cbPlakettSzin->Text(), "Zöld");
}

// --- reservation ---

TEST_F(KiadasTest, ASheetHeldElsewhereAsksRetryOrCancelAndAnotherSheetReleasesTheFirst) {
  ASSERT_EQ(StartJob(nullptr, ""), 0);
  // A second connection plays another workstation. Its record lock on the certificate row is the
  // same kind of lock by which the window reserves a sheet.
  const int other = qordb::Connect();
  const int recNo = DbHandler::RecNoOfId(Id(1001));
  ASSERT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, recNo), 0);

  // The answer must be queued before the pick, since the question appears while the pick is still
  // running.
  driver.Answer(IDCANCEL);
  TUser::Pick(f->cbNaplo, kPetrolLog);  // the first sheet, B2600001, is held
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Foglalt igazolólap!");
  // Compares just the beginning of the text; what follows it is left open here.
  EXPECT_EQ(boxes[0].text.find("A B2600001 számú igazolólapot már "), 0u) << boxes[0].text;
  EXPECT_EQ(dm->ReservedSheetNo, "");
  EXPECT_EQ(f->cbIgazololapSzam->ItemIndex(), -1);

  // Retry asks again while the sheet is held; it succeeds once the other side lets go.
  driver.Answer(IDRETRY);
  driver.Answer(IDCANCEL);
  TUser::Pick(f->cbIgazololapSzam, "B2600001");
  EXPECT_EQ(driver.Boxes().size(), 3u);
  EXPECT_EQ(dm->ReservedSheetNo, "");
  ASSERT_EQ(QdbUnlockRecord(other, kDbNumber, REC_Tanusitvany, recNo), 0);
  TUser::Pick(f->cbIgazololapSzam, "B2600001");
  EXPECT_EQ(dm->ReservedSheetNo, "B2600001");
  TUser::Pick(f->cbIgazololapSzam, "B2600002");
  EXPECT_EQ(dm->ReservedSheetNo, "B2600002");
  const int second = DbHandler::RecNoOfId(Id(1002));
  // The refusal shows that the reservation is a real lock in the database and not just a
  // remembered number.
  EXPECT_NE(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, second), 0);
  TUser::Pick(f->cbIgazololapSzam, "B2600003");
  // Picking the third sheet must let the second go, or one window would block several sheets. The
  // other connection can now take it.
  EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, second), 0);  // released
  // Leaving the window releases the held one.
  EXPECT_EQ(dm->OnFrameClose(form), 0);
  EXPECT_EQ(dm->ReservedSheetNo, "");
  EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, DbHandler::RecNoOfId(Id(1003))), 0);
  // Releasing with nothing held is allowed and returns 0, so closing paths may call it twice.
  EXPECT_EQ(dm->ReleaseSheet(), 0);
  qordb::Disconnect(other);
}

}  // namespace

namespace {

using namespace kiadastest;
using namespace ecknaplo;
using Descriptor = ECKRAKT::KESZLET_LEIRO;
using StockLink = ECKRAKT::TANUS_KESZLEI;

// --- save ---

class SaveTest : public KiadasTest {
 protected:
  // Brings the job to the point where both actions are enabled and sheet B2600001 is held. The
  // snapshot is taken last, so it already includes whatever starting the job did.
  void SetUp() override {
    KiadasTest::SetUp();
    // Starting values that differ from the valid grid's 800-900 in row 4, so a write-back, or its
    // absence, can be seen.
    values.low4 = 1;
    values.high8 = 2;
    ASSERT_EQ(StartJob(&values), 0);
    // Stands in for the host's part of the save. It notes which certificate it was given and
    // answers hostAnswer, read at the time of the call, so a test can change the answer after
    // set-up.
    dm->SaveLink = [this](const Tanusitvany* certificate) {
      linked.push_back(HostText(certificate->TAN_ID));
      return hostAnswer;
    };
    FillValid();
    PassChecks();
    dm->UpdateActions(true);
    ASSERT_TRUE(dm->aNyomtat->Enabled());
    ASSERT_EQ(dm->ReservedSheetNo, "B2600001");
    before = Snapshot();
  }
  // Row counts of the tables a save can touch, in the log and stock databases. The generated
  // comparison covers every member, so a row too many in one table fails the whole check.
  struct Counts {
    size_t certificates, results, limits, checks, logs, descriptors, stockLinks, movements, invoices, invoiceLinks;
    bool operator==(const Counts&) const = default;
  };
  // The values are matched to the members by position; a new table needs its place in both lists.
  Counts Snapshot() {
    const int log = kDbNumber, stock = ECKRAKT::kDbNumber;
    return {Rows<Tanusitvany>(log, REC_Tanusitvany).size(),
            Rows<Meresi_eredmeny>(log, REC_Meresi_eredmeny).size(),
            Rows<Gyari_adat>(log, REC_Gyari_adat).size(),
            Rows<Szubjektiv>(log, REC_Szubjektiv).size(),
            Rows<Naplo>(log, REC_Naplo).size(),
            Rows<Descriptor>(stock, ECKRAKT::REC_KESZLET_LEIRO).size(),
            Rows<StockLink>(stock, ECKRAKT::REC_TANUS_KESZLEI).size(),
            Rows<ECKRAKT::MOZGAS>(stock, ECKRAKT::REC_MOZGAS).size(),
            Rows<SZAMLA_FEJ>(log, REC_SZAMLA_FEJ).size(),
            Rows<SZAMLAF_TAN>(log, REC_SZAMLAF_TAN).size()};
  }
  // Whether another connection can lock the certificate row (then it lets go again).
  bool Lockable(int id) {
    // A separate connection is needed because a lock is tested from the outside. Disconnecting
    // also drops the lock it may just have taken.
    const int other = qordb::Connect();
    const int recNo = DbHandler::RecNoOfId(Id(id));
    const bool free = QdbLockRecord(other, kDbNumber, REC_Tanusitvany, recNo) == 0;
    qordb::Disconnect(other);
    return free;
  }
  std::vector<AnsiString> Texts() const {
    std::vector<AnsiString> texts;
    for (const AnsiString& t : infoTexts) texts.push_back(t);
    return texts;
  }
  // Records the text of every information window from now on.
  void RecordInfoTexts() {
    // Reads the text as each window is recorded, since LastInfo gives just the latest one and a
    // second window would replace the first.
    driver.OnRecord = [this](const TDriverRecord& r) {
      if (r.kind == TDriverRecord::Modal && r.text == "TfrmInfoWin") infoTexts.push_back(LastInfo());
    };
  }

  HostMeasurementValues values{};
  std::vector<AnsiString> linked;
  std::vector<AnsiString> infoTexts;
  // Zero lets the save go through; another value makes it fail and is returned by Save.
  int hostAnswer = 0;
  Counts before{};
};

TEST_F(SaveTest, ACertificateWithASheetWritesItsRowsMovesSheetAndStickerInvoicesAndLinks) {
  const std::vector<Tanusitvany> certificatesBefore = Rows<Tanusitvany>(kDbNumber, REC_Tanusitvany);
  ASSERT_EQ(dm->Save(), 0);
  EXPECT_EQ(InfoWindows(), 0);
  const size_t n = dm->GridRows.size();
  // The counts of certificates and logs are left as they were: the sheet's certificate row already
  // exists and is filled in, not added.
  Counts expected = before;
  expected.results += n;
  // Each result gets two limit rows, one for the factory limit and one for the other, even where
  // nothing was typed.
  expected.limits += 2 * n;
  expected.checks += dm->SubjectiveChecks.size();
  expected.descriptors += 2;   // the sheet and the sticker in store 5
  expected.stockLinks += 2;
  expected.movements += 2;    // the issue and the receipt document
  expected.invoices += 1;
  expected.invoiceLinks += 1;
  EXPECT_EQ(Snapshot(), expected);

  // The sheet's own certificate row, filled.
  Tanusitvany t{};
  SetHostText(t.TAN_ID, Id(1001));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  EXPECT_EQ(HostText(t.TAN_RENDSZAM), "ABC123");
  EXPECT_EQ(HostText(t.MIN_ID), Id(1));
  EXPECT_EQ(HostText(t.PLASZ_ID), Id(1));
  EXPECT_EQ(HostText(t.NAP_ID), Id(101));
  EXPECT_EQ(HostText(t.IGT_ID), Id(1));
  EXPECT_EQ(t.TAN_MUNKALAPSZAM, 4711);
  EXPECT_EQ(t.TAN_KILOMETER, 123456);
  EXPECT_EQ(linked, std::vector<AnsiString>{Id(1001)});

  // Sheet and sticker now stand in store 5, linked to the certificate.
  std::vector<std::pair<AnsiString, AnsiString>> moved;  // article, serial
  for (const StockLink& link : Rows<StockLink>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI)) {
    // Other certificates have stock links too, so the list is narrowed first to this certificate
    // and then to store 5.
    if (HostText(link.TAN_ID) != Id(1001)) continue;
    Descriptor d{};
    SetHostText(d.KEL_ID, HostText(link.KEL_ID));
    ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, d, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
    if (HostText(d.RAK_ID) == Id(5)) moved.push_back({HostText(d.CIK_ID), HostText(d.KEL_EGYAZON)});
  }
  // The order in which the links were written is not part of the rule; sorting puts the sheet,
  // article 1, ahead of the sticker, article 3.
  std::sort(moved.begin(), moved.end());
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0], (std::pair<AnsiString, AnsiString>{Id(1), "B2600001"}));
  EXPECT_EQ(moved[1].first, Id(3));
  // The invoice is the certificate's.
  bool invoiced = false;
  for (const SZAMLAF_TAN& l : Rows<SZAMLAF_TAN>(kDbNumber, REC_SZAMLAF_TAN)) invoiced |= HostText(l.TAN_ID) == Id(1001);
  EXPECT_TRUE(invoiced);
  // Released and no longer free; the typed factory limit went back to the host.
  EXPECT_EQ(dm->ReservedSheetNo, "");
  // The save ends the reservation itself, so the row must be free for others straight afterwards.
  EXPECT_TRUE(Lockable(1001));
  EXPECT_FALSE(shared->Editing);
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  std::vector<Keszlet_Leiro> free;
  dm->Certificate->ListLogSheets(free);
  // Five sheets were free before; the used one must no longer be offered.
  EXPECT_EQ(free.size(), 4u);
  // The host's record started at 1 and 2, so these numbers can come just from the grid's "800-900"
  // in row 4.
  EXPECT_EQ(values.low4, 800);
  EXPECT_EQ(values.high8, 900);
}

TEST_F(SaveTest, TheGridRowsAreStoredAsTypedWithMissingValuesAsDashes) {
  // A factory limit of "---" next to a typed range: the range must not be stored, as the check on
  // type 9 below shows.
  SetRow({9, "---", "0,95-1,05", "1,00"});
  PickRating("Megfelelt, javítás után");
  ASSERT_EQ(dm->Save(), 0);
  std::map<AnsiString, AnsiString> measured;
  std::map<AnsiString, std::vector<AnsiString>> limits;
  // Limits know just the id of their result. This map leads from that id to the measurement type
  // and is filled first, which also leaves out the limits of other certificates.
  std::map<AnsiString, AnsiString> typeOf;
  for (const Meresi_eredmeny& r : Rows<Meresi_eredmeny>(kDbNumber, REC_Meresi_eredmeny)) {
    if (HostText(r.TAN_ID) != Id(1001)) continue;
    measured[HostText(r.MTIP_ID)] = HostText(r.MEE_EREDMENY);
    typeOf[HostText(r.MEE_ID)] = HostText(r.MTIP_ID);
  }
  for (const Gyari_adat& a : Rows<Gyari_adat>(kDbNumber, REC_Gyari_adat))
    if (auto it = typeOf.find(HostText(a.MEE_ID)); it != typeOf.end())
      limits[it->second].push_back((HostText(a.ADF_ID) == Id(1) ? "F:" : "L:") + HostText(a.GYA_ERTEK));
  EXPECT_EQ(measured[Id(4)], "850");
  EXPECT_EQ(limits[Id(4)], (std::vector<AnsiString>{"F:800-900", "L:---"}));
  // With a sheet, a factory limit "---" makes the limit "---" too.
  EXPECT_EQ(limits[Id(9)], (std::vector<AnsiString>{"F:---", "L:---"}));
  EXPECT_EQ(measured[Id(2)], "---");
  EXPECT_EQ(limits[Id(2)], (std::vector<AnsiString>{"F:---", "L:---"}));
  std::vector<int32_t> statuses;
  for (const Szubjektiv& s : Rows<Szubjektiv>(kDbNumber, REC_Szubjektiv))
    if (HostText(s.TAN_ID) == Id(1001)) statuses.push_back(s.SUB_STATUSZ);
  EXPECT_EQ(statuses, std::vector<int32_t>(dm->SubjectiveChecks.size(), 1));
}

// The host refuses after the rows have been written, so everything must be undone in both
// databases. The sheet stays reserved, so the user can try again without losing it.
TEST_F(SaveTest, HostAnswerSevenRollsEverythingBackAndKeepsTheSheet) {
  hostAnswer = 7;
  // A full copy, because a failed save must leave every byte of the host's record alone, not just
  // the two fields set above.
  const HostMeasurementValues untouched = values;
  EXPECT_EQ(dm->Save(), 7);
  EXPECT_EQ(linked.size(), 1u);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LastInfo(), "Sikertelen mentés (7)");
  EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Figyelem");
  EXPECT_EQ(frmInfoWin->Caption(), "Tanúsítvány kiadás");
  EXPECT_EQ(dm->ReservedSheetNo, "B2600001");
  EXPECT_FALSE(Lockable(1001));
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  EXPECT_EQ(std::memcmp(&values, &untouched, sizeof values), 0);
}

TEST_F(SaveTest, AFailingStockIssueShowsTwoMessagesReturnsOneAndLeavesNoRow) {
  // The green sticker batch is used up.
  Descriptor d{};
  SetHostText(d.KEL_ID, Id(111));
  ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, d, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
  // An empty batch makes the stock issue fail although the colour is still selected in the window.
  d.KEL_MENNYI = 0;
  Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, d);
  before = Snapshot();
  RecordInfoTexts();
  EXPECT_EQ(dm->Save(), 1);
  // The stock module's own error comes first and the explanation for the user second; the order is
  // fixed here.
  ASSERT_EQ(infoTexts.size(), 2u);
  EXPECT_EQ(infoTexts[0], Trim(dmRaktar->LastError));
  EXPECT_FALSE(infoTexts[0].empty());
  EXPECT_EQ(infoTexts[1], "A megfelelő színű plakett nincs készleten, a tanúsítvány nem menthető!");
  EXPECT_EQ(Snapshot(), before);
  // The host is not asked at all when the stock issue has failed.
  EXPECT_TRUE(linked.empty());
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

// The third rating issues no sheet. The certificate needs a log all the same, so a replacement log
// is opened for it, and both rows are new.
TEST_F(SaveTest, WithoutASheetAReplacementLogIsOpenedAndNothingMovesOrIsInvoiced) {
  PickRating("Nem felelt meg");
  ASSERT_EQ(dm->Save(), 0);
  const Counts after = Snapshot();
  EXPECT_EQ(after.certificates, before.certificates + 1);
  EXPECT_EQ(after.logs, before.logs + 1);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.stockLinks, before.stockLinks);
  EXPECT_EQ(after.movements, before.movements);
  EXPECT_EQ(after.invoices, before.invoices);
  // The new certificate is taken as the last row of the table, behind the seeded ones.
  const Tanusitvany t = Rows<Tanusitvany>(kDbNumber, REC_Tanusitvany).back();
  EXPECT_EQ(HostText(t.MIN_ID), Id(3));
  Naplo log{};
  SetHostText(log.NAP_ID, HostText(t.NAP_ID));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, log, REC_Naplo, KEY_Naplo_NAP_ID), 0);
  EXPECT_EQ(HostText(log.NAT_ID), Id(3));
  EXPECT_EQ(HostText(log.NAP_SZAM).substr(0, 1), "P");
  // The sheet stays free.
  std::vector<Keszlet_Leiro> free;
  // The save switched the certificate to the replacement log, so the petrol log is selected again
  // before its free sheets are listed.
  dm->Certificate->SetLog(kPetrolLog);
  dm->Certificate->ListLogSheets(free);
  EXPECT_EQ(free.size(), 5u);
}

TEST_F(SaveTest, WithoutASheetAFailedSaveTakesTheNewReplacementLogBack) {
  PickRating("Nem felelt meg");
  hostAnswer = 7;
  EXPECT_EQ(dm->Save(), 7);
  // The snapshot counts the logs too, so a replacement log left behind by the failed save would
  // show up here.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveTest, InsideATransactionOfTheHostTheSaveDoesNotCommit) {
  // The host already has a transaction open on the same handle, and the save has to join it
  // instead of finishing it.
  ASSERT_EQ(QdbBeginTransaction(handle, "host", 0, nullptr), 0);
  EXPECT_EQ(dm->Save(), 0);
  EXPECT_EQ(Snapshot().invoices, before.invoices + 1);  // seen inside the host's transaction
  ASSERT_EQ(QdbEndTransaction(handle, 0), 0);
  // Ending the host's transaction with 0 rolls it back, and the saved rows go with it. Had the
  // save committed by itself, they would still be here.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveTest, ARefusedOrIncompleteInputStopsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* message;
  };
  // The first two cases put a person into the other's role, for which the right is missing. The
  // rest leave out a choice or break a limit.
  const std::vector<Case> cases = {
      {"no clerk", [&] { dm->Certificate->Clerk = dm->Certificate->Certifier; },
       "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!"},
      {"no certifier", [&] { dm->Certificate->Certifier = dm->Certificate->Clerk; },
       "A kiválasztott tanúsítványadónak nincs jogosultsága a folyamat elvégzéséhez!"},
      {"no rating", [&] { f->cbFelulvizsgalatMinositese->SetItemIndex(-1); },
       "Nincs kiválasztva a felülvizsgálat minősítése!"},
      {"no sheet", [&] { f->cbIgazololapSzam->SetItemIndex(-1); }, "Nincs kiválasztva igazolólap!"},
      {"values out of limits", [&] { SetRow({4, "800-900", "", "999"}); },
       "A mért érték nagyobb, mint a megadott határérték! ( Alapjárati fordulatszám )"},
  };
  // Copies of both people, because the first two cases overwrite them and each pass has to begin
  // from a valid pair.
  const Dolgozo clerk = dm->Certificate->Clerk, certifier = dm->Certificate->Certifier;
  for (const Case& c : cases) {
    dm->Certificate->Clerk = clerk;
    dm->Certificate->Certifier = certifier;
    PickRating("Megfelelt");
    // Picked again on each pass, as the case without a sheet clears the selection.
    TUser::Pick(f->cbIgazololapSzam, "B2600001");
    FillValid();
    c.change();
    const int shown = InfoWindows();
    // Refused input gives -1, which keeps it apart from the host's answers and the database's
    // statuses.
    EXPECT_EQ(dm->Save(), -1) << c.name;
    EXPECT_EQ(InfoWindows(), shown + 1) << c.name;
    EXPECT_EQ(LastInfo(), c.message) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
    EXPECT_EQ(shared->Db->GetDepth(), 0) << c.name;
  }
  EXPECT_TRUE(linked.empty());
}

// The same 999 that stops a passing certificate is accepted here, because a failing rating is
// saved without validating the values.
TEST_F(SaveTest, TheThirdRatingSavesEvenWhenTheValuesFailTheValidation) {
  SetRow({4, "800-900", "", "999"});
  f->cbFelulvizsgalatMinositese->SetItemIndex(2);  // "Nem felelt meg": its id is 3, no sheet
  EXPECT_EQ(dm->Save(), 0);
  EXPECT_EQ(Snapshot().certificates, before.certificates + 1);
}

TEST_F(SaveTest, ADatabaseErrorInsideTheSaveEndsEveryLevelAndIsNoSuccess) {
  for (int call : {1, 3, 12}) {
    qordb::SetFault("NewRec", 10010, call);  // an error status: the record wrapper throws
    // Just "not zero" is required: what matters is that a failed write is never reported as a
    // success.
    EXPECT_NE(dm->Save(), 0) << call;
    qordb::ClearFaults();
    // An exception inside the save must still close every nested level, or the next save would run
    // inside a transaction nobody ends.
    EXPECT_EQ(shared->Db->GetDepth(), 0) << call;
    EXPECT_EQ(Snapshot(), before) << call;
    EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Figyelem") << call;
    *shared->Db = DbHandler(shared->Db->GetHandle());  // the wrapper's error state ends
  }
  // A later save goes through.
  EXPECT_EQ(dm->Save(), 0);
}

// All rows were written without error and just the final commit fails; its status has to become
// the result of Save.
TEST_F(SaveTest, ARefusedCommitIsAFailure) {
  qordb::SetFault("EndTransaction", 10019, 1);
  EXPECT_EQ(dm->Save(), 10019);
  EXPECT_EQ(LastInfo(), "Sikertelen mentés (10019)");
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  // The database answers 10060 when there is no transaction to end.
  EXPECT_EQ(QdbEndTransaction(handle, 0), 10060);  // the refusal ended it rolled back: nothing open
  EXPECT_EQ(Snapshot(), before);
}

// Runs the save through its action, first with a refusing host and then with an agreeing one, to
// show that the window survives a failure and closes on success.
TEST_F(SaveTest, SavingWithThePlainSaveActionRestoresTheActionsAndClosesTheWindow) {
  hostAnswer = 7;
  dm->aMent->SetEnabled(true);
  dm->aMent->Execute();
  EXPECT_TRUE(dm->aMent->Enabled());  // restored after the failure
  EXPECT_TRUE(dm->aNyomtat->Enabled());
  // No modal result after the failure means that the window stays open with the user's input.
  EXPECT_EQ(form->ModalResult(), mrNone);
  hostAnswer = 0;
  dm->aMent->Execute();  // no receipt module here: the receipt print is passed over
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_FALSE(dm->aMent->Enabled());
}

}  // namespace
