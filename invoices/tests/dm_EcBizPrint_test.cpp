/*
 * Tests the printing of invoice receipts by driving a TdmEcBizPrint over a test database and
 * checking what it gathered in PrintData and ModuleData, its return code and error text, and the
 * text of the resulting PDF. A test issues or cancels an invoice through the base fixture, queues
 * an answer where a preview is expected, and then prints by certificate, invoice id or invoice
 * number. The answer has to be queued first, because the preview opens inside the print call. The
 * failure tests change rows directly and check that no print job came of it.
 */
#include "invoices/dm_EcBizPrint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/frm_QorPreview.h"
#include "invoices/tests/BillFixture.h"
#include "platform/report/Printers.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/User.h"
#include "platform/win/CodePage.h"

namespace {

using namespace billtest;

// The data module is built anew for a test but is used for several prints within it, so values
// left over from an earlier print would show up in the later checks.
class EcBizPrintTest : public BillTest {
 protected:
  void SetUp() override {
    BillTest::SetUp();
    Printer().Configure(TPrinter::PdfPrinterIn(dir.Linux("print")));
    // Tests check that Jobs() is empty or read its last entry, so jobs left by an earlier test
    // must not count.
    Printer().ClearJobs();
    dm = std::make_unique<TdmEcBizPrint>(nullptr);
  }
  void TearDown() override {
    // The data module goes first, while what the base fixture set up still stands.
    dm.reset();
    BillTest::TearDown();
  }
  // The next preview is printed; its page count is kept.
  void PrintFromPreview() {
    // This only queues a handler; it runs when the print call opens the form, so previewPages is
    // valid only after that call.
    driver.Modal("TfrmQorPreview", [this](TCustomForm& f) {
      auto& p = static_cast<TfrmQorPreview&>(f);
      // The page count is read while the preview is still open. -1 marks a report without a
      // QRPrinter, which keeps it apart from a real count of 0.
      previewPages = p.Report->QRPrinter ? p.Report->QRPrinter->PageCount() : -1;
      // Clicking the print button brings up a dialog, so its accepting answer has to be queued
      // before the click.
      driver.Dialog([](TCommonDialog&) { return true; });
      TUser::Click(p.tbPrint);
    });
  }
  // The next preview is closed without printing.
  void ClosePreview() {
    driver.Modal("TfrmQorPreview", [](TCustomForm& f) { f.SetModalResult(mrCancel); });
  }
  // Reads the last job, so after several prints in one test it gives the newest receipt. With no
  // job the expectation fails without ending the test, and the empty return avoids calling back()
  // on an empty list.
  std::string PrintedText() {
    EXPECT_FALSE(Printer().Jobs().empty());
    return Printer().Jobs().empty() ? "" : ectest::PdfText(Printer().Jobs().back().FileName);
  }
  // The PDF text is searched as UTF-8, so an expected literal is converted from code page 1250
  // first. The fields of PrintData and ModuleData are compared with the literals unconverted.
  static std::string U(const std::string& cp1250) { return Cp1250ToUtf8(cp1250); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Replaces the setting row. The old row is deleted by its id first, and that result is not
  // checked because there may be no row to delete; with present false the table is left without
  // it.
  void SetPrintInfo(bool present, short count, char diffPage) {
    zovuzed::PrintInfo row{};
    SetHostText(row.PRI_ID, Id(1));
    Db().DelRec(kBase, &row, zovuzed::REC_PrintInfo, zovuzed::KEY_PrintInfo_PRI_ID);
    if (!present) return;
    row.PRI_COUNT = count;
    row.PRI_DIFF_PAGE = diffPage;
    ASSERT_EQ(Db().NewRec(kBase, &row, zovuzed::REC_PrintInfo), 0);
  }
  // Opens the data module before each print, so a test can call this repeatedly after changing
  // rows. Tests that call PrintById or PrintByNumber directly have to call Open themselves.
  int PrintForCert(int tan, bool storno = false) {
    dm->Open(shared->GetDbDescMap());
    return dm->PrintForCert(Id(tan), &error, storno, true);
  }

  std::unique_ptr<TdmEcBizPrint> dm;
  // The print calls of a test share this string, so it is checked before the next call.
  std::string error;
  int previewPages = 0;
};

TEST_F(EcBizPrintTest, PrintsTheReceiptOfAnIssuedCertificateToPdf) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  PrintFromPreview();
  ASSERT_EQ(PrintForCert(1001), 0) << error;
  EXPECT_EQ(error, "");
  // Zero pending handlers proves that the preview really opened and used up the queued answer.
  EXPECT_EQ(driver.PendingModals(), 0u);

