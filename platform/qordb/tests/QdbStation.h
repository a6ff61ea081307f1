// The station the database server's tests work on: three test databases in a folder of the test's
// own, other workstations on it (child processes), and the saves and reads the tests of the folds
// and of the commits make there.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/QDBTEST.h"
#include "schema/QDBTEST2.h"
#include "schema/SYSDB.h"

namespace qdbstation {

using K = QDBTEST::Kinds;
constexpr int kDb = QDBTEST::kDbNumber;
constexpr int kT = QDBTEST::REC_Kinds;
constexpr int kSys = SYSDB::kDbNumber;

inline std::string TempFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          ("qordb_" + std::string(info->name()) + "_" + std::to_string(getpid())))
      .string();
}

inline K Rec(const char* id) {
  K k{};
  std::memcpy(k.K_ID, id, std::min(std::strlen(id), sizeof k.K_ID - 1));
  return k;
}

// Another workstation on folder: a child process that opens the server there as a workstation
// does and ends with what body answers (1 when it cannot open it); it ends with this process.
// Its pid.
inline pid_t Workstation(const std::string& folder, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    qordb::CloseServer();
    _exit(qordb::OpenServer(folder) != 0 ? 1 : body());
  }
  return pid;
}

// Another workstation on folder whose body, given the write end of ready and the read end of
// held, writes a byte into ready once it stands where the test wants it, and may wait for a byte
// on held. Returns once that byte came: its pid, or -1; *release is this process's end of held.
inline pid_t WorkstationReady(const std::string& folder, const std::function<int(int, int)>& body, int* release) {
  int held[2], ready[2];
  if (pipe(held) != 0 || pipe(ready) != 0) return -1;
  const pid_t pid = Workstation(folder, [&] {
    close(held[1]);
    close(ready[0]);
    return body(ready[1], held[0]);
  });
  close(held[0]);
  close(ready[1]);
  char token = 0;
  const bool there = pid > 0 && read(ready[0], &token, 1) == 1;
  close(ready[0]);
  *release = held[1];
  return there ? pid : -1;
}

// The exit status of child pid, or -1 when it did not end by itself.
inline int Ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The size of a database's write-ahead log (0 when there is none).
inline uintmax_t LogSize(const std::string& folder, const char* file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(folder + "/" + file + "-wal", error);
  return error ? 0 : size;
}

