#include "vod/EdiMngr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "core/frm_Foglalt.h"
#include "dbclient/dbHandler.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/User.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "process/uTanusitvanyBase.h"
#include "schema/ecknaplo.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/FatMedium.h"
#include "testsupport/FileWriter.h"
#include "testsupport/StickMedium.h"
#include "testsupport/SweepRanges.h"
#include "testsupport/TempDir.h"
#include "vod/AsideRecords.h"
#include "vod/MessageOutbox.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class EdiManagerTest : public VodTest {
 protected:
  std::vector<ecknaplo::MessageStore> Messages() {
    std::vector<ecknaplo::MessageStore> rows;
    DbHandler probe(shared->Db->GetHandle());
    probe.GetAllRec(ecknaplo::kDbNumber, rows, ecknaplo::REC_MessageStore);
    return rows;
  }
  bool Settle(std::vector<AnsiString> logs) { return ediManager->SendSettlement(&logs); }
  // A setup request delivered to the medium whose mark in the store fails: the message named
  // failed stays on the medium. Its bytes there.
  std::string DeliverWithoutTheMark(const std::string& failed) {
    qordb::SetFault("DelRec", 10005, 1);
    ChooseDisk();
    EXPECT_FALSE(ediManager->SendSetupRequest());
    qordb::ClearFaults();
    return dir.Read("floppy/" + failed);
  }
};

TEST_F(EdiManagerTest, ASettlementGoesToTheChosenDiskAndLeavesTheOutbox) {
  ChooseDisk();
  EXPECT_TRUE(Settle({"B1401231000126", "D1401231000126"}));
  EXPECT_TRUE(Files("out").empty());
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_NE(dir.Read("floppy/QORECE_000001.dat").find("NAPLO|D1401231000126"), std::string::npos);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(frmFoglalt, nullptr);  // the busy window is gone
}

TEST_F(EdiManagerTest, CancellingTheMediumCallsNothing) {
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnCancel"))); });
  EXPECT_FALSE(Settle({"B1401231000126"}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EdiManagerTest, WithoutChannelKeysNoChannelIsOffered) {
  DeleteSetting("BtnFloppy");
  DeleteSetting("BtnEMail");
  EXPECT_FALSE(ediManager->SendSetupRequest());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod feldolgozás: Nincs választható kimeneti eszköz!\r\nÜzenet nem küldhető!"});
  EXPECT_TRUE(Messages().empty());
}

// Each failing step of the settlement: its text under "Vod feldolgozás". A refused message
// leaves nothing; one stored whose delivery fails waits in the store, not in the outbox.
TEST_F(EdiManagerTest, EachFailingStepOfTheSettlementItsText) {
  struct Case {
    std::vector<AnsiString> logs;
    std::function<void()> arrange;
    std::string text;
    std::vector<std::string> boxes;
  };
  const std::string refused =
      "A választott könyvtár a Vod munkakönyvtára (" + dir.Win("out") + "), ide nem lehet üzenetet másolni!";
  const Case cases[] = {
      {{"X1"}, [] {}, "A X1 számú napló nem található!", {}},
      {{"B1401231000126"}, [&] { WriteSettings({{"FloppyOut", dir.Win("out")}}); },
       refused + "\r\nAz elszámolás megtörtént, a(z) QORECE_000001.dat üzenet tárolva van: a következő küldés kiírja, "
                 "vagy az Újraküldés ablakból újra kiírható.",
       {"Vod lemezre írás: " + refused}},
  };
  for (const Case& c : cases) {
    driver.ClearRecords();
    c.arrange();
    ChooseDisk();
    EXPECT_FALSE(Settle(c.logs)) << c.text;
    EXPECT_EQ(ediManager->LastError(), c.text);
    std::vector<std::string> boxes = c.boxes;
    boxes.push_back("Vod feldolgozás: " + c.text);
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_TRUE(Files("out").empty()) << c.text;
    EXPECT_TRUE(Files("floppy").empty()) << c.text;
  }
}

// A link at the outbox leading out of the station: the settlement makes nothing through it, the
// clerk is told the entry, nothing is stored or delivered.
TEST_F(EdiManagerTest, ALinkAtTheOutboxIsNeverFollowed) {
  TempDir outside;
  std::filesystem::remove_all(dir.Linux("out"));
  ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("out").c_str()), 0);
  ChooseDisk();
  EXPECT_FALSE(Settle({"B1401231000126"}));
  const std::string told = "A " + dir.Win("out") + " nem könyvtár";
  EXPECT_NE(ediManager->LastError().find(told), std::string::npos) << ediManager->LastError();
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  EXPECT_TRUE(Files("floppy").empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EdiManagerTest, InsideATransactionTheMessageIsOnlyStoredAndLeavesAfterTheCommit) {
  // Rolled back: stored in the transaction only, so nothing of it is anywhere.
  ASSERT_EQ(shared->Db->BeginTransaction("Napló elszámolás", nullptr), 0);
  ChooseDisk();
  EXPECT_TRUE(Settle({"B1401231000126"}));
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Files("floppy").empty());
  EXPECT_EQ(shared->Db->EndTransaction(0), 0);
  ediManager->DropStored();
  EXPECT_TRUE(ediManager->DeliverStored());  // nothing left to deliver
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Files("floppy").empty());
  // Committed: delivered to the medium once, the outbox left empty.
  ASSERT_EQ(shared->Db->BeginTransaction("Napló elszámolás", nullptr), 0);
  ChooseDisk();
  EXPECT_TRUE(Settle({"B1401231000126"}));
  EXPECT_TRUE(Files("floppy").empty());
  ASSERT_EQ(shared->Db->EndTransaction(1), 0);
  EXPECT_TRUE(ediManager->DeliverStored());
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_TRUE(Files("out").empty());
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Boxes().empty());
}

// What an interrupted delivery left: a whole message in the outbox (its delivery not known to
// be final) and files half written or half copied there and on the medium by a process that
// ended. The next send delivers only its own message and removes the halves; the whole one waits
// for the resend window, and the user's files stay, those named like halves too.
TEST_F(EdiManagerTest, ASendDeliversOnlyItsOwnMessageAndRemovesTheHalvesOfInterruptedOnes) {
  const auto leave = [this] {
    for (const char* file : {"out/QORECE_000009.dat", "floppy/jegyzet.tmp", "floppy/export.dat.tmp", "out/jegyzet.txt"})
      dir.Write(file, "félbemaradt");
    for (const auto& [file, suffix] : {std::pair{"out/QORECE_000009.dat", ".tmp"}, {"out/QORECE_000008.dat", ".~copy"},
                                       {"floppy/QORECE_000009.dat", ".~copy"}, {"floppy/QORECE_000008.dat", ".tmp"},
                                       {"floppy/QORECE_000008.env", ".tmp"}})
      std::ofstream(EndedWritersName(dir.Linux(file), suffix)) << "félbemaradt";
  };
  const struct {
    const char* what;
    std::function<bool()> send;
    const char* delivered;
  } cases[] = {
      {"a settlement stored in its transaction",
       [this] {
         if (shared->Db->BeginTransaction("Napló elszámolás", nullptr) != 0 || !Settle({"B1401231000126"})) return false;
         return shared->Db->EndTransaction(1) == 0 && ediManager->DeliverStored();
       },
       "QORECE_000001.dat"},
      {"an installation request", [] { return ediManager->SendSetupRequest(); }, "QORECT_000002.dat"},
  };
  for (const auto& c : cases) {
    leave();
    ChooseDisk();
    EXPECT_TRUE(c.send()) << c.what;
    EXPECT_EQ(Files("floppy"), (std::vector<std::string>{c.delivered, "export.dat.tmp", "jegyzet.tmp"})) << c.what;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"QORECE_000009.dat", "jegyzet.txt"})) << c.what;
    std::filesystem::remove(dir.Linux("floppy") + "/" + c.delivered);  // the disk went to the authority
  }
  EXPECT_TRUE(Boxes().empty());
}

// A settlement committed whose delivery never came (the process ended after the commit), with
// the stale outbox copy an interrupted move left: the next settlement or the next VOD send
// delivers it beside its own, each once, from the store; the outbox is left empty and the send
// after delivers only its own.
TEST_F(EdiManagerTest, AStoredMessageNotDeliveredGoesWithTheNextSendEachOnce) {
  const auto settleInTransaction = [this](const char* log) {
    if (shared->Db->BeginTransaction("Naplo elszamolas", nullptr) != 0 || !Settle({log})) return false;
    return shared->Db->EndTransaction(1) == 0 && ediManager->DeliverStored();
  };
  const struct {
    const char* what;
    std::function<bool()> send;
    const char* kind;  // of its own message
  } cases[] = {
      {"the next settlement", [&] { return settleInTransaction("D1401231000126"); }, "QORECE"},
      {"the next VOD send", [] { return ediManager->SendSetupRequest(); }, "QORECT"},
  };
  int32_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto name = [](const char* kind, int32_t n) {
      char text[32];
      std::snprintf(text, sizeof text, "%s_%06d.dat", kind, n);
      return std::string(text);
    };
    const std::string waiting = name("QORECE", ++number), own = name(c.kind, ++number);
    ASSERT_EQ(shared->Db->BeginTransaction("Naplo elszamolas", nullptr), 0);
    ChooseDisk();
    ASSERT_TRUE(Settle({"B1401231000126"}));
    ASSERT_EQ(shared->Db->EndTransaction(1), 0);
    ediManager->DropStored();  // the process ended here
    dir.Write("out/" + waiting, "félbemaradt másolat");
    ChooseDisk();
    EXPECT_TRUE(c.send());
    EXPECT_EQ(Files("floppy"), (std::vector<std::string>{waiting, own}));
    EXPECT_NE(dir.Read("floppy/" + waiting).find("NAPLO|B1401231000126"), std::string::npos);
    EXPECT_TRUE(Files("out").empty());
    for (const std::string& file : Files("floppy")) std::filesystem::remove(dir.Linux("floppy/" + file));
    ChooseDisk();
    EXPECT_TRUE(ediManager->SendSetupRequest());
    EXPECT_EQ(Files("floppy"), std::vector<std::string>{name("QORECT", ++number)});
    for (const std::string& file : Files("floppy")) std::filesystem::remove(dir.Linux("floppy/" + file));
  }
  EXPECT_TRUE(Boxes().empty());
}

