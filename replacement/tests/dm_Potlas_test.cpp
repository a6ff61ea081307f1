#include "replacement/dm_Potlas.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"
#include "process/frm_Gepjarmukeres.h"
#include "schema/ECKRAKT.h"
#include "replacement/fra_Potlas.h"
#include "stock/tests/StockJobFixture.h"

using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;
using potlas::Side;

namespace {

// Both replacement windows on one host form (the sheet window's as the fixture's own), the
// stock module, and vehicle @201.
class PotlasWindowTest
    : public stocktest::StockJobWindowTest<TdmIglapPotlas, TfraIglapPotlas, dmIglapPotlas, fraIglapPotlas> {
 protected:
  void SetUp() override {
    JobWindowTest::SetUp();
    fraPlakettPotlas = new TfraPlakettPotlas(form);
    fraPlakettPotlas->SetParent(form);
    ASSERT_EQ(dmIglapPotlas->Init(true, nullptr, 0, 0), 0);
    ASSERT_EQ(dmPlakettPotlas->Init(true, nullptr, 0, 0), 0);
  }
  void CreateServices() override {
    StockJobWindowTest::CreateServices();
    dmPlakettPotlas = new TdmPlakettPotlas(nullptr);
  }
  void TearDown() override {
    shared->Rights = nullptr;
    JobWindowTest::TearDown();  // the frames take their data modules with them
  }
  static TdmPotlas* Dm(Side side) {
    return side == Side::Sheet ? static_cast<TdmPotlas*>(dmIglapPotlas) : static_cast<TdmPotlas*>(dmPlakettPotlas);
  }
  static TfraPotlas* Fra(Side side) {
    return side == Side::Sheet ? static_cast<TfraPotlas*>(fraIglapPotlas) : static_cast<TfraPotlas*>(fraPlakettPotlas);
  }
};

// Each right switches off exactly its actions, per window.
TEST_F(PotlasWindowTest, RightsPerWindow) {
  struct Case {
    Side side;
    int refused;
    bool chassis, plate, print;
  } cases[] = {
      {Side::Sheet, 27, false, true, false},  {Side::Sheet, 26, true, false, true},
      {Side::Sheet, 30, true, true, true},    {Side::Sticker, 30, false, true, false},
      {Side::Sticker, 29, true, false, true}, {Side::Sticker, 27, true, true, true},
  };
  for (const Case& c : cases) {
    shared->Rights = [&c](int right) { return right != c.refused; };
    TdmPotlas* dm = Dm(c.side);
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0), 0);
    EXPECT_EQ(dm->aAlvazszamKereses->Enabled(), c.chassis) << c.refused;
    EXPECT_EQ(dm->aRendszamKereses->Enabled(), c.plate) << c.refused;
    // The input check runs after the rights: nothing typed, so printing stays off.
    EXPECT_FALSE(dm->aNyomtat->Enabled()) << c.refused;
  }
}

TEST_F(PotlasWindowTest, TheSheetWindowNeverOffersTheFirstReason) {
  for (Side side : {Side::Sheet, Side::Sticker}) {
    bool first = false;
    for (const auto& r : Dm(side)->Reasons) first |= HostText(r.PPO_ID) == Id(1);
    EXPECT_EQ(first, side == Side::Sticker);
    EXPECT_EQ(Fra(side)->cbPotlasOka->Items().Count(), static_cast<int>(Dm(side)->Reasons.size()));
  }
}

TEST_F(PotlasWindowTest, AJobShowsTheVehicleWithWorksheetAndKilometresReadOnly) {
  for (Side side : {Side::Sheet, Side::Sticker}) {
    ASSERT_EQ(Dm(side)->Init(false, Id(201).c_str(), 4711, 123456), 0);
    TfraPotlas* f = Fra(side);
    EXPECT_EQ(f->lRendszam->Caption(), "ABC123");
    EXPECT_EQ(Trim(f->meMunkalapszam->Text()), "4711");
    EXPECT_TRUE(f->meMunkalapszam->ReadOnly);
    EXPECT_TRUE(f->meKMOraallas->ReadOnly);
    EXPECT_TRUE(Dm(side)->aMegsem->Visible());
    EXPECT_FALSE(Dm(side)->aRendszamKereses->Visible());
  }
  // The sticker window shows the open replacement log.
  EXPECT_FALSE(fraPlakettPotlas->ebPotlasiNaploszam->Text().empty());
}