  const CertifData& d = dm->PrintData;
  EXPECT_EQ(d.CertifHead.Number, "PE 123100001/26");
  EXPECT_EQ(d.CertifHead.RefNumber, "");
  EXPECT_EQ(d.CertifHead.ClerkName, "Szabó Péter");
  EXPECT_EQ(d.CertifHead.ClerkCode, "U0201");
  EXPECT_EQ(d.CertifHead.Date.DateTimeStr(true), "2026.01.15. 12:00:00");
  EXPECT_EQ(d.CertifCompany.Name, "Minta Környezetvédelmi Felülvizsgáló Kft.");
  EXPECT_EQ(d.CertifCompany.Address, "2040. Budaörs, Szabadság út 12.");
  EXPECT_EQ(d.CertifCompany.TaxNumber, "12345678-2-13");
  EXPECT_EQ(d.CertifClient.Name, "Nagy Péter");
  EXPECT_EQ(d.CertifClient.Address, "1111. Budapest, Fő utca 1.");
  EXPECT_EQ(d.CertifItem.Name, "Környezetvédelmi igazolólap és plakett");
  EXPECT_EQ(d.CertifItem.Gross, "7000");
  EXPECT_EQ(d.CertifItem.GrossInWords, "Hétezer");
  EXPECT_EQ(d.Copies, 3);  // the seeded setting
  EXPECT_FALSE(d.NewPagePerCopy);
  EXPECT_TRUE(d.Primary);
  EXPECT_FALSE(d.Storno);
  EXPECT_EQ(dm->ModuleData.RegNumber, "ABC-123");
  EXPECT_EQ(dm->ModuleData.SheetNumber, "B2600001");
  EXPECT_EQ(dm->ModuleData.StickerColour, "Zöld");
  EXPECT_EQ(dm->ModuleData.UnitPrice, "7000");
  EXPECT_EQ(dm->ModuleData.Quantity, "1");

  EXPECT_EQ(previewPages, 1);  // three copies on one page
  const std::string text = PrintedText();
  // The title appears once per copy, so three copies give three hits even though they share one
  // page.
  EXPECT_EQ(Count(text, U("Számviteli bizonylat")), 3u);
  for (const char* expected : {"1 példány", "2 példány", "3 példány", "PE 123100001/26", "Nagy Péter", "ABC-123",
                               "B2600001", "Zöld", "7000", "Hétezer", "Szabó Péter / U0201",
                               "ÁFA törvény hatályán kívül eső tevékenység"})
    EXPECT_NE(text.find(U(expected)), std::string::npos) << U(expected);
  EXPECT_EQ(text.find(U("Hiv. szám:")), std::string::npos);
}

// A link at the print folder leading out of the station: the receipt is not printed through it,
// the failure is told naming the folder, and nothing is written where the link points.
TEST_F(EcBizPrintTest, AReceiptIsNeverPrintedThroughALinkAtThePrintFolder) {
  TempDir outside;
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  // symlink() fails if the name already exists, so the folder has to go first.
  std::filesystem::remove_all(dir.Linux("print"));
  ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("print").c_str()), 0);
  PrintFromPreview();
  EXPECT_EQ(PrintForCert(1001), 0) << error;  // the receipt's data stand; the print is told failed
  std::vector<std::string> boxes;
  // Comparing the whole list, not searching it, also proves that exactly one message box was
  // shown.
  for (const auto& r : driver.Records())
    if (r.kind == TDriverRecord::Box) boxes.push_back(r.caption + ": " + r.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"Nyomtatási hiba: A nyomtatás nem sikerült: a(z) \"Számviteli bizonylat.pdf\" "
                                            "fájl nem írható ide: " + dir.Linux("print") + ": Not a directory"});
  EXPECT_TRUE(Printer().Jobs().empty());
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
}

