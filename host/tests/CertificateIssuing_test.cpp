// Certificate issuing end to end: the host opens window code 6 with its job record and a
// person picks the log and sheet, the staff, types the values, rates the checks, saves and
// prints the certificate and its receipt.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/tests/JobFixture.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"

namespace {

using namespace ecknaplo;
using hosttest::Key;

class CertificateIssuing : public hosttest::JobTest {
 protected:
  struct Counts {
    size_t certificates, results, limits, checks, descriptors, stockLinks, invoices, invoiceLinks;
    bool operator==(const Counts&) const = default;
  };
  Counts Snapshot() {
    const int stock = ECKRAKT::kDbNumber;
    return {Rows<Tanusitvany>(REC_Tanusitvany).size(),
            Rows<Meresi_eredmeny>(REC_Meresi_eredmeny).size(),
            Rows<Gyari_adat>(REC_Gyari_adat).size(),
            Rows<Szubjektiv>(REC_Szubjektiv).size(),
            Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, stock).size(),
            Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::REC_TANUS_KESZLEI, stock).size(),
            Rows<SZAMLA_FEJ>(REC_SZAMLA_FEJ).size(),
            Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN).size()};
  }
  // The person's part; the two previews (certificate, receipt) are printed when the host
  // accepts.
  void PlayTheJob(bool accepted) {
    driver.Modal("TfrmEcMain", [this](TCustomForm& form) {
      TComponent* frame = form.FindComponent("fraTanusitvanyKiadas");
      ASSERT_NE(frame, nullptr);
      const auto control = [frame](const char* name) { return static_cast<TControl*>(frame->FindComponent(name)); };
      TUser::Pick(static_cast<TComboBox*>(control("cbNaplo")), "B1401231000126");
      sheet = static_cast<TComboBox*>(control("cbIgazololapSzam"))->Text();
      TUser::Click(control("BitBtn1"));
      TUser::Click(control("BitBtn2"));
      auto* grid = static_cast<TStringGrid*>(control("sgTechnikaiAdatok"));
      TypePetrolValues(grid);
      TUser::EditCell(grid, 1, 10, "09701030");
      TUser::EditCell(grid, 3, 10, "1000");
      PassAllChecks(static_cast<TListView*>(control("lvSzemrevetelezes")));
      shown = form.Caption();
      if (beforeSave) beforeSave();
      for (int click = 0; click < saveClicks; ++click) {
        if (beforeClick) beforeClick(click);
        TUser::Click(control("bibMent"));
        afterClicks.push_back(static_cast<TComboBox*>(control("cbIgazololapSzam"))->Text());
        logsAfterClick = static_cast<TComboBox*>(control("cbNaplo"))->Items().Count();
        logAfterClicks.push_back(static_cast<TComboBox*>(control("cbNaplo"))->Text());
      }
    });
    TakeFirstStaff();
    if (accepted) PrintPreviews(2);
  }
  // The certificate row of a demo sheet's certificate (1001 for B2600001, 1002 for B2600002).
  Tanusitvany CertificateRow(int n) {
    for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany))
      if (std::string(t.TAN_ID) == Key(n)) return t;
    ADD_FAILURE() << n;
    return {};
  }
  AnsiString sheet;
  std::vector<AnsiString> afterClicks;  // the sheet shown after each click on the save
  int logsAfterClick = -1;              // the logs offered after the last click
  std::function<void()> beforeSave;  // after the typing, before the save is clicked
  std::function<void(int click)> beforeClick;  // before each click on the save
  std::vector<AnsiString> logAfterClicks;      // the log chosen after each click
  int saveClicks = 1;
};

