// The payer-type breakdown: the local-day period in the stored UTC form, what is counted,
// when printing is possible, what the print form carries, and a failing selection.
#include "docreports/dm_BefizetoBontas.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include "docreports/fra_BefizetoBontas.h"
#include "docreports/frm_BefizPrint.h"
#include "core/frm_Foglalt.h"
#include "docreports/tests/DocReportsFixture.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/User.h"

namespace {

using doctest::Id;
using doctest::SetHostText;

class BefizetoTest : public doctest::ReportDb {
 protected:
  void SetUp() override {
    ReportDb::SetUp();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmBefizetoBontas = new TdmBefizetoBontas(nullptr);
    fraBefizetoBontas = new TfraBefizetoBontas(form);
    fraBefizetoBontas->SetParent(form);
    dm = dmBefizetoBontas;
    f = fraBefizetoBontas;
    dm->Init(true);
    dm->Init(false);
  }
  void TearDown() override {
    delete form;
    fraBefizetoBontas = nullptr;
    delete dmBefizetoBontas;
    ReportDb::TearDown();
  }
  void Period(int y1, int m1, int d1, int y2, int m2, int d2) {
    TUser::PickDate(f->dtmBegin, EncodeDate(y1, m1, d1));
    TUser::PickDate(f->dtmEnd, EncodeDate(y2, m2, d2));
  }
  std::vector<std::string> Counts() const {
    std::vector<std::string> out;
    for (int r = 1; r < f->sgResult->RowCount(); ++r) out.push_back(f->sgResult->Cells(1, r));
    return out;
  }
  bool PrintEnabled() {
    dm->aPrint->Update();
    dm->aPreview->Update();
    EXPECT_EQ(dm->aPrint->Enabled(), dm->aPreview->Enabled());
    return dm->aPrint->Enabled();
  }
  struct Dated {
    double kelt;  // UTC
    int payer;
  };
  // Invoices in force of the payer types given, numbered from id + 1 on.
  void AddInvoices(int id, const std::vector<Dated>& invoices) {
    for (const Dated& d : invoices) AddInvoice(++id, 0, d.kelt, "X", 100, 2, d.payer);
  }
  TForm* form = nullptr;
  TdmBefizetoBontas* dm = nullptr;
  TfraBefizetoBontas* f = nullptr;
};

TEST_F(BefizetoTest, OpeningListsThePayerTypesWithEmptyCountsAndToday) {
  EXPECT_EQ(f->sgResult->Cells(0, 0), "Befizető típus");
  EXPECT_EQ(f->sgResult->Cells(1, 0), "darabszám");
  EXPECT_EQ(f->sgResult->Cells(0, 1), "Magánszemély");
  EXPECT_EQ(f->sgResult->Cells(0, 3), "Gazdálkodó szervezet");
  EXPECT_EQ(Counts(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd", f->dtmBegin->Date()), FormatDateTime("yyyy.mm.dd", Date()));
  EXPECT_FALSE(PrintEnabled());
  EXPECT_TRUE(dm->aCancel->Visible());
}

TEST_F(BefizetoTest, TheLocalDaysBoundTheInvoicesInTheirStoredUtcForm) {
  AddInvoices(600, {
                       {20260714215959, 1},  // 23:59:59 local the day before
                       {20260714220000, 1},  // 00:00:00 local on the first day
                       {20260715215959, 2},  // 23:59:59 local on the last day
                       {20260715220000, 3},  // 00:00:00 local the next day
                       {20260101120000, 3},  // far before
                   });
  Period(2026, 7, 15, 2026, 7, 15);
  dm->aSelect->Update();
  ASSERT_TRUE(dm->aSelect->Enabled());
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"1", "1", "0"}));
  // Winter: one hour from UTC.
  AddInvoice(606, 0, 20261231230000, "X", 100, 2, 3);  // 00:00 on 1 January
  Period(2026, 12, 31, 2026, 12, 31);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"0", "0", "0"}));
  Period(2027, 1, 1, 2027, 1, 1);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"0", "0", "1"}));
}

