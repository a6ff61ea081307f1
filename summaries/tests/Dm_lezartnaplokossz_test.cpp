/*
 * Runs the settled-logs summary against seeded logs, invoices and stock movements, then checks the
 * rows, the sum, the windows shown and the printed order. The fixture creates the global data
 * module and its frame, and AddSettledLogs puts logs on and around the bounds of one period. The
 * fixture's tests call the Collect methods directly or execute aStart, with driver callbacks
 * acting inside the preview. The report tests at the end use no fixture.
 */
#include "summaries/Dm_lezartnaplokossz.h"

#include <gtest/gtest.h>

#include "core/frm_QorPreview.h"
#include "summaries/tests/SummaryFixture.h"

namespace {

using sumtest::Id;
using sumtest::Utc;

constexpr const char* kSettled = "Az időszak alatt elszámolt naplók";
constexpr const char* kLogUsed = "Felhasznált tételek a naplón";
constexpr const char* kLogFaulty = "Hibás készlet a naplón";

class LezartTest : public sumtest::SummaryDb {
 protected:
  void SetUp() override {
    SummaryDb::SetUp();
    dmLezartNaplokOSSZ = new TdmLezartNaplokOSSZ(nullptr);
    fraLezartNaplokOSSZ = new TfraLezartNaplokOSSZ(form);
    fraLezartNaplokOSSZ->SetParent(form);
    // Init comes last because it sets the pickers of the frame, which must exist by then.
    dmLezartNaplokOSSZ->Init(true);
  }
  void TearDown() override {
    delete dmLezartNaplokOSSZ;
    dmLezartNaplokOSSZ = nullptr;
    fraLezartNaplokOSSZ = nullptr;
    SummaryDb::TearDown();
  }