TEST_F(CertificateIssuing, TheCertificateIsSavedWithStockInvoiceAndLinkAndPrintedWithItsReceipt) {
  const Counts before = Snapshot();
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(shown, "Tanúsítvány kiadása");
  EXPECT_EQ(sheet, "B2600001");
  EXPECT_TRUE(driver.Boxes().empty());

  // The sheet's own certificate row, filled; its results; sheet and sticker moved; invoiced.
  const Counts after = Snapshot();
  EXPECT_EQ(after.certificates, before.certificates);
  EXPECT_EQ(after.results - before.results, 10u);  // the petrol grid's rows 1 to 10
  EXPECT_EQ(after.limits - before.limits, 20u);
  EXPECT_EQ(after.checks - before.checks, 4u);
  EXPECT_EQ(after.descriptors - before.descriptors, 2u);
  EXPECT_EQ(after.stockLinks - before.stockLinks, 2u);
  EXPECT_EQ(after.invoices - before.invoices, 1u);
  EXPECT_EQ(after.invoiceLinks - before.invoiceLinks, 1u);
  Tanusitvany issued{};
  for (const Tanusitvany& t : Rows<Tanusitvany>(REC_Tanusitvany))
    if (std::string(t.TAN_ID) == Key(1001)) issued = t;
  EXPECT_STREQ(issued.TAN_RENDSZAM, "ABC-123");
  EXPECT_EQ(issued.TAN_MUNKALAPSZAM, 4711);
  EXPECT_STREQ(issued.MIN_ID, Key(1).c_str());

  // The worksheet link: the host's worksheet 12 names the certificate, as issued with a sheet.
  const std::vector<ECK_Qo6::MunkalapLink> links = Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].S_MLAP_ID, 12);
  EXPECT_STREQ(links[0].K_TAN_ID, Key(1001).c_str());
  EXPECT_EQ(links[0].MUVELET, 0);

  // The host's job record came back completed.
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(saved.operation, 6);
  EXPECT_EQ(saved.qualified, 1);
  EXPECT_EQ(saved.sheetKind, 1);
  EXPECT_EQ(saved.stickerKind, 1);
  EXPECT_EQ(saved.validityEnd, issued.TAN_ERVENYES);
  // The typed factory limits went back into the host's record.
  EXPECT_EQ(values.value0, 80);
  EXPECT_DOUBLE_EQ(values.aLow74, 0.1);
  EXPECT_DOUBLE_EQ(values.aHigh82, 0.3);
  // The certificate and the receipt in the station's print folder.
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
}

TEST_F(CertificateIssuing, AHostThatAnswersSevenRollsEverythingBack) {
  answer = 7;
  const Counts before = Snapshot();
  PlayTheJob(false);
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    EXPECT_EQ(static_cast<TControl*>(form.FindComponent("Text"))->Text().find("Sikertelen mentés (7)"), 0u);
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
  });
  EXPECT_EQ(Module().CallWin(6, &job, sizeof job), 0);  // the window stays open, then is closed
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(saves, std::vector<int>{0});
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Rows<ECK_Qo6::MunkalapLink>(ECK_Qo6::REC_MunkalapLink, ECK_Qo6::kDbNumber).empty());
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

