#include "stock/fra_Keszlet.h"

#include <gtest/gtest.h>

#include "core/frm_QorPreview.h"
#include "core/HostRecords.h"
#include "core/tests/CoreTestDb.h"
#include "dbclient/dbHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/report/Printers.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "platform/win/CodePage.h"
#include "stock/RaktarRecords.h"
#include "testsupport/TestText.h"

namespace {

using ec::SetHostText;
using ectest::Id;

std::vector<std::vector<std::string>> Rows(const TStringGrid* g) {
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < g->RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < g->ColCount(); ++c) row.push_back(g->Cells(c, r));
    out.push_back(row);
  }
  return out;
}

// The demo station's stock (sheets 5 and 5, stickers 50 and 50 in store 4) and the window on
// a host form.
class KeszletTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    Printer().Configure(TPrinter::PdfPrinterIn(dir.Linux("print")));
    Printer().ClearJobs();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    f = new TfraKeszlet(form);
    f->SetParent(form);
  }
  void TearDown() override {
    delete form;
    SeededShared::TearDown();
  }
  void AddStock(int id, int article, int store, double quantity) {
    Keszlet k{};
    SetHostText(k.KESZ_ID, Id(id));
    SetHostText(k.CIK_ID, Id(article));
    SetHostText(k.RAK_ID, Id(store));
    k.KESZ_MENNYISEG = quantity;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET, k);
  }
  void EmptyStock() {
    std::vector<Keszlet> rows;
    shared->Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_KESZLET);
    for (Keszlet& k : rows) ASSERT_EQ(shared->Db->DelRec(ECKRAKT::kDbNumber, &k, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID), 0);
  }
  // Prints from the preview; the PDF's text.
  std::string Print() {
    driver.Modal("TfrmQorPreview", [this](TCustomForm& form) {
      driver.Dialog([](TCommonDialog&) { return true; });
      TUser::Click(static_cast<TfrmQorPreview&>(form).tbPrint);
    });
    TUser::Click(f->tbNyomtat);
    EXPECT_EQ(driver.PendingModals(), 0u);
    EXPECT_FALSE(Printer().Jobs().empty());
    return Printer().Jobs().empty() ? "" : ectest::PdfText(Printer().Jobs().back().FileName);
  }
  static std::string U(const char* cp1250) { return Cp1250ToUtf8(cp1250); }
  static std::string Q(const char* quantity) { return std::string(15 - std::strlen(quantity), ' ') + quantity; }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TForm* form = nullptr;
  TfraKeszlet* f = nullptr;
};

TEST_F(KeszletTest, RowsGoByArticleThenStoreIntoTheirGrids) {
  AddStock(201, 3, 5, 3);
  AddStock(202, 1, 7, 2);
  AddStock(203, 9, 6, 1);  // an article without a name
  AddStock(204, 1, 5, 0);
  EXPECT_FALSE(f->tbMegsem->Visible());
  f->Refresh();
  EXPECT_TRUE(f->tbMegsem->Visible());
  using Table = std::vector<std::vector<std::string>>;
  EXPECT_EQ(Rows(f->sgKKeszlet), (Table{{"Cikk", "Mennyiség"},
                                        {"Benzines igazolólap", Q("5")},
                                        {"Dízel igazolólap", Q("5")},
                                        {"Zöld plakett", Q("50")},
                                        {"Sárga plakett", Q("50")}}));
  EXPECT_EQ(Rows(f->sgKeszlet), (Table{{"Cikk", "Állapot", "Mennyiség"},
                                       {"Benzines igazolólap", "Felhasznált", Q("0")},
                                       {"Benzines igazolólap", "Rontott", Q("2")},
                                       {"Zöld plakett", "Felhasznált", Q("3")},
                                       {"", "Elveszett", Q("1")}}));
  EXPECT_EQ(f->sgKKeszlet->FixedRows(), 1);
  EXPECT_EQ(f->sgKeszlet->FixedRows(), 1);
  // The print rows: plain numbers, the store only for the used rows.
  EXPECT_EQ(f->IssuableRows.size(), 4u);
  EXPECT_EQ(f->IssuableRows[3]["KESZ_MENNYISEG"], "50");
  EXPECT_EQ(f->IssuableRows[3].count("RAK_NEV"), 0u);
  EXPECT_EQ(f->UsedRows[2]["RAK_NEV"], "Rontott");
  EXPECT_EQ(f->UsedRows[4].count("CIK_NEV"), 0u);
  EXPECT_EQ(f->Header.GetValue("TITLE"), "KÉSZLETKIMUTATÁS");  // set values are kept in upper case
  // A second refresh starts from scratch.
  f->Refresh();
  EXPECT_EQ(f->sgKeszlet->RowCount(), 5);
  EXPECT_EQ(f->UsedRows.size(), 4u);
}