// The start names the messages waiting for a medium in one box, and says nothing when none waits.
TEST_F(EdiManagerTest, TheStartTellsWhichMessagesWait) {
  TellWaitingMessages();
  EXPECT_TRUE(Boxes().empty());
  for (const char* log : {"B1401231000126", "D1401231000126"}) {
    ASSERT_EQ(shared->Db->BeginTransaction("Naplo elszamolas", nullptr), 0);
    ChooseDisk();
    ASSERT_TRUE(Settle({log}));
    ASSERT_EQ(shared->Db->EndTransaction(1), 0);
    ediManager->DropStored();  // the process ended here
  }
  TellWaitingMessages();
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Vod feldolgozás: A(z) QORECE_000001.dat, QORECE_000002.dat üzenet tárolva van, de még nem "
                         "került kiküldésre.\r\nA következő elszámolás vagy Vod küldés a saját üzenetével együtt kiírja."});
}

// A delivery failing after the message's commit: the medium refuses it, or it stands on the
// medium but its mark cannot be written. The message keeps waiting, in the store and not in the
// outbox, and the person is told which; the next send delivers it beside its own (over the file
// of the same name the interrupted delivery left) and nothing waits after.
TEST_F(EdiManagerTest, AMessageWhoseDeliveryFailsWaitsForTheNextSend) {
  const auto name = [](int n) { return "QORECT_00000" + std::to_string(n) + ".dat"; };
  const struct {
    const char* what;
    std::function<void()> fail;
    bool onDisk;  // after the failed delivery
  } cases[] = {
      {"the medium refuses it",
       [] {
         WinSetFaultHook([](const std::string& call, const std::string& path) -> DWORD {
           return call.rfind("MoveFile", 0) == 0 && path.find("QORECT_000001") != std::string::npos ? DWORD{ERROR_WRITE_FAULT}
                                                                                                     : 0;
         });
       },
       false},
      {"its mark fails", [] { qordb::SetFault("DelRec", 10005, 1); }, true},  // a lock of another connection
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failed = name(++number), own = name(++number);
    c.fail();
    ChooseDisk();
    EXPECT_FALSE(ediManager->SendSetupRequest());
    WinSetFaultHook(nullptr);
    qordb::ClearFaults();
    EXPECT_TRUE(Files("out").empty());
    EXPECT_EQ(Files("floppy"), c.onDisk ? std::vector<std::string>{failed} : std::vector<std::string>{});
    const std::string told = "\r\nA kérelem elkészült, a(z) " + failed +
                             " üzenet tárolva van: a következő küldés kiírja, vagy az Újraküldés ablakból újra kiírható.";
    const std::string last = ediManager->LastError();
    ASSERT_GE(last.size(), told.size());
    EXPECT_EQ(last.substr(last.size() - told.size()), told);
    ChooseDisk();
    EXPECT_TRUE(ediManager->SendSetupRequest());
    EXPECT_EQ(Files("floppy"), (std::vector<std::string>{failed, own}));
    EXPECT_TRUE(Files("out").empty());
    driver.ClearRecords();
    TellWaitingMessages();
    EXPECT_TRUE(Boxes().empty());
    for (const std::string& file : Files("floppy")) std::filesystem::remove(dir.Linux("floppy/" + file));
  }
}

// A hand-over the medium refuses: the outbox's copy goes only while its name still names the copy
// written, unchanged; a file that took the name meanwhile stays.
TEST_F(EdiManagerTest, AFailedHandOverRemovesOnlyTheCopyItWrote) {
  const std::string name = "QORECT_000001.dat";
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    if (call.rfind("MoveFile", 0) != 0 || path.find(name) == std::string::npos) return 0;
    std::filesystem::remove(dir.Linux("out/" + name));
    std::ofstream(dir.Linux("out/" + name)) << "mas";
    return ERROR_WRITE_FAULT;
  });
  ChooseDisk();
  EXPECT_FALSE(ediManager->SendSetupRequest());
  WinSetFaultHook(nullptr);
  EXPECT_EQ(Files("out"), std::vector<std::string>{name});
  EXPECT_EQ(dir.Read("out/" + name), "mas");
  EXPECT_TRUE(Files("floppy").empty());
}

// A delivery whose mark failed left its message on the medium. Standing there whole, it is
// marked delivered and not written again (a write of it would fail here); standing there cut
// short, it is written again whole.
TEST_F(EdiManagerTest, AMessageStandingWholeOnTheMediumIsMarkedInsteadOfWrittenAgain) {
  int number = 0;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut short" : "whole");
    const std::string failed = "QORECT_00000" + std::to_string(++number) + ".dat";
    const std::string own = "QORECT_00000" + std::to_string(++number) + ".dat";
    const std::string bytes = DeliverWithoutTheMark(failed);
    ASSERT_FALSE(bytes.empty());
    if (cut) {
      dir.Place("floppy/" + failed, bytes.substr(0, bytes.size() - 2));
    } else {
      WinSetFaultHook([failed](const std::string& call, const std::string& path) -> DWORD {
        return call.rfind("MoveFile", 0) == 0 && path.find(failed) != std::string::npos ? DWORD{ERROR_WRITE_FAULT} : 0;
      });
    }
    ChooseDisk();
    EXPECT_TRUE(ediManager->SendSetupRequest()) << ediManager->LastError();
    WinSetFaultHook(nullptr);
    EXPECT_EQ(Files("floppy"), (std::vector<std::string>{failed, own}));
    EXPECT_EQ(dir.Read("floppy/" + failed), bytes);
    EXPECT_TRUE(Files("out").empty());
    driver.ClearRecords();
    TellWaitingMessages();
    EXPECT_TRUE(Boxes().empty());
    for (const std::string& file : Files("floppy")) std::filesystem::remove(dir.Linux("floppy/" + file));
  }
}

// A message found standing whole on the medium is done with: the outbox's copy of it goes, and
// only that copy (its bytes); another file of its name stays.
TEST_F(EdiManagerTest, AMessageMarkedOnTheMediumTakesOnlyItsOwnCopyFromTheOutbox) {
  int number = 0;
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "its copy" : "another file");
    const std::string failed = "QORECT_00000" + std::to_string(++number) + ".dat";
    ++number;
    const std::string bytes = DeliverWithoutTheMark(failed);
    ASSERT_FALSE(bytes.empty());
    dir.Write("out/" + failed, own ? bytes : "mas");
    ChooseDisk();
    EXPECT_TRUE(ediManager->SendSetupRequest()) << ediManager->LastError();
    EXPECT_EQ(Files("out"), own ? std::vector<std::string>{} : std::vector<std::string>{failed});
    if (!own) {
      EXPECT_EQ(dir.Read("out/" + failed), "mas");
    }
    for (const char* folder : {"floppy", "out"})
      for (const std::string& file : Files(folder)) std::filesystem::remove(dir.Linux(std::string(folder) + "/" + file));
  }
}

TEST_F(EdiManagerTest, TheEmailChannelWritesAnEnvelopeForEveryMessageOfItsFolder) {
  dir.Place("mail/regi.dat", "korábbi üzenet");
  ChooseMail();
  EXPECT_TRUE(ediManager->SendSetupRequest());
  EXPECT_EQ(Files("mail"), (std::vector<std::string>{"QORECT_000001.dat", "QORECT_000001.env", "regi.dat", "regi.env"}));
  EXPECT_NE(dir.Read("mail/QORECT_000001.env").find("RECIPIENT=\"kozlekedes@example.hu\""), std::string::npos);
}

// A delivery reaches nothing outside the station through names on the medium: a name like an
// interrupted delivery's leftover that leads out is not deleted, and no envelope is written for
// a name that leads out; both stay as they are.
TEST_F(EdiManagerTest, ADeliveryTouchesNothingOutsideThroughNamesOnTheMedium) {
  TempDir outside;
  outside.Write("kint.dat.tmp", "kint");
  outside.Write("kint.env", "kint");
  const std::string up = "..\\..\\" + std::filesystem::path(outside.Linux()).filename().string() + "\\";
  dir.Place("floppy/" + up + "kint.dat.tmp", "x");
  dir.Place("mail/" + up + "kint.dat", "x");
  ChooseDisk();
  EXPECT_TRUE(ediManager->SendSetupRequest()) << ediManager->LastError();
  ChooseMail();
  EXPECT_TRUE(ediManager->SendSetupRequest()) << ediManager->LastError();
  EXPECT_EQ(Files("floppy"), (std::vector<std::string>{up + "kint.dat.tmp", "QORECT_000001.dat"}));
  EXPECT_EQ(Files("mail"), (std::vector<std::string>{up + "kint.dat", "QORECT_000002.dat", "QORECT_000002.env"}));
  EXPECT_EQ(outside.FileNames(), (std::vector<std::string>{"kint.dat.tmp", "kint.env"}));
  EXPECT_EQ(outside.Read("kint.dat.tmp"), "kint");
  EXPECT_EQ(outside.Read("kint.env"), "kint");
}

// The library's processing report is cleared only after its preview was shown (once the turn
// was given back): while the clerk reads it, the library still holds its line.
TEST_F(EdiManagerTest, ReceiveBringsTheMessagesInAndShowsTheReport) {
  dir.Place("floppy/k.dat", editest::LogIssue("B", "B1401231000226", {"B2600401"}));
  ChooseDisk();
  int32_t linesWhileShown = -1;
  driver.Modal("TfrmQorPreview", [&](TCustomForm& form) {
    linesWhileShown = EdiDll().GetReportLineCount();
    TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
  });
  EXPECT_TRUE(ediManager->Receive());
  EXPECT_TRUE(Files("floppy").empty());
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "k.dat: a(z) B1401231000226 számú napló kiadása beolvasva (1 igazolólap)\r\n");
  EXPECT_EQ(Printer().Jobs().size(), 1u);
  EXPECT_EQ(linesWhileShown, 1);
  EXPECT_EQ(EdiDll().GetReportLineCount(), 0);
}

