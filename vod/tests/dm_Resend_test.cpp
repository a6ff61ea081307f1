#include "vod/dm_Resend.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dbclient/dbHandler.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/StickMedium.h"
#include "testsupport/TempDir.h"
#include "platform/vcl/User.h"
#include "schema/ecknaplo.h"
#include "vod/fra_Resend.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class ResendTest : public VodTest {
 protected:
  void SetUp() override {
    VodTest::SetUp();
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(dir.Linux("Vod.ini"), IniOptions{ihAllowMissing}, nullptr));
    vod->Write("common", "TelepitoKod", "TK-0042");
    vod->Save();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmResend = new TdmResend(nullptr);
    fraResend = new TfraResend(form);
    fraResend->SetParent(form);
    dmResend->Init(true);
  }
  void TearDown() override {
    delete form;
    fraResend = nullptr;
    delete dmResend;
    VodTest::TearDown();
  }
  // Messages sent through the library; their number is their id.
  void Sent(const std::vector<std::vector<AnsiString>>& settlements) {
    for (std::vector<AnsiString> logs : settlements) ASSERT_TRUE(ediManager->Handler()->Send("QORECE", &logs));
  }
  std::vector<std::string> Rows(TListView* view) {
    std::vector<std::string> rows;
    for (int i = 0; i < view->Items().Count(); ++i) {
      std::string row = view->Items()[i]->Caption();
      for (int s = 0; s < view->Items()[i]->SubItems().Count(); ++s) row += " | " + view->Items()[i]->SubItems()[s];
      rows.push_back(row);
    }
    return rows;
  }
  TForm* form = nullptr;
};