// Whether a database's log is folded back: its index ("-shm") tells every frame in the file (so
// too where it has none). Read by a child process: a descriptor this one closed on the index would
// let go of its SQLite's locks there.
inline bool LogFolded(const std::string& folder, const char* file) {
  const std::string index = folder + "/" + file + "-shm";
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    // The index's header: the log's frames at 16, those in the file at 96.
    uint32_t frames[2] = {0, 0};
    const int fd = open(index.c_str(), O_RDONLY | O_CLOEXEC);
    const bool got = fd < 0 || (pread(fd, &frames[0], 4, 16) == 4 && pread(fd, &frames[1], 4, 96) == 4);
    const char folded = got && frames[0] == frames[1] ? 'y' : 'n';
    _exit(write(out[1], &folded, 1) == 1 ? 0 : 1);
  }
  close(out[1]);
  char folded = 'n';
  const bool told = child > 0 && read(out[0], &folded, 1) == 1;
  close(out[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return told && folded == 'y';
}

// A save over three databases with a file blob of bytes bytes in SYSDB; EndTransaction's answer.
inline int BigSave(int handle, int tag, size_t bytes) {
  if (int st = QdbBeginTransaction(handle, "", 0, nullptr)) return st;
  std::vector<char> data(bytes, static_cast<char>(tag));
  void* p = data.data();
  int number = 0;
  K k = Rec(std::to_string(tag).c_str());
  k.K_I = tag;
  void* kp = &k;
  QDBTEST2::Mark m{tag, 1};
  void* mp = &m;
  int st = QdbWriteData(handle, static_cast<int>(bytes), &p, &number, kSys, 1);
  if (st == 0) st = QdbNewRec(handle, kDb, kT, sizeof k, &kp);
  if (st == 0) st = QdbNewRec(handle, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, sizeof m, &mp);
  if (st != 0) {
    QdbEndTransaction(handle, 0);
    return st;
  }
  return QdbEndTransaction(handle, 1);
}

// BigSave, and the fold it left due made (this process makes one past the gate's size aside,
// after the call has returned): what BigSave answered.
inline int FoldedSave(int handle, int tag, size_t bytes) {
  const int st = BigSave(handle, tag, bytes);
  qordb::WaitForFolds();
  return st;
}

// In one read snapshot: the tags of the records and of the marks, which every save writes
// together; false when a list cannot be read (an empty one answers 10002).
inline bool ReadTags(int handle, std::set<int>* records, std::set<int>* marks) {
  int len = 0;
  void* list = nullptr;
  int st = QdbGetAllRec(handle, kDb, kT, &len, &list);
  if (st != 0 && st != 10002) return false;
  for (int at = 0; at + static_cast<int>(sizeof(K)) <= len; at += sizeof(K))
    records->insert(reinterpret_cast<K*>(static_cast<char*>(list) + at)->K_I);
  QdbFreePtr(list);
  list = nullptr;
  len = 0;
  st = QdbGetAllRec(handle, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, &len, &list);
  if (st != 0 && st != 10002) return false;
  for (int at = 0; at + static_cast<int>(sizeof(QDBTEST2::Mark)) <= len; at += sizeof(QDBTEST2::Mark))
    marks->insert(reinterpret_cast<QDBTEST2::Mark*>(static_cast<char*>(list) + at)->M_TXN);
  QdbFreePtr(list);
  return true;
}

constexpr size_t kMegabyte = size_t{1} << 20;

// A workstation on folder whose read snapshot holds an older state of the files, from before this
// call returns until a byte is written into *release (this process's end of a pipe, which it
// closes); it reads its moment again then, and ends 0 when it stayed whole. Its pid, or -1.
inline pid_t HeldRead(const std::string& folder, int* release) {
  return WorkstationReady(
      folder,
      [](int ready, int held) {
        const int own = qordb::Connect();
        std::set<int> records, marks, again, marksAgain;
        char token = 0;
        if (QdbReadSnapshot(own, 1) != 0 || !ReadTags(own, &records, &marks) || write(ready, "r", 1) != 1) return 2;
        if (read(held, &token, 1) != 1) return 3;
        if (!ReadTags(own, &again, &marksAgain) || again != records || marksAgain != marks) return 4;
        return QdbReadSnapshot(own, 0) == 0 ? 0 : 5;
      },
      release);
}

// The saves of folds of SYSDB's log until its fold first stops behind its shut gate (the fault
// hook hold, "FoldHold" or "FoldCopyHold", writing into hook and held until it is written to):
// what BigSave answered, or 0 once the log is folded back (the fold that shut the gate ended). At
// most as many saves as carry the log past the gate's size.
inline int SaveUntilTheGateShuts(const std::string& folder, int handle, int hook, const char* hold = "FoldHold") {
  qordb::SetFault(hold, hook, 1);
  const int last = 100 + static_cast<int>(qordb::kLogGateBytes / kMegabyte) + 2;
  for (int tag = 100; tag < last; ++tag) {
    if (int st = FoldedSave(handle, tag, kMegabyte)) return st;
    if (LogFolded(folder, "SYSDB.db")) return 0;
  }
  return -1;
}

// A save over QDBTEST and QDBTEST2 (tag 50) that writes a byte into hook once its records are
// written, inside its transaction (every database's write lock held), and holds there until a byte
// can be read from hook: EndTransaction's answer, or 2 (a write failed), 3 (hook closed).
inline int SaveHeldInside(int hook) {
  const int own = qordb::Connect();
  K k = Rec("50");
  k.K_I = 50;
  QDBTEST2::Mark m{50, 1};
  void *kp = &k, *mp = &m;
  char token = 0;
  if (QdbBeginTransaction(own, "", 0, nullptr) != 0 || QdbNewRec(own, kDb, kT, sizeof k, &kp) != 0 ||
      QdbNewRec(own, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, sizeof m, &mp) != 0)
    return 2;
  if (write(hook, "h", 1) != 1 || read(hook, &token, 1) != 1) return 3;
  return QdbEndTransaction(own, 1);
}

// What the server tells of the last call: its file problem and what the call waited on.
inline std::string CallDetail() {
  char text[1024] = "";
  QdbServerFileProblem(text, sizeof text);
  return text;
}

// A fresh station in TempFolder, the server open on it with SYSDB, QDBTEST and QDBTEST2 made, and a
// connection h; the faults, clock and gate wait a test set are put back as it ends.
class QdbStationTest : public ::testing::Test {
 protected:
  std::string folder = TempFolder();
  int h = 0;

  void SetUp() override {
    std::filesystem::remove_all(folder);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    ASSERT_EQ(qordb::CreateDatabase(SYSDB::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(QDBTEST::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(QDBTEST2::kSchemaText), 0);
    h = qordb::Connect();
    ASSERT_GT(h, 0);
  }
  void TearDown() override {
    qordb::ClearFaults();
    qordb::UseSystemClock();
    qordb::SetLogGateWait(0);
    qordb::CloseServer();
    std::filesystem::remove_all(folder);
  }
};

}  // namespace qdbstation
