/*
 * Checks the print centre: a data module that searches certificates, logs, sheets and receipts,
 * and a frame whose list views show what it found. Tests insert records, then either call the
 * module or type into the frame's fields and move the application's clock forward until the
 * delayed search runs. The row selected in a list decides what a print action works on. Outcomes
 * are read from the list rows, the message boxes, the printer's jobs and the recorded first
 * registration prints. The fixture creates module and frame before calling Init(), and deletes
 * them before the base fixture is torn down.
 */
#include "settlement/dm_PrintMain.h"

#include <gtest/gtest.h>

#include <functional>

#include "settlement/fra_PrintMain.h"
#include "settlement/tests/SettlementFixture.h"

namespace settlementtest {
namespace {

// The print centre on the demo station. Certificates 1001-1010 are the demo logs' sheet
// rows; further certificates, receipts and links are written by the tests.
class PrintMainTest : public SettlementTest {
 protected:
  void SetUp() override {
    SettlementTest::SetUp();
    dmPrintMain = new TdmPrintMain(nullptr);
    fraPrintMain = new TfraPrintMain(nullptr);
    // Instead of printing, the hook records the certificate id, followed by the word preview when
    // a preview was asked for.
    dmPrintMain->FirstRegistrationPrint = [this](const std::string& tanId, bool preview) {
      firstRegistrationPrints.push_back(tanId + (preview ? " preview" : ""));
    };
    dmPrintMain->Init();
  }
  void TearDown() override {
    delete fraPrintMain;
    delete dmPrintMain;
    SettlementTest::TearDown();
  }
  ecknaplo::Tanusitvany Certificate(int id) {
    ecknaplo::Tanusitvany c{};
    EXPECT_EQ(dmPrintMain->FindCertificate(Id(id), &c), 0) << id;
    return c;
  }
  void Save(const ecknaplo::Tanusitvany& c) {
    ecknaplo::Tanusitvany copy = c;
    ASSERT_EQ(Db().ModRec(ecknaplo::kDbNumber, &copy, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
  }
  // A certificate without sheet in log 101.
  ecknaplo::Tanusitvany NewCertificate(int id, const std::string& plate, const char* rating = "") {
    ecknaplo::Tanusitvany c{};
    SetHostText(c.TAN_ID, Id(id));
    SetHostText(c.NAP_ID, Id(101));
    SetHostText(c.TAN_RENDSZAM, plate);
    SetHostText(c.MIN_ID, rating);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, c);
    return c;
  }
  void SetPlate(int id, const std::string& plate) {
    ecknaplo::Tanusitvany c = Certificate(id);
    SetHostText(c.TAN_RENDSZAM, plate);
    Save(c);
  }
  // Column -1 reads the captions, 0 the first sub-item, which is the second column on screen.
  static std::vector<std::string> Rows(const TListView* list, int column = -1) {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items().Count(); ++i) {
      const TListItem* item = list->Items()[i];
      out.push_back(column < 0 ? item->Caption() : item->SubItems()[column]);
    }
    return out;
  }
  // Moves the application's clock instead of sleeping, so timers reach their exact due moment: 999
  // ms can be told from 1000 ms.
  void Wait(int ms) { Application->AdvanceClock(ms); }
  void OpenPage(int page) { TUser::SelectPage(fraPrintMain->PageControl1, page); }