// Window 5's receive from a medium holding names that are no plain names and entries that are
// no plain files beside a valid message: none is read or moved, nothing outside the station is
// touched, the box names each exactly, and the valid message is applied.
TEST_F(EdiManagerTest, ANameFromTheMediumIsNeverAPath) {
  TempDir outside;
  const std::string decoy = editest::LogIssue("B", "B1401231000526", {"B2600501"});
  outside.Write("x.dat", decoy);
  outside.Write("z.dat", decoy);
  const std::string up = "..\\..\\" + std::filesystem::path(outside.Linux()).filename().string() + "\\";
  const std::string kPath = "a neve elérési utat vagy nem megengedett jelet tartalmaz";
  const std::string floppy = dir.Linux("floppy") + "/";
  const struct {
    std::string name;
    std::function<void(const std::string&)> make;
    std::string told;  // as the box names it
  } cases[] = {  // in the listing's order
      {up + "x.dat", [&](const std::string& p) { std::ofstream(p) << decoy; }, up + "x.dat: " + kPath},
      {std::string("a\x01.dat"), [&](const std::string& p) { std::ofstream(p) << decoy; },
       "a[0x01].dat: a neve vezérlőkaraktert tartalmaz"},
      {"link.dat", [&](const std::string& p) { ASSERT_EQ(symlink(outside.Linux("z.dat").c_str(), p.c_str()), 0); },
       "link.dat: nem közönséges fájl, hanem hivatkozás"},
      {"mappa.dat", [](const std::string& p) { std::filesystem::create_directories(p); }, "mappa.dat: nem közönséges fájl"},
      {std::string(251, 'n') + ".dat", [&](const std::string& p) { std::ofstream(p) << decoy; },
       std::string(100, 'n') + "... (255 bájt): a neve túl hosszú ebben a könyvtárban"},
      {"zz\\0.dat", [&](const std::string& p) { std::ofstream(p) << decoy; }, "zz\\0.dat: " + kPath},
  };
  std::string box = "Vod lemezbetöltés: Az alábbi fájlok nem olvashatók be, a hordozón maradnak:";
  for (const auto& c : cases) {
    c.make(floppy + c.name);
    box += "\r\n" + c.told;
  }
  dir.Place("floppy/k.dat", editest::LogIssue("D", "D1401231000226", {"D2600201"}));
  ChooseDisk();
  PrintPreview();
  EXPECT_TRUE(ediManager->Receive()) << ediManager->LastError();
  EXPECT_EQ(Boxes(), std::vector<std::string>{box});
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "k.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)\r\n");
  for (const auto& c : cases) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(floppy + c.name))) << c.told;
  EXPECT_EQ(Files("in"), std::vector<std::string>{});
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(outside.FileNames(), (std::vector<std::string>{"x.dat", "z.dat"}));
  EXPECT_EQ(outside.Read("x.dat"), decoy);
  EXPECT_EQ(outside.Read("z.dat"), decoy);
  DbHandler probe(shared->Db->GetHandle());
  std::vector<ecknaplo::Naplo> logs;
  probe.GetAllRec(ecknaplo::kDbNumber, logs, ecknaplo::REC_Naplo);
  for (const auto& log : logs) EXPECT_STRNE(log.NAP_SZAM, "B1401231000526");
}

TEST_F(EdiManagerTest, TheSheetsOfAReceivedLogAreOfferedToTheCertificateProcess) {
  dir.Place("floppy/k.dat", editest::LogIssue("D", "D1401231000226", {"D2600601", "D2600602"}));
  ChooseDisk();
  ASSERT_TRUE(ediManager->Receive());
  TTanusitvanyBase process(nullptr);
  AnsiString owner;
  ASSERT_EQ(process.LockSheetCertificate("D2600602", &owner), 0);
  Keszlet_Leiro sheet{};
  DbHandler probe(shared->Db->GetHandle());
  std::snprintf(sheet.CIK_ID, sizeof sheet.CIK_ID, "%s", "00000000000000000000002");
  std::snprintf(sheet.RAK_ID, sizeof sheet.RAK_ID, "%s", "00000000000000000000004");
  std::snprintf(sheet.KEL_EGYAZON, sizeof sheet.KEL_EGYAZON, "%s", "D2600602");
  ASSERT_EQ(probe.FindRec(ECKRAKT::kDbNumber, sheet, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON), 0);
  ASSERT_EQ(process.LoadCertificateOfSheet(sheet), 0);
  ecknaplo::Naplo log{};
  std::memcpy(log.NAP_ID, process.Certificate.NAP_ID, sizeof log.NAP_ID);
  ASSERT_EQ(probe.FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID), 0);
  EXPECT_STREQ(log.NAP_SZAM, "D1401231000226");
  EXPECT_EQ(process.UnlockSheetCertificate("D2600602"), 0);
}

TEST_F(EdiManagerTest, AFailingMoveIsShownByTheTransportAndByTheManager) {
  WriteSettings({{"FloppyIn", dir.Win("in")}});
  ChooseDisk();
  EXPECT_FALSE(ediManager->Receive());
  const std::string text = "A választott könyvtár a Vod munkakönyvtára (" + dir.Win("in") + "), ide nem lehet üzenetet másolni!";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Vod lemezbetöltés: " + text, "Vod fogadás: " + text}));
}

TEST_F(EdiManagerTest, AManagerWithoutMessagesShowsNoBoxOfItsOwn) {
  EdiManager quiet(false);
  WriteSettings({{"EMail", ""}});
  ChooseMail();
  EXPECT_FALSE(quiet.SendSetupRequest());
  EXPECT_EQ(quiet.LastError(), "A címzett címe nincs megadva!\r\nA kérelem elkészült, a(z) QORECT_000001.dat üzenet "
                                "tárolva van: a következő küldés kiírja, vagy az Újraküldés ablakból újra kiírható.");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EdiManagerTest, TheManagerNeedsTheMessageHandler) {
  MessageHandler* handler = messageHandler;
  messageHandler = nullptr;
  try {
    EdiManager manager(true);
    ADD_FAILURE();
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_STREQ(e.what(), "Hiányzó objektum!\n (MessageHandler)");
  }
  messageHandler = handler;
}

}  // namespace

namespace {

// What a delivery meets on its way: a link to a file outside the station, a link to the
// station's own database, a pipe, each standing at the message's final name in the outbox or on
// the disk, or put at a temporary name the moment it is to be created (disk on the station's
// file system and on another). No call waits, nothing outside and no database changes, and the
// message either lands once as a plain file or waits in the store, told; with the entry gone
// the next send delivers it.
TEST_F(EdiManagerTest, ADeliveryNeverWritesThroughWhatStandsInItsWay) {
  namespace fs = std::filesystem;
  TempDir outside;
  outside.Write("csali.txt", "csali");
  const std::string database = dir.Linux("db/ECKNAPLO.db");
  ASSERT_TRUE(fs::exists(database));
  // A file's bytes; a database's without the stamp and the mark its server writes into the header
  // (bytes 68 to 79) as its log starts over.
  const auto bytesOf = [&database](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (path == database && bytes.size() >= 80) bytes.replace(68, 12, 12, '\0');
    return bytes;
  };
  vodtest::OtherFileSystem other(dir.Linux());
  std::vector<std::pair<std::string, std::string>> disks{{"the station's file system", dir.Linux("floppy")}};
  if (!other.folder.empty()) disks.emplace_back("another file system", other.folder);
  const std::vector<vodtest::Obstacle> entries = vodtest::Obstacles(outside.Linux("csali.txt"), database);
  enum Place { kOutboxName, kDiskName, kTemporary };
  int sent = 0;
  for (const auto& [fsName, disk] : disks) {
    WriteSettings({{"FloppyOut", LinuxToWinPath(disk)}});
    for (const auto& entry : entries)
      for (const Place place : {kOutboxName, kDiskName, kTemporary}) {
        const std::string what = std::string(entry.what) + " at " +
                                 (place == kOutboxName ? "the outbox name" : place == kDiskName ? "the disk name" : "a temporary name") +
                                 ", disk on " + fsName;
        SCOPED_TRACE(what);
        const std::string database0 = bytesOf(database);
        char name[32];
        std::snprintf(name, sizeof name, "QORECT_%06d.dat", sent + 1);
        std::string planted;
        if (place == kOutboxName) planted = dir.Linux("out/") + name;
        if (place == kDiskName) planted = disk + "/" + name;
        if (!planted.empty()) entry.plant(planted);
        WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
          // The first temporary file of the message: written into the outbox, or copied onto a
          // disk on another file system.
          const char* temporary = disk == other.folder ? ".~copy" : ".tmp";
          if (place == kTemporary && planted.empty() && call == "CreateFileA" && path.find(name) != std::string::npos &&
              path.find(temporary) != std::string::npos) {
            std::string linux;
            DWORD error = 0;
            if (WinToLinuxPath(path, &linux, &error)) {
              planted = linux;
              entry.plant(planted);
            }
          }
          return 0;
        });
        driver.ClearRecords();
        ChooseDisk();
        const bool delivered = ediManager->SendSetupRequest();
        WinSetFaultHook(nullptr);
        ++sent;
        ASSERT_FALSE(planted.empty());
        EXPECT_EQ(outside.Read("csali.txt"), "csali");
        EXPECT_EQ(bytesOf(database), database0);
        EXPECT_TRUE(fs::is_symlink(planted) || fs::is_fifo(planted));
        EXPECT_EQ(Messages().size(), static_cast<size_t>(sent));
        if (delivered) {
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(disk + "/" + name)));
        } else {
          ASSERT_FALSE(Boxes().empty());
          EXPECT_NE(Boxes().back().find("tárolva van"), std::string::npos) << Boxes().back();
        }
        // The entry gone, the next send delivers what waits, each message once.
        fs::remove(planted);
        ChooseDisk();
        ASSERT_TRUE(ediManager->SendSetupRequest()) << ediManager->LastError();
        ++sent;
        std::vector<std::string> onDisk;
        for (const auto& e : fs::directory_iterator(disk)) onDisk.push_back(e.path().filename().string());
        std::sort(onDisk.begin(), onDisk.end());
        char next[32];
        std::snprintf(next, sizeof next, "QORECT_%06d.dat", sent);
        EXPECT_EQ(onDisk, (std::vector<std::string>{name, next}));
        EXPECT_EQ(bytesOf(disk + "/" + name).rfind("VOD|QORECT|", 0), 0u);
        for (const std::string& file : onDisk) fs::remove(disk + "/" + file);  // the disk went to the authority
        EXPECT_TRUE(Files("out").empty());
      }
  }
}

