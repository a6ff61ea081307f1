/*
 * Plays a user at the measurement form and checks what its handlers leave in the grid, the list
 * and the edit fields. A test first opens the form, either in a job with StartJob or outside one
 * with dm->Init, then acts through TUser and reads the controls back. Answers to modal dialogs are
 * queued on the driver before the action that opens them. Rows and columns are addressed by
 * number, so reordering the grid's rows breaks most expectations here.
 */
#include "measureonly/fra_CsakMeres.h"

#include <gtest/gtest.h>

#include "measureonly/tests/CsakMeresFixture.h"
#include "process/frm_Gepjarmukeres.h"

namespace {

using namespace measuretest;

// Keeps the host record as a member because the form goes on reading it through the pointer given
// to StartJob: it has to outlive the job, and a test may change it while the job runs. GoogleTest
// builds a new object per test, so such a change does not reach the next test.
class CsakMeresFrame : public CsakMeresTest {
 protected:
  // Factory values of both sets.
  static HostMeasurementValues Values() {
    // The braces zero every field, so whatever is not set below is 0 or an empty text.
    HostMeasurementValues v{};
    v.value0 = 80;
    v.low4 = 0;
    v.high8 = 750;
    std::snprintf(v.aText12, sizeof v.aText12, "%s", "Bosch");
    v.aLow74 = 0.5;
    v.aHigh82 = 1.5;
    v.aValue98 = 2.5;
    v.aLow184 = 1;
    v.aHigh192 = 1.03;
    v.bLow130 = 10;
    v.bHigh134 = 20;
    v.bValue146 = 0.25;
    v.bChar182 = 'K';
    return v;
  }
  TStringGrid* Grid() const { return f->sgTechnikaiAdatok; }
  HostMeasurementValues values = Values();
};

TEST_F(CsakMeresFrame, TheFactoryColumnIsPrefilledFromTheSetOfTheFormat) {
  ASSERT_EQ(StartJob(&values, "Benzines"), 0);
  EXPECT_EQ(Grid()->ColCount(), 4);
  EXPECT_EQ(Grid()->Cells(1, 0), "Gyári határérték");
  // Entry r - 1 belongs to row r, since row 0 is not compared. A lower bound of 0 is still printed
  // (0 and 750 give "0-750"), and the last range keeps at least one decimal: 1 and 1.03 give
  // "1,0-1,03".
  const std::vector<AnsiString> petrol = {"80", "Bosch", "", "0-750", "0,5-1,5", "2,5", "", "", "1,0-1,03", ""};
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(Grid()->Cells(1, r), petrol[r - 1]) << r;
  // Changed after the job has started: picking the format again rereads the record, so row 9 turns
  // from "1,0-1,03" into "0,97-1,03".
  values.aLow184 = 0.97;
  TUser::Pick(f->cbFormatum, "Benzines");
  EXPECT_EQ(Grid()->Cells(1, 9), "0,97-1,03");

  TUser::Pick(f->cbFormatum, "Dízel");
  EXPECT_EQ(Grid()->Cells(0, 1), "Motorhőmérséklet");
  // Diesel shares 80 and 0-750 with petrol, but the range moves up to row 2; the other filled rows
  // come from the b fields, such as 10 and 20 giving "10-20".
  const std::vector<AnsiString> diesel = {"80", "0-750", "10-20", "", "0,25", "", "K", ""};
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(Grid()->Cells(1, r), diesel[r - 1]) << r;

  // Without the host's record: names and empty cells.
  ASSERT_EQ(StartJob(nullptr, "Benzines"), 0);
  EXPECT_EQ(Grid()->Cells(0, 4), "Alapjárati fordulatszám");
  for (int r = 1; r < Grid()->RowCount(); ++r)
    for (int c = 1; c < Grid()->ColCount(); ++c) EXPECT_EQ(Grid()->Cells(c, r), "");
}

TEST_F(CsakMeresFrame, EditMasksOfTheCells) {
  struct Case {
    int fuel, envClass;
    bool obd;
    int col, row;
    const char* mask;
  };
  // Columns are fuel, environment class, OBD box, grid column, grid row, mask. The first pair
  // shows the pattern: in row 4 the factory column takes a range, "0000-0000", while column 3
  // takes a single number, "0000". The last case is column 0, where the handler must not touch the
  // mask.
  for (const Case& c : {Case{1, 6, false, 1, 4, "0000-0000;1;_"}, Case{1, 6, false, 3, 4, "0000;1;_"},
                        Case{1, 6, false, 2, 5, "0,00-0,00;1;_"}, Case{1, 6, false, 3, 5, "0,00;1;_"},
                        Case{1, 6, true, 1, 5, "---;1;_"}, Case{1, 6, true, 3, 6, "<llll>;1;_"},
                        Case{1, 6, true, 3, 7, "0000;1;_"}, Case{4, 6, false, 3, 1, "---;1;_"},
                        Case{4, 6, false, 4, 5, "0,00;1;_"}, Case{6, 6, false, 3, 5, "0,00;1;_"},
                        Case{1, 1, false, 1, 9, "---;1;_"}, Case{1, 1, false, 3, 10, "---;1;_"},
                        Case{1, 1, false, 3, 8, "0,00;1;_"}, Case{1, 6, false, 0, 3, "unchanged"}}) {
    // A new job for each case, with the vehicle's ids set afterwards.
    ASSERT_EQ(StartJob(nullptr, ""), 0);
    SetHostText(dm->Process->Vehicle.HA_ID, Id(c.fuel));
    SetHostText(dm->Process->Vehicle.KVO_ID, Id(c.envClass));
    TUser::Pick(f->cbFormatum, "Benzines");
    f->cbOBD->SetChecked(c.obd);
    // The handler writes to this argument, so a preset text tells "left alone" apart from "set to
    // empty".
    AnsiString mask = "unchanged";
    f->sgTechnikaiAdatokGetEditMask(Grid(), c.col, c.row, mask);
    EXPECT_EQ(mask, c.mask) << c.fuel << " " << c.envClass << " " << c.col << "," << c.row;
  }
}

TEST_F(CsakMeresFrame, FactoryValueAndLimitOfARowExcludeEachOther) {
  ASSERT_EQ(StartJob(&values), 0);
  // Typing in column 2 empties column 1 of the same row, and the other way round below.
  TUser::EditCell(Grid(), 2, 4, "0");
  EXPECT_EQ(Grid()->Cells(1, 4), "");
  TUser::EditCell(Grid(), 1, 4, "1");
  EXPECT_EQ(Grid()->Cells(2, 4), "");
  // Row 1: the limit is always 70.
  TUser::EditCell(Grid(), 2, 1, "5");
  EXPECT_EQ(Grid()->Cells(1, 1), "");
  EXPECT_EQ(Grid()->Cells(2, 1), "70");
  // Calls the handler directly with an empty text: in row 1 this must leave the limit in place,
  // unlike row 4, where an entry in column 1 emptied it.
  f->sgTechnikaiAdatokSetEditText(Grid(), 1, 1, "");
  EXPECT_EQ(Grid()->Cells(2, 1), "70");
}

TEST_F(CsakMeresFrame, TheObdKeysAndBox) {
  ASSERT_EQ(StartJob(&values), 0);
  f->cbOBD->SetChecked(true);
  for (int r : {5, 6})
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Grid()->Cells(c, r), "") << c << "," << r;
  // One key picks the whole word: "e" gives "EOBD", "x" gives "OBD". Either way the row's other
  // two cells are dashed out.
  TUser::EditCell(Grid(), 3, 5, "e");
  EXPECT_EQ(Grid()->Cells(3, 5), "EOBD");
  EXPECT_EQ(Grid()->Cells(1, 5), "---");
  EXPECT_EQ(Grid()->Cells(2, 5), "---");
  TUser::EditCell(Grid(), 3, 5, "x");
  EXPECT_EQ(Grid()->Cells(3, 5), "OBD");
  // In row 6 a digit typed in column 2 dashes all three cells, the edited one included.
  TUser::EditCell(Grid(), 2, 6, "1");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(Grid()->Cells(c, 6), "---");
  TUser::EditCell(Grid(), 3, 7, "1");
  EXPECT_EQ(Trim(Grid()->Cells(3, 7)), "1");  // row 7 is no OBD row: the key reaches the cell