  std::vector<std::string> firstRegistrationPrints;
};

// ---------------------------------------------------------------- vehicle lists

TEST_F(PrintMainTest, AVehicleListKeepsUsedSheetsAndCertificatesWithoutSheet) {
  MoveDescriptor(101, 5);                                  // 1001: sheet used
  SetPlate(1001, "AB-123");
  SetPlate(1002, "AB-123");                                // 1002: sheet still issuable: left out
  NewCertificate(1012, "AB-123 ");                         // stored with a trailing blank
  NewCertificate(1011, "AB-123", "00000000000000000000001");  // measurement only
  NewCertificate(1013, "XY-999");
  // The blank is ignored on both sides: the search text has one, and so does the stored plate of
  // 1012. Of the five certificates 1002 falls out by its store and 1013 by its plate, which leaves
  // three.
  dmPrintMain->ListCertificatesByPlate("AB-123 ");
  ASSERT_EQ(dmPrintMain->vehicleCertificates.size(), 3u);
  EXPECT_EQ(HostText(dmPrintMain->vehicleCertificates[1].TAN_ID), Id(1011));  // TAN_ID order
  const TListView* list = fraPrintMain->lvTanusitvanyok;
  EXPECT_EQ(Rows(list), (std::vector<std::string>{kPetrolLog, kPetrolLog, kPetrolLog}));
  EXPECT_EQ(Rows(list, 0), (std::vector<std::string>{"B2600001", "Nincs", "Nincs"}));
  EXPECT_EQ(Rows(list, 2).at(1), "Megfelelt");
  EXPECT_EQ(Rows(list, 2).at(0), "Nincs");
  // A certificate with neither sheet nor rating, here 1012, is also shown as a measurement only.
  EXPECT_EQ(Rows(list, 4), (std::vector<std::string>{"Normál", "Csak mérés", "Csak mérés"}));
}

TEST_F(PrintMainTest, AVinSearchIsUntrimmedAndKeepsTheDatabaseOrder) {
  ecknaplo::Tanusitvany c = NewCertificate(1011, "AB-123");
  SetHostText(c.TAN_ALVAZSZAM, "VIN1");
  Save(c);
  // Unlike in the plate search, the trailing blank counts here, so nothing matches and the result
  // is 10002 with an empty list.
  EXPECT_EQ(dmPrintMain->ListCertificatesByVin("VIN1 "), 10002);
  EXPECT_TRUE(Rows(fraPrintMain->lvTanusitvanyok).empty());
  EXPECT_EQ(dmPrintMain->ListCertificatesByVin("VIN1"), 0);
  EXPECT_EQ(Rows(fraPrintMain->lvTanusitvanyok).size(), 1u);
}

TEST_F(PrintMainTest, TheKindTable) {
  ecknaplo::Potlas_Tanus sheetReplacement{}, stickerReplacement{};
  SetHostText(sheetReplacement.POT_ID, Id(1));
  SetHostText(sheetReplacement.TAN_ID, Id(1001));  // has a stock link too: the replacement wins
  SetHostText(stickerReplacement.POT_ID, Id(2));
  SetHostText(stickerReplacement.TAN_ID, Id(1011));
  Insert(ecknaplo::kDbNumber, ecknaplo::REC_Potlas_Tanus, sheetReplacement);
  NewCertificate(1011, "A");
  Insert(ecknaplo::kDbNumber, ecknaplo::REC_Potlas_Tanus, stickerReplacement);
  NewCertificate(1012, "A", "00000000000000000000003");
  NewCertificate(1013, "A", "00000000000000000000001");
  // The first registration mark changes the text but not the kind: 1003 and 1002 both have kind 0,
  // which is why KindText() needs the certificate besides the number.
  ecknaplo::Tanusitvany first = Certificate(1003);
  first.TAN_ELSOFORG = 1;
  Save(first);
  const struct {
    int certificate;
    int kind;
    const char* text;
  } rows[] = {{1001, 1, "Igazolólap pótlás"}, {1011, 2, "Plakett pótlás"}, {1002, 0, "Normál"},
              {1003, 0, "Forgalomba helyezés"}, {1012, 4, "Sikertelen"}, {1013, 3, "Csak mérés"}};
  for (const auto& r : rows) {
    const ecknaplo::Tanusitvany c = Certificate(r.certificate);
    // Starts outside the range of kinds, so a call that leaves the value unset can't pass as kind
    // 0.
    int kind = -1;
    EXPECT_EQ(dmPrintMain->GetCertificateKind(c, &kind), 0) << r.certificate;
    EXPECT_EQ(kind, r.kind) << r.certificate;
    EXPECT_EQ(TdmPrintMain::KindText(kind, c), r.text) << r.certificate;
  }
}

// ---------------------------------------------------------------- log and sheet lists

TEST_F(PrintMainTest, TheLogSearchRunsOneSecondAfterTheLastKeyAndListsByPrefix) {
  // Keys fall at 0, 600 and 1200 ms. Each one restarts the wait, so the search is due at 2200 ms;
  // without the restart it would have run at 1000 ms with only B1 typed.
  OpenPage(1);
  TUser::Type(fraPrintMain->meNaploszam, "B");
  Wait(600);
  TUser::Type(fraPrintMain->meNaploszam, "1");
  Wait(600);
  TUser::Type(fraPrintMain->meNaploszam, "4");
  Wait(999);
  EXPECT_TRUE(Rows(fraPrintMain->lvNaplok).empty());
  Wait(1);
  EXPECT_EQ(Rows(fraPrintMain->lvNaplok), std::vector<std::string>{kPetrolLog});
  EXPECT_FALSE(dmPrintMain->Timer1->Enabled());
  // A log chosen lists its sheets with their stores.
  MoveDescriptor(102, 5);
  fraPrintMain->lvNaplok->UserSelect(0);
  EXPECT_EQ(Rows(fraPrintMain->lvIglapok),
            (std::vector<std::string>{"B2600001", "B2600002", "B2600003", "B2600004", "B2600005"}));
  EXPECT_EQ(Rows(fraPrintMain->lvIglapok, 0).at(1), "Felhasznált");
  EXPECT_EQ(Rows(fraPrintMain->lvIglapok, 0).at(0), "Kiadható készlet");
  // A text no log begins with lists nothing and empties the sheet list.
  TUser::Type(fraPrintMain->meNaploszam, "9");
  // The key is added to the text already there, so the search runs for B149.
  Wait(1000);
  EXPECT_TRUE(Rows(fraPrintMain->lvNaplok).empty());
  EXPECT_TRUE(Rows(fraPrintMain->lvIglapok).empty());
}

TEST_F(PrintMainTest, ASheetWithoutStockShowsItsOldNumberAndThePlate) {
  ecknaplo::Tanusitvany c = NewCertificate(1011, "ABC123");
  SetHostText(c.TAN_REGIIGLAP, "B2500099");
  Save(c);
  ecknaplo::Tanusitvany sticker = NewCertificate(1012, "XYZ-987");
  SetHostText(sticker.PPO_ID, Id(2));
  Save(sticker);
  // With true the first argument is a log id; with false it is the beginning of a sheet number.
  EXPECT_EQ(dmPrintMain->ListSheets(Id(101), true), 0);
  const auto captions = Rows(fraPrintMain->lvIglapok);
  const auto states = Rows(fraPrintMain->lvIglapok, 0);
  ASSERT_EQ(captions.size(), 7u);
  EXPECT_EQ(captions[5], "B2500099");
  // The plate is padded on the left to ten characters: four blanks before the six of ABC123, three
  // before the seven of XYZ-987.
  EXPECT_EQ(states[5], "    ABC123-Csak mérés");
  EXPECT_EQ(states[6], "   XYZ-987-Plakett pótlás");
}

TEST_F(PrintMainTest, TheSheetSearchRunsTwoSecondsAfterTheLastKey) {
  OpenPage(1);
  TUser::Type(fraPrintMain->meIglapszam, "D26");
  Wait(1999);
  EXPECT_TRUE(Rows(fraPrintMain->lvIglapok).empty());
  Wait(1);
  EXPECT_EQ(Rows(fraPrintMain->lvIglapok),
            (std::vector<std::string>{"D2600001", "D2600002", "D2600003", "D2600004", "D2600005"}));
  // The certificates are kept in the order of the rows, so a row's index finds its certificate:
  // row 0, D2600001, belongs to 1006.
  EXPECT_EQ(HostText(dmPrintMain->sheetCertificates.at(0).TAN_ID), Id(1006));
}

// The searches read the numbers starting with the text and no others: the text itself, its
// longest followers and the neighbours on both sides of the range.
TEST_F(PrintMainTest, ASearchListsExactlyTheNumbersStartingWithTheTextInKeyOrder) {
  // D259 and D27 lie just outside the range of D26, while the number ending in two \xff bytes lies
  // at its very top, where an upper bound built too low would lose it. D2600009 has quantity 0 and
  // must not be listed.
  const struct {
    int id;
    const char* number;
    double quantity;
  } sheets[] = {{901, "D259", 1}, {902, "D26", 1}, {903, "D260000099", 1}, {904, "D27", 1},
                {905, "D26\xff\xff", 1}, {906, "D2600009", 0}};
  for (const auto& sheet : sheets) {
    NewCertificate(sheet.id + 1000, "S" + std::to_string(sheet.id));
    ECKRAKT::KESZLET_LEIRO row{};
    SetHostText(row.KEL_ID, Id(sheet.id));
    SetHostText(row.CIK_ID, Id(2));
    SetHostText(row.RAK_ID, Id(5));
    SetHostText(row.KEL_EGYAZON, sheet.number);
    row.KEL_MENNYI = sheet.quantity;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, row);
    ECKRAKT::TANUS_KESZLEI link{};
    SetHostText(link.KEL_ID, Id(sheet.id));
    SetHostText(link.TAN_ID, Id(sheet.id + 1000));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, link);
  }
  // The order is by character, not by length or value: D260000099 comes before D2600001, because
  // they first differ in the eighth place, 0 against 1. An empty text lists nothing rather than
  // everything.
  const struct {
    const char* text;
    std::vector<std::string> sheets;
  } cases[] = {
      {"D26", {"D26", "D260000099", "D2600001", "D2600002", "D2600003", "D2600004", "D2600005", "D26\xff\xff"}},
      {"D2600005", {"D2600005"}},
      {"D259", {"D259"}},
      {"D27", {"D27"}},
      {"D28", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dmPrintMain->ListSheets(c.text, false), 0) << c.text;
    EXPECT_EQ(Rows(fraPrintMain->lvIglapok), c.sheets) << c.text;
  }

