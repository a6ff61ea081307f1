// A job window end to end: the host hands over its customer 5001 with a petrol car of
// class 6 (complete environmental data) and a job record on worksheet 4711 (the host's
// worksheet 12), with factory idle speed 700-900; the host's save callback answers
// `answer` and keeps what it was given.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HostRecords.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/User.h"
#include "schema/ECKMUSZER.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"

namespace hosttest {

using namespace ecknaplo;

class JobTest : public HostTest {
 protected:
  // The station as the module's start finds it (its settings file, say).
  virtual void Configure() {}
  void SetUp() override {
    HostTest::SetUp();
    Configure();
    OwnModule();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
    ASSERT_EQ(Module().SetSavePtr(this, &OnSave), 0);
    std::snprintf(client.name, sizeof client.name, "%s", "Kiss Péter");
    client.hostId = 5001;
    std::snprintf(vehicle.plate, sizeof vehicle.plate, "%s", "ABC-123");
    std::snprintf(vehicle.chassis, sizeof vehicle.chassis, "%s", "TMBAA41Z0820001");
    std::snprintf(vehicle.engineNo, sizeof vehicle.engineNo, "%s", "BSE123456");
    std::snprintf(vehicle.make, sizeof vehicle.make, "%s", "Skoda");
    vehicle.year = 2008;
    vehicle.firstRegistration = 20080415;
    ASSERT_EQ(Module().SetData(0, &header, sizeof header), 0) << Module().ErrText();
    CompleteVehicle();
    values.low4 = 700;
    values.high8 = 900;
    job.header = &header;
    job.headerLength = sizeof header;
    job.values = &values;
    job.valuesLength = sizeof values;
    job.worksheetId = 12;
    job.worksheetNo = 4711;
    job.odometer = 123456;
  }

  // The vehicle data window would give the vehicle its codes: a petrol car of class 6.
  void CompleteVehicle() {
    Gepjarmu v{};
    std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", "ABC-123");
    void* p = &v;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
    const std::pair<char*, int> codes[] = {{v.MKK_ID, 7}, {v.GJF_ID, 1}, {v.HA_ID, 1}, {v.SZH_ID, 1},
                                           {v.KVO_ID, 6}, {v.BES_ID, 5}};
    for (const auto& [field, n] : codes) std::snprintf(field, 24, "%s", Key(n).c_str());
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
  }

  template <class T>
  std::vector<T> Rows(int recType, int db = kDbNumber) {
    int length = 0;
    void* list = nullptr;
    const int st = QdbGetAllRec(Db(), db, recType, &length, &list);
    std::vector<T> rows;
    if (st == 0)
      for (int at = 0; at + static_cast<int>(sizeof(T)) <= length; at += sizeof(T)) {
        T row;
        std::memcpy(&row, static_cast<char*>(list) + at, sizeof row);
        rows.push_back(row);
      }
    QdbFreePtr(list);
    return rows;
  }

  // The sheet's item in the issuable store, read on the connection: 0, the find's status, or -1
  // when the key cannot be set.
  static int FindSheetItem(int connection, const char* sheetNo, ECKRAKT::KESZLET_LEIRO* item) {
    std::snprintf(item->CIK_ID, sizeof item->CIK_ID, "%s", Key(sheetNo[0] == 'B' ? 1 : 2).c_str());
    std::snprintf(item->RAK_ID, sizeof item->RAK_ID, "%s", Key(4).c_str());
    std::snprintf(item->KEL_EGYAZON, sizeof item->KEL_EGYAZON, "%s", sheetNo);
    void* p = item;
    const int db = ECKRAKT::kDbNumber, rec = ECKRAKT::REC_KESZLET_LEIRO;
    if (QdbDefineKey(connection, db, rec, ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON) != 0) return -1;
    return QdbFindRec(connection, db, rec, sizeof *item, &p);
  }

  // The save found the held sheet B2600001 used elsewhere: it told so in one box and the next
  // click was offered B2600002.
  void ExpectToldUsedAndNextOffered(const AnsiString& sheet, const std::vector<AnsiString>& afterClicks) {
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(sheet, "B2600001");
    ASSERT_EQ(afterClicks.size(), 2u);
    EXPECT_EQ(afterClicks[0], "B2600002");
    const std::vector<TDriverRecord> boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Felhasznált igazolólap!");
  }