// A period of several weeks: each invoice counted once, also at the start of a week of the
// period (8 and 15 March), from the first second of the first day to the last of the last.
TEST_F(BefizetoTest, ALongPeriodCountsEachInvoiceOnce) {
  AddInvoices(900, {
                       {20260228225959, 3},  // the day before (UTC one hour behind in March)
                       {20260228230000, 1},  // the first second
                       {20260307230000, 1},  // 8 March 00:00
                       {20260307230000, 2},
                       {20260314225959, 2},  // 14 March 23:59:59
                       {20260314230000, 1},  // 15 March 00:00
                       {20260320225959, 2},  // the last second
                       {20260320230000, 3},  // the day after
                   });
  Period(2026, 3, 1, 2026, 3, 20);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"3", "3", "0"}));
  Period(2026, 3, 8, 2026, 3, 14);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"1", "2", "0"}));
}

TEST_F(BefizetoTest, OnlyInvoicesInForceOfKnownPayerTypesAreCounted) {
  int id = 700;
  AddInvoice(++id, 0, 20260310100000, "X", 100, 2, 1);
  AddInvoice(++id, 0, 20260310100000, "X", 100, 2, 9);  // unknown payer type
  AddInvoice(++id, 0, 20260310100000, "X", 100, 2, 0);  // no payer type
  // The demo's cancelled (@5) and cancelling (@4) invoices of payer @3 are in the year too.
  Period(2026, 1, 1, 2026, 12, 31);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"2", "0", "0"}));
}

TEST_F(BefizetoTest, AStartAfterTheEndDisablesTheSelection) {
  Period(2026, 7, 16, 2026, 7, 15);
  dm->aSelect->Update();
  EXPECT_FALSE(dm->aSelect->Enabled());
}

TEST_F(BefizetoTest, PrintingAfterASelectionWithThePeriodOfThePickersAtPrintTime) {
  Period(2026, 1, 1, 2026, 12, 31);
  dm->aSelect->Execute();
  ASSERT_TRUE(PrintEnabled());
  Period(2025, 1, 31, 2026, 2, 1);
  TfrmBefizPrint print(nullptr);
  dm->FillPrintForm(&print);
  EXPECT_EQ(print.qrlBegin->Caption, "2025.01.31.");
  EXPECT_EQ(print.qrlEnd->Caption, "2026.02.01.");
  EXPECT_EQ(print.qrlFVHazonosito->Caption, "PE1231");
  EXPECT_EQ(print.qrlName->Caption, "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(print.qrlCim->Caption, "2040, Budaörs Ipari park utca 3.");
  print.QuickRep1->Prepare();
  ectest::ExpectReadableLayout(print.QuickRep1->QRPrinter->Pages);
  std::vector<std::string> lines;
  for (const TQRPageItem& item : print.QuickRep1->QRPrinter->Page(1).Items)
    if (item.Name == "qrdbname" || item.Name == "qrdbcount") lines.push_back(item.Text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Magánszemély", "1", "Saját telephely", "0", "Gazdálkodó szervezet", "0"}));

  // Opening the window again empties the counts: printing waits for a new selection.
  dm->Init(false);
  EXPECT_FALSE(PrintEnabled());
}

TEST_F(BefizetoTest, WithoutPayerTypesTheGridKeepsOneEmptyRowAndPrintingStaysOff) {
  for (int type = 1; type <= 3; ++type) {
    zovuzed::UgyfBefizTip t{};
    SetHostText(t.UBFT_ID, Id(type));
    ASSERT_EQ(shared->Db->DelRec(zovuzed::kDbNumber, &t, zovuzed::REC_UgyfBefizTip, zovuzed::KEY_UgyfBefizTip_UBFT_ID), 0);
  }
  dm->Init(false);
  EXPECT_EQ(f->sgResult->RowCount(), 2);
  EXPECT_EQ(f->sgResult->Cells(0, 1), "");
  Period(2026, 1, 1, 2026, 12, 31);
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), std::vector<std::string>{""});
  EXPECT_FALSE(PrintEnabled());
}

TEST_F(BefizetoTest, AFailingSelectionIsShownAndKeepsTheCountsItHad) {
  Period(2026, 1, 1, 2026, 12, 31);
  dm->aSelect->Execute();
  ASSERT_EQ(Counts(), (std::vector<std::string>{"1", "0", "0"}));
  AddInvoice(801, 0, 20260310100000, "X", 100, 2, 2);
  qordb::SetFault("FindBetween", 10010, 1);
  dm->aSelect->Execute();
  qordb::ClearFaults();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"1", "0", "0"}));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Bizonylat lekérdezési hiba", 0), 0u) << boxes[0];
  EXPECT_EQ(frmFoglalt, nullptr);  // the busy window is gone
  dm->aSelect->Execute();
  EXPECT_EQ(Counts(), (std::vector<std::string>{"1", "1", "0"}));
}

}  // namespace