TEST_F(EcBizPrintTest, TheItemTextSaysWhatWasSold) {
  FillCertificate(1002);
  Issue(1002, Item(1, "B2600002"));
  // A certificate of its own with only a sticker (1003 holds a sheet of the log).
  ecknaplo::Tanusitvany stickerOnly = Certificate(1001);
  // The copied row needs an id of its own to stand as a separate certificate beside 1001.
  SetHostText(stickerOnly.TAN_ID, Id(2003));
  Insert(kLog, ecknaplo::REC_Tanusitvany, stickerOnly);
  Issue(2003, Item(4, "0"));
  struct Case {
    int tan;
    const char *name, *sheet, *colour;
  };
  // The three rows cover a sheet with a sticker, a sheet alone and a sticker alone.
  const Case cases[] = {
      {1001, "Környezetvédelmi igazolólap és plakett", "B2600001", "Zöld"},
      {1002, "Környezetvédelmi igazolólap", "B2600002", ""},
      {2003, "Környezetvédelmi plakett", "", "Sárga"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CreateBill(Id(c.tan), false), 0);
    PrintFromPreview();
    ASSERT_EQ(PrintForCert(c.tan), 0) << error;
    EXPECT_EQ(dm->PrintData.CertifItem.Name, c.name);
    EXPECT_EQ(dm->ModuleData.SheetNumber, c.sheet);
    EXPECT_EQ(dm->ModuleData.StickerColour, c.colour);
    const std::string text = PrintedText();
    // Checks both ways: the label must be there when the case names a sheet and must be missing
    // when it names none. The colour label below follows the same rule.
    EXPECT_EQ(text.find(U("Igazolólap száma:")) != std::string::npos, *c.sheet != 0) << c.tan;
    EXPECT_EQ(text.find(U("Plakett színe:")) != std::string::npos, *c.colour != 0) << c.tan;
  }
}

TEST_F(EcBizPrintTest, CopiesAndPagingComeFromThePrintSetting) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  struct Case {
    bool present;
    short count;
    char diffPage;
    int copies;
    bool newPage;
    int pages;
  };
  const Case cases[] = {
      {false, 0, 0, 3, false, 1},  // no setting row: three on one page
      {true, 2, 1, 2, true, 2},    // two, each on its own page
      {true, 2, 2, 2, false, 1},   // a flag other than 1 means no page break
      {true, 0, 1, 0, true, 0},    // no copy at all
  };
  for (const Case& c : cases) {
    SetPrintInfo(c.present, c.count, c.diffPage);
    // A handler is queued for the case of zero copies as well; the check for pending handlers
    // below shows that the preview opens even then.
    ClosePreview();
    ASSERT_EQ(PrintForCert(1001), 0) << error;
    EXPECT_EQ(dm->PrintData.Copies, c.copies) << c.count;
    EXPECT_EQ(dm->PrintData.NewPagePerCopy, c.newPage) << c.count;
    EXPECT_EQ(driver.PendingModals(), 0u);
  }
  SetPrintInfo(true, 2, 1);
  // ClosePreview does not record the page count, so the page break is checked with a real print:
  // two copies, each on its own page, give 2.
  PrintFromPreview();
  ASSERT_EQ(PrintForCert(1001), 0);
  EXPECT_EQ(previewPages, 2);
}

