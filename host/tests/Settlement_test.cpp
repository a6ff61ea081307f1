// The log settlement end to end: the host opens window code 4 on the demo station, a person
// chooses a log, confirms, hands the settlement message to the disk and prints the log; and
// the print centre (window code 10) on the demo station.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/IniHandler.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/HostFixture.h"
#include "platform/win/WinFile.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Snapshot.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "testsupport/SweepRanges.h"

namespace {

constexpr const char* kDieselLog = "D1401231000126";

using hosttest::Key;

class Settlement : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
  }
  template <class T>
  std::vector<T> All(int db, int recType, int key) {
    std::vector<T> rows;
    EXPECT_EQ(QdbDefineKey(Db(), db, recType, key), 0);
    void* p = nullptr;  // the server hands each row in a block of its own
    for (int st = QdbFirstRec(Db(), db, recType, sizeof(T), &p); st == 0 && p;
         st = QdbNextRec(Db(), db, recType, sizeof(T), &p)) {
      T row{};
      std::memcpy(&row, p, sizeof row);
      QdbFreePtr(p);
      p = nullptr;
      rows.push_back(row);
    }
    if (p) QdbFreePtr(p);
    return rows;
  }
  ecknaplo::Naplo Log(int id) {
    for (const auto& log : All<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID))
      if (Key(id) == log.NAP_ID) return log;
    ADD_FAILURE() << id;
    return {};
  }
  void ModifyLog(const ecknaplo::Naplo& log) {
    ecknaplo::Naplo copy = log;
    void* p = &copy;
    ASSERT_EQ(QdbDefineKey(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), ecknaplo::kDbNumber, ecknaplo::REC_Naplo, sizeof copy, &p), 0);
  }
  // The stores of the places recorded for the certificates 1006-1010 (the diesel sheets).
  std::vector<std::string> DieselSheetStores() {
    const auto descriptors =
        All<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID);
    std::vector<std::string> stores;
    for (const auto& link :
         All<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID)) {
      if (std::string(link.TAN_ID) < Key(1006) || std::string(link.TAN_ID) > Key(1010)) continue;
      for (const auto& d : descriptors)
        if (std::strcmp(d.KEL_ID, link.KEL_ID) == 0 && d.KEL_MENNYI == 1.0) stores.push_back(d.RAK_ID);
    }
    std::sort(stores.begin(), stores.end());
    return stores;
  }
  size_t StoredMessages() {
    return All<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, ecknaplo::KEY_MessageStore_MS_ID)
        .size();
  }
  // The user shows every unsettled log and chooses the diesel log; before confirming,
  // change() may alter the databases behind the window.
  void ChooseDieselLog(std::function<void()> change = nullptr) { ChooseLog(kDieselLog, std::move(change)); }
  void ChooseLog(const std::string& number, std::function<void()> change = nullptr) {
    driver.Modal("TfrmEcMain", [number, change](TCustomForm& form) {
      TFrame* frame = nullptr;
      for (int i = 0; i < form.ComponentCount() && !frame; ++i) {
        auto* f = dynamic_cast<TFrame*>(form.Components(i));
        if (f && f->Visible()) frame = f;
      }
      ASSERT_NE(frame, nullptr);
      TUser::Pick(static_cast<TComboBox*>(frame->FindComponent("cbFilter")), "Összes elszámolatlan napló");
      auto* list = static_cast<TListView*>(frame->FindComponent("lvNaploList"));
      for (int i = 0; i < list->Items().Count(); ++i)
        if (list->Items()[i]->Caption() == number) TUser::Select(list, i);
      if (change) change();
      TUser::Click(static_cast<TControl*>(frame->FindComponent("tbnElszamolas")));
      TUser::Click(static_cast<TControl*>(frame->FindComponent("tbnCancel")));
    });
    driver.Modal("TfrmInfoWin", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("bbYes"))); });
  }
  // The log settled in the window (change() runs before the confirmation), its message
  // handed to the disk and the log printed.
  void Settle(const std::string& number, std::function<void()> change = nullptr) {
    ChooseLog(number, std::move(change));
    ChooseMedium("btnFloppy");
    driver.Modal("TfrmQorPreview", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint"))); });
    if (Module().CallWin(4, nullptr, 0) != 0) _exit(3);
  }
  void ChooseMedium(const char* button) {
    driver.Modal("TfrmAskEdi", [button](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent(button))); });
  }
  // The settlement messages on the disk ("floppy" of the station).
  std::vector<std::string> SentFiles() const {
    std::vector<std::string> sent;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Linux("station/floppy"), ec))
      if (entry.path().filename().string().rfind("QORECE", 0) == 0) sent.push_back(entry.path().filename().string());
    std::sort(sent.begin(), sent.end());
    return sent;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const TDriverRecord& r : driver.Boxes()) out.push_back(r.caption + ": " + r.text);
    return out;
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
};