// The receive window on the disk at folder: the medium dialog, the load and the report's preview.
class EdiManagerDiskTest : public EdiManagerTest {
 protected:
  bool Receive() {
    driver.ClearRecords();
    ChooseDisk();
    PrintPreview();
    return ediManager->Receive();
  }
  // A message copied onto the disk at folder by a writer that keeps its times (its last-write
  // time set back an hour after each chunk), the file held open between the chunks and for a
  // long pause: each receive meanwhile leaves it on the disk untouched (never deleted, the inbox
  // empty), told as still being written, and applies nothing of it; where it may be opened for
  // writing again, a writer opening it while it is read keeps it there too. Once the writer
  // closed it, the next receive brings it in and applies it whole, once.
  void ExpectASlowCopyIsTakenWhole(const std::string& folder, const std::string& log, char digit, bool reopenable) {
    namespace fs = std::filesystem;
    WriteSettings({{"FloppyIn", LinuxToWinPath(folder)}});
    std::vector<std::string> sheets;
    for (int i = 1; i <= 5; ++i) sheets.push_back(std::string("B26") + digit + "010" + std::to_string(i));
    const std::string whole = editest::LogIssue("B", log, sheets);
    const size_t cut = whole.find("LAP|" + sheets[2]);
    const std::string file = folder + "/k.dat";
    WinSetClockOffset(0);
    const int writer = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    const struct timespec back[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    const auto write = [&](const std::string& part) {
      ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
      ASSERT_EQ(futimens(writer, back), 0);
    };
    const size_t stored = Messages().size();
    const std::string left = "Vod lemezbetöltés: Az alábbi fájlok nem olvashatók be, a hordozón maradnak:\r\nk.dat: ";
    const auto waits = [&](const std::string& why, const std::string& onDisk) {
      EXPECT_TRUE(Receive());
      EXPECT_EQ(Boxes(), std::vector<std::string>{left + "még íródik (" + why + ")"});
      EXPECT_TRUE(Files("in").empty());
      std::ifstream in(file, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), onDisk);
      EXPECT_EQ(Messages().size(), stored);
    };
    const std::string open = "egy program írásra nyitva tartja";
    write(whole.substr(0, 1));
    waits(open, whole.substr(0, 1));
    write(whole.substr(1, cut - 1));  // ends in CR LF: a shorter message by its text
    waits(open, whole.substr(0, cut));
    WinSetClockOffset(3600);  // an hour's pause, the file open
    waits(open, whole.substr(0, cut));
    WinSetClockOffset(0);
    write(whole.substr(cut));
    waits(open, whole);
    close(writer);
    if (reopenable) {
      std::thread again;
      WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
        if (call == "ReadFile" && path.find("k.dat") != std::string::npos && !again.joinable())
          again = filewriter::WriteKeepingTimes(file, whole, false);
        return 0;
      });
      EXPECT_TRUE(Receive());
      WinSetFaultHook(nullptr);
      if (again.joinable()) again.join();
      EXPECT_EQ(Boxes(), std::vector<std::string>{left + "még íródik (az utóbbi 10 másodpercben változott)"});
      EXPECT_TRUE(Files("in").empty());
      EXPECT_TRUE(fs::is_regular_file(file));
    }
    EXPECT_TRUE(Receive());
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(),
              "k.dat: a(z) " + log + " számú napló kiadása beolvasva (5 igazolólap)\r\n");
    EXPECT_EQ(Messages().size(), stored + 1);
    EXPECT_EQ(dir.Read("in/Feldolgozott/k.dat"), whole);
    fs::remove(dir.Linux("in/Feldolgozott/k.dat"));
  }
};

// The disk on the station's file system and on another.
TEST_F(EdiManagerDiskTest, AMessageStillBeingCopiedOntoTheDiskStaysThereUntilItIsWhole) {
  vodtest::OtherFileSystem other(dir.Linux());
  ExpectASlowCopyIsTakenWhole(dir.Linux("floppy"), "B1401231000226", '7', true);
  if (other.folder.empty()) return;
  ExpectASlowCopyIsTakenWhole(other.folder, "B1401231000326", '8', true);
}

// On FAT a copy that keeps times looks settled by its times at once: the writer holding the file
// open is what tells it (this FAT file system writes a file only through the open that made it).
TEST_F(EdiManagerDiskTest, AMessageStillBeingCopiedOntoAFatMediumStaysThereUntilItIsWhole) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  ExpectASlowCopyIsTakenWhole(dir.Linux("fat"), "B1401231000426", '9', false);
}

// A write-protected FAT medium: the first receive brings the message in and applies it whole,
// the clerk told that it stays on the medium with the failed deletion's text, the medium told
// write-protected in the system's words; the next receive
// finds it taken (the station's store holds it) and brings it in no more: nothing applied again,
// no box telling it new, and no box telling it unread.
TEST_F(EdiManagerDiskTest, AWriteProtectedFatMediumIsReceivedOnce) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string log = "B1401231000526";
  const std::string whole =
      editest::LogIssue("B", log, {"B2601101", "B2601102", "B2601103", "B2601104", "B2601105"});
  std::ofstream(dir.Linux("fat/k.dat"), std::ios::binary) << whole;
  fat.Remount(false);
  ASSERT_TRUE(fat.skip.empty()) << fat.skip;
  ASSERT_EQ(unlink(dir.Linux("fat/k.dat").c_str()), -1);  // write-protected
  WriteSettings({{"FloppyIn", dir.Win("fat")}});
  const std::string kept = "Vod lemezbetöltés: Az alábbi fájlok nem törölhetők a hordozóról, ott maradnak:\r\nk.dat: ";
  const std::string undeleted = "A " + dir.Win("fat") + "\\k.dat fájl nem törölhető: Az adathordozó írásvédett.";
  const size_t stored = Messages().size();
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  EXPECT_EQ(Boxes(), std::vector<std::string>{kept + "a beérkező könyvtárba került; " + undeleted});
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "k.dat: a(z) " + log + " számú napló kiadása beolvasva (5 igazolólap)\r\n");
  EXPECT_EQ(Messages().size(), stored + 1);
  EXPECT_EQ(dir.Read("in/Feldolgozott/k.dat"), whole);
  EXPECT_EQ(dir.Read("fat/k.dat"), whole);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE("receive " + std::to_string(again + 2));
    EXPECT_TRUE(Receive()) << ediManager->LastError();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kept + "már beolvasott üzenet, nem kerül be újra; " + undeleted});
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "Nincs beolvasandó üzenet.\r\n");
    EXPECT_EQ(Messages().size(), stored + 1);
    EXPECT_TRUE(Files("in").empty());
    EXPECT_EQ(dir.Read("fat/k.dat"), whole);
  }
}

// A FAT stick named among the removable media, holding a message, whose driver dies before the
// nth call of a receive on it (n = 1, 2, ... until the receive makes fewer calls there): the
// receive never tells the medium empty while the message stands there; it applies the message,
// or fails telling the medium not ready. Served again, the next receive leaves the message
// applied once and nothing of it on the stick.
class EdiManagerDeadStickTest : public EdiManagerDiskTest, public ::testing::WithParamInterface<ectest::SweepRange> {};

TEST_P(EdiManagerDeadStickTest, AStickWhoseDriverDiesAtAnyCallOfAReceiveIsNeverReadAsEmpty) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string medium = dir.Win("fat");
  WriteSettings({{"FloppyIn", medium}, {"RemovableMedia", medium}});
  const std::string notReady = "Az eszköz nem áll készen.";
  // The medium dialog and the report's preview, whichever comes: a failed receive shows no report.
  const auto play = [](TCustomForm& form) {
    TUser::Click(static_cast<TControl*>(form.FindComponent(form.FindComponent("btnFloppy") ? "btnFloppy" : "tbPrint")));
  };
  const auto receive = [&] {
    driver.ClearRecords();
    while (driver.PendingModals() < 2) driver.Modal(play);
    return ediManager->Receive();
  };
  ectest::SweepPoints(GetParam(), [&](int n) {
    SCOPED_TRACE("the driver dies before call " + std::to_string(n));
    char log[16], sheet[16];
    std::snprintf(log, sizeof log, "B140123%05d26", n);
    std::snprintf(sheet, sizeof sheet, "B27%05d", n);
    const std::string message = editest::LogIssue("B", log, {sheet});
    std::ofstream(dir.Linux("fat/k.dat"), std::ios::binary) << message;
    const size_t stored = Messages().size();
    frmReportPrint->SetReport("", "");
    int calls = 0;
    bool died = false, killed = false;
    WinSetFaultHook([&](const std::string&, const std::string& path) -> DWORD {
      if (!died && (path == medium || path.rfind(medium + "\\", 0) == 0) && ++calls == n) {
        died = true;
        killed = fat.KillDriver();
      }
      return 0;
    });
    const bool received = receive();
    WinSetFaultHook(nullptr);
    const std::string report = frmReportPrint->qrmText->Lines.Text();
    const std::string applied = "k.dat: a(z) " + std::string(log) + " számú napló kiadása beolvasva (1 igazolólap)\r\n";
    if (!died) {
      EXPECT_TRUE(received) << ediManager->LastError();
      EXPECT_EQ(report, applied);
      EXPECT_EQ(Messages().size(), stored + 1);
      return true;
    }
    EXPECT_TRUE(killed);
    EXPECT_EQ(report.find("Nincs beolvasandó üzenet."), std::string::npos) << report;
    if (received) {
      EXPECT_EQ(report, applied);
      EXPECT_EQ(Messages().size(), stored + 1);
    } else {
      const std::string last = ediManager->LastError();
      EXPECT_NE(last.find(notReady), std::string::npos) << last;
      EXPECT_EQ(Boxes(), (std::vector<std::string>{"Vod lemezbetöltés: " + last, "Vod fogadás: " + last}));
      EXPECT_EQ(Messages().size(), stored);
    }
    fat.Remount(true);
    EXPECT_TRUE(fat.skip.empty()) << fat.skip;
    receive();
    EXPECT_EQ(Messages().size(), stored + 1);
    // No message stands there (a file the dead driver hid while it was open may).
    for (const std::string& name : Files("fat")) EXPECT_EQ(name.find(".dat"), std::string::npos) << name;
    EXPECT_TRUE(Files("in").empty());
    return false;
  });
}

