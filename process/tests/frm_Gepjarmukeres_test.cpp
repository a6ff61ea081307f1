/*
 * Drives the vehicle search dialog, which looks vehicles up by plate or by chassis number, and
 * checks its grid and the id it returns. Show prepares the dialog for a mode, queues the user's
 * step in the scripted driver and blocks in ShowModal until the step closes it. Three vehicles are
 * stored before each test, and the one without an owner link shows that a missing owner gives a
 * blank name, not an error. Further tests cover failing reads, a preset plate and an unknown mode.
 */
#include "process/frm_Gepjarmukeres.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using namespace processtest;

class VehicleSearch : public ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle(201, "ABC123", "WOL000001");
    AddOwnedVehicle(202, "ABD456", "VF1000002");
    AddVehicle(MakeVehicle(203, "XYZ789", "ZFA000003"));  // no owner link
  }
  // Shows the dialog prepared for mode and plays step; the modal result.
  int Show(int mode, TScriptedDriver::TModalStep step) {
    // The mode decides the key searched, the caption and the column order, so it is set before the
    // dialog opens.
    dialog.Prepare(mode);
    driver.Modal("TfrmGepjarmuKereses", std::move(step));
    return dialog.ShowModal();
  }
  TfrmGepjarmuKereses dialog{nullptr};
};

TEST_F(VehicleSearch, TypingListsFromTheFirstPlateAtOrAfterTheText) {
  EXPECT_EQ(Show(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM,
                 [](TCustomForm& form) {
                   auto& f = static_cast<TfrmGepjarmuKereses&>(form);
                   // Nothing is listed until text is typed, so there is nothing to accept yet.
                   EXPECT_FALSE(f.bOk->Enabled());
                   TUser::Type(f.eFilter, "ABD");
                   // ABD456 and, after it, XYZ789 that begins differently.
                   EXPECT_EQ(GridColumn(f.gGepjarmu, 0), (std::vector<AnsiString>{"ABD456", "XYZ789"}));
                   EXPECT_EQ(GridColumn(f.gGepjarmu, 1), (std::vector<AnsiString>{"Teszt Elek", ""}));
                   EXPECT_EQ(GridColumn(f.gGepjarmu, 2), (std::vector<AnsiString>{"VF1000002", "ZFA000003"}));
                   EXPECT_TRUE(f.bOk->Enabled());
                   // Row 0 holds the headings, so row 2 is the second vehicle found, XYZ789 with
                   // id 203.
                   TUser::SelectCell(f.gGepjarmu, 0, 2);
                   TUser::Click(f.bOk);
                 }),
            mrOk);
  EXPECT_EQ(dialog.GetSelectedId(), Id(203));
  EXPECT_EQ(dialog.SelectedId, Id(203));
  EXPECT_EQ(dialog.Caption(), "Keresés rendszám szerint");
  EXPECT_EQ(dialog.lbFilterName->Caption(), "Rendszám");
  EXPECT_EQ(dialog.gGepjarmu->Cells(1, 0), "Ügyfél neve");
}

TEST_F(VehicleSearch, ChassisNumbersComeFirstInTheirMode) {
  EXPECT_EQ(Show(ecknaplo::KEY_Gepjarmu_GJ_ALVAZSZAM,
                 [](TCustomForm& form) {
                   auto& f = static_cast<TfrmGepjarmuKereses&>(form);
                   TUser::Type(f.eFilter, "W");
                   // VF1000002 sorts before "W" and is left out. Column 0 now holds the chassis
                   // number and column 2 the plate, the reverse of plate mode.
                   EXPECT_EQ(GridColumn(f.gGepjarmu, 0), (std::vector<AnsiString>{"WOL000001", "ZFA000003"}));
                   EXPECT_EQ(GridColumn(f.gGepjarmu, 2), (std::vector<AnsiString>{"ABC123", "XYZ789"}));
                   // No cell was selected, so the double click takes the first listed row,
                   // WOL000001 with id 201.
                   TUser::DblClick(f.gGepjarmu);
                 }),
            mrOk);
  EXPECT_EQ(dialog.GetSelectedId(), Id(201));
  EXPECT_EQ(dialog.Caption(), "Keresés alvázszám szerint");
  EXPECT_EQ(dialog.gGepjarmu->Cells(0, 0), "Alvázszám");
  EXPECT_EQ(dialog.gGepjarmu->Cells(2, 0), "Rendszám");
}

TEST_F(VehicleSearch, AnEmptyFilterClearsTheListWithoutALookup) {
  Show(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, [](TCustomForm& form) {
    auto& f = static_cast<TfrmGepjarmuKereses&>(form);
    TUser::Type(f.eFilter, "A");
    // All three plates sort at or after "A", so the list is full before it is cleared.
    ASSERT_EQ(f.Ids.size(), 3u);
    qordb::SetFault("FindGreater", 10015, 1);  // a lookup now would fail loudly
    TUser::Clear(f.eFilter);
    qordb::ClearFaults();
    EXPECT_TRUE(f.Ids.empty());
    // The emptied grid keeps its heading row and one blank row.
    EXPECT_EQ(f.gGepjarmu->RowCount(), 2);
    EXPECT_EQ(f.gGepjarmu->Cells(0, 1), "");
    TUser::Click(f.bCancel);
  });
  EXPECT_EQ(dialog.GetSelectedId(), "-1");
}

