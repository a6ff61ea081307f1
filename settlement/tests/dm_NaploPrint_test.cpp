/*
 * Checks the printed log report by running it against demo records and reading back what landed on
 * the page. A test alters certificates and stock records, then prints a log through its preview,
 * where a modal handler copies the texts of page one into a map keyed by item name; the checks
 * compare that map. Two tests leave this path: one fills single report lines with a substitute
 * helper, the other prints from the preview to disk under file size limits.
 */
#include "settlement/dm_NaploPrint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "testsupport/SmallDisk.h"

#include "settlement/tests/SettlementFixture.h"

namespace settlementtest {
namespace {

// The log print of the demo logs: certificates get their data written here; the preview
// is closed after the printed texts were read from the prepared report.
class NaploPrintTest : public SettlementTest {
 protected:
  ecknaplo::Tanusitvany Certificate(int id) {
    ecknaplo::Tanusitvany c{};
    SetHostText(c.TAN_ID, Id(id));
    EXPECT_EQ(Db().FindRec(ecknaplo::kDbNumber, c, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
    return c;
  }
  void Save(ecknaplo::Tanusitvany& c) {
    ASSERT_EQ(Db().ModRec(ecknaplo::kDbNumber, &c, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
  }
  // Dates are whole numbers in year-month-day order: 20260105 prints as 2026.01.05. A validity of
  // 0 prints the issue date alone, and a colour of 0 leaves the certificate's colour field as it
  // was.
  void Issue(int id, int issued, int valid, const char* plate, int colour) {
    ecknaplo::Tanusitvany c = Certificate(id);
    c.TAN_KIALLITAS = issued;
    c.TAN_ERVENYES = valid;
    SetHostText(c.TAN_RENDSZAM, plate);
    if (colour) SetHostText(c.PLASZ_ID, Id(colour));
    Save(c);
  }
  // A sticker descriptor of the article linked to the certificate.
  void LinkSticker(int certificate, int descriptor, int article) {
    ECKRAKT::KESZLET_LEIRO row{};
    SetHostText(row.KEL_ID, Id(descriptor));
    SetHostText(row.CIK_ID, Id(article));
    SetHostText(row.RAK_ID, Id(5));
    SetHostText(row.KEL_EGYAZON, "0");
    row.KEL_MENNYI = 1;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, row);
    ECKRAKT::TANUS_KESZLEI link{};
    SetHostText(link.KEL_ID, Id(descriptor));
    SetHostText(link.TAN_ID, Id(certificate));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, link);
  }
  void UnlinkSheet(int descriptor) {
    ECKRAKT::TANUS_KESZLEI link{};
    SetHostText(link.KEL_ID, Id(descriptor));
    ASSERT_EQ(Db().DelRec(ECKRAKT::kDbNumber, &link, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID), 0);
  }
  // Previews the log and keeps the texts of the first page by item name.
  void Print(int log) {
    // Emptied first so that a log that prints nothing can't pass with the texts of the previous
    // one. The modal handler has to be set before PrintLog(), which opens the preview.
    printed.clear();
    driver.Modal("TfrmQorPreview", [this](TCustomForm& form) {
      const TQRPrinter* p = frmNaploPrint->qrNaplo->QRPrinter;
      if (p && p->PageCount() > 0)
        for (const TQRPageItem& item : p->Page(1).Items)
          if (item.Kind == TQRItemKind::Text) printed[item.Name].push_back(item.Text);
      form.SetModalResult(mrCancel);
    });
    dmNaploPrint->PrintLog(Id(log), true);
  }
  std::vector<std::string> Texts(const std::string& name) { return printed[name]; }
  std::string Text(const std::string& name) {
    // operator[] adds an empty entry for a name that was not printed. A check that nothing was
    // printed at all must therefore look at the map before calling Text() or Texts().
    const auto& t = printed[name];
    return t.empty() ? "<none>" : t.front();
  }

  std::map<std::string, std::vector<std::string>> printed;
};

TEST_F(NaploPrintTest, AnIssueLogPrintsItsSheetsWithFallbacks) {
  Issue(1001, 20260105, 20300105, "ABC-123", 1);
  Issue(1002, 20260103, 0, "JKL-789", 2);
  MoveDescriptor(101, 5);
  Print(101);
  EXPECT_EQ(Text("qrlAlcim"), "Környezetvédelmi Igazolólap és Plakett Kiadásról");
  EXPECT_EQ(Text("qrdbNaploTipus"), "Benzines napló");
  EXPECT_EQ(Text("qrdbNaploszam"), kPetrolLog);
  EXPECT_EQ(Text("qrdbFelulvizsgalohelyNeve"), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(Texts("qrdbIglapszam"),
            (std::vector<std::string>{"B2600001", "B2600002", "B2600003", "B2600004", "B2600005"}));
  EXPECT_EQ(Texts("qrdbRendszam"), (std::vector<std::string>{"ABC-123", "JKL-789", "-----", "-----", "-----"}));
  EXPECT_EQ(Texts("qrdbErvenyesseg"),
            (std::vector<std::string>{"2026.01.05./ 2030.01.05.", "2026.01.03.", "-----", "-----", "-----"}));
  EXPECT_EQ(Texts("qrdbPlakettSzin"), (std::vector<std::string>{"Zöld", "Sárga", "-----", "-----", "-----"}));
  EXPECT_EQ(Texts("qrdbFelhasznalasModja"),
            (std::vector<std::string>{"Felhasznált", "Kiadható készlet", "Kiadható készlet", "Kiadható készlet",
                                      "Kiadható készlet"}));
  // Opening date from the nonzero issue dates only; no closing date while unsettled.
  EXPECT_EQ(Text("qrdbNaploNyitasKelte"), "2026.01.03.");
  EXPECT_EQ(Text("qrdbNaplozarasKelte"), "<none>");
  // Counted by store, not by issue date: two certificates carry a date, but only sheet 101 was
  // moved to store 5.
  EXPECT_EQ(Text("qrdbIgazololapSzam"), "1");
  EXPECT_EQ(Text("qrdbKiadasDatum"), "2026.01.01.");
  EXPECT_EQ(Text("qrlKiadottIglapSzama"), "Kiadott igazolólap száma");
}

TEST_F(NaploPrintTest, ASettledLogShowsTheLatestIssueDateAsItsClosing) {
  Issue(1001, 20260105, 20300105, "ABC-123", 1);
  Issue(1002, 20260107, 20300107, "JKL-789", 1);
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kPetrolLog}));
  Print(101);
  EXPECT_EQ(Text("qrdbNaplozarasKelte"), "2026.01.07.");
  EXPECT_EQ(Text("qrdbIgazololapSzam"), "0");  // the unused sheets went to store 8
  EXPECT_EQ(Texts("qrdbFelhasznalasModja").at(0), "Elszámolt");
}

TEST_F(NaploPrintTest, AnIssueLineWithoutSheetIsEmptyAndCountsNothing) {
  // 20251201 would be the earliest date of the log, so it would show up as the opening date if the
  // line without sheet were counted.
  Issue(1001, 20251201, 0, "ABC-123", 1);
  UnlinkSheet(101);
  Print(101);
  EXPECT_EQ(Texts("qrdbIglapszam"), (std::vector<std::string>{"B2600002", "B2600003", "B2600004", "B2600005"}));
  EXPECT_EQ(Text("qrdbNaploNyitasKelte"), "<none>");  // the empty line moved no date
}

TEST_F(NaploPrintTest, AReplacementLogPrintsTheOperationInFourColumns) {
  InsertReplacementLog(3);
  const struct {
    int id;
    const char* min;
    int sticker;  // article of a linked sticker, 0 for none
    int reason;
  } rows[] = {{1011, "", 4, 2}, {1012, "", 3, 0}, {1013, "00000000000000000000001", 0, 0},
              {1014, "00000000000000000000003", 0, 0}};
  int descriptor = 201;
  for (const auto& r : rows) {
    ecknaplo::Tanusitvany c{};
    SetHostText(c.TAN_ID, Id(r.id));
    SetHostText(c.NAP_ID, Id(103));
    SetHostText(c.MIN_ID, r.min);
    // Article 4 goes with colour 2, the others with colour 1. The two rows without sticker carry
    // colour 1 too, yet both sticker counts checked below are 1: linked stickers are counted, not
    // colour fields.
    SetHostText(c.PLASZ_ID, Id(r.sticker == 4 ? 2 : 1));
    if (r.reason) SetHostText(c.PPO_ID, Id(r.reason));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, c);
    if (r.sticker) LinkSticker(r.id, descriptor++, r.sticker);
  }
  Print(103);
  // The text follows the rating and the sticker, not the reason: 1011 has reason 2 and 1012 none,
  // and both print as a sticker replacement.
  EXPECT_EQ(Texts("qrdbIglapszam"), (std::vector<std::string>{"Plakett pótlás", "Plakett pótlás", "Csak mérés",
                                                               "Sikertelen felülvizsgálat"}));
  EXPECT_EQ(Text("qrlKiadottIglapSzama"), "Művelet");
  EXPECT_EQ(Text("qrdbKiadottPlakettS"), "1");
  EXPECT_EQ(Text("qrdbKiadottPlakettZ"), "1");
  EXPECT_EQ(Text("qrdbIgazololapSzam"), "<none>");  // only the sticker counts
  EXPECT_EQ(Texts("qrlDbI"), std::vector<std::string>{"db"});
  // Previewed without subtitle, log type and issue date; the usage column is gone.
  EXPECT_EQ(Text("qrlAlcim"), "<none>");
  EXPECT_EQ(Text("qrdbNaploTipus"), "<none>");
  EXPECT_EQ(Text("qrlKiadasDatuma"), "<none>");
  EXPECT_TRUE(Texts("qrdbFelhasznalasModja").empty());
  EXPECT_TRUE(Texts("qrlIglapFelhMod").empty());
}

// The certificate print helper's answer, whatever the certificate: one sheet, no sticker.
class FixedSheet : public TanShared {
 public:
  explicit FixedSheet(std::string serial, std::string store) : serial_(std::move(serial)), store_(std::move(store)) {}
  // Answers with the serial and store given to the constructor. KEL_ID stays blank, so the caller
  // has to find the stock item by other fields such as the serial. The sticker pointer may be null
  // and is written only when given.
  bool GetSheetAndSticker(std::string, ECKRAKT::KESZLET_LEIRO* sheet, ECKRAKT::KESZLET_LEIRO* sticker) override {
    *sheet = ECKRAKT::KESZLET_LEIRO{};
    SetHostText(sheet->CIK_ID, Id(1));
    SetHostText(sheet->RAK_ID, store_);
    SetHostText(sheet->KEL_EGYAZON, serial_);
    sheet->KEL_MENNYI = 1;
    if (sticker) *sticker = ECKRAKT::KESZLET_LEIRO{};
    return false;
  }