std::string NotReady(const std::string& folder);

// A FAT stick whose driver died before the exchange, named among the removable media or not: a
// receive fails telling the medium not ready (never an empty medium), and so does a send (never
// "Hibás függvény."), its message waiting for the next send.
TEST_F(EdiManagerDiskTest, AStickWhoseDriverDiedIsToldNotReady) {
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "named among the removable media" : "not named");
    FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
    if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
    const std::string medium = dir.Win("fat");
    WriteSettings({{"FloppyIn", medium}, {"FloppyOut", medium}, {"RemovableMedia", listed ? medium : " "}});
    std::ofstream(dir.Linux("fat/k.dat"), std::ios::binary) << editest::LogIssue("B", "B1401231000726", {"B2901201"});
    // The driver dies once the clerk chose the medium.
    driver.ClearRecords();
    bool killed = false;
    driver.Modal("TfrmAskEdi", [&](TCustomForm& form) {
      TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy")));
      killed = fat.KillDriver();
    });
    EXPECT_FALSE(ediManager->Receive());
    EXPECT_TRUE(killed);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Vod lemezbetöltés: " + NotReady(medium), "Vod fogadás: " + NotReady(medium)}));
    fat.Remount(true);
    ASSERT_TRUE(fat.skip.empty()) << fat.skip;
    ChooseDisk();
    ASSERT_TRUE(ediManager->ChooseMedium());
    ASSERT_TRUE(fat.KillDriver());
    driver.ClearRecords();
    EXPECT_FALSE(ediManager->SendSetupRequest());
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Vod lemezre írás: " + NotReady(medium));
    EXPECT_EQ(boxes[1].rfind("Vod feldolgozás: " + NotReady(medium) + "\r\n", 0), 0u) << boxes[1];
    std::vector<int32_t> waiting;
    ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
    EXPECT_EQ(waiting.size(), listed ? 1u : 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, EdiManagerDeadStickTest, ::testing::ValuesIn(ectest::SweepRanges({1, 8, 16, 25})),
                         ectest::SweepRangeName);

// A message put under the name of the message read, at each moment between the receive's last
// look at the file read and its deletion, on the station's disk and on a FAT stick: the message
// read is applied, the one put there stays on the medium, told, and the next receive applies it.
TEST_F(EdiManagerDiskTest, AMessagePutUnderTheNameReadStaysForTheNextReceive) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  std::vector<std::string> media{"floppy"};
  if (fat.skip.empty()) media.push_back("fat");
  const std::string kept = "Vod lemezbetöltés: Az alábbi fájlok nem törölhetők a hordozóról, ott maradnak:\r\n"
                           "k.dat: a beérkező könyvtárba került; a neve alatt közben másik fájl jelent meg, az a hordozón marad";
  const auto applied = [](const std::string& log) {
    return "k.dat: a(z) " + log + " számú napló kiadása beolvasva (1 igazolólap)\r\n";
  };
  int number = 0;
  for (const std::string& folder : media)
    for (const char* moment : {"DeleteFileA", "MoveFileA"}) {
      SCOPED_TRACE(folder + ", put before " + moment);
      WriteSettings({{"FloppyIn", dir.Win(folder)}});
      const auto message = [&](std::string* log) {
        char text[32], sheet[32];
        ++number;
        std::snprintf(text, sizeof text, "B140123%05d27", number);
        std::snprintf(sheet, sizeof sheet, "B28%05d", number);
        *log = text;
        return editest::LogIssue("B", text, {sheet});
      };
      std::string first, second;
      std::ofstream(dir.Linux(folder + "/k.dat"), std::ios::binary) << message(&first);
      const std::string other = message(&second);
      bool put = false;
      WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
        // The move aside is seen at the name aside it takes.
        const std::string at = "\\" + folder + (call == std::string("MoveFileA") ? "\\~ECDL" : "\\k.dat");
        if (!put && call == moment && path.find(at) != std::string::npos) {
          put = true;
          std::ofstream(dir.Linux(folder + "/uj.tmp"), std::ios::binary) << other;
          EXPECT_EQ(rename(dir.Linux(folder + "/uj.tmp").c_str(), dir.Linux(folder + "/k.dat").c_str()), 0);
        }
        return 0;
      });
      const size_t stored = Messages().size();
      EXPECT_TRUE(Receive()) << ediManager->LastError();
      WinSetFaultHook(nullptr);
      EXPECT_TRUE(put);
      EXPECT_EQ(Boxes(), std::vector<std::string>{kept});
      EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), applied(first));
      EXPECT_EQ(dir.Read(folder + "/k.dat"), other);
      EXPECT_EQ(Messages().size(), stored + 1);
      EXPECT_TRUE(Receive()) << ediManager->LastError();
      EXPECT_TRUE(Boxes().empty()) << Boxes().front();
      EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), applied(second));
      EXPECT_EQ(Messages().size(), stored + 2);
      EXPECT_EQ(SettledNamesIn(dir.Linux(folder)), std::vector<std::string>{});
    }
}

// A message for each receive below, applied as the report tells it.
struct NumberedMessage {
  std::string log, bytes;
  explicit NumberedMessage(int number) {
    char text[32], sheet[32];
    std::snprintf(text, sizeof text, "B140124%05d27", number);
    std::snprintf(sheet, sizeof sheet, "B29%05d", number);
    log = text;
    bytes = editest::LogIssue("B", text, {sheet});
  }
  std::string Applied(const std::string& name) const {
    return name + ": a(z) " + log + " számú napló kiadása beolvasva (1 igazolólap)\r\n";
  }
};

// A receive killed between the record of the move aside and the move (the message still at its
// name), or between the move aside and the removal of the message read, once and then at the same
// step of the next receives four times more (there the file left aside is moved aside again): every
// kill leaves the message at its name or under a short name aside, never a longer one; the next
// whole receive applies it once, with no box, and leaves nothing on the medium and no record, and
// one more finds nothing. On the station's disk and on a FAT stick.
TEST_F(EdiManagerDiskTest, AReceiveKilledAroundTheMoveAsideAppliesTheMessageOnce) {
  struct Killed {};
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  std::vector<std::string> media{"floppy"};
  if (fat.skip.empty()) media.push_back("fat");
  const struct {
    const char* moment;  // the call the receive is killed at, on a name aside
    bool aside;          // the message stands aside afterwards
  } moments[] = {{"MoveFileA", false}, {"DeleteFileA", true}};
  int number = 0;
  for (const std::string& folder : media)
    for (const auto& moment : moments)
      for (const int kills : {1, 5}) {
        SCOPED_TRACE(folder + ", killed at " + moment.moment + " " + std::to_string(kills) + " times");
        WriteSettings({{"FloppyIn", dir.Win(folder)}});
        const NumberedMessage message(++number);
        dir.Place(folder + "/k.dat", message.bytes);
        const size_t stored = Messages().size();
        for (int kill = 0; kill < kills; ++kill) {
          WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
            if (call == moment.moment && path.find("\\~ECDL") != std::string::npos) throw Killed{};
            return 0;
          });
          driver.ClearRecords();
          ChooseDisk();
          EXPECT_THROW(ediManager->Receive(), Killed);
          WinSetFaultHook(nullptr);
          const std::vector<std::string> left = Files(folder);
          ASSERT_EQ(left.size(), 1u) << left.front() << " " << left.back();
          EXPECT_EQ(WinAsideName(left[0]), moment.aside) << left[0];
          EXPECT_EQ(dir.Read(folder + "/" + left[0]), message.bytes);
          EXPECT_FALSE(Files("in/Felretett").empty());
        }
        EXPECT_TRUE(Receive()) << ediManager->LastError();
        EXPECT_TRUE(Boxes().empty()) << Boxes().front();
        EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), message.Applied("k.dat"));
        EXPECT_EQ(Messages().size(), stored + 1);
        EXPECT_TRUE(Files(folder).empty()) << Files(folder).front();
        EXPECT_TRUE(Files("in/Hibas").empty());
        EXPECT_TRUE(Files("in/Felretett").empty()) << Files("in/Felretett").front();
        EXPECT_TRUE(Receive()) << ediManager->LastError();
        EXPECT_TRUE(Boxes().empty()) << Boxes().front();
        EXPECT_EQ(Messages().size(), stored + 1);
      }
}

