#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/qordb/QdbLogFold.h"
#include "platform/qordb/QdbWriteHook.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/qordb/tests/QdbStation.h"

namespace {

using namespace qdbstation;

class QdbFoldTest : public QdbStationTest {};

// How many of notes hold text.
long NotesWith(const std::vector<std::string>& notes, const std::string& text) {
  return std::count_if(notes.begin(), notes.end(),
                       [&text](const std::string& note) { return note.find(text) != std::string::npos; });
}

// The records saved in the station: they and their marks, which every save writes together,
// are the same.
std::set<int> Saved(int handle) {
  std::set<int> records, marks;
  EXPECT_TRUE(ReadTags(handle, &records, &marks)) << CallDetail();
  EXPECT_EQ(records, marks);
  return records;
}

// A read of the log is seen whichever process holds it, this one too, without a lock taken to
// look: a fold tells by it that the next save starts the log over.
TEST_F(QdbFoldTest, AReadOfTheLogIsSeenInEveryProcess) {
  ASSERT_EQ(BigSave(h, 1, 16), 0);  // frames in the log not yet in the file: a read holds them
  const std::string sys = folder + "/SYSDB.db";
  EXPECT_EQ(qordb::LogReadsHeld(sys), 0);
  std::set<int> records, marks;
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(qordb::LogReadsHeld(sys), 1) << "this process's read";
  ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
  EXPECT_EQ(qordb::LogReadsHeld(sys), 0);
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(qordb::LogReadsHeld(sys), 1) << "another workstation's read";
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  EXPECT_EQ(qordb::LogReadsHeld(sys), 0);
  close(release);
  EXPECT_EQ(qordb::LogReadsHeld(folder + "/NOSUCH.db"), -1);
}

// The look for reads of the log needs no descriptor of its own and no walk of the host's: with
// every descriptor the process may have taken (the host at its limit), it gives the same answers
// as with few, never "not known" (which would have the fold take the write lock).
TEST_F(QdbFoldTest, TheLookForReadsOfTheLogGivesTheSameAnswerAtTheDescriptorLimit) {
  ASSERT_EQ(BigSave(h, 1, 16), 0);
  const std::string sys = folder + "/SYSDB.db";
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(qordb::LogReadsHeld(sys), 1);
  rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit few = was;
  few.rlim_cur = std::min<rlim_t>(was.rlim_cur, 4096);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  const int limitErr = errno;
  const int held = qordb::LogReadsHeld(sys);
  ASSERT_EQ(write(release, "g", 1), 1);
  const int ended = Ended(reader);
  const int none = qordb::LogReadsHeld(sys);
  for (const int fd : taken) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  EXPECT_EQ(limitErr, EMFILE);
  EXPECT_EQ(held, 1) << "a read held, at the descriptor limit";
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(none, 0) << "no read, at the descriptor limit";
  close(release);
}

// A fold tells that the next save starts the log over once every frame is in the file and no read
// of the log is left, taking no lock where it sees the reads (a save under way does not keep it),
// and looking under the file's write lock where it cannot see them.
TEST_F(QdbFoldTest, AFoldFoldsOnceNoReadOfTheLogIsLeftTakingNoLockWhereItSeesTheReads) {
  enum class Other { kNone, kSaveUnderWay, kReadOfTheNewest };
  struct Row {
    const char* name;
    bool seeReads;
    Other other;
    bool folded;
  };
  const Row rows[] = {
      {"nobody", true, Other::kNone, true},
      {"a save under way", true, Other::kSaveUnderWay, true},
      {"a read of the newest state", true, Other::kReadOfTheNewest, false},
      {"nobody, reads unseen", false, Other::kNone, true},
      {"a save under way, reads unseen", false, Other::kSaveUnderWay, false},
      {"a read of the newest state, reads unseen", false, Other::kReadOfTheNewest, false},
  };
  const std::string path = folder + "/fold.db";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    sqlite3 *db = nullptr, *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (b BLOB); INSERT INTO t VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // A read begins with frames in the log not yet in the file (it reads them); a save once they
    // are all in the file (it reads the file alone).
    if (row.other == Other::kReadOfTheNewest) {
      ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (row.other == Other::kSaveUnderWay) {
      ASSERT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const qordb::FoldTry t = qordb::TryFold(db, qordb::FoldKind::kFold, 0, row.seeReads);
    EXPECT_EQ(t.folded(), row.folded) << t.rc;
    EXPECT_TRUE(t.allCopied()) << t.frames << " frames, " << t.copied << " in the file";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3_close(db);
  }
}

// Where a workstation is stopped (SIGSTOP, as a debugger or a suspended machine stops it) while its
// fold waits behind its shut gate for another workstation's read: the fault hook it is held at
// first, whether it is let go before it is stopped (stopped then wherever its fold stands), and
// the hook it is held at next once the read has ended (folded: stopped there): inside its look
// for reads of the log, every frame in the file ("FoldLookHold": where a fold that took the write
// lock to start the log over held it), or once it has folded the log, before its gate opens
// ("FoldedHold").
struct StopPoint {
  const char* id;
  const char* hold;
  bool letGo;
  bool folded;
  const char* then;
};
void PrintTo(const StopPoint& at, std::ostream* os) { *os << at.id; }
constexpr StopPoint kStopPoints[] = {
    {"AsItsGateShuts", "FoldHold", false, false, nullptr},
    {"InsideItsCopy", "FoldCopyHold", false, false, nullptr},
    {"WhereverItsFoldStandsBehindItsGate", "FoldHold", true, false, nullptr},
    {"AsItLooksForReadsOfTheLog", "FoldHold", true, true, "FoldLookHold"},
    {"AsItHasFoldedTheLog", "FoldHold", true, true, "FoldedHold"},
};

class QdbFoldStopTest : public QdbStationTest, public ::testing::WithParamInterface<StopPoint> {};

// A workstation stopped at any moment of its fold, the read its fold waited for ended: another
// workstation's saves wait at the gate once, for no longer than the gate's bound, and none is
// refused (its copy keeps no save from the file); once the stopped one goes on, its fold folds
// the log back and opens the gate.
TEST_P(QdbFoldStopTest, AWorkstationStoppedInItsFoldRefusesNoSaveAndCostsOneWaitAtMost) {
  constexpr int kBoundMs = 1000;
  const StopPoint& at = GetParam();
  qordb::SetLogGateWait(kBoundMs);
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  const pid_t writer = Workstation(folder, [&] {
    qordb::SetLogGateWait(kBoundMs);
    if (at.then) qordb::SetFault(at.then, hook[0], 1);
    return SaveUntilTheGateShuts(folder, qordb::Connect(), hook[0], at.hold);
  });
  close(hook[0]);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "the fold was not held: " << Ended(writer);
  ASSERT_EQ(token, 'h');
  if (at.folded) {
    ASSERT_EQ(write(release, "g", 1), 1);
    EXPECT_EQ(Ended(reader), 0);
  }
  if (at.letGo) {
    ASSERT_EQ(write(hook[1], "g", 1), 1);
  }
  if (at.then) {
    ASSERT_EQ(read(hook[1], &token, 1), 1) << "the fold was not held as it folds the log: " << Ended(writer);
  }
  ASSERT_EQ(kill(writer, SIGSTOP), 0);
  ASSERT_EQ(qordb::LogGate(kSys), 1) << "the stopped workstation's gate is not shut";
  if (!at.folded) {
    ASSERT_EQ(write(release, "g", 1), 1);
    EXPECT_EQ(Ended(reader), 0);
  }
  int refused = 0;
  for (int tag = 10; tag < 14; ++tag) refused += BigSave(h, tag, 16) != 0;
  EXPECT_EQ(refused, 0) << CallDetail();
  EXPECT_LE(qordb::GateWaits(), 1);
  // The wait ends by the gate's deadline; the margin is its waking on a busy machine.
  EXPECT_LT(qordb::GateWaitUs(), int64_t{2 * kBoundMs} * 1000);
  ASSERT_EQ(kill(writer, SIGCONT), 0);
  if (!at.letGo || at.then) {
    ASSERT_EQ(write(hook[1], "g", 1), 1);
  }
  EXPECT_EQ(Ended(writer), 0) << "its fold did not fold the log back";
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  for (const int fd : {hook[1], release}) close(fd);
  const std::set<int> saved = Saved(h);
  for (int tag = 10; tag < 14; ++tag) EXPECT_EQ(saved.count(tag), 1u) << tag;
}

INSTANTIATE_TEST_SUITE_P(At, QdbFoldStopTest, ::testing::ValuesIn(kStopPoints),
                         [](const ::testing::TestParamInfo<StopPoint>& info) { return std::string(info.param.id); });

// A workstation stopped behind its fold's shut gate (no read held any longer) keeps no other from
// folding once the gate's deadline has passed: another workstation's fold, kept by a read of its
// own log, takes the gate over, folds the log back once that read has ended, and the log never
// passes its bound while the first is still held.
TEST_F(QdbFoldTest, AWorkstationStoppedBehindItsGateKeepsNoOtherFromFoldingPastItsDeadline) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2], ours[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  // Its saves larger than this process's: its gate's sign tells more frames than the log has when
  // this process's fold comes to the gate, as the log started over in between.
  const pid_t writer = Workstation(folder, [&] {
    qordb::SetLogGateWait(50);
    qordb::SetFault("FoldHold", hook[0], 1);
    const int handle = qordb::Connect();
    for (int tag = 100; tag < 100 + static_cast<int>(qordb::kLogBoundBytes / kMegabyte / 7); ++tag) {
      if (int st = FoldedSave(handle, tag, 7 * kMegabyte)) return st;
      if (LogFolded(folder, "SYSDB.db")) return 0;
    }
    return -1;
  });
  close(hook[0]);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "the fold was not held: " << Ended(writer);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  close(release);
  // Past its deadline (this save waits for it), the log folds back and starts over.
  qordb::SetLogGateWait(600000);
  for (int tag = 10; tag < 12; ++tag) ASSERT_EQ(FoldedSave(h, tag, 16), 0) << CallDetail();
  ASSERT_LE(LogSize(folder, "SYSDB.db"), static_cast<uintmax_t>(qordb::kLogFoldBytes));
  // A read of the log keeps this process's fold from folding it until that fold's gate is shut;
  // it ends then (the fold held there meanwhile).
  const pid_t second = HeldRead(folder, &release);
  ASSERT_GT(second, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ours), 0);
  qordb::SetFault("FoldHold", ours[0], 1);
  std::thread gate([&] {
    char held = 0;
    const bool shut = read(ours[1], &held, 1) == 1;
    EXPECT_EQ(write(release, "g", 1), 1);
    EXPECT_EQ(Ended(second), 0);
    if (shut) {
      EXPECT_EQ(write(ours[1], "g", 1), 1);
    }
  });
  const int most = static_cast<int>(qordb::kLogBoundBytes / kMegabyte);
  uintmax_t largest = 0;
  int tag = 20;
  for (; tag < 20 + most && largest <= static_cast<uintmax_t>(qordb::kLogBoundBytes) && !LogFolded(folder, "SYSDB.db");
       ++tag) {
    if (FoldedSave(h, tag, kMegabyte) != 0) {  // the thread is joined below either way
      ADD_FAILURE() << CallDetail();
      break;
    }
    largest = std::max(largest, LogSize(folder, "SYSDB.db"));
  }
  shutdown(ours[0], SHUT_RDWR);  // a fold never held lets the thread go
  gate.join();
  EXPECT_TRUE(LogFolded(folder, "SYSDB.db")) << ::testing::PrintToString(qordb::TakeNotes());
  EXPECT_LE(largest, static_cast<uintmax_t>(qordb::kLogBoundBytes));
  EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), 0) << "the first workstation was not held meanwhile";
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(writer), 0);
  for (const int fd : {hook[1], ours[0], ours[1], release}) close(fd);
  const std::set<int> saved = Saved(h);
  for (const int each : {10, 11, 20, tag - 1}) EXPECT_EQ(saved.count(each), 1u) << each;
}