// The host's save callback answers each click otherwise, the last time 0: every answer but 0
// is told as the save's failure by its number (1 and 2 by the save's own texts), never as news
// of another workstation; the sheet and the log stay chosen, the sheet stays held, nothing is
// saved until the host answers 0, and then on that sheet.
TEST_F(CertificateIssuing, EveryHostAnswerButZeroIsToldAsAFailedSaveAndKeepsTheSheet) {
  const struct {
    int answer;
    const char* told;
  } cases[] = {{1, "A megfelelő színű plakett nincs készleten, a tanúsítvány nem menthető!"},
               {3, "Sikertelen mentés (3)"},
               {4, "Sikertelen mentés (4)"},
               {5, "Sikertelen mentés (5)"},
               {255, "Sikertelen mentés (255)"},
               {0, nullptr}};
  const int other = qordb::Connect();
  const Counts before = Snapshot();
  std::vector<Counts> counts;
  std::vector<int> lockedElsewhere;
  saveClicks = static_cast<int>(std::size(cases));
  beforeClick = [&](int click) {
    answer = cases[click].answer;
    counts.push_back(Snapshot());
    lockedElsewhere.push_back(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001));
  };
  PlayTheJob(false);
  std::vector<std::string> told;
  CloseInfoWindows(std::size(cases) - 1, told);
  PrintPreviews(2);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Boxes().empty()) << "no box of another workstation's news";
  std::vector<std::string> expected;
  for (const auto& c : cases)
    if (c.told) expected.push_back(c.told);
  EXPECT_EQ(told, expected);
  for (size_t click = 0; click + 1 < std::size(cases); ++click) {
    SCOPED_TRACE(cases[click].answer);
    EXPECT_EQ(afterClicks[click], "B2600001");
    EXPECT_EQ(logAfterClicks[click], "B1401231000126");
    EXPECT_EQ(counts[click + 1], before) << "nothing saved";
    EXPECT_EQ(lockedElsewhere[click + 1], 10005) << "the window still holds the sheet";
  }
  EXPECT_EQ(saves, std::vector<int>(std::size(cases), 0));
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "ABC-123");
  const Counts after = Snapshot();
  EXPECT_EQ(after.invoices - before.invoices, 1u);
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
  qordb::Disconnect(other);
}

// The host's save callback throws at each click, each kind of exception in turn (a
// std::runtime_error, an int, a type of the host's own), the last time it answers 0: each throw
// is the save's failure as an answer would be ("Sikertelen mentés (-1)"), told in the station's
// log, nothing saved and the sheet kept; the next click saves on that sheet.
TEST_F(CertificateIssuing, AThrowingSaveCallbackIsAFailedSaveAndTheNextSaveWorks) {
  const std::string log = hosttest::StationLog(station_->Folder());
  const Counts before = Snapshot();
  std::vector<Counts> counts;
  const size_t kinds = std::size(hosttest::kThrownKinds);
  saveClicks = static_cast<int>(kinds) + 1;
  beforeClick = [&](int click) {
    counts.push_back(Snapshot());
    const auto at = static_cast<size_t>(click);
    answering = at < kinds ? hosttest::kThrownKinds[at].raise : nullptr;
  };
  PlayTheJob(false);
  std::vector<std::string> told;
  CloseInfoWindows(kinds, told);
  PrintPreviews(2);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(told, std::vector<std::string>(kinds, "Sikertelen mentés (-1)"));
  for (size_t click = 0; click < kinds; ++click) {
    SCOPED_TRACE(hosttest::kThrownKinds[click].name);
    EXPECT_EQ(counts[click + 1], before) << "nothing saved";
    EXPECT_EQ(afterClicks[click], "B2600001");
  }
  EXPECT_EQ(saves, std::vector<int>(kinds + 1, 0));
  EXPECT_EQ(Snapshot().invoices - before.invoices, 1u);
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "ABC-123");
  EXPECT_EQ(station_->PrintedFiles().size(), 2u);
  // Each throw told in the station's log, in turn.
  const std::string added = hosttest::StationLog(station_->Folder()).substr(log.size());
  size_t at = 0;
  for (const auto& kind : hosttest::kThrownKinds) {
    SCOPED_TRACE(kind.name);
    at = added.find(std::string("A gazdaprogram mentési ") + kind.logged, at);
    ASSERT_NE(at, std::string::npos) << added;
    ++at;
  }
  EXPECT_EQ(hosttest::Read(Module()), "0");
}