// A file under a name aside on the medium: one the station recorded it moved there (a deletion cut
// short), and one of the earlier form ("<name>.~w<unique>.dat"): its message applied before goes
// with no box; one the station never received is received once, under the name it had; a send
// clears an applied one and leaves one never received for the next receive. A file of a name
// aside that no record tells (a user's), and one whose record tells other bytes, is not the
// station's: it stays byte for byte, never received, untold, and the record goes.
TEST_F(EdiManagerDiskTest, AFileLeftAsideIsTakenOnlyAsTheStationRecordedIt) {
  const std::string earlier = WinUniqueName("k.dat", ".dat");
  enum class Kind { Recorded, Earlier, Unrecorded, OtherBytes };
  const struct {
    const char* what;
    Kind kind;
    std::string aside;
    bool appliedBefore;
    bool bySend;
    std::string received;  // the name its report line gives ("" none)
  } rows[] = {
      {"recorded, applied", Kind::Recorded, "~ECDL000.DEL", true, false, ""},
      {"the earlier form, applied", Kind::Earlier, earlier, true, false, ""},
      {"recorded, never received", Kind::Recorded, "~ECDL000.DEL", false, false, "k.dat"},
      {"the earlier form, never received", Kind::Earlier, earlier, false, false, "k.dat"},
      {"recorded, applied, cleared by a send", Kind::Recorded, "~ECDL000.DEL", true, true, ""},
      {"recorded, never received, left by a send", Kind::Recorded, "~ECDL001.DEL", false, true, "k.dat"},
      {"no record, applied", Kind::Unrecorded, "~ECDL000.DEL", true, false, ""},
      {"no record, never received", Kind::Unrecorded, "~ECDL002.DEL", false, false, ""},
      {"no record, by a send", Kind::Unrecorded, "~ECDL000.DEL", true, true, ""},
      {"a record of other bytes", Kind::OtherBytes, "~ECDL000.DEL", false, false, ""},
  };
  int number = 100;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteSettings({{"FloppyIn", dir.Win("floppy")}, {"FloppyOut", dir.Win("floppy")}});
    const NumberedMessage message(++number);
    if (row.appliedBefore) {
      dir.Place("floppy/k.dat", message.bytes);
      ASSERT_TRUE(Receive()) << ediManager->LastError();
      ASSERT_TRUE(Files("floppy").empty());
    }
    dir.Place("floppy/" + row.aside, message.bytes);
    vodaside::Record record;
    if (row.kind == Kind::Recorded || row.kind == Kind::OtherBytes) {
      ASSERT_TRUE(vodaside::Records(dir.Win("in")).Note(dir.Win("floppy"), row.aside, "k.dat",
                                                        row.kind == Kind::Recorded ? message.bytes : "other", &record));
    }
    const bool ours = row.kind == Kind::Recorded || row.kind == Kind::Earlier;
    if (row.bySend) {
      ChooseDisk();
      ASSERT_TRUE(ediManager->SendSetupRequest());
      std::vector<std::string> onMedium = Files("floppy");
      std::erase_if(onMedium, [](const std::string& name) { return name.rfind("QOREC", 0) == 0; });
      EXPECT_EQ(onMedium, row.appliedBefore && ours ? std::vector<std::string>{} : std::vector<std::string>{row.aside});
      for (const std::string& name : Files("floppy"))
        if (name.rfind("QOREC", 0) == 0) std::filesystem::remove(dir.Linux("floppy/" + name));
    }
    const size_t stored = Messages().size();
    EXPECT_TRUE(Receive()) << ediManager->LastError();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), row.received.empty() ? "Nincs beolvasandó üzenet.\r\n" : message.Applied(row.received));
    EXPECT_EQ(Messages().size(), stored + (row.received.empty() ? 0 : 1));
    EXPECT_EQ(Files("floppy"), ours ? std::vector<std::string>{} : std::vector<std::string>{row.aside});
    if (!ours) {
      EXPECT_EQ(dir.Read("floppy/" + row.aside), message.bytes);
      std::filesystem::remove(dir.Linux("floppy/" + row.aside));
    }
    EXPECT_TRUE(Files("in").empty());
    EXPECT_TRUE(Files("in/Hibas").empty());
    EXPECT_TRUE(Files("in/Felretett").empty()) << Files("in/Felretett").front();
  }
}

// A FAT stick holding files the user named as names aside (short texts, a binary file, an empty
// file) beside two messages: each receive takes the messages once, with no box, and leaves the
// user's files byte for byte; nothing of them reaches the inbox, nothing is recorded, and each
// message's deletion tries one name aside (the user's names are passed, never tried).
TEST_F(EdiManagerDiskTest, AStickHoldingUsersFilesOfNamesAsideGivesUpOnlyItsMessages) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  WriteSettings({{"FloppyIn", dir.Win("fat")}});
  std::map<std::string, std::string> users;
  for (int n = 0; n < 6; ++n) users["~ECDL00" + std::to_string(n) + ".DEL"] = "jegyzet " + std::to_string(n) + "\r\n";
  std::string binary(3000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  users["~ECDL006.DEL"] = binary;
  users["~ECDL007.DEL"] = "";
  for (const auto& [name, bytes] : users) dir.Place("fat/" + name, bytes);
  const NumberedMessage first(301), second(302);
  dir.Place("fat/a.dat", first.bytes);
  dir.Place("fat/b.dat", second.bytes);
  const size_t stored = Messages().size();
  int tried = 0;
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    if (call == "MoveFileA" && path.rfind(dir.Win("fat") + "\\~ECDL", 0) == 0) ++tried;
    return 0;
  });
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  WinSetFaultHook(nullptr);
  EXPECT_EQ(tried, 2);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), first.Applied("a.dat") + second.Applied("b.dat"));
  EXPECT_EQ(Messages().size(), stored + 2);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : users) {
      names.push_back(name);
      EXPECT_EQ(dir.Read("fat/" + name), bytes) << name;
    }
    EXPECT_EQ(Files("fat"), names);
    EXPECT_TRUE(Files("in").empty());
    EXPECT_TRUE(Files("in/Hibas").empty());
    EXPECT_EQ(Files("in/Feldolgozott"), (std::vector<std::string>{"a.dat", "b.dat"}));
    EXPECT_TRUE(Files("in/Felretett").empty());
    EXPECT_TRUE(Receive()) << ediManager->LastError();
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "Nincs beolvasandó üzenet.\r\n");
    EXPECT_EQ(Messages().size(), stored + 2);
  }
}

// A deletion whose removal the system made but whose folder flush then failed (the stick pulled
// right after): the message is taken, and the receive tells no box keeping it on the medium.
TEST_F(EdiManagerDiskTest, ADeletionMadeIsToldDoneThoughTheFolderFlushFailed) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string medium = dir.Win("fat");
  WriteSettings({{"FloppyIn", medium}});
  const NumberedMessage message(401);
  dir.Place("fat/k.dat", message.bytes);
  int failed = 0;
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    if (call != "FlushFileBuffers" || path != medium) return 0;
    ++failed;
    return ERROR_NOT_READY;
  });
  const size_t stored = Messages().size();
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  WinSetFaultHook(nullptr);
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), message.Applied("k.dat"));
  EXPECT_EQ(Messages().size(), stored + 1);
  EXPECT_TRUE(Files("fat").empty()) << Files("fat").front();
  EXPECT_TRUE(Files("in/Felretett").empty());
}

// A move aside that cannot be recorded (the station's disk full): nothing is moved or deleted on
// the medium; the message is applied once and stays there, told with the reason, and the next
// receive brings it in no more.
TEST_F(EdiManagerDiskTest, AMoveAsideThatCannotBeRecordedLeavesTheMessageOnTheMedium) {
  WriteSettings({{"FloppyIn", dir.Win("floppy")}});
  const NumberedMessage message(501);
  dir.Place("floppy/k.dat", message.bytes);
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    return call == "CreateFileA" && path.find("\\Felretett\\") != std::string::npos ? static_cast<DWORD>(ERROR_DISK_FULL) : 0;
  });
  const size_t stored = Messages().size();
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  const std::string kept = "Vod lemezbetöltés: Az alábbi fájlok nem törölhetők a hordozóról, ott maradnak:\r\nk.dat: ";
  const std::string reason = "a félretétele nem jegyezhető fel (Nincs elég hely a lemezen.)";
  const std::string undeleted = "A " + dir.Win("floppy") + "\\k.dat fájl nem törölhető: " + reason;
  EXPECT_EQ(Boxes(), std::vector<std::string>{kept + "a beérkező könyvtárba került; " + undeleted});
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), message.Applied("k.dat"));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(dir.Read("floppy/k.dat"), message.bytes);
  EXPECT_TRUE(Files("in/Felretett").empty());
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  WinSetFaultHook(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kept + "már beolvasott üzenet, nem kerül be újra; " + undeleted});
  EXPECT_EQ(Messages().size(), stored + 1);
  EXPECT_TRUE(Files("in").empty());
}

// A FAT stick whose root folder holds no free entry: the message is applied once and goes from the
// stick, with no box, nothing left aside. Where the move aside fails all the same, the message
// is deleted under its name once looked at, and the box tells that.
TEST_F(EdiManagerDiskTest, AStickWithAFullRootFolderGivesUpEachMessageOnce) {
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  WriteSettings({{"FloppyIn", dir.Win("fat")}});
  const NumberedMessage first(201), second(202);
  dir.Place("fat/k.dat", first.bytes);
  int made = 0;
  for (; made < 1024; ++made) {
    const std::string name = dir.Linux("fat/F" + std::to_string(made) + ".TXT");
    const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) break;
    close(fd);
  }
  ASSERT_LT(made, 1024);
  const size_t stored = Messages().size();
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), first.Applied("k.dat"));
  EXPECT_EQ(Messages().size(), stored + 1);
  EXPECT_EQ(Files("fat").size(), static_cast<size_t>(made));
  // The move aside refused (a driver that needs more entries for it).
  std::filesystem::remove(dir.Linux("fat/F0.TXT"));
  dir.Place("fat/k.dat", second.bytes);
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    return call == "MoveFileA" && path.rfind(dir.Win("fat") + "\\", 0) == 0 ? static_cast<DWORD>(ERROR_DISK_FULL) : 0;
  });
  EXPECT_TRUE(Receive()) << ediManager->LastError();
  WinSetFaultHook(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Vod lemezbetöltés: Az alábbi fájlok a hordozón félre nem tehetők, ezért a helyükön, "
                         "ellenőrzés után törlődtek:\r\nk.dat: a beérkező könyvtárba került; félre nem tehető "
                         "(Nincs elég hely a lemezen.), a helyén ellenőrizve törölve"});
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), second.Applied("k.dat"));
  EXPECT_EQ(Messages().size(), stored + 2);
  EXPECT_EQ(Files("fat").size(), static_cast<size_t>(made - 1));
}

}  // namespace