  // Another workstation issues the sheet and commits, in a process of its own: the sheet's
  // item in the issuable store is left with nothing, as a stock issue leaves it. 0 when done.
  int IssueElsewhere(const char* sheetNo) {
    return InAnotherWorkstation([&](int own) {
      ECKRAKT::KESZLET_LEIRO item{};
      if (const int st = FindSheetItem(own, sheetNo, &item)) return st < 0 ? 2 : 3;
      item.KEL_MENNYI = 0;
      void* p = &item;
      return QdbModRec(own, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, sizeof item, &p) != 0 ? 4 : 0;
    });
  }

  // Another workstation settles the demo petrol log B1401231000126 and commits, in a process of
  // its own: its sheets B2600001 to B2600005 leave the issuable store and the log is settled.
  void SettlePetrolLogElsewhere() {
    for (const char* sheetNo : {"B2600001", "B2600002", "B2600003", "B2600004", "B2600005"})
      EXPECT_EQ(IssueElsewhere(sheetNo), 0);
    EXPECT_EQ(InAnotherWorkstation([](int own) {
                Naplo log{};
                std::snprintf(log.NAP_SZAM, sizeof log.NAP_SZAM, "%s", "B1401231000126");
                void* p = &log;
                if (QdbDefineKey(own, kDbNumber, REC_Naplo, KEY_Naplo_NAP_SZAM) != 0) return 2;
                if (QdbFindRec(own, kDbNumber, REC_Naplo, sizeof log, &p) != 0) return 3;
                std::snprintf(log.NAA_ID, sizeof log.NAA_ID, "%s", Key(2).c_str());
                return QdbModRec(own, kDbNumber, REC_Naplo, sizeof log, &p) != 0 ? 4 : 0;
              }),
              0);
  }