  // The shorter B14012310001 doesn't begin with B140123100012 and is left out there, but as a
  // search text it finds itself and its longer followers.
  const struct {
    int id;
    const char* number;
  } logs[] = {{951, "B1401231000125"}, {952, "B14012310001"}, {953, "B1401231000127"}, {954, "B140123100012\xff"}};
  for (const auto& log : logs) {
    ecknaplo::Naplo row{};
    SetHostText(row.NAP_ID, Id(log.id));
    SetHostText(row.NAP_SZAM, log.number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, row);
  }
  OpenPage(1);
  const struct {
    const char* text;
    std::vector<std::string> logs;
  } searches[] = {
      {"B140123100012", {"B1401231000125", kPetrolLog, "B1401231000127", "B140123100012\xff"}},
      {kPetrolLog, {kPetrolLog}},
      {"B14012310001", {"B14012310001", "B1401231000125", kPetrolLog, "B1401231000127", "B140123100012\xff"}},
      {"B1401231000128", {}},
  };
  for (const auto& c : searches) {
    fraPrintMain->meNaploszam->SetText(c.text);
    dmPrintMain->ListLogs();
    EXPECT_EQ(Rows(fraPrintMain->lvNaplok), c.logs) << c.text;
  }
}

// ---------------------------------------------------------------- receipts