// A failed inspection saved without a log stands on the form of the vehicle's fuel, as the
// grid would be laid out for it, and prints on that form.
TEST_F(CertificateIssuing, AFailedInspectionWithoutALogIsSavedAndPrintedOnTheFormOfItsFuel) {
  const struct {
    int fuel;
    int form;  // the certificate-sheet type
    const char8_t* row;  // a row only that form shows
  } cases[] = {{1, 1, u8"Alapjárati CO"}, {2, 2, u8"Leszabályozási fordulatszám"}};
  int printed = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fuel);
    SetFuel(k.fuel);
    const std::vector<Tanusitvany> before = Rows<Tanusitvany>(REC_Tanusitvany);
    driver.Modal("TfrmEcMain", [](TCustomForm& form) {
      TComponent* frame = form.FindComponent("fraTanusitvanyKiadas");
      ASSERT_NE(frame, nullptr);
      const auto control = [frame](const char* name) { return static_cast<TControl*>(frame->FindComponent(name)); };
      TUser::Click(control("BitBtn1"));
      TUser::Click(control("BitBtn2"));
      TUser::Pick(static_cast<TComboBox*>(control("cbFelulvizsgalatMinositese")), "Nem felelt meg");
      TUser::Click(control("bibMent"));
    });
    TakeFirstStaff();
    PrintPreviews(1);  // no sheet, no invoice: the certificate alone
    ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    for (const auto& box : driver.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    driver.ClearRecords();

    const std::vector<Tanusitvany> after = Rows<Tanusitvany>(REC_Tanusitvany);
    ASSERT_EQ(after.size(), before.size() + 1);
    const Tanusitvany& saved = after.back();
    EXPECT_STREQ(saved.MIN_ID, Key(3).c_str());
    EXPECT_STREQ(saved.IGT_ID, Key(k.form).c_str());
    const std::vector<std::string> files = station_->PrintedFiles();
    ASSERT_EQ(files.size(), static_cast<size_t>(++printed));
    const std::string suffix = printed == 1 ? "" : " (" + std::to_string(printed) + ")";
    const std::string text = PrintedText(reinterpret_cast<const char*>(u8"Tanúsítvány") + suffix + ".pdf");
    EXPECT_NE(text.find("ABC-123"), std::string::npos) << text;
    EXPECT_NE(text.find(reinterpret_cast<const char*>(k.row)), std::string::npos) << text;
  }
}

// A workstation holds the sheet offered; this clerk (Retry in "Foglalt igazolólap!") and a
// third workstation wait for it, and a fourth holds another sheet of the log. However the hold
// ends (the sheet issued and committed, let go unused, the holder's process killed), the third
// workstation takes the sheet first and reads it as the holder left it; then this clerk gets
// the same sheet when it is still free, or is told it was used and holds the next one. The
// fourth's hold stands throughout.
TEST_F(CertificateIssuing, TwoWorkstationsWaitingForAHeldSheetGetItInTurnHoweverTheHoldEnds) {
  const struct {
    char end;
    int waiterRead;  // SheetWaiter: 0 used, 3 free
    const char* offered;
    int heldFirst, heldNext;  // a lock of B2600001 and of B2600002 tried elsewhere afterwards
  } cases[] = {{'r', 3, "B2600001", 10005, 0}, {'k', 3, "B2600001", 10005, 0}, {'i', 0, "B2600002", 0, 10005}};
  const std::string folder = station_->Folder();
  const int probe = qordb::Connect();
  // 10005 while someone else holds the row; a lock the probe took is let go at once.
  const auto tryLock = [probe](int tan) {
    const int st = QdbLockRecord(probe, kDbNumber, REC_Tanusitvany, tan);
    if (st == 0) QdbUnlockRecord(probe, kDbNumber, REC_Tanusitvany, tan);
    return st;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the hold ends by ") + c.end);
    SheetHolder holder(folder, 1001, "B2600001");
    SheetHolder fourth(folder, 1005, "B2600005");
    int waiterRead = -1;
    bool ended = false;
    driver.Answer(IDRETRY);
    driver.OnRecord = [&](const TDriverRecord& r) {
      if (r.caption != "Foglalt igazolólap!" || ended) return;
      SheetWaiter waiter(folder, 1001, "B2600001");  // trying the lock before the hold ends
      ended = holder.Tell(c.end);
      waiterRead = waiter.Result();
    };
    AnsiString offered;
    int heldFirst = -1, heldNext = -1, heldByTheFourth = -1;
    driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
      TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
      driver.OnRecord = nullptr;
      offered = Named<TComboBox>(form, "cbIgazololapSzam")->Text();
      heldFirst = tryLock(1001);
      heldNext = tryLock(1002);
      heldByTheFourth = tryLock(1005);
      TUser::Click(Named<TControl>(form, "ToolButton8"));
    });
    ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(ended);
    EXPECT_EQ(waiterRead, c.waiterRead);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(heldFirst, c.heldFirst);
    EXPECT_EQ(heldNext, c.heldNext);
    EXPECT_EQ(heldByTheFourth, 10005) << "the fourth workstation's hold stands";
    std::vector<std::string> captions;
    for (const TDriverRecord& box : driver.Boxes()) captions.push_back(box.caption);
    std::vector<std::string> expected = {"Foglalt igazolólap!"};
    if (c.end == 'i') expected.push_back("Felhasznált igazolólap!");
    EXPECT_EQ(captions, expected);
    driver.ClearRecords();
    // The window let its sheet go as it closed.
    EXPECT_EQ(tryLock(c.end == 'i' ? 1002 : 1001), 0);
  }
  qordb::Disconnect(probe);
}

