#include "summaries/Dm_idoszakospo.h"

#include <gtest/gtest.h>

#include "core/frm_QorPreview.h"
#include "summaries/tests/SummaryFixture.h"

namespace {

using sumtest::Id;
using sumtest::Utc;

constexpr const char* kUsed = "Az időszak alatt felhasznált tételek";
constexpr const char* kFaulty = "Az időszak alatti hibás készlet";

class IdoszakosTest : public sumtest::SummaryDb {
 protected:
  void SetUp() override {
    SummaryDb::SetUp();
    dmIdoszakosPO = new TdmIdoszakosPO(nullptr);
    fraIdoszakosPO = new TfraIdoszakosPO(form);
    fraIdoszakosPO->SetParent(form);
    dmIdoszakosPO->Init(true);
    fraIdoszakosPO->DateTimePicker1->SetDateTime(EncodeDate(2026, 1, 10) + 0.4);
    fraIdoszakosPO->DateTimePicker2->SetDateTime(EncodeDate(2026, 1, 12) + 0.9);
  }
  void TearDown() override {
    delete dmIdoszakosPO;
    dmIdoszakosPO = nullptr;
    fraIdoszakosPO = nullptr;
    SummaryDb::TearDown();
  }

  // Invoices of the period 2026.01.10 - 2026.01.12 (local; bounds 20260109230000 and
  // 20260112230000 in the stored form) and around it.
  void AddInvoices() {
    AddCertificate(3511, 101);
    AddCertificate(3512, 101);
    AddCertificate(3513, 101);
    AddReplacement(3591, 3513);
    AddStockItem(3521, 1, 5, "B100001");
    AddStockItem(3522, 3, 4, "0");
    AddStockItem(3523, 3, 5, "0");
    AddStockItem(3524, 2, 5, "D100001");
    // Two ordinary certificates: every item counts twice.
    AddInvoice(3531, 2, 20260110080000.0, "SZ-1");
    LinkInvoice(3531, 3511);
    LinkInvoice(3531, 3512);
    AddInvoiceLine(3541, 3531, 3521, 1500);
    AddInvoiceLine(3542, 3531, 3522, 800);
    // A replacement certificate.
    AddInvoice(3532, 2, 20260111080000.0, "SZ-2");
    LinkInvoice(3532, 3513);
    AddInvoiceLine(3543, 3532, 3523, 800);
    // No certificate; cancelling and cancelled; at the end bound; at the start bound.
    AddInvoice(3533, 2, 20260111080000.0, "SZ-3");
    AddInvoiceLine(3544, 3533, 3521, 1500);
    AddInvoice(3534, 4, 20260111080000.0, "SZ-4", 3535);
    AddInvoice(3535, 5, 20260111070000.0, "SZ-5");
    AddInvoice(3536, 2, 20260112230000.0, "SZ-6");
    AddInvoice(3537, 2, 20260109230000.0, "SZ-7");
    for (int invoice : {3534, 3535, 3536, 3537}) {
      LinkInvoice(invoice, 3511);
      AddInvoiceLine(invoice + 20, invoice, 3524, 2000);
    }
  }
  // Movements: a receipt into the spoiled store and an issue out of it (net 0), a receipt
  // of three stickers into the damaged store, a movement whose first line is ordinary, and one
  // dated after the period.
  void AddMovements() {
    AddMovement(3551, 1, 20260110);
    AddMovementLine(3561, 3551, 1, 7, 1);
    AddMovementLine(3562, 3551, 3, 2, 3);
    AddMovement(3552, 2, 20260111);
    AddMovementLine(3563, 3552, 1, 7, 1);
    AddMovement(3553, 1, 20260111);
    AddMovementLine(3564, 3553, 1, 4, 1);
    AddMovementLine(3565, 3553, 1, 7, 4);
    AddMovement(3554, 1, 20260113);
    AddMovementLine(3566, 3554, 1, 7, 9);
  }
  static std::vector<std::string> Dump(SummaryRows& rows) {
    std::vector<std::string> out;
    for (auto& [key, row] : rows)
      out.push_back(key + ": " + row["Mennyiség"] + " " + row["Érték"] + " " + row["Állapot"] + " " +
                    (row["GROUP"] == kUsed ? "used" : row["GROUP"] == kFaulty ? "faulty" : row["GROUP"]));
    return out;
  }
};

TEST_F(IdoszakosTest, InvoicesOfThePeriodCountPerCertificateWithTheirSuffixes) {
  AddInvoices();
  SummaryRows rows;
  int sum = 0;
  ASSERT_EQ(0, dmIdoszakosPO->CollectUsedItems(2026, 1, 10, 2026, 1, 12, &rows, &sum));
  EXPECT_EQ((std::vector<std::string>{
                "Benzines igazolólap felhasználás_1500: 2 3000  used",
                "Dízel igazolólap felhasználás_2000: 1 2000  used",
                "Zöld plakett egyéb felhasználás_800: 2 1600  used",
                "Zöld plakett pótlás_800: 1 800  used",
            }),
            Dump(rows));
  EXPECT_EQ(7400, sum);
  EXPECT_EQ("2026.01.10. 00:00:00 - 2026.01.13. 00:00:00", dmIdoszakosPO->periodText);
}

TEST_F(IdoszakosTest, MovementsOfThePeriodNetPerArticleAndStoreUpToTheFirstOrdinaryLine) {
  AddMovements();
  SummaryRows rows;
  ASSERT_EQ(0, dmIdoszakosPO->CollectFaultyStock(2026, 1, 10, 2026, 1, 12, &rows));
  EXPECT_EQ((std::vector<std::string>{
                "Benzines igazolólap_Rontott: 0  Rontott faulty",
                "Zöld plakett_Sérült: 3  Sérült faulty",
            }),
            Dump(rows));
}

TEST_F(IdoszakosTest, TheRunPrintsUsedItemsWithOneTotalThenFaultyStock) {
  AddInvoices();
  AddMovements();
  std::vector<std::string> texts;
  driver.Modal("TfrmQorPreview", [&](TCustomForm& f) {
    for (const TQRPage& page : dynamic_cast<TfrmQorPreview&>(f).Report->QRPrinter->Pages)
      for (const std::string& t : page.Texts()) texts.push_back(t);
    f.SetModalResult(2);
  });
  TUser::Execute(dmIdoszakosPO->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmQorPreview"}), Modals());
  EXPECT_FALSE(dmIdoszakosPO->busy);
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  ASSERT_LT(at("Összesen:"), static_cast<long>(texts.size()));
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), "Összesen:"));
  EXPECT_EQ("ÖSSZEVONT ÖSSZESÍTŐ", texts[static_cast<size_t>(at("ÖSSZEVONT ÖSSZESÍTŐ"))]);
  EXPECT_LT(at(kUsed), at("Zöld plakett pótlás"));
  EXPECT_LT(at("Zöld plakett pótlás"), at("Összesen:"));
  EXPECT_LT(at("Összesen:"), at("7400"));
  EXPECT_LT(at("7400"), at(kFaulty));
  EXPECT_LT(at(kFaulty), at("Zöld plakett"));
}

