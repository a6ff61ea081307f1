/*
 * Checks the summary of one log from the database rows to the printed page. The fixture writes
 * certificates, stock items and invoices straight into the test database. Tests then either call
 * the data module's CollectRows and NumberRows through Collect, or drive the frame like a user:
 * type a log number, wait for the delayed search, pick a log and start printing. The data module
 * and the frame are reached through the globals dmNapiOSSZ and fraNapiOSSZ, which SetUp and
 * TearDown renew for each test. The two report tests at the end need no database and fill
 * TqrNapiOSSZ by hand.
 */
#include "summaries/Dm_napiossz.h"

#include <gtest/gtest.h>

#include "core/frm_QorPreview.h"
#include "summaries/Fra_napiossz.h"
#include "summaries/tests/SummaryFixture.h"

namespace {

using sumtest::Id;

class NapiOSSZTest : public sumtest::SummaryDb {
 protected:
  // The base SetUp must run first, because it creates the form that the frame is built on and
  // parented to.
  void SetUp() override {
    SummaryDb::SetUp();
    dmNapiOSSZ = new TdmNapiOSSZ(nullptr);
    fraNapiOSSZ = new TfraNapiOSSZ(form);
    fraNapiOSSZ->SetParent(form);
    dmNapiOSSZ->Init(true);
  }
  void TearDown() override {
    // The data module was created without an owner, so it is deleted here. The frame goes when
    // SummaryDb::TearDown deletes the form, so its pointer is just cleared.
    delete dmNapiOSSZ;
    dmNapiOSSZ = nullptr;
    fraNapiOSSZ = nullptr;  // owned by the form
    SummaryDb::TearDown();
  }

