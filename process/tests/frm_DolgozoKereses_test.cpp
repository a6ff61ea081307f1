/*
 * Drives the employee search dialog as a user would and checks what it lists and which id it hands
 * back. Each test prepares the dialog with a search key and an employee kind, queues a step in the
 * scripted driver and opens the dialog modally; the step types, picks and closes it. The dialog
 * object belongs to the fixture and outlives each showing, so the selected id is read after
 * ShowModal has returned. Faults set in the database host make single reads fail, to show how the
 * dialog behaves without data.
 */
#include "process/frm_DolgozoKereses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using namespace processtest;

// Demo staff: certifiers Kovács János (T0101), Nagy Éva (T0102); clerks Szabó Péter (U0201),
// Tóth Anna (U0202).
class EmployeePicker : public ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    // These three clerks differ in their deleted flag, 0, 1 and 2. The listings below hold U0110
    // and U0112 but not U0111, so only the value 1 hides a row.
    AddEmployee(110, 2, "Balogh Béla", "U0110", 0);
    AddEmployee(111, 2, "Barna Bence", "U0111", 1);  // deleted
    AddEmployee(112, 2, "Bodnár Bea", "U0112", 2);   // another nonzero flag stays listed
  }
  void AddEmployee(int id, int kind, const char* name, const char* identifier, char deleted) {
    Dolgozo d{};
    SetHostText(d.DOL_ID, Id(id));
    SetHostText(d.DGT_ID, Id(kind));
    SetHostText(d.DOL_NEV, name);
    SetHostText(d.DOL_AZONOSITO, identifier);
    d.DOL_TOROLT = deleted;
    Insert(zovuzed::kDbNumber, zovuzed::REC_Dolgozo, d);
  }
  // Prepare comes first because it sets the key and the kind for the showing, and the step must be
  // queued before ShowModal, which blocks until the step closes the dialog.
  int Show(int key, int kind, TScriptedDriver::TModalStep step) {
    picker.Prepare(key, Id(kind));
    driver.Modal("TfrmDolgozoKereses", std::move(step));
    return picker.ShowModal();
  }
  TfrmDolgozoKereses picker{nullptr};
};

TEST_F(EmployeePicker, AllClerksThatAreNotDeletedByName) {
  EXPECT_EQ(Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 2,
                 [](TCustomForm& form) {
                   auto& f = static_cast<TfrmDolgozoKereses&>(form);
                   EXPECT_EQ(f.Caption(), "Keresés név szerint");
                   EXPECT_EQ(f.lbFilterName->Caption(), "Név");
                   EXPECT_EQ(f.gGrid->Cells(0, 0), "Név");
                   EXPECT_EQ(f.gGrid->Cells(1, 0), "Azonosító");
                   EXPECT_EQ(f.ActiveControl(), f.eFilter);
                   // Record order; no certifier, no deleted clerk.
                   EXPECT_EQ(GridColumn(f.gGrid, 0),
                             (std::vector<AnsiString>{"Szabó Péter", "Tóth Anna", "Balogh Béla", "Bodnár Bea"}));
                   EXPECT_EQ(GridColumn(f.gGrid, 1), (std::vector<AnsiString>{"U0201", "U0202", "U0110", "U0112"}));
                   // Row 0 holds the headings, so grid row 3 is the third clerk listed, U0110 with
                   // id 110.
                   TUser::SelectCell(f.gGrid, 0, 3);
                   TUser::Click(f.bOk);
                 }),
            mrOk);
  EXPECT_EQ(picker.GetSelectedId(), Id(110));
}

TEST_F(EmployeePicker, TypingListsFromTheFirstNameAtOrAfterTheText) {
  Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 2, [](TCustomForm& form) {
    auto& f = static_cast<TfrmDolgozoKereses&>(form);
    // The text is a starting point, not a prefix: U0111 and U0110 sort before "Bo" and drop out,
    // while U0201 and U0202 sort after it and stay.
    TUser::Type(f.eFilter, "Bo");
    // Key order (kind, deleted flag, name) from "Bo" on: names that begin differently too,
    // and the clerk whose flag is 2 after those whose flag is 0.
    EXPECT_EQ(GridColumn(f.gGrid, 0), (std::vector<AnsiString>{"Szabó Péter", "Tóth Anna", "Bodnár Bea"}));
    TUser::SelectCell(f.gGrid, 1, 3);
    TUser::DblClick(f.gGrid);
  });
  EXPECT_EQ(picker.GetSelectedId(), Id(112));
}