class ReceiptListTest : public PrintMainTest {
 protected:
  void SetUp() override {
    PrintMainTest::SetUp();
    Head(501, "R0001", 20260105110000.0, 0);  // universal time
    Head(502, "R0002", 20260105120000.0, 501);  // cancels R0001
    Head(503, "R0003", 0, 0);
    Link(501, 1001);
    Link(501, 1002);  // one receipt of two certificates
    Link(502, 1001);
    Link(503, 1003);
    // R0001: a sticker batch (serial "0") first, then the sheet.
    Item(601, 501);
    StockLink(112, 601);
    StockLink(101, 601);
    Item(602, 503);  // R0003: an item without stock link
  }
  // The time is one number in year-to-second order: 20260105110000 is 11:00:00 universal time and
  // is listed as 12:00:00. A time of 0 leaves the date column empty, and 0 for cancels means the
  // receipt cancels none.
  void Head(int id, const char* number, double when, int cancels) {
    ecknaplo::SZAMLA_FEJ h{};
    SetHostText(h.SZF_ID, Id(id));
    SetHostText(h.SZF_SZAMLASZAM, number);
    h.SZF_KELT = when;
    if (cancels) SetHostText(h.SZF_ID_STORIG, Id(cancels));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ, h);
  }
  void Link(int head, int certificate) {
    ecknaplo::SZAMLAF_TAN l{};
    SetHostText(l.SZF_ID, Id(head));
    SetHostText(l.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLAF_TAN, l);
  }
  void Item(int id, int head) {
    ecknaplo::SZAMLA_TETEL t{};
    SetHostText(t.SZE_ID, Id(id));
    SetHostText(t.SZF_ID, Id(head));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_TETEL, t);
  }
  // Last step of the way from a receipt to its sheet number: receipt 501, item 601, descriptor
  // 101, serial B2600001.
  void StockLink(int descriptor, int item) {
    ecknaplo::KESZLEI_SZAMLATET k{};
    SetHostText(k.KEL_ID, Id(descriptor));
    SetHostText(k.SZE_ID, Id(item));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_KESZLEI_SZAMLATET, k);
  }
};