TEST_F(Settlement, TheChosenLogIsSettledSentAndPrinted) {
  ChooseDieselLog();
  ChooseMedium("btnFloppy");
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint"))); });
  const int32_t before = static_cast<int32_t>(std::time(nullptr));
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0) << Module().ErrText();
  const int32_t after = static_cast<int32_t>(std::time(nullptr));
  EXPECT_EQ(std::string(Log(102).NAA_ID), Key(2));
  EXPECT_EQ(std::string(Log(101).NAA_ID), Key(1));
  std::vector<ecknaplo::Naplo_esemeny> settled;
  for (const auto& e : All<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny,
                                                    ecknaplo::KEY_Naplo_esemeny_NAE_ID))
    if (Key(102) == e.NAP_ID && Key(2) == e.NES_ID) settled.push_back(e);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_GE(settled[0].NAE_IDOPONT, before - 1);  // the server's clock as Unix seconds
  EXPECT_LE(settled[0].NAE_IDOPONT, after + 1);
  EXPECT_EQ(DieselSheetStores(), std::vector<std::string>(5, Key(8)));
  const std::string floppy = station_->Folder() + "/floppy";
  std::vector<std::string> sent;
  for (const auto& entry : std::filesystem::directory_iterator(floppy))
    if (entry.path().filename().string().rfind("QORECE", 0) == 0) sent.push_back(entry.path().filename().string());
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(StoredMessages(), 1u);
  // The print folder names the file in UTF-8.
  const std::string pdf = reinterpret_cast<const char*>(u8"Vizsgálati napló.pdf");
  EXPECT_NE(PrintedText(pdf).find(kDieselLog), std::string::npos);
}

// The demo station's logs as its seeds give them: a log with a settlement event is settled,
// and the window offers it under neither filter.
TEST_F(Settlement, TheDemoStationsSettledLogsAreSettledAndNotOffered) {
  const auto logs = All<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID);
  std::set<std::string> settled;
  for (const auto& e : All<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny,
                                                    ecknaplo::KEY_Naplo_esemeny_NAE_ID)) {
    if (Key(2) != e.NES_ID) continue;
    const auto log = std::find_if(logs.begin(), logs.end(), [&](const auto& l) { return std::strcmp(l.NAP_ID, e.NAP_ID) == 0; });
    ASSERT_NE(log, logs.end()) << e.NAP_ID;
    EXPECT_EQ(std::string(log->NAA_ID), Key(2)) << log->NAP_SZAM << " has a settlement event";
    settled.insert(log->NAP_SZAM);
  }
  ASSERT_EQ(settled, std::set<std::string>{"B1401231000125"});  // settled on 15 December 2025
  std::map<std::string, std::vector<std::string>> offered;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    auto* list = Named<TListView>(form, "lvNaploList");
    for (const char* filter : {"Elszámolatlan felhasznált naplók", "Összes elszámolatlan napló"}) {
      TUser::Pick(Named<TComboBox>(form, "cbFilter"), filter);
      for (int i = 0; i < list->Items().Count(); ++i) offered[filter].push_back(list->Items()[i]->Caption());
    }
    TUser::Click(Named<TControl>(form, "tbnCancel"));
  });
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(offered["Elszámolatlan felhasznált naplók"], std::vector<std::string>{});
  EXPECT_EQ(offered["Összes elszámolatlan napló"], (std::vector<std::string>{"B1401231000126", kDieselLog}));
}

// The print centre (window 10) on the demo car found by its plate: the type and its variant
// text, as every other window shows them.
TEST_F(Settlement, ThePrintCentreShowsTheFoundCarsTypeAndVariant) {
  std::string typeAndVariant;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "tbJarmuButton2"));  // "Rendszám keresése"
    typeAndVariant = Named<TLabel>(form, "lTipusKivitel")->Caption();
    TUser::Click(Named<TControl>(form, "tbJarmuButton1"));
  });
  driver.Modal("TfrmGepjarmuKereses", [](TCustomForm& form) {
    TUser::Type(static_cast<TEdit*>(form.FindComponent("eFilter")), "JKL-789");
    TUser::Click(static_cast<TControl*>(form.FindComponent("bOk")));
  });
  ASSERT_EQ(Module().CallWin(10, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(typeAndVariant, "Golf 1.4 TSI");
}

TEST_F(Settlement, ALogGoneMeanwhileRollsEverythingBack) {
  ChooseDieselLog([this] {
    ecknaplo::Naplo log = Log(102);
    std::snprintf(log.NAP_SZAM, sizeof log.NAP_SZAM, "%s", "D9999999999999");
    ModifyLog(log);
  });
  ChooseMedium("btnFloppy");
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Elszámolás hiba: Sikertelen keresés!"});
  EXPECT_EQ(std::string(Log(102).NAA_ID), Key(1));
  EXPECT_EQ(DieselSheetStores(), std::vector<std::string>(5, Key(4)));
  EXPECT_EQ(StoredMessages(), 0u);
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

TEST_F(Settlement, ACancelledMessageRollsBackSilently) {
  ChooseDieselLog();
  ChooseMedium("btnCancel");
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::string(Log(102).NAA_ID), Key(1));
  EXPECT_EQ(DieselSheetStores(), std::vector<std::string>(5, Key(4)));
  EXPECT_EQ(StoredMessages(), 0u);
}


// Two workstations settle the diesel log: the other one, a host process of its own, settles
// it after this clerk's list was read and before this clerk's settlement begins. One
// settlement message names the log; this clerk is told once, and nothing of this clerk's run
// is written, delivered or printed.
TEST_F(Settlement, ALogSettledByAnotherWorkstationMeanwhileIsSettledAndSentOnce) {
  // The other workstation: the host program settles the diesel log (the second unsettled log).
  // The scenario file is UTF-8.
  dir_.Write("other.txt", reinterpret_cast<const char*>(
                              u8"init\ncallbacks\nmodal TfrmEcMain\n"
                              u8"  pick cbFilter Összes elszámolatlan napló\n  select lvNaploList 1\n"
                              u8"  modal TfrmInfoWin\n    click bbYes\n  modal TfrmAskEdi\n    click btnFloppy\n"
                              u8"  modal TfrmQorPreview\n    click tbPrint\n"
                              u8"  click tbnElszamolas\n  click tbnCancel\nwindow 4\nexpect 0\n"));
  const std::string command = std::string(ECDLL_HOST_FILE) + " " + station_->Folder() + " " + dir_.Linux("other.txt") +
                              " >" + dir_.Linux("other-out.txt") + " 2>&1";
  int other = -1;
  ChooseDieselLog([&] { other = std::system(command.c_str()); });
  ChooseMedium("btnFloppy");
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0) << Module().ErrText();
  ASSERT_EQ(other, 0) << dir_.Read("other-out.txt");
  EXPECT_EQ(driver.Pending(), 0u);
  std::vector<std::string> texts;
  for (const TDriverRecord& r : driver.Records())
    if (r.kind == TDriverRecord::Box || r.text == "TfrmQorPreview") texts.push_back(r.text);
  EXPECT_EQ(texts, std::vector<std::string>{"A napló már el van számolva.\r\nD1401231000126"});
  EXPECT_EQ(std::string(Log(102).NAA_ID), Key(2));
  size_t events = 0;
  for (const auto& e : All<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny,
                                                    ecknaplo::KEY_Naplo_esemeny_NAE_ID))
    events += Key(102) == e.NAP_ID && Key(2) == e.NES_ID;
  EXPECT_EQ(events, 1u);
  EXPECT_EQ(DieselSheetStores(), std::vector<std::string>(5, Key(8)));
  EXPECT_EQ(SentFiles(), std::vector<std::string>{"QORECE_000001.dat"});
  EXPECT_EQ(StoredMessages(), 1u);
  EXPECT_EQ(station_->PrintedFiles().size(), 1u);  // the other workstation's print
}