// Another workstation issues the first sheet while this clerk waits in the clerk picker: the
// log chosen after the picker offers the next free sheet.
TEST_F(CertificateIssuing, ASheetIssuedElsewhereWhileThePickerWaitsIsNotOfferedAfterIt) {
  AnsiString offered;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "BitBtn1"));
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
    offered = Named<TComboBox>(form, "cbIgazololapSzam")->Text();
    TUser::Click(Named<TControl>(form, "ToolButton8"));
  });
  driver.Modal("TfrmDolgozoKereses", [&](TCustomForm& form) {
    EXPECT_EQ(IssueElsewhere("B2600001"), 0);
    TUser::Click(static_cast<TControl*>(form.FindComponent("bOk")));
  });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(offered, "B2600002");
  EXPECT_TRUE(driver.Boxes().empty());
}

// The sheet offered is held by another workstation, which issues it and lets it go while the
// clerk is asked: Retry finds it used, says so, and the next free sheet is held instead.
TEST_F(CertificateIssuing, ASheetTheHolderIssuedGivesWayToTheNextFreeOne) {
  const int other = HoldFirstSheetElsewhere([this](int holder) {
    EXPECT_EQ(IssueElsewhere("B2600001"), 0);
    EXPECT_EQ(QdbUnlockRecord(holder, kDbNumber, REC_Tanusitvany, 1001), 0);
  });
  AnsiString offered;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
    offered = Named<TComboBox>(form, "cbIgazololapSzam")->Text();
    EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1002), 10005) << "the window holds B2600002";
    EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001), 0) << "and not B2600001";
    TUser::Click(Named<TControl>(form, "ToolButton8"));
  });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(offered, "B2600002");
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "Felhasznált igazolólap!");
  EXPECT_EQ(boxes[1].text.find("A B2600001 számú igazolólapot időközben egy másik munkaállomás felhasználta."), 0u)
      << boxes[1].text;
}

