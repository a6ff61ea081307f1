#include "replacement/dm_Potlas.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "process/tests/ProcessTestDb.h"
#include "replacement/fra_Potlas.h"
#include "stock/RaktarDataModule.h"

using processtest::HostText;
using processtest::Id;
using potlas::Side;

namespace {

// Both replacement windows on one host form, the stock module, and vehicle @201.
class PotlasWindowTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmRaktar = new TdmRaktar(nullptr);
    dmIglapPotlas = new TdmIglapPotlas(nullptr);
    dmPlakettPotlas = new TdmPlakettPotlas(nullptr);
    fraIglapPotlas = new TfraIglapPotlas(form);
    fraIglapPotlas->SetParent(form);
    fraPlakettPotlas = new TfraPlakettPotlas(form);
    fraPlakettPotlas->SetParent(form);
    ASSERT_EQ(dmIglapPotlas->Init(true, nullptr, 0, 0), 0);
    ASSERT_EQ(dmPlakettPotlas->Init(true, nullptr, 0, 0), 0);
  }
  void TearDown() override {
    shared->Rights = nullptr;
    delete form;  // the frames take their data modules with them
    delete dmRaktar;
    dmRaktar = nullptr;
    ProcessDb::TearDown();
  }
  static TdmPotlas* Dm(Side side) {
    return side == Side::Sheet ? static_cast<TdmPotlas*>(dmIglapPotlas) : static_cast<TdmPotlas*>(dmPlakettPotlas);
  }
  static TfraPotlas* Fra(Side side) {
    return side == Side::Sheet ? static_cast<TfraPotlas*>(fraIglapPotlas) : static_cast<TfraPotlas*>(fraPlakettPotlas);
  }

  TForm* form = nullptr;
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