// Three workstations settle at the same moment (each held at a barrier right before its
// settlement begins), two of them or all three the same log, round after round. Each log is
// settled once, its event written once, its message made once and on the disk once, every
// message marked delivered; each workstation settled its log or was told that it was settled.
TEST_F(Settlement, ThreeWorkstationsSettlingAtOnceSettleAndSendEachLogOnce) {
  module_.reset();
  station_.reset();
  namespace fs = std::filesystem;
  const fs::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  const std::array<std::string, 3> cases[] = {{kDieselLog, kDieselLog, kDieselLog},
                                              {kDieselLog, "B1401231000126", kDieselLog}};
  enum { kSettled = 0, kToldSettled = 10 };
  for (const auto& logs : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(logs[0] + "/" + logs[1] + "/" + logs[2] + ", round " + std::to_string(round));
      fs::remove_all(live);
      fs::copy(kept, live, fs::copy_options::recursive);
      int ready[2], go[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(go), 0);
      std::fflush(nullptr);
      std::array<pid_t, 3> workstations{};
      for (size_t i = 0; i < workstations.size(); ++i) {
        workstations[i] = fork();
        if (workstations[i] == 0) {
          StartAnew(live.string(), moduleFile);
          ChooseLog(logs[i], [&] {
            char c = 0;
            if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
          });
          ChooseMedium("btnFloppy");
          driver.Modal("TfrmQorPreview", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint"))); });
          if (Module().CallWin(4, nullptr, 0) != 0) _exit(4);
          if (Boxes().empty() && driver.Pending() == 0) _exit(kSettled);
          if (Boxes() == std::vector<std::string>{"Elszámolás: A napló már el van számolva.\r\n" + logs[i]}) _exit(kToldSettled);
          for (const std::string& box : Boxes()) std::fprintf(stderr, "%s\n", box.c_str());
          _exit(5);
        }
      }
      char c = 0;
      for (size_t i = 0; i < workstations.size(); ++i) EXPECT_EQ(read(ready[0], &c, 1), 1);
      EXPECT_EQ(write(go[1], "ggg", 3), 3);
      std::map<std::string, int> settled;
      int told = 0;
      for (size_t i = 0; i < workstations.size(); ++i) {
        int status = -1;
        EXPECT_EQ(waitpid(workstations[i], &status, 0), workstations[i]);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_TRUE(code == kSettled || code == kToldSettled) << "workstation " << i << ": " << status;
        if (code == kSettled) ++settled[logs[i]];
        told += code == kToldSettled;
      }
      for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
      const std::set<std::string> distinct(logs.begin(), logs.end());
      std::map<std::string, int> once;
      for (const std::string& log : distinct) once[log] = 1;
      EXPECT_EQ(settled, once);
      EXPECT_EQ(told, static_cast<int>(logs.size() - distinct.size()));
      station_ = std::make_unique<host::Station>(live.string());
      std::vector<std::string> expectedFiles;
      for (size_t n = 1; n <= distinct.size(); ++n) expectedFiles.push_back("QORECE_00000" + std::to_string(n) + ".dat");
      EXPECT_EQ(SentFiles(), expectedFiles);
      EXPECT_EQ(StoredMessages(), distinct.size());
      EXPECT_TRUE(All<ecknaplo::MessageOutbox>(ecknaplo::kDbNumber, ecknaplo::REC_MessageOutbox,
                                               ecknaplo::KEY_MessageOutbox_MO_MS_ID)
                      .empty());
      for (const int id : {101, 102}) {
        const bool chosen = distinct.count(id == 101 ? "B1401231000126" : kDieselLog) != 0;
        EXPECT_EQ(std::string(Log(id).NAA_ID), Key(chosen ? 2 : 1)) << id;
        size_t events = 0;
        for (const auto& e : All<ecknaplo::Naplo_esemeny>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny,
                                                          ecknaplo::KEY_Naplo_esemeny_NAE_ID))
          events += Key(id) == e.NAP_ID && Key(2) == e.NES_ID;
        EXPECT_EQ(events, chosen ? 1u : 0u) << id;
      }
      EXPECT_EQ(station_->PrintedFiles().size(), distinct.size());
      station_.reset();
      if (HasFailure()) return;
    }
  }
}