// A workstation stopped inside its own save (its transaction written, not yet committed: SIGSTOP)
// while another workstation's fold holds its gate shut: the saves of a third, a transaction's and a write
// outside one, wait the busy timeout for the station's one write lock, never at the gate on top of
// it, and are refused saying that a save holds the databases; once the stopped one goes on, its
// save is done and so are the others'.
TEST_F(QdbFoldTest, AWorkstationStoppedInsideItsSaveCostsTheBusyTimeoutWithoutAGateWait) {
  constexpr int kBoundMs = 1000;
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, behind[2], inside[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, behind), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, inside), 0);
  const pid_t keeper = Workstation(folder, [&] {
    qordb::SetLogGateWait(600000);
    return SaveUntilTheGateShuts(folder, qordb::Connect(), behind[0]);
  });
  char token = 0;
  ASSERT_EQ(read(behind[1], &token, 1), 1) << "no fold shut its gate";
  // Its save written, stopped before its commit ends: it holds every database's write lock.
  const pid_t saver = Workstation(folder, [&] {
    qordb::SetLogGateWait(1);  // past the other's gate at once
    return SaveHeldInside(inside[0]);
  });
  ASSERT_EQ(read(inside[1], &token, 1), 1) << "the save did not stand inside its transaction";
  ASSERT_EQ(kill(saver, SIGSTOP), 0);
  ASSERT_EQ(qordb::LogGate(kSys), 1);
  qordb::SetLogGateWait(kBoundMs);
  struct Refused {
    const char* name;
    int (*save)(int handle, int tag);
    int status;
  };
  const Refused refusals[] = {
      {"a transaction's save", [](int handle, int tag) { return BigSave(handle, tag, 16); }, 10001},
      {"a write outside a transaction into the file behind the gate",
       [](int handle, int tag) {
         void* p = &tag;
         int number = 0;
         return QdbWriteData(handle, sizeof tag, &p, &number, kSys, 1);
       },
       10009},
  };
  int tag = 60;
  for (const Refused& each : refusals) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(each.save(h, tag++), each.status);
    EXPECT_NE(CallDetail().find("another workstation holds the databases in a save"), std::string::npos)
        << CallDetail();
    EXPECT_EQ(qordb::GateWaits(), 0) << "a save kept from the write lock waited at the gate too";
  }
  ASSERT_EQ(kill(saver, SIGCONT), 0);
  ASSERT_EQ(write(inside[1], "g", 1), 1);
  EXPECT_EQ(Ended(saver), 0);
  ASSERT_EQ(write(behind[1], "g", 1), 1);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  EXPECT_EQ(Ended(keeper), 0);
  EXPECT_EQ(BigSave(h, tag, 16), 0) << CallDetail();
  const std::set<int> saved = Saved(h);
  EXPECT_EQ(saved.count(50), 1u);
  EXPECT_EQ(saved.count(tag), 1u);
  for (const int fd : {behind[0], behind[1], inside[0], inside[1], release}) close(fd);
}