// The data map's failures: a vehicle without a kind gives 10002 and no text; a failed archiving
// keeps its text for the save to show once its transaction has ended, and passes its status on.
// Building the map shows no box.
TEST_F(PotlasWindowTest, OnlyAFailedArchivingShowsABox) {
  const struct {
    const char* name;
    int envClass;
    int archived;  // what archiving answers
    int status;
    const char* kept;  // the text the save is left to show
  } cases[] = {{"no kind", 9, 0, 10002, ""},
               {"archiving refuses", 6, 10044, 10044, "Ismeretlen hibakód!"},
               {"archived", 6, 0, 0, ""}};
  for (const auto& k : cases) {
    ecknaplo::Gepjarmu v{};
    SetHostText(v.GJ_ID, Id(201));
    ASSERT_EQ(shared->Db->FindRec(ecknaplo::kDbNumber, v, ecknaplo::REC_Gepjarmu, ecknaplo::KEY_Gepjarmu_GJ_ID), 0);
    SetHostText(v.KVO_ID, Id(k.envClass));
    Replace(ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, ecknaplo::KEY_Gepjarmu_GJ_ID, v);
    for (Side side : {Side::Sheet, Side::Sticker}) {
      SCOPED_TRACE(std::string(k.name) + (side == Side::Sheet ? ", sheet" : ", sticker"));
      ASSERT_EQ(Dm(side)->Init(false, Id(201).c_str(), 4711, 123456), 0);
      int archived = -1;
      Dm(side)->Archive = [&](QorMuszMap&, std::map<std::string, std::string>&, std::string* errText) {
        if (k.archived != 0) *errText = "Ismeretlen hibakód!";
        return archived = k.archived;
      };
      driver.ClearRecords();
      EXPECT_EQ(Dm(side)->StoreMeasurementMap(), k.status);
      EXPECT_EQ(archived, k.envClass == 9 ? -1 : k.archived);  // no kind: nothing reaches archiving
      EXPECT_TRUE(driver.Boxes().empty());
      EXPECT_EQ(std::string(Dm(side)->ArchiveError.c_str()), k.kept);
    }
  }
}

TEST_F(PotlasWindowTest, AValidityBeyondThreeYearsIsRefusedWithTheSheetCaptionOnBothSides) {
  for (Side side : {Side::Sheet, Side::Sticker}) {
    ASSERT_EQ(Dm(side)->Init(false, Id(201).c_str(), 4711, 123456), 0);
    const int before = InfoWindows();
    Fra(side)->dtErvenyesseg->SetDate(Now() + 4 * 366);
    EXPECT_GE(InfoWindows() - before, 1);
    EXPECT_EQ(frmInfoWin->Caption(), "Igazolólap pótlás");
    EXPECT_NE(LastInfo().find("Az érvényességi idő nem lehet későbbi időpont, mint"), AnsiString::npos);
    EXPECT_LT(Fra(side)->dtErvenyesseg->Date(), Now() + 1);
    EXPECT_FALSE(Dm(side)->aMent->Enabled());
  }
}

}  // namespace

namespace {

// The searches outside a job: plate or chassis in the vehicle search, then the vehicle's data,
// its sheet mask and (sheet window) the logs offered for it.
TEST_F(PotlasWindowTest, BothSearchesLoadTheChosenVehicle) {
  for (Side side : {Side::Sheet, Side::Sticker})
    for (TAction* TdmPotlas::*search : {&TdmPotlas::aRendszamKereses, &TdmPotlas::aAlvazszamKereses}) {
      TdmPotlas* dm = Dm(side);
      ASSERT_EQ(dm->Init(true, nullptr, 0, 0), 0);
      const char* typed = search == &TdmPotlas::aRendszamKereses ? "ABC" : "WOL";
      driver.Modal("TfrmGepjarmuKereses", [typed](TCustomForm& form) {
        auto& d = static_cast<TfrmGepjarmuKereses&>(form);
        TUser::Type(d.eFilter, typed);
        TUser::DblClick(d.gGepjarmu);
      });
      TUser::Execute(dm->*search);
      EXPECT_EQ(driver.PendingModals(), 0u);
      TfraPotlas* f = Fra(side);
      EXPECT_EQ(f->lRendszam->Caption(), "ABC123");
      EXPECT_EQ(f->lAlvazszam->Caption(), "WOL000001");
      EXPECT_EQ(f->meRegIglSzam->EditMask(), "B-00-0000000;0;_");
      if (side == Side::Sheet) {
        std::vector<AnsiString> logs;
        for (int i = 0; i < f->cbNaplo->Items().Count(); ++i) logs.push_back(f->cbNaplo->Items()[i]);
        EXPECT_EQ(logs, std::vector<AnsiString>{"B1401231000126"});
      }
      EXPECT_TRUE(shared->Editing);
    }
}

// The sticker warning: only a chosen colour whose issuable stock is exactly 0.
TEST_F(PotlasWindowTest, TheStickerWarningComesOnlyForAColourOutOfStock) {
  const struct {
    const char* colour;  // "" for none chosen
    double yellowStock;
    bool yellowRow;
    bool warned;
  } cases[] = {
      {"", 0, true, false},       {"Zöld", 0, true, false},     {"Sárga", 0, true, true},
      {"Sárga", -1, true, false}, {"Sárga", 0.5, true, false},  {"Sárga", 0, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.colour) + " " + std::to_string(k.yellowStock) + (k.yellowRow ? "" : " no row"));
    ECKRAKT::KESZLET yellow{};
    SetHostText(yellow.KESZ_ID, Id(104));
    SetHostText(yellow.CIK_ID, Id(4));
    SetHostText(yellow.RAK_ID, Id(4));
    yellow.KESZ_MENNYISEG = k.yellowStock;
    shared->Db->DelRec(ECKRAKT::kDbNumber, &yellow, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID);
    if (k.yellowRow) {
      ASSERT_EQ(shared->Db->NewRec(ECKRAKT::kDbNumber, &yellow, ECKRAKT::REC_KESZLET), 0);
    }
    TComboBox* colours = fraPlakettPotlas->cbPlakettSzin;
    colours->SetItemIndex(*k.colour ? colours->Items().IndexOf(k.colour) : -1);
    const int before = InfoWindows();
    dmPlakettPotlas->CheckStickerStock();
    EXPECT_EQ(InfoWindows() - before, k.warned ? 1 : 0);
    if (k.warned) {
      EXPECT_EQ(LastInfo(), "A Sárga színű plakettek elfogytak!");
    }
  }
}