// The sheet offered is held by another workstation, which lets it go while the clerk is asked;
// after Retry the lock is taken and the sheet's re-read fails (a server error): the failure is
// told, the lock goes with it, and another workstation takes the sheet while the window is
// still open.
TEST_F(CertificateIssuing, AFailingReReadAtTheReservationLetsTheSheetGo) {
  const int other = HoldFirstSheetElsewhere([](int holder) {
    EXPECT_EQ(QdbUnlockRecord(holder, kDbNumber, REC_Tanusitvany, 1001), 0);
    qordb::SetFault("FindRec", 10011, 1, 2);  // the lock's two finds pass, the re-read fails
  });
  int takenElsewhere = -1;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
    qordb::ClearFaults();
    driver.OnRecord = nullptr;
    takenElsewhere = QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001);
    TUser::Click(Named<TControl>(form, "ToolButton8"));
  });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(takenElsewhere, 0) << "the window let the sheet go";
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Foglalt igazolólap!");
  EXPECT_EQ(boxes[1].text.find("Fájl olvasási hiba!"), 0u) << boxes[1].text;  // 10011
  // Closing the window took nothing from the other workstation.
  const int third = qordb::Connect();
  EXPECT_EQ(QdbLockRecord(third, kDbNumber, REC_Tanusitvany, 1001), 10005);
  qordb::Disconnect(third);
  qordb::Disconnect(other);
}

// Another workstation holds the offered sheet while the clerk is asked, and a third settles
// the sheet's log meanwhile: Retry finds the log settled and says so, not that the sheet was
// used; the logs are offered again (the car's only log is gone), no sheet is chosen and
// nothing can be saved.
TEST_F(CertificateIssuing, ALogSettledWhileItsSheetIsAwaitedIsToldAsSettled) {
  const int other = HoldFirstSheetElsewhere([this](int holder) {
    SettlePetrolLogElsewhere();
    EXPECT_EQ(QdbUnlockRecord(holder, kDbNumber, REC_Tanusitvany, 1001), 0);
  });
  AnsiString log = "-", offered = "-";
  int logs = -1, sheets = -1;
  bool saveUsable = true;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
    driver.OnRecord = nullptr;
    log = Named<TComboBox>(form, "cbNaplo")->Text();
    logs = Named<TComboBox>(form, "cbNaplo")->Items().Count();
    offered = Named<TComboBox>(form, "cbIgazololapSzam")->Text();
    sheets = Named<TComboBox>(form, "cbIgazololapSzam")->Items().Count();
    saveUsable = Named<TControl>(form, "bibMent")->Enabled();
    TUser::Click(Named<TControl>(form, "ToolButton8"));
  });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Foglalt igazolólap!");
  EXPECT_EQ(boxes[1].caption, "Elszámolt napló!");
  EXPECT_EQ(boxes[1].text.find("A B1401231000126 számú naplót időközben egy másik munkaállomás elszámolta."), 0u)
      << boxes[1].text;
  EXPECT_EQ(log, "");
  EXPECT_EQ(logs, 0);
  EXPECT_EQ(offered, "");
  EXPECT_EQ(sheets, 0);
  EXPECT_FALSE(saveUsable);
  qordb::Disconnect(other);
}

// Another workstation marks the held sheet before the save (the marking takes no lock): the
// save says so instead of refusing for want of stock, offers the next free sheet, and the
// next click saves with it what was typed.
TEST_F(CertificateIssuing, ASheetUsedElsewhereBeforeTheSaveIsToldAndTheNextFreeOneSaved) {
  const Counts before = Snapshot();
  beforeSave = [this] { EXPECT_EQ(IssueElsewhere("B2600001"), 0); };
  saveClicks = 2;
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  ExpectToldUsedAndNextOffered(sheet, afterClicks);
  for (const TDriverRecord& r : driver.Records())
    EXPECT_NE(r.text.find("Nincs tétel"), 0u) << r.caption;
  // One certificate, on the next sheet, with the values typed before the first click.
  EXPECT_STREQ(CertificateRow(1002).TAN_RENDSZAM, "ABC-123");
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "");
  const Counts after = Snapshot();
  EXPECT_EQ(after.results - before.results, 10u);
  EXPECT_EQ(after.invoices - before.invoices, 1u);
  EXPECT_EQ(saves, std::vector<int>{0});
}