TEST_F(ResendTest, TheSentMessagesNewestFirstWithTheLogNumbersOfTheSelectedOne) {
  Sent({{"B1401231000126"}, {}, {"B1401231000126", "D1401231000126"}});
  ASSERT_TRUE(ediManager->Handler()->Send("QORECT", nullptr));
  ASSERT_TRUE(dmResend->Init(false));
  EXPECT_EQ(fraResend->eTelephNev->Text(), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(fraResend->eTelephAzon->Text(), "1231");
  EXPECT_EQ(dmResend->CountyCode, "PE");
  EXPECT_EQ(dmResend->InstallerCode, "TK-0042");
  EXPECT_EQ(Rows(fraResend->lvUzenetek), (std::vector<std::string>{"4 | 2026.01.05. | Telepítés kérelem", "3 | 2026.01.05. | Napló elszámolás",
                                                                    "2 | 2026.01.05. | Napló elszámolás", "1 | 2026.01.05. | Napló elszámolás"}));
  EXPECT_EQ(fraResend->lvUzenetek->ItemIndex(), 0);
  EXPECT_TRUE(Rows(fraResend->lvNaploszam).empty());  // the request carries no log
  TUser::Select(fraResend->lvUzenetek, 1);
  EXPECT_EQ(Rows(fraResend->lvNaploszam), (std::vector<std::string>{"B1401231000126", "D1401231000126"}));
  dmResend->aResend->Update();
  EXPECT_TRUE(dmResend->aResend->Enabled());
  // Deselecting clears the log numbers and disables the action.
  fraResend->lvUzenetek->SetSelected(nullptr);
  EXPECT_TRUE(Rows(fraResend->lvNaploszam).empty());
  EXPECT_FALSE(dmResend->aResend->Enabled());
  // Opened again: the same rows, none twice.
  ASSERT_TRUE(dmResend->Init(false));
  EXPECT_EQ(fraResend->lvUzenetek->Items().Count(), 4);
  EXPECT_EQ(dmResend->Records.size(), 4u);
}

TEST_F(ResendTest, WithoutRight86ResendStaysDisabled) {
  Sent({{"B1401231000126"}});
  shared->Rights = [](int right) { return right != 86; };
  ASSERT_TRUE(dmResend->Init(false));
  ASSERT_NE(fraResend->lvUzenetek->Selected(), nullptr);
  dmResend->aResend->Update();
  EXPECT_FALSE(dmResend->aResend->Enabled());
  EXPECT_FALSE(fraResend->bResend->Enabled());
}

TEST_F(ResendTest, ResendingWritesTheStoredFileIntoTheChosenFolder) {
  Sent({{"D1401231000126"}});
  const std::string bytes = dir.Read("out/QORECE_000001.dat");
  ASSERT_TRUE(dmResend->Init(false));
  ChooseDisk();
  dmResend->aResend->Execute();
  EXPECT_EQ(dir.Read("floppy/QORECE_000001.dat"), bytes);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Újraküldés: Az üzenet létrehozása sikeresen befejeződött."});
  // Cancelled: nothing more.
  driver.ClearRecords();
  driver.Modal("TfrmAskEdi", [](TCustomForm& f) { TUser::Click(static_cast<TControl*>(f.FindComponent("btnCancel"))); });
  EXPECT_FALSE(dmResend->Resend(0));
  EXPECT_TRUE(Boxes().empty());
}

// Written out again, the message's delivery is final: its copy an interrupted delivery left
// in the outbox goes, and so do the halves of interrupted deliveries in both folders. Written
// into the outbox itself, it stays there.
TEST_F(ResendTest, ResendingFinishesAnInterruptedDelivery) {
  Sent({{"D1401231000126"}, {"B1401231000126"}});  // both wait in the outbox
  for (const auto& [file, suffix] : {std::pair{"out/QORECE_000001.dat", ".tmp"}, {"out/QORECE_000003.dat", ".~copy"},
                                     {"floppy/QORECE_000001.dat", ".~copy"}})
    std::ofstream(EndedWritersName(dir.Linux(file), suffix)) << "félbemaradt";
  ASSERT_TRUE(dmResend->Init(false));
  TUser::Select(fraResend->lvUzenetek, 1);  // the older one
  ChooseDisk();
  dmResend->aResend->Execute();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Újraküldés: Az üzenet létrehozása sikeresen befejeződött."});
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_EQ(Files("out"), std::vector<std::string>{"QORECE_000002.dat"});
  // Into the outbox: written there, and kept.
  WriteSettings({{"FloppyOut", dir.Win("out")}});
  ChooseDisk();
  EXPECT_TRUE(dmResend->Resend(1));
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"QORECE_000001.dat", "QORECE_000002.dat"}));
}

// A message waiting for a medium (its settlement committed, its delivery never done) that the
// person writes out from the window is delivered: the next send delivers only its own.
TEST_F(ResendTest, AResentMessageNoLongerWaitsForTheNextSend) {
  ASSERT_EQ(shared->Db->BeginTransaction("Naplo elszamolas", nullptr), 0);
  ChooseDisk();
  std::vector<AnsiString> logs{"D1401231000126"};
  ASSERT_TRUE(ediManager->SendSettlement(&logs));
  ASSERT_EQ(shared->Db->EndTransaction(1), 0);
  ediManager->DropStored();  // as an end of the process before the delivery
  ASSERT_TRUE(dmResend->Init(false));
  ChooseDisk();
  EXPECT_TRUE(dmResend->Resend(0));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
  std::filesystem::remove(dir.Linux("floppy/QORECE_000001.dat"));  // the disk went to the authority
  ChooseDisk();
  EXPECT_TRUE(ediManager->SendSetupRequest());
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECT_000002.dat"});
  EXPECT_TRUE(Files("out").empty());
}

