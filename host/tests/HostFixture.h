// A demo station in a fresh folder and the module loaded from it, as a host would have them.
#pragma once

#include <algorithm>
#include <chrono>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "foundation/IniHandler.h"
#include "foundation/qo_z_stub.h"
#include "foundation/TextCoder.h"
#include "host/EcModule.h"
#include "host/Station.h"
#include "host/tests/ModuleCopy.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "schema/ECKMUSZER.h"
#include "schema/zovuzed.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/NoWaitInTransaction.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestText.h"

namespace hosttest {

// The record key of n: "00000000000000000000005" for 5.
inline std::string Key(int n) {
  std::string s = std::to_string(n);
  return std::string(23 - s.size(), '0') + s;
}

// The host's application window.
inline HWND HostWindow() {
  static char window;
  return &window;
}

class HostTest : public ::testing::Test {
 protected:
  // The control of that name on the frame shown on the host form; a failure when none.
  template <class T>
  static T* Named(TCustomForm& form, const char* name) {
    T* c = nullptr;
    for (int i = 0; i < form.ComponentCount() && !c; ++i) {
      auto* frame = dynamic_cast<TControl*>(form.Components(i));
      if (frame && frame->Visible()) c = dynamic_cast<T*>(frame->FindComponent(name));
    }
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // The host's customer 5002 and her car, known to the demo station with complete codes.
  static void DemoCustomer(HostClient& client, HostVehicle& vehicle) {
    client.hostId = 5002;
    std::snprintf(client.name, sizeof client.name, "%s", "Horváth Katalin");
    std::snprintf(vehicle.plate, sizeof vehicle.plate, "%s", "JKL-789");
    std::snprintf(vehicle.chassis, sizeof vehicle.chassis, "%s", "WVWZZZ1KZ9W000123");
    std::snprintf(vehicle.make, sizeof vehicle.make, "%s", "Volkswagen");
    vehicle.year = 2009;
  }
  void SetUp() override { station_ = std::make_unique<host::Station>(dir_.Linux("station")); }
  void TearDown() override {
    module_.reset();
    station_.reset();
  }

  // The module; pristine: a copy of the library of its own, so that no state of an earlier
  // load in this process (the last error text) is seen.
  host::EcModule& Module(bool pristine = false) {
    if (!module_) {
      std::string file = host::DefaultModuleFile();
      if (pristine) file = InstalledModuleCopy(host::DefaultModuleFile(), dir_.Linux("pristine"));
      module_ = std::make_unique<host::EcModule>(file);
    }
    return *module_;
  }
  int Init(HWND window = HostWindow()) { return Module().Init(station_->ConnectionHandle(), window); }
  // A host process of a crash test started anew: the station at folder opened, the module
  // loaded from moduleFile and started; a start that fails ends the process (status 2).
  void StartAnew(const std::string& folder, const std::string& moduleFile) {
    station_ = std::make_unique<host::Station>(folder);
    module_ = std::make_unique<host::EcModule>(moduleFile);
    if (Init() != 0) _exit(2);
  }
  QdbHandle Db() const { return station_->Connection(); }

  // Another workstation: a process of its own opens the station and runs work on its own
  // connection, then ends. work's answer (0 when done), 1 when the station does not open, -1
  // when the process does not end normally.
  int InAnotherWorkstation(const std::function<int(int own)>& work) {
    const std::string folder = station_->Folder();
    const pid_t pid = fork();
    if (pid == 0) {
      qordb::CloseServer();
      _exit(qordb::OpenServer(folder) == 0 ? work(qordb::Connect()) : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Another workstation's host program plays scenario (its text) on this station in a process
  // of its own. Its exit status (0: every step done, -1: it did not end normally); what it
  // printed into *output.
  int HostProgramElsewhere(const std::string& scenario, std::string* output) {
    dir_.Write("elsewhere.txt", scenario);
    const std::string command = std::string(ECDLL_HOST_FILE) + " " + station_->Folder() + " " +
                                dir_.Linux("elsewhere.txt") + " >" + dir_.Linux("elsewhere.out") + " 2>&1";
    const int status = std::system(command.c_str());
    if (output) *output = dir_.Read("elsewhere.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The version stamp row of the base database: its coded text, or none.
  std::optional<std::string> ReadStamp() {
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    void* buffer = &row;
    EXPECT_EQ(0, QdbDefineKey(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, zovuzed::KEY_Information_INF_ID));
    const int status = QdbFindRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer);
    if (status == 10002) return std::nullopt;
    EXPECT_EQ(0, status);
    return std::string(row.INF_DATA);
  }
  void WriteStamp(const std::string& plain) {
    zovuzed::Information row{};
    std::snprintf(row.INF_ID, sizeof row.INF_ID, "%s", "00000000000000000000001");
    std::snprintf(row.INF_DATA, sizeof row.INF_DATA, "%s", Coded(plain).c_str());
    void* buffer = &row;
    ASSERT_EQ(0, QdbNewRec(Db(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof row, &buffer));
  }
  // Every row of a record type, read through the host's connection.
  template <class T>
  std::vector<T> AllRows(int db, int recType) {
    int length = 0;
    void* list = nullptr;
    std::vector<T> rows;
    if (QdbGetAllRec(Db(), db, recType, &length, &list) == 0)
      for (int at = 0; at + static_cast<int>(sizeof(T)) <= length; at += sizeof(T)) {
        T row;
        std::memcpy(&row, static_cast<char*>(list) + at, sizeof row);
        rows.push_back(row);
      }
    QdbFreePtr(list);
    return rows;
  }
  // The archived data map of a certificate as the blob holds it (code page 1250): its header
  // row's blob, unpacked; "" when there is none.
  std::string ArchivedMap(const std::string& tanId) {
    for (const auto& h : AllRows<ECKMUSZER::XML_BLOB_HEADER>(ECKMUSZER::kDbNumber, ECKMUSZER::REC_XML_BLOB_HEADER)) {
      if (tanId != h.TAN_ID) continue;
      int length = 0;
      void* block = nullptr;
      if (QdbFindData(Db(), &length, &block, 1 << 24, h.XBH_BLOB_ADDR, ECKMUSZER::kDbNumber, 0) != 0) return "";
      qo_z_stub zip;
      unsigned unpacked = 0;
      zip.uncompress(&unpacked, static_cast<const unsigned char*>(block), length);
      QdbFreePtr(block);
      const std::unique_ptr<unsigned char[]> text(zip.buffer);
      return std::string(reinterpret_cast<const char*>(text.get()), strnlen(reinterpret_cast<const char*>(text.get()), unpacked));
    }
    return "";
  }
  static std::string Coded(const std::string& plain) { return xTextCoder(DefaultKeyPhrase).Encode(plain); }
  // Writes key of section "XML" into the station's settings file.
  void Setting(const char* key, const char* value) {
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(station_->Folder() + "/EcKulso.ini",
                                                           IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr));
    ini->Write("XML", key, value);
    ini->Save();
  }

  // The text of the one PDF file in the station's print folder, or of the file named; a
  // failure and "" when the folder does not hold exactly one, or not the one named.
  std::string PrintedText(const std::string& name = "") const {
    const std::vector<std::string> files = station_->PrintedFiles();
    if (!name.empty()) {
      EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
      return ectest::PdfText(station_->PrintFolder() + "/" + name);
    }
    EXPECT_EQ(1u, files.size());
    return files.size() == 1 ? ectest::PdfText(station_->PrintFolder() + "/" + files[0]) : std::string();
  }
  // The printed petrol certificate of the measurement-only job the tests and the demo play
  // holds the plate, the worksheet number, the kilometres and the typed values, factory and
  // measured, as the grid shows them.
  void ExpectPrintedJob(const std::string& plate, const std::string& worksheetNo, const std::string& km,
                        const std::string& file = "") const {
    const std::string text = PrintedText(file);
    for (const std::string& value : {plate, worksheetNo, km, std::string("085"), std::string("0850"),
                                     std::string("0,10-0,30"), std::string("0,20"), std::string("0050"),
                                     std::string("2000-3000"), std::string("2500"), std::string("0,970-1,030"),
                                     std::string("1,000")})
      EXPECT_NE(std::string::npos, text.find("\n" + value + "\n")) << value << " in\n" << text;
  }

  TempDir dir_;
  std::unique_ptr<host::Station> station_;
  std::unique_ptr<host::EcModule> module_;
  ectest::NoWaitInTransaction noWaitInTransaction_{[this] { return station_ ? station_->Connection() : 0; }};
};

// What a read (data 14) answers, and its text when it fails.
inline std::string Read(host::EcModule& m) {
  char* out = nullptr;
  int outLen = 0;
  const int status = m.GetData(14, &out, &outLen, "", 0);
  m.FreePtr(out);
  return status == 0 ? "0" : std::to_string(status) + " " + m.ErrText();
}
// What window 11 answers, and its text when it fails.
inline std::string Window(host::EcModule& m) {
  const int status = m.CallWin(11, nullptr, 0);
  return status == 0 ? "0" : std::to_string(status) + " " + m.ErrText();
}

// Run in a forked child: a read and window 11 on the parent's module, then the same after the
// child let the module go, closed the server and opened it afresh, and started the module on
// its own connection. With stopBeside, another thread of the child stops the module while its
// first fresh start runs (whichever comes first), and the module is started again after both.
inline std::string ChildsAnswers(host::EcModule& m, const std::string& folder, bool stopBeside = false) {
  TScriptedDriver quiet;  // a form or box is answered with its default
  const TUserDriverScope scope(quiet);
  std::string told = Read(m) + " | " + Window(m) + " | ";
  if (!stopBeside) m.Destroy();
  qordb::CloseServer();
  const int opened = qordb::OpenServer(folder);
  if (opened != 0) return told + "open " + std::to_string(opened);
  void* const connection = reinterpret_cast<void*>(static_cast<intptr_t>(qordb::Connect()));
  if (stopBeside) {
    std::atomic<bool> ready{false};
    std::thread stopper([&] {
      ready = true;
      ready.notify_all();
      m.Destroy();
    });
    ready.wait(false);
    m.Init(connection, HostWindow());
    stopper.join();
  }
  const int status = m.Init(connection, HostWindow());
  return told + std::to_string(status) + " " + Read(m) + " " + Window(m);
}
inline const std::string kChildsAnswers = "10015 Hibás kapcsolat! | 10015 Hibás kapcsolat! | 0 0 0";
// ChildsAnswers of a child forked while its parent held a transaction: it cannot open the
// server again (the server's contract), after the same answers.
inline const std::string kUnderParentsTransaction = "10015 Hibás kapcsolat! | 10015 Hibás kapcsolat! | open 10006";
// Whether ChildsAnswers tell a fresh start, or the server's refusal under the parent's
// transaction, or that another thread of the parent was inside a library whose locks stay held
// in the child (every call answers 10080 with the library named and what to do, at once).
inline bool StartedAnewOrToldWhy(const std::string& answers) {
  const std::string held =
      "10080 A folyamat exec nélküli fork-kal indult, miközben a szülő egy másik szála ebben járt: ";
  const auto endsWith = [&answers](const std::string& end) {
    return answers.size() >= end.size() && answers.compare(answers.size() - end.size(), end.size(), end) == 0;
  };
  return answers == kChildsAnswers || answers == kUnderParentsTransaction ||
         (answers.rfind(held, 0) == 0 && (endsWith("vagy indítson benne új programot (exec).") || endsWith("| open 10006")));
}

// A working thread's rounds, which the forking thread can hold between two rounds: a moment
// when nothing of that thread's is inside the module or a library.
class BetweenRounds {
 public:
  // The working thread, before each round: stands while held.
  void Pass() {
    if (!hold_.load()) return;
    standing_ = true;
    standing_.notify_all();
    hold_.wait(true);
    standing_ = false;
  }
  // The working thread, once its rounds have ended.
  void Ended() {
    standing_ = true;
    standing_.notify_all();
  }
  // Runs f while the working thread stands between rounds (or has ended); f's result. Once a
  // test.
  template <class F>
  auto WhileStanding(F f) {
    hold_ = true;
    standing_.wait(false);
    auto result = f();
    hold_ = false;
    hold_.notify_all();
    return result;
  }

 private:
  std::atomic<bool> hold_{false}, standing_{false};
};

// Children forked one after another at moments spread over up to `spread` spins of the forking
// thread (while another thread of the host works its rounds), each playing ChildsAnswers within
// its time limit: each starts anew or is told why it may not. Then one more, forked while that
// thread stands between two rounds, starts anew: what it answers.
inline std::string ForkedChildrenStartAnewOrAreToldWhy(host::EcModule& m, const std::string& folder, int children,
                                                       unsigned spread, BetweenRounds& rounds) {
  std::minstd_rand random(20261215);
  const auto child = [&] { return ectest::InForkedChild([&] { return ChildsAnswers(m, folder); }, std::chrono::seconds(120)); };
  for (int n = 0; n < children; ++n) {
    std::atomic<unsigned> spin{static_cast<unsigned>(random() % spread)};
    while (spin.fetch_sub(1, std::memory_order_relaxed) > 0) {
    }
    const std::string answers = child();
    EXPECT_TRUE(StartedAnewOrToldWhy(answers)) << "fork " << n << ": " << answers;
  }
  return rounds.WhileStanding(child);
}

// A type of the host's own, thrown by a callback of its.
struct HostRefusal {
  int code;
};
// Each kind of exception a callback of the host's may throw, and what the station's log says of it.
struct ThrownKind {
  const char* name;
  void (*raise)();
  const char* logged;
};
inline const ThrownKind kThrownKinds[] = {
    {"std::runtime_error", [] { throw std::runtime_error("host says no"); }, "visszahívása kivételt dobott: host says no"},
    {"int", [] { throw 7; }, "visszahívása kivételt dobott."},
    {"a host type", [] { throw HostRefusal{7}; }, "visszahívása kivételt dobott."},
};

// The station's log "EcDll.log" in folder as it stands.
inline std::string StationLog(const std::string& folder) {
  std::ifstream in(folder + "/EcDll.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hosttest