TEST_F(ReceiptListTest, TheReceiptsOfALogInNumberOrder) {
  EXPECT_EQ(dmPrintMain->ListReceiptsOfLog(Id(101)), 0);
  const TListView* list = fraPrintMain->lvBizSzam;
  // Four links give three rows, since the receipt shared by 1001 and 1002 is listed once.
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"R0001", "R0002", "R0003"}));
  EXPECT_EQ(Rows(list, 0), (std::vector<std::string>{"", "R0001", ""}));
  // Shown in local time.
  EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"2026.01.05. 12:00:00", "2026.01.05. 13:00:00", ""}));
  // Descriptor 112 is linked first but has serial 0, so the sheet is taken from 101. R0002 has no
  // item and R0003 an item without stock, and both show an empty cell.
  EXPECT_EQ(Rows(list, 2), (std::vector<std::string>{"B2600001", "", ""}));
}

TEST_F(ReceiptListTest, ALinkToAMissingReceiptLeavesTheListEmpty) {
  // Receipt 599 doesn't exist. The result is still 0, but the log's other three receipts aren't
  // listed either.
  Link(599, 1004);
  EXPECT_EQ(dmPrintMain->ListReceiptsOfLog(Id(101)), 0);
  EXPECT_TRUE(Rows(fraPrintMain->lvBizSzam).empty());
}

TEST_F(ReceiptListTest, AnUnreadableCancelledReceiptShowsADatabaseError) {
  Head(504, "R0004", 0, 598);
  Link(504, 1005);
  // Here the receipt itself can be read and only the one it cancels is missing, so the row stays,
  // with the error text in that column, and the result is 10002.
  EXPECT_EQ(dmPrintMain->ListReceiptsOfLog(Id(101)), 10002);
  EXPECT_EQ(Rows(fraPrintMain->lvBizSzam, 0).at(3), "<<Adatbázis hiba!>>");
}

TEST_F(ReceiptListTest, TheReceiptSearchStartsTwoSecondsAfterTheFirstKey) {
  OpenPage(2);
  // Keys at 0 and 1500 ms, search at 2000 ms. It lists from the typed number upwards and not by
  // its beginning, so R0002 also brings R0003.
  TUser::Type(fraPrintMain->meBizszam, "R");
  Wait(1500);
  TUser::Type(fraPrintMain->meBizszam, "0002");  // does not restart the wait
  Wait(500);
  EXPECT_EQ(Rows(fraPrintMain->lvBizSzam), (std::vector<std::string>{"R0002", "R0003"}));
  TUser::Clear(fraPrintMain->meBizszam);
  TUser::Type(fraPrintMain->meBizszam, "Z");
  Wait(2000);
  EXPECT_TRUE(Rows(fraPrintMain->lvBizSzam).empty());  // beyond the highest number
}

