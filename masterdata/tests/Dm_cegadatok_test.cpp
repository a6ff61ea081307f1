// The station and site data window on the demo station: the station and site rows, the
// rights lights, the view and edit states and the receipt print setting.
#include "masterdata/Dm_cegadatok.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <functional>

#include "masterdata/Fracegadatok.h"
#include "masterdata/tests/MasterDataFixture.h"
#include "platform/qordb/QorDbHost.h"
#include "testsupport/CoarseTick.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/HostLocales.h"
#include "testsupport/SmallDisk.h"

namespace {

using namespace zovuzed;
using mdtest::HostText;
using mdtest::Id;
using mdtest::SetHostText;

class CegadatokTest : public mdtest::MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    f = new TfrCegadatok(form);
    f->SetParent(form);
    frCegadatok = f;
    dm = dmCegadatok;
    dm->Init();
  }
  void TearDown() override {
    frCegadatok = nullptr;
    dmCegadatok = nullptr;
    MasterDataTest::TearDown();
  }
  void ShowTab(int tab) { TUser::SelectTab(f->tcCegadatok, tab); }
  // The stored print setting; PRI_ID empty when there is none.
  PrintInfo StoredSetting() {
    PrintInfo p{};
    SetHostText(p.PRI_ID, Id(1));
    if (!Find(kDbNumber, p, REC_PrintInfo, KEY_PrintInfo_PRI_ID)) p = PrintInfo{};
    return p;
  }
  void StoreSetting(bool present, char diffPage) {
    PrintInfo p{};
    SetHostText(p.PRI_ID, Id(1));
    Delete(kDbNumber, p, REC_PrintInfo, KEY_PrintInfo_PRI_ID);
    if (!present) return;
    p.PRI_DIFF_PAGE = diffPage;
    p.PRI_COUNT = 5;
    Insert(kDbNumber, REC_PrintInfo, p);
  }

  TfrCegadatok* f = nullptr;
  TdmCegadatok* dm = nullptr;
};

TEST_F(CegadatokTest, OpeningShowsTheStationOnTheFirstTabWithOnlyCancel) {
  EXPECT_EQ(f->tcCegadatok->TabIndex(), 0);
  EXPECT_EQ(f->tcCegadatok->Tabs().Text(), "Felülvizsgálóhely\r\nTelephely\r\nNyomtatások\r\n");
  EXPECT_EQ(f->eNev->Text(), "Minta Környezetvédelmi Felülvizsgáló Kft.");
  EXPECT_EQ(f->eAzonosito->Text(), "123");
  EXPECT_EQ(f->eAdoszam->Text(), "12345678-2-13");
  EXPECT_EQ(f->eKozter->Text(), "Szabadság út");
  EXPECT_FALSE(f->frJogok->Visible());
  EXPECT_TRUE(f->pnlCegadatok->Visible());
  EXPECT_FALSE(f->pnlPrinter->Visible());
  EXPECT_TRUE(dm->DataSetCancel1->Visible());
  EXPECT_FALSE(dm->DataSetEdit1->Visible());
  EXPECT_FALSE(dm->DataSetPost1->Visible());
  // "Mégs&em" right after opening closes the window with the cancel result.
  TUser::Click(f->tbCancel);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(CegadatokTest, TheSiteTabShowsTheSiteAndItsRightsAsLights) {
  // Category @1 in force (flag 0), @2 withdrawn (flag 1), @3 without a row.
  Telephely_Jog right{};
  SetHostText(right.TJ_ID, Id(102));
  ASSERT_TRUE(Find(kDbNumber, right, REC_Telephely_Jog, KEY_Telephely_Jog_TJ_ID));
  right.TJ_JELZO = 1;
  Replace(kDbNumber, REC_Telephely_Jog, KEY_Telephely_Jog_TJ_ID, right);

  ShowTab(1);
  EXPECT_EQ(f->eNev->Text(), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(f->eKozter->Text(), "Ipari park utca");
  EXPECT_TRUE(f->frJogok->Visible());
  const struct {
    const char* category;
    int light;
  } expected[] = {{"Benzines felülvizsgálat", 2}, {"Dízel felülvizsgálat", 1}, {"Gázüzemű felülvizsgálat", 0}};
  const TListItems& items = f->sgrJogok->Items();
  ASSERT_EQ(items.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->Caption(), expected[i].category);
    EXPECT_EQ(items[i]->ImageIndex, expected[i].light) << expected[i].category;
  }
  // Back on the station tab the rights are hidden and the station's row is shown again.
  ShowTab(0);
  EXPECT_FALSE(f->frJogok->Visible());
  EXPECT_EQ(f->eAzonosito->Text(), "123");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CegadatokTest, AMissingStationShowsEmptyFieldsWithoutAMessage) {
  Partner station{};
  SetHostText(station.PAR_ID, Id(101));
  Delete(kDbNumber, station, REC_Partner, KEY_Partner_PAR_ID);
  dm->Init();
  EXPECT_EQ(f->eNev->Text(), "");
  EXPECT_EQ(f->eIrszam->Text(), "");
  EXPECT_TRUE(Boxes().empty());
  // Editing the print setting still works without a station row.
  ShowTab(1);
  ShowTab(2);
  TUser::Click(f->tbEdit);
  EXPECT_TRUE(dm->Editing());
}

TEST_F(CegadatokTest, AFailingReadShowsItsStatus) {
  qordb::SetFault("FindRec", 10005, 1);  // a status the client hands back
  dm->Init();
  EXPECT_EQ(f->eNev->Text(), "");
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, "Hiba történt : 10005");
}

