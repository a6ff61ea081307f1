/*
 * Tests settling logs, the settlement window's action and the final settlement of stickers against
 * a real database on the seeded station. A test registers the answers to the coming modal windows,
 * runs one call and then compares log states, events, sheet places, stock totals, stored messages,
 * files and the boxes shown. The recurring rule is that a run either commits as a whole or leaves
 * nothing behind, with the transaction depth back at 0. Faults set in the database layer and a
 * recorder on the driver check this at single steps, including when a box appears.
 */
#include "settlement/dm_Elszamolas.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "settlement/tests/SettlementFixture.h"

namespace settlementtest {
namespace {

using settlement::kIssuableStore;
using settlement::kSettledStore;

// Calls SettleLogs and IsLogUsedUp directly, without the confirmation and printing of the action.
class SettleLogsTest : public SettlementTest {};

TEST_F(SettleLogsTest, ASettledLogLeavesTheIssuableStoreAndIsReported) {
  // Descriptors 101-105 belong to the petrol log's certificates 1001-1005, so this leaves four
  // sheets to be moved.
  MoveDescriptor(101, 5);  // sheet B2600001 was used
  const size_t linksBefore = All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size();
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kPetrolLog}));
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);
  EXPECT_EQ(LogState(kDieselLog), settlement::kLogOpen);
  const auto events = Events(101);
  ASSERT_EQ(events.size(), 2u);  // issued, settled
  EXPECT_EQ(HostText(events[1].NES_ID), settlement::kEventSettled);
  EXPECT_EQ(events[1].NAE_IDOPONT, 1767614400);  // the server's clock as Unix seconds
  // The used sheet keeps its place; the four unused ones gained a link into store 8.
  EXPECT_EQ(SheetPlaces(1001), std::vector<std::string>{Id(5)});
  // SheetPlaces lists only descriptors with quantity 1, so store 8 alone means that the old place
  // in store 4 no longer counts, although its link is still there.
  for (int c = 1002; c <= 1005; ++c) EXPECT_EQ(SheetPlaces(c), (std::vector<std::string>{Id(8)})) << c;
  // Links are added, not replaced: one for each of the four unused sheets and none for the used
  // one.
  EXPECT_EQ(All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size(), linksBefore + 4);
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_NE(dir.Read("floppy/QORECE_000001.dat").find(std::string("NAPLO|") + kPetrolLog), std::string::npos);
  EXPECT_EQ(MessageStoreRows(), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_TRUE(Boxes().empty());
}

// The valid number stands first, so the run has a log to settle before the search for the second
// one fails; the petrol log must still come out open, with only its first event.
TEST_F(SettleLogsTest, AnUnknownNumberRollsEverythingBack) {
  ChooseDisk();
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog, "B9999999999999"}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Elszámolás hiba: Sikertelen keresés!"});
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_EQ(Events(101).size(), 1u);
  EXPECT_EQ(SheetPlaces(1002), std::vector<std::string>{Id(4)});
  EXPECT_TRUE(MessageStoreRows().empty());
  EXPECT_EQ(Db().GetDepth(), 0);
}