TEST_F(VehicleSearch, AStaleOkAfterAFailedLookupGivesNoVehicle) {
  EXPECT_EQ(Show(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM,
                 [](TCustomForm& form) {
                   auto& f = static_cast<TfrmGepjarmuKereses&>(form);
                   TUser::Type(f.eFilter, "X");
                   ASSERT_TRUE(f.bOk->Enabled());
                   // Type appends to the text already there, so the filter becomes "XZ", which
                   // sorts after XYZ789.
                   TUser::Type(f.eFilter, "Z");  // "XZ": nothing at or after it
                   EXPECT_TRUE(f.Ids.empty());
                   EXPECT_TRUE(f.bOk->Enabled());  // the button keeps its state
                   TUser::Click(f.bOk);
                 }),
            mrOk);
  // The modal result is mrOk all the same, so a caller must look for "-1" before it uses the id.
  EXPECT_EQ(dialog.GetSelectedId(), "-1");
}

// A lookup that fails (a status returned by the vehicles' or an owner's read, or the
// handler's error state after a failed call) is told and lists nothing, never an empty or a
// partial list as if it were the data; typing again once it has passed lists the vehicles.
TEST_F(VehicleSearch, AFailedLookupIsToldAndListsNothing) {
  // The owner case fails on a later read, when the first vehicle's owner has already been found.
  // It shows that rows gathered before the failure are thrown away too.
  const struct {
    const char* name;
    std::function<void()> fail;
    const char* told;
  } cases[] = {
      {"the vehicles' read", [] { qordb::SetFault("FindGreater", 10000, 1); }, "Hiba!: Lockolási hiba!"},
      {"the second vehicle's owner", [] { qordb::SetFault("FindRec", 10000, 1, 2); }, "Hiba!: Lockolási hiba!"},
      {"the error state",
       [this] {
         // A failed read of an unrelated table is enough: the error state belongs to the shared
         // handler, not to the table, and stops the dialog's next lookup.
         qordb::SetFault("GetAllRec", 10011, 1);
         std::vector<ECKRAKT::RAKTAR> rows;
         EXPECT_THROW(shared->Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR), QorExceptBase);
       },
       "Hiba!: Hibás kapcsolat!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Show(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, [&](TCustomForm& form) {
      auto& f = static_cast<TfrmGepjarmuKereses&>(form);
      c.fail();
      driver.ClearRecords();
      TUser::Type(f.eFilter, "A");
      std::vector<std::string> boxes;
      for (const TDriverRecord& r : driver.Records())
        if (r.kind == TDriverRecord::Box) boxes.push_back(r.caption + ": " + r.text);
      EXPECT_EQ(boxes, std::vector<std::string>{c.told});
      EXPECT_TRUE(f.Ids.empty());
      EXPECT_EQ(f.gGepjarmu->Cells(0, 1), "");
      // Both steps are needed before the retry: the first removes the planned fault, the second
      // ends the handler's error state.
      qordb::ClearFaults();
      DbHandler::EndPieceOfWork();
      TUser::Clear(f.eFilter);
      TUser::Type(f.eFilter, "A");
      EXPECT_EQ(f.Ids.size(), 3u);
      TUser::Click(f.bCancel);
    });
  }
}

TEST_F(VehicleSearch, APresetPlateIsAFixedFilterListedOnShow) {
  // The preset is stored before Show calls Prepare, and the list is filled when the dialog opens,
  // without any typing.
  dialog.PresetFlag = true;
  dialog.PresetText = "XYZ789";
  Show(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, [](TCustomForm& form) {
    auto& f = static_cast<TfrmGepjarmuKereses&>(form);
    EXPECT_EQ(f.eFilter->Text(), "XYZ789");
    // The filter is locked while a preset is in use, and the simulated user raises EUserAction
    // when made to type into it.
    EXPECT_THROW(TUser::Type(f.eFilter, "1"), EUserAction);
    EXPECT_EQ(GridColumn(f.gGepjarmu, 0), std::vector<AnsiString>{"XYZ789"});
    TUser::Click(f.bOk);
  });
  EXPECT_EQ(dialog.GetSelectedId(), Id(203));
}

TEST_F(VehicleSearch, AnotherModeClosesTheDialog) {
  dialog.Show();
  // 28000 is no search mode, so Prepare closes the dialog. SearchKey is then 1 and the caption is
  // the general one, naming neither plate nor chassis number.
  dialog.Prepare(28000);
  EXPECT_FALSE(dialog.Visible());
  EXPECT_EQ(dialog.SearchKey, 1);
  EXPECT_EQ(dialog.Caption(), "Gépjarmű keresés");
}

}  // namespace