  // A petrol sheet log: a sheet never invoiced, a sheet invoiced, cancelled and re-invoiced,
  // a sheet on a document of another kind, and two certificates without a usable sheet.
  void AddSheetLog() {
    AddLog(3301, "B2601");
    AddCertificate(3311, 3301);
    // The sheet numbers run against the order of insertion (B100003 before B100001), so a listing
    // in sheet order cannot come from the order in which the rows were written.
    AddStockItem(3321, 1, 5, "B100003", 3311);
    AddCertificate(3312, 3301);
    AddStockItem(3322, 1, 5, "B100001", 3312);
    AddInvoice(3331, 2, 20260110100000.0, "SZ-1");
    AddInvoice(3332, 5, 20260110110000.0, "SZ-2");
    AddInvoice(3333, 4, 20260111090000.0, "SZ-3", 3332);
    // All three invoices hang on certificate 3312. SZ-2 gets no row of its own; its number shows
    // up in the row of SZ-3, the invoice that cancels it.
    for (int invoice : {3331, 3332, 3333}) LinkInvoice(invoice, 3312);
    AddCertificate(3313, 3301);
    // A stock item numbered "0" counts as no sheet, so certificate 3313 gives no row, just like
    // 3314, which has no stock item.
    AddStockItem(3323, 1, 5, "0", 3313);
    AddCertificate(3314, 3301);  // no stock item
    AddCertificate(3315, 3301);
    AddStockItem(3325, 1, 5, "B100002", 3315);
    // State 3 is not listed as a document, yet the sheet B100002 still gets a row with an empty
    // document number and date.
    AddInvoice(3334, 3, 20260112090000.0, "SZ-4");
    LinkInvoice(3334, 3315);
  }
  // A replacement log: two documents of one certificate (one cancelled), one of a certificate
  // whose sticker colour is missing, and a certificate without a document.
  void AddReplacementLog() {
    AddLog(3302, "P2601");
    AddCertificate(3316, 3302, "ABC123", "B000009", 1);
    // Colour 99 has no matching colour row, so the certificate is still listed but its colour text
    // stays empty.
    AddCertificate(3317, 3302, "XYZ789", "D000004", 99);
    AddCertificate(3318, 3302, "NIL000", "B000001", 1);
    AddInvoice(3341, 2, 20260110100000.0, "SZ-10");
    AddInvoice(3342, 5, 20260110120000.0, "SZ-11");
    AddInvoice(3343, 2, 20260111100000.0, "SZ-12");
    LinkInvoice(3341, 3316);
    LinkInvoice(3342, 3316);
    LinkInvoice(3343, 3317);
  }
  // The rows in print order, each as "column=value" texts of the printed columns.
  std::vector<std::string> Collect(const AnsiString& log) {
    SummaryRows rows;
    SummaryOrder order;
    // CollectRows fills both containers and returns the number of rows. NumberRows has to follow
    // it, since it writes the "Sorszám" column by walking the collected order.
    const int n = dmNapiOSSZ->CollectRows(log, rows, order);
    EXPECT_EQ(static_cast<int>(rows.size()), n);
    TdmNapiOSSZ::NumberRows(log, rows, order);
    std::vector<std::string> out;
    // The order maps a sort key to a row key, so walking it gives the print sequence. A column
    // that a row lacks reads as an empty text.
    for (const auto& [key, rowKey] : order) {
      SummaryRow& r = rows[rowKey];
      out.push_back(r["Sorszám"] + "|" + r["Igazolólapszám"] + "|" + r["Bizonylatszám"] + "|" +
                    r["Sztornózott bizonylat száma"] + "|" + r["Rendszám"] + "|" + r["Plakett szín"] + "|" +
                    r["Dátum"] + "|" + r["GROUP"]);
    }
    return out;
  }
  // Replaces the search text as a user would and waits 1100 ms, past the one second the search
  // holds back after the last change. An empty text just clears the field.
  void Search(const char* text) {
    TUser::Clear(fraNapiOSSZ->meNaploszam);
    if (*text) TUser::Type(fraNapiOSSZ->meNaploszam, text);
    TUser::Wait(1100);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    const TListItems& items = fraNapiOSSZ->lvNaplok->Items();
    for (int i = 0; i < items.Count(); ++i) out.push_back(items[i]->Caption());
    return out;
  }
};

// The number belongs to the sheet: B100001 has two documents, so its first row carries 1 and its
// second row has an empty number, and B100002 goes on with 2.
TEST_F(NapiOSSZTest, ASheetLogListsSheetsAndDocumentsNumberedPerSheet) {
  AddSheetLog();
  EXPECT_EQ((std::vector<std::string>{
                "1|B100001|SZ-1||||2026.01.10.|Normál napló",
                "|B100001|SZ-3|SZ-2|||2026.01.11.|Normál napló",
                "2|B100002||||||Normál napló",
                "3|B100003||||||Normál napló",
            }),
            Collect("B2601"));
}

// Here the number belongs to the document, so B000009 takes both 1 and 2. The cancelled SZ-11
// keeps a row of its own, unlike in a sheet log, and the certificate without a document is left
// out.
TEST_F(NapiOSSZTest, AReplacementLogListsEveryDocumentNumberedInDocumentOrder) {
  AddReplacementLog();
  EXPECT_EQ((std::vector<std::string>{
                "1|B000009|SZ-10||ABC123|Zöld|2026.01.10.|Pótlónapló",
                "2|B000009|SZ-11||ABC123|Zöld|2026.01.10.|Pótlónapló",
                "3|D000004|SZ-12||XYZ789||2026.01.11.|Pótlónapló",
            }),
            Collect("P2601"));
}

TEST_F(NapiOSSZTest, AnUnknownLogHasNoRows) {
  AddSheetLog();
  EXPECT_TRUE(Collect("B2699").empty());
}

TEST_F(NapiOSSZTest, TheCaptionFollowsTheLogsFirstLetter) {
  const struct {
    const char* log;
    const char* caption;
  } cases[] = {{"B1", "BENZINES IGAZOLÓLAPOK"}, {"D1", "DÍZELES IGAZOLÓLAPOK"}, {"P1", "PÓTOLT IGAZOLÓLAPOK"}, {"X1", ""}};
  for (const auto& c : cases) {
    dmNapiOSSZ->SetHeaderValues(c.log);
    EXPECT_EQ(c.caption, dmNapiOSSZ->header.GetValue("CAPTION")) << c.log;
    EXPECT_EQ(c.log, dmNapiOSSZ->header.GetValue("NAP_SZAM"));
    EXPECT_EQ("", dmNapiOSSZ->header.GetValue("INCLUDED"));
  }
}

TEST_F(NapiOSSZTest, TheSearchListsLogsBeginningWithTheTextASecondAfterTyping) {
  AddLog(3301, "B2601");
  AddLog(3302, "P2601");
  AddLog(3303, "B2602");
  TUser::Type(fraNapiOSSZ->meNaploszam, "B");
  TUser::Wait(500);
  EXPECT_TRUE(Listed().empty());  // not yet
  // 500 ms and 600 ms add up to 1100 ms, just beyond the delay.
  TUser::Wait(600);
  // B1401231000126 comes from the seeded data, not from this test.
  EXPECT_EQ((std::vector<std::string>{"B1401231000126", "B2601", "B2602"}), Listed());
  EXPECT_EQ(3u, dmNapiOSSZ->logs.size());
  EXPECT_FALSE(fraNapiOSSZ->lvNaplok->Selected());
  // Update makes the action work out its state again; with logs listed but none selected, it must
  // stay disabled.
  dmNapiOSSZ->aStart->Update();
  EXPECT_FALSE(dmNapiOSSZ->aStart->Enabled());
  Search("P");
  EXPECT_EQ((std::vector<std::string>{"P2601"}), Listed());
  Search("");
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(dmNapiOSSZ->logs.empty());
}

// The search reads the numbers starting with the text and no others: the text itself, its
// highest followers up to the field's width, and the neighbours on both sides of the range.
TEST_F(NapiOSSZTest, TheSearchListsExactlyTheNumbersStartingWithTheTextInKeyOrder) {
  // "B26" followed by eleven 0xFF bytes fills the 14 bytes of the field, making it the largest
  // number that can start with "B26".
  const char* const highest = "B26\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff";  // 14 bytes
  // Written out of order, so the sorted result must come from the search. "B25\xff" and "B27" lie
  // just below and just above the "B26" range.
  const char* const numbers[] = {"B2601\xff", "B27", "B26", "B25\xff", "B2600", highest, "B2601", "A26", "B260"};
  int id = 3401;
  for (const char* number : numbers) AddLog(id++, number);
  const struct {
    const char* text;
    std::vector<std::string> logs;
  } cases[] = {
      {"B26", {"B26", "B260", "B2600", "B2601", "B2601\xff", highest}},
      {"B2601", {"B2601", "B2601\xff"}},
      {"B25", {"B25\xff"}},
      {"B27", {"B27"}},
      {"B28", {}},
      {highest, {highest}},
      {"B1401231000126", {"B1401231000126"}},
  };
  for (const auto& c : cases) {
    fraNapiOSSZ->meNaploszam->SetText(c.text);
    TUser::Wait(1100);
    EXPECT_EQ(c.logs, Listed()) << c.text;
    EXPECT_EQ(c.logs.size(), dmNapiOSSZ->logs.size()) << c.text;
  }
}

TEST_F(NapiOSSZTest, DoubleClickingWithoutALogAsksForOne) {
  TUser::DblClick(fraNapiOSSZ->lvNaplok);
  // Boxes joins caption and text with ": ", so the caption here is "Figyelem!".
  EXPECT_EQ((std::vector<std::string>{"Figyelem!: Az összesítő nyomtatáshoz válasszon ki egy naplót!"}), Boxes());
}

TEST_F(NapiOSSZTest, PrintingALogWithoutRowsShowsTheMessageForm) {
  AddLog(3301, "B2601");
  Search("B2601");
  TUser::Select(fraNapiOSSZ->lvNaplok, 0);
  TUser::Execute(dmNapiOSSZ->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmInfoWin"}), Modals());
  EXPECT_EQ("Napló összesítő", frmInfoWin->Caption());
  // A find result of 0 means that the text begins with this message; whatever follows it is not
  // checked.
  EXPECT_EQ(0u, frmInfoWin->Text->Text().find("A megadott paraméterek alapján nem található adat!"));
  EXPECT_EQ("Hiba", frmInfoWin->InfoCaption->Caption());
  EXPECT_FALSE(frmInfoWin->bbYes->Visible());
  EXPECT_EQ(600, frmInfoWin->Width);
  EXPECT_FALSE(dmNapiOSSZ->running);
}

TEST_F(NapiOSSZTest, PrintingPreviewsTheRowsInOrderUnderTheSheetCaptions) {
  AddSheetLog();
  Search("B26");
  // "B26" does not match the seeded log, so item 0 is B2601.
  TUser::Select(fraNapiOSSZ->lvNaplok, 0);
  std::vector<std::string> texts;
  std::vector<std::string> bands;
  // The handler is registered before the double click because the preview is modal: printing does
  // not return until the handler sets a modal result. Texts and bands are copied out while the
  // preview is open, and running must be true during that time.
  driver.Modal("TfrmQorPreview", [&](TCustomForm& f) {
    auto& preview = dynamic_cast<TfrmQorPreview&>(f);
    for (const TQRPage& page : preview.Report->QRPrinter->Pages) {
      for (const std::string& t : page.Texts()) texts.push_back(t);
      for (const TQRPageBand& b : page.Bands)
        if (b.Height > 0) bands.push_back(b.Name);
    }
    EXPECT_TRUE(dmNapiOSSZ->running);
    f.SetModalResult(2);
  });
  TUser::DblClick(fraNapiOSSZ->lvNaplok);
  EXPECT_FALSE(dmNapiOSSZ->running);
  // Gives the index of the first occurrence, or texts.size() for a text that was not printed,
  // which is what the following assertion rules out for the caption.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  ASSERT_LT(at("BENZINES IGAZOLÓLAPOK"), static_cast<long>(texts.size()));
  EXPECT_LT(at("NAPLÓ ÖSSZESÍTŐ"), at("Hivatkozási szám"));
  EXPECT_LT(at("Hivatkozási szám"), at("SZ-1"));
  EXPECT_LT(at("SZ-1"), at("SZ-3"));
  EXPECT_LT(at("SZ-3"), at("B100002"));
  EXPECT_LT(at("B100002"), at("B100003"));
  EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "Régi igazolólapszám"));
  EXPECT_EQ(1, std::count(bands.begin(), bands.end(), "GCS1"));
  // One DCS1 band for each of the four rows of the sheet log; DCS2 belongs to the replacement
  // layout.
  EXPECT_EQ(4, std::count(bands.begin(), bands.end(), "DCS1"));
  EXPECT_EQ(0, std::count(bands.begin(), bands.end(), "DCS2"));
}