TEST_F(ReceiptListTest, TheReceiptPrintNeedsRight101AndASelection) {
  dmPrintMain->ListReceiptsOfLog(Id(101));
  // The right is looked up on each update, so changing the denied set takes effect without a new
  // Init().
  denied = {101};
  fraPrintMain->lvBizSzam->UserSelect(0);
  dmPrintMain->aPrintBizUpdate(nullptr);
  EXPECT_FALSE(dmPrintMain->aPrintBiz->Enabled());
  denied.clear();
  dmPrintMain->aPrintBizUpdate(nullptr);
  EXPECT_TRUE(dmPrintMain->aPrintBiz->Enabled());
  fraPrintMain->lvBizSzam->ClearSelection();
  dmPrintMain->aPrintBizUpdate(nullptr);
  EXPECT_FALSE(dmPrintMain->aPrintBiz->Enabled());
}

// ---------------------------------------------------------------- reprints

TEST_F(PrintMainTest, APrintWithoutSelectionAsksForOne) {
  dmPrintMain->aPrint1Execute(nullptr);
  dmPrintMain->aPrint2Execute(nullptr);
  dmPrintMain->aPrint3Execute(nullptr);  // says nothing
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Figyelem!: A nyomtatáshoz válasszon ki egy tanúsítványt!",
                                               "Figyelem!: A napló nyomtatáshoz válasszon ki egy naplót!"}));
  // Returning early for a missing selection must not leave the flag set, or later prints would do
  // nothing.
  EXPECT_FALSE(dmPrintMain->printBusy);
}

TEST_F(PrintMainTest, AFirstRegistrationCertificateGoesToItsOwnPrint) {
  // A linked sheet must be in store 5 for its certificate to appear in the vehicle list, and both
  // rows are needed here.
  MoveDescriptor(101, 5);
  MoveDescriptor(102, 5);
  ecknaplo::Tanusitvany c = Certificate(1001);
  c.TAN_ELSOFORG = 1;
  SetHostText(c.TAN_RENDSZAM, "AB-123");
  Save(c);
  SetPlate(1002, "AB-123");
  dmPrintMain->ListCertificatesByPlate("AB-123");
  fraPrintMain->lvTanusitvanyok->UserSelect(0);
  dmPrintMain->aPrint1Execute(nullptr);
  EXPECT_EQ(firstRegistrationPrints, std::vector<std::string>{Id(1001) + " preview"});
  // The other certificate goes to the ordinary print, which is missing here.
  fraPrintMain->lvTanusitvanyok->UserSelect(1);
  dmPrintMain->aPrint1Execute(nullptr);
  EXPECT_EQ(firstRegistrationPrints.size(), 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Nyomtatási hiba (8): ", 0), 0u);  // "Hiányzó objektum!"
  EXPECT_FALSE(dmPrintMain->printBusy);
}

TEST_F(PrintMainTest, ASecondPrintWhileOneRunsDoesNothing) {
  MoveDescriptor(101, 5);
  ecknaplo::Tanusitvany c = Certificate(1001);
  c.TAN_ELSOFORG = 1;
  Save(c);
  dmPrintMain->ListSheets(Id(101), true);
  fraPrintMain->lvIglapok->UserSelect(0);
  int runs = 0;
  dmPrintMain->FirstRegistrationPrint = [&](const std::string&, bool) {
    ++runs;
    // Both calls must stop at the busy flag. Without it the first would enter this hook again
    // without end, and the second would find no certificate selected in the vehicle list and show
    // a box, which the check for no boxes rules out.
    dmPrintMain->aPrint3Execute(nullptr);  // a double-click while the preview is open
    dmPrintMain->aPrint1Execute(nullptr);
  };
  dmPrintMain->aPrint3Execute(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(dmPrintMain->printBusy);
  // A print that failed does not block the next one.
  dmPrintMain->FirstRegistrationPrint = [](const std::string&, bool) { throw Exception("nincs nyomtató"); };
  dmPrintMain->aPrint3Execute(nullptr);
  EXPECT_EQ(Boxes().size(), 1u);
  // The exception above was shown in a box and the flag was taken down again, so this run gets
  // through and raises the count from 1 to 2.
  dmPrintMain->FirstRegistrationPrint = [&](const std::string&, bool) { ++runs; };
  dmPrintMain->aPrint3Execute(nullptr);
  EXPECT_EQ(runs, 2);
}

TEST_F(PrintMainTest, ASheetOutsideTheUsedStoreIsRefused) {
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kPetrolLog}));  // every sheet into store 8
  driver.ClearRecords();
  dmPrintMain->ListSheets(Id(101), true);
  EXPECT_EQ(Rows(fraPrintMain->lvIglapok, 0).at(0), "Elszámolt");
  fraPrintMain->lvIglapok->UserSelect(0);
  dmPrintMain->aPrint3Execute(nullptr);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Figyelem!: Tanúsítvány csak a felhasznált igazolólapokhoz nyomtatható!"});
}