namespace {

// The receive tells the clerk (the entries it leaves on the medium, the processing report, its
// failure) only once it has given back the station's receive turn: at every wait for the clerk
// another workstation takes the turn at once.
TEST_F(EdiManagerTest, TheClerkIsToldOnlyOnceTheReceiveTurnIsGivenBack) {
  std::filesystem::create_directories(dir.Linux("floppy/mappa.dat"));
  dir.Place("floppy/hibas.dat", editest::Lines({"VOD|QORXXX|1|20260105120000"}));
  dir.Place("floppy/k.dat", editest::LogIssue("B", "B1401231000226", {"B2600401"}));
  const int other = qordb::Connect();
  std::vector<int> taken;  // another workstation's take of the turn at each wait
  {
    TUserWaitHook hook([&] {
      const int status = QdbLockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0);
      if (status == 0) QdbUnlockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0);
      taken.push_back(status);
    });
    ChooseDisk();
    PrintPreview();
    EXPECT_FALSE(ediManager->Receive());
  }
  qordb::Disconnect(other);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Vod lemezbetöltés: Az alábbi fájlok nem olvashatók be, a hordozón maradnak:\r\n"
                         "mappa.dat: nem közönséges fájl",
                         "Vod fogadás: hibas.dat: Ismeretlen üzenettípus: QORXXX"}));
  EXPECT_EQ(Printer().Jobs().size(), 1u);
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k.dat"});
  // The dialog, the box, the report and the failure's box at least.
  EXPECT_GE(taken.size(), 4u);
  EXPECT_EQ(taken, std::vector<int>(taken.size(), 0));
}

// The station's own messages on the medium (a settlement and an installation request waiting to
// be carried to the authority, one of them also under another name: its header tells it) are
// never taken in: they stay there byte for byte with their times, untold; the authority's
// message beside them is applied.
TEST_F(EdiManagerTest, AReceiveLeavesTheStationsOwnMessagesOnTheMedium) {
  ChooseDisk();
  ASSERT_TRUE(Settle({"B1401231000126"}));
  ChooseDisk();
  ASSERT_TRUE(ediManager->SendSetupRequest());
  std::filesystem::copy_file(dir.Linux("floppy/QORECE_000001.dat"), dir.Linux("floppy/masolat.dat"));
  dir.Place("floppy/k.dat", editest::LogIssue("B", "B1401231000226", {"B2600401"}));
  const std::vector<std::string> own = {"QORECE_000001.dat", "QORECT_000002.dat", "masolat.dat"};
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> before;
  for (const std::string& name : own)
    before[name] = {dir.Read("floppy/" + name), std::filesystem::last_write_time(dir.Linux("floppy/" + name))};
  driver.ClearRecords();
  ChooseDisk();
  PrintPreview();
  EXPECT_TRUE(ediManager->Receive()) << ediManager->LastError();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(), "k.dat: a(z) B1401231000226 számú napló kiadása beolvasva (1 igazolólap)\r\n");
  EXPECT_EQ(Files("floppy"), own);
  for (const std::string& name : own) {
    EXPECT_EQ(dir.Read("floppy/" + name), before[name].first) << name;
    EXPECT_EQ(std::filesystem::last_write_time(dir.Linux("floppy/" + name)), before[name].second) << name;
  }
  EXPECT_TRUE(Files("in").empty());
  EXPECT_TRUE(Files("in/Hibas").empty());
  EXPECT_EQ(Files("in/Feldolgozott"), std::vector<std::string>{"k.dat"});
}

// The medium's files read as the library's parser reads them: the station's own messages after
// empty lines, or with LF line ends, stay on the medium untold; the authority's message with LF
// line ends and one after an empty line come in and are applied, each once.
TEST_F(EdiManagerTest, AReceiveReadsTheMediumsFilesAsTheParserDoes) {
  const auto lf = [](std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  const std::string settlement = "VOD|QORECE|1|20260105130000\r\nNAPLO|B1401231000126\r\n";
  const std::map<std::string, std::string> own = {
      {"elso.dat", "\r\n" + settlement},
      {"masodik.dat", "\n\n" + lf(settlement)},
      {"kerelem.dat", "\r\n\r\nVOD|QORECT|2|20260105130000\r\nTELEPITOKOD|\r\n"},
  };
  for (const auto& [name, bytes] : own) dir.Place("floppy/" + name, bytes);
  dir.Place("floppy/k.dat", lf(editest::LogIssue("B", "B1401231000226", {"B2600401"})));
  dir.Place("floppy/m.dat", "\r\n" + editest::LogIssue("D", "D1401231000226", {"D2600401"}));
  for (int receive = 1; receive <= 2; ++receive) {
    SCOPED_TRACE(receive);
    driver.ClearRecords();
    ChooseDisk();
    PrintPreview();
    EXPECT_TRUE(ediManager->Receive()) << ediManager->LastError();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(frmReportPrint->qrmText->Lines.Text(),
              receive == 1 ? "k.dat: a(z) B1401231000226 számú napló kiadása beolvasva (1 igazolólap)\r\n"
                             "m.dat: a(z) D1401231000226 számú napló kiadása beolvasva (1 igazolólap)\r\n"
                           : "Nincs beolvasandó üzenet.\r\n");
    EXPECT_EQ(Files("floppy"), (std::vector<std::string>{"elso.dat", "kerelem.dat", "masodik.dat"}));
    for (const auto& [name, bytes] : own) EXPECT_EQ(dir.Read("floppy/" + name), bytes) << name;
    EXPECT_TRUE(Files("in").empty());
    EXPECT_TRUE(Files("in/Hibas").empty());
    EXPECT_EQ(Files("in/Feldolgozott"), (std::vector<std::string>{"k.dat", "m.dat"}));
  }
}

// The text of a medium folder with no medium mounted.
std::string NotReady(const std::string& folder) {
  return "A(z) " + folder + " hordozó nem érhető el: Az eszköz nem áll készen.";
}

// The medium taken out after the clerk chose it (its folder, named among the removable media,
// has none mounted): the settlement is told that the medium is not ready, nothing is written into
// the empty folder in the medium's place, and the message waits in the store. While none is
// mounted the dialog does not offer the medium; once it is back, the next send writes the
// waiting message with its own.
TEST_F(EdiManagerTest, AMediumNotMountedIsToldAndItsMessageWaits) {
  dir.Place("floppy/regi.dat", "the station's own disk beneath the medium");
  ChooseDisk();
  ASSERT_TRUE(ediManager->ChooseMedium());
  WriteSettings({{"RemovableMedia", "usb; floppy"}});
  EXPECT_FALSE(Settle({"B1401231000126"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Vod lemezre írás: " + NotReady(dir.Win("floppy")),
                         "Vod feldolgozás: " + NotReady(dir.Win("floppy")) +
                             "\r\nAz elszámolás megtörtént, a(z) QORECE_000001.dat üzenet tárolva van: a következő küldés "
                             "kiírja, vagy az Újraküldés ablakból újra kiírható."}));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"regi.dat"});
  EXPECT_EQ(dir.Read("floppy/regi.dat"), "the station's own disk beneath the medium");
  EXPECT_TRUE(Files("out").empty());
  std::vector<int32_t> waiting;
  ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
  EXPECT_EQ(waiting.size(), 1u);
  driver.ClearRecords();
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) {
    EXPECT_FALSE(static_cast<TControl*>(form.FindComponent("btnFloppy"))->Enabled());
    TUser::Click(static_cast<TControl*>(form.FindComponent("btnCancel")));
  });
  EXPECT_FALSE(ediManager->ChooseMedium());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod feldolgozás: Lemez nem választható és nincs megadva!\r\nEz a művelet letiltva!"});
  WriteSettings({{"RemovableMedia", " "}});
  ChooseDisk();
  EXPECT_TRUE(Settle({"D1401231000126"})) << ediManager->LastError();
  EXPECT_EQ(Files("floppy"), (std::vector<std::string>{"QORECE_000001.dat", "QORECE_000002.dat", "regi.dat"}));
  ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
  EXPECT_TRUE(waiting.empty());
}

// A removable medium's folder known by what it is: the medium folder a link to the listed
// mount point, or the listed folder reached through a link or a link itself, with none mounted:
// a settlement is refused, told, and writes nothing into the station's folder beneath; a load
// takes nothing from there.
TEST_F(EdiManagerTest, AMediumReachedThroughALinkIsNeverTheStationsDiskBeneathIt) {
  const std::string message = editest::LogIssue("B", "B1401231000226", {"B2600401"});
  dir.Place("floppy/k.dat", message);
  ASSERT_EQ(symlink(dir.Linux("floppy").c_str(), dir.Linux("tofloppy").c_str()), 0);
  ASSERT_EQ(symlink(dir.Linux().c_str(), dir.Linux("via").c_str()), 0);
  ASSERT_EQ(symlink("floppy", dir.Linux("flop").c_str()), 0);
  const struct {
    const char* what;
    const char* used;
    const char* listed;
  } forms[] = {
      {"the medium folder a link to the mount point", "tofloppy", "floppy"},
      {"the listed folder reached through a link", "floppy", "via\\floppy"},
      {"the listed folder a link to the mount point", "floppy", "flop"},
  };
  size_t waits = 0;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    driver.ClearRecords();
    WriteSettings({{"RemovableMedia", " "}, {"FloppyOut", form.used}});
    ChooseDisk();
    ASSERT_TRUE(ediManager->ChooseMedium());
    WriteSettings({{"RemovableMedia", dir.Win(form.listed)}});
    EXPECT_FALSE(ediManager->SendSetupRequest());
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Vod lemezre írás: " + NotReady(dir.Win(form.used)));
    std::vector<int32_t> waiting;
    ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
    EXPECT_EQ(waiting.size(), ++waits);
    EXPECT_FALSE(ediManager->Handler()->LoadFromFloppy(form.used));
    EXPECT_EQ(ediManager->Handler()->GetLastError(), NotReady(dir.Win(form.used)));
    EXPECT_EQ(Files("floppy"), std::vector<std::string>{"k.dat"});
    EXPECT_EQ(dir.Read("floppy/k.dat"), message);
    EXPECT_TRUE(Files("in").empty());
    EXPECT_TRUE(Files("out").empty());
  }
}