// The demo station's instrument certificate stands issued on B2600003: the petrol log offers
// its other sheets only.
TEST_F(CertificateIssuing, TheInstrumentCertificatesSheetIsNotOffered) {
  std::vector<AnsiString> offered;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Pick(Named<TComboBox>(form, "cbNaplo"), "B1401231000126");
    const TStrings& items = Named<TComboBox>(form, "cbIgazololapSzam")->Items();
    for (int i = 0; i < items.Count(); ++i) offered.push_back(items[i]);
    TUser::Click(Named<TControl>(form, "ToolButton8"));
  });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(offered, (std::vector<AnsiString>{"B2600001", "B2600002", "B2600004", "B2600005"}));
}

// A program of another workstation writes the held sheet's certificate as issued (worksheet
// 4717, 98830 km) and leaves its stock as it was: the save reaching that certificate tells the
// sheet used and writes nothing over it; the next click saves on the next free sheet.
TEST_F(CertificateIssuing, ACertificateIssuedElsewhereIsNeverWrittenOver) {
  const Counts before = Snapshot();
  beforeSave = [this] {
    EXPECT_EQ(InAnotherWorkstation([](int own) {
                Tanusitvany t{};
                std::snprintf(t.TAN_ID, sizeof t.TAN_ID, "%s", Key(1001).c_str());
                void* p = &t;
                if (QdbDefineKey(own, kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID) != 0) return 2;
                if (QdbFindRec(own, kDbNumber, REC_Tanusitvany, sizeof t, &p) != 0) return 3;
                std::snprintf(t.TAN_RENDSZAM, sizeof t.TAN_RENDSZAM, "%s", "JKL-789");
                std::snprintf(t.MIN_ID, sizeof t.MIN_ID, "%s", Key(1).c_str());
                t.TAN_MUNKALAPSZAM = 4717;
                t.TAN_KILOMETER = 98830;
                t.TAN_KIALLITAS = 20260105;
                return QdbModRec(own, kDbNumber, REC_Tanusitvany, sizeof t, &p) != 0 ? 4 : 0;
              }),
              0);
  };
  saveClicks = 2;
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  ExpectToldUsedAndNextOffered(sheet, afterClicks);
  const Tanusitvany other = CertificateRow(1001);
  EXPECT_STREQ(other.TAN_RENDSZAM, "JKL-789");
  EXPECT_EQ(other.TAN_MUNKALAPSZAM, 4717);
  EXPECT_EQ(other.TAN_KILOMETER, 98830);
  EXPECT_STREQ(CertificateRow(1002).TAN_RENDSZAM, "ABC-123");
  const Counts after = Snapshot();
  EXPECT_EQ(after.invoices - before.invoices, 1u);
  for (const SZAMLAF_TAN& link : Rows<SZAMLAF_TAN>(REC_SZAMLAF_TAN)) EXPECT_NE(std::string(link.TAN_ID), Key(1001));
  EXPECT_EQ(saves, std::vector<int>{0});
}

// A save takes one sticker from the first lot of its colour, in list order: on a station whose
// colours hold hundreds of lots more it reads the lots it takes, not every lot of the colour.
TEST_F(CertificateIssuing, TheSaveOnAStationWithManyLotsReadsTheLotsItTakes) {
  constexpr int kMoreLots = 300;
  const int stock = ECKRAKT::kDbNumber;
  int added = 0;
  for (ECKRAKT::KESZLET_LEIRO lot : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::REC_KESZLET_LEIRO, stock)) {
    if (std::string(lot.RAK_ID) != Key(4) || std::string(lot.KEL_EGYAZON) != "0" || lot.KEL_MENNYI <= 0) continue;
    for (int i = 0; i < kMoreLots; ++i, ++added) {
      std::snprintf(lot.KEL_ID, sizeof lot.KEL_ID, "%s", Key(700000 + added).c_str());
      void* row = &lot;
      ASSERT_EQ(QdbNewRec(Db(), stock, ECKRAKT::REC_KESZLET_LEIRO, sizeof lot, &row), 0);
    }
  }
  ASSERT_GT(added, 0);
  uint64_t before = 0;
  beforeSave = [&] { before = qordb::RecordsHandedOut(stock, ECKRAKT::REC_KESZLET_LEIRO); };
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  const uint64_t reads = qordb::RecordsHandedOut(stock, ECKRAKT::REC_KESZLET_LEIRO) - before;
  EXPECT_LT(reads, static_cast<uint64_t>(kMoreLots) / 10);
}