// Where a workstation is stopped (SIGSTOP) while it holds what SQLite gives one process at a time:
// inside its save (its transaction written, not committed), or as SQLite rebuilds a log's index at
// its first read after every process closed the station (its recovery: before it takes the
// rebuilding's lock, the log's write lock held, or once it has). A third workstation's opening,
// read and save answer a listed code, the text saying that a workstation holds the station and
// what to do (never SQLite's "locking protocol"), after the busy timeout; once the stopped one goes
// on, the station opens and saves, nothing lost.
struct HolderRow {
  const char* id;
  const char* hold;  // the fault hook it is held at as it opens; null: inside its save
  int opening, read, save;  // -1: not asked (the opening refused)
  const char* told;
};
void PrintTo(const HolderRow& row, std::ostream* os) { *os << row.id; }
constexpr HolderRow kHolders[] = {
    {"InsideItsSave", nullptr, 0, 0, 10001, "another workstation holds the databases in a save"},
    {"BeforeSQLitesRecovery", "RecoverHold", 10001, -1, -1, "another workstation holds the station as it sets up"},
    {"InsideSQLitesRecovery", "RecoverInsideHold", 10001, -1, -1,
     "another workstation holds the station as it sets up"},
};

class QdbHolderStopTest : public QdbStationTest, public ::testing::WithParamInterface<HolderRow> {
 protected:
  void TearDown() override {
    qordb::SetBusyWait(0);
    QdbStationTest::TearDown();
  }
};