// A stick pulled out before each file call of a delivery in turn, and right after the last: the
// message is told delivered exactly when it stands on that stick (named, read back, the folder
// flushed), and then no longer waits; one told not delivered waits, nothing of it is on the
// station's disk beneath the stick, and the clerk is told that the medium is not there. The next
// delivery, onto another stick, leaves every message on one stick only.
TEST_F(EdiManagerTest, AStickPulledAtAnyCallOfADeliveryIsToldDeliveredExactlyWhenItHoldsTheMessage) {
  WriteSettings({{"RemovableMedia", "floppy"}});
  const std::string medium = dir.Win("floppy");
  std::vector<std::string> sent;
  const auto send = [&] {
    char name[32];
    std::snprintf(name, sizeof name, "QORECT_%06zu.dat", sent.size() + 1);
    sent.push_back(name);
    driver.ClearRecords();
    ChooseDisk();
    return ediManager->SendSetupRequest();
  };
  const auto holds = [&](const std::string& stick, const std::string& name) {
    const std::vector<std::string> files = Files(stick);
    return std::find(files.begin(), files.end(), name) != files.end();
  };
  std::vector<std::pair<std::string, bool>> rows;  // the call pulled before, told delivered
  for (int pulled = 1; rows.empty() || !rows.back().first.empty(); ++pulled) {
    SCOPED_TRACE(pulled);
    const std::string first = "first" + std::to_string(pulled), second = "second" + std::to_string(pulled);
    const size_t earlier = sent.size();
    StickMedium stick(dir.Linux(first), dir.Linux("floppy"));
    if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
    int calls = 0;
    std::string call;
    WinSetFaultHook([&](const std::string& at, const std::string& path) -> DWORD {
      if (path.find("\\floppy") != std::string::npos && ++calls == pulled) {
        call = at;
        stick.Pull();
      }
      return 0;
    });
    const bool delivered = send();
    WinSetFaultHook(nullptr);
    stick.Pull();
    rows.emplace_back(call, delivered);
    SCOPED_TRACE(call.empty() ? "after the last call" : call);
    EXPECT_EQ(delivered, holds(first, sent.back()));
    EXPECT_TRUE(Files("floppy").empty());  // the station's disk beneath the medium
    std::vector<int32_t> waiting;
    ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
    EXPECT_EQ(waiting.size(), delivered ? 0u : 1u);
    const std::vector<std::string> told{
        "Vod lemezre írás: " + NotReady(medium),
        "Vod feldolgozás: " + NotReady(medium) + "\r\nA kérelem elkészült, a(z) " + sent.back() +
            " üzenet tárolva van: a következő küldés kiírja, vagy az Újraküldés ablakból újra kiírható."};
    EXPECT_EQ(Boxes(), delivered ? std::vector<std::string>{} : told);
    EXPECT_TRUE(Files("out").empty());
    StickMedium other(dir.Linux(second), dir.Linux("floppy"));
    ASSERT_TRUE(other.In()) << other.skip;
    EXPECT_TRUE(send()) << ediManager->LastError();
    EXPECT_TRUE(Boxes().empty());
    for (size_t i = earlier; i < sent.size(); ++i)
      EXPECT_EQ(holds(first, sent[i]) + holds(second, sent[i]), 1) << sent[i];
    ASSERT_EQ(vodoutbox::Waiting(*shared->Db, &waiting), 0);
    EXPECT_TRUE(waiting.empty());
    EXPECT_TRUE(Files("out").empty());
  }
  // Each call of the delivery on the medium had its turn: the look for the message standing
  // there, the looks for leftovers of interrupted deliveries (four) and of deletions of earlier
  // versions (names aside of this one are looked at only as their records tell: none here), and
  // the making, writing, flushing, naming and reading back of its file and the flush of the
  // folder; from the naming on the message stands there.
  std::vector<std::pair<std::string, bool>> expected{{"CreateFileA", false}};  // the look
  for (int leftovers = 0; leftovers < 5; ++leftovers) expected.emplace_back("FindFirstFileA", false);
  for (const auto& call : MediumWriteCalls()) expected.push_back(call);
  EXPECT_EQ(rows, expected);
}

// The medium pulled out as its file is opened, at each open of the load in turn, a file of that
// name lying in the mount point's folder on the station's disk beneath: that one is never taken.
// The medium's file stays there, with nothing in the inbox and the load failed, told that the
// medium is not ready, or (pulled after its deletion) its copy is in the inbox.
TEST_F(EdiManagerTest, AMediumPulledAsItsFileIsOpenedNeverYieldsTheStationsFileBeneath) {
  const std::string beneath = editest::LogIssue("D", "D1401231000226", {"D2600201"});
  dir.Place("floppy/k.dat", beneath);
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WriteSettings({{"RemovableMedia", "floppy"}});
  const std::string message = editest::LogIssue("B", "B1401231000226", {"B2600401"});
  int told = 0;
  for (int pulled = 1;; ++pulled) {
    SCOPED_TRACE(pulled);
    stick.PutIn();
    ASSERT_TRUE(stick.In()) << stick.skip;
    dir.Place("stick/k.dat", message);
    driver.ClearRecords();
    int opens = 0;
    WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
      if (call == "CreateFileA" && path.find("\\floppy\\k.dat") != std::string::npos && ++opens == pulled) stick.Pull();
      return 0;
    });
    const bool loaded = ediManager->Handler()->LoadFromFloppy("floppy");
    WinSetFaultHook(nullptr);
    stick.Pull();
    EXPECT_EQ(dir.Read("floppy/k.dat"), beneath);
    if (opens < pulled) break;  // past the load's last open
    if (Files("in").empty()) {
      // Pulled before it was taken: not reached, the load failed (the message stands there unread).
      const std::string left = "Az alábbi fájlok nem olvashatók be, a hordozón maradnak:\r\nk.dat: "
                               "nem érhető el: Az eszköz nem áll készen.";
      EXPECT_FALSE(loaded);
      EXPECT_EQ(ediManager->Handler()->GetLastError(), left);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezbetöltés: " + left});
      EXPECT_EQ(dir.Read("stick/k.dat"), message);
      ++told;
    } else {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(dir.Read("in/k.dat"), message);
      std::filesystem::remove(dir.Linux("in/k.dat"));
    }
  }
  EXPECT_GT(told, 0);
}

// A stick pulled out before each of the last calls of a load (the deletion of the file brought
// in, the flush of the folder) and right after the load: the deletion is told taken exactly when
// the file is gone from the stick; a file that stays there is named to the clerk. Its copy is in
// the inbox either way, and nothing is on the station's disk beneath the stick.
TEST_F(EdiManagerTest, AStickPulledAtTheLastCallsOfALoadIsToldWhatItHolds) {
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WriteSettings({{"RemovableMedia", "floppy"}});
  const std::string message = editest::LogIssue("B", "B1401231000226", {"B2600401"});
  const std::string kept = "Vod lemezbetöltés: Az alábbi fájlok nem törölhetők a hordozóról, ott maradnak:\r\n"
                           "k.dat: a beérkező könyvtárba került; " + NotReady(dir.Win("floppy"));
  const struct {
    const char* call;  // pulled before it; "" after the load
    bool deleted;
  } rows[] = {{"DeleteFileA", false}, {"FlushFileBuffers", true}, {"", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    stick.PutIn();
    ASSERT_TRUE(stick.In()) << stick.skip;
    dir.Place("stick/k.dat", message);
    driver.ClearRecords();
    bool pulled = false;
    WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
      if (call == row.call && path.find("\\floppy") != std::string::npos && !pulled) {
        pulled = true;
        stick.Pull();
      }
      return 0;
    });
    EXPECT_TRUE(ediManager->Handler()->LoadFromFloppy("floppy"));
    WinSetFaultHook(nullptr);
    EXPECT_EQ(pulled, *row.call != '\0');
    stick.Pull();
    EXPECT_EQ(std::filesystem::exists(dir.Linux("stick/k.dat")), !row.deleted);
    EXPECT_EQ(Boxes(), row.deleted ? std::vector<std::string>{} : std::vector<std::string>{kept});
    EXPECT_EQ(Files("in"), std::vector<std::string>{"k.dat"});
    EXPECT_EQ(dir.Read("in/k.dat"), message);
    EXPECT_TRUE(Files("floppy").empty());
    std::filesystem::remove(dir.Linux("in/k.dat"));
    std::filesystem::remove(dir.Linux("stick/k.dat"));
  }
}

// Reading a medium not mounted: the load is refused with the medium's text, the file standing
// in the empty folder is neither read nor moved, and nothing reaches the inbox.
TEST_F(EdiManagerTest, ALoadFromAMediumNotMountedTakesNothing) {
  const std::string message = editest::LogIssue("B", "B1401231000226", {"B2600401"});
  dir.Place("floppy/k.dat", message);
  WriteSettings({{"RemovableMedia", dir.Win("floppy")}});
  EXPECT_FALSE(ediManager->Handler()->LoadFromFloppy("floppy"));
  EXPECT_EQ(ediManager->Handler()->GetLastError(), NotReady(dir.Win("floppy")));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod lemezbetöltés: " + NotReady(dir.Win("floppy"))});
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(dir.Read("floppy/k.dat"), message);
  EXPECT_TRUE(Files("in").empty());
}

}  // namespace