// The chosen log was settled by another workstation after this clerk's list was read: the box
// names it, nothing is written, and the list is read again without it.
TEST_F(Settlement, ALogSettledElsewhereIsNamedAndLeavesTheList) {
  std::vector<std::string> before, after;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    auto* list = Named<TListView>(form, "lvNaploList");
    TUser::Pick(Named<TComboBox>(form, "cbFilter"), "Összes elszámolatlan napló");
    for (int i = 0; i < list->Items().Count(); ++i) {
      before.push_back(list->Items()[i]->Caption());
      if (before.back() == kDieselLog) TUser::Select(list, i);
    }
    ecknaplo::Naplo log = Log(102);
    std::snprintf(log.NAA_ID, sizeof log.NAA_ID, "%s", Key(2).c_str());
    ModifyLog(log);
    TUser::Click(Named<TControl>(form, "tbnElszamolas"));
    for (int i = 0; i < list->Items().Count(); ++i) after.push_back(list->Items()[i]->Caption());
    TUser::Click(Named<TControl>(form, "tbnCancel"));
  });
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("bbYes"))); });
  ChooseMedium("btnFloppy");
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("Elszámolás: A napló már el van számolva.\r\n") + kDieselLog});
  std::vector<std::string> expected;
  for (const std::string& number : before)
    if (number != kDieselLog) expected.push_back(number);
  ASSERT_EQ(before.size(), expected.size() + 1) << "the log was listed";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(StoredMessages(), 0u);
  EXPECT_TRUE(SentFiles().empty());
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