  // Another workstation waits for a sheet as Retry in the "Foglalt igazolólap!" box does, in a
  // process of its own: it tries the lock of the sheet's certificate row (TAN_ID number tan)
  // until it holds it, reads the sheet's item in the issuable store, as the reservation does
  // once it holds the lock, and then says so.
  class SheetWaiter {
   public:
    SheetWaiter(const std::string& folder, int tan, const char* sheetNo) {
      int fds[2], tried[2];
      if (pipe(fds) != 0) return;
      if (pipe2(tried, O_NONBLOCK) != 0) return;
      pid_ = fork();
      if (pid_ == 0) {
        close(fds[0]);
        close(tried[0]);
        qordb::CloseServer();
        if (qordb::OpenServer(folder) != 0) _exit(1);
        const int own = qordb::Connect();
        const char ready = 1;
        if (write(fds[1], &ready, 1) != 1) _exit(1);
        for (int tries = 0; tries < 15000; ++tries) {
          if (QdbLockRecord(own, kDbNumber, REC_Tanusitvany, tan) == 0) {
            const double left = Read(own, sheetNo);
            const char free = left > 0 ? 3 : left == 0 ? 0 : 4;
            _exit(write(fds[1], &free, 1) == 1 ? free : 1);
          }
          (void)!write(tried[1], "t", 1);  // each try that failed
          usleep(2000);
        }
        _exit(2);
      }
      close(fds[1]);
      close(tried[1]);
      locked_ = fds[0];
      tried_ = tried[0];
      // Trying the lock before the constructor returns.
      char ready = 0;
      if (!Locked(120000) || read(locked_, &ready, 1) != 1) ADD_FAILURE() << "the waiting workstation did not start";
    }
    ~SheetWaiter() {
      if (locked_ >= 0) close(locked_);
      if (tried_ >= 0) close(tried_);
      Result();
    }
    // Whether it took the lock and read the sheet within ms.
    bool Locked(int ms) {
      pollfd p{locked_, POLLIN, 0};
      return locked_ >= 0 && poll(&p, 1, ms) == 1;
    }
    // Whether it takes the lock while the caller waits: waits until it has taken the lock and
    // read the sheet, or until a try of its that began after this call failed (the second
    // failed try told after it), or it ended.
    bool TakesItNow() {
      char told[64];
      while (read(tried_, told, sizeof told) > 0) {
      }
      for (int failed = 0; failed < 2;) {
        pollfd p[2] = {{locked_, POLLIN, 0}, {tried_, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        if (p[0].revents != 0) return (p[0].revents & POLLIN) != 0;
        const ssize_t n = read(tried_, told, 1);
        if (n == 0) return false;
        failed += n == 1;
      }
      return false;
    }
    // 0 it read the sheet used, 3 free, 4 could not read it, 2 the lock never came (30 s), -1 it
    // did not end normally.
    int Result() {
      if (pid_ > 0) {
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
        result_ = ended ? WEXITSTATUS(status) : -1;
        pid_ = 0;
      }
      return result_;
    }
    // The quantity of the sheet's item in the issuable store (-1 when it cannot be read).
    static double Read(int connection, const char* sheetNo) {
      ECKRAKT::KESZLET_LEIRO item{};
      return FindSheetItem(connection, sheetNo, &item) == 0 ? item.KEL_MENNYI : -1;
    }

   private:
    pid_t pid_ = -1;
    int locked_ = -1, tried_ = -1;
    int result_ = -1;
  };
  // Another workstation holding a sheet's certificate row (TAN_ID number tan), in a process of its
  // own, until told: 'i' issues the sheet (its item left with nothing, committed) and then lets
  // the lock go, 'r' lets it go unused; or it is killed, as a crash ends it.
  class SheetHolder {
   public:
    SheetHolder(const std::string& folder, int tan, const char* sheetNo) {
      int toChild[2], fromChild[2];
      if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
      std::fflush(nullptr);
      pid_ = fork();
      if (pid_ == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        qordb::CloseServer();
        if (qordb::OpenServer(folder) != 0) _exit(1);
        const int own = qordb::Connect();
        char c = QdbLockRecord(own, kDbNumber, REC_Tanusitvany, tan) == 0 ? 0 : 2;
        if (write(fromChild[1], &c, 1) != 1 || c != 0) _exit(2);
        while (read(toChild[0], &c, 1) == 1) {
          ECKRAKT::KESZLET_LEIRO item{};
          int st = 0;
          if (c == 'i' && (st = FindSheetItem(own, sheetNo, &item)) == 0) {
            item.KEL_MENNYI = 0;
            void* p = &item;
            st = QdbModRec(own, ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, sizeof item, &p);
          }
          if (st == 0) st = QdbUnlockRecord(own, kDbNumber, REC_Tanusitvany, tan);
          const char done = st == 0 ? 0 : 3;
          if (write(fromChild[1], &done, 1) != 1) _exit(1);
        }
        _exit(0);
      }
      close(toChild[0]);
      close(fromChild[1]);
      tell_ = toChild[1];
      heard_ = fromChild[0];
      char held = -1;
      if (read(heard_, &held, 1) != 1 || held != 0) ADD_FAILURE() << "the holding workstation did not hold the sheet";
    }
    ~SheetHolder() {
      if (tell_ >= 0) close(tell_);
      if (heard_ >= 0) close(heard_);
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // 'i' or 'r' done: true when it was; 'k' kills the process.
    bool Tell(char what) {
      if (what == 'k') {
        const bool killed = kill(pid_, SIGKILL) == 0 && waitpid(pid_, nullptr, 0) == pid_;
        pid_ = -1;
        return killed;
      }
      char done = -1;
      return write(tell_, &what, 1) == 1 && read(heard_, &done, 1) == 1 && done == 0;
    }

   private:
    pid_t pid_ = -1;
    int tell_ = -1, heard_ = -1;
  };
  // The next commit's writes wait until waiter holds the sheet's lock and has read the sheet,
  // or has tried the lock in vain since they began: a lock handed on before the commit is taken
  // there, while the commit is not yet visible. The databases of a commit write side by side:
  // each waits for the same pause.
  void PauseCommitFor(SheetWaiter& waiter) {
    struct Pause {
      std::mutex mutex;
      bool over = false;
    };
    qordb::SetFileWriteHook([&waiter, pause = std::make_shared<Pause>()](const char* what) {
      if (std::string(what) != "write") return;
      const std::lock_guard lock(pause->mutex);
      if (!pause->over) waiter.TakesItNow();
      pause->over = true;
    });
  }

  // Another workstation's host program replaces a lost sheet of the host's customer 5002 on
  // window 7 from sheet of log, which it picks after Cancel in the box that names the first
  // free sheet held elsewhere (heldFirst), then saves and prints. Its exit status (0 when every
  // step was done and the window answered 0); what it printed into *output.
  int ReplaceSheetElsewhere(const char* log, const char* sheet, bool heldFirst, std::string* output) {
    // The scenario is UTF-8; the narrow literals here are code page 1250.
    const auto Utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    std::string scenario =
        "init\nexpect 0\ncallbacks\nexpect 0\n"
        "record client\n  i32 5002\n  text 81 " + Utf8(u8"Horváth Katalin") + "\n  ptr -\n  ptr -\n"
        "record vehicle\n  text 8 JKL-789\n  text 31 WVWZZZ1KZ9W000123\n  text 31 CAX123456\n  text 16 Volkswagen\n"
        "  text 31 Golf\n  text 31 1.4 TSI\n  text 31 CAXA\n  i32 2009\n  i32 20090610\n"
        "record customer\n  ptr client\n  ptr vehicle\n"
        "setdata 0 @customer\nexpect 0\n"
        "record values\n  zero 264\n"
        "record job\n  ptr customer\n  ptr values\n  ptr -\n  i32 15\n  i32 4714\n  i32 0\n  u8 0\n  u8 0\n"
        "  i16 0\n  i32 98800\n  u8 0\n  u8 0\n";
    if (heldFirst) scenario += "answer cancel\n";
    scenario += "modal TfrmEcMain\n  type meRegIglSzam 121234567\n  pick cbNaplo " + std::string(log) + "\n";
    if (heldFirst) scenario += "  pick cbIgazololapSzam " + std::string(sheet) + "\n";
    scenario +=
        "  modal TfrmDolgozoKereses\n    type eFilter " + Utf8(u8"Szabó") + "\n    click bOk\n  click BitBtn1\n"
        "  pick cbPotlasOka Elveszett\n  clear dtErvenyesseg\n  type dtErvenyesseg 20281201\n";
    for (const char* cell : {"1 1 080", "2 1 085", "1 4 07000900", "2 4 0850", "1 5 010030", "2 5 020", "1 6 0100",
                             "2 6 0050", "1 7 20003000", "2 7 2500", "1 8 030", "2 8 020", "1 9 09701030", "2 9 1000"})
      scenario += "  cell sgTechnikaiAdatok " + std::string(cell) + "\n";
    scenario +=
        "  modal TfrmQorPreview\n    click tbPrint\n  modal TfrmQorPreview\n    click tbPrint\n  click bibMent\n"
        "window 7 @job\nexpect 0\n";
    return HostProgramElsewhere(scenario, output);
  }

  // No sticker of either colour is left in the issuable store.
  void StickersRunOut() {
    const int db = ECKRAKT::kDbNumber;
    for (ECKRAKT::KESZLET k : Rows<ECKRAKT::KESZLET>(ECKRAKT::REC_KESZLET, db)) {
      if (std::string(k.CIK_ID) != Key(3) && std::string(k.CIK_ID) != Key(4)) continue;
      k.KESZ_MENNYISEG = 0;
      void* p = &k;
      ASSERT_EQ(QdbDefineKey(Db(), db, ECKRAKT::REC_KESZLET, ECKRAKT::KEY_KESZLET_KESZ_ID), 0);
      ASSERT_EQ(QdbModRec(Db(), db, ECKRAKT::REC_KESZLET, sizeof k, &p), 0);
    }
  }

  // The vehicle handed over gets another fuel, with the mixture formation and classification
  // a diesel engine has (the validity rules know them).
  void SetFuel(int fuel) {
    Gepjarmu v{};
    std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", "ABC-123");
    void* p = &v;
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM), 0);
    ASSERT_EQ(QdbFindRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
    const bool diesel = fuel == 2 || fuel == 6;  // the seed's fuels of diesel engines
    std::snprintf(v.HA_ID, sizeof v.HA_ID, "%s", Key(fuel).c_str());
    std::snprintf(v.MKK_ID, sizeof v.MKK_ID, "%s", Key(diesel ? 16 : 7).c_str());
    std::snprintf(v.BES_ID, sizeof v.BES_ID, "%s", Key(diesel ? 2 : 5).c_str());
    ASSERT_EQ(QdbDefineKey(Db(), kDbNumber, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID), 0);
    ASSERT_EQ(QdbModRec(Db(), kDbNumber, REC_Gepjarmu, sizeof v, &p), 0);
  }

  // A named value as the archived map holds it.
  static bool Archived(const std::string& map, const std::string& name, const std::string& value) {
    return map.find("..>" + name + " = " + value + "\r\n") != std::string::npos;
  }
  // The fields of a record the authority's server received: number -> text (code page 1250,
  // with the markup's escapes).
  static std::map<int, std::string> PostedFields(const std::string& body) {
    std::map<int, std::string> fields;
    for (size_t at = body.find("<m n=\""); at != std::string::npos; at = body.find("<m n=\"", at + 1)) {
      const size_t number = at + 6, close = body.find("\">", number), end = body.find("</m>", close);
      if (close == std::string::npos || end == std::string::npos) break;
      fields[std::atoi(body.substr(number, close - number).c_str())] = body.substr(close + 2, end - close - 2);
    }
    return fields;
  }

  // Each job test loads a copy of the module of its own, with the libraries it loads by
  // name: a module that has laid out a report stays loaded in the process, and its printer
  // keeps the print folder of the first station it printed for.
  void OwnModule() {
    const std::filesystem::path folder = dir_.Linux("module");
    const std::filesystem::path built = std::filesystem::path(host::DefaultModuleFile()).parent_path();
    InstalledModuleCopy(host::DefaultModuleFile(), folder);
    // The libraries it loads by name are the build's, loaded first by path.
    for (const char* file : {"libduvuderedizo.so", "libxml_exchange.so", "libedi2rdm.so"})
      if (void* library = dlopen((built / file).c_str(), RTLD_NOW)) libraries_.push_back(library);
    module_ = std::make_unique<host::EcModule>((folder / "libEcDll.so").string());
  }
  void TearDown() override {
    qordb::SetFileWriteHook(nullptr);
    HostTest::TearDown();
    for (void* library : libraries_) dlclose(library);
  }

  // The petrol car's values as a person types them into the grid (rows 1 to 9).
  static void TypePetrolValues(TStringGrid* grid) {
    const struct {
      int col, row;
      const char* keys;
    } cells[] = {{1, 1, "080"}, {3, 1, "085"}, {3, 4, "0850"}, {1, 5, "010030"}, {3, 5, "020"},
                 {1, 6, "0100"}, {3, 6, "0050"}, {1, 7, "20003000"}, {3, 7, "2500"}, {1, 8, "030"},
                 {3, 8, "020"}, {1, 9, "09701030"}, {3, 9, "1000"}};
    for (const auto& c : cells) TUser::EditCell(grid, c.col, c.row, c.keys);
  }
  // Every subjective check double-clicked once: passed.
  static void PassAllChecks(TListView* checks) {
    for (int i = 0; i < checks->Items().Count(); ++i) {
      TUser::Select(checks, i);
      TUser::DblClick(checks);
    }
  }

  // The clerk's and the certifier's pickers, each closed on its first row.
  void TakeFirstStaff() {
    for (int staff = 0; staff < 2; ++staff)
      driver.Modal("TfrmDolgozoKereses", [](TCustomForm& form) {
        TUser::Click(static_cast<TControl*>(form.FindComponent("bOk")));
      });
  }
  // The next count information windows, each closed with OK; their texts, trimmed, into told.
  void CloseInfoWindows(size_t count, std::vector<std::string>& told) {
    for (size_t i = 0; i < count; ++i)
      driver.Modal("TfrmInfoWin", [&told](TCustomForm& form) {
        told.push_back(Trim(static_cast<TControl*>(form.FindComponent("Text"))->Text()));
        TUser::Click(static_cast<TControl*>(form.FindComponent("bbOk")));
      });
  }
  // Another workstation (the connection returned) holds B2600001's certificate row; when the
  // clerk is asked "Foglalt igazolólap!", meanwhile runs with it and Retry is answered.
  int HoldFirstSheetElsewhere(std::function<void(int other)> meanwhile) {
    const int other = qordb::Connect();
    EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001), 0);
    driver.Answer(IDRETRY);
    driver.OnRecord = [other, meanwhile](const TDriverRecord& r) {
      if (r.caption == "Foglalt igazolólap!") meanwhile(other);
    };
    return other;
  }
  // The next count previews, each printed.
  void PrintPreviews(int count) {
    for (int preview = 0; preview < count; ++preview)
      driver.Modal("TfrmQorPreview", [](TCustomForm& form) {
        TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
      });
  }