  // Unchecked: only the factory cells of rows 5 and 6 come back from the host's record.
  f->cbOBD->SetChecked(false);
  EXPECT_EQ(Grid()->Cells(1, 5), "1,5");
  EXPECT_EQ(Grid()->Cells(1, 6), "2.5");
  EXPECT_EQ(Grid()->Cells(3, 5), "OBD");
  EXPECT_EQ(Grid()->Cells(2, 6), "---");

  // Without a host record there is nothing to restore.
  ASSERT_EQ(StartJob(nullptr), 0);
  f->cbOBD->SetChecked(true);
  f->cbOBD->SetChecked(false);
  EXPECT_EQ(Grid()->Cells(1, 5), "");
}

// Typing on in a cell that the handlers rewrite: the OBD cell keeps the handler's text, a
// "---" cell takes no key, and a cell left and entered again starts over.
TEST_F(CsakMeresFrame, TypingOverRewrittenCells) {
  ASSERT_EQ(StartJob(&values), 0);
  f->cbOBD->SetChecked(true);
  TUser::EditCell(Grid(), 3, 5, "e");
  // Type goes on in the cell that is already open, whereas EditCell enters it anew. The text must
  // end as "OBD", with neither key appended.
  TUser::Type(Grid(), "x1");
  EXPECT_EQ(Grid()->Cells(3, 5), "OBD");
  TUser::EditCell(Grid(), 1, 5, "12");
  TUser::Type(Grid(), "3");
  EXPECT_EQ(Grid()->Cells(1, 5), "---");
  EXPECT_EQ(Grid()->Cells(3, 5), "OBD");
  TUser::EditCell(Grid(), 2, 6, "4");
  TUser::Type(Grid(), "5");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(Grid()->Cells(c, 6), "---") << c;

  TUser::EditCell(Grid(), 3, 4, "85");
  TUser::Focus(f->cbFelulvizsgalatMinositese);  // leaving the grid closes its editor
  TUser::Type(Grid(), "9");
  // "9" and not "859": the reopened editor does not continue the old text. Trim ignores blanks
  // around the digit.
  EXPECT_EQ(Trim(Grid()->Cells(3, 4)), "9");
}