// The medium refuses the message after the settlement's commit: the person is told that the
// settlement stands and the message is kept, and the resend window (code 12) writes it out.
TEST_F(Settlement, AMediumFailingAfterTheCommitIsToldAndTheResendWindowWritesTheMessage) {
  WinSetFaultHook([](const std::string& call, const std::string& path) -> DWORD {
    return call.rfind("MoveFile", 0) == 0 && path.find("QORECE") != std::string::npos ? DWORD{ERROR_WRITE_FAULT} : DWORD{0};
  });
  ChooseDieselLog();
  ChooseMedium("btnFloppy");
  driver.Modal("TfrmQorPreview", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint"))); });
  ASSERT_EQ(Module().CallWin(4, nullptr, 0), 0) << Module().ErrText();
  WinSetFaultHook(nullptr);
  EXPECT_EQ(std::string(Log(102).NAA_ID), Key(2));  // settled
  ASSERT_EQ(StoredMessages(), 1u);
  EXPECT_TRUE(SentFiles().empty());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  const std::string told = "\r\nAz elszámolás megtörtént, a(z) QORECE_000001.dat üzenet tárolva van: a következő "
                           "küldés kiírja, vagy az Újraküldés ablakból újra kiírható.";
  EXPECT_EQ(boxes.back().rfind("Vod feldolgozás: ", 0), 0u) << boxes.back();
  EXPECT_EQ(boxes.back().substr(boxes.back().size() - told.size()), told);
  driver.ClearRecords();

  // The resend window lists it first, selected; the person resends it to the disk.
  std::unique_ptr<IniHandlerEx> vod(
      IniHandlerEx::Create(station_->Folder() + "/Vod.ini", IniOptions{ihAllowMissing}, nullptr));
  vod->Write("common", "TelepitoKod", "TK-0042");
  vod->Save();
  driver.Modal("TfrmEcMain", [](TCustomForm& form) {
    TUser::Click(Named<TControl>(form, "bResend"));
    TUser::Click(Named<TControl>(form, "ToolButton1"));
  });
  ChooseMedium("btnFloppy");
  ASSERT_EQ(Module().CallWin(12, nullptr, 0), 0) << Module().ErrText();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Újraküldés: Az üzenet létrehozása sikeresen befejeződött."});
  ASSERT_EQ(SentFiles(), std::vector<std::string>{"QORECE_000001.dat"});
  std::ifstream in(station_->Folder() + "/floppy/QORECE_000001.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find(std::string("NAPLO|") + kDieselLog), std::string::npos);
}

// The settlement run by a host process that ends at each write to a file in turn: afterwards
// either the log is settled and its message stored (on the disk at most once), or the log is
// open and no message is anywhere. An entry for each range of the writes, which tells whether
// a crash of the range leaves the log open, and whether one leaves it settled.
struct SettlementCrashRange {
  ectest::SweepRange points;
  bool open, settled;
};
void PrintTo(const SettlementCrashRange& c, std::ostream* os) { ectest::PrintTo(c.points, os); }
class SettlementCrash : public Settlement, public ::testing::WithParamInterface<SettlementCrashRange> {};

TEST_P(SettlementCrash, ACrashAtEachWriteNeverDeliversAMessageTheStationLacks) {
  module_.reset();
  station_.reset();
  namespace fs = std::filesystem;
  const fs::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  const auto settle = [&](int n) {
    StartAnew(live.string(), moduleFile);
    Settle(kDieselLog, [n] { hosttest::CrashBeforeWrite(n); });
  };
  int settled = 0, open = 0;
  const int end = ectest::SweepPoints(GetParam().points, [&](int n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive);
    const bool completed = !hosttest::CrashedAt(n, settle);
    if (HasFailure()) return completed;
    station_ = std::make_unique<host::Station>(live.string());
    std::vector<std::string> outbox;
    for (const auto& e : fs::directory_iterator(live / "vod" / "out", fs::directory_options::none))
      if (e.path().extension() == ".dat") outbox.push_back(e.path().filename().string());
    if (std::string(Log(102).NAA_ID) == Key(2)) {
      settled += !completed;
      EXPECT_EQ(StoredMessages(), 1u);
      EXPECT_LE(SentFiles().size() + outbox.size(), 2u);
      EXPECT_LE(SentFiles().size(), 1u);
    } else {
      ++open;
      EXPECT_EQ(std::string(Log(102).NAA_ID), Key(1));
      EXPECT_EQ(StoredMessages(), 0u);
      EXPECT_TRUE(SentFiles().empty());
      EXPECT_TRUE(outbox.empty());
    }
    if (completed) {
      EXPECT_EQ(SentFiles(), std::vector<std::string>{"QORECE_000001.dat"});
    }
    station_.reset();
    return completed;
  });
  // The commit, crashed on where the range says.
  if (GetParam().open) {
    EXPECT_GT(open, 0);
  }
  if (GetParam().settled) {
    EXPECT_GT(settled, 0);
  }
  std::printf("settlement: crash points %d to %d, %d before the commit, %d after\n", GetParam().points.first,
              end ? end - 1 : GetParam().points.end - 1, open, settled);
}

// The commit comes after write 13.
std::vector<SettlementCrashRange> SettlementCrashRanges() {
  const std::vector<ectest::SweepRange> ranges = ectest::SweepRanges({1, 8, 15, 20, 26});
  return {{ranges[0], true, false}, {ranges[1], true, true}, {ranges[2], false, true}, {ranges[3], false, true}};
}
INSTANTIATE_TEST_SUITE_P(Writes, SettlementCrash, ::testing::ValuesIn(SettlementCrashRanges()),
                         [](const ::testing::TestParamInfo<SettlementCrashRange>& info) {
                           return ectest::SweepRangeName(
                               ::testing::TestParamInfo<ectest::SweepRange>(info.param.points, info.index));
                         });

// A database write of the settlement fails (the server answers as on a full disk) at each
// point in turn, in a host process of its own: the clerk is told, nothing of it stays, and
// afterwards in the same process the settlement window, the resend window and the print
// centre show what they showed before (what a fresh process shows), and the next settlement
// goes through with its message and its print. Each entry fails one entry point of the server
// at its calls of a range (point n: after n - 1 calls that pass).
struct FailingWrite {
  const char* point;
  ectest::SweepRange calls;
  bool fails;  // the settlement calls the point in this range: one call at least fails
};
void PrintTo(const FailingWrite& write, std::ostream* os) {
  *os << write.point << ", ";
  ectest::PrintTo(write.calls, os);
}
class SettlementFailingWrites : public Settlement, public ::testing::WithParamInterface<FailingWrite> {
 protected:
  // What a window shows when it opens (after play), what the call answers and the boxes.
  std::string Shown(int code, std::function<void(TCustomForm&)> play = nullptr) {
    driver.ClearRecords();
    std::string shown = "window " + std::to_string(code) + " not shown";
    driver.Modal("TfrmEcMain", [&shown, play](TCustomForm& form) {
      if (play) play(form);
      shown = FormSnapshot(form);
      form.SetModalResult(mrCancel);
    });
    const int answer = Module().CallWin(code, nullptr, 0);
    shown += "\nanswer " + std::to_string(answer);
    for (const std::string& box : Boxes()) shown += "\nbox " + box;
    return shown;
  }
  // Windows 4 (every unsettled log), 12 and 10 (the diesel log's sheets).
  std::string Windows() {
    std::string shown = Shown(4, [](TCustomForm& form) {
      TUser::Pick(Named<TComboBox>(form, "cbFilter"), "Összes elszámolatlan napló");
    });
    shown += "\n" + Shown(12);
    shown += "\n" + Shown(10, [](TCustomForm& form) {
      TUser::SelectPage(Named<TPageControl>(form, "PageControl1"), 1);
      TUser::Type(Named<TWinControl>(form, "meNaploszam"), "D14");
      TUser::Wait(1100);
      TUser::Select(Named<TListView>(form, "lvNaplok"), 0);
    });
    return shown;
  }
  bool Previewed() const {
    for (const TDriverRecord& r : driver.Records())
      if (r.kind == TDriverRecord::Modal && r.text == "TfrmQorPreview") return true;
    return false;
  }
};

TEST_P(SettlementFailingWrites, AfterAFailedWriteAtEachPointTheNextActionsSeeTheStationAsItIs) {
  // A settled log with its stored message, for the resend window to list.
  Settle("B1401231000126");
  driver.ClearRecords();
  module_.reset();
  station_.reset();
  namespace fs = std::filesystem;
  const fs::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create((live / "Vod.ini").string(), IniOptions{ihAllowMissing}, nullptr));
  vod->Write("common", "TelepitoKod", "TK-0042");
  vod->Save();
  const std::string moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  // The child's exit statuses.
  enum { kDone = 0, kNoFault = 20, kNotTold, kKept, kWindowsDiffer, kRedoFailed };
  const std::string point = GetParam().point;
  int failures = 0;
  ectest::SweepPoints(GetParam().calls, [&](int n) {
    const int after = n - 1;
    SCOPED_TRACE(point + " after " + std::to_string(after));
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive);
    const int status = hosttest::InChild([&] {
      StartAnew(live.string(), moduleFile);
      const std::string before = Windows();
      driver.ClearRecords();
      ChooseDieselLog();
      ChooseMedium("btnFloppy");
      qordb::SetFault(point, 10006, 1, after);
      const int answer = Module().CallWin(4, nullptr, 0);
      qordb::ClearFaults();
      if (std::string(Log(102).NAA_ID) == Key(2)) _exit(kNoFault);
      if (answer != 0 || Boxes().empty() || Previewed()) {
        std::fprintf(stderr, "answer %d, %zu boxes\n", answer, Boxes().size());
        _exit(kNotTold);
      }
      if (DieselSheetStores() != std::vector<std::string>(5, Key(4)) || StoredMessages() != 1u) _exit(kKept);
      const std::string afterwards = Windows();
      if (afterwards != before) {
        std::fprintf(stderr, "before:\n%s\nafter:\n%s\n", before.c_str(), afterwards.c_str());
        _exit(kWindowsDiffer);
      }
      driver.ClearRecords();
      Settle(kDieselLog);
      if (std::string(Log(102).NAA_ID) != Key(2) || !Previewed() || SentFiles().size() != 2u) _exit(kRedoFailed);
    });
    if (status == kNoFault) return true;
    EXPECT_EQ(status, kDone);
    ++failures;
    return false;
  });
  if (GetParam().fails) {
    EXPECT_GE(failures, 1);
  }
  std::printf("settlement: a failed write at %d calls of %s\n", failures, point.c_str());
}