// A right's read that fails shows its status and no lights at all, never "not held"; the
// tab shown again once it has passed has them.
TEST_F(CegadatokTest, AFailingRightsReadShowsItsStatusAndNoLights) {
  qordb::SetFault("FindRec", 10000, 1, 2);  // after the site's partner and address rows
  ShowTab(1);
  EXPECT_EQ(f->eNev->Text(), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Hiba történt!: Hiba történt : 10000"});
  EXPECT_EQ(f->sgrJogok->Items().Count(), 0);
  qordb::ClearFaults();
  driver.ClearRecords();
  ShowTab(0);
  ShowTab(1);
  EXPECT_EQ(f->sgrJogok->Items().Count(), 3);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CegadatokTest, ViewAndEditStatesFollowTheirTable) {
  ShowTab(2);
  // Each row: the state, then what the actions, the panel and a tab click do in it.
  const struct {
    bool editing;
    bool editEnabled, postEnabled, cancelEnabled, panelEditable, tabChangeAllowed;
  } states[] = {
      {false, true, false, true, false, true},
      {true, false, true, true, true, false},
  };
  for (const auto& s : states) {
    dm->Init();
    ShowTab(2);
    if (s.editing) TUser::Click(f->tbEdit);
    EXPECT_EQ(dm->Editing(), s.editing);
    EXPECT_EQ(dm->DataSetEdit1->Enabled(), s.editEnabled) << s.editing;
    EXPECT_EQ(dm->DataSetPost1->Enabled(), s.postEnabled) << s.editing;
    EXPECT_EQ(dm->DataSetCancel1->Enabled(), s.cancelEnabled) << s.editing;
    EXPECT_EQ(f->cbPrintDiffPage->EnabledChain(), s.panelEditable) << s.editing;
    EXPECT_EQ(f->gbBizPrint->Enabled(), s.panelEditable) << s.editing;
    TUser::SelectTab(f->tcCegadatok, 0);
    EXPECT_EQ(f->tcCegadatok->TabIndex() == 0, s.tabChangeAllowed) << s.editing;
  }
  // The three actions show on the print tab only.
  dm->Init();
  ShowTab(2);
  for (TAction* a : {dm->DataSetEdit1, dm->DataSetPost1, dm->DataSetCancel1}) EXPECT_TRUE(a->Visible());
  ShowTab(1);
  for (TAction* a : {dm->DataSetEdit1, dm->DataSetPost1, dm->DataSetCancel1}) EXPECT_FALSE(a->Visible());
}

TEST_F(CegadatokTest, ThePrintSettingShowsCheckedUncheckedOrGrayed) {
  // Each row: a stored row, its PRI_DIFF_PAGE, the box's state.
  const struct {
    bool present;
    char diffPage;
    TCheckBoxState state;
  } rows[] = {{true, 1, cbChecked}, {true, 0, cbUnchecked}, {true, 2, cbUnchecked}, {false, 0, cbGrayed}};
  for (const auto& row : rows) {
    StoreSetting(row.present, row.diffPage);
    dm->LoadPrintSetting();
    EXPECT_EQ(f->cbPrintDiffPage->State(), row.state) << row.present << " " << int(row.diffPage);
  }
}

TEST_F(CegadatokTest, SavingModifiesTheSettingRowOrCreatesItWithThreeCopies) {
  // Each row: a stored row or none, the user's clicks on the box, the stored PRI_DIFF_PAGE.
  const struct {
    bool present;
    int clicks;
    char stored;
  } rows[] = {{true, 1, 1}, {true, 2, 0}, {false, 0, 0}, {false, 1, 1}};
  for (const auto& row : rows) {
    StoreSetting(row.present, 0);
    dm->Init();
    ShowTab(2);
    TUser::Click(f->tbEdit);
    for (int i = 0; i < row.clicks; ++i) TUser::Click(f->cbPrintDiffPage);
    TUser::Click(f->tbSave);
    EXPECT_FALSE(dm->Editing());
    const PrintInfo stored = StoredSetting();
    EXPECT_EQ(HostText(stored.PRI_ID), Id(1)) << row.present << " " << row.clicks;
    EXPECT_EQ(stored.PRI_DIFF_PAGE, row.stored) << row.present << " " << row.clicks;
    EXPECT_EQ(stored.PRI_COUNT, 3) << row.present << " " << row.clicks;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CegadatokTest, CancelWhileEditingShowsTheStoredSettingAgain) {
  StoreSetting(true, 1);
  ShowTab(2);
  TUser::Click(f->tbEdit);
  TUser::Click(f->cbPrintDiffPage);
  EXPECT_FALSE(f->cbPrintDiffPage->Checked());
  TUser::Click(f->tbCancel);
  EXPECT_FALSE(dm->Editing());
  EXPECT_TRUE(f->cbPrintDiffPage->Checked());
  EXPECT_EQ(StoredSetting().PRI_DIFF_PAGE, 1);
  EXPECT_EQ(form->ModalResult(), mrNone);
  // A second cancel closes the window.
  TUser::Click(f->tbCancel);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(CegadatokTest, AFailedSaveKeepsTheStoredSettingAndShowsTheStatus) {
  StoreSetting(true, 0);
  ShowTab(2);
  TUser::Click(f->tbEdit);
  TUser::Click(f->cbPrintDiffPage);
  qordb::SetFault("ModRec", 10005, 1);
  TUser::Click(f->tbSave);
  EXPECT_FALSE(dm->Editing());
  EXPECT_EQ(StoredSetting().PRI_DIFF_PAGE, 0);
  EXPECT_TRUE(f->cbPrintDiffPage->Checked());  // keeps the value whose storing failed
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, "Hiba történt : 10005");
}

TEST_F(CegadatokTest, ReopeningAfterThePrintTabShowsTheStationWithOnlyCancel) {
  ShowTab(2);
  dm->Init();
  EXPECT_EQ(f->tcCegadatok->TabIndex(), 0);
  EXPECT_TRUE(f->pnlCegadatok->Visible());
  EXPECT_FALSE(f->pnlPrinter->Visible());
  EXPECT_FALSE(dm->DataSetEdit1->Visible());
  EXPECT_TRUE(dm->DataSetCancel1->Visible());
  EXPECT_EQ(f->eNev->Text(), "Minta Környezetvédelmi Felülvizsgáló Kft.");
}

}  // namespace

namespace {

constexpr char kPutBack[] =
    " until the program is started again: close every program of the station and start it again, and put a "
    "station's files back only while every workstation is closed";

// A station's files put back under the open window: the save that follows, and a read after it,
// are refused under "Hiba történt!" with the status's text (10006, never a read error for a
// folder moved away), then the file the server names, what became of it and what to do. Rows:
// how the files were put back; the save's box (its first call refused: it finds the station gone
// back); the box of the station tab shown after it.
TEST_F(CegadatokTest, ARefusalNamesTheFileWhatBecameOfItAndWhatToDo) {
  const std::string db = dir.Linux("db"), backup = dir.Linux("backup");
  const struct {
    const char* what;
    std::function<void()> putBack;
    std::string saveBox;
    std::string readBox;
  } rows[] = {
      {"a backup moved over the database",
       [&] {
         std::filesystem::copy_file(db + "/ZOVUZED.db", db + "/ZOVUZED.bak");
         std::filesystem::rename(db + "/ZOVUZED.bak", db + "/ZOVUZED.db");
       },
       std::string("Hiba történt : 10006\nZOVUZED.db was replaced by another file while the server had it open: this "
                   "process's reads and saves are refused") + kPutBack,
       std::string("Hiba történt : 10006\nZOVUZED.db was replaced by another file while the server had it open: "
                   "this process's reads and saves are refused") + kPutBack},
      {"the folder swapped with its backup by two renames",
       [&] {
         std::filesystem::copy(db, backup, std::filesystem::copy_options::recursive);
         std::filesystem::rename(db, db + ".day");
         std::filesystem::rename(backup, db);
       },
       std::string("Hiba történt : 10006\ncommit.lock was replaced by another file while the server had it open: this "
                   "process's reads and saves are refused") + kPutBack,
       std::string("Hiba történt : 10006\ncommit.lock was replaced by another file while the server had it open: "
                   "this process's reads and saves are refused") + kPutBack},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    for (const std::string& folder : {db, db + ".day", backup}) std::filesystem::remove_all(folder);
    SetUp();
    driver.ClearRecords();
    ShowTab(2);
    TUser::Click(f->tbEdit);
    TUser::Click(f->tbSave);  // the window has saved once
    ASSERT_TRUE(Boxes().empty());
    row.putBack();
    testsupport::WaitForCoarseTick();  // the save's first call looks at the station whole
    TUser::Click(f->tbEdit);
    TUser::Click(f->tbSave);
    DbHandler::EndPieceOfWork();  // the clerk answers the box
    ShowTab(0);
    std::vector<std::string> expected{"Hiba történt!: " + row.saveBox};
    if (!row.readBox.empty()) expected.push_back("Hiba történt!: " + row.readBox);
    EXPECT_EQ(Boxes(), expected);
  }
}

// A save on a full disk, the host running under hu_HU.UTF-8 (whose C library words the system's
// errors in UTF-8 Hungarian): the box names the file and gives the system's reason in the words a
// code page 1250 text holds.
TEST_F(CegadatokTest, ASaveOnAFullDiskNamesTheFileAndTheReasonUnderAnyHostLocale) {
  EC_NEED_LOCALE("hu_HU.UTF-8");
  const std::string db = dir.Linux("db");
  const std::string report = ectest::InForkedChild([&]() -> std::string {
    TearDown();
    // The station made anew on a small disk of the child's own, over the folder the parent uses.
    if (!ectest::MountSmallDisk(db, "size=8m")) return "skip";
    SetUp();
    if (!setlocale(LC_ALL, "hu_HU.UTF-8")) return "the locale cannot be set";
    ShowTab(2);
    TUser::Click(f->tbEdit);
    ectest::LeaveFree(db, 0);
    TUser::Click(f->tbSave);
    std::string told;
    for (const std::string& box : Boxes()) told += box + "\n";
    setlocale(LC_ALL, "C");
    return told;
  });
  if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
  EXPECT_EQ(report, "Hiba történt!: Fájl írási hiba!\nZOVUZED.db cannot be written: No space left on device\n");
}

}  // namespace