// Cancelling is the user's own choice, so the call returns false without a box. The final
// settlement differs: it does report a cancelled message.
TEST_F(SettleLogsTest, ACancelledMessageRollsBackSilently) {
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnCancel"))); });
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_EQ(SheetPlaces(1003), std::vector<std::string>{Id(4)});
  EXPECT_TRUE(MessageStoreRows().empty());
  EXPECT_TRUE(Files("out").empty());
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(SettleLogsTest, AMessageThatCannotReachTheMediumAfterTheCommitIsToldAndKeptForTheResend) {
  // The e-mail channel without a recipient: the settlement is committed, the message stored;
  // its file stands in the e-mail folder without an envelope.
  DeleteSetting("EMail");
  ChooseMail();
  // The result tells whether the settlement was committed, not whether the message was delivered;
  // a caller must not repeat the run because of the box.
  EXPECT_TRUE(dmElszamolas->SettleLogs({kPetrolLog}));
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);
  EXPECT_EQ(MessageStoreRows(), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Vod feldolgozás: A EMail kulcs nem található!\r\nAz elszámolás megtörtént, a(z) "
                         "QORECE_000001.dat üzenet tárolva van: a következő küldés kiírja, vagy az Újraküldés ablakból újra "
                         "kiírható."});
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(SettleLogsTest, NothingReachesTheOutboxOrTheMediumBeforeTheCommit) {
  // The commit fails as on a full disk: the message was built and stored in the transaction
  // only, so nothing of it is anywhere.
  ChooseDisk();
  // The fault hits the commit itself, the last point at which the run can still be undone.
  qordb::SetFault("EndTransaction", 10006, 1);
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog}));
  qordb::ClearFaults();
  *shared->Db = DbHandler(shared->Db->GetHandle());  // the wrapper's error state ends
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Elszámolás hiba: " + DbHandler::ErrorText(10006)});
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_TRUE(MessageStoreRows().empty());
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Files("floppy").empty());
  EXPECT_EQ(Db().GetDepth(), 0);
  // The redo is the first message again, delivered once committed.
  driver.ClearRecords();
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kPetrolLog}));
  // The number 000001 is used again, so the rollback also took back the numbering of the message
  // that failed.
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_TRUE(Files("out").empty());
}

// A log settled since the list was read (by another workstation) is found so under the
// settlement's transaction: it is told once, after the transaction, and nothing of it is
// written, named in the message or settled again; with nothing else to settle, no message.
TEST_F(SettleLogsTest, ALogFoundSettledIsToldAfterTheTransactionAndLeftOutOfEverything) {
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kDieselLog}));
  driver.ClearRecords();
  std::vector<int> depthAtBoxes;
  // Samples the depth at the moment of each record; after the call it would be 0 in any case and
  // prove nothing.
  driver.OnRecord = [&](const TDriverRecord&) { depthAtBoxes.push_back(Db().GetDepth()); };

  ChooseDisk();
  std::vector<AnsiString> settled;
  ASSERT_TRUE(dmElszamolas->SettleLogs({kDieselLog, kPetrolLog}, &settled));
  // The output list names only what this run settled, not everything it was asked to settle.
  EXPECT_EQ(settled, std::vector<AnsiString>{kPetrolLog});
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("Elszámolás: A napló már el van számolva.\r\n") + kDieselLog});
  EXPECT_EQ(Events(102).size(), 2u);  // no second settlement event
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);
  const std::string second = dir.Read("floppy/QORECE_000002.dat");
  EXPECT_EQ(second.find(std::string("NAPLO|") + kDieselLog), std::string::npos);
  EXPECT_NE(second.find(std::string("NAPLO|") + kPetrolLog), std::string::npos);

  driver.ClearRecords();
  ChooseDisk();
  const auto linksBefore = All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size();
  bool settledBefore = false;
  // The result is false although nothing failed; settledBefore lets the caller tell this case from
  // an error.
  EXPECT_FALSE(dmElszamolas->SettleLogs({kDieselLog}, &settled, &settledBefore));
  EXPECT_TRUE(settledBefore);
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("Elszámolás: A napló már el van számolva.\r\n") + kDieselLog});
  EXPECT_EQ(Files("floppy"), (std::vector<std::string>{"QORECE_000001.dat", "QORECE_000002.dat"}));
  EXPECT_EQ(MessageStoreRows(), (std::vector<std::string>{"QORECE_000001.dat", "QORECE_000002.dat"}));
  EXPECT_EQ(Events(102).size(), 2u);
  EXPECT_EQ(All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size(), linksBefore);
  // Every box came with no transaction open.
  EXPECT_EQ(depthAtBoxes, std::vector<int>(depthAtBoxes.size(), 0));
  EXPECT_FALSE(depthAtBoxes.empty());
}

// Two logs found settled: one box names both, in the order the run met them.
TEST_F(SettleLogsTest, LogsFoundSettledAreNamedInOneBox) {
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kDieselLog, kPetrolLog}));
  driver.ClearRecords();
  ChooseDisk();
  bool settledBefore = false;
  // The numbers are given in the reverse of the order in which they were settled, which shows that
  // the box follows the list of this call.
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog, kDieselLog}, nullptr, &settledBefore));
  EXPECT_TRUE(settledBefore);
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("Elszámolás: A napló már el van számolva.\r\n") + kPetrolLog +
                                              "\r\n" + kDieselLog});
}