// A stick pulled out before each call of the resend's write in turn, and right after it: the
// message is told written exactly when it stands on that stick (named, read back, the folder
// flushed); otherwise the clerk is told that the medium is not there, and nothing lands in the
// mount point's folder on the station's disk.
TEST_F(ResendTest, AStickPulledDuringTheResendIsToldWrittenExactlyWhenItHoldsTheMessage) {
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WriteSettings({{"RemovableMedia", "floppy"}});
  Sent({{"D1401231000126"}});
  const std::string bytes = dir.Read("out/QORECE_000001.dat");
  ASSERT_TRUE(dmResend->Init(false));
  std::vector<std::pair<std::string, bool>> rows;  // the call pulled before, told written
  for (int pulled = 1; rows.empty() || !rows.back().first.empty(); ++pulled) {
    stick.PutIn();
    ASSERT_TRUE(stick.In()) << stick.skip;
    driver.ClearRecords();
    int calls = 0;
    std::string call;
    WinSetFaultHook([&](const std::string& at, const std::string& path) -> DWORD {
      if (path.find("floppy") != std::string::npos && ++calls == pulled) {
        call = at;
        stick.Pull();
      }
      return 0;
    });
    ChooseDisk();
    const bool written = dmResend->Resend(0);
    WinSetFaultHook(nullptr);
    stick.Pull();
    rows.emplace_back(call, written);
    SCOPED_TRACE(call.empty() ? "after the last call" : call);
    EXPECT_TRUE(Files("floppy").empty());
    EXPECT_EQ(Files("stick"), written ? std::vector<std::string>{"QORECE_000001.dat"} : std::vector<std::string>{});
    if (written) {
      EXPECT_EQ(dir.Read("stick/QORECE_000001.dat"), bytes);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{written ? "Újraküldés: Az üzenet létrehozása sikeresen befejeződött."
                                                        : "Újraküldés: A(z) " + dir.Win("floppy") +
                                                              " hordozó nem érhető el: Az eszköz nem áll készen."});
    std::filesystem::remove(dir.Linux("stick/QORECE_000001.dat"));
  }
  // After the write, the look for the leftovers of interrupted deliveries there.
  std::vector<std::pair<std::string, bool>> expected = MediumWriteCalls();
  expected.insert(expected.end() - 1, 4, {"FindFirstFileA", true});
  EXPECT_EQ(rows, expected);
}

// A resend to a full medium says so and leaves nothing there, at each step of the write; once
// there is room the same resend works.
TEST_F(ResendTest, AResendToAFullMediumLeavesNothingThere) {
  Sent({{"D1401231000126"}});
  ASSERT_TRUE(dmResend->Init(false));
  for (const char* step : {"WriteFile", "FlushFileBuffers", "MoveFileA"}) {
    SCOPED_TRACE(step);
    driver.ClearRecords();
    WinSetFaultHook([step](const std::string& call, const std::string& path) -> DWORD {
      return call == step && path.find("floppy") != std::string::npos ? DWORD{ERROR_DISK_FULL} : 0;
    });
    ChooseDisk();
    EXPECT_FALSE(dmResend->Resend(0));
    WinSetFaultHook(nullptr);
    EXPECT_TRUE(Files("floppy").empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Újraküldés: A QORECE_000001.dat azonosítójú üzenet nem küldhető újra!\r\n"
                                                "Nincs elég hely a lemezen."});
  }
  ChooseDisk();
  EXPECT_TRUE(dmResend->Resend(0));
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECE_000001.dat"});
}

TEST_F(ResendTest, AMessageWithoutStoredFileCannotBeResent) {
  ecknaplo::MessageStore row{};
  row.MS_ID = 5;
  std::snprintf(row.MS_FileName, sizeof row.MS_FileName, "%s", "QORECE_000005.dat");
  row.MS_MsgType = 'E';
  row.MS_Process = 'A';
  row.MS_Direction = 'O';
  row.MS_Num = 5;
  Insert(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, row);
  ASSERT_TRUE(dmResend->Init(false));
  driver.ClearRecords();
  ChooseDisk();
  EXPECT_FALSE(dmResend->Resend(0));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Újraküldés: A QORECE_000005.dat azonosítójú üzenet nem küldhető újra!"});
  EXPECT_TRUE(Files("floppy").empty());
}