 private:
  std::string serial_, store_;
};

TEST_F(NaploPrintTest, TheUsageOfAReplacementCertificateFollowsItsSheetsPlace) {
  ecknaplo::Tanusitvany c = Certificate(1001);
  SetHostText(c.PPO_ID, Id(2));
  c.TAN_KIALLITAS = 20260105;
  Save(c);
  MoveDescriptor(102, 5);
  const struct {
    const char* serial;
    std::string store;
    const char* usage;
  } rows[] = {
      {"B2600002", Id(5), "Elveszett"},             // the found item is used: the reason
      {"B2600003", Id(4), "Kiadható készlet"},      // elsewhere: its store's name
      {"B9999999", Id(4), "<< Adatbázis hiba >>"},  // no item with that serial
  };
  // The module's own helper is kept and put back after the loop, because each substitute lives for
  // one round only and its address would dangle. The loop uses EXPECT and no ASSERT, so a failed
  // check can't skip the restoring line.
  TanShared* own = dmNaploPrint->PrintHelper;
  for (const auto& r : rows) {
    FixedSheet helper(r.serial, r.store);
    dmNaploPrint->PrintHelper = &helper;
    dmNaploPrint->UsageMode = 3;
    // FillLine() writes into the current dataset row, so Append() opens one for it. Cancel() drops
    // the row and Close() ends the dataset before the next case.
    dmNaploPrint->cdsNaploSor->Open();
    dmNaploPrint->cdsNaploSor->Append();
    EXPECT_EQ(dmNaploPrint->FillLine(c), 0);
    EXPECT_EQ(dmNaploPrint->cdsNaploSor->FieldByName("FELHASZNALAS_MODJA")->AsString(), r.usage) << r.serial;
    EXPECT_EQ(dmNaploPrint->cdsNaploSor->FieldByName("IGAZOLOLAP_SZAM")->AsString(), r.serial);
    dmNaploPrint->cdsNaploSor->Cancel();
    dmNaploPrint->cdsNaploSor->Close();
  }
  dmNaploPrint->PrintHelper = own;
}

// The log printed from its preview onto a disk that is full at a point of the file (a file size
// limit while the print runs): no file under the log's name, the box tells the system's reason and
// the preview stays for another try; with room the log prints whole.
TEST_F(NaploPrintTest, ALogPrintOnAFullDiskLeavesNoCutFileAndTellsTheReason) {
  Issue(1001, 20260105, 20300105, "ABC-123", 1);
  const std::filesystem::path folder = dir.Linux("print");
  const auto printAt = [&](rlim_t limit) {
    driver.Modal("TfrmQorPreview", [limit](TCustomForm& form) {
      {
        // The limit holds only inside this block, around the click, so closing the preview and the
        // checks afterwards run without it.
        const ectest::FileSizeLimit full(limit);
        TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
      }
      form.SetModalResult(mrCancel);
    });
    dmNaploPrint->PrintLog(Id(101), true);
  };
  printAt(RLIM_INFINITY);
  ASSERT_EQ(Printer().Jobs().size(), 1u);
  const std::string whole = Printer().Jobs()[0].FileName;
  // The unlimited run gives the size of a complete file. That file is removed at once, otherwise
  // the later check for an empty folder would fail.
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(whole));
  std::filesystem::remove(whole);
  // A file of 10000 bytes would be cut at 0, 5000 and 9700 bytes: before the first byte, halfway
  // and near its end. The sizes are unsigned, so the complete file must be larger than 300 bytes.
  for (const rlim_t limit : {rlim_t{0}, size / 2, size - 300}) {
    SCOPED_TRACE(limit);
    driver.ClearRecords();
    printAt(limit);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Nyomtatási hiba: A nyomtatás nem sikerült: a(z) \"Vizsgálati napló.pdf\" "
                                                 "fájl nem írható ide: " + folder.string() + ": File too large"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  // Still the single job of the first run: a failed print adds none, and ClearRecords() doesn't
  // touch the job list.
  EXPECT_EQ(Printer().Jobs().size(), 1u);
  driver.ClearRecords();
  printAt(RLIM_INFINITY);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Printer().Jobs().size(), 2u);
  EXPECT_EQ(std::filesystem::file_size(Printer().Jobs()[1].FileName), size);
}

TEST_F(NaploPrintTest, AnUnreadableLogPrintsNothingAndTheNextLogPrints) {
  // Expected is an empty page map and no box; the print of log 102 then shows that the failed read
  // leaves nothing behind that stops the next log.
  Print(999);
  EXPECT_TRUE(printed.empty());
  EXPECT_TRUE(Boxes().empty());
  Print(102);
  EXPECT_EQ(Text("qrdbNaploszam"), kDieselLog);
  EXPECT_EQ(Texts("qrdbIglapszam").size(), 5u);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace settlementtest