std::string FailingWriteName(const ::testing::TestParamInfo<FailingWrite>& info) {
  std::string name = info.param.point;
  name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
  return name + ectest::SweepRangeName(::testing::TestParamInfo<ectest::SweepRange>(info.param.calls, info.index));
}
// Each entry point over ranges of its calls; the settlement does not call GetNextId and
// NewBlob: their faults change nothing.
std::vector<FailingWrite> FailingWrites() {
  std::vector<FailingWrite> writes;
  const auto add = [&](const char* point, std::initializer_list<int> bounds, bool fails) {
    for (const ectest::SweepRange& calls : ectest::SweepRanges(bounds)) writes.push_back({point, calls, fails});
  };
  add("ModRec", {1, 13, 25, 37, 55}, true);
  add("NewRec", {1, 13, 25, 45}, true);
  add("GetNextId", {1, 5}, false);
  add("NewBlob", {1, 5}, false);
  for (const char* point : {"WriteData", "EndTransaction", "JournalWrite", "Commit.22", "Commit.23"}) add(point, {1, 5}, true);
  return writes;
}
INSTANTIATE_TEST_SUITE_P(Points, SettlementFailingWrites, ::testing::ValuesIn(FailingWrites()), FailingWriteName);

// The station of the interruption sweeps, kept aside with its installer code (the resend
// window reads it); the module's copy for the host processes. Each sweep is split into entries
// over ranges of its points (SweepRange), each of which tells whether a follow-up of one of its
// points starts with a message waiting.
struct SettlementRange {
  ectest::SweepRange points;
  bool waits;
};
std::string SettlementRangeName(const ::testing::TestParamInfo<SettlementRange>& info) {
  return ectest::SweepRangeName(::testing::TestParamInfo<ectest::SweepRange>(info.param.points, info.index));
}
void PrintTo(const SettlementRange& range, std::ostream* os) {
  ectest::PrintTo(range.points, os);
  if (range.waits) *os << ", a message waiting at some start";
}