TEST_F(EcBizPrintTest, ACancellingReceiptAndThenAnOrdinaryOne) {
  std::string original, storno;
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  ASSERT_EQ(StornoBill(original, &storno), 0);
  dm->Open(shared->GetDbDescMap());

  PrintFromPreview();
  ASSERT_EQ(dm->PrintById(storno, &error, true), 0) << error;
  EXPECT_TRUE(dm->PrintData.Storno);
  EXPECT_EQ(dm->PrintData.CertifHead.Number, "PE 123100002/26");
  EXPECT_EQ(dm->PrintData.CertifHead.RefNumber, "PE 123100001/26");
  std::string text = PrintedText();
  EXPECT_NE(text.find(U("Számviteli bizonylat sztornó")), std::string::npos);
  EXPECT_NE(text.find(U("Hiv. szám:")), std::string::npos);
  EXPECT_NE(text.find(U("átadtam")), std::string::npos);

  // The next print keeps nothing of the cancelling one.
  PrintFromPreview();
  // Uses the same data module right after the cancelling receipt, so a leftover Storno flag or
  // reference number would be caught here.
  ASSERT_EQ(dm->PrintById(original, &error, true), 0) << error;
  EXPECT_FALSE(dm->PrintData.Storno);
  EXPECT_EQ(dm->PrintData.CertifHead.RefNumber, "");
  text = PrintedText();
  EXPECT_EQ(text.find(U("Hiv. szám:")), std::string::npos);
  EXPECT_EQ(text.find(U("sztornó")), std::string::npos);

  // By certificate: the invoice that cancels nothing, or with storno the cancelling one.
  ClosePreview();
  ASSERT_EQ(PrintForCert(1001), 0);
  EXPECT_EQ(dm->PrintData.CertifHead.Number, "PE 123100001/26");
  ClosePreview();
  // The certificate now has two invoices, and the storno argument picks between them: false gave
  // 123100001 above, true gives 123100002.
  ASSERT_EQ(PrintForCert(1001, true), 0);
  EXPECT_EQ(dm->PrintData.CertifHead.Number, "PE 123100002/26");
  EXPECT_TRUE(dm->PrintData.Storno);
}

TEST_F(EcBizPrintTest, ByNumberThePrintCentrePrintsADuplicate) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  PrintFromPreview();
  dm->Open(shared->GetDbDescMap());
  ASSERT_EQ(dm->PrintByNumber("PE 123100001/26", &error, false), 0) << error;
  EXPECT_FALSE(dm->PrintData.Primary);
  const std::string text = PrintedText();
  // The duplicate mark belongs to the copy line and not to the title, hence one check for presence
  // and one for absence.
  EXPECT_NE(text.find(U("1 példány másolat")), std::string::npos);
  EXPECT_EQ(text.find(U("Számviteli bizonylat másolat")), std::string::npos);

  EXPECT_EQ(dm->PrintByNumber("PE 999", &error, false), -1);
  EXPECT_EQ(error, "A PE 999 azonosítójú számla nem található!");

  ecknaplo::SZAMLA_FEJ twin = Headers()[0];
  // Only the id is changed, so two headers now carry the same invoice number. Printing by number
  // then has to refuse instead of choosing one.
  SetHostText(twin.SZF_ID, Id(777));
  Insert(kLog, ecknaplo::REC_SZAMLA_FEJ, twin);
  // The first print of this test already left a job, so the count is compared with this value, not
  // with zero.
  const size_t jobs = Printer().Jobs().size();
  EXPECT_EQ(dm->PrintByNumber("PE 123100001/26", &error, false), -1);
  EXPECT_EQ(error, "A PE 123100001/26 azonosítójú számla 2 példányban van az adatbázisban!");
  EXPECT_EQ(Printer().Jobs().size(), jobs);
}

TEST_F(EcBizPrintTest, WhatIsPrintedForCertificatesAndIdsWithoutAnInvoice) {
  dm->Open(shared->GetDbDescMap());
  // No invoice: nothing printed, no text.
  EXPECT_EQ(PrintForCert(1001), 0);
  EXPECT_EQ(error, "");
  // A single invoice asked for as a cancelling one.
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  // The certificate has an invoice but no cancelling one, which gives a code of its own, unlike
  // the 0 returned when there was no invoice at all.
  EXPECT_EQ(PrintForCert(1001, true), 10002);
  EXPECT_EQ(error, "");
  for (const std::string& id : {std::string(), Id(4242)}) {
    EXPECT_EQ(dm->PrintById(id, &error, true), -1);
    EXPECT_EQ(error, "Sérült az adatbázis! A hivatkozott számla nem található!");
  }
  // The only link names a header that is gone.
  ecknaplo::SZAMLA_FEJ h = Headers()[0];
  // Only the header is deleted and the certificate's link to it stays. That is why the result is
  // now -1 with a text, while a certificate without any link gave 0.
  ASSERT_EQ(Db().DelRec(kLog, &h, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID), 0);
  EXPECT_EQ(PrintForCert(1001), -1);
  EXPECT_EQ(error, "Sérült az adatbázis! A hivatkozott számla nem található!");
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_TRUE(Printer().Jobs().empty());
}