  // What another workstation told when it started on the station and read the job's worksheet
  // link (EcGetData 15) and a certifier's worksheets (14).
  struct ReadElsewhere {
    int init = -1, link = -1, listed = -1;
    int qualified = -1;  // the link's qualified flag; -1: no link
    // Started, read the worksheet's link and listed the certifier's worksheets, each without
    // waiting for another's transaction: the callers hold it until these are told, so a call
    // that waited for it would be refused at the busy timeout, not answered late. Qualified as
    // the link that stood (-1: none).
    void ExpectToldAtOnce(int expectQualified) const {
      EXPECT_EQ(init, 0);
      EXPECT_EQ(link, 0);
      EXPECT_EQ(qualified, expectQualified) << "the link that stood, not a killed save's";
      EXPECT_EQ(listed, 0);
    }
  };
  // Forks that workstation now, a process of its own (the module loaded from moduleFile); it
  // starts once Tell is called (after enter, which may put it in a space of its own: false when
  // it cannot) and Told gives what it told. Forked while no transaction is open.
  class Elsewhere {
   public:
    Elsewhere(JobTest& test, const std::string& folder, const std::string& moduleFile,
              const std::function<bool()>& enter = nullptr) {
      if (pipe(go_) != 0 || pipe(told_) != 0) ADD_FAILURE() << "no pipe";
      std::fflush(nullptr);
      pid_ = fork();
      if (pid_ == 0) {
        close(go_[1]);
        close(told_[0]);
        char c = 0;
        if (read(go_[0], &c, 1) != 1) _exit(5);
        if (enter && !enter()) _exit(9);
        const ReadElsewhere seen = test.ReadHere(folder, moduleFile);
        _exit(write(told_[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen) ? 0 : 6);
      }
      close(go_[0]);
      close(told_[1]);
    }
    ~Elsewhere() {
      close(go_[1]);
      close(told_[0]);
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Elsewhere(const Elsewhere&) = delete;
    Elsewhere& operator=(const Elsewhere&) = delete;
    void Tell() { EXPECT_EQ(write(go_[1], "g", 1), 1); }
    ReadElsewhere Told() {
      ReadElsewhere seen;
      EXPECT_EQ(read(told_[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen)) << "the workstation told nothing";
      return seen;
    }

   private:
    int go_[2] = {-1, -1}, told_[2] = {-1, -1};
    pid_t pid_ = -1;
  };
  // The reads of ReadElsewhere made by this process, a host started anew on the station.
  ReadElsewhere ReadHere(std::string folder, const std::string& moduleFile) {
    ReadElsewhere seen;
    module_.reset();
    station_.reset();
    station_ = std::make_unique<host::Station>(folder);
    module_ = std::make_unique<host::EcModule>(moduleFile);
    seen.init = Init();
    char* out = nullptr;
    int outLen = 0;
    seen.link = Module().GetData(15, &out, &outLen, reinterpret_cast<const char*>(&job), sizeof job);
    if (seen.link == 0 && out && outLen == static_cast<int>(sizeof(HostJobRecord)))
      seen.qualified = reinterpret_cast<const HostJobRecord*>(out)->qualified;
    Module().FreePtr(out);
    out = nullptr;
    seen.listed = Module().GetData(14, &out, &outLen, "", 0);
    Module().FreePtr(out);
    return seen;
  }

  static int OnSave(int kind, void* ctx, void* record, int length, int, int) {
    auto* self = static_cast<JobTest*>(ctx);
    self->saves.push_back(kind);
    if (kind == 0 && length == static_cast<int>(sizeof(HostJobRecord)))
      self->saved = *static_cast<HostJobRecord*>(record);
    if (kind == 0 && self->answering) self->answering();
    return self->answer;
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  HostClient client{};
  HostVehicle vehicle{};
  HostClientVehicleHeader header{&client, sizeof client, &vehicle, sizeof vehicle};
  HostMeasurementValues values{};
  HostJobRecord job{};
  HostJobRecord saved{};
  std::vector<int> saves;
  int answer = 0;
  std::function<void()> answering;  // runs in the host's job save, just before it answers
  AnsiString shown;
  std::vector<void*> libraries_;
};

}  // namespace hosttest