TEST_F(KeszletTest, AnEmptyTableLeavesTheHeadersAndStillPrintsTheReportsHeader) {
  EmptyStock();
  f->Refresh();
  EXPECT_EQ(f->sgKKeszlet->RowCount(), 1);
  EXPECT_EQ(f->sgKKeszlet->FixedRows(), 0);
  EXPECT_EQ(f->sgKeszlet->RowCount(), 1);
  EXPECT_EQ(f->sgKeszlet->Cells(2, 0), "Mennyiség");
  const std::string text = Print();
  EXPECT_NE(text.find(U("KÉSZLETKIMUTATÁS")), std::string::npos) << text;
  EXPECT_NE(text.find(U("ZUZ azonosító:")), std::string::npos) << text;
  EXPECT_NE(text.find("1.oldal"), std::string::npos) << text;
  EXPECT_EQ(text.find(U("KÉSZLET\n")), std::string::npos) << text;  // no group without rows
}

// While the handler's error state lasts (a failed call of the same piece of work) the
// refresh tells it and shows no rows, never an empty stock as if it were the data; the next
// refresh once it has passed shows the stock.
TEST_F(KeszletTest, AFailedReadIsToldNotShownAsAnEmptyStock) {
  qordb::SetFault("GetAllRec", 10011, 1);
  std::vector<Raktar> rows;
  EXPECT_THROW(shared->Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR), QorExceptBase);
  driver.ClearRecords();
  f->Refresh();
  std::vector<std::string> boxes;
  for (const TDriverRecord& r : driver.Records())
    if (r.kind == TDriverRecord::Box) boxes.push_back(r.caption + ": " + r.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"Hiba!: Hibás kapcsolat!"});
  EXPECT_EQ(f->sgKKeszlet->RowCount(), 1);
  EXPECT_EQ(f->sgKeszlet->RowCount(), 1);
  DbHandler::EndPieceOfWork();
  f->Refresh();
  EXPECT_EQ(f->sgKKeszlet->RowCount(), 5);
}

TEST_F(KeszletTest, TheReportGroupsTheRowsUnderUpperCaseHeadingsWithTheFiguresOfTheLastRefresh) {
  AddStock(201, 1, 7, 2);
  f->Refresh();
  AddStock(202, 2, 7, 4);  // seen only after the window is opened again
  const std::string text = Print();
  const size_t issuable = text.find(U("KÉSZLET"));
  const size_t used = text.find(U("FELHASZNÁLVA"));
  ASSERT_NE(issuable, std::string::npos) << text;
  ASSERT_NE(used, std::string::npos) << text;
  EXPECT_LT(issuable, used);
  EXPECT_NE(text.find(U("Rontott")), std::string::npos) << text;
  const std::string diesel = U("Dízel igazolólap");
  EXPECT_EQ(text.find(diesel, text.find(diesel) + 1), std::string::npos) << text;  // one row only
  EXPECT_NE(text.find(U("Minta")), std::string::npos) << text;  // the station's name
  EXPECT_EQ(f->IssuableRows[1]["GROUPNAME"], "Készlet");
  EXPECT_EQ(f->UsedRows[1]["GROUPNAME"], "Felhasználva");
  // Printing again prints the same figures (the first line is the time of printing).
  const std::string again = Print();
  EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
}

TEST_F(KeszletTest, MegsemClosesTheWindow) {
  f->Refresh();
  TUser::Click(f->tbMegsem);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

}  // namespace