// Rows are removed from the innermost outwards: stock descriptor, stock links, then the item. In
// the reverse order the missing item would be reported first and the deeper failures would never
// be reached.
TEST_F(EcBizPrintTest, BrokenInvoicesFailWithTheirTexts) {
  std::string id;
  ASSERT_EQ(CreateBill(Id(1001), false, &id), 0);
  dm->Open(shared->GetDbDescMap());
  // A stock link whose descriptor is gone.
  ECKRAKT::KESZLET_LEIRO descriptor{};
  SetHostText(descriptor.KEL_ID, stickerKel);
  ASSERT_EQ(Db().DelRec(kStock, &descriptor, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
  EXPECT_EQ(dm->PrintById(id, &error, true), -1);
  EXPECT_EQ(error, "A hivatkozott tétel nem található! (KESZLET_LEIRO: " + stickerKel + ")");
  // An item without stock links.
  const std::string szeId = HostText(Items()[0].SZE_ID);
  for (auto row : StockRows())
    ASSERT_EQ(Db().DelRec(kLog, &row, ecknaplo::REC_KESZLEI_SZAMLATET, ecknaplo::KEY_KESZLEI_SZAMLATET_SZE_ID), 0);
  EXPECT_EQ(dm->PrintById(id, &error, true), -1);
  EXPECT_EQ(error, "A hivatkozott tétel nem található! (KESZLEI_SZAMLATET: " + szeId + ")");
  // No item at all.
  auto item = Items()[0];
  ASSERT_EQ(Db().DelRec(kLog, &item, ecknaplo::REC_SZAMLA_TETEL, ecknaplo::KEY_SZAMLA_TETEL_SZE_ID), 0);
  EXPECT_EQ(dm->PrintById(id, &error, true), -1);
  EXPECT_EQ(error, "A PE 123100001/26 számlán nincs tétel!");
  // A cancelling invoice whose cancelled one is gone.
  ecknaplo::SZAMLA_FEJ orphan = Headers()[0];
  SetHostText(orphan.SZF_ID, Id(778));
  // No header has this id, so the reference leads nowhere. No items are left by now either, so the
  // expected text also shows that the cancelled invoice is looked up before the items.
  SetHostText(orphan.SZF_ID_STORIG, Id(779));
  Insert(kLog, ecknaplo::REC_SZAMLA_FEJ, orphan);
  EXPECT_EQ(dm->PrintById(Id(778), &error, true), -1);
  EXPECT_EQ(error, "Az eredeti számla nem található!");
  EXPECT_TRUE(Printer().Jobs().empty());
}

// A missing colour row does not stop the print, unlike a missing stock descriptor: the call
// returns 0 and the sheet number is still filled in.
TEST_F(EcBizPrintTest, AStickerWhoseColourNoRowCarriesPrintsNoColour) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  ecknaplo::Plakett_szin green{};
  SetHostText(green.PLASZ_ID, Id(1));
  ASSERT_EQ(Db().DelRec(kLog, &green, ecknaplo::REC_Plakett_szin, ecknaplo::KEY_Plakett_szin_PLASZ_ID), 0);
  ClosePreview();
  ASSERT_EQ(PrintForCert(1001), 0) << error;
  EXPECT_EQ(dm->ModuleData.StickerColour, "");  // not the colour of another row
  EXPECT_EQ(dm->ModuleData.SheetNumber, "B2600001");
}

}  // namespace