TEST_F(ResendTest, AStationWithoutCountyOpensEmpty) {
  Sent({{"B1401231000126"}});
  DbHandler probe(shared->Db->GetHandle());
  ecknaplo::Megyekod county{};
  std::snprintf(county.MEK_ID, sizeof county.MEK_ID, "%s", "00000000000000000000014");
  ASSERT_EQ(probe.DelRec(ecknaplo::kDbNumber, &county, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID), 0);
  EXPECT_FALSE(dmResend->Init(false));
  EXPECT_TRUE(Rows(fraResend->lvUzenetek).empty());
  EXPECT_EQ(fraResend->eTelephNev->Text(), "");
}

TEST_F(ResendTest, WithoutVodIniTheWindowDoesNotOpen) {
  std::filesystem::remove(dir.Linux("Vod.ini"));
  EXPECT_THROW(dmResend->Init(false), QorExceptBase);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ResendTest, CancelClosesTheHostForm) {
  ASSERT_TRUE(dmResend->Init(false));
  EXPECT_TRUE(dmResend->aCancel->Visible());
  dmResend->aCancel->Execute();
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

// A resend meets a link to a file outside the station, a link to the station's database or a
// pipe at the message's name on the disk, or put at its temporary name the moment it is to be
// created (disk on the station's file system and on another): it never waits, writes through
// nothing, tells the person and marks nothing delivered; with the entry gone it writes the file.
TEST_F(ResendTest, AResendNeverWritesThroughWhatStandsAtItsNames) {
  namespace fs = std::filesystem;
  TempDir outside;
  outside.Write("csali.txt", "csali");
  const std::string database = dir.Linux("db/ECKNAPLO.db");
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  vodtest::OtherFileSystem other(dir.Linux());
  std::vector<std::string> disks{dir.Linux("floppy")};
  if (!other.folder.empty()) disks.push_back(other.folder);
  Sent({{"D1401231000126"}});
  const std::string bytes = dir.Read("out/QORECE_000001.dat");
  ASSERT_TRUE(dmResend->Init(false));
  const std::vector<vodtest::Obstacle> entries = vodtest::Obstacles(outside.Linux("csali.txt"), database);
  for (const std::string& disk : disks) {
    WriteSettings({{"FloppyOut", LinuxToWinPath(disk)}});
    for (const auto& entry : entries)
      for (const bool temporary : {false, true}) {
        SCOPED_TRACE(std::string(entry.what) + (temporary ? " at the temporary name on " : " at the name on ") + disk);
        const std::string database0 = bytesOf(database);
        std::string planted = temporary ? "" : disk + "/QORECE_000001.dat";
        if (!temporary) entry.plant(planted);
        WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
          std::string linux;
          DWORD error = 0;
          if (temporary && planted.empty() && call == "CreateFileA" && path.find("QORECE_000001.dat.~") != std::string::npos &&
              WinToLinuxPath(path, &linux, &error)) {
            planted = linux;
            entry.plant(planted);
          }
          return 0;
        });
        driver.ClearRecords();
        ChooseDisk();
        EXPECT_FALSE(dmResend->Resend(0));
        WinSetFaultHook(nullptr);
        ASSERT_FALSE(planted.empty());
        EXPECT_EQ(outside.Read("csali.txt"), "csali");
        EXPECT_EQ(bytesOf(database), database0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].rfind("Újraküldés: Fájl létrehozása sikertelen : ", 0), 0u) << Boxes()[0];
        EXPECT_TRUE(fs::is_symlink(planted) || fs::is_fifo(planted));
        fs::remove(planted);
        EXPECT_TRUE(fs::is_empty(disk));
      }
    ChooseDisk();
    driver.ClearRecords();
    EXPECT_TRUE(dmResend->Resend(0));
    EXPECT_EQ(bytesOf(disk + "/QORECE_000001.dat"), bytes);
    fs::remove(disk + "/QORECE_000001.dat");
  }
}

}  // namespace
