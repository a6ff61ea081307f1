#include "settlement/frm_NaploPrint.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include "settlement/tests/SettlementFixture.h"

namespace settlementtest {
namespace {

class NaploPrintFormTest : public SettlementTest {
 protected:
  void SetUp() override {
    SettlementTest::SetUp();
    dmNaploPrint->cdsNaploFej->Open();
    dmNaploPrint->cdsNaploSor->Open();
    frmNaploPrint->SetDataSets(dmNaploPrint->cdsNaploFej, dmNaploPrint->cdsNaploSor);
  }
  int BandWidth() const { return frmNaploPrint->qrbTablaFejlec->Width(); }
};

TEST_F(NaploPrintFormTest, AnIssueLogSharesTheBandAmongFiveColumns) {
  frmNaploPrint->SetUsageMode(3);
  const int w = BandWidth() / 5;
  for (int i = 0; i < 5; ++i) {
    const auto& c = frmNaploPrint->Columns[i];
    EXPECT_TRUE(c.header->Enabled && c.text->Enabled && c.headerLine->Enabled && c.textLine->Enabled) << i;
    EXPECT_EQ(c.header->Left(), i * w + 4) << i;
    EXPECT_EQ(c.text->Width(), w - 8) << i;
    EXPECT_EQ(c.headerLine->Left(), i * w + 4 + w - 8) << i;
  }
  EXPECT_EQ(frmNaploPrint->qrlAlcim->Caption, "Környezetvédelmi Igazolólap és Plakett Kiadásról");
  EXPECT_TRUE(frmNaploPrint->qrdbIgazololapSzam->Enabled);
  EXPECT_TRUE(frmNaploPrint->qrdbKiadottPlakettS->Enabled);
}

TEST_F(NaploPrintFormTest, AReplacementLogHasFourColumnsAndNoSheetCount) {
  frmNaploPrint->SetUsageMode(6);
  const int w = BandWidth() / 4;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frmNaploPrint->Columns[i].text->Left(), i * w + 4) << i;
  const auto& last = frmNaploPrint->Columns[4];
  EXPECT_FALSE(last.header->Enabled || last.text->Enabled || last.headerLine->Enabled || last.textLine->Enabled);
  EXPECT_EQ(frmNaploPrint->qrlAlcim->Caption, "Környezetvédelmi Plakett Pótásról");
  EXPECT_EQ(frmNaploPrint->qrlKiadottIglapSzama->Caption, "Művelet");
  EXPECT_FALSE(frmNaploPrint->qrdbIgazololapSzam->Enabled);
  EXPECT_FALSE(frmNaploPrint->qrlKiadottIglapok->Enabled);
  EXPECT_TRUE(frmNaploPrint->qrdbKiadottPlakettZ->Enabled);
  // Back to an issue log: the fifth column returns.
  frmNaploPrint->SetUsageMode(3);
  EXPECT_TRUE(last.text->Enabled);
}

TEST_F(NaploPrintFormTest, PrintingDirectlyKeepsWhatAReplacementPreviewSwitchedOff) {
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
  frmNaploPrint->Preview(6);
  EXPECT_FALSE(frmNaploPrint->qrlAlcim->Enabled);
  frmNaploPrint->Print(3);
  EXPECT_FALSE(frmNaploPrint->qrlAlcim->Enabled);
  ectest::ExpectReadableLayout(*frmNaploPrint->qrNaplo);
  EXPECT_EQ(Printer().Jobs().size(), 1u);
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
  frmNaploPrint->Preview(3);
  EXPECT_TRUE(frmNaploPrint->qrlAlcim->Enabled);
}

}  // namespace
}  // namespace settlementtest