// An unknown group such as "Más" falls back to the sheet layout with GCS1 and DCS1.
TEST(NapiOSSZReportTest, EachLogKindPrintsItsOwnLayoutAndLongTextsAreCut) {
  const struct {
    const char* group;
    std::vector<std::string> bands;
  } cases[] = {{"Pótlónapló", {"G1", "GCS2", "DCS2", "F1"}},
               {"Normál napló", {"G1", "GCS1", "DCS1", "F1"}},
               {"Más", {"G1", "GCS1", "DCS1", "F1"}}};
  for (const auto& c : cases) {
    TqrNapiOSSZ report(nullptr);
    TPrintHeader header;
    SummaryRows rows;
    SummaryOrder order;
    rows["1"] = {{"GROUP", c.group}, {"Igazolólapszám", std::string(40, '9')}, {"Sorszám", "1"}};
    order["1"] = "1";
    report.Fill(header, rows, order);
    EXPECT_EQ(c.bands, sumtest::ShownBands(report)) << c.group;
    const auto texts = sumtest::ReportTexts(report);
    // Of the 40 nines put into the sheet number, a text of exactly 15 must be printed.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string(15, '9')));
  }
}

// Both log kinds with the station's values and every column at the longest value it can hold
// stay whole inside their boxes: sheet numbers of 15 characters, invoice numbers of 20 (a
// county code, the identifiers and the counter), a plate, a seeded colour, a date.
TEST(NapiOSSZReportTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  for (const char* group : {"Pótlónapló", "Normál napló"}) {
    SCOPED_TRACE(group);
    TqrNapiOSSZ report(nullptr);
    TPrintHeader header;
    sumtest::FullLengthHeader(header);
    SummaryRows rows;
    SummaryOrder order;
    // Both groups get all the columns, including those that their own log kind would leave empty.
    rows["1"] = {{"GROUP", group},
                 {"Sorszám", "99999"},
                 {"Igazolólapszám", ectest::LongCode(15)},
                 {"Bizonylatszám", "PE 12345678900001/26"},
                 {"Sztornózott bizonylat száma", "PE 12345678900002/26"},
                 {"Rendszám", ectest::LongCode(7)},
                 {"Plakett szín", "Sárga"},
                 {"Dátum", "2026.12.31."}};
    order["1"] = "1";
    report.Fill(header, rows, order);
    ectest::ExpectReadableLayout(report);
  }
}

}  // namespace