// A search that fails (a status returned by the list from the text or by the read of all,
// or the handler's error state after a failed call) is told and lists nothing; once it has
// passed the staff are listed.
TEST_F(EmployeePicker, AFailedSearchIsToldAndListsNothing) {
  const auto fromText = [](TfrmDolgozoKereses& f) { TUser::Type(f.eFilter, "B"); };
  const auto all = [](TfrmDolgozoKereses& f) { TUser::Clear(f.eFilter); };
  // Each case gives a way to make the database fail, the user action that then searches, and the
  // message box expected. Typing text goes through FindGreater, and emptying the filter goes
  // through GetAllRec.
  const struct {
    const char* name;
    std::function<void()> fail;
    std::function<void(TfrmDolgozoKereses&)> search;
    const char* told;
  } cases[] = {
      {"the names from the text", [] { qordb::SetFault("FindGreater", 10000, 1); }, fromText,
       "Hiba!: Lockolási hiba!"},
      {"all of the kind", [] { qordb::SetFault("GetAllRec", 10000, 1); }, all, "Hiba!: Lockolási hiba!"},
      {"the error state",
       [this] {
         // The failing call is made by the test itself, outside the dialog. Its exception leaves
         // the shared handler in its error state, which the dialog's next search then runs into.
         qordb::SetFault("GetAllRec", 10011, 1);
         std::vector<Dolgozo> rows;
         EXPECT_THROW(shared->Db->GetAllRec(zovuzed::kDbNumber, rows, zovuzed::REC_Dolgozo), QorExceptBase);
       },
       fromText, "Hiba!: Hibás kapcsolat!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 2, [&](TCustomForm& form) {
      auto& f = static_cast<TfrmDolgozoKereses&>(form);
      // The filter needs some text before the fault is set; otherwise the Clear of the second case
      // would change nothing.
      TUser::Type(f.eFilter, "X");
      c.fail();
      // Drops what was recorded so far, so that the boxes collected below come from the failing
      // search alone.
      driver.ClearRecords();
      c.search(f);
      std::vector<std::string> boxes;
      for (const TDriverRecord& r : driver.Boxes()) boxes.push_back(r.caption + ": " + r.text);
      EXPECT_EQ(boxes, std::vector<std::string>{c.told});
      EXPECT_TRUE(f.Employees.empty());
      qordb::ClearFaults();
      // Clearing the faults is not enough for the third case: the handler's error state has to be
      // ended as well before reads work again.
      DbHandler::EndPieceOfWork();
      TUser::Clear(f.eFilter);
      // The filter may already be empty here, so a letter is typed to make the last Clear a real
      // change that reads the whole list again.
      TUser::Type(f.eFilter, "B");
      TUser::Clear(f.eFilter);
      EXPECT_EQ(f.Employees.size(), 4u);
      TUser::Click(f.bCancel);
    });
  }
}

TEST_F(EmployeePicker, CertifiersByIdentifier) {
  Show(zovuzed::KEY_Dolgozo_DGT_TOR_AZON, 1, [](TCustomForm& form) {
    auto& f = static_cast<TfrmDolgozoKereses&>(form);
    EXPECT_EQ(f.Caption(), "Keresés azonosító szerint");
    TUser::Type(f.eFilter, "T0102");
    // In identifier mode the identifier moves to column 0 and the name to column 1. T0101 sorts
    // before the text, which leaves one row.
    EXPECT_EQ(GridColumn(f.gGrid, 0), std::vector<AnsiString>{"T0102"});
    EXPECT_EQ(GridColumn(f.gGrid, 1), std::vector<AnsiString>{"Nagy Éva"});
    TUser::Click(f.bOk);
  });
  EXPECT_EQ(picker.GetSelectedId(), Id(102));
}

TEST_F(EmployeePicker, NoEmployeeOfTheKindLeavesOkDisabled) {
  EXPECT_EQ(Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 3,
                 [](TCustomForm& form) {
                   auto& f = static_cast<TfrmDolgozoKereses&>(form);
                   // An empty list still has two rows, the headings and one blank row, so the row
                   // count cannot tell whether anything was found.
                   EXPECT_EQ(f.gGrid->RowCount(), 2);
                   EXPECT_EQ(f.gGrid->Cells(0, 1), "");
                   EXPECT_FALSE(f.bOk->Enabled());
                   // The double click closes the dialog with mrOk although OK is disabled, so a
                   // caller has to check the id for "-1" and not rely on the modal result.
                   TUser::DblClick(f.gGrid);  // a double click on the empty list
                 }),
            mrOk);
  EXPECT_EQ(picker.GetSelectedId(), "-1");
  EXPECT_EQ(Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 3,
                 [](TCustomForm& form) { TUser::Click(static_cast<TfrmDolgozoKereses&>(form).bCancel); }),
            mrCancel);
}

TEST_F(EmployeePicker, AStaleOkAfterAFailedSearchGivesNoEmployee) {
  Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 2, [](TCustomForm& form) {
    auto& f = static_cast<TfrmDolgozoKereses&>(form);
    qordb::SetFault("FindGreater", 10002, 1);  // nothing at or after the text
    TUser::Type(f.eFilter, "Z");
    EXPECT_TRUE(f.Employees.empty());
    // OK was enabled by the full list shown at the start, and the failed search does not disable
    // it. The click is therefore accepted, and GetSelectedId answers "-1" because the list is
    // empty.
    EXPECT_TRUE(f.bOk->Enabled());
    TUser::Click(f.bOk);
  });
  EXPECT_EQ(picker.GetSelectedId(), "-1");
}

TEST_F(EmployeePicker, PrepareEmptiesTheFilterAndTheList) {
  Show(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, 2, [](TCustomForm& form) {
    TUser::Type(static_cast<TfrmDolgozoKereses&>(form).eFilter, "T");
    TUser::Click(static_cast<TfrmDolgozoKereses&>(form).bOk);
  });
  picker.Prepare(zovuzed::KEY_Dolgozo_DGT_TOR_AZON, Id(1));
  EXPECT_EQ(picker.eFilter->Text(), "");
  EXPECT_TRUE(picker.SelectedId.empty());
  picker.Show();
  // 24000 is neither of the two search keys. Prepare closes the visible dialog and keeps the key
  // of the previous call.
  picker.Prepare(24000, Id(1));  // another key closes the dialog
  EXPECT_FALSE(picker.Visible());
  EXPECT_EQ(picker.SearchKey, zovuzed::KEY_Dolgozo_DGT_TOR_AZON);
}

}  // namespace