class SettlementSweep : public Settlement, public ::testing::WithParamInterface<SettlementRange> {
 protected:
  void SetUp() override {
    Settlement::SetUp();
    module_.reset();
    station_.reset();
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create((live / "Vod.ini").string(), IniOptions{ihAllowMissing}, nullptr));
    vod->Write("common", "TelepitoKod", "TK-0042");
    vod->Save();
    moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  }
  void Restore() {
    namespace fs = std::filesystem;
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (!otherDisk.empty())
      for (const auto& e : fs::directory_iterator(otherDisk)) fs::remove_all(e.path());
  }
  // What follows an interrupted settlement of the diesel log in hosts started anew.
  enum class Then {
    Resend,          // the person writes the stored message again from the resend window
    NextSettlement,  // the person only settles the next log
  };
  // After the diesel log's settlement was interrupted, hosts started anew: the start tells once
  // when a message waits for a medium; with Then::Resend the person writes the stored message
  // (when there is one) again from the resend window onto the disk, which then goes to the
  // authority; then the petrol log is settled onto the next disk, which delivers what still
  // waits beside its own. Every stored message reached exactly one disk once, and no file of
  // an interrupted delivery is left in the outbox or on the disk.
  void ExpectEachMessageDeliveredOnce(Then then) {
    namespace fs = std::filesystem;
    std::map<std::string, int> delivered;
    const auto takeDisk = [&] {
      for (const std::string& name : SentFiles()) {
        EXPECT_EQ(fs::path(name).extension(), ".dat") << name;
        ++delivered[name];
        fs::remove(live / "floppy" / name);
      }
    };
    station_ = std::make_unique<host::Station>(live.string());
    std::vector<std::string> waiting;
    for (const auto& w : All<ecknaplo::MessageOutbox>(ecknaplo::kDbNumber, ecknaplo::REC_MessageOutbox,
                                                      ecknaplo::KEY_MessageOutbox_MO_MS_ID))
      for (const auto& m : All<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore,
                                                       ecknaplo::KEY_MessageStore_MS_ID))
        if (m.MS_ID == w.MO_MS_ID) waiting.push_back(m.MS_FileName);
    station_.reset();
    std::vector<std::string> told;
    if (!waiting.empty()) {
      ++waitedAtStart;
      ASSERT_EQ(waiting, std::vector<std::string>{"QORECE_000001.dat"});
      told.push_back("Vod feldolgozás: A(z) QORECE_000001.dat üzenet tárolva van, de még nem került kiküldésre.\r\n"
                     "A következő elszámolás vagy Vod küldés a saját üzenetével együtt kiírja.");
    }
    // The start tells once, and a second start of the same process does not tell again.
    const auto start = [&] {
      StartAnew(live.string(), moduleFile);
      if (Boxes() != told) _exit(7);
      if (Init() != 0 || Boxes() != told) _exit(8);
      driver.ClearRecords();
    };
    if (then == Then::Resend) {
      EXPECT_EQ(hosttest::InChild([&] {
                  start();
                  if (StoredMessages() == 0) return;  // nothing was committed
                  driver.Modal("TfrmEcMain", [](TCustomForm& form) {
                    TUser::Click(Named<TControl>(form, "bResend"));
                    TUser::Click(Named<TControl>(form, "ToolButton1"));
                  });
                  ChooseMedium("btnFloppy");
                  if (Module().CallWin(12, nullptr, 0) != 0) _exit(4);
                  if (Boxes() != std::vector<std::string>{"Újraküldés: Az üzenet létrehozása sikeresen befejeződött."})
                    _exit(5);
                }),
                0);
      takeDisk();
    }
    EXPECT_EQ(hosttest::InChild([&] {
                if (then == Then::NextSettlement) start();
                else StartAnew(live.string(), moduleFile);
                Settle("B1401231000126");
                if (std::string(Log(101).NAA_ID) != Key(2)) _exit(6);
              }),
              0);
    takeDisk();
    station_ = std::make_unique<host::Station>(live.string());
    std::map<std::string, int> stored;
    for (const auto& m : All<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore,
                                                     ecknaplo::KEY_MessageStore_MS_ID))
      ++stored[m.MS_FileName];
    EXPECT_EQ(delivered, stored);
    EXPECT_EQ(stored.size(), std::string(Log(102).NAA_ID) == Key(2) ? 2u : 1u);
    EXPECT_TRUE(All<ecknaplo::MessageOutbox>(ecknaplo::kDbNumber, ecknaplo::REC_MessageOutbox,
                                             ecknaplo::KEY_MessageOutbox_MO_MS_ID)
                    .empty());
    std::vector<std::string> outbox, halves;
    for (const auto& e : fs::directory_iterator(live / "vod" / "out")) outbox.push_back(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(live / "floppy"))
      if (e.path().extension() == ".tmp" || e.path().extension() == ".~copy") halves.push_back(e.path().filename().string());
    EXPECT_EQ(outbox, std::vector<std::string>{});
    EXPECT_EQ(halves, std::vector<std::string>{});
    station_.reset();
  }

  // attempt(n) on the restored station for each n of the entry's range until it answers that
  // the settlement went through unhurt, each followed by the resend and the next settlement, and
  // again by the next settlement alone; then whether a follow-up started with a message waiting
  // as the range says, printed.
  void Sweep(const std::string& what, const std::function<bool(int)>& attempt) {
    const SettlementRange& range = GetParam();
    const int end = ectest::SweepPoints(range.points, [&](int n) {
      SCOPED_TRACE(what + " " + std::to_string(n));
      bool completed = false;
      for (const Then then : {Then::Resend, Then::NextSettlement}) {
        SCOPED_TRACE(then == Then::Resend ? "then the resend" : "then the next settlement");
        Restore();
        completed = attempt(n);
        if (HasFailure()) return false;
        ExpectEachMessageDeliveredOnce(then);
        if (HasFailure()) return false;
      }
      return completed;
    });
    if (HasFailure()) return;
    if (range.waits) {
      EXPECT_GT(waitedAtStart, 0) << "no follow-up started with a message waiting";
    }
    std::printf("%s %d to %d%s, then the resend or the next settlement: a message waiting at %d starts\n", what.c_str(),
                range.points.first, end ? end : range.points.end - 1,
                end ? " (the settlement went through unhurt at the last)" : "", waitedAtStart);
  }

  // The settlement ended as by a crash at each write in turn, each followed as Sweep does.
  void SweepCrashes() {
    Sweep("crash before write", [&](int n) {
      return !hosttest::CrashedAt(n, [&](int at) {
        StartAnew(live.string(), moduleFile);
        Settle(kDieselLog, [at] { hosttest::CrashBeforeWrite(at); });
      });
    });
  }
  // The disk failing (full) at each file write of the settlement in turn, each followed as Sweep
  // does.
  void SweepDiskFailures() {
    Sweep("disk failing at write", [&](int n) {
      const int status = hosttest::InChild([&] {
        StartAnew(live.string(), moduleFile);
        Settle(kDieselLog, [n] { hosttest::DiskFailsAtWrite(n); });
        if (!hosttest::DiskFailed()) _exit(hosttest::kNoFailure);
      });
      EXPECT_TRUE(status == 0 || status == hosttest::kNoFailure) << status;
      return status == hosttest::kNoFailure;
    });
  }

  const std::filesystem::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  std::string moduleFile;
  std::string otherDisk;  // the disk's folder when it lies on another file system
  int waitedAtStart = 0;  // follow-ups whose start found a message waiting for a medium
};