// A log found settled is told before what the message's delivery tells: in the order the
// run met them.
TEST_F(SettleLogsTest, ALogFoundSettledIsToldBeforeTheMessagesOwnBox) {
  // Removed at the start, but only the second run uses the mail channel and meets the missing
  // setting.
  DeleteSetting("EMail");
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({kDieselLog}));
  driver.ClearRecords();
  ChooseMail();
  EXPECT_TRUE(dmElszamolas->SettleLogs({kDieselLog, kPetrolLog}));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0], std::string("Elszámolás: A napló már el van számolva.\r\n") + kDieselLog);
  // rfind with position 0 tests for a prefix: it yields 0 only when the text begins so. The rest
  // of the box is compared in full in the test of the failing delivery.
  EXPECT_EQ(boxes[1].rfind("Vod feldolgozás: A EMail kulcs nem található!", 0), 0u) << boxes[1];
}

TEST_F(SettleLogsTest, AFailingWriteRollsBackWithItsStatusText) {
  ChooseDisk();
  qordb::SetFault("ModRec", 10005, 1);
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Elszámolás hiba: " + DbHandler::ErrorText(10005));
  // Cleared before the state is read, so that the checks do not run under the fault.
  qordb::ClearFaults();
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(SettleLogsTest, ARefusedStockMoveShowsTheStockText) {
  ChooseDisk();
  MoveDescriptor(102, 4);  // unchanged place, but the total of store 4 no longer covers the move
  ECKRAKT::KESZLET total{};
  SetHostText(total.CIK_ID, Id(1));
  SetHostText(total.RAK_ID, Id(4));
  ASSERT_EQ(Db().FindRec(ECKRAKT::kDbNumber, total, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_CIK_RAK), 0);
  // The log has five unused sheets in store 4, but the total now admits only one, so the stock
  // module has to refuse.
  total.KESZ_MENNYISEG = 1;
  ASSERT_EQ(Db().ModRec(ECKRAKT::kDbNumber, &total, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_CIK_RAK), 0);
  EXPECT_FALSE(dmElszamolas->SettleLogs({kPetrolLog}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Elszámolás hiba: ", 0), 0u);
  // The wording belongs to the stock module, so only the prefix and the presence of some text
  // after it are pinned.
  EXPECT_NE(Boxes()[0], "Elszámolás hiba: ");
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_EQ(Db().GetDepth(), 0);
}

// An empty list succeeds and sends a message, unlike a list whose logs all turn out to be settled
// already, which sends none and returns false.
TEST_F(SettleLogsTest, AnEmptyListTouchesNoLogAndSendsAMessageWithoutNumbers) {
  ChooseDisk();
  ASSERT_TRUE(dmElszamolas->SettleLogs({}));
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
  EXPECT_EQ(dir.Read("floppy/QORECE_000001.dat").find("NAPLO|"), std::string::npos);
}

// ---------------------------------------------------------------- used-up test

TEST_F(SettleLogsTest, ALogIsUsedUpWhenNoSheetIsInTheIssuableStore) {
  // Starts as the opposite of the expected answer, so the check fails if the call does not write
  // it.
  bool usedUp = true;
  EXPECT_EQ(dmElszamolas->IsLogUsedUp(kPetrolLog, &usedUp), 0);
  EXPECT_FALSE(usedUp);
  UseUp(101);
  EXPECT_EQ(dmElszamolas->IsLogUsedUp(kPetrolLog, &usedUp), 0);
  EXPECT_TRUE(usedUp);
  // The status has to be read first: with 10002 for an unknown number the flag says nothing about
  // a log.
  EXPECT_EQ(dmElszamolas->IsLogUsedUp("B0000000000000", &usedUp), 10002);
  EXPECT_TRUE(usedUp);
}

TEST_F(SettleLogsTest, TheUsedUpTestStopsAtTheFirstCertificateWithoutLinks) {
  ECKRAKT::TANUS_KESZLEI link{};
  SetHostText(link.KEL_ID, Id(106));
  // Descriptor 106 belongs to certificate 1006, the first of the diesel log, which is now without
  // a link.
  ASSERT_EQ(Db().DelRec(ECKRAKT::kDbNumber, &link, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID), 0);
  bool usedUp = false;
  EXPECT_EQ(dmElszamolas->IsLogUsedUp(kDieselLog, &usedUp), 10002);
  // True together with a failing status: the flag alone must not be taken for a used-up log.
  EXPECT_TRUE(usedUp);  // certificates 1007-1010 with sheets in store 4 were never looked at
  // The list filter looks at every certificate: the log is not used up there.
  fraElszamolas->Reload();
  ChooseFilter(1);
  EXPECT_TRUE(Captions().empty());
}

// ---------------------------------------------------------------- the action

class SettleActionTest : public SettlementTest {
 protected:
  void SetUp() override {
    SettlementTest::SetUp();
    UseUp(101);  // the petrol log is used up
    // A replacement log whose certificate 1011 has no sheet. The certificate is needed for the log
    // to be listed at all, and the rows must exist before Init reads the list.
    InsertReplacementLog(1);
    ecknaplo::Tanusitvany c{};
    SetHostText(c.TAN_ID, Id(1011));
    SetHostText(c.NAP_ID, Id(103));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, c);
    dmElszamolas->Init();
  }
  // Registers n answers in advance, because the modal previews hold up the action until they are
  // closed. Each answer notes the page count while its preview is open, 0 if there is no printer
  // object, and then clicks print.
  void ClosePreviews(int n) {
    for (int i = 0; i < n; ++i)
      driver.Modal("TfrmQorPreview", [this](TCustomForm& form) {
        printedLogs.push_back(frmNaploPrint->qrNaplo->QRPrinter ? frmNaploPrint->qrNaplo->QRPrinter->PageCount() : 0);
        TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
      });
  }
  std::vector<int> printedLogs;
};

TEST_F(SettleActionTest, TheWindowListsUsedUpLogsFirstAndEveryUnsettledLogWithCertificatesOnRequest) {
  EXPECT_EQ(fraElszamolas->cbFilter->ItemIndex(), 1);
  // The replacement log counts as used up, having no sheet in the issuable store; the diesel log
  // appears only with filter 0.
  EXPECT_EQ(Captions(), (std::vector<std::string>{kPetrolLog, "P1401231000126"}));
  ChooseFilter(0);
  EXPECT_EQ(Captions(), (std::vector<std::string>{kPetrolLog, kDieselLog, "P1401231000126"}));
  EXPECT_FALSE(dmElszamolas->aSelectAll->Visible());
}

TEST_F(SettleActionTest, TheChosenLogIsSettledWithTheReplacementLogsAndPrinted) {
  // Only the petrol log is selected; the replacement log joins by itself, as the confirmation text
  // shows.
  fraElszamolas->lvNaploList->UserSelect(0);
  AnswerConfirmation(true);
  ChooseDisk();
  ClosePreviews(2);
  dmElszamolas->aElszamolasExecute(nullptr);
  EXPECT_EQ(confirmation, "Biztosan el szeretné számolni a naplót?\r\nB1401231000126\r\nP1401231000126\r\n");
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);
  EXPECT_EQ(LogState("P1401231000126"), settlement::kLogSettled);
  EXPECT_TRUE(Captions().empty());  // reloaded: nothing left that is used up
  // One preview and one print job for each settled log.
  EXPECT_EQ(printedLogs.size(), 2u);
  EXPECT_EQ(Printer().Jobs().size(), 2u);
  EXPECT_TRUE(dmElszamolas->aElszamolas->Enabled());
  EXPECT_TRUE(fraElszamolas->lvNaploList->Enabled());
}

TEST_F(SettleActionTest, ALogWithUnusedSheetsIsSettledOnlyAfterTheWarning) {
  ChooseFilter(0);
  // With filter 0 the diesel log stands at index 1, between the petrol log and the replacement
  // log.
  fraElszamolas->lvNaploList->UserSelect(1);  // the diesel log
  AnswerConfirmation(false);
  dmElszamolas->aElszamolasExecute(nullptr);
  // The warning comes before the usual question, in the same box. Answering no ends the run before
  // the channel is asked for, so no disk answer is registered.
  EXPECT_EQ(confirmation.rfind("A napló elszámolása problémát okozhat,\r\n", 0), 0u);
  EXPECT_NE(confirmation.find("\r\n\r\nBiztosan el szeretné számolni a naplót?\r\nD1401231000126\r\nP1401231000126"),
            std::string::npos);
  EXPECT_EQ(LogState(kDieselLog), settlement::kLogOpen);
  EXPECT_TRUE(dmElszamolas->aElszamolas->Enabled());
}

TEST_F(SettleActionTest, NoSelectionDoesNothing) {
  fraElszamolas->ClearSelection();
  dmElszamolas->aElszamolasExecute(nullptr);
  // Not even a confirmation appears: without a selection the action ends before any window.
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
}

TEST_F(SettleActionTest, AFailingPrintAfterTheCommitLeavesTheListAndTheActionEnabled) {
  fraElszamolas->lvNaploList->UserSelect(0);
  AnswerConfirmation(true);
  ChooseDisk();
  TdmNaploPrint* print = dmNaploPrint;
  // Only the pointer is taken away; the module lives on and is put back after the call, since
  // TearDown deletes it through this pointer.
  dmNaploPrint = nullptr;  // the print cannot run
  dmElszamolas->aElszamolasExecute(nullptr);
  dmNaploPrint = print;
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);  // the settlement stands
  // The failure is told in a single box, and the controls disabled for the run are enabled again
  // despite it.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Elszámolás", 0), 0u);
  EXPECT_TRUE(dmElszamolas->aElszamolas->Enabled());
  EXPECT_TRUE(fraElszamolas->lvNaploList->Enabled());
}