// The invoices of the period are those from the first second of the first day to the last
// second of the last day (local time; stored in universal time), each price telling one.
TEST_F(IdoszakosTest, ThePeriodsInvoicesAndMovementsAreThoseWithinItsBounds) {
  AddCertificate(3611, 101);
  AddStockItem(3621, 2, 5, "D100002");
  const struct {
    int id;
    double kelt;
    int price;
  } invoices[] = {{3631, 20260109225959.0, 101},   // the last second before the period
                  {3632, 20260109230000.0, 102},   // the first second of the first day
                  {3633, 20260112225959.0, 104},   // the last second of the last day
                  {3634, 20260112230000.0, 108}};  // the day after
  for (const auto& invoice : invoices) {
    AddInvoice(invoice.id, 2, invoice.kelt, "SZ");
    LinkInvoice(invoice.id, 3611);
    AddInvoiceLine(invoice.id + 20, invoice.id, 3621, invoice.price);
  }
  SummaryRows rows;
  int sum = 0;
  ASSERT_EQ(0, dmIdoszakosPO->CollectUsedItems(2026, 1, 10, 2026, 1, 12, &rows, &sum));
  EXPECT_EQ((std::vector<std::string>{"Dízel igazolólap felhasználás_102: 1 102  used",
                                      "Dízel igazolólap felhasználás_104: 1 104  used"}),
            Dump(rows));
  EXPECT_EQ(206, sum);

  // Movements into the spoiled store dated the day before, the first and last day, the day
  // after: the quantities tell them.
  const struct {
    int id;
    int32_t kelt;
    double quantity;
  } movements[] = {{3651, 20260109, 1}, {3652, 20260110, 2}, {3653, 20260112, 4}, {3654, 20260113, 8}};
  for (const auto& movement : movements) {
    AddMovement(movement.id, 1, movement.kelt);
    AddMovementLine(movement.id + 20, movement.id, 1, 7, movement.quantity);
  }
  SummaryRows faulty;
  ASSERT_EQ(0, dmIdoszakosPO->CollectFaultyStock(2026, 1, 10, 2026, 1, 12, &faulty));
  EXPECT_EQ((std::vector<std::string>{"Benzines igazolólap_Rontott: 6  Rontott faulty"}), Dump(faulty));
}