// The sweeps with the disk on another file system than the station: a message reaches it by a
// copy named when complete, and the outbox copy is deleted after it.
class SettlementSweepAcrossFileSystems : public SettlementSweep {
 protected:
  void SetUp() override {
    SettlementSweep::SetUp();
    namespace fs = std::filesystem;
    struct stat station {}, other {};
    ASSERT_EQ(stat(kept.c_str(), &station), 0);
    for (const char* candidate : {"/var/tmp", "/tmp", static_cast<const char*>(std::getenv("HOME"))}) {
      if (!candidate || stat(candidate, &other) != 0 || other.st_dev == station.st_dev) continue;
      std::string folder = std::string(candidate) + "/ecdll-disk-XXXXXX";
      if (!mkdtemp(folder.data())) continue;
      otherDisk = folder;
      break;
    }
    if (otherDisk.empty()) GTEST_SKIP() << "no second file system beside " << kept;
    fs::remove_all(kept / "floppy");
    fs::create_directory_symlink(otherDisk, kept / "floppy");
  }
  void TearDown() override {
    if (!otherDisk.empty()) std::filesystem::remove_all(otherDisk);
    SettlementSweep::TearDown();
  }
};

// Each sweep over ranges of its own.
using SettlementCrashes = SettlementSweep;
using SettlementDiskFailures = SettlementSweep;
using SettlementCrashesAcrossFileSystems = SettlementSweepAcrossFileSystems;
using SettlementDiskFailuresAcrossFileSystems = SettlementSweepAcrossFileSystems;

// The settlement ended as by a crash at each write in turn (its databases, its message into
// the outbox and onto the disk, its print), then the resend and the next settlement, or the
// next settlement alone.
TEST_P(SettlementCrashes, AfterACrashAtEachWriteEachMessageReachesTheDisksOnce) { SweepCrashes(); }

// The disk fails (full) at each file write of the settlement in turn, after its commit: the
// message into the outbox, onto the disk, the print. The settlement stands and the person is
// told; then the resend and the next settlement, or the next settlement alone.
TEST_P(SettlementDiskFailures, AfterADiskFailingAtEachWriteEachMessageReachesTheDisksOnce) { SweepDiskFailures(); }

// Both with the disk on another file system: interrupted between the copy onto the disk and
// the outbox delete, the outbox copy is replaced and removed by the next delivery.
TEST_P(SettlementCrashesAcrossFileSystems, AfterACrashAtEachWriteEachMessageReachesTheDisksOnce) { SweepCrashes(); }

TEST_P(SettlementDiskFailuresAcrossFileSystems, AfterADiskFailingAtEachWriteEachMessageReachesTheDisksOnce) {
  SweepDiskFailures();
}

// The ranges of the sweeps' points: a follow-up starts with a message waiting after an
// interruption between the commit and the message's delivery.
std::vector<SettlementRange> Ranges(std::initializer_list<int> bounds, std::initializer_list<bool> waits) {
  std::vector<SettlementRange> ranges;
  auto wait = waits.begin();
  for (const ectest::SweepRange& points : ectest::SweepRanges(bounds)) {
    if (wait == waits.end()) throw std::logic_error("a range without its waits");
    ranges.push_back({points, *wait++});
  }
  return ranges;
}
INSTANTIATE_TEST_SUITE_P(Writes, SettlementCrashes,
                         ::testing::ValuesIn(Ranges({1, 5, 11, 15, 19, 29}, {false, false, true, true, true})),
                         SettlementRangeName);
INSTANTIATE_TEST_SUITE_P(Writes, SettlementDiskFailures,
                         ::testing::ValuesIn(Ranges({1, 5, 9, 13, 21}, {false, false, true, true})), SettlementRangeName);
INSTANTIATE_TEST_SUITE_P(Writes, SettlementCrashesAcrossFileSystems,
                         ::testing::ValuesIn(Ranges({1, 5, 11, 15, 19, 29}, {false, false, true, true, true})),
                         SettlementRangeName);
INSTANTIATE_TEST_SUITE_P(Writes, SettlementDiskFailuresAcrossFileSystems,
                         ::testing::ValuesIn(Ranges({1, 5, 9, 13, 21}, {false, false, true, true})), SettlementRangeName);

}  // namespace