TEST_F(SettleActionTest, TheStartListsNoLogsTheWindowsOpeningDoes) {
  fraElszamolas->lvNaploList->Items().Clear();
  // With true the list stays unread while the actions are already set up; the plain call reads the
  // logs.
  dmElszamolas->Init(true);
  EXPECT_EQ(fraElszamolas->lvNaploList->Items().Count(), 0);
  EXPECT_TRUE(dmElszamolas->aCancel->Visible());
  dmElszamolas->Init();
  EXPECT_GT(fraElszamolas->lvNaploList->Items().Count(), 0);
}

TEST_F(SettleActionTest, RightsDecideTheActions) {
  denied = {62, 84};
  dmElszamolas->Init();
  EXPECT_FALSE(dmElszamolas->aElszamolas->Enabled());
  EXPECT_FALSE(dmElszamolas->aVegelsz->Enabled());
  denied.clear();
  // Only the settlement action is checked here, since the final settlement also depends on the
  // stock totals.
  dmElszamolas->Init();
  EXPECT_TRUE(dmElszamolas->aElszamolas->Enabled());
}

// ---------------------------------------------------------------- final settlement

class FinalSettlementTest : public SettlementTest {
 protected:
  // The issuable totals: petrol sheets, diesel sheets, green and yellow stickers.
  void SetTotals(double petrol, double diesel, double green, double yellow) {
    const double values[] = {petrol, diesel, green, yellow};
    for (int article = 1; article <= 4; ++article) {
      ECKRAKT::KESZLET total{};
      SetHostText(total.CIK_ID, Id(article));
      SetHostText(total.RAK_ID, Id(4));
      // The total rows of all four articles must exist already. A failing ASSERT leaves only this
      // helper, not the test that called it.
      ASSERT_EQ(Db().FindRec(ECKRAKT::kDbNumber, total, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_CIK_RAK), 0);
      total.KESZ_MENNYISEG = values[article - 1];
      ASSERT_EQ(Db().ModRec(ECKRAKT::kDbNumber, &total, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_CIK_RAK), 0);
    }
  }
  bool Enabled() {
    // The state is computed in the update handler, so it has to run after each change of totals or
    // rights, before the reading.
    dmElszamolas->aVegelszUpdate(nullptr);
    return dmElszamolas->aVegelsz->Enabled();
  }
  double Total(int article, int store) {
    double q = 0;
    // A failed query gives -1, which keeps a store without a total apart from one whose total is
    // 0. Note that GetStock takes the store first.
    return dmRaktar->GetStock(Id(store), Id(article), &q) == 0 ? q : -1;
  }
};