// Only the period's movements are read: an invalid date of another day does not stop the run.
TEST_F(IdoszakosTest, AnInvalidMovementDateOutsideThePeriodIsNotRead) {
  AddInvoices();
  AddMovements();
  AddMovement(3555, 1, 20261345);
  driver.Modal("TfrmQorPreview", [](TCustomForm& f) { f.SetModalResult(2); });
  TUser::Execute(dmIdoszakosPO->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmQorPreview"}), Modals());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(dmIdoszakosPO->busy);
}

TEST_F(IdoszakosTest, AnEmptyOrReversedPeriodShowsTheMessageForm) {
  AddInvoices();
  AddMovements();
  fraIdoszakosPO->DateTimePicker1->SetDateTime(EncodeDate(2026, 1, 12));
  fraIdoszakosPO->DateTimePicker2->SetDateTime(EncodeDate(2026, 1, 10));
  TUser::Execute(dmIdoszakosPO->aStart);
  EXPECT_EQ((std::vector<std::string>{"TfrmInfoWin"}), Modals());
  EXPECT_EQ("Összevont összesítő", frmInfoWin->Caption());
  EXPECT_EQ(0u, frmInfoWin->Text->Text().find("A megadott paraméterek alapján nem található adat!"));
}

TEST(IdoszakosReportTest, OnlyTheFaultyStockGroupGoesWithoutTheTotal) {
  const struct {
    const char* group;
    std::vector<std::string> bands;
  } cases[] = {{kUsed, {"G1", "GCS1", "DCS1", "F1", "GCS3"}},
               {kFaulty, {"G1", "GCS2", "DCS2", "F1"}},
               {"Más csoport", {"G1", "GCS1", "DCS1", "F1", "GCS3"}}};
  for (const auto& c : cases) {
    TqrIdoszakosPO report(nullptr);
    TPrintHeader header;
    SummaryRows rows;
    rows["a"] = {{"GROUP", c.group}, {"Tétel", "Zöld plakett"}, {"Mennyiség", "-2"}};
    report.Fill(header, rows);
    EXPECT_EQ(c.bands, sumtest::ShownBands(report)) << c.group;
    const auto texts = sumtest::ReportTexts(report);
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "-2")) << c.group;
  }
}

// Every group with the station's values and every column at the longest value it can hold
// stays whole inside its boxes: a seeded article and store, amounts and counts of their 15
// characters, a log number and a settlement time.
TEST(TqrIdoszakosPOFullLength, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  sumtest::ExpectFullLengthRowsReadable<TqrIdoszakosPO>({kUsed, kFaulty});
}

}  // namespace