TEST_F(CsakMeresFrame, ASubjectiveCheckCyclesThroughItsThreeEvaluations) {
  ASSERT_EQ(StartJob(), 0);
  TListView* list = f->lvSzemrevetelezes;
  TUser::Select(list, 2);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    TUser::DblClick(list);
    seen.push_back(list->Items()[2]->SubItemImages(0));
  }
  // The check starts at image 0, so three double clicks give 1, 2 and back to 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  TUser::Type(list, " ");
  // The space key advances the check just as a double click does, here from 0 to 1.
  EXPECT_EQ(list->Items()[2]->SubItemImages(0), 1);
  TUser::Type(list, "\r");
  TUser::Type(list, "a");
  // Enter and "a" together move it by one step only, from 1 to 2.
  EXPECT_EQ(list->Items()[2]->SubItemImages(0), 2);
  EXPECT_EQ(list->Items()[0]->SubItemImages(0), 0);
  list->ClearSelection();
  TUser::DblClick(list);
  // With nothing selected the double click has no item to act on, so the image stays at 2.
  EXPECT_EQ(list->Items()[2]->SubItemImages(0), 2);
}

TEST_F(CsakMeresFrame, ASearchWithOneSheetTypeLocksTheFormatOnIt) {
  // The search actions exist outside a job only.
  for (TAction* search : {dm->aRendszamKereses, dm->aAlvazszamKereses}) {
    // Each search starts from a fresh Init, so the second cannot pass on what the first left in
    // the window.
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
    // Queued before Execute, because the dialog is answered while the search action is still
    // running.
    driver.Modal("TfrmGepjarmuKereses", [](TCustomForm& form) {
      auto& d = static_cast<TfrmGepjarmuKereses&>(form);
      TUser::Type(d.eFilter, "A");
      TUser::DblClick(d.gGepjarmu);
    });
    TUser::Execute(search);
    // Zero pending means the queued answer was used, so the search really opened its dialog.
    EXPECT_EQ(driver.PendingModals(), 0u);
    EXPECT_EQ(f->lRendszam->Caption(), "ABC123") << search->Name();
    // The item of the format with that sheet type, whatever its place in the sorted list.
    EXPECT_EQ(f->cbFormatum->Text(), "Benzines") << search->Name();
    EXPECT_FALSE(f->cbFormatum->Enabled());
    EXPECT_FALSE(f->pOBD->Visible());
    EXPECT_EQ(Grid()->Cells(0, 1), "Motorhőmérséklet");
    EXPECT_EQ(f->cbPlakettSzin->Text(), "Zöld");
    EXPECT_TRUE(shared->Editing);
  }
  // A cancelled search leaves the window empty with the vehicle check's message.
  ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  driver.Modal("TfrmGepjarmuKereses", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
  TUser::Execute(dm->aRendszamKereses);
  EXPECT_EQ(LastInfo(), "A keresett gépjármű nem található!");
  EXPECT_EQ(f->lRendszam->Caption(), "");
}

TEST_F(CsakMeresFrame, TheStaffPickersFillClerkAndCertifier) {
  ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  // Both dialogs are answered with the same row 2, yet the expected names differ, so a picker
  // wired to the wrong button or field shows up.
  for (auto [button, edit, name] : {std::tuple{f->BitBtn1, f->ebUgyintezo, "Tóth Anna"},
                                    std::tuple{f->BitBtn2, f->ebFelulvizsgalatVegzo, "Nagy Éva"}}) {
    driver.Modal("TfrmDolgozoKereses", [](TCustomForm& form) {
      auto& d = static_cast<TfrmDolgozoKereses&>(form);
      TUser::SelectCell(d.gGrid, 0, 2);
      TUser::Click(d.bOk);
    });
    TUser::Click(button);
    EXPECT_EQ(edit->Text(), name);
    // A cancelled picker changes nothing.
    driver.Modal("TfrmDolgozoKereses", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
    TUser::Click(button);
    EXPECT_EQ(edit->Text(), name);
  }
}

}  // namespace