  // Period 2026.01.10 - 2026.01.12 (local, UTC + 1). Log B2601 settled at the first instant
  // and again on the last day; D2601 settled exactly at the end bound; B2603 only opened;
  // P2601 settled with cancelled invoices only.
  void AddSettledLogs() {
    AddLog(3401, "B2601");
    // 23:00 universal is local midnight, so this event lies on the included start; 3453, at 23:00
    // on the 12th, lies on the excluded end and leaves no row. The second settlement of B2601
    // makes its items count twice.
    AddEvent(3451, 3401, 2, Utc(2026, 1, 9, 23));
    AddEvent(3452, 3401, 2, Utc(2026, 1, 12, 10, 5, 7));
    AddLog(3402, "D2601");
    AddEvent(3453, 3402, 2, Utc(2026, 1, 12, 23));
    AddLog(3403, "B2603");
    AddEvent(3454, 3403, 1, Utc(2026, 1, 11));
    AddLog(3404, "P2601");
    AddEvent(3455, 3404, 2, Utc(2026, 1, 11));

    AddCertificate(3411, 3401);
    AddStockItem(3421, 1, 5, "B100001", 3411);
    AddStockItem(3422, 3, 5, "0", 3411);
    AddInvoice(3431, 2, 20260110100000.0, "SZ-1");
    LinkInvoice(3431, 3411);
    AddInvoiceLine(3441, 3431, 3421, 1500);
    AddInvoiceLine(3442, 3431, 3422, 800);

    AddCertificate(3412, 3401);
    // The replacement turns the item's suffix from felhasználás into pótlás, so this sticker gets
    // a row of its own although article and price equal those of 3422.
    AddReplacement(3491, 3412);
    AddStockItem(3423, 3, 5, "0", 3412);
    AddInvoice(3432, 2, 20260110110000.0, "SZ-2");
    LinkInvoice(3432, 3412);
    AddInvoiceLine(3443, 3432, 3423, 800);

    AddCertificate(3413, 3404);
    AddStockItem(3424, 3, 5, "0", 3413);
    // States 4 and 5 are the cancelling and the cancelled invoice. As P2601 has no others, it is
    // expected neither as a log row nor through its items, though it was settled within the
    // period.
    AddInvoice(3433, 4, 20260110120000.0, "SZ-3", 3434);
    AddInvoice(3434, 5, 20260110100000.0, "SZ-4");
    for (int invoice : {3433, 3434}) LinkInvoice(invoice, 3413);
    AddInvoiceLine(3444, 3433, 3424, 800);
    AddInvoiceLine(3445, 3434, 3424, 800);

    AddCertificate(3414, 3402);
    AddStockItem(3425, 1, 5, "B100009", 3414);
    AddInvoice(3435, 2, 20260110100000.0, "SZ-5");
    LinkInvoice(3435, 3414);
    AddInvoiceLine(3446, 3435, 3425, 1500);

    // The petrol sheet: received into and issued out of the spoiled store, and moved to an
    // ordinary store; the sticker: issued from the damaged store. Movements of any date count.
    AddMovement(3471, 1, 20251201);
    AddMovement(3472, 2, 20251202);
    // Kind 1 adds and kind 2 subtracts: +1 and -1 for store 7 net to 0, and the row is still
    // expected.
    AddMovementLine(3461, 3471, 1, 7, 1, 3421);
    AddMovementLine(3462, 3472, 1, 7, 1, 3421);
    AddMovementLine(3463, 3471, 1, 4, 1, 3421);
    // Issued without a receipt: -2 per walk, and two walks give the expected -4.
    AddMovementLine(3464, 3472, 3, 2, 2, 3422);
    AddMovementLine(3465, 3471, 1, 7, 5, 3425);  // D2601's sheet: not in the period
  }
  // The time is a fraction of a day added to both pickers: 0.75 is 18:00.
  void PickPeriod(int sy, int sm, int sd, int ey, int em, int ed, double time = 0) {
    fraLezartNaplokOSSZ->DateTimePicker1->SetDateTime(EncodeDate(sy, sm, sd) + time);
    fraLezartNaplokOSSZ->DateTimePicker2->SetDateTime(EncodeDate(ey, em, ed) + time);
  }
  // "key: column=value ..." of every row.
  static std::vector<std::string> Dump(SummaryRows& rows) {
    std::vector<std::string> out;
    for (auto& [key, row] : rows) {
      // Map order puts captions that begin with an accented letter last, so Ár and Érték follow
      // Tétel in the expected lines.
      std::string line = key + ":";
      for (auto& [column, value] : row) line += " " + column + "=" + value;
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(LezartTest, SettledLogsGiveTheirItemsAndFaultyStockWalkedOncePerSettlement) {
  AddSettledLogs();
  SummaryRows rows;
  int sum = 0;
  ASSERT_EQ(0, dmLezartNaplokOSSZ->CollectUsedItems(2026, 1, 10, 2026, 1, 12, &rows, &sum));
  // Both walks fill the same rows. Used items are keyed by item and price, faulty stock by item
  // and store, so they stay apart.
  ASSERT_EQ(0, dmLezartNaplokOSSZ->CollectFaultyStock(2026, 1, 10, 2026, 1, 12, &rows));
  EXPECT_EQ("2026.01.10. 00:00:00 - 2026.01.13. 00:00:00", dmLezartNaplokOSSZ->periodText);
  EXPECT_EQ((std::vector<std::string>{
                std::string("B2601: Elszámolva=2026.01.12. 11:05:07 GROUP=") + kSettled + " Naplószám=B2601",
                std::string("Benzines igazolólap felhasználás_1500: GROUP=") + kLogUsed +
                    " Mennyiség=2 Tétel=Benzines igazolólap felhasználás Ár=1500 Érték=3000",
                std::string("Benzines igazolólap_Rontott: GROUP=") + kLogFaulty +
                    " Mennyiség=0 Tétel=Benzines igazolólap Állapot=Rontott",
                std::string("Zöld plakett felhasználás_800: GROUP=") + kLogUsed +
                    " Mennyiség=2 Tétel=Zöld plakett felhasználás Ár=800 Érték=1600",
                std::string("Zöld plakett pótlás_800: GROUP=") + kLogUsed +
                    " Mennyiség=2 Tétel=Zöld plakett pótlás Ár=800 Érték=1600",
                std::string("Zöld plakett_Sérült: GROUP=") + kLogFaulty + " Mennyiség=-4 Tétel=Zöld plakett Állapot=Sérült",
            }),
            Dump(rows));
  EXPECT_EQ(6200, sum);
}

TEST_F(LezartTest, AReversedPeriodIsEmpty) {
  AddSettledLogs();
  SummaryRows rows;
  int sum = 0;
  // Between the start of the 12th and the midnight after the 10th no instant fits; that is an
  // empty result and not an error, hence 0.
  ASSERT_EQ(0, dmLezartNaplokOSSZ->CollectUsedItems(2026, 1, 12, 2026, 1, 10, &rows, &sum));
  ASSERT_EQ(0, dmLezartNaplokOSSZ->CollectFaultyStock(2026, 1, 12, 2026, 1, 10, &rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(0, sum);
}

TEST_F(LezartTest, TheStornoMarkerListsTheLogButAddsNoItem) {
  SummaryRows rows;
  int sum = 0;
  // The marker stands where an ordinary call passes an empty text: the log row is made, while the
  // item and its 800 are left out.
  dmLezartNaplokOSSZ->AddUsedItem("Zöld plakett felhasználás", "800", &rows, &sum, "STORNO", "B1", "2026.01.10. 10:00:00");
  EXPECT_EQ(1u, rows.size());
  EXPECT_EQ(kSettled, rows["B1"]["GROUP"]);
  // The same log again overwrites its settlement time, so the row keeps the later call's text;
  // only this call adds 800.
  dmLezartNaplokOSSZ->AddUsedItem("Zöld plakett felhasználás", "800", &rows, &sum, "", "B1", "2026.01.11. 10:00:00");
  EXPECT_EQ("2026.01.11. 10:00:00", rows["B1"]["Elszámolva"]);
  EXPECT_EQ(800, sum);
}

TEST_F(LezartTest, TheRunPreviewsTheReportAndIgnoresASecondStart) {
  AddSettledLogs();
  PickPeriod(2026, 1, 10, 2026, 1, 12, 0.75);  // the times of day play no part
  std::vector<std::string> texts;
  driver.Modal("TfrmQorPreview", [&](TCustomForm& f) {
    // The run is still busy while its preview is open, so this start must return without a second
    // preview; Modals would list two otherwise.
    TUser::Execute(dmLezartNaplokOSSZ->aStart);  // pressed again during the run
    for (const TQRPage& page : dynamic_cast<TfrmQorPreview&>(f).Report->QRPrinter->Pages)
      for (const std::string& t : page.Texts()) texts.push_back(t);
    f.SetModalResult(2);
  });
  TUser::Execute(dmLezartNaplokOSSZ->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmQorPreview"}), Modals());
  EXPECT_FALSE(dmLezartNaplokOSSZ->busy);
  EXPECT_EQ("2026.01.10. 00:00:00 - 2026.01.13. 00:00:00", dmLezartNaplokOSSZ->header.GetValue("INCLUDED"));
  EXPECT_EQ("6200", dmLezartNaplokOSSZ->header.GetValue("ERTEK_SUM"));
  // Gives the place of a text's first occurrence in print order, or texts.size() when it is
  // absent, which the next check rules out for the total.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  ASSERT_LT(at("Összesen:"), static_cast<long>(texts.size()));
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), "Összesen:"));
  EXPECT_LT(at(kSettled), at("B2601"));
  EXPECT_LT(at("B2601"), at(kLogUsed));
  EXPECT_LT(at("Benzines igazolólap felhasználás"), at("Zöld plakett pótlás"));
  EXPECT_LT(at("Zöld plakett pótlás"), at("Összesen:"));
  EXPECT_LT(at("Összesen:"), at(kLogFaulty));
  EXPECT_LT(at(kLogFaulty), at("-4"));
}

TEST_F(LezartTest, ARunWithoutRowsShowsTheMessageFormOnly) {
  AddSettledLogs();
  // No seeded log is settled in February, so neither walk finds rows and the message form takes
  // the place of the preview.
  PickPeriod(2026, 2, 1, 2026, 2, 2);
  TUser::Execute(dmLezartNaplokOSSZ->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmInfoWin"}), Modals());
  EXPECT_EQ("Lezárt naplók összesítő", frmInfoWin->Caption());
  EXPECT_FALSE(dmLezartNaplokOSSZ->busy);
}

TEST_F(LezartTest, AFailingServerStopsTheRunWithTheErrorBoxAndNoReport) {
  AddSettledLogs();
  PickPeriod(2026, 1, 10, 2026, 1, 12);
  for (int call : {1, 2}) {  // the used-items walk, then the faulty-stock walk
    driver.ClearRecords();
    qordb::SetFault("GetServerTime", 10006, call == 1 ? 1 : 0);
    if (call == 2) {
      // The first walk runs, the second one's clock fails.
      SummaryRows rows;
      int sum = 0;
      ASSERT_EQ(0, dmLezartNaplokOSSZ->CollectUsedItems(2026, 1, 10, 2026, 1, 12, &rows, &sum));
      // Each Collect method reads the server's clock, so the fault is set only after the first
      // walk has succeeded; set earlier, it would stop that walk instead.
      qordb::SetFault("GetServerTime", 10006, 1);
      EXPECT_EQ(1, dmLezartNaplokOSSZ->CollectFaultyStock(2026, 1, 10, 2026, 1, 12, &rows));
    } else {
      TUser::Execute(dmLezartNaplokOSSZ->aStart);
      EXPECT_TRUE(Modals().empty());
    }
    ASSERT_EQ(1u, Boxes().size()) << call;
    EXPECT_EQ(0u, Boxes()[0].find("Hiba történt!: ")) << call;
    EXPECT_NE(std::string::npos, Boxes()[0].find("Hibakód:\t10006")) << Boxes()[0];
    EXPECT_FALSE(dmLezartNaplokOSSZ->busy);
  }
}

// SetUp called Init(true), which picks today; Init(false) must leave the pickers alone. The casts
// to int compare whole days without the time.
TEST_F(LezartTest, TheFirstOpeningShowsTodayAndLaterOpeningsKeepTheChosenDays) {
  EXPECT_EQ(static_cast<int>(Date()), static_cast<int>(fraLezartNaplokOSSZ->DateTimePicker1->Date()));
  EXPECT_EQ(static_cast<int>(Date()), static_cast<int>(fraLezartNaplokOSSZ->DateTimePicker2->Date()));
  PickPeriod(2026, 1, 10, 2026, 1, 12);
  dmLezartNaplokOSSZ->Init(false);
  EXPECT_EQ(EncodeDate(2026, 1, 10), fraLezartNaplokOSSZ->DateTimePicker1->Date());
}

// A group name the report does not know prints with the bands of the settled logs. GCS3, the
// total, closes only the used items.
TEST(LezartReportTest, EachGroupPrintsItsOwnBandsAndOnlyUsedItemsCloseWithTheTotal) {
  const struct {
    const char* group;
    std::vector<std::string> bands;
  } cases[] = {{kSettled, {"G1", "GCS4", "DCS3", "F1"}},
               {kLogUsed, {"G1", "GCS1", "DCS1", "F1", "GCS3"}},
               {kLogFaulty, {"G1", "GCS2", "DCS2", "F1"}},
               {"Más csoport", {"G1", "GCS4", "DCS3", "F1"}}};
  for (const auto& c : cases) {
    TqrLezartNaplokOSSZ report(nullptr);
    TPrintHeader header;
    SummaryRows rows;
    // Both texts exceed their fields: the 100 characters are cut to 80 and the 20 digits to 15.
    rows["a"] = {{"GROUP", c.group}, {"Tétel", std::string(100, 'T')}, {"Ár", std::string(20, '1')}};
    report.Fill(header, rows);
    EXPECT_EQ(c.bands, sumtest::ShownBands(report)) << c.group;
    const auto texts = sumtest::ReportTexts(report);
    if (std::string(c.group) == kLogUsed) {
      // The dataset keeps each field's size; the print then keeps the item inside its column.
      report.cds->First();
      EXPECT_EQ(report.cds->FieldByName("Tetel")->AsString(), std::string(80, 'T'));
      EXPECT_TRUE(qr::LayoutFaults(report.QRPrinter->Pages).empty());
      EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string(15, '1')));
    }
  }
}

// Every group with the station's values and every column at the longest value it can hold
// stays whole inside its boxes: a seeded article and store, amounts and counts of their 15
// characters, a log number and a settlement time.
TEST(TqrLezartNaplokOSSZFullLength, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  // All three groups are passed because each prints through different bands.
  sumtest::ExpectFullLengthRowsReadable<TqrLezartNaplokOSSZ>({kSettled, kLogUsed, kLogFaulty});
}

}  // namespace