TEST_P(QdbHolderStopTest, AThirdWorkstationIsToldThatAWorkstationHoldsTheStation) {
  const HolderRow& row = GetParam();
  ASSERT_EQ(BigSave(h, 1, 16), 0);
  qordb::SetBusyWait(300);
  int hook[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  pid_t holder = -1;
  if (row.hold) {
    qordb::CloseServer();  // every process closed: the next read rebuilds the logs' indexes
    std::fflush(nullptr);
    holder = fork();
    if (holder == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      qordb::SetFault(row.hold, hook[0], 1);
      _exit(qordb::OpenServer(folder) != 0 ? 1 : 0);
    }
  } else {
    holder = Workstation(folder, [&] { return SaveHeldInside(hook[0]); });
  }
  ASSERT_GT(holder, 0);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "the workstation was not held: " << Ended(holder);
  ASSERT_EQ(kill(holder, SIGSTOP), 0);
  qordb::CloseServer();
  std::string error;
  EXPECT_EQ(qordb::OpenServer(folder, &error), row.opening) << error;
  if (row.opening != 0) {
    EXPECT_NE(error.find(row.told), std::string::npos) << error;
    EXPECT_NE(error.find("stopped or hung"), std::string::npos) << error;
    EXPECT_EQ(error.find("locking protocol"), std::string::npos) << error;
  } else {
    h = qordb::Connect();
    int len = 0;
    void* list = nullptr;
    EXPECT_EQ(QdbGetAllRec(h, kDb, kT, &len, &list), row.read) << CallDetail();
    QdbFreePtr(list);
    EXPECT_EQ(BigSave(h, 2, 16), row.save);
    EXPECT_NE(CallDetail().find(row.told), std::string::npos) << CallDetail();
    EXPECT_NE(CallDetail().find("stopped or hung"), std::string::npos) << CallDetail();
  }
  ASSERT_EQ(kill(holder, SIGCONT), 0);
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(holder), 0);
  for (const int fd : hook) close(fd);
  if (!qordb::IsOpen()) {
    ASSERT_EQ(qordb::OpenServer(folder, &error), 0) << error;
  }
  h = qordb::Connect();
  EXPECT_EQ(BigSave(h, 3, 16), 0) << CallDetail();
  const std::set<int> saved = Saved(h);
  EXPECT_EQ(saved.count(1), 1u);
  EXPECT_EQ(saved.count(3), 1u);
  EXPECT_EQ(saved.count(50), row.hold ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Stopped, QdbHolderStopTest, ::testing::ValuesIn(kHolders),
                         [](const ::testing::TestParamInfo<HolderRow>& info) { return std::string(info.param.id); });

constexpr char kThreadless[] = "no thread can be started for its fold";
constexpr char kOutlasted[] = "outlasted its gate";

// Where no thread can be started, the commit that leaves the log near its bound folds it in its
// own call, behind its gate; a read of an older state outlasts that gate, and ends then: the log's
// file never passes its bound (it is looked at after each commit), and once the read has ended it
// starts over within the next commits.
TEST_F(QdbFoldTest, WithoutAThreadTheLogStaysWithinItsBoundBesideAReadThatOutlastsTheGate) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  qordb::SetFault("ThreadCreate", 1, 1000000);
  qordb::SetLogGateWait(300);
  const int most = static_cast<int>(qordb::kLogBoundBytes / kMegabyte);
  std::vector<std::string> notes;
  uintmax_t largest = 0;
  int tag = 100;
  while (NotesWith(notes, kOutlasted) == 0) {
    ASSERT_LT(tag, 100 + most) << "no call folded the log behind its gate";
    ASSERT_EQ(BigSave(h, tag++, kMegabyte), 0) << CallDetail();
    largest = std::max(largest, LogSize(folder, "SYSDB.db"));
    for (std::string& note : qordb::TakeNotes()) notes.push_back(std::move(note));
  }
  EXPECT_EQ(NotesWith(notes, kThreadless), 1);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  for (uintmax_t before = LogSize(folder, "SYSDB.db");; ++tag) {
    ASSERT_LT(tag, 100 + most) << "the log did not start over";
    ASSERT_EQ(BigSave(h, tag, kMegabyte), 0) << CallDetail();
    const uintmax_t size = LogSize(folder, "SYSDB.db");
    largest = std::max(largest, size);
    if (size < before) break;
    before = size;
  }
  EXPECT_LE(largest, static_cast<uintmax_t>(qordb::kLogBoundBytes));
  EXPECT_EQ(Saved(h).size(), static_cast<size_t>(3 + tag - 99));
  close(release);
}