// The grid rules: the petrol grid's rows 1-8 and the optional row 9, the diesel grid's
// rows 8 and 9 of which one must be whole, the gas column. Rows 2 and 3 of the petrol grid
// are not numeric and may stay blank; "1" fills a cell.
TEST_F(PotlasWindowTest, GridCompletenessPerSheetKindAndFuel) {
  const struct {
    const char* name;
    const char* sheet;  // the reserved new sheet: "D" a diesel grid
    int fuel;
    std::vector<std::pair<int, int>> blanks;  // (column, row) left blank in a full grid
    bool complete;
  } cases[] = {
      {"petrol full", "B2600001", 1, {}, true},
      {"petrol non-numeric rows blank", "B2600001", 1, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}, true},
      {"petrol row 4 limit blank", "B2600001", 1, {{1, 4}}, false},
      {"petrol row 8 value blank", "B2600001", 1, {{2, 8}}, false},
      {"petrol row 9 gap forgiven", "B2600001", 1, {{1, 9}}, true},
      {"petrol row 9 gap and row 10 gap", "B2600001", 1, {{1, 9}, {2, 10}}, false},
      {"petrol row 10 blank after whole row 9", "B2600001", 1, {{1, 10}, {2, 10}}, true},
      {"no reserved sheet is petrol", "", 1, {{1, 10}, {2, 10}}, true},
      {"diesel full", "D2600001", 2, {}, true},
      {"diesel row 7 blank", "D2600001", 2, {{1, 7}}, false},
      {"diesel row 9 whole, row 8 not", "D2600001", 2, {{1, 8}}, true},
      {"diesel row 8 whole, row 9 not", "D2600001", 2, {{2, 9}, {1, 9}}, true},
      {"diesel rows 8 and 9 not whole", "D2600001", 2, {{2, 8}, {1, 9}}, false},
      {"gas: measured column not needed", "B2600001", 4, {{2, 1}, {2, 4}, {2, 9}}, true},
      {"gas: gas column needed", "B2600001", 4, {{3, 4}}, false},
  };
  TdmPotlas* dm = dmIglapPotlas;
  ASSERT_EQ(dm->Init(false, Id(201).c_str(), 4711, 123456), 0);
  TStringGrid* g = fraIglapPotlas->sgTechnikaiAdatok;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetHostText(dm->CertBase->Vehicle.HA_ID, Id(k.fuel));
    ASSERT_EQ(dm->BuildTechnicalGrid(Id(k.sheet[0] == 'D' ? 2 : 1)), 0);
    dm->ReservedSheet = k.sheet;
    for (int r = 1; r < g->RowCount(); ++r)
      for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, "1");
    for (const auto& [c, r] : k.blanks) g->SetCells(c, r, " ");
    EXPECT_EQ(g->ColCount(), k.fuel == 4 ? 4 : 3);
    EXPECT_EQ(dm->IsGridComplete(), k.complete);
  }
  dm->ReservedSheet = "";
}

}  // namespace