TEST_F(PrintMainTest, ALogIsReprintedFromTheLogList) {
  OpenPage(1);
  TUser::Type(fraPrintMain->meNaploszam, "D");
  Wait(1000);
  fraPrintMain->lvNaplok->UserSelect(0);
  PrintPreview();
  dmPrintMain->aPrint2Execute(nullptr);
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  EXPECT_TRUE(Boxes().empty());
}

// While the database handler is in its error state (a failure of the same piece of work),
// each reader tells it instead of showing an empty list or skipping a print.
TEST_F(PrintMainTest, WhileAFailureLastsEachReaderTellsIt) {
  const auto search = [this] {
    OpenPage(1);
    TUser::Type(fraPrintMain->meNaploszam, "D");
    Wait(1000);
  };
  // Each case prepares its screen while the handler works; then the handler is put into its error
  // state and the action must show the given box.
  struct Case {
    const char* name;
    std::function<void()> before;  // with the handlers working
    std::function<DbHandler&()> failing;
    std::function<void()> action;
    const char* told;
  };
  const Case cases[] = {
      {"the settlement window's list", [] {}, [this]() -> DbHandler& { return Db(); },
       [] { fraElszamolas->Reload(); }, "Napló elszámolás: Hibás kapcsolat!"},
      {"the print centre's log search", [] {}, [this]() -> DbHandler& { return Db(); }, search,
       "Nyomtatási hiba: Hibás kapcsolat!"},
      {"the print centre's sheets of a log", search, [this]() -> DbHandler& { return Db(); },
       [] { fraPrintMain->lvNaplok->UserSelect(0); }, "Nyomtatási hiba: Hibás kapcsolat!"},
      {"the print centre's log print", [&] {
         search();
         fraPrintMain->lvNaplok->UserSelect(0);
       },
       []() -> DbHandler& { return *dmNaploPrint->Db; }, [] { dmPrintMain->aPrint2Execute(nullptr); },
       "Nyomtatási hiba: Hibás kapcsolat!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    driver.ClearRecords();
    // A call forced to fail puts the handler into its error state. The throw itself is expected;
    // the action afterwards has to notice the state on its own.
    qordb::SetFault("GetAllRec", 10011, 1);
    std::vector<ECKRAKT::RAKTAR> rows;
    EXPECT_THROW(c.failing().GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR), QorExceptBase);
    ASSERT_TRUE(c.failing().InErrorState());
    c.action();
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.told});
    EXPECT_TRUE(Printer().Jobs().empty());
    // Ends the error state, and ClearAll() resets the print centre, so that the next case starts
    // with a working handler and its own search.
    DbHandler::EndPieceOfWork();
    dmPrintMain->ClearAll();
  }
}

TEST_F(PrintMainTest, RightsDecideTheSearchesAndPrints) {
  denied = {67, 69};
  // The fixture called Init() before the rights were denied, so it is called again for them to
  // count. aAlvazKeres and aPrint2 don't hang on these two rights and stay enabled.
  dmPrintMain->Init();
  EXPECT_FALSE(dmPrintMain->aRendszamKeres->Enabled());
  EXPECT_TRUE(dmPrintMain->aAlvazKeres->Enabled());
  EXPECT_FALSE(dmPrintMain->aPrint1->Enabled());
  EXPECT_TRUE(dmPrintMain->aPrint2->Enabled());
  EXPECT_TRUE(dmPrintMain->aMegsem->Visible());
}

}  // namespace
}  // namespace settlementtest