// A read held far past its gate (its workstation gone to lunch), no thread to be had: each time
// the log passes its bound and its next multiple, that is noted once, naming the reading process,
// whether it reads the log (begun while frames were in the log only) or the file alone (begun while
// every frame was in the file: SQLite's read mark 0, which keeps the later frames from being copied
// into the file); the first commit after the read has ended copies the log into the file, and the
// log starts over at the next.
struct HeldReadRow {
  const char* id;
  bool fileAlone;
  int multiples;
};
void PrintTo(const HeldReadRow& row, std::ostream* os) { *os << row.id; }
constexpr HeldReadRow kHeldReads[] = {{"OfTheLog", false, 2}, {"OfTheFileAlone", true, 1}};

class QdbFoldNoteTest : public QdbStationTest, public ::testing::WithParamInterface<HeldReadRow> {};

TEST_P(QdbFoldNoteTest, ALogPastItsBoundIsNotedAtEachMultipleWithTheReadsProcess) {
  const HeldReadRow& row = GetParam();
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  // Every process closed, the log is gone: a read begun then, before any save, reads the file alone.
  if (row.fileAlone) qordb::CloseServer();
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  if (row.fileAlone) {
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
  }
  qordb::SetFault("ThreadCreate", 1, 1000000);
  qordb::SetLogGateWait(1);
  constexpr size_t kSaveBytes = 2 * kMegabyte;
  const std::string named = "a read of process " + std::to_string(reader) + " holds it";
  std::vector<std::string> notes;
  int tag = 100;
  while (LogSize(folder, "SYSDB.db") < row.multiples * static_cast<uintmax_t>(qordb::kLogBoundBytes) + kSaveBytes) {
    ASSERT_EQ(BigSave(h, tag++, kSaveBytes), 0) << CallDetail();
    for (std::string& note : qordb::TakeNotes()) notes.push_back(std::move(note));
  }
  EXPECT_EQ(NotesWith(notes, "log past its bound"), row.multiples) << ::testing::PrintToString(notes);
  EXPECT_EQ(NotesWith(notes, named), row.multiples) << ::testing::PrintToString(notes);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  for (int after = 0; after < 2; ++after) ASSERT_EQ(BigSave(h, tag++, 16), 0) << CallDetail();
  EXPECT_LE(LogSize(folder, "SYSDB.db"), static_cast<uintmax_t>(qordb::kLogFoldBytes));
  EXPECT_EQ(NotesWith(qordb::TakeNotes(), "log past its bound"), 0);
  close(release);
}

INSTANTIATE_TEST_SUITE_P(Read, QdbFoldNoteTest, ::testing::ValuesIn(kHeldReads),
                         [](const ::testing::TestParamInfo<HeldReadRow>& info) { return std::string(info.param.id); });

}  // namespace