// The stickers of the colour ran out: the save's stock issue refuses, and its boxes wait for the
// clerk only once the save's transaction has rolled back. Meanwhile another workstation opens
// window 7 and saves a sheet replacement from the same log (the sheet this window holds is
// refused there, the next one taken): it is not kept waiting for this clerk.
TEST_F(CertificateIssuing, WhileTheStockOutBoxWaitsAnotherWorkstationSavesOnWindowSeven) {
  beforeSave = [this] { StickersRunOut(); };
  PlayTheJob(false);
  std::vector<AnsiString> told;
  int elsewhere = -1;
  std::string output;
  for (int box = 0; box < 2; ++box)
    driver.Modal("TfrmInfoWin", [&](TCustomForm& form) {
      told.push_back(static_cast<TControl*>(form.FindComponent("Text"))->Text());
      if (told.size() == 1) elsewhere = ReplaceSheetElsewhere("B1401231000126", "B2600002", true, &output);
      TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
    });
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].find("Nincs készleten."), 0u) << told[0];
  EXPECT_EQ(told[1].find("A megfelelő színű plakett nincs készleten"), 0u) << told[1];
  EXPECT_EQ(elsewhere, 0) << output;
  EXPECT_STREQ(CertificateRow(1002).TAN_RENDSZAM, "JKL-789");
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "");
  EXPECT_TRUE(saves.empty());
}

// Another workstation waits for the sheet this window saves with (Retry in its "Foglalt
// igazolólap!" box): it gets the sheet's lock only once the save is committed, and reads the
// sheet used, never free.
TEST_F(CertificateIssuing, AWorkstationWaitingForTheSheetGetsItOnlyOnceTheSaveIsCommitted) {
  std::unique_ptr<SheetWaiter> waiter;
  beforeSave = [&] {
    waiter = std::make_unique<SheetWaiter>(station_->Folder(), 1001, "B2600001");
    PauseCommitFor(*waiter);
  };
  PlayTheJob(true);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  qordb::SetFileWriteHook(nullptr);
  ASSERT_TRUE(waiter);
  EXPECT_EQ(waiter->Result(), 0) << "3: it held the sheet and read it free before the commit";
  EXPECT_STREQ(CertificateRow(1001).TAN_RENDSZAM, "ABC-123");
}

// Another workstation settles the log of the held sheet before the save (its unused sheets
// leave the issuable store): the clerk is told the log was settled, not that the sheet was
// used; the logs are offered again without it and nothing is saved.
TEST_F(CertificateIssuing, ALogSettledElsewhereBeforeTheSaveIsToldAsSettled) {
  const Counts before = Snapshot();
  beforeSave = [this] { SettlePetrolLogElsewhere(); };
  PlayTheJob(false);
  ASSERT_EQ(Module().CallWin(6, &job, sizeof job), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<TDriverRecord> boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Elszámolt napló!");
  EXPECT_EQ(boxes[0].text.find("A B1401231000126 számú naplót időközben egy másik munkaállomás elszámolta."), 0u)
      << boxes[0].text;
  for (const TDriverRecord& r : driver.Records()) {
    if (r.kind == TDriverRecord::Modal) {
      EXPECT_NE(r.text, "TfrmInfoWin") << "no refusal is shown";
    }
  }
  ASSERT_EQ(afterClicks.size(), 1u);
  EXPECT_EQ(afterClicks[0], "");
  EXPECT_EQ(logsAfterClick, 0);  // the station's only petrol log is settled
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(saves.empty());
}

}  // namespace