// The action needs the right, no sheet of either kind and at least one kind of sticker; every row
// breaks or meets one of these conditions.
TEST_F(FinalSettlementTest, TheEnablingTable) {
  struct Row {
    bool right;
    double petrol, diesel, green, yellow;
    bool enabled;
  } rows[] = {
      {true, 0, 0, 50, 0, true},    // stickers left, no sheet
      {true, 0, 0, 0, 3, true},     // yellow stickers only
      {false, 0, 0, 50, 50, false}, // no right 84
      {true, 1, 0, 50, 50, false},  // a petrol sheet left
      {true, 0, 1, 50, 50, false},  // a diesel sheet left
      {true, 0, 0, 0, 0, false},    // nothing left
  };
  for (const Row& r : rows) {
    denied = r.right ? std::set<int>{} : std::set<int>{84};
    SetTotals(r.petrol, r.diesel, r.green, r.yellow);
    EXPECT_EQ(Enabled(), r.enabled) << r.right << " " << r.petrol << " " << r.diesel << " " << r.green << " " << r.yellow;
  }
}

TEST_F(FinalSettlementTest, TheStickersMoveToTheSettlementStore) {
  // Both sheet totals are 0, as the final settlement requires; the broken quantity shows how
  // fractions are treated.
  SetTotals(0, 0, 50, 12.7);
  ChooseDisk();
  dmElszamolas->aVegelszExecute(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Végelszámolás: A végelszámolás sikeresen megtörtént."});
  EXPECT_EQ(Total(3, 4), 0);
  EXPECT_EQ(Total(3, 8), 50);
  EXPECT_EQ(Total(4, 8), 12);  // the fraction dropped
  // Only whole stickers move: 12 of 12.7, so 0.7 stays behind. The tolerance is for binary
  // fractions, as 12.7 - 12 is not exactly 0.7.
  EXPECT_NEAR(Total(4, 4), 0.7, 1e-9);
  EXPECT_EQ(dir.Read("floppy/QORECE_000001.dat").find("NAPLO|"), std::string::npos);
  // The remaining 0.7 does not count as a sticker left, otherwise the action would stay enabled.
  EXPECT_FALSE(dmElszamolas->aVegelsz->Enabled());
}

TEST_F(FinalSettlementTest, ACancelledMessageRollsTheStickersBack) {
  SetTotals(0, 0, 50, 50);
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnCancel"))); });
  dmElszamolas->aVegelszExecute(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Végelszámolás: A végelszámolás során hiba történt!\nAz üzenet generálása sikertelen!"});
  EXPECT_EQ(Total(3, 4), 50);
  // -1, not 0: the rollback also removed the total that the move had created in store 8.
  EXPECT_EQ(Total(3, 8), -1);
  EXPECT_TRUE(MessageStoreRows().empty());
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(FinalSettlementTest, ARefusedStockMoveRollsBack) {
  SetTotals(0, 0, 50, 50);
  ChooseDisk();  // asked first, with no transaction open
  // Fails the first new record of the run, which belongs to moving the stickers, as the box shows.
  qordb::SetFault("NewRec", 10005, 1);
  dmElszamolas->aVegelszExecute(nullptr);
  qordb::ClearFaults();
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Végelszámolás: A végelszámolás során hiba történt!\nA plakettek kiadása sikertelen!"});
  EXPECT_EQ(Total(3, 4), 50);
  EXPECT_EQ(Db().GetDepth(), 0);
}

// A write failing at each point of a settlement (run 0) and of a final settlement (run 1) in
// turn: every box comes after the transaction has ended, and nothing of the run stays.
class FailedRunTest : public FinalSettlementTest, public ::testing::WithParamInterface<std::tuple<int, std::string>> {};

TEST_P(FailedRunTest, EveryBoxComesAfterTheTransaction) {
  const auto [run, point] = GetParam();
  std::vector<std::string> inside;
  // Keeps the text of each box shown with a transaction open, so a failure names the box. Other
  // kinds of records are ignored.
  driver.OnRecord = [&](const TDriverRecord& r) {
    if (r.kind == TDriverRecord::Box && Db().GetDepth() != 0) inside.push_back(r.caption + ": " + r.text);
  };
  // Each round lets one more call through before the fault. If a run makes three calls of the
  // point, rounds 0 to 2 fail at the first, second and third, and round 3 goes through and ends
  // the loop. The rollback gives each round the same start.
  for (int after = 0;; ++after) {
    SCOPED_TRACE("after " + std::to_string(after));
    driver.ClearRecords();
    ChooseDisk();
    qordb::SetFault(point, 10006, 1, after);
    if (run == 0)
      dmElszamolas->SettleLogs({kPetrolLog});
    else
      dmElszamolas->aVegelszExecute(nullptr);
    qordb::ClearFaults();
    EXPECT_EQ(inside, std::vector<std::string>{});
    inside.clear();
    EXPECT_EQ(Db().GetDepth(), 0);
    // A stored message is the sign of a committed run, since a failed one leaves none.
    if (!MessageStoreRows().empty()) break;  // the run went through
    // A failed run has to tell something. Being an ASSERT, it also ends the loop, which has no
    // other limit.
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(LogState(kPetrolLog), settlement::kLogOpen);
    EXPECT_EQ(Total(3, 4), 50);
    EXPECT_TRUE(Files("floppy").empty());
  }
}

// Two runs times six points give twelve cases.
INSTANTIATE_TEST_SUITE_P(Points, FailedRunTest,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Values<std::string>("ModRec", "NewRec", "GetNextId", "NewBlob",
                                                                           "WriteData", "EndTransaction")),
                         [](const ::testing::TestParamInfo<std::tuple<int, std::string>>& info) {
                           // Test names must be unique and without spaces or punctuation, hence
                           // forms such as SettlementModRec.
                           return std::string(std::get<0>(info.param) == 0 ? "Settlement" : "FinalSettlement") +
                                  std::get<1>(info.param);
                         });

// Inside a transaction the host holds, neither action delivers its message: the commit is the
// host's, and the stored message is written out from the resend window.
TEST_F(FinalSettlementTest, InsideTheHostsTransactionNeitherActionDeliversItsMessage) {
  // The preparation is kept apart from the run because it has to be written before the host's
  // transaction begins.
  const struct {
    const char* what;
    std::function<void()> prepare, run;
  } runs[] = {
      {"settlement", [] {}, [this] { EXPECT_TRUE(dmElszamolas->SettleLogs({kPetrolLog})); }},
      {"final settlement", [this] { SetTotals(0, 0, 50, 0); }, [this] { dmElszamolas->aVegelszExecute(nullptr); }},
  };
  size_t stored = 0;
  for (const auto& r : runs) {
    r.prepare();
    ChooseDisk();
    // Opened on the same handle but past the wrapper, so the action finds itself nested and its
    // own end is not the final commit.
    ASSERT_EQ(QdbBeginTransaction(handle, "Gazda", 0, nullptr), 0);
    r.run();
    EXPECT_TRUE(Files("out").empty()) << r.what;
    EXPECT_TRUE(Files("floppy").empty()) << r.what;
    ASSERT_EQ(QdbEndTransaction(handle, 1), 0);
    // One more message after each run: 1 after the settlement, 2 after the final settlement.
    EXPECT_EQ(MessageStoreRows().size(), ++stored) << r.what;
    // Checked again after the commit, as ending the host's transaction must not set off the
    // delivery either.
    EXPECT_TRUE(Files("floppy").empty()) << r.what;
    EXPECT_EQ(Db().GetDepth(), 0);
  }
  // Both results outlive the host's commit, so holding back the message did not hold back the
  // work.
  EXPECT_EQ(LogState(kPetrolLog), settlement::kLogSettled);
  EXPECT_EQ(Total(3, 8), 50);
}

}  // namespace
}  // namespace settlementtest
