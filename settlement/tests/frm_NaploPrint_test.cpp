/*
 * Checks how the print form lays out its columns and switches its labels on and off in usage mode
 * 3 (issue log) and mode 6 (replacement log). The fixture hands two open datasets to the form; a
 * test then calls SetUsageMode, Preview or Print and reads the form's controls. The form keeps its
 * state between such calls, so two of the tests depend on their order.
 */
#include "settlement/frm_NaploPrint.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include "settlement/tests/SettlementFixture.h"

namespace settlementtest {
namespace {

class NaploPrintFormTest : public SettlementTest {
 protected:
  // The base SetUp has to run first: the lines after it already use dmNaploPrint and
  // frmNaploPrint, which this class does not create.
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
  // Integer division, so a remainder of the band stays unused at the right. With a band of 1000, w
  // is 200: column 1 has its header at 204, its text is 192 wide and its line stands at 396, 8
  // before column 2 starts at 404.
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
  // One column fewer makes each wider: a band of 1000 gives w = 250, so column 3 starts at 754
  // instead of the 604 it has in mode 3.
  const int w = BandWidth() / 4;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frmNaploPrint->Columns[i].text->Left(), i * w + 4) << i;
  const auto& last = frmNaploPrint->Columns[4];
  // The four flags are joined with "or", so a single control left enabled fails the check.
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
  // The answer to the modal preview must be registered before Preview opens it.
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
  frmNaploPrint->Preview(6);
  EXPECT_FALSE(frmNaploPrint->qrlAlcim->Enabled);
  frmNaploPrint->Print(3);
  // Mode 3 alone does not bring the label back: Print leaves it as the mode 6 preview set it, and
  // only the later Preview(3) enables it.
  EXPECT_FALSE(frmNaploPrint->qrlAlcim->Enabled);
  ectest::ExpectReadableLayout(*frmNaploPrint->qrNaplo);
  // The cancelled preview adds no job, so the one counted here comes from Print(3).
  EXPECT_EQ(Printer().Jobs().size(), 1u);
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
  frmNaploPrint->Preview(3);
  EXPECT_TRUE(frmNaploPrint->qrlAlcim->Enabled);
}

// Both log kinds with every data text at the longest value it can hold stay whole inside
// their boxes: the station's and the authority's names at their 80 characters, the log
// number at its 14, a filing number of 20, counts of five digits, an issue and validity day,
// and the longest of the texts a line's sheet, colour and use take (the fixed ones and the
// seeded names).
TEST_F(NaploPrintFormTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongText;
  TClientDataSet* head = dmNaploPrint->cdsNaploFej;
  TClientDataSet* lines = dmNaploPrint->cdsNaploSor;
  head->Append();
  // The first pair is spelled out because it fixes the element type; the braced pairs after it
  // convert to that type.
  for (auto [field, value] : {std::pair{"NAPLO_TIPUS", std::string("Benzines napló")},
                              {"MEGYEI_FELUGY_NEVE", LongText(80)}, {"FELULVIZSGALOHELY_NEVE", LongText(80)},
                              {"NAPLOSZAM", LongCode(14)}, {"IKTATOSZAM", LongCode(20)}})
    head->FieldByName(field)->SetAsString(value);
  for (const char* field : {"KIADAS_DATUMA", "NAPLONYITAS_KELTE", "NAPLOZARAS_KELTE"})
    head->FieldByName(field)->SetAsDateTime(EncodeDate(2026, 12, 31));
  for (const char* field : {"SARGAPLAK_SZAMA", "ZOLDPLAK_SZAMA", "IGAZOLOLAPOK_SZAMA"})
    head->FieldByName(field)->SetAsInteger(99999);
  head->Post();
  for (const char* first : {"Sikertelen felülvizsgálat", "B2600001"}) {
    lines->Append();
    for (auto [field, value] : {std::pair{"IGAZOLOLAP_SZAM", first}, {"RENDSZAM", "ABC-123"},
                                {"ERVENYESSEG", "2026.12.31./ 2030.12.31."}, {"PLAKETT_SZIN", "Sárga"},
                                {"FELHASZNALAS_MODJA", "Eltulajdonították"}})
      lines->FieldByName(field)->SetAsString(value);
    lines->Post();
  }
  // The records are filled once and laid out in both modes; the trace names the mode in a failure.
  for (int mode : {3, 6}) {
    SCOPED_TRACE(mode);
    frmNaploPrint->SetUsageMode(mode);
    ectest::ExpectReadableLayout(*frmNaploPrint->qrNaplo);
  }
}

}  // namespace
}  // namespace settlementtest
