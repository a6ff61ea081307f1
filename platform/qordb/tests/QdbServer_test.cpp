#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <map>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/qordb/QdbLogFold.h"
#include "platform/qordb/QdbChanges.h"
#include "platform/qordb/QdbJournal.h"
#include "platform/qordb/QdbLogFold.h"
#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QdbSettle.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QdbBinding.h"
#include "platform/qordb/QdbFileMark.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/QDBTEST.h"
#include "schema/QDBTEST2.h"
#include "schema/SYSDB.h"
#include "testsupport/BlockedTime.h"
#include "testsupport/CoarseTick.h"
#include "testsupport/HeldCommit.h"
#include "testsupport/Sanitized.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/ThreadPausing.h"
#include "platform/qordb/tests/QdbStation.h"

namespace {

using namespace qdbstation;

std::string Id(const K& k) { return std::string(k.K_ID, strnlen(k.K_ID, sizeof k.K_ID)); }

std::vector<std::string> Ids(const std::vector<K>& v) {
  std::vector<std::string> out;
  for (const K& k : v) out.push_back(Id(k));
  return out;
}

// A handle of another process of the station on one of its database files: through the server's
// file layer, which keeps the mark of each file it writes (a handle of SQLite's own layer folding
// a log into a station's file under the running station leaves the station refusing saves).
// The bytes of the commit lock file that hold the files' marks.
constexpr size_t kMarksBytes = qordb::kMarks * qordb::kMarkRecordBytes;

int OpenAsStation(const std::string& path, sqlite3** db) {
  return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE, "qdb-hooked");
}

class QdbServerTest : public QdbStationTest {
 protected:
  int New(K k, int handle = 0) {
    void* p = &k;
    return QdbNewRec(handle ? handle : h, kDb, kT, sizeof k, &p);
  }
  int Mark(int txn, int handle = 0) {
    QDBTEST2::Mark m{txn, 1};
    void* p = &m;
    return QdbNewRec(handle ? handle : h, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, sizeof m, &p);
  }
  // The transaction numbers marked in QDBTEST2.
  std::set<int> Marks() {
    int len = 0, st = 0;
    void* list = nullptr;
    st = QdbGetAllRec(h, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, &len, &list);
    std::set<int> out;
    for (int at = 0; st == 0 && at < len; at += sizeof(QDBTEST2::Mark))
      out.insert(reinterpret_cast<QDBTEST2::Mark*>(static_cast<char*>(list) + at)->M_TXN);
    QdbFreePtr(list);
    return out;
  }
  int Key(int keyField) { return QdbDefineKey(h, kDb, kT, keyField); }
  // The record of save tag: its number as its id and in its unique pair (K_I, K_S).
  static K Tagged(int tag) {
    K k = Rec(std::to_string(tag).c_str());
    k.K_I = tag;
    return k;
  }
  // A whole save over three databases: a file blob in SYSDB, a record in QDBTEST and a mark in
  // QDBTEST2, all tagged tag; alone: the record only. EndTransaction's answer; the blob's
  // number into *blob.
  int Save(int tag, bool alone = false, int* blob = nullptr, int handle = 0) {
    const int ch = handle ? handle : h;
    if (int st = QdbBeginTransaction(ch, "", 0, nullptr)) return st;
    int number = 0;
    void* data = &tag;
    int st = alone ? 0 : QdbWriteData(ch, sizeof tag, &data, &number, kSys, 1);
    if (st == 0) st = New(Tagged(tag), ch);
    if (st == 0 && !alone) st = Mark(tag, ch);
    if (blob) *blob = number;
    if (st != 0) {
      QdbEndTransaction(ch, 0);
      return st;
    }
    return QdbEndTransaction(ch, 1);
  }

  // A save over the databases over names: 'S' a file blob in SYSDB (its number into *blob), 'Q'
  // a record in QDBTEST, '2' a mark in QDBTEST2, all tagged tag. EndTransaction's answer.
  int SaveOver(int tag, const std::string& over, int* blob) {
    if (int st = QdbBeginTransaction(h, "", 0, nullptr)) return st;
    *blob = 0;
    void* data = &tag;
    int st = over.find('S') != std::string::npos ? QdbWriteData(h, sizeof tag, &data, blob, kSys, 1) : 0;
    if (st == 0 && over.find('Q') != std::string::npos) st = New(Tagged(tag));
    if (st == 0 && over.find('2') != std::string::npos) st = Mark(tag);
    return QdbEndTransaction(h, st == 0 ? 1 : 0) == 0 ? st : 1;
  }

  // Another workstation on the folder that saves tags first to last, then holds until *go (this
  // process's end of a pipe) is written to or closed, and ends, closing the server (closing) or
  // not (its logs stay as it left them). Returns once it has saved: its pid, or -1.
  pid_t SavedAndHeld(int first, int last, bool closing, int* go) {
    return WorkstationReady(
        folder,
        [&](int ready, int held) {
          const int own = qordb::Connect();
          for (int t = first; t <= last; ++t)
            if (Save(t, false, nullptr, own) != 0) return 2;
          char token = 0;
          if (write(ready, "r", 1) != 1 || read(held, &token, 1) < 0) return 3;
          if (closing) qordb::CloseServer();
          return 0;
        },
        go);
  }

  // Which parts of save tag the connection sees ("record mark blob"), or the first error.
  std::string Seen(int tag, int blob = 0) {
    std::string out;
    K k = Rec(std::to_string(tag).c_str());
    if (int st = Key(QDBTEST::KEY_Kinds_K_ID); st != 0) return std::to_string(st);
    const int found = Find(k);
    if (found == 0) out += "record ";
    else if (found != 10002) return std::to_string(found);
    if (Marks().count(tag)) out += "mark ";
    int len = 0;
    void* block = nullptr;
    const int st = QdbFindData(h, &len, &block, 16, blob, kSys, 1);
    QdbFreePtr(block);
    if (blob > 0 && st == 0) out += "blob ";
    else if (blob > 0 && st != 10002) return std::to_string(st);
    if (!out.empty()) out.pop_back();
    return out;
  }
  // Closes the server here and runs body in a child process, which then ends; body reports
  // through the pipe it gets. The child's pid and the pipe's read end.
  std::pair<pid_t, int> Child(const std::function<void(int fd)>& body) {
    qordb::CloseServer();
    int fds[2];
    if (pipe(fds) != 0) return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
  }
  // A Child whose body runs once this process has opened the server again and connected (h), so
  // that a save the body holds part-way never stands in the way of that open (an open waits for
  // such a save as a read does).
  std::pair<pid_t, int> ChildOnceOpen(const std::function<void(int fd)>& body) {
    int go[2];
    if (pipe(go) != 0) return {-1, -1};
    const auto child = Child([&](int out) {
      close(go[1]);
      char token = 0;
      if (read(go[0], &token, 1) != 1) _exit(1);
      body(out);
    });
    close(go[0]);
    EXPECT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    return child;
  }
  // Reads what a Child wrote into *report until it ends; whether it ended by itself with 0.
  static bool ChildEnded(pid_t pid, int fd, std::string* report) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) report->append(buf, static_cast<size_t>(n));
    close(fd);
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) == pid;
    if (ended && WIFSIGNALED(status)) *report += "\nended by signal " + std::to_string(WTERMSIG(status));
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // A Child that works on a small disk of its own reports nothing wrong ("skip": none could be
  // mounted here).
  static void ExpectNothingReportedOnDisk(pid_t pid, int fd) {
    ASSERT_GE(pid, 0);
    std::string report;
    ASSERT_TRUE(ChildEnded(pid, fd, &report)) << report;
    if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
    EXPECT_EQ(report, "");
  }
  // Runs body on a connection of its own in another process, while this one keeps the server
  // and its connections open. body's answer (0: done) is the process's exit code; 1 when the
  // server cannot be opened there, -1 when the process does not end by itself.
  int Elsewhere(const std::function<int(int handle)>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      qordb::CloseServer();
      _exit(qordb::OpenServer(folder) != 0 ? 1 : body(qordb::Connect()));
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Reopen() {
    qordb::ClearFaults();
    qordb::CloseServer();
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
  }
  // The station opened again, a whole save tagged tag made, and the station closed: its logs
  // folded into its files.
  void SavedAndClosed(int tag) {
    Reopen();
    ASSERT_EQ(Save(tag), 0);
    qordb::CloseServer();
  }
  // Find (0), FindRecNext (1), FindRecPrev (-1) of k; the found record in k.
  int Find(K& k, int direction = 0) {
    void* p = &k;
    auto fn = direction == 0 ? QdbFindRec : direction > 0 ? QdbFindRecNext : QdbFindRecPrev;
    return fn(h, kDb, kT, sizeof k, &p);
  }
  // A move entry point; the record's id, or the status as text.
  std::string Move(decltype(&QdbFirstRec) fn) {
    void* p = nullptr;
    const int st = fn(h, kDb, kT, sizeof(K), &p);
    if (st != 0) return std::to_string(st);
    const std::string id = Id(*static_cast<K*>(p));
    QdbFreePtr(p);
    return id;
  }
  std::vector<std::string> Walk(int keyField) {
    EXPECT_EQ(Key(keyField), 0);
    std::vector<std::string> out;
    for (std::string id = Move(QdbFirstRec); id != "10002"; id = Move(QdbNextRec)) out.push_back(id);
    return out;
  }
  // A list entry point's records; status into *status.
  std::vector<K> Take(int st, void* list, int len, int* status) {
    if (status) *status = st;
    std::vector<K> out(st == 0 ? len / sizeof(K) : 0);
    if (st == 0) std::memcpy(out.data(), list, len);
    QdbFreePtr(list);
    return out;
  }
  std::vector<K> List(decltype(&QdbFindList) fn, K key, int keyField, int* status = nullptr) {
    int len = sizeof key;
    void* kp = &key;
    void* list = nullptr;
    const int st = fn(h, &len, &kp, &list, kDb, kT, keyField);
    return Take(st, list, len, status);
  }
  std::vector<K> Between(K low, K high, int keyField, int* status = nullptr) {
    int len = sizeof low;
    void* list = nullptr;
    const int st = QdbFindBetween(h, kDb, kT, &low, &high, &list, keyField, &len);
    return Take(st, list, len, status);
  }
};

// Records given in ascending key order come back in that order, whatever order they went in.
TEST_F(QdbServerTest, KeyOrderPerTypeLetter) {
  struct Case {
    int key;
    std::vector<std::function<void(K&)>> ascending;
  };
  const Case cases[] = {
      {QDBTEST::KEY_Kinds_K_S,
       {[](K& k) { k.K_S = SHRT_MIN; }, [](K& k) { k.K_S = -1; }, [](K& k) { k.K_S = 0; },
        [](K& k) { k.K_S = SHRT_MAX; }}},
      {QDBTEST::KEY_Kinds_K_US,
       {[](K& k) { k.K_US = 0; }, [](K& k) { k.K_US = 1; }, [](K& k) { k.K_US = 0x8000; },
        [](K& k) { k.K_US = 0xFFFF; }}},
      {QDBTEST::KEY_Kinds_K_I,
       {[](K& k) { k.K_I = INT_MIN; }, [](K& k) { k.K_I = -5; }, [](K& k) { k.K_I = 0; },
        [](K& k) { k.K_I = INT_MAX; }}},
      {QDBTEST::KEY_Kinds_K_UL,
       {[](K& k) { k.K_UL = 0; }, [](K& k) { k.K_UL = 0x7FFFFFFF; }, [](K& k) { k.K_UL = 0x80000000u; },
        [](K& k) { k.K_UL = 0xFFFFFFFFu; }}},
      {QDBTEST::KEY_Kinds_K_D,
       {[](K& k) { k.K_D = 1; }, [](K& k) { k.K_D = 0x80000000u; }, [](K& k) { k.K_D = 0xFFFFFFFFu; }}},
      {QDBTEST::KEY_Kinds_K_F,
       {[](K& k) { k.K_F = -FLT_MAX; }, [](K& k) { k.K_F = -2.5f; }, [](K& k) { k.K_F = 0.0f; },
        [](K& k) { k.K_F = 0.5f; }, [](K& k) { k.K_F = 1e30f; }}},
      {QDBTEST::KEY_Kinds_K_FF,
       {[](K& k) { k.K_FF = -1e300; }, [](K& k) { k.K_FF = -1; }, [](K& k) { k.K_FF = 1e-300; },
        [](K& k) { k.K_FF = 1e300; }}},
      // Text: unsigned bytes, a prefix first, nothing after the NUL counts.
      {QDBTEST::KEY_Kinds_K_ID, {}},
      {QDBTEST::KEY_Kinds_K_CH,
       {[](K& k) { k.K_CH = 0; }, [](K& k) { k.K_CH = 'A'; }, [](K& k) { k.K_CH = 'z'; },
        [](K& k) { k.K_CH = '\xE1'; }}},
      // Without regard to case, accented letters too.
      {QDBTEST::KEY_Kinds_K_NAME,
       {[](K& k) { std::strcpy(k.K_NAME, "a"); }, [](K& k) { std::strcpy(k.K_NAME, "AB"); },
        [](K& k) { std::strcpy(k.K_NAME, "abC"); }, [](K& k) { std::strcpy(k.K_NAME, "Z"); },
        [](K& k) { std::strcpy(k.K_NAME, "\xE1"); }, [](K& k) { std::strcpy(k.K_NAME, "\xC9z"); }}},
      // Compound: member by member.
      {QDBTEST::KEY_Kinds_K_NAME_I,
       {[](K& k) { std::strcpy(k.K_NAME, "A"); k.K_I = -1; }, [](K& k) { std::strcpy(k.K_NAME, "a"); k.K_I = 5; },
        [](K& k) { std::strcpy(k.K_NAME, "AB"); k.K_I = -100; }, [](K& k) { std::strcpy(k.K_NAME, "B"); k.K_I = 0; }}},
  };
  const char* textIds[] = {"A", "B", "Ba", "a", "\xE1"};
  for (const Case& c : cases) {
    ASSERT_EQ(QdbTruncateFile(h, kDb, kT), 0);
    std::vector<std::string> expected;
    const size_t n = c.ascending.empty() ? 5 : c.ascending.size();
    for (size_t i = n; i-- > 0;) {  // descending: insertion order is no help
      K k = Rec(c.ascending.empty() ? textIds[i] : std::to_string(i).c_str());
      if (c.ascending.empty()) std::memcpy(k.K_ID + 3, "\0stale", 6);
      k.K_I = static_cast<int32_t>(i);
      if (!c.ascending.empty()) c.ascending[i](k);
      ASSERT_EQ(New(k), 0) << c.key << " " << i;
    }
    for (size_t i = 0; i < n; ++i) expected.push_back(c.ascending.empty() ? textIds[i] : std::to_string(i));
    EXPECT_EQ(Walk(c.key), expected) << c.key;
    std::vector<std::string> backwards;
    for (std::string id = Move(QdbLastRec); id != "10002"; id = Move(QdbPrevRec)) backwards.push_back(id);
    EXPECT_EQ(backwards, std::vector<std::string>(expected.rbegin(), expected.rend())) << c.key;
  }
}

TEST_F(QdbServerTest, DescriptionNeedsTheDatabaseOpen) {
  void* block = nullptr;
  int len = 0;
  EXPECT_EQ(QdbGetDbDescription(h, kDb, &block, &len), 10004);
  EXPECT_EQ(QdbOpenDbExA(h, kDb, "qdbtest", 0), 0);
  EXPECT_EQ(QdbOpenDbExA(h, kDb, "QDBTEST", 0), 10020);
  EXPECT_EQ(QdbOpenDbExA(h, kSys, "QDBTEST", 0), 10003);
  EXPECT_EQ(QdbOpenDbExA(h, 77, "X", 0), 10017);
  EXPECT_EQ(QdbOpenDbExA(999, kDb, "QDBTEST", 0), 10015);
  ASSERT_EQ(QdbGetDbDescription(h, kDb, &block, &len), 0);
  const std::vector<uint8_t> expected = qordb::BuildDescriptionBlock(qordb::ParseSchema(QDBTEST::kSchemaText));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + len), expected);
  QdbFreePtr(block);
  // A second connection has its own open set.
  const int other = qordb::Connect();
  EXPECT_EQ(QdbOpenDbExA(other, kDb, "QDBTEST", 0), 0);
}

// SQLite's global configuration is the process's: the server leaves its memory statistics on,
// and no page of any connection's cache comes from a page-cache region of the server's.
TEST_F(QdbServerTest, SqliteKeepsTheProcesssOwnConfiguration) {
  ASSERT_EQ(QdbOpenDbExA(h, kDb, "QDBTEST", 0), 0);
  EXPECT_EQ(Move(QdbFirstRec), "10002");
  EXPECT_GT(sqlite3_memory_used(), 0);
  sqlite3_int64 pages = -1, highest = -1;
  ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_PAGECACHE_USED, &pages, &highest, 0), SQLITE_OK);
  EXPECT_EQ(highest, 0);
}

// What the heap holds in use, in bytes.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Closing the server gives back everything it allocated for the station: SQLite's memory and
// the heap's blocks in use are where they were before it opened, however much was read.
TEST_F(QdbServerTest, CloseGivesBackWhatTheStationHeld) {
  ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(New(Tagged(i)), 0);
  ASSERT_EQ(QdbEndTransaction(h, 1), 0);
  qordb::CloseServer();
  // The station opened, read through three connections, one of them ended, and closed; its
  // page caches grow past sqliteBefore + the bytes given.
  auto useStation = [&](sqlite3_int64 sqliteBefore, sqlite3_int64 grown) {
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    std::vector<int> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(qordb::Connect());
    for (int handle : handles) {
      int len = 0;
      void* list = nullptr;
      ASSERT_EQ(QdbGetAllRec(handle, kDb, kT, &len, &list), 0);
      EXPECT_EQ(len, 3000 * static_cast<int>(sizeof(K)));
      QdbFreePtr(list);
      K k = Tagged(1500);
      void* p = &k;
      ASSERT_EQ(QdbDefineKey(handle, kDb, kT, QDBTEST::KEY_Kinds_K_ID), 0);
      ASSERT_EQ(QdbFindRec(handle, kDb, kT, sizeof k, &p), 0);
    }
    ASSERT_EQ(qordb::Disconnect(handles[0]), 0);
    EXPECT_GT(sqlite3_memory_used(), sqliteBefore + grown);
    qordb::CloseServer();
  };
  useStation(0, 0);  // what the process does once (opening a folder) is done here
  const sqlite3_int64 sqliteBefore = sqlite3_memory_used();
  [[maybe_unused]] const size_t heapBefore = HeapInUse();  // read where the statistics are filled in
  // Twenty times: what a station left behind would add up past the freed blocks glibc's
  // per-thread cache keeps counted as in use (at most some 240 KB).
  for (int i = 0; i < 20; ++i) useStation(sqliteBefore, 256 << 10);
  EXPECT_EQ(sqlite3_memory_used(), sqliteBefore);
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's allocator fills in no C library statistics
  EXPECT_LE(HeapInUse(), heapBefore + (256 << 10));
#endif
}

// A list of a megabyte and more is a mapping of its own, not a block of the process's heap,
// whole and in order; FreePtr gives it back to the system.
TEST_F(QdbServerTest, ALongListIsAMappingOfItsOwnGoneAtFreePtr) {
  constexpr int kCount = 25000;  // 1.3 MB
  ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(New(Tagged(i)), 0);
  ASSERT_EQ(QdbEndTransaction(h, 1), 0);
  [[maybe_unused]] const size_t heapBefore = HeapInUse();  // read where the statistics are filled in
  int len = 0;
  void* list = nullptr;
  ASSERT_EQ(QdbGetAllRec(h, kDb, kT, &len, &list), 0);
  ASSERT_EQ(len, kCount * static_cast<int>(sizeof(K)));
  const K* rows = static_cast<const K*>(list);
  for (int i : {0, 1, kCount / 2, kCount - 1}) EXPECT_EQ(Id(rows[i]), std::to_string(i));
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's allocator fills in no C library statistics
  EXPECT_LT(HeapInUse(), heapBefore + (64 << 10));
#endif
  const auto page = reinterpret_cast<uintptr_t>(list) & ~uintptr_t{4095};
  EXPECT_EQ(msync(reinterpret_cast<void*>(page), 4096, MS_ASYNC), 0);
  QdbFreePtr(list);
  EXPECT_EQ(msync(reinterpret_cast<void*>(page), 4096, MS_ASYNC), -1);  // unmapped
  EXPECT_EQ(errno, ENOMEM);
}

TEST_F(QdbServerTest, TablespaceListsEveryDatabase) {
  int len = 0;
  void* list = nullptr;
  ASSERT_EQ(QdbGetAllRec(h, kSys, SYSDB::REC_TABLESPACE, &len, &list), 0);
  ASSERT_EQ(len, static_cast<int>(3 * sizeof(SYSDB::TABLESPACE)));
  const auto* rows = static_cast<SYSDB::TABLESPACE*>(list);
  EXPECT_STREQ(rows[0].name, "SYSDB");
  EXPECT_EQ(rows[0].dbid, kSys);
  EXPECT_STREQ(rows[1].name, "QDBTEST");
  EXPECT_EQ(rows[1].dbid, kDb);
  QdbFreePtr(list);
  // Creating again with the same definition is no change; another definition is refused.
  EXPECT_EQ(qordb::CreateDatabase(QDBTEST::kSchemaText), 0);
  std::string error;
  EXPECT_EQ(qordb::CreateDatabase("database QDBTEST 90\nrecord X\n  A l 4\n", &error), 10070);
  EXPECT_EQ(qordb::CreateDatabase("database Z 1\nrecord X\n  A q 4\n", &error), 10027);
  EXPECT_EQ(error, "line 3: unknown type letter 'q'");
}

TEST_F(QdbServerTest, FindUsesTheKeyUpToItsNul) {
  K a = Rec("ONE");
  std::strcpy(a.K_NAME, "mixed");
  ASSERT_EQ(New(a), 0);
  K k = Rec("ONE");
  std::memcpy(k.K_ID + 4, "garbage", 7);
  EXPECT_EQ(Find(k), 10021);  // no key yet
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  ASSERT_EQ(Find(k), 0);
  EXPECT_STREQ(k.K_NAME, "mixed");
  EXPECT_EQ(k.K_ID[4], '\0');  // the stored record replaced the caller's bytes
  K miss = Rec("ON");
  const K before = miss;
  EXPECT_EQ(Find(miss), 10002);
  EXPECT_EQ(std::memcmp(&miss, &before, sizeof miss), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_NAME), 0);
  K byName = Rec("");
  std::strcpy(byName.K_NAME, "MIXED");
  ASSERT_EQ(Find(byName), 0);
  EXPECT_EQ(Id(byName), "ONE");
}

TEST_F(QdbServerTest, DuplicateKeysInInsertionOrderAndFailedMovesKeepThePosition) {
  for (const char* id : {"d1", "x", "d2", "d3"}) {
    K k = Rec(id);
    k.K_S = id[0] == 'd' ? 7 : 9;
    k.K_I = id[1];
    ASSERT_EQ(New(k), 0);
  }
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_S), 0);
  K k = Rec("");
  k.K_S = 7;
  ASSERT_EQ(Find(k), 0);
  EXPECT_EQ(Id(k), "d1");
  ASSERT_EQ(Find(k, 1), 0);
  EXPECT_EQ(Id(k), "d2");
  ASSERT_EQ(Find(k, 1), 0);
  EXPECT_EQ(Id(k), "d3");
  EXPECT_EQ(Find(k, 1), 10002);
  EXPECT_EQ(Id(k), "d3");  // a failed find leaves the record sent as it was
  EXPECT_EQ(Move(QdbReadCurrentRec), "d3");  // still there
  K miss = Rec("m");
  miss.K_S = 8;
  EXPECT_EQ(Find(miss), 10002);
  EXPECT_EQ(Id(miss), "m");
  EXPECT_EQ(Move(QdbReadCurrentRec), "d3");
  ASSERT_EQ(Find(k, -1), 0);
  EXPECT_EQ(Id(k), "d2");
  EXPECT_EQ(Move(QdbNextRec), "d3");
  EXPECT_EQ(Move(QdbNextRec), "x");
  EXPECT_EQ(Move(QdbNextRec), "10002");
  EXPECT_EQ(Move(QdbReadCurrentRec), "x");
  EXPECT_EQ(Move(QdbPrevRec), "d3");
  // A step after a find starts afresh at the key: the equal keys past the position are passed over.
  ASSERT_EQ(Find(k, -1), 0);
  EXPECT_EQ(Id(k), "d2");
  EXPECT_EQ(Move(QdbPrevRec), "d1");
  EXPECT_EQ(Move(QdbNextRec), "d2");
  EXPECT_EQ(Move(QdbNextRec), "d3");
  // Without a key: insertion order.
  EXPECT_EQ(Walk(1), (std::vector<std::string>{"d1", "x", "d2", "d3"}));
  // Deleting the current record keeps its place: the walk goes on after it.
  ASSERT_EQ(Key(1), 0);
  EXPECT_EQ(Move(QdbFirstRec), "d1");
  EXPECT_EQ(Move(QdbNextRec), "x");
  K del = Rec("x");
  void* p = &del;
  ASSERT_EQ(QdbDelRec(h, kDb, kT, sizeof del, &p), 0);
  EXPECT_EQ(Move(QdbReadCurrentRec), "10002");
  EXPECT_EQ(Move(QdbNextRec), "d2");
}

// A position taken under one key (by a find, by a step) goes on under another from its
// record's value of that key, a compound one too.
TEST_F(QdbServerTest, APositionGoesOnUnderAnotherKeyFromItsRecordsValue) {
  const struct {
    const char* id;
    int16_t s;
    int32_t i;
    const char* name;
  } rows[] = {{"a", 3, 30, "n"}, {"b", 1, 10, "n"}, {"c", 2, 20, "m"}, {"d", 4, 40, "m"}};
  for (const auto& r : rows) {
    K k = Rec(r.id);
    k.K_S = r.s;
    k.K_I = r.i;
    std::memcpy(k.K_NAME, r.name, std::strlen(r.name));
    ASSERT_EQ(New(k), 0);
  }
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  K c = Rec("c");
  ASSERT_EQ(Find(c), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_S), 0);
  EXPECT_EQ(Move(QdbNextRec), "a");  // K_S 3 after c's 2
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_UNIQ), 0);
  EXPECT_EQ(Move(QdbNextRec), "d");  // (40, 4) after a's (30, 3)
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  EXPECT_EQ(Move(QdbFirstRec), "a");
  EXPECT_EQ(Move(QdbNextRec), "b");
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_NAME_I), 0);
  EXPECT_EQ(Move(QdbNextRec), "a");  // ("N", 30) after b's ("N", 10)
  EXPECT_EQ(Move(QdbPrevRec), "b");
  EXPECT_EQ(Move(QdbPrevRec), "d");  // ("M", 40)
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_S), 0);
  EXPECT_EQ(Move(QdbPrevRec), "a") << "d's K_S 4 is the last";
}

// Where the position stands after a write or a move without one, among equal keys: each row
// starts from d1, d2, d3 (key 7) and x (key 9) under the key K_S on a fresh connection.
TEST_F(QdbServerTest, PositionAfterWritesAmongEqualKeys) {
  auto write = [&](decltype(&QdbModRec) fn, const char* id, int16_t key, const char* newId = nullptr) {
    K k = Rec(newId ? newId : id);
    k.K_S = key;
    k.K_I = id[1];
    void* p = &k;
    return fn(h, kDb, kT, sizeof k, &p);
  };
  using MoveFn = decltype(&QdbFirstRec);
  struct Case {
    const char* what;
    std::vector<MoveFn> moves;  // to the position
    const char* reached;        // the record the moves end on
    MoveFn op;                  // then this write (none: null) of the record id with key key,
    const char* id;             // renamed to newId when given
    int16_t key;
    const char* newId;
    const char* current;  // ReadCurrentRec afterwards
    const char* next;     // then NextRec
    std::vector<std::string> walk;
  } cases[] = {
      {"NextRec without a position gives the first", {}, "", nullptr, "", 0, nullptr, "10002", "d1",
       {"d1", "d2", "d3", "x"}},
      {"PrevRec without a position gives the last", {QdbPrevRec}, "x", nullptr, "", 0, nullptr, "x", "10002",
       {"d1", "d2", "d3", "x"}},
      {"DelRec of another record keeps the position", {QdbFirstRec, QdbNextRec}, "d2", QdbDelRec, "x", 9, nullptr,
       "d2", "d3", {"d1", "d2", "d3"}},
      {"ModRec takes the positioned record among equal keys", {QdbFirstRec, QdbNextRec}, "d2", QdbModRec, "d2", 7,
       "m2", "m2", "d3", {"d1", "m2", "d3", "x"}},
      {"DelRec takes the positioned record and keeps its place", {QdbLastRec, QdbPrevRec, QdbPrevRec}, "d2",
       QdbDelRec, "d2", 7, nullptr, "10002", "d3", {"d1", "d3", "x"}},
      {"ModRec with the position on another key takes the first", {QdbLastRec}, "x", QdbModRec, "d1", 7, "m1",
       "m1", "d2", {"m1", "d2", "d3", "x"}},
      // The key decides which record, not the rest of the record sent.
      {"DelRec with the position on another key takes the first and keeps the position", {QdbLastRec}, "x",
       QdbDelRec, "d3", 7, nullptr, "x", "10002", {"d2", "d3", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QdbTruncateFile(h, kDb, kT), 0);
    for (const char* id : {"d1", "x", "d2", "d3"}) ASSERT_EQ(write(QdbNewRec, id, id[0] == 'd' ? 7 : 9), 0);
    h = qordb::Connect();
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_S), 0);
    std::string reached;
    for (MoveFn move : c.moves) reached = Move(move);
    EXPECT_EQ(reached, c.reached);
    if (c.op) {
      EXPECT_EQ(write(c.op, c.id, c.key, c.newId), 0);
    }
    EXPECT_EQ(Move(QdbReadCurrentRec), c.current);
    EXPECT_EQ(Move(QdbNextRec), c.next);
    EXPECT_EQ(Walk(QDBTEST::KEY_Kinds_K_S), c.walk);
  }
}

// ModRec writes the record with each key as it holds it: a key left as it was is found as
// before, a changed one at its new value only.
TEST_F(QdbServerTest, ModRecWritesEachKeyAsTheRecordHoldsIt) {
  struct Case {
    const char* what;
    int16_t key;                    // a's K_S after the write (7 before it)
    std::vector<std::string> walk;  // by K_S
  } cases[] = {
      {"its keys as they were", 7, {"a", "b"}},
      {"a key changed", 9, {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QdbTruncateFile(h, kDb, kT), 0);
    for (const auto& [id, key] : {std::pair{"a", 7}, std::pair{"b", 8}}) {
      K k = Rec(id);
      k.K_S = static_cast<int16_t>(key);
      ASSERT_EQ(New(k), 0);
    }
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    K m = Rec("a");
    m.K_S = c.key;
    m.K_PAD = 'p';
    void* p = &m;
    ASSERT_EQ(QdbModRec(h, kDb, kT, sizeof m, &p), 0);
    EXPECT_EQ(Walk(QDBTEST::KEY_Kinds_K_S), c.walk);
    for (const int16_t key : {int16_t{7}, c.key}) {
      K k{};
      k.K_S = key;
      const bool there = key == c.key;
      EXPECT_EQ(Find(k), there ? 0 : 10002) << key;
      EXPECT_EQ(k.K_PAD, there ? 'p' : '\0') << key;
    }
  }
}

// ModRec writes the positioned record without looking it up; when another connection has
// deleted it, the first record with the key is written instead, and without one (or without
// a key) the answer is "not found".
TEST_F(QdbServerTest, ModRecOfAPositionedRecordThatIsGoneTakesTheFirstWithItsKey) {
  auto rec = [](const char* id, int16_t key) {
    K k = Rec(id);
    k.K_S = key;
    k.K_I = id[1];
    return k;
  };
  for (const char* id : {"d1", "d2", "x"}) ASSERT_EQ(New(rec(id, id[0] == 'd' ? 7 : 9)), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_S), 0);
  ASSERT_EQ(Move(QdbLastRec), "x");
  ASSERT_EQ(Move(QdbPrevRec), "d2");
  // The other connection, without a key, deletes the record at its position: d2.
  const int other = qordb::Connect();
  K gone = rec("d2", 7);
  void* p = &gone;
  void* read = nullptr;
  ASSERT_EQ(QdbFirstRec(other, kDb, kT, sizeof gone, &read), 0);
  QdbFreePtr(read);
  ASSERT_EQ(QdbNextRec(other, kDb, kT, sizeof gone, &read), 0);
  ASSERT_EQ(Id(*static_cast<K*>(read)), "d2");
  QdbFreePtr(read);
  ASSERT_EQ(QdbDelRec(other, kDb, kT, sizeof gone, &p), 0);
  K m = rec("m", 7);
  p = &m;
  EXPECT_EQ(QdbModRec(h, kDb, kT, sizeof m, &p), 0);
  EXPECT_EQ(Walk(QDBTEST::KEY_Kinds_K_S), (std::vector<std::string>{"m", "x"}));

  ASSERT_EQ(Move(QdbFirstRec), "m");
  ASSERT_EQ(QdbDefineKey(other, kDb, kT, QDBTEST::KEY_Kinds_K_S), 0);
  ASSERT_EQ(QdbDelRec(other, kDb, kT, sizeof m, &(p = &m)), 0);  // by key 7: the one left
  m = rec("n", 7);
  EXPECT_EQ(QdbModRec(h, kDb, kT, sizeof m, &(p = &m)), 10002);
  EXPECT_EQ(Walk(QDBTEST::KEY_Kinds_K_S), (std::vector<std::string>{"x"}));

  // Without a key the position is the address: its record gone, nothing is written.
  ASSERT_EQ(Key(1), 0);
  ASSERT_EQ(Move(QdbFirstRec), "x");
  K x = rec("x", 9);
  ASSERT_EQ(QdbDelRec(other, kDb, kT, sizeof x, &(p = &x)), 0);  // by key 9
  x = rec("y", 9);
  EXPECT_EQ(QdbModRec(h, kDb, kT, sizeof x, &(p = &x)), 10002);
  EXPECT_EQ(Walk(1), std::vector<std::string>{});
}

// NextRec steps one statement through the table; whatever happens between two steps is seen
// by the next one.
TEST_F(QdbServerTest, StepsSeeWhatHappensBetweenThem) {
  // Record id, unique in (K_I, K_S) too.
  auto rec = [](const char* id) {
    K k = Rec(id);
    k.K_I = static_cast<int>(std::hash<std::string>()(id) & 0x7FFFFFFF);
    return k;
  };
  // A write of record id by connection handle; ModRec renames it to newId.
  auto put = [&](decltype(&QdbNewRec) fn, int handle, const char* id, const char* newId = "x") {
    K k = rec(id);
    void* p = &k;
    QdbDefineKey(handle, kDb, kT, QDBTEST::KEY_Kinds_K_ID);
    if (fn != QdbModRec) return fn(handle, kDb, kT, sizeof k, &p);
    if (int st = QdbFindRec(handle, kDb, kT, sizeof k, &p)) return st;
    QdbDefineKey(handle, kDb, kT, 1);  // ModRec without a key: the record at the position
    k = rec(newId);
    return fn(handle, kDb, kT, sizeof k, &p);
  };
  struct Case {
    const char* what;
    std::function<std::string(int other)> between;  // what it answers (a record id, a status)
    const char* answer;
    std::vector<std::string> rest;  // the NextRec steps after it
  } cases[] = {
      {"nothing", [&](int) { return std::string(); }, "", {"c", "d", "e"}},
      {"NewRec after the position, same connection",
       [&](int) { return std::to_string(put(QdbNewRec, h, "bb")); }, "0", {"c", "d", "e"}},
      {"NewRec after the position, other connection",
       [&](int o) { return std::to_string(put(QdbNewRec, o, "bb")); }, "0", {"bb", "c", "d", "e"}},
      {"DelRec of the next record, other connection",
       [&](int o) { return std::to_string(put(QdbDelRec, o, "c")); }, "0", {"d", "e"}},
      {"ModRec moves the next record before the position, other connection",
       [&](int o) { return std::to_string(put(QdbModRec, o, "c", "a2")); }, "0", {"d", "e"}},
      {"DelRec of the position, same connection",
       [&](int) { return std::to_string(put(QdbDelRec, h, "b")); }, "0", {"c", "d", "e"}},
      {"FindRec moves the position", [&](int) {
         K k = Rec("d");
         return std::to_string(Find(k));
       }, "0", {"e"}},
      {"PrevRec turns back", [&](int) { return Move(QdbPrevRec); }, "a", {"b", "c", "d", "e"}},
      {"a step on another table of the same database", [&](int) {
         void* p = nullptr;
         const int st = QdbNextRec(h, kDb, QDBTEST::REC_Plain, sizeof(QDBTEST::Plain), &p);
         QdbFreePtr(p);
         return std::to_string(st);
       }, "10002", {"c", "d", "e"}},
      {"the key changes to insertion order (c a e b d)", [&](int) { return std::to_string(Key(1)); }, "0", {"d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QdbTruncateFile(h, kDb, kT), 0);
    for (const char* id : {"c", "a", "e", "b", "d"}) ASSERT_EQ(New(rec(id)), 0);
    const int other = qordb::Connect();
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    EXPECT_EQ(Move(QdbFirstRec), "a");
    EXPECT_EQ(Move(QdbNextRec), "b");
    EXPECT_EQ(c.between(other), c.answer);
    std::vector<std::string> rest;
    for (std::string id = Move(QdbNextRec); id != "10002"; id = Move(QdbNextRec)) rest.push_back(id);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(Move(QdbNextRec), "10002") << "the end stays the end";
    qordb::Disconnect(other);
  }
}

// A scan that runs off the end stays on the record it returned last, though another process
// deleted that record after the scan had read it: the position keeps its key, and the scan's
// view of the file, which still holds the record, is what it is read from.
TEST_F(QdbServerTest, AScanRunOffTheEndStaysOnItsLastRecordThoughAnotherProcessDeletedIt) {
  const auto rec = [](const char* id) {
    K k = Rec(id);
    k.K_I = id[0];  // unique in (K_I, K_S) too
    return k;
  };
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(New(rec(id)), 0);
  const auto deleteElsewhere = [&](const char* id) {
    return Elsewhere([id](int own) {
      K k = Rec(id);
      void* p = &k;
      return QdbDefineKey(own, kDb, kT, QDBTEST::KEY_Kinds_K_ID) != 0 || QdbFindRec(own, kDb, kT, sizeof k, &p) != 0 ||
                     QdbDelRec(own, kDb, kT, sizeof k, &p) != 0
                 ? 2
                 : 0;
    });
  };
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "NextRec" : "PrevRec");
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    const auto step = forward ? QdbNextRec : QdbPrevRec;
    const auto back = forward ? QdbPrevRec : QdbNextRec;
    const char* const last = forward ? "c" : "a";
    EXPECT_EQ(Move(forward ? QdbFirstRec : QdbLastRec), forward ? "a" : "c");
    EXPECT_EQ(Move(step), "b");
    EXPECT_EQ(Move(step), last);
    ASSERT_EQ(deleteElsewhere(last), 0);
    EXPECT_EQ(Move(step), "10002");
    EXPECT_EQ(Move(QdbReadCurrentRec), "10002") << "gone";
    EXPECT_EQ(Move(step), "10002") << "the end stays the end";
    EXPECT_EQ(Move(back), "b");
    ASSERT_EQ(New(rec(last)), 0);
  }
}

// A read snapshot: the connection's reads share one view of each database until the snapshot
// ends or a call that may write or lock, on any connection of this process, ends it; then
// the next read sees every commit made before it, this process's and another's.
TEST_F(QdbServerTest, AReadSnapshotSeesOtherCommitsFromTheReadAfterItEnds) {
  // Commits record tag in another process, while this one keeps its connections open.
  auto commitElsewhere = [&](int tag) {
    return Elsewhere([&, tag](int own) { return Save(tag, true, nullptr, own) != 0 ? 2 : 0; });
  };
  const int other = qordb::Connect();
  int lockedRecord = 1;
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"its end", [&] { EXPECT_EQ(QdbReadSnapshot(h, 0), 0); }},
      {"its renewal", [&] { EXPECT_EQ(QdbReadSnapshot(h, 2), 0); }},
      {"a write of another connection", [&] { EXPECT_EQ(New(Tagged(900), other), 0); }},
      {"a write of its own", [&] { EXPECT_EQ(New(Tagged(901)), 0); }},
      {"a transaction", [&] {
         EXPECT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
         EXPECT_EQ(QdbEndTransaction(h, 0), 0);
       }},
      {"a lock", [&] { EXPECT_EQ(QdbLockRecord(h, kDb, kT, lockedRecord++), 0); }},
  };
  int tag = 100;
  for (const auto& [what, end] : ends) {
    SCOPED_TRACE(what);
    ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
    EXPECT_EQ(Seen(tag), "");  // the first read takes the snapshot
    ASSERT_EQ(commitElsewhere(tag), 0);
    EXPECT_EQ(Seen(tag), "") << "a commit after the snapshot is not seen within it";
    end();
    EXPECT_EQ(Seen(tag), "record");
    if (std::string(what) != "its end") {
      EXPECT_EQ(QdbReadSnapshot(h, 0), 0);
    }
    ++tag;
  }
  // Without a snapshot each read sees the last commit; snapshots nest.
  ASSERT_EQ(commitElsewhere(tag), 0);
  EXPECT_EQ(Seen(tag), "record");
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  EXPECT_EQ(Seen(tag + 1), "");
  ASSERT_EQ(commitElsewhere(tag + 1), 0);
  EXPECT_EQ(QdbReadSnapshot(h, 0), 0);
  EXPECT_EQ(Seen(tag + 1), "") << "the inner end keeps the outer snapshot";
  EXPECT_EQ(QdbReadSnapshot(h, 0), 0);
  EXPECT_EQ(Seen(tag + 1), "record");
  // Renewed, the snapshot stays open: the next read takes a new one, held as before.
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  EXPECT_EQ(Seen(tag + 2), "");
  ASSERT_EQ(QdbReadSnapshot(h, 2), 0);
  EXPECT_EQ(Seen(tag + 2), "");
  ASSERT_EQ(commitElsewhere(tag + 2), 0);
  EXPECT_EQ(Seen(tag + 2), "") << "the renewed snapshot holds";
  EXPECT_EQ(QdbReadSnapshot(h, 0), 0);
  EXPECT_EQ(Seen(tag + 2), "record");
  EXPECT_EQ(QdbReadSnapshot(h, 0), 10060);
  EXPECT_EQ(QdbReadSnapshot(h, 2), 10060);
  EXPECT_EQ(QdbReadSnapshot(999, 1), 10015);
}

// A number kept in a record of each of three databases, found by the record's unique key.
struct Cell {
  int db, recType, keyField;
  std::vector<uint8_t> rec;  // the record with its key
  size_t at;                 // where the number lies in it
};

const std::vector<Cell>& Cells() {
  static const std::vector<Cell> cells = [] {
    SYSDB::fileblobs f{};
    std::strcpy(f.fb_alias, "cell");
    const K k = Rec("cell");
    const QDBTEST2::Mark m{7, 0};
    auto bytes = [](const auto& rec) {
      const auto* p = reinterpret_cast<const uint8_t*>(&rec);
      return std::vector<uint8_t>(p, p + sizeof rec);
    };
    return std::vector<Cell>{
        {kSys, SYSDB::REC_fileblobs, SYSDB::KEY_fileblobs_fb_alias, bytes(f), offsetof(SYSDB::fileblobs, fb_id)},
        {kDb, kT, QDBTEST::KEY_Kinds_K_ID, bytes(k), offsetof(K, K_L)},
        {QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, QDBTEST2::KEY_Mark_M_TXN, bytes(m), offsetof(QDBTEST2::Mark, M_N)},
    };
  }();
  return cells;
}

// Reads cell i's number into *value; the find's answer.
int ReadCell(int handle, size_t i, int32_t* value) {
  const Cell& c = Cells()[i];
  std::vector<uint8_t> rec = c.rec;
  void* p = rec.data();
  const int st = QdbFindRecByKey(handle, c.db, c.recType, c.keyField, static_cast<int>(rec.size()), &p, nullptr);
  if (st == 0) std::memcpy(value, rec.data() + c.at, sizeof *value);
  return st;
}

// Writes value into cell i (a new record when make); the write's answer.
int WriteCell(int handle, size_t i, int32_t value, bool make = false) {
  const Cell& c = Cells()[i];
  std::vector<uint8_t> rec = c.rec;
  std::memcpy(rec.data() + c.at, &value, sizeof value);
  void* p = rec.data();
  if (int st = QdbDefineKey(handle, c.db, c.recType, c.keyField)) return st;
  return (make ? QdbNewRec : QdbModRec)(handle, c.db, c.recType, static_cast<int>(rec.size()), &p);
}

// Makes the three cells, each holding value, in one save.
int MakeCells(int handle, int32_t value) {
  if (int st = QdbBeginTransaction(handle, "", 0, nullptr)) return st;
  for (size_t i = 0; i < Cells().size(); ++i)
    if (int st = WriteCell(handle, i, value, true)) {
      QdbEndTransaction(handle, 0);
      return st;
    }
  return QdbEndTransaction(handle, 1);
}

// One save that writes the values given to their cells: EndTransaction's answer.
int SaveCells(int handle, const std::map<size_t, int32_t>& values) {
  if (int st = QdbBeginTransaction(handle, "", 0, nullptr)) return st;
  for (const auto& [i, value] : values)
    if (int st = WriteCell(handle, i, value)) {
      QdbEndTransaction(handle, 0);
      return st;
    }
  return QdbEndTransaction(handle, 1);
}

// One save that moves amount from cell from to cell to, as read within it.
int MoveBetweenCells(int handle, size_t from, size_t to, int32_t amount) {
  if (int st = QdbBeginTransaction(handle, "", 0, nullptr)) return st;
  int32_t a = 0, b = 0;
  int st = ReadCell(handle, from, &a);
  if (st == 0) st = ReadCell(handle, to, &b);
  if (st == 0) st = WriteCell(handle, from, a - amount);
  if (st == 0) st = WriteCell(handle, to, b + amount);
  if (st != 0) {
    QdbEndTransaction(handle, 0);
    return st;
  }
  return QdbEndTransaction(handle, 1);
}

// Reads the cells in the order given: their numbers by cell, or an error text.
std::string ReadCells(int handle, const std::vector<size_t>& order, std::map<size_t, int32_t>* values) {
  for (size_t i : order)
    if (int st = ReadCell(handle, i, &(*values)[i])) return "cell " + std::to_string(i) + ": " + std::to_string(st);
  return "";
}

// ReadCells alone, or inside a read snapshot of its own.
std::string ReadCellsIn(bool inSnapshot, int handle, const std::vector<size_t>& order,
                        std::map<size_t, int32_t>* values) {
  values->clear();
  if (inSnapshot && QdbReadSnapshot(handle, 1) != 0) return "no snapshot";
  std::string read = ReadCells(handle, order, values);
  if (inSnapshot && QdbReadSnapshot(handle, 0) != 0 && read.empty()) read = "the snapshot did not end";
  return read;
}

// Waits until another process's save over the cells stands part-way: QDBTEST2 holds its part
// (read past the server). The bound only ends a hung test.
::testing::AssertionResult CellsPartWay(const std::string& folder) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2((folder + "/QDBTEST2.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(raw);
    return ::testing::AssertionFailure() << "QDBTEST2 cannot be read";
  }
  auto partThere = [raw] {
    sqlite3_stmt* s = nullptr;
    QDBTEST2::Mark m{};
    if (sqlite3_prepare_v2(raw, "SELECT rec FROM r0", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_bytes(s, 0) == sizeof m)
      std::memcpy(&m, sqlite3_column_blob(s, 0), sizeof m);
    sqlite3_finalize(s);
    return m.M_N == 1;
  };
  bool there = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !(there = partThere()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sqlite3_close_v2(raw);
  if (there) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the save never went part-way";
}

// Within one read snapshot every database is read as it was at one moment: another process's
// save over several of them, made after the snapshot's first read, is seen in none of them,
// whichever database was read first (one the save does not touch too) and in whatever order
// the others follow; after the snapshot it is seen in all.
TEST_F(QdbServerTest, AReadSnapshotIsOneMomentOverEveryDatabase) {
  ASSERT_EQ(MakeCells(h, 0), 0);
  const struct {
    std::vector<size_t> order;  // the first read, then the others after the save
    std::vector<size_t> saved;  // the cells the save writes
  } rows[] = {
      {{0, 1, 2}, {0, 1, 2}}, {{0, 2, 1}, {0, 1, 2}}, {{1, 0, 2}, {0, 1, 2}}, {{1, 2, 0}, {0, 1, 2}},
      {{2, 0, 1}, {0, 1, 2}}, {{2, 1, 0}, {0, 1, 2}}, {{2, 0, 1}, {0, 1}},    {{0, 2, 1}, {1, 2}},
      {{1, 2, 0}, {0, 2}},
  };
  int32_t generation = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE("first read: cell " + std::to_string(row.order[0]) + ", then " + std::to_string(row.order[1]) +
                 " and " + std::to_string(row.order[2]));
    std::map<size_t, int32_t> values, expected;
    ASSERT_EQ(ReadCells(h, {0, 1, 2}, &expected), "");
    ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
    ASSERT_EQ(ReadCells(h, {row.order[0]}, &values), "");
    ++generation;
    std::map<size_t, int32_t> save;
    for (size_t i : row.saved) save[i] = generation;
    ASSERT_EQ(Elsewhere([&](int own) { return SaveCells(own, save) != 0 ? 2 : 0; }), 0);
    ASSERT_EQ(ReadCells(h, {row.order[1], row.order[2]}, &values), "");
    EXPECT_EQ(values, expected) << "the save seen within the snapshot";
    ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
    for (const auto& [i, value] : save) expected[i] = value;
    values.clear();
    ASSERT_EQ(ReadCells(h, row.order, &values), "");
    EXPECT_EQ(values, expected) << "the save not seen after the snapshot";
  }
}

// A database whose file cannot be opened is left out of a read snapshot: its reads answer
// 10011, the others are read in the snapshot as ever; once it can be opened again, the next
// read of it takes the views of every database again, together.
TEST_F(QdbServerTest, ADatabaseThatCannotBeOpenedKeepsNoSnapshotFromTheOthers) {
  ASSERT_EQ(MakeCells(h, 0), 0);
  // A save over the other two drops the undo records that name QDBTEST2 in them, so that
  // another process opens the folder without it.
  ASSERT_EQ(SaveCells(h, {{0, 0}, {1, 0}}), 0);
  const int reader = qordb::Connect();  // no handle on any file yet
  const std::string file = folder + "/QDBTEST2.db";
  std::filesystem::rename(file, file + ".away");
  ASSERT_EQ(QdbReadSnapshot(reader, 1), 0);
  std::map<size_t, int32_t> values;
  EXPECT_EQ(ReadCells(reader, {0, 1}, &values), "");
  EXPECT_EQ(ReadCells(reader, {2}, &values), "cell 2: 10011");
  ASSERT_EQ(Elsewhere([](int own) { return WriteCell(own, 0, 1) != 0 ? 2 : 0; }), 0);
  EXPECT_EQ(ReadCells(reader, {0}, &values), "");
  EXPECT_EQ(values[0], 0) << "the snapshot did not hold";
  std::filesystem::rename(file + ".away", file);
  EXPECT_EQ(ReadCells(reader, {2, 0}, &values), "");
  EXPECT_EQ(values[0], 1) << "the views were not taken again together";
  EXPECT_EQ(QdbReadSnapshot(reader, 0), 0);
}

// Two processes move amounts between three databases, each save over two of them, the sum
// constant, until told to stop; a reader in read snapshots (renewed now and then) reads the
// three in turning orders and always finds the sum, over rounds that each find the amounts
// moved since the round before.
TEST_F(QdbServerTest, AReaderInSnapshotsAlwaysFindsTheSumThatTwoWritersKeep) {
  ASSERT_EQ(MakeCells(h, 1000), 0);
  constexpr int32_t kSum = 3000;
  constexpr int kRoundsMoved = 20;
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  auto writer = [&](unsigned seed) {
    return Child([&, seed](int out) {
      close(stop[1]);
      if (qordb::OpenServer(folder) != 0) _exit(1);
      const int own = qordb::Connect();
      std::mt19937 random(seed);
      fcntl(stop[0], F_SETFL, O_NONBLOCK);
      int saves = 0;
      for (char token = 0; read(stop[0], &token, 1) < 0 && errno == EAGAIN; ++saves) {
        const size_t from = random() % 3, to = (from + 1 + random() % 2) % 3;
        if (MoveBetweenCells(own, from, to, static_cast<int32_t>(random() % 50) + 1) != 0) _exit(2);
      }
      _exit(write(out, &saves, sizeof saves) == sizeof saves ? 0 : 3);
    });
  };
  const auto [one, oneOut] = writer(1);
  const auto [two, twoOut] = writer(2);
  close(stop[0]);
  struct StopWriters {  // at the latest as the test ends, however it ends
    int fd;
    void Now() {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    ~StopWriters() { Now(); }
  } stopWriters{stop[1]};
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}};
  int status = 0, checks = 0, moved = 0;
  std::map<size_t, int32_t> last;
  for (int round = 0; moved < kRoundsMoved; ++round) {
    ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
    for (int renewal = 0; renewal < 2; ++renewal) {
      if (renewal > 0) {
        ASSERT_EQ(QdbReadSnapshot(h, 2), 0);
      }
      std::map<size_t, int32_t> values;
      ASSERT_EQ(ReadCells(h, orders[(round + renewal) % orders.size()], &values), "");
      ASSERT_EQ(values[0] + values[1] + values[2], kSum) << "round " << round << ": " << values[0] << " + "
                                                          << values[1] << " + " << values[2];
      ++checks;
      if (renewal == 0) {
        moved += round > 0 && values != last;
        last = values;
      }
    }
    ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
    for (pid_t pid : {one, two}) ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a writer ended early: " << status;
  }
  stopWriters.Now();
  for (pid_t pid : {one, two}) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const int out : {oneOut, twoOut}) {
    int saves = 0;
    EXPECT_EQ(read(out, &saves, sizeof saves), static_cast<ssize_t>(sizeof saves));
    EXPECT_GT(saves, 0);
    close(out);
  }
  std::map<size_t, int32_t> values;
  ASSERT_EQ(ReadCells(h, {0, 1, 2}, &values), "");
  EXPECT_EQ(values[0] + values[1] + values[2], kSum);
  EXPECT_GE(checks, 2 * kRoundsMoved);
}

// Another process's save over three databases fails in one of them after the other two
// committed, and stands part-way (held) before its process undoes them. A read that begins
// with the database that failed, which did not change, sees none of the save: in a read
// snapshot (the other databases read after it) as without one, also when this process read
// every file whole just before the save. The save is held until the read waits for it.
TEST_F(QdbServerTest, AReadOfAnUnchangedFileDoesNotSeeASavePartWay) {
  ASSERT_EQ(MakeCells(h, 0), 0);
  for (const bool inSnapshot : {true, false}) {
    SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "without one");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    testsupport::HeldCommit held;
    // The save's first database (SYSDB, cell 0) fails; QDBTEST and QDBTEST2 commit first.
    const auto [pid, fd] = Child([&](int) {
      close(go[1]);
      char token = 0;
      if (qordb::OpenServer(folder) != 0 || read(go[0], &token, 1) != 1) _exit(1);
      const int own = qordb::Connect();
      qordb::SetFault("Commit." + std::to_string(kSys), 10006, 1);
      qordb::SetFault("CommitHold", held.Hook(), 1);
      _exit(SaveCells(own, {{0, 1}, {1, 1}, {2, 1}}) == 10006 ? 0 : 2);
    });
    close(go[0]);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
    std::map<size_t, int32_t> values;
    ASSERT_EQ(ReadCells(h, {0, 1, 2}, &values), "");  // each file seen whole, the count even
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    ASSERT_TRUE(CellsPartWay(folder));
    {
      const testsupport::ReleaseOnceWaitedFor release(folder, held);
      ASSERT_EQ(ReadCellsIn(inSnapshot, h, {0, 1, 2}, &values), "");
    }
    EXPECT_EQ(values, (std::map<size_t, int32_t>{{0, 0}, {1, 0}, {2, 0}}));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Another workstation stopped inside its save over three databases, part-way: a read beside it
// waits the busy timeout and answers 10011, and the server's detail for it says what it waited
// on and how long; the detail goes with the next call. Once that process is gone, the next read
// settles the save and reads.
TEST_F(QdbServerTest, AReadThatGivesUpOnAStoppedSaveSaysWhatItWaitedOn) {
  using namespace std::chrono_literals;
  ASSERT_EQ(MakeCells(h, 0), 0);
  testsupport::HeldCommit held;
  const auto [pid, fd] = ChildOnceOpen([&](int) {
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    qordb::SetFault("Commit." + std::to_string(kSys), 10006, 1);
    qordb::SetFault("CommitHold", held.Hook(), 1);  // never let go: stopped below
    _exit(SaveCells(own, {{0, 1}, {1, 1}, {2, 1}}) == 10006 ? 0 : 2);
  });
  const bool partWay = CellsPartWay(folder);
  ASSERT_EQ(kill(pid, partWay ? SIGSTOP : SIGKILL), 0);
  ASSERT_TRUE(partWay);

  int32_t value = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadCell(h, 2, &value), 10011);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 5s);
  char problem[512] = "";
  const int length = QdbServerFileProblem(problem, sizeof problem);
  const int again = QdbServerFileProblem(nullptr, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  EXPECT_EQ(length, static_cast<int>(std::strlen(problem)));
  EXPECT_EQ(again, length) << "asking again keeps it";
  const std::string told = problem;
  const std::string lead =
      "another workstation holds the databases in a save, its commit over several databases part-way (its program "
      "may be stopped or hung in it: a debugger, Ctrl-Z, a paused machine): waited ";
  ASSERT_TRUE(told.starts_with(lead)) << told;
  EXPECT_TRUE(told.ends_with(" s for it, then gave up; let that program go on, or end it, then try again")) << told;
  const double seconds = std::atof(told.c_str() + lead.size());
  EXPECT_GE(seconds, 5.0) << told;
  EXPECT_LE(seconds, std::chrono::duration<double>(waited).count()) << told;

  std::map<size_t, int32_t> values;
  ASSERT_EQ(ReadCells(h, {2, 1, 0}, &values), "");
  EXPECT_EQ(values, (std::map<size_t, int32_t>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(QdbServerFileProblem(nullptr, 0), 0) << "the next call's detail is its own";
}

TEST_F(QdbServerTest, ListBoundaries) {
  for (int i = 1; i <= 5; ++i) {
    K k = Rec(("r" + std::to_string(i)).c_str());
    k.K_L = (i + 1) / 2 * 10;  // 10 10 20 20 30
    k.K_I = i;
    ASSERT_EQ(New(k), 0);
  }
  const int key = QDBTEST::KEY_Kinds_K_L;
  auto with = [](int v) {
    K k = Rec("");
    k.K_L = v;
    return k;
  };
  using V = std::vector<std::string>;
  int st = 0;
  EXPECT_EQ(Ids(List(QdbFindList, with(20), key)), (V{"r3", "r4"}));
  EXPECT_EQ(Ids(List(QdbFindList, with(15), key, &st)), V{});
  EXPECT_EQ(st, 10002);
  EXPECT_EQ(Ids(List(QdbFindGreater, with(20), key)), (V{"r3", "r4", "r5"}));
  EXPECT_EQ(Ids(List(QdbFindGreater, with(31), key, &st)), V{});
  EXPECT_EQ(st, 10002);
  EXPECT_EQ(Ids(List(QdbFindLess, with(20), key)), (V{"r1", "r2", "r3", "r4"}));
  EXPECT_EQ(Ids(List(QdbFindLess, with(9), key, &st)), V{});
  EXPECT_EQ(st, 10002);
  EXPECT_EQ(Ids(Between(with(10), with(20), key)), (V{"r1", "r2", "r3", "r4"}));
  EXPECT_EQ(Ids(Between(with(11), with(29), key)), (V{"r3", "r4"}));
  EXPECT_EQ(Ids(Between(with(21), with(29), key, &st)), V{});
  EXPECT_EQ(st, 10002);
  // No key: every record in insertion order.
  EXPECT_EQ(Ids(List(QdbFindGreater, with(99), 1)).size(), 5u);
  // A field that is no key of the record, or a field of another record.
  List(QdbFindList, with(10), QDBTEST::FLD_Kinds_K_GROUP, &st);
  EXPECT_EQ(st, 10013);
  List(QdbFindList, with(10), QDBTEST::FLD_Plain_P_A, &st);
  EXPECT_EQ(st, 10013);
  // FindListOr: every record whose key equals one of the given records', in key order, once.
  std::vector<K> given = {with(30), with(10), with(30), with(11)};
  int len = static_cast<int>(given.size() * sizeof(K));
  void* in = given.data();
  void* list = nullptr;
  st = QdbFindListOr(h, &len, &in, &list, kDb, kT, key);
  EXPECT_EQ(Ids(Take(st, list, len, &st)), (V{"r1", "r2", "r5"}));
  len = 0;
  in = nullptr;
  EXPECT_EQ(QdbFindListOr(h, &len, &in, &list, kDb, kT, key), 10002);
  EXPECT_EQ(list, nullptr);
  // GetAllRec: insertion order; a wrong length on entry is refused.
  len = 0;
  st = QdbGetAllRec(h, kDb, kT, &len, &list);
  EXPECT_EQ(Ids(Take(st, list, len, &st)), (V{"r1", "r2", "r3", "r4", "r5"}));
  len = 3;
  EXPECT_EQ(QdbGetAllRec(h, kDb, kT, &len, &list), 10036);
}

TEST_F(QdbServerTest, UniqueKeysRefuseDuplicates) {
  K a = Rec("A");
  a.K_I = 1;
  K b = Rec("B");
  b.K_I = 2;
  ASSERT_EQ(New(a), 0);
  ASSERT_EQ(New(b), 0);
  EXPECT_EQ(New(a), 10005);  // K_ID
  K c = Rec("C");
  c.K_I = 1;  // K_UNIQ (K_I, K_S) as a's
  EXPECT_EQ(New(c), 10005);
  c.K_S = 1;
  EXPECT_EQ(New(c), 0);
  // Rewriting b with a's id is refused and changes nothing.
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_I), 0);
  K m = b;
  std::strcpy(m.K_ID, "A");
  void* p = &m;
  EXPECT_EQ(QdbModRec(h, kDb, kT, sizeof m, &p), 10005);
  std::strcpy(m.K_ID, "B2");
  EXPECT_EQ(QdbModRec(h, kDb, kT, sizeof m, &p), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  K find = Rec("B2");
  EXPECT_EQ(Find(find), 0);
  EXPECT_EQ(find.K_I, 2);
}

TEST_F(QdbServerTest, BadArgumentsGetTheirStatus) {
  K k = Rec("A");
  void* p = &k;
  void* null = nullptr;
  const struct {
    int got, expected;
  } cases[] = {
      {QdbNewRec(h, kDb, kT, sizeof k - 1, &p), 10036},
      {QdbNewRec(h, kDb, kT, sizeof k + 1, &p), 10036},
      {QdbFindRec(h, kDb, kT, 4, &p), 10036},
      {QdbModRec(h, kDb, kT, 1, &p), 10036},
      {QdbFirstRec(h, kDb, kT, 0, &null), 10036},
      {QdbNewRec(h, kDb, 10002, sizeof k, &p), 10012},
      {QdbNewRec(h, kDb, 9999, sizeof k, &p), 10012},
      {QdbTruncateFile(h, kDb, -1), 10012},
      {QdbNewRec(h, 55, kT, sizeof k, &p), 10017},
      {QdbNewRec(h + 100, kDb, kT, sizeof k, &p), 10015},
      {QdbNewRec(h, kDb, kT, sizeof k, nullptr), 10050},
      {QdbNewRec(h, kDb, kT, sizeof k, &null), 10050},
      {QdbDefineKey(h, kDb, kT, QDBTEST::FLD_Kinds_K_GROUP), 10013},
      {QdbDefineKey(h, kDb, kT, 99), 10013},
      {QdbDefineKey(h, kDb, QDBTEST::REC_Plain, QDBTEST::FLD_Plain_P_A), 10013},
      {QdbModRec(h, kDb, kT, sizeof k, &p), 10002},  // no position, no key
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << i;
  EXPECT_EQ(Move(QdbFirstRec), "10002");  // nothing was stored
}

// FindRecByKey answers as DefineKey then FindRec would, and tells whether the key was defined.
TEST_F(QdbServerTest, FindRecByKeyDefinesTheKeyThenFinds) {
  for (const auto& [id, s] : {std::pair{"a", 3}, {"b", 1}, {"c", 2}}) {
    K k = Rec(id);
    k.K_S = static_cast<int16_t>(s);
    ASSERT_EQ(New(k), 0);
  }
  constexpr int kByS = QDBTEST::KEY_Kinds_K_S;
  const struct {
    const char* name;
    const char* fault;  // made to answer 10065 once
    int handle, recType, keyField, size;
    int16_t probe;
    int status, defined;
    const char* found;  // the record written over the probe ("" when untouched)
    const char* first;  // FirstRec after it: "b" in the order of K_S, "a" without a key
  } cases[] = {
      {"found", nullptr, 0, kT, kByS, sizeof(K), 2, 0, 1, "c", "b"},
      {"not found", nullptr, 0, kT, kByS, sizeof(K), 9, 10002, 1, "", "b"},
      {"no key of the record", nullptr, 0, kT, QDBTEST::FLD_Kinds_K_GROUP, sizeof(K), 2, 10013, 0, "", "a"},
      {"no key", nullptr, 0, kT, 1, sizeof(K), 2, 10021, 1, "", "a"},
      {"a wrong size", nullptr, 0, kT, kByS, sizeof(K) - 1, 2, 10036, 1, "", "b"},
      {"an unknown record type", nullptr, 0, 9999, kByS, sizeof(K), 2, 10012, 0, "", "a"},
      {"an unknown connection", nullptr, 100, kT, kByS, sizeof(K), 2, 10015, 0, "", "a"},
      {"its own fault", "FindRecByKey", 0, kT, kByS, sizeof(K), 2, 10065, 0, "", "a"},
      {"the key's fault", "DefineKey", 0, kT, kByS, sizeof(K), 2, 10065, 0, "", "a"},
      {"the find's fault", "FindRec", 0, kT, kByS, sizeof(K), 2, 10065, 1, "", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Key(1), 0);
    if (c.fault) qordb::SetFault(c.fault, 10065, 1);
    const uint64_t handedOut = qordb::RecordsHandedOut(kDb, kT);
    K k = Rec("");
    k.K_S = c.probe;
    void* p = &k;
    int defined = -1;
    EXPECT_EQ(QdbFindRecByKey(h + c.handle, kDb, c.recType, c.keyField, c.size, &p, &defined), c.status);
    EXPECT_EQ(defined, c.defined);
    EXPECT_EQ(Id(k), c.found);
    EXPECT_EQ(qordb::RecordsHandedOut(kDb, kT) - handedOut, c.status == 0 ? 1u : 0u);
    EXPECT_EQ(Move(QdbFirstRec), c.first);
    qordb::ClearFaults();
  }
  // The key's answer is optional.
  K k = Rec("");
  k.K_S = 3;
  void* p = &k;
  EXPECT_EQ(QdbFindRecByKey(h, kDb, kT, kByS, sizeof k, &p, nullptr), 0);
  EXPECT_EQ(Id(k), "a");
}

// FindLinked: the records of a key, each with the records whose key equals one of its fields,
// in another database or its own; of each pair both insertion numbers and a field's bytes.
TEST_F(QdbServerTest, FindLinkedPairsRecordsWithTheirLinksInOrder) {
  // Kinds by insertion: id, K_S, K_L (the join), K_I (told of a linked Kinds record).
  const struct {
    const char* id;
    int16_t s;
    int32_t l;
  } kinds[] = {{"a", 1, 7}, {"b", 2, 7}, {"c", 1, 9}, {"d", 1, 5}, {"e", 1, 7}};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    K k = Rec(kinds[i].id);
    k.K_S = kinds[i].s;
    k.K_L = kinds[i].l;
    k.K_I = 100 + static_cast<int32_t>(i);
    ASSERT_EQ(New(k), 0);
  }
  for (const auto& [txn, n] : {std::pair{9, 90}, {7, 70}}) {
    QDBTEST2::Mark m{txn, n};
    void* p = &m;
    ASSERT_EQ(QdbNewRec(h, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, sizeof m, &p), 0);
  }
  constexpr int kMarks = QDBTEST2::kDbNumber, kMark = QDBTEST2::REC_Mark;
  using Entry = std::array<int32_t, 3>;  // insertion numbers, then the field
  const auto linked = [&](int handle, int keyField, int16_t s, int joinField, int db, int recType, int linkKey,
                          int outField, int* status) {
    K probe = Rec("");
    probe.K_S = s;
    void* list = nullptr;
    int len = -1;
    *status = QdbFindLinked(handle, kDb, kT, keyField, &probe, joinField, db, recType, linkKey, outField, &list, &len);
    std::vector<Entry> out(*status == 0 ? static_cast<size_t>(len) / sizeof(Entry) : 0);
    if (!out.empty()) std::memcpy(out.data(), list, out.size() * sizeof(Entry));
    EXPECT_TRUE(*status == 0 || list == nullptr) << *status;
    EXPECT_TRUE(*status != 10002 || len == 0) << len;
    QdbFreePtr(list);
    return out;
  };
  const int byS = QDBTEST::KEY_Kinds_K_S, joinL = QDBTEST::FLD_Kinds_K_L;
  const struct {
    const char* name;
    const char* fault;
    int handle, keyField;
    int16_t s;
    int joinField, db, recType, linkKey, outField;
    int status;
    std::vector<Entry> entries;
  } cases[] = {
      {"into another database", nullptr, 0, byS, 1, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
       QDBTEST2::FLD_Mark_M_N, 0, {{1, 2, 70}, {3, 1, 90}, {5, 2, 70}}},
      {"several links each, in insertion order", nullptr, 0, byS, 1, joinL, kDb, kT, QDBTEST::KEY_Kinds_K_L,
       QDBTEST::FLD_Kinds_K_I, 0,
       {{1, 1, 100}, {1, 2, 101}, {1, 5, 104}, {3, 3, 102}, {4, 4, 103}, {5, 1, 100}, {5, 2, 101}, {5, 5, 104}}},
      {"without a key: every record", nullptr, 0, 1, 0, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
       QDBTEST2::FLD_Mark_M_N, 0, {{1, 2, 70}, {2, 2, 70}, {3, 1, 90}, {5, 2, 70}}},
      {"nothing linked", nullptr, 0, byS, 3, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN, QDBTEST2::FLD_Mark_M_N,
       10002, {}},
      {"a join of another type", nullptr, 0, byS, 1, QDBTEST::FLD_Kinds_K_I, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
       QDBTEST2::FLD_Mark_M_N, 10013, {}},
      {"a join of another sign", nullptr, 0, byS, 1, QDBTEST::FLD_Kinds_K_UL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
       QDBTEST2::FLD_Mark_M_N, 10013, {}},
      {"a link key that is no key", nullptr, 0, byS, 1, joinL, kMarks, kMark, QDBTEST2::FLD_Mark_M_N,
       QDBTEST2::FLD_Mark_M_N, 10013, {}},
      {"a group told", nullptr, 0, byS, 1, joinL, kDb, kT, QDBTEST::KEY_Kinds_K_L, QDBTEST::FLD_Kinds_K_GROUP, 10013,
       {}},
      {"a key that is no key of the record", nullptr, 0, QDBTEST::FLD_Kinds_K_GROUP, 1, joinL, kMarks, kMark,
       QDBTEST2::KEY_Mark_M_TXN, QDBTEST2::FLD_Mark_M_N, 10013, {}},
      {"an unknown database", nullptr, 0, byS, 1, joinL, 55, kMark, QDBTEST2::KEY_Mark_M_TXN, QDBTEST2::FLD_Mark_M_N,
       10017, {}},
      {"an unknown connection", nullptr, 100, byS, 1, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
       QDBTEST2::FLD_Mark_M_N, 10015, {}},
      {"its fault", "FindLinked", 0, byS, 1, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN, QDBTEST2::FLD_Mark_M_N,
       10065, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) qordb::SetFault(c.fault, 10065, 1);
    const uint64_t kindsRead = qordb::RecordsHandedOut(kDb, kT);
    int status = -1;
    EXPECT_EQ(linked(h + c.handle, c.keyField, c.s, c.joinField, c.db, c.recType, c.linkKey, c.outField, &status),
              c.entries);
    EXPECT_EQ(status, c.status);
    // Only the linked records count as handed out.
    EXPECT_EQ(qordb::RecordsHandedOut(kDb, kT) - kindsRead, c.db == kDb ? c.entries.size() : 0u);
    qordb::ClearFaults();
  }
  int status = 0;
  void* list = nullptr;
  int len = 0;
  EXPECT_EQ(QdbFindLinked(h, kDb, kT, byS, nullptr, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
                          QDBTEST2::FLD_Mark_M_N, &list, &len),
            10050);
  EXPECT_EQ(QdbFindLinked(h, kDb, kT, byS, &list, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN,
                          QDBTEST2::FLD_Mark_M_N, nullptr, &len),
            10050);
  // Within the caller's snapshot another's commit is not seen; the call's own snapshot ends with
  // it, so the next call sees the commit.
  const auto add = [&](int32_t txn, int32_t n) {
    return Elsewhere([&](int own) {
      QDBTEST2::Mark m{txn, n};
      void* p = &m;
      return QdbNewRec(own, kMarks, kMark, sizeof m, &p) != 0 ? 2 : 0;
    });
  };
  const auto across = [&] {
    return linked(h, byS, 1, joinL, kMarks, kMark, QDBTEST2::KEY_Mark_M_TXN, QDBTEST2::FLD_Mark_M_N, &status);
  };
  const std::vector<Entry> before{{1, 2, 70}, {3, 1, 90}, {5, 2, 70}};
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  EXPECT_EQ(across(), before);
  ASSERT_EQ(add(5, 50), 0);
  EXPECT_EQ(across(), before);
  ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
  const std::vector<Entry> after{{1, 2, 70}, {3, 1, 90}, {4, 3, 50}, {5, 2, 70}};
  EXPECT_EQ(across(), after);
  EXPECT_EQ(QdbReadSnapshot(h, 0), 10060) << "no snapshot left open by the call";
  // A scan of the connection goes on from its position after the call.
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  EXPECT_EQ(Move(QdbFirstRec), "a");
  EXPECT_EQ(Move(QdbNextRec), "b");
  EXPECT_EQ(across(), after);
  EXPECT_EQ(Move(QdbNextRec), "c");
  EXPECT_EQ(Move(QdbNextRec), "d");
}

TEST_F(QdbServerTest, TransactionsCommitAndRollBack) {
  ASSERT_EQ(QdbBeginTransaction(h, "t1", 0, nullptr), 0);
  EXPECT_EQ(QdbBeginTransaction(h, "t2", 0, nullptr), 10023);
  char locks[18] = {};
  void* lp = locks;
  EXPECT_EQ(QdbAddToTransaction(h, 18, &lp), 0);
  EXPECT_EQ(QdbAddToTransaction(h, 5, &lp), 10010);
  ASSERT_EQ(New(Rec("gone")), 0);
  int id = 0;
  ASSERT_EQ(QdbNewBlob(h, &id, 3, "abc"), 0);
  // Another connection of this process does not wait for this one.
  const int other = qordb::Connect();
  EXPECT_EQ(QdbBeginTransaction(other, "", 0, nullptr), 10001);
  EXPECT_EQ(New(Rec("other"), other), 10009);
  ASSERT_EQ(QdbEndTransaction(h, 0), 0);
  EXPECT_EQ(QdbEndTransaction(h, 0), 10060);
  EXPECT_EQ(Move(QdbFirstRec), "10002");
  EXPECT_EQ(QdbDelBlob(h, id), 10002);
  ASSERT_EQ(QdbBeginTransaction(h, "", 9, locks), 0);
  ASSERT_EQ(New(Rec("kept")), 0);
  ASSERT_EQ(QdbEndTransaction(h, 1), 0);
  // Committed data survives closing and reopening the server.
  qordb::CloseServer();
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  EXPECT_EQ(Move(QdbFirstRec), "kept");
}

// Each step of a commit fails in turn: the answer is 0 only when the whole save is there, and
// a failed save is seen neither now nor after reopening.
TEST_F(QdbServerTest, EachFailingStepOfACommitLeavesTheSaveWholeOrAbsent) {
  struct Case {
    const char* fault;
    int status;
    bool alone;            // the record only: one changed database
    const char* seen;      // now and after reopening
  } cases[] = {
      {"JournalWrite", 10006, false, ""},
      {"Commit.19", 10006, false, ""},  // the first changed database
      {"Commit.90", 10065, false, ""},  // a middle one: SYSDB is undone
      {"Commit.91", 10006, false, ""},  // the last: SYSDB and QDBTEST are undone
      {"Commit.90", 10006, true, ""},   // the only changed one; SYSDB takes no part
      {"JournalRemove", 10006, false, "record mark blob"},  // the earlier save's undo records stay
      {"Commit.19", 10006, true, "record"},  // SYSDB unchanged: its fault is not reached
      {"EndTransaction", 10006, false, ""},  // the end itself fails: rolled back, nothing left open
      {"EndTransaction", 10019, true, ""},
  };
  int tag = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.alone ? " alone" : ""));
    ++tag;
    qordb::SetFault(c.fault, c.status, 1);
    int blob = 0;
    EXPECT_EQ(Save(tag, c.alone, &blob), *c.seen ? 0 : c.status);
    EXPECT_EQ(Seen(tag, blob), c.seen);
    EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
    Reopen();
    EXPECT_EQ(Seen(tag, blob), c.seen);
    // The server goes on: the next save is whole.
    EXPECT_EQ(Save(tag + 500, false, &blob), 0);
    EXPECT_EQ(Seen(tag + 500, blob), "record mark blob");
  }
}

// The undo records of a whole save in each of its databases: the next save over a database
// drops those of this process's earlier saves there and those an opening of the server found
// (a crashed process's too); opening writes nothing for them; they are never taken for a
// part-way save.
TEST_F(QdbServerTest, TheUndoRecordsOfWholeSavesGoWithTheNextSave) {
  // The undo records in SYSDB, QDBTEST and QDBTEST2, read past the server.
  auto records = [&] {
    std::string out;
    for (const char* file : {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"}) {
      sqlite3* db = nullptr;
      sqlite3_open_v2((folder + "/" + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
      std::vector<qordb::UndoRecord> list;
      EXPECT_EQ(qordb::ListUndo(db, &list), SQLITE_OK);
      sqlite3_close_v2(db);
      out += std::to_string(list.size()) + (list.empty() ? "" : ":" + std::to_string(list[0].files.size())) + " ";
    }
    return out;
  };
  int blob = 0;
  ASSERT_EQ(Save(1, false, &blob), 0);
  EXPECT_EQ(records(), "1:3 1:3 1:3 ");  // each names the save's three files
  ASSERT_EQ(Save(2, true), 0);
  EXPECT_EQ(records(), "1:3 1:3 1:3 ") << "a save of one database needs none";
  qordb::SetFault("JournalRemove", 10006, 1);
  ASSERT_EQ(Save(3, false, &blob), 0);
  EXPECT_EQ(records(), "2:3 2:3 2:3 ");
  ASSERT_EQ(Save(4, false, &blob), 0);
  EXPECT_EQ(records(), "1:3 1:3 1:3 ");
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
  const pid_t pid = fork();
  if (pid == 0) {
    qordb::CloseServer();
    int code = qordb::OpenServer(folder) != 0 ? 1 : 0;
    h = qordb::Connect();
    if (code == 0 && Save(5) != 0) code = 2;
    _exit(code);  // as a crash: its records stay
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(records(), "1:3 1:3 1:3 ") << "the other process's save dropped those its opening found";
  ASSERT_EQ(Save(6, false, &blob), 0);
  EXPECT_EQ(records(), "2:3 2:3 2:3 ");
  Reopen();
  EXPECT_EQ(records(), "2:3 2:3 2:3 ") << "opening found two whole saves";
  EXPECT_EQ(Seen(6, blob), "record mark blob");
  EXPECT_EQ(Seen(5), "record mark");
  ASSERT_EQ(Save(7, false, &blob), 0);
  EXPECT_EQ(records(), "1:3 1:3 1:3 ");
  EXPECT_EQ(Seen(6, blob), "record mark blob");
}

// An undo that cannot be written keeps the failed save's databases closed to every caller
// until it is written; nothing another connection writes then is lost or overwritten.
TEST_F(QdbServerTest, AFailedCommitWhoseUndoFailsKeepsItsDatabasesClosedUntilUndone) {
  const int other = qordb::Connect();
  // The other connection has just read the table: its next read waits all the same.
  ASSERT_EQ(New(Tagged(70), other), 0);
  K probe = Rec("70");
  void* pp = &probe;
  ASSERT_EQ(QdbDefineKey(other, kDb, kT, QDBTEST::KEY_Kinds_K_ID), 0);
  ASSERT_EQ(QdbFindRec(other, kDb, kT, sizeof probe, &pp), 0);
  qordb::SetFault("Commit.91", 10006, 1);
  qordb::SetFault("Undo.90", 10006, 5);  // the undo in the commit, then four retries fail
  int blob = 0;
  EXPECT_EQ(Save(7, false, &blob), 10006);
  EXPECT_EQ(qordb::UnsettledCommits(folder).size(), 1u);
  EXPECT_EQ(QdbFindRec(other, kDb, kT, sizeof probe, &pp), 10011);
  EXPECT_EQ(Seen(7, blob), "10011");                          // reads wait for the undo
  EXPECT_EQ(New(Tagged(7), other), 10009);                     // and writes
  EXPECT_EQ(Save(8, false, nullptr, other), 10001);            // and transactions
  EXPECT_EQ(New(Tagged(7), other), 0);                          // undone now: the key is free
  EXPECT_EQ(Seen(7, blob), "record");                          // the other connection's record
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
  Reopen();
  EXPECT_EQ(Seen(7, blob), "record");

  // Left unsettled when the server closes: opening it undoes the save before any write.
  qordb::SetFault("Commit.91", 10006, 1);
  qordb::SetFault("Undo.90", 10006, 100);
  EXPECT_EQ(Save(9, false, &blob), 10006);
  EXPECT_EQ(Seen(9, blob), "10011");
  Reopen();
  EXPECT_EQ(Seen(9, blob), "");
  EXPECT_EQ(New(Tagged(9)), 0);
  EXPECT_EQ(Mark(9), 0);
  Reopen();
  EXPECT_EQ(Seen(9, blob), "record mark");
}

// A save of a mark numbered by the counter TEST_NEXTID (in QDBTEST) in QDBTEST2, of kind n: a
// commit over two databases. EndTransaction's answer.
int NumberedMark(int handle, int n) {
  if (int st = QdbBeginTransaction(handle, "", 0, nullptr)) return st;
  int id = 0;
  int st = QdbGetNextId(handle, "TEST_NEXTID", &id);
  QDBTEST2::Mark m{id, n};
  void* p = &m;
  if (st == 0) st = QdbNewRec(handle, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, sizeof m, &p);
  if (st != 0) {
    QdbEndTransaction(handle, 0);
    return st;
  }
  return QdbEndTransaction(handle, 1);
}

// The marks by kind, and the highest number a mark holds; -1 when they cannot be read.
std::map<int, int> MarkKinds(int handle, int* highest = nullptr) {
  int len = 0;
  void* list = nullptr;
  const int st = QdbGetAllRec(handle, QDBTEST2::kDbNumber, QDBTEST2::REC_Mark, &len, &list);
  if (st != 0 && st != 10002) return {{-1, 1}};
  std::map<int, int> kinds;
  for (int at = 0; at < len; at += sizeof(QDBTEST2::Mark)) {
    const auto* m = reinterpret_cast<const QDBTEST2::Mark*>(static_cast<char*>(list) + at);
    ++kinds[m->M_N];
    if (highest) *highest = std::max(*highest, m->M_TXN);
  }
  QdbFreePtr(list);
  return kinds;
}

// Another process never sees a commit over several databases part-way. One process's save of
// a numbered mark fails in the counter's database after the marks' database committed, and is
// held there (then undone by its process, or, as on a full disk, left for the other process to
// undo) until a call of the other waits for it; meanwhile and after, until the failing process
// has ended, the other reads the marks and saves numbered marks of its own: it never reads the
// failed save's mark, is never refused a number as taken, and none of its calls gives up
// waiting. The failing process's next save works. Each case is an entry of its own: whether
// the undo fails too.
class QdbPartWayTest : public QdbServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QdbPartWayTest, AnotherProcessNeverSeesACommitPartWay) {
  const bool undoFails = GetParam();
  testsupport::HeldCommit held;
  const auto [pid, fd] = ChildOnceOpen([&](int out) {
    int code = qordb::OpenServer(folder) == 0 ? 0 : 1;
    const int a = qordb::Connect();
    qordb::SetFault("Commit.90", 10006, 1);
    qordb::SetFault("CommitHold", held.Hook(), 1);
    if (undoFails) qordb::SetFault("Undo.91", 10006, 1000);
    if (write(out, "g", 1) != 1) code = 1;
    if (code == 0 && NumberedMark(a, 2) != 10006) code = 2;
    qordb::ClearFaults();
    if (code == 0 && NumberedMark(a, 3) != 0) code = 3;
    qordb::CloseServer();
    _exit(code);
  });
  char go = 0;
  ASSERT_EQ(read(fd, &go, 1), 1);
  int status = 0;
  {
    const testsupport::ReleaseOnceWaitedFor release(folder, held);
    for (int round = 0;; ++round) {
      const bool inSnapshot = round % 2 == 1;  // read alone, or in a read snapshot
      if (inSnapshot) {
        ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
      }
      const std::map<int, int> kinds = MarkKinds(h);
      if (inSnapshot) {
        ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
      }
      ASSERT_EQ(kinds.count(-1), 0u) << "the marks could not be read";
      ASSERT_EQ(kinds.count(2), 0u) << "the failed save's mark was read";
      ASSERT_EQ(NumberedMark(h, 1), 0);
      if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
  }
  close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int highest = 0, next = 0;
  const std::map<int, int> kinds = MarkKinds(h, &highest);
  EXPECT_EQ(kinds.count(2), 0u);
  EXPECT_EQ(kinds.at(3), 1);  // the failing process's next save, once
  ASSERT_EQ(QdbGetNextId(h, "TEST_NEXTID", &next), 0);
  EXPECT_GT(next, highest) << "the counter went back under a mark";
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Undo, QdbPartWayTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "ItsUndoFailsToo" : "UndoneByItsProcess";
});

// Three processes save over three databases while the commit lock file is cut to nothing again
// and again: none ends by a signal, every save told done is there whole, and every save there
// was told done; once the cuts end, the next save is told done.
TEST_F(QdbServerTest, SavesGoOnWhileTheCommitLockFileIsCutShort) {
  const std::string lockFile = folder + "/commit.lock";
  constexpr int kProcesses = 3, kSaves = 20;
  std::vector<std::pair<pid_t, int>> children;
  for (int p = 0; p < kProcesses; ++p)
    children.push_back(Child([&](int out) {
      if (qordb::OpenServer(folder) != 0) _exit(1);
      const int handle = qordb::Connect();
      for (int i = 0; i < kSaves; ++i) {
        const int told[2] = {(p + 1) * 1000 + i, Save((p + 1) * 1000 + i, false, nullptr, handle)};
        if (write(out, told, sizeof told) != sizeof told) _exit(2);
      }
      qordb::CloseServer();
      _exit(0);
    }));
  std::vector<int> status(kProcesses, -1);
  for (int ended = 0; ended < kProcesses;) {
    ASSERT_EQ(truncate(lockFile.c_str(), 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int p = 0; p < kProcesses; ++p)
      if (status[p] == -1 && waitpid(children[p].first, &status[p], WNOHANG) == children[p].first) ++ended;
  }
  std::map<int, int> told;  // tag -> status
  for (int p = 0; p < kProcesses; ++p) {
    SCOPED_TRACE("process " + std::to_string(p));
    EXPECT_FALSE(WIFSIGNALED(status[p])) << "ended by signal " << WTERMSIG(status[p]);
    EXPECT_TRUE(WIFEXITED(status[p]) && WEXITSTATUS(status[p]) == 0);
    int pair[2];
    while (read(children[p].second, pair, sizeof pair) == sizeof pair) told[pair[0]] = pair[1];
    close(children[p].second);
  }
  EXPECT_EQ(told.size(), static_cast<size_t>(kProcesses * kSaves)) << "a save was never told";
  // How many of those were refused depends on the machine's pace. Once the file is left alone
  // the saves go on: a save begun after a cut settles first, is told done and gives the file
  // its size back with a count above every count read before, whoever read it: no process took a
  // cut for a count gone back (it would have left a note for this opening). A process whose write
  // into a database met a cut (the files' marks went with it) may have taken the file for one
  // written over: it refused, and saved nothing.
  Reopen();
  EXPECT_EQ(qordb::OpenNotice().find("counts fewer commits"), std::string::npos) << qordb::OpenNotice();
  for (int cut = 0; cut < 3; ++cut) {
    ASSERT_EQ(truncate(lockFile.c_str(), 0), 0);
    told[9000 + cut] = Save(9000 + cut);
    EXPECT_EQ(told[9000 + cut], 0) << "the save after the cuts was refused: " << qordb::ServerFileProblem();
    EXPECT_EQ(std::filesystem::file_size(lockFile), 4096u);
  }
  const std::set<int> marks = Marks();
  std::set<int> records;
  int len = 0;
  void* list = nullptr;
  ASSERT_EQ(QdbGetAllRec(h, kDb, kT, &len, &list), 0);
  for (int at = 0; at < len; at += sizeof(K)) records.insert(reinterpret_cast<K*>(static_cast<char*>(list) + at)->K_I);
  QdbFreePtr(list);
  for (const auto& [tag, st] : told) {
    SCOPED_TRACE("save " + std::to_string(tag) + " told " + std::to_string(st));
    EXPECT_EQ(records.count(tag), st == 0 ? 1u : 0u);
    EXPECT_EQ(marks.count(tag), st == 0 ? 1u : 0u);
  }
  for (int tag : marks) EXPECT_EQ(told.count(tag), 1u) << "save " << tag << " is there untold";
}

// What stands at the commit lock file's name and is not the file the server makes is refused
// with a text that names it, and left as it was: nothing written through it or into it, no
// wait. An empty file (builds before the count) and the server's own are taken.
// An entry of another kind at the name of the record locks' file or of the update list: the
// server does not open, tells which entry it is, leaves it standing, writes nothing through
// it and does not wait on it. One put at the locks' file under a running server refuses the
// lock in the same way.
TEST_F(QdbServerTest, AnEntryOfAnotherKindAtLocksOrTheUpdateListIsRefusedAndLeft) {
  const std::string decoy = folder + ".decoy", decoyBytes = "QDBTEST.db\n";
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto said = [](standing::Kind kind) -> std::string {
    switch (kind) {
      case standing::Kind::Link:
      case standing::Kind::DanglingLink: return " is a symbolic link, not the server's file";
      case standing::Kind::Pipe: return " is a pipe, not the server's file";
      case standing::Kind::SecondName: return " is a link to another file (2 names), not the server's file";
    }
    return "";
  };
  auto place = [&](standing::Kind kind, const std::string& entry) {
    std::filesystem::remove(entry);
    std::ofstream(decoy, std::ios::binary | std::ios::trunc) << decoyBytes;
    ASSERT_TRUE(standing::Place(kind, entry, decoy));
  };
  auto leftAlone = [&](standing::Kind kind, const std::string& entry) {
    EXPECT_EQ(bytes(decoy), decoyBytes);
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
    EXPECT_TRUE(standing::StillStands(kind, entry));
  };
  for (const std::string name : {"locks", "update.list"}) {
    const std::string entry = folder + "/" + name;
    for (const standing::Case& c : standing::kCases) {
      SCOPED_TRACE(name + ", " + c.name);
      qordb::CloseServer();
      place(c.kind, entry);
      int st = -1;
      std::string error;
      EXPECT_TRUE(standing::EndsInTime([&] { st = qordb::OpenServer(folder, &error); }, {entry}));
      EXPECT_EQ(st, 10006);
      EXPECT_EQ(error, name + said(c.kind));
      leftAlone(c.kind, entry);
      std::filesystem::remove(entry);
    }
  }
  const std::string locks = folder + "/locks";
  for (const standing::Case& c : standing::kCases) {
    SCOPED_TRACE(std::string("under a running server, ") + c.name);
    std::filesystem::remove(locks);
    Reopen();
    place(c.kind, locks);
    int st = -1;
    EXPECT_TRUE(standing::EndsInTime([&] { st = QdbLockRecord(h, kDb, kT, 5); }, {locks}));
    EXPECT_EQ(st, 10006);
    leftAlone(c.kind, locks);
  }
  std::filesystem::remove(locks);
  Reopen();
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 5), 0);
  struct stat made {};
  ASSERT_EQ(lstat(locks.c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  std::filesystem::remove(decoy);
}

// A commit lock file of another kind is refused and left as it is; one of another length (as
// builds before the count left it, or cut short or grown while nothing ran) is made whole again
// by the opening: its count kept where it is there, the rest zero; the station then saves over several databases.
TEST_F(QdbServerTest, ACommitLockFileOfAnotherKindIsRefusedAndOneOfAnotherLengthMadeWhole) {
  const std::string lockFile = folder + "/commit.lock";
  const std::string station = folder + "/QDBTEST.db";
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto writeFile = [](const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;  // "" when it is taken
    std::string count = std::string(8, '\0');  // its count's bytes once taken; "" for a fresh count
  };
  const std::string other = folder + "/other.dat";
  const std::string count2 = std::string("\x02", 1) + std::string(7, '\0');
  const std::vector<Case> cases = {
      {"a hard link to a database file", [&] { ASSERT_EQ(link(station.c_str(), lockFile.c_str()), 0); },
       "is a link to another file (2 names)"},
      {"a hard link to a file of the lock's size",
       [&] {
         writeFile(other, std::string(4096, 'x'));
         ASSERT_EQ(link(other.c_str(), lockFile.c_str()), 0);
       },
       "is a link to another file (2 names)"},
      {"a symbolic link to a database file", [&] { ASSERT_EQ(symlink(station.c_str(), lockFile.c_str()), 0); },
       "is a symbolic link"},
      {"a symbolic link to nothing", [&] { ASSERT_EQ(symlink(other.c_str(), lockFile.c_str()), 0); },
       "is a symbolic link"},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(lockFile.c_str(), 0644), 0); }, "is a pipe"},
      {"a folder", [&] { ASSERT_TRUE(std::filesystem::create_directory(lockFile)); }, "is a folder"},
      {"an empty file", [&] { writeFile(lockFile, ""); }, ""},
      {"the server's file with its count", [&] { writeFile(lockFile, count2 + std::string(4088, '\0')); }, "", count2},
      {"a file cut to 100 bytes", [&] { writeFile(lockFile, std::string(100, 'x')); }, "", std::string(8, 'x')},
      {"a file cut to 4095 bytes", [&] { writeFile(lockFile, count2 + std::string(4087, 'z')); }, "", count2},
      {"a file grown to 5000 bytes", [&] { writeFile(lockFile, count2 + std::string(4992, 'z')); }, "", count2},
      {"a file cut into its count", [&] { writeFile(lockFile, "yyyy"); }, "", ""},
  };
  ASSERT_EQ(MakeCells(h, 0), 0);
  int saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qordb::CloseServer();
    std::filesystem::remove_all(lockFile);
    std::filesystem::remove(other);
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(lockFile.c_str(), &before), 0);
    const std::string stationBytes = bytes(station), otherBytes = bytes(other);
    const std::string lockBytes = S_ISREG(before.st_mode) ? bytes(lockFile) : "";
    const int reader = S_ISFIFO(before.st_mode) ? open(lockFile.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const std::set<std::filesystem::path> entries = {std::filesystem::directory_iterator(folder), {}};
    std::string error;
    const int st = qordb::OpenServer(folder, &error);
    if (*c.says == '\0') {
      ASSERT_EQ(st, 0) << error;
      const std::string whole = bytes(lockFile);
      ASSERT_EQ(whole.size(), 4096u);
      // Zeros but for the count and the files' marks the opening takes.
      EXPECT_EQ(whole.substr(8, qordb::kMarksAt - 8), std::string(qordb::kMarksAt - 8, '\0'));
      EXPECT_EQ(whole.substr(qordb::kMarksAt + kMarksBytes), std::string(4096 - qordb::kMarksAt - kMarksBytes, '\0'));
      if (!c.count.empty()) EXPECT_EQ(whole.substr(0, 8), c.count);
      else EXPECT_EQ(whole[0] & 1, 0) << "a fresh count is even";
      h = qordb::Connect();
      EXPECT_EQ(SaveCells(h, {{0, ++saved}, {1, saved}, {2, saved}}), 0);
      continue;
    }
    EXPECT_EQ(st, 10006);
    EXPECT_EQ(error, std::string("commit.lock ") + c.says + ", not the server's file");
    struct stat after {};
    ASSERT_EQ(lstat(lockFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(bytes(station), stationBytes);
    EXPECT_EQ(bytes(other), otherBytes);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(bytes(lockFile), lockBytes);
    }
    if (reader >= 0) {
      char got = 0;
      EXPECT_NE(read(reader, &got, 1), 1) << "written into the pipe";
      close(reader);
    }
    EXPECT_EQ((std::set<std::filesystem::path>{std::filesystem::directory_iterator(folder), {}}), entries);
  }
  std::filesystem::remove_all(lockFile);
  std::filesystem::remove(other);
  Reopen();
  EXPECT_EQ(std::filesystem::file_size(lockFile), 4096u);
  EXPECT_EQ(std::filesystem::hard_link_count(lockFile), 1u);
}

// The numbers a table of the three test databases holds (sql selects them), per file, read past
// the server.
std::map<std::string, std::set<int64_t>> NumbersHeld(const std::string& folder, const char* sql) {
  std::map<std::string, std::set<int64_t>> out;
  for (const char* name : {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"}) {
    sqlite3* raw = nullptr;
    sqlite3_stmt* s = nullptr;
    std::set<int64_t>& held = out[name];
    if (sqlite3_open_v2((folder + "/" + name).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) held.insert(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close_v2(raw);
  }
  return out;
}

// The commits over several databases the three test databases hold.
std::map<std::string, std::set<int64_t>> CommitsHeld(const std::string& folder) {
  return NumbersHeld(folder, "SELECT txn FROM _qdb_commit");
}

// Another process's save over three databases stands part-way (its first database committed,
// the others' write locks held) while the commit lock file is removed or emptied under it:
// removed, this process opens the server anew (a new commit.lock) and settles what the
// databases hold; emptied, this process, open before, reads the three cells. Either way the
// save answered 0 is whole in all three databases and no read sees it half. The saving
// process's next save (once this one has read) is refused with the file named where its file
// was removed (replaced by then: this process made a new one), and done where it was only
// emptied.
TEST_F(QdbServerTest, ACommitLockFileRemovedOrEmptiedUnderACommitNeverLeavesItHalf) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    bool remove;
    int secondSave;
    const char* problem;
  } cases[] = {
      {"removed", true, 10006, "commit.lock was replaced by another file while the server had it open"},
      {"emptied", false, 0, ""},
  };
  const std::string lockFile = folder + "/commit.lock";
  ASSERT_EQ(MakeCells(h, 0), 0);
  int32_t value = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const int32_t first = value + 1, second = value + 2;
    testsupport::HeldCommit paused;
    const auto [pid, fd] = Child([&](int out) {
      close(go[1]);
      char token = 0;
      if (qordb::OpenServer(folder) != 0 || write(out, "r", 1) != 1 || read(go[0], &token, 1) != 1) _exit(1);
      const int own = qordb::Connect();
      qordb::SetFault("CommitPause", paused.Hook(), 1);
      int told[2] = {SaveCells(own, {{0, first}, {1, first}, {2, first}}), 0};
      if (read(go[0], &token, 1) != 1) _exit(1);  // the other process has read the cells
      told[1] = SaveCells(own, {{0, second}, {1, second}, {2, second}});
      char problem[256] = "";
      std::snprintf(problem, sizeof problem, "%s", qordb::ServerFileProblem().c_str());
      if (write(out, told, sizeof told) != sizeof told || write(out, problem, sizeof problem) != sizeof problem) _exit(2);
      _exit(0);
    });
    close(go[0]);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
    std::map<size_t, int32_t> values;
    ASSERT_EQ(ReadCells(h, {0, 1, 2}, &values), "");  // each file seen whole, the count even
    char token = 0;
    ASSERT_EQ(read(fd, &token, 1), 1);
    const auto before = CommitsHeld(folder);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // The save stands part-way, paused until the lock file is gone or emptied (the bound only
    // ends a hung test).
    for (const auto until = std::chrono::steady_clock::now() + 60s; CommitsHeld(folder) == before;) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the save never went part-way";
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(c.remove ? unlink(lockFile.c_str()) : truncate(lockFile.c_str(), 0), 0);
    paused.Release();
    if (c.remove) Reopen();  // a new commit.lock; the save's undo records are settled
    for (const bool inSnapshot : {true, false}) {
      ASSERT_EQ(ReadCellsIn(inSnapshot, h, {2, 1, 0}, &values), "");
      EXPECT_TRUE(values[0] == values[1] && values[1] == values[2]) << values[0] << " " << values[1] << " " << values[2];
    }
    ASSERT_EQ(write(go[1], "n", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int told[2] = {-1, -1};
    char problem[256] = "";
    ASSERT_EQ(read(fd, told, sizeof told), static_cast<ssize_t>(sizeof told));
    ASSERT_EQ(read(fd, problem, sizeof problem), static_cast<ssize_t>(sizeof problem));
    close(fd);
    EXPECT_EQ(told[0], 0);
    EXPECT_EQ(told[1], c.secondSave);
    EXPECT_EQ(std::string(problem).substr(0, std::strlen(c.problem)), c.problem);
    value = c.secondSave == 0 ? second : first;
    values.clear();
    ASSERT_EQ(ReadCells(h, {0, 1, 2}, &values), "");
    EXPECT_EQ(values, (std::map<size_t, int32_t>{{0, value}, {1, value}, {2, value}}));
    EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
    EXPECT_EQ(std::filesystem::file_size(lockFile), 4096u);
  }
}

// The commit lock file removed or replaced under an open server: a save begun before commits
// nothing (10006), the next begin is refused (10006), and so are reads (10006: never a read
// error), each naming the file
// (ServerFileProblem); the server opened again works on the new file. The record locks' file
// removed: the connection that locks in the old one is refused the next lock (10006).
TEST_F(QdbServerTest, AServerFileRemovedOrReplacedUnderItIsRefusedWithItsName) {
  const std::string lockFile = folder + "/commit.lock";
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* problem;
  } cases[] = {
      {"removed", [&] { ASSERT_EQ(unlink(lockFile.c_str()), 0); }, "commit.lock was removed"},
      {"replaced", [&] {
         std::ofstream(folder + "/new.lock", std::ios::binary) << std::string(4096, '\0');
         ASSERT_EQ(rename((folder + "/new.lock").c_str(), lockFile.c_str()), 0);
       }, "commit.lock was replaced by another file"},
  };
  ASSERT_EQ(MakeCells(h, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    EXPECT_EQ(qordb::ServerFileProblem(), "");
    ASSERT_EQ(SaveCells(h, {{0, 1}, {1, 1}, {2, 1}}), 0);
    ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(WriteCell(h, i, 2), 0);
    c.change();
    EXPECT_EQ(QdbEndTransaction(h, 1), 10006);
    EXPECT_EQ(qordb::ServerFileProblem().substr(0, std::strlen(c.problem)), c.problem);
    EXPECT_EQ(SaveCells(h, {{0, 3}, {1, 3}, {2, 3}}), 10006);
    int32_t read = 0;
    EXPECT_EQ(ReadCell(h, 0, &read), 10006);
    Reopen();
    EXPECT_EQ(qordb::ServerFileProblem(), "");
    std::map<size_t, int32_t> values;
    ASSERT_EQ(ReadCells(h, {0, 1, 2}, &values), "");
    EXPECT_EQ(values, (std::map<size_t, int32_t>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(SaveCells(h, {{0, 4}, {1, 4}, {2, 4}}), 0);
  }
  ASSERT_EQ(QdbLockRecord(h, kDb, kT, 5), 0);
  ASSERT_EQ(unlink((folder + "/locks").c_str()), 0);
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 6), 10006);
  EXPECT_EQ(qordb::ServerFileProblem().substr(0, 18), "locks was removed ");
  EXPECT_EQ(QdbUnlockRecord(h, kDb, kT, 5), 0);
}

// A database file removed, or replaced by another file (a backup copy moved over it), while the
// server has it open: the next save into it is refused (10006) naming the file and what to do,
// and writes nothing: the other databases of the save hold none of it, a file moved in stays
// byte for byte as it was. Opened again (a removed file put back), the server saves. Rows: how
// the file went, by the save (over three databases, of the one record, a write outside a
// transaction).
TEST_F(QdbServerTest, ASaveIntoADatabaseRemovedOrReplacedUnderItIsRefusedNamingIt) {
  const std::string file = folder + "/QDBTEST.db", copy = folder + ".copy";
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int tag = 1000;
  for (const bool replaced : {false, true})
    for (const char* save : {"three databases", "one record", "outside a transaction"}) {
      SCOPED_TRACE(std::string(replaced ? "replaced, " : "removed, ") + save);
      Reopen();
      ASSERT_EQ(Save(++tag), 0);
      std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
      ASSERT_EQ(replaced ? rename(copy.c_str(), file.c_str()) : unlink(file.c_str()), 0);
      const std::string movedIn = replaced ? bytes(file) : "";
      ++tag;
      const int st = std::string(save) == "outside a transaction" ? New(Tagged(tag)) : Save(tag, save[0] == 'o');
      EXPECT_EQ(st, 10006);
      // Another file at its name is the station gone back: reads are refused too.
      const std::string problem =
          std::string("QDBTEST.db was ") +
          (replaced ? "replaced by another file while the server had it open: this process's reads and saves are "
                      "refused until the program is started again: close every program of the station"
                    : "removed while the server had it open: this process's saves are refused until the server is "
                      "opened again: close the program and start it again");
      EXPECT_EQ(qordb::ServerFileProblem().substr(0, problem.size()), problem);
      char told[512] = "";
      QdbServerFileProblem(told, sizeof told);
      EXPECT_EQ(std::string(told).substr(0, problem.size()), problem);
      EXPECT_EQ(Marks().count(tag), 0u);
      EXPECT_EQ(replaced ? bytes(file) : "", movedIn);
      if (!replaced) {
        ASSERT_EQ(rename(copy.c_str(), file.c_str()), 0);  // put back: the folder's other files need it
      }
      Reopen();
      EXPECT_EQ(qordb::ServerFileProblem(), "");
      EXPECT_EQ(Marks().count(tag), 0u);
      ASSERT_EQ(Save(++tag), 0);
      EXPECT_EQ(Seen(tag), "record mark");
    }
}

// A database whose table pages were damaged past the server: the read answers 10065 and the
// server names the file and SQLite's word on it, so the refusal says which file it is.
TEST_F(QdbServerTest, ADamagedFileIsNamedByTheReadItRefuses) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(New(Tagged(i)), 0);
  qordb::CloseServer();
  const std::string file = folder + "/QDBTEST.db";
  sqlite3* raw = nullptr;
  sqlite3_stmt* s = nullptr;
  int root = 0, pageSize = 0;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::string sql = "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema WHERE name = 'r" +
                          std::to_string(kT - 10000) + "'";
  if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    root = sqlite3_column_int(s, 0);
    pageSize = sqlite3_column_int(s, 1);
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(raw);
  ASSERT_GT(root, 1);
  ASSERT_GT(pageSize, 0);
  {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(root - 1) * pageSize);
    out << std::string(static_cast<size_t>(pageSize), '\xEE');
  }
  Reopen();
  int len = 0;
  void* list = nullptr;
  EXPECT_EQ(QdbGetAllRec(h, kDb, kT, &len, &list), 10065);
  QdbFreePtr(list);
  char told[512] = "";
  QdbServerFileProblem(told, sizeof told);
  EXPECT_EQ(std::string(told), "QDBTEST.db cannot be read: database disk image is malformed");
}

// A station's backup put back: each database file moved over (a copy of the backup renamed onto
// its name), written over in place (its inode kept, as cp and cat > do), the same with the
// file's times set back as they were (cp -a, rsync --inplace), or written over from its start
// without being cut (dd conv=notrunc), its times set back too; one database file (QDBTEST.db)
// or all of them. The backup's bytes of each file, by name.
enum class Way { kMoved, kInPlace, kTimesKept, kNotCut };
struct PutBack {
  const char* how;
  Way way;
  bool all;
};
constexpr PutBack kPutBacks[] = {
    {"one moved over", Way::kMoved, false},
    {"one written over in place", Way::kInPlace, false},
    {"all moved over", Way::kMoved, true},
    {"all written over in place", Way::kInPlace, true},
    {"one copied over in place, its times kept", Way::kTimesKept, false},
    {"one written over without being cut, its times kept", Way::kNotCut, false},
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The database files of folder ("*.db") with their bytes, by name.
std::map<std::string, std::string> Backup(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".db") files[entry.path().filename().string()] = Bytes(entry.path().string());
  return files;
}

// Puts the backup's files back as put says; the names put back.
std::set<std::string> PutBackFiles(const std::string& folder, const std::map<std::string, std::string>& backup,
                                   const PutBack& put) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : backup) {
    if (!put.all && name != "QDBTEST.db") continue;
    const std::string path = folder + "/" + name;
    struct stat before {};
    EXPECT_EQ(stat(path.c_str(), &before), 0);
    if (put.way == Way::kMoved) {
      std::ofstream(path + ".restored", std::ios::binary) << bytes;
      EXPECT_EQ(rename((path + ".restored").c_str(), path.c_str()), 0);
    } else if (put.way == Way::kNotCut) {
      const int fd = open(path.c_str(), O_WRONLY);
      EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
      close(fd);
    } else {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    if (put.way == Way::kTimesKept || put.way == Way::kNotCut) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    names.insert(name);
  }
  return names;
}

// The logs set aside in folder ("<name>-wal.aside-..."), by the database's name; removed when
// remove.
std::set<std::string> LogsSetAside(const std::string& folder, bool remove = false) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (const size_t at = name.find("-wal.aside-"); at != std::string::npos) {
      names.insert(name.substr(0, at));
      if (remove) std::filesystem::remove(entry.path());
    }
  }
  return names;
}

// SQLite's integrity check of every database file of folder, by name ("ok" each when whole).
std::map<std::string, std::string> Integrity(const std::string& folder) {
  std::map<std::string, std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".db") continue;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string text = "cannot be read";
    if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    result[entry.path().filename().string()] = text;
  }
  return result;
}

std::map<std::string, std::string> AllWhole(const std::string& folder) {
  std::map<std::string, std::string> whole;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".db") whole[entry.path().filename().string()] = "ok";
  return whole;
}

// Whether text names one of the files and says what to do.
bool NamesOneOf(const std::string& text, const std::set<std::string>& names) {
  for (const std::string& name : names)
    if (text.rfind(name + " was ", 0) == 0 && text.find("start it again") != std::string::npos) return true;
  return false;
}

// A backup of the station (taken with the server closed) put back under the open server, after
// saves since: the next save is refused (10006), naming a file put back and what to do, and
// nothing of it is kept; a read is answered or refused the same way, never "damaged" (10065) nor
// a read error (10011). Opened again, each file put back is the backup, whole: its log (the
// saves since) set aside beside it and told once, never applied.
TEST_F(QdbServerTest, ABackupPutBackUnderAnOpenServerIsRefusedAndOpensAsTheBackupOnceClosed) {
  int tag = 2000;
  for (const PutBack& put : kPutBacks) {
    SCOPED_TRACE(put.how);
    const int kept = ++tag;
    SavedAndClosed(kept);
    const auto backup = Backup(folder);
    Reopen();
    const int since = ++tag;
    ASSERT_EQ(Save(since), 0);
    ASSERT_EQ(Save(++tag), 0);
    const std::set<std::string> names = PutBackFiles(folder, backup, put);
    const int refused = ++tag;
    EXPECT_EQ(Save(refused), 10006);
    EXPECT_TRUE(NamesOneOf(qordb::ServerFileProblem(), names)) << qordb::ServerFileProblem();
    for (const int read : {kept, since}) {
      const std::string seen = Seen(read);
      EXPECT_TRUE(seen == "record mark" || seen == "10006" || seen.empty()) << seen;
    }
    qordb::CloseServer();
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    for (const std::string& name : names)
      EXPECT_NE(told.find("database file " + name + " was put back after its log was written: " + name +
                          "-wal, another file's log, is set aside as " + name + "-wal.aside-"),
                std::string::npos)
          << told;
    EXPECT_EQ(LogsSetAside(folder), names);
    h = qordb::Connect();
    K k = Rec(std::to_string(kept).c_str());
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    EXPECT_EQ(Find(k), 0);
    for (const int gone : {since, refused}) {
      k = Rec(std::to_string(gone).c_str());
      EXPECT_EQ(Find(k), 10002) << gone;
      if (put.all) {
        EXPECT_EQ(Seen(gone), "");
      }
    }
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "");
    EXPECT_EQ(qordb::ServerFileProblem(), "");
    ASSERT_EQ(Save(++tag), 0);
    EXPECT_EQ(Seen(tag), "record mark");
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
    LogsSetAside(folder, true);
  }
}

// A database written over in place by an older backup while a connection reads it (its log folded
// into the file, some of the newer file's pages kept by the connection): a read that meets the
// older file's pages is refused (10006) naming the file and what to do, never told "damaged"
// (10065).
TEST_F(QdbServerTest, AReadOfADatabaseWrittenOverUnderItIsRefusedNeverDamaged) {
  ASSERT_EQ(New(Tagged(1)), 0);
  qordb::CloseServer();
  const auto backup = Backup(folder);
  Reopen();
  constexpr int kLast = 3000;
  ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
  for (int tag = 2; tag <= kLast; ++tag) ASSERT_EQ(New(Tagged(tag)), 0);
  ASSERT_EQ(QdbEndTransaction(h, 1), 0);
  ASSERT_EQ(qordb::MarkMadeWhole(), 0);  // the log folded into the files
  // A connection that has read one record: the table's upper pages, not its other leaves.
  h = qordb::Connect();
  K last = Tagged(kLast);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  ASSERT_EQ(Find(last), 0);
  PutBackFiles(folder, backup, kPutBacks[1]);
  int len = 0;
  void* list = nullptr;
  const int st = QdbGetAllRec(h, kDb, kT, &len, &list);
  QdbFreePtr(list);
  EXPECT_EQ(st, 10006);
  const std::string problem = "QDBTEST.db was written over (a backup put back in its place?) while the server had "
                              "it open: this process's reads and saves are refused until the program is started "
                              "again: close every program of the station and start it again";
  EXPECT_EQ(qordb::ServerFileProblem().substr(0, problem.size()), problem);
  Reopen();
  EXPECT_EQ(Walk(QDBTEST::KEY_Kinds_K_ID), std::vector<std::string>{"1"});
}

// A file's bytes read, and bytes written over a file in place, by another process, as a keeper's
// copy is: a descriptor of this process's own closed on a database file would let go of the
// locks SQLite holds on it here.
std::string BytesElsewhere(const std::string& path) {
  const std::string seen = path + ".seen";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::error_code error;
    std::filesystem::copy_file(path, seen, std::filesystem::copy_options::overwrite_existing, error);
    _exit(error ? 1 : 0);
  }
  EXPECT_EQ(Ended(pid), 0);
  std::string bytes = Bytes(seen);
  std::filesystem::remove(seen);
  return bytes;
}
void PutBackElsewhere(const std::string& path, const std::string& bytes) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    _exit(out ? 0 : 1);
  }
  EXPECT_EQ(Ended(pid), 0);
}

// A backup copied in place under a workstation that saved since and another idle one: neither
// writes into it, nor does either's close (SQLite folds a log into its file as the last handle on
// it closes): the file stays the backup byte for byte and whole, and the next opening tells of
// the log left beside it.
TEST_F(QdbServerTest, AFilePutBackUnderOpenWorkstationsIsNeverWrittenIntoAsTheyClose) {
  SavedAndClosed(1);
  const auto backup = Backup(folder);
  Reopen();
  int idle = -1;
  const pid_t other = WorkstationReady(
      folder,
      [](int ready, int held) {
        char token = 0;
        if (write(ready, "r", 1) != 1 || read(held, &token, 1) < 0) return 3;
        qordb::CloseServer();
        return 0;
      },
      &idle);
  ASSERT_GT(other, 0);
  ASSERT_EQ(Save(2), 0);
  PutBackElsewhere(folder + "/QDBTEST.db", backup.at("QDBTEST.db"));
  EXPECT_EQ(Save(3), 10006);
  // The idle one ends last: its handles are the file's last.
  qordb::CloseServer();
  close(idle);
  EXPECT_EQ(Ended(other), 0);
  EXPECT_EQ(Bytes(folder + "/QDBTEST.db"), backup.at("QDBTEST.db"));
  EXPECT_EQ(Integrity(folder), AllWhole(folder));
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  EXPECT_NE(qordb::OpenNotice().find("database file QDBTEST.db was put back after its log was written"),
            std::string::npos)
      << qordb::OpenNotice();
  LogsSetAside(folder, true);
}

// A copy of a database taken while the station saves, right after its log was folded into it or
// within its log's life, put back once the log was folded into the file again: the file holds no
// longer what the station last wrote there. The next save is refused (10006) and writes nothing
// into it, and neither does this workstation's close.
TEST_F(QdbServerTest, ACopyTakenWhileTheStationSavesIsNeverWrittenIntoOncePutBack) {
  struct Row {
    const char* when;
    bool foldedFirst;  // the copy taken right after a fold (else after a save, within the log's life)
  };
  int tag = 10;
  for (const Row& row : {Row{"right after a fold", true}, Row{"within the log's life", false}}) {
    SCOPED_TRACE(row.when);
    Reopen();
    ASSERT_EQ(Save(++tag), 0);
    if (row.foldedFirst) {
      ASSERT_EQ(qordb::MarkMadeWhole(), 0);
    }
    const std::string path = folder + "/QDBTEST.db", copy = BytesElsewhere(path);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Save(++tag), 0);
    ASSERT_EQ(qordb::MarkMadeWhole(), 0);  // every frame of the log copied into the file
    PutBackElsewhere(path, copy);
    EXPECT_EQ(Save(++tag), 10006);
    EXPECT_TRUE(NamesOneOf(qordb::ServerFileProblem(), {"QDBTEST.db"})) << qordb::ServerFileProblem();
    EXPECT_EQ(BytesElsewhere(path), copy);
    qordb::CloseServer();
    EXPECT_EQ(Bytes(path), copy);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    LogsSetAside(folder, true);
  }
}

// A workstation ended without closing (killed) with saves in its logs, and a clean-up that then
// deleted every log and index: the opening names each database whose saves may be lost. The
// station closed as it should, its logs removed by the server, tells nothing of them.
TEST_F(QdbServerTest, LogsDeletedAfterACrashAreToldAtTheOpening) {
  qordb::CloseServer();
  int go = -1;
  const pid_t crashed = SavedAndHeld(1, 3, false, &go);
  ASSERT_GT(crashed, 0);
  kill(crashed, SIGKILL);
  EXPECT_EQ(Ended(crashed), -1);
  close(go);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-wal") || name.ends_with("-shm")) std::filesystem::remove(entry.path());
  }
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  const std::string told = qordb::OpenNotice();
  for (const char* name : {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"})
    EXPECT_NE(told.find(std::string("database file ") + name + " was opened without its log " + name + "-wal"),
              std::string::npos)
        << name << ": " << told;
  // Told once: the files as they stand are the station's now.
  Reopen();
  EXPECT_EQ(qordb::OpenNotice(), "");
  ASSERT_EQ(Save(4), 0);
  qordb::CloseServer();
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  EXPECT_EQ(qordb::OpenNotice(), "");
}

// A backup put back with every process of the station closed, beside the logs a process left
// (it ended without closing: the saves since the backup are in them): each file put back opens
// as the backup, its log set aside and told once. Nothing put back: the log is the file's own
// and is applied, nothing told.
TEST_F(QdbServerTest, ABackupPutBackBesideAStaleLogOpensAsTheBackup) {
  int tag = 3000;
  std::vector<PutBack> rows(std::begin(kPutBacks), std::end(kPutBacks));
  rows.insert(rows.begin(), PutBack{"nothing put back", Way::kMoved, false});
  for (const PutBack& put : rows) {
    SCOPED_TRACE(put.how);
    const bool nothing = std::string(put.how) == "nothing put back";
    const int kept = ++tag;
    SavedAndClosed(kept);
    const auto backup = Backup(folder);
    const int since = ++tag;
    const pid_t pid = fork();
    if (pid == 0) {
      // Saves, then ends without closing: its logs stay.
      if (qordb::OpenServer(folder) != 0) _exit(1);
      const int own = qordb::Connect();
      _exit(Save(since, false, nullptr, own) != 0 || Save(since + 1000, false, nullptr, own) != 0 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::file_size(folder + "/QDBTEST.db-wal") > 0);
    const std::set<std::string> names = nothing ? std::set<std::string>{} : PutBackFiles(folder, backup, put);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    for (const std::string& name : names)
      EXPECT_NE(told.find("database file " + name + " was put back after its log was written"), std::string::npos)
          << told;
    if (nothing) {
      EXPECT_EQ(told, "");
    }
    EXPECT_EQ(LogsSetAside(folder), names);
    h = qordb::Connect();
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    K k = Rec(std::to_string(kept).c_str());
    EXPECT_EQ(Find(k), 0);
    k = Rec(std::to_string(since).c_str());
    EXPECT_EQ(Find(k), nothing ? 0 : 10002);
    if (nothing || put.all) {
      EXPECT_EQ(Seen(since), nothing ? "record mark" : "");
    }
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "");
    ASSERT_EQ(Save(++tag), 0);
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
    LogsSetAside(folder, true);
  }
}

// A station copied with the logs a workstation left (it ended without closing: its saves are in
// them) opens whole wherever the copy stands, whatever its inodes and times: the whole folder
// (cp -a), each database with its "-wal" alone, or the whole folder while the workstation still
// has it open, idle between saves (a hot copy). Nothing is set aside, nothing told.
TEST_F(QdbServerTest, AStationCopiedWithItsLogsOpensWholeWhereverTheCopyStands) {
  enum class Copy { kFolder, kEachWithItsLog, kHot };
  const struct {
    const char* how;
    Copy copy;
  } rows[] = {
      {"the whole folder, cp -a", Copy::kFolder},
      {"each database with its log", Copy::kEachWithItsLog},
      {"a hot copy beside the workstation", Copy::kHot},
  };
  int tag = 5000;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    const int kept = ++tag;
    SavedAndClosed(kept);
    const int first = tag + 1, last = tag + 5;
    tag = last;
    int go = -1;
    const pid_t pid = SavedAndHeld(first, last, false, &go);
    ASSERT_GT(pid, 0);
    if (row.copy != Copy::kHot) {
      close(go);
      ASSERT_EQ(Ended(pid), 0);
    }
    ASSERT_GT(std::filesystem::file_size(folder + "/QDBTEST.db-wal"), 0u);
    const std::string copy = folder + ".copy";
    std::filesystem::remove_all(copy);
    if (row.copy == Copy::kEachWithItsLog) {
      std::filesystem::create_directory(copy);
      for (const auto& [name, bytes] : Backup(folder))
        for (const std::string& each : {name, name + "-wal"})
          if (std::filesystem::exists(folder + "/" + each))
            std::filesystem::copy_file(folder + "/" + each, copy + "/" + each);
    } else {
      ASSERT_EQ(std::system(("cp -a '" + folder + "' '" + copy + "'").c_str()), 0);
    }
    if (row.copy == Copy::kHot) {
      close(go);
      ASSERT_EQ(Ended(pid), 0);
    }
    ASSERT_EQ(qordb::OpenServer(copy), 0);
    EXPECT_EQ(qordb::OpenNotice(), "");
    EXPECT_EQ(LogsSetAside(copy), std::set<std::string>{});
    h = qordb::Connect();
    for (int t : {kept, first, last}) EXPECT_EQ(Seen(t), "record mark") << t;
    qordb::CloseServer();
    EXPECT_EQ(Integrity(copy), AllWhole(copy));
    std::filesystem::remove_all(copy);
  }
}

// One database put back alone from a backup older than the station's others (every workstation
// closed): the others keep every commit over several databases they hold, and the opening names
// the file put back as older than the others, once. A file older by only the last commit stands
// where a crash during that commit would leave it, but the station's count says that commit
// ended whole: it is kept in the others too, and the file named.
TEST_F(QdbServerTest, ADatabasePutBackFromAnOlderBackupIsNamedAndTheOthersKeepTheirCommits) {
  const struct {
    const char* file;
    int savesSince;
    const char* seenSince;  // the saves since the backup, as the station then holds them
    bool named;
  } rows[] = {
      {"QDBTEST.db", 2, "mark", true},
      {"QDBTEST2.db", 2, "record", true},
      {"QDBTEST.db", 1, "mark", true},
  };
  int tag = 6000;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " older by " + std::to_string(row.savesSince));
    const int kept = ++tag;
    SavedAndClosed(kept);
    const std::string old = Backup(folder).at(row.file);
    Reopen();
    std::vector<int> since;
    for (int i = 0; i < row.savesSince; ++i) {
      since.push_back(++tag);
      ASSERT_EQ(Save(tag), 0);
    }
    qordb::CloseServer();
    std::ofstream(folder + "/" + row.file + ".restored", std::ios::binary) << old;
    ASSERT_EQ(rename((folder + "/" + row.file + ".restored").c_str(), (folder + "/" + row.file).c_str()), 0);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    const std::string named = "database file " + std::string(row.file) + " is older than the station's other databases";
    EXPECT_EQ(told.find(named) != std::string::npos, row.named) << told;
    EXPECT_EQ(told.find('\n'), std::string::npos) << "one file named, once: " << told;
    h = qordb::Connect();
    EXPECT_EQ(Seen(kept), "record mark");
    for (int t : since) EXPECT_EQ(Seen(t), row.seenSince) << t;
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "");
    for (int t : since) EXPECT_EQ(Seen(t), row.seenSince) << t;
    ASSERT_EQ(Save(++tag), 0);
    EXPECT_EQ(Seen(tag), "record mark");
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
  }
}

// One database put back from before commits over different sets of databases (every workstation
// closed): nothing is undone in any file not put back, however the commits' files overlap, and
// the file put back is named, once. Rows: the file, the saves since its backup (SaveOver).
TEST_F(QdbServerTest, ADatabasePutBackBeforeCommitsOverOtherSetsIsNamedAndNothingIsUndoneElsewhere) {
  const struct {
    const char* file;
    std::vector<std::string> saves;
  } rows[] = {
      {"QDBTEST2.db", {"2S", "2Q"}},
      {"SYSDB.db", {"SQ", "S2"}},
      {"QDBTEST.db", {"Q2", "SQ2"}},
      {"QDBTEST2.db", {"2S"}},  // it lacks only the last commit over several databases
  };
  int tag = 7000;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " put back before " + std::to_string(row.saves.size()));
    SavedAndClosed(++tag);
    const std::string old = Backup(folder).at(row.file);
    Reopen();
    std::vector<std::tuple<int, int, std::string>> since;  // tag, blob, what it shows
    for (const std::string& over : row.saves) {
      int blob = 0;
      ASSERT_EQ(SaveOver(++tag, over, &blob), 0);
      const std::string file = row.file;
      std::string shows;
      if (over.find('Q') != std::string::npos && file != "QDBTEST.db") shows += "record ";
      if (over.find('2') != std::string::npos && file != "QDBTEST2.db") shows += "mark ";
      if (over.find('S') != std::string::npos && file != "SYSDB.db") shows += "blob ";
      if (!shows.empty()) shows.pop_back();
      since.emplace_back(tag, blob, shows);
    }
    qordb::CloseServer();
    std::ofstream(folder + "/" + row.file + ".restored", std::ios::binary) << old;
    ASSERT_EQ(rename((folder + "/" + row.file + ".restored").c_str(), (folder + "/" + row.file).c_str()), 0);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    EXPECT_EQ(told.rfind("database file " + std::string(row.file) + " is older than the station's other databases", 0),
              0u)
        << told;
    EXPECT_EQ(told.find('\n'), std::string::npos) << "one file named, once: " << told;
    h = qordb::Connect();
    for (const auto& [t, blob, shows] : since) EXPECT_EQ(Seen(t, blob), shows) << t;
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "");
    for (const auto& [t, blob, shows] : since) EXPECT_EQ(Seen(t, blob), shows) << t;
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
  }
}

// The regular files of a station's folder (its databases, their logs and indexes, commit.lock),
// each read by another process (BytesElsewhere), by name.
std::map<std::string, std::string> FolderElsewhere(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "locks")
      files[entry.path().filename().string()] = BytesElsewhere(entry.path().string());
  return files;
}

// Puts files back into folder: written over in place by another process, as cp does, or each
// written beside and moved over its name, as rsync does.
void PutBackUnder(const std::string& folder, const std::map<std::string, std::string>& files, bool moved) {
  for (const auto& [name, bytes] : files) {
    const std::string path = folder + "/" + name;
    if (!moved) {
      PutBackElsewhere(path, bytes);
      continue;
    }
    std::ofstream(path + ".synced", std::ios::binary) << bytes;
    ASSERT_EQ(rename((path + ".synced").c_str(), path.c_str()), 0);
  }
}

// A station put back under two running workstations, one saving and one idle that read the
// saves since: the saver's next save and the idle one's next read are refused (10006), naming
// what happened and what to do, no save is told done into the put-back, and the next opening
// tells it. Rows: what the keeper copies back (the whole folder with commit.lock and the -shm
// files, or one database with its log, the -shm left) and how (written over in place as cp does,
// or moved over the names as rsync does).
TEST_F(QdbServerTest, AStationPutBackUnderRunningWorkstationsRefusesTheirNextCalls) {
  const struct {
    const char* name;
    bool whole, moved;
  } rows[] = {
      {"the folder copied over in place", true, false},
      {"the folder synced over", true, true},
      {"a database and its log copied over in place", false, false},
      {"a database and its log synced over", false, true},
  };
  int tag = 9100;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Reopen();
    const int before = ++tag;
    ASSERT_EQ(Save(before), 0);
    std::map<std::string, std::string> backup = FolderElsewhere(folder);
    if (!row.whole)
      std::erase_if(backup, [](const auto& file) { return file.first != "QDBTEST.db" && file.first != "QDBTEST.db-wal"; });
    ASSERT_EQ(backup.count("QDBTEST.db-wal"), 1u);
    const int since = ++tag, last = ++tag;
    ASSERT_EQ(Save(since), 0);
    ASSERT_EQ(Save(last), 0);
    // The idle workstation has read the saves since; told to go on, it reads again, once the
    // coarse clock has moved on from its last call, and reports that read's answer.
    int go = -1;
    const pid_t idle = WorkstationReady(
        folder,
        [&](int ready, int held) {
          h = qordb::Connect();
          if (Seen(last) != "record mark") return 2;
          char token = 0;
          if (write(ready, "r", 1) != 1 || read(held, &token, 1) != 1) return 3;
          testsupport::WaitForCoarseTick();
          K k = Rec(std::to_string(before).c_str());
          if (Find(k) != 10006) return 4;
          return qordb::ServerFileProblem().find("close every program of the station") != std::string::npos ? 0 : 5;
        },
        &go);
    ASSERT_GT(idle, 0);
    PutBackUnder(folder, backup, row.moved);
    EXPECT_EQ(Save(++tag), 10006);
    const std::string problem = qordb::ServerFileProblem();
    EXPECT_NE(problem.find("close every program of the station"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("No such file"), std::string::npos) << problem;
    EXPECT_EQ(Seen(before), "10006") << "a read after it";
    ASSERT_EQ(write(go, "g", 1), 1);
    close(go);
    EXPECT_EQ(Ended(idle), 0);
    qordb::CloseServer();
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    EXPECT_NE(told.find("went back to an earlier moment under running workstations"), std::string::npos) << told;
    h = qordb::Connect();
    EXPECT_EQ(Seen(before), "record mark");
    EXPECT_EQ(Seen(tag), "") << "a save refused";
    Reopen();
    EXPECT_EQ(qordb::OpenNotice().find("went back"), std::string::npos) << "told once";
    ASSERT_EQ(Save(++tag), 0);
    EXPECT_EQ(Seen(tag), "record mark");
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
  }
}

// A save over three databases held after its first part (its files checked, the others' parts
// not committed) while QDBTEST.db's log is put back from earlier in its life, moved over its name
// as rsync does or written over in place as cp does: once its parts have committed the save
// proves its files again and is refused (10006), naming the file, never told done; its
// workstation then writes nothing more into the station (its close neither), and the station
// opened again does not hold the save in QDBTEST.db.
TEST_F(QdbServerTest, ASaveHeldBetweenItsCheckAndItsCommitWhileALogIsPutBackIsRefused) {
  // Whether a database holds a commit over several databases that another lacks: a save part-way.
  const auto partWay = [this] {
    const auto held = CommitsHeld(folder);
    for (const auto& [name, commits] : held)
      for (const auto& [other, others] : held)
        if (!std::includes(others.begin(), others.end(), commits.begin(), commits.end())) return true;
    return false;
  };
  int tag = 9150;
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "the log moved over its name" : "the log written over in place");
    SavedAndClosed(++tag);
    const std::string log = folder + "/QDBTEST.db-wal";
    const int first = ++tag, later = ++tag, held = ++tag;
    testsupport::HeldCommit paused;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int go = -1;
    // The saver: a save, then (once told to go on) another in the same log's life, then the held one.
    const pid_t pid = WorkstationReady(
        folder,
        [&](int ready, int hold) {
          close(out[0]);
          const int own = qordb::Connect();
          char token = 0;
          if (Save(first, false, nullptr, own) != 0 || write(ready, "r", 1) != 1 || read(hold, &token, 1) != 1) return 2;
          if (Save(later, false, nullptr, own) != 0 || write(out[1], "l", 1) != 1) return 3;
          qordb::SetFault("CommitPause", paused.Hook(), 1);
          const int told = Save(held, false, nullptr, own);
          char problem[512] = "";
          std::snprintf(problem, sizeof problem, "%s", qordb::ServerFileProblem().c_str());
          qordb::CloseServer();
          return write(out[1], &told, sizeof told) == sizeof told && write(out[1], problem, sizeof problem) == sizeof problem
                     ? 0
                     : 4;
        },
        &go);
    ASSERT_GT(pid, 0);
    close(out[1]);
    const std::string earlier = BytesElsewhere(log);
    ASSERT_GT(earlier.size(), 32u);
    ASSERT_EQ(write(go, "g", 1), 1);
    close(go);
    char saved = 0;
    ASSERT_EQ(read(out[0], &saved, 1), 1);  // the later save is whole
    // Held once its first part is committed.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); !partWay();) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the save never went part-way";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PutBackUnder(folder, {{"QDBTEST.db-wal", earlier}}, moved);
    paused.Release();
    int told = -1;
    char problem[512] = "";
    ASSERT_EQ(read(out[0], &told, sizeof told), static_cast<ssize_t>(sizeof told));
    ASSERT_EQ(read(out[0], problem, sizeof problem), static_cast<ssize_t>(sizeof problem));
    close(out[0]);
    EXPECT_EQ(Ended(pid), 0);
    EXPECT_EQ(told, 10006);
    EXPECT_EQ(std::string(problem).rfind("QDBTEST.db went back to an earlier moment", 0), 0u) << problem;
    EXPECT_NE(std::string(problem).find("close every program of the station"), std::string::npos) << problem;
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
    K k = Rec(std::to_string(held).c_str());
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    EXPECT_EQ(Find(k), 10002) << "the refused save, in the file whose log was put back";
    k = Rec(std::to_string(first).c_str());
    EXPECT_EQ(Find(k), 0) << "the log put back, applied";
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
  }
}

// A workstation that found the station went back (a closed backup copied over the folder, the
// station's logs left beside it; one database's index copied back) writes nothing more into the
// station's files: its close neither folds a log nor removes or cuts one, so every file and log
// stands byte for byte as the put-back left it; the opening after it sets the logs aside and the
// station is the backup.
TEST_F(QdbServerTest, AWorkstationThatFoundTheStationWentBackWritesNothingMoreIntoIt) {
  const struct {
    const char* name;
    bool index;  // one -shm copied back (else the closed backup over the folder)
  } rows[] = {{"a closed backup copied over the folder", false}, {"one index copied back", true}};
  int tag = 9170;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SavedAndClosed(++tag);
    const int kept = tag;
    std::map<std::string, std::string> backup = FolderElsewhere(folder);
    Reopen();
    ASSERT_EQ(Save(++tag), 0);
    ASSERT_EQ(Save(++tag), 0);
    // The index as this workstation's last save found it, before that save.
    if (row.index) backup = {{"QDBTEST.db-shm", BytesElsewhere(folder + "/QDBTEST.db-shm")}};
    ASSERT_EQ(Save(++tag), 0);
    const int since = tag;
    PutBackUnder(folder, backup, false);
    EXPECT_EQ(Save(++tag), 10006);
    const std::map<std::string, std::string> putBack = FolderElsewhere(folder);
    ASSERT_EQ(putBack.count("QDBTEST.db-wal"), 1u);
    qordb::CloseServer();
    EXPECT_EQ(FolderElsewhere(folder), putBack) << "written into after the station went back";
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    EXPECT_NE(told.find("went back to an earlier moment under running workstations"), std::string::npos) << told;
    h = qordb::Connect();
    if (!row.index) {
      EXPECT_EQ(Seen(kept), "record mark");
      EXPECT_EQ(Seen(since), "") << "a save after the backup's moment";
      EXPECT_FALSE(LogsSetAside(folder).empty()) << told;
    } else {
      EXPECT_EQ(Seen(since), "record mark") << "saves told done, in the log the index was copied under";
    }
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "") << "told once";
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
    LogsSetAside(folder, true);
  }
}

// A station put back under running workstations, rows of what is put back (a closed backup copied
// over the folder by cp -a or rsync -a, the station's logs left beside it; commit.lock alone; one
// index (-shm) copied back from between this workstation's saves) against another workstation that
// is idle since before the saves the backup lacks (it reads and saves once told to go on: both
// refused, as this workstation's next save is, by what it last saw or by the note of the station
// gone back that this workstation leaves) or stopped (SIGSTOP) while it is put back. Once every
// workstation has ended, the station opened twice: a whole put-back is the backup in every
// database, no save told done is missing and none refused is kept (commit.lock or an index alone
// keeps every save told done), and the station's going back is told once, at the first opening
// after they all ended (an opening beside one still running tells nothing of it).
TEST_F(QdbServerTest, AStationPutBackUnderWorkstationsIsTheBackupOnceTheyEnd) {
  enum class What { kCopied, kSynced, kLockAlone, kIndex };
  const struct {
    const char* name;
    What what;
    bool stopped;
  } rows[] = {
      {"a closed backup copied over (cp -a), the other idle", What::kCopied, false},
      {"a closed backup synced over (rsync -a), the other idle", What::kSynced, false},
      {"a closed backup copied over (cp -a), the other stopped", What::kCopied, true},
      {"commit.lock alone, the other idle", What::kLockAlone, false},
      {"one index copied back, the other idle", What::kIndex, false},
  };
  int tag = 9400;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SavedAndClosed(++tag);
    const int kept = tag;
    std::map<std::string, std::string> backup = FolderElsewhere(folder);
    if (row.what == What::kLockAlone) backup = {{"commit.lock", backup.at("commit.lock")}};
    Reopen();
    const int other = ++tag;
    int go = -1;
    // The other workstation: it reads the station before the saves the backup lacks, then, once
    // told to go on, reads (refused: the files or commit.lock no longer hold what it last saw of
    // them) and saves; it ends with what that save answered (0, or 6 for 10006).
    const bool whole = row.what == What::kCopied || row.what == What::kSynced;
    const pid_t pid = WorkstationReady(
        folder,
        [&](int ready, int held) {
          h = qordb::Connect();
          if (Seen(kept) != "record mark") return 2;
          char token = 0;
          if (write(ready, "r", 1) != 1 || read(held, &token, 1) != 1) return 3;
          testsupport::WaitForCoarseTick();
          if (Seen(kept) != "10006") return 5;
          const int st = Save(other);
          qordb::CloseServer();
          return st == 0 ? 0 : st == 10006 ? 6 : 4;
        },
        &go);
    ASSERT_GT(pid, 0);
    const int since = ++tag;
    ASSERT_EQ(Save(since), 0);
    if (row.what == What::kIndex) backup = {{"QDBTEST.db-shm", BytesElsewhere(folder + "/QDBTEST.db-shm")}};
    ASSERT_EQ(Save(++tag), 0);
    const int sinceLast = tag;
    if (row.stopped) {
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
    }
    PutBackUnder(folder, backup, row.what == What::kSynced);
    if (row.stopped) {
      ASSERT_EQ(kill(pid, SIGCONT), 0);
    }
    const int refused = ++tag;
    const int mine = Save(refused);
    EXPECT_EQ(mine, 10006);
    qordb::CloseServer();
    // Opened beside the other workstation, still running: refused where a log is another file's,
    // else nothing told of the put-back yet.
    if (const int beside = qordb::OpenServer(folder); beside == 0) {
      EXPECT_EQ(qordb::OpenNotice().find("went back"), std::string::npos) << qordb::OpenNotice();
    } else {
      EXPECT_EQ(beside, 10006);
    }
    qordb::CloseServer();
    ASSERT_EQ(write(go, "g", 1), 1);
    close(go);
    const int theirs = Ended(pid);
    ASSERT_EQ(theirs, 6);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    EXPECT_NE(told.find("went back to an earlier moment under running workstations"), std::string::npos) << told;
    h = qordb::Connect();
    EXPECT_EQ(Seen(kept), "record mark");
    for (const int saved : {since, sinceLast})
      EXPECT_EQ(Seen(saved), whole ? "" : "record mark") << saved << (whole ? ": after the backup's moment" : ": told done");
    EXPECT_EQ(Seen(refused), "") << "refused";
    EXPECT_EQ(Seen(other), "") << "refused";
    if (whole) {
      EXPECT_FALSE(LogsSetAside(folder).empty());
      EXPECT_NE(told.find("is set aside as"), std::string::npos) << told;
    }
    const std::string wentBack = "went back to an earlier moment under running workstations";
    EXPECT_EQ(told.find(wentBack, told.find(wentBack) + 1), std::string::npos) << told;
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "") << "told once";
    EXPECT_EQ(Seen(kept), "record mark");
    EXPECT_EQ(Seen(since), whole ? "" : "record mark");
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
    LogsSetAside(folder, true);
  }
}

// A workstation ended at each sync of a save over three databases (a crash, the power gone), its
// logs starting with that save or holding one before it: the opening never tells a log deleted
// or lost (each log stands, its header alone where the crash came before its frames), and the
// save is whole or undone.
TEST_F(QdbServerTest, ACrashAtAnySyncOfASaveIsNeverToldAsALostLog) {
  int tag = 9190;
  for (const bool savedBefore : {false, true}) {
    SCOPED_TRACE(savedBefore ? "the logs holding a save before it" : "the logs starting with it");
    bool ended = true;
    for (int at = 1; ended; ++at) {
      SCOPED_TRACE("ended at sync " + std::to_string(at));
      ASSERT_LT(at, 64) << "the save never ended its syncs";
      qordb::CloseServer();
      const int saved = ++tag, cut = ++tag;
      const pid_t pid = fork();
      if (pid == 0) {
        if (qordb::OpenServer(folder) != 0) _exit(1);
        h = qordb::Connect();
        if (savedBefore && Save(saved) != 0) _exit(2);
        int syncs = 0;
        qordb::SetFileWriteHook([&syncs, at](const char* what) {
          if (std::string(what) == "sync" && ++syncs == at) _exit(9);
        });
        const int st = Save(cut);
        qordb::SetFileWriteHook(nullptr);
        _exit(st == 0 ? 0 : 3);
      }
      const int status = Ended(pid);
      ASSERT_TRUE(status == 9 || status == 0) << status;
      ended = status == 9;
      ASSERT_EQ(qordb::OpenServer(folder), 0);
      const std::string told = qordb::OpenNotice();
      EXPECT_EQ(told.find("was opened without its log"), std::string::npos) << told;
      h = qordb::Connect();
      if (savedBefore) {
        EXPECT_EQ(Seen(saved), "record mark");
      }
      const std::string seen = Seen(cut);
      EXPECT_TRUE(seen == "record mark" || seen.empty()) << seen;
      if (!ended) {
        EXPECT_EQ(seen, "record mark");
      }
    }
  }
  qordb::CloseServer();
  EXPECT_EQ(Integrity(folder), AllWhole(folder));
}

// A commit over two databases cut off after the first (its workstation killed inside it) while
// another database was put back from before an earlier commit: the opening undoes the cut commit
// where it was taken and tells it, and names the file put back; the earlier commit stays where it
// was taken.
TEST_F(QdbServerTest, ACommitCutPartWayIsUndoneBesideADatabasePutBack) {
  SavedAndClosed(9200);
  const std::string old = Backup(folder).at("QDBTEST2.db");
  Reopen();
  int blob = 0;
  ASSERT_EQ(SaveOver(9201, "Q2", &blob), 0);
  const auto [pid, fd] = Child([&](int) {
    qordb::OpenServer(folder);
    h = qordb::Connect();
    qordb::SetFault("CommitInterrupt", 1, 1);
    int cut = 0;
    SaveOver(9202, "SQ", &cut);  // ends the process once SYSDB committed
  });
  close(fd);
  ASSERT_EQ(Ended(pid), 9);
  ASSERT_EQ(qordb::UnsettledCommits(folder).size(), 1u);
  std::ofstream(folder + "/QDBTEST2.db.restored", std::ios::binary) << old;
  std::filesystem::remove(folder + "/QDBTEST2.db-wal");
  ASSERT_EQ(rename((folder + "/QDBTEST2.db.restored").c_str(), (folder + "/QDBTEST2.db").c_str()), 0);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  const std::string told = qordb::OpenNotice();
  EXPECT_NE(told.find("was stopped part-way (its workstation ended inside it): it was undone in SYSDB.db;"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("database file QDBTEST2.db is older than the station's other databases"), std::string::npos)
      << told;
  h = qordb::Connect();
  // The blobs' numbers only grow: the station's first save took 1, the cut commit 2.
  ASSERT_EQ(Seen(9200, 1), "record mark blob");
  EXPECT_EQ(Seen(9202, 2), "") << "the cut commit, undone in SYSDB";
  EXPECT_EQ(Seen(9201), "record") << "the earlier commit, where it was taken";
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
}

// A power cut inside a commit over several databases: the part that committed is on the disk,
// commit.lock as it stood before the commit (its count, and the count armed for the commit), or
// with the count armed for the next commit and the count older. The opening undoes the part.
TEST_F(QdbServerTest, ACommitAPowerCutLeftPartWayIsUndone) {
  int tag = 9250;
  for (const bool nextArmed : {false, true}) {
    SCOPED_TRACE(nextArmed ? "the next count armed" : "its own count armed");
    SavedAndClosed(++tag);
    Reopen();
    const int cut = ++tag;
    const auto [pid, fd] = Child([&](int) {
      qordb::OpenServer(folder);
      h = qordb::Connect();
      qordb::SetFault("CommitInterrupt", 1, 1);
      int blob = 0;
      SaveOver(cut, "SQ", &blob);  // ends the process once SYSDB committed
    });
    close(fd);
    ASSERT_EQ(Ended(pid), 9);
    qordb::CloseServer();
    const int lock = open((folder + "/commit.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    uint64_t count = 0, armed = 0;
    ASSERT_EQ(pread(lock, &count, sizeof count, 0), static_cast<ssize_t>(sizeof count));
    ASSERT_EQ(pread(lock, &armed, sizeof armed, qordb::kArmedAt), static_cast<ssize_t>(sizeof armed));
    ASSERT_EQ(count % 2, 1u) << "the cut commit's odd count";
    ASSERT_EQ(~armed, count + 1) << "the count armed for the next commit";
    // What the disk held: the count before the commit (or older), the armed count as it began.
    count = nextArmed ? count - 3 : count - 1;
    if (!nextArmed) armed = ~(~armed - 2);
    ASSERT_EQ(pwrite(lock, &count, sizeof count, 0), static_cast<ssize_t>(sizeof count));
    ASSERT_EQ(pwrite(lock, &armed, sizeof armed, qordb::kArmedAt), static_cast<ssize_t>(sizeof armed));
    close(lock);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    const std::string told = qordb::OpenNotice();
    EXPECT_NE(told.find("was stopped part-way (its workstation ended inside it): it was undone in SYSDB.db;"),
              std::string::npos)
        << told;
    h = qordb::Connect();
    EXPECT_EQ(Seen(cut), "") << "the cut commit";
    EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
    qordb::CloseServer();
  }
}

// The count a commit over several databases begins at is on the disk before any part commits:
// where it is not known there (the last commit's parts all failed, so no log was synced after it
// was armed), the commit syncs it first; where that sync fails, the commit is refused and nothing
// of it is in any file; the next one syncs it and commits.
TEST_F(QdbServerTest, ACommitWhoseCountCannotBeSyncedIsRefusedWhole) {
  Reopen();
  int blob = 0;
  qordb::SetFault("Commit." + std::to_string(kSys), 1, 1);
  qordb::SetFault("Commit." + std::to_string(kDb), 1, 1);
  ASSERT_EQ(SaveOver(9261, "SQ", &blob), 1);
  qordb::SetFault("CountSync", 1, 1);
  EXPECT_EQ(SaveOver(9262, "SQ", &blob), 1);
  ASSERT_EQ(SaveOver(9263, "SQ", &blob), 0);
  const int saved = blob;
  Reopen();
  EXPECT_EQ(Seen(9261), "");
  EXPECT_EQ(Seen(9262), "");
  EXPECT_EQ(Seen(9263, saved), "record blob");
}

// A commit over two databases that one of them lacks (that file put back from before it, or the
// commit cut after its first database by a crash), with commit.lock lost or put back from before
// it: the count proves nothing, so nothing is undone in either file, and the opening names the
// file without it as lacking the commit, saying what can be known (a save stopped part-way or the
// file put back), never naming a backup nor telling a commit undone.
TEST_F(QdbServerTest, NothingIsUndoneInAFileNotPutBackWhereCommitLockProvesNothing) {
  int tag = 9300;
  for (const bool crashed : {false, true})
    for (const bool lockPutBack : {false, true}) {
      SCOPED_TRACE(std::string(crashed ? "a crash part-way" : "QDBTEST2.db put back") +
                   (lockPutBack ? ", commit.lock put back" : ", commit.lock deleted"));
      SavedAndClosed(++tag);
      const auto backup = Backup(folder);
      const std::string lock = Bytes(folder + "/commit.lock");
      const int whole = ++tag;
      if (crashed) {
        const auto [pid, fd] = Child([&](int) {
          qordb::OpenServer(folder);
          qordb::SetFault("CommitInterrupt", 1, 1);
          h = qordb::Connect();
          int blob = 0;
          SaveOver(whole, "Q2", &blob);  // ends the process after QDBTEST.db's part
        });
        close(fd);
        ASSERT_EQ(Ended(pid), 9);
      } else {
        Reopen();
        int blob = 0;
        ASSERT_EQ(SaveOver(whole, "Q2", &blob), 0);
        qordb::CloseServer();
        std::ofstream(folder + "/QDBTEST2.db.restored", std::ios::binary) << backup.at("QDBTEST2.db");
        ASSERT_EQ(rename((folder + "/QDBTEST2.db.restored").c_str(), (folder + "/QDBTEST2.db").c_str()), 0);
      }
      if (lockPutBack) std::ofstream(folder + "/commit.lock", std::ios::binary) << lock;
      else std::filesystem::remove(folder + "/commit.lock");
      ASSERT_EQ(qordb::OpenServer(folder), 0);
      const std::string told = qordb::OpenNotice();
      EXPECT_EQ(told.find("was stopped part-way"), std::string::npos) << told;
      EXPECT_EQ(told.find("backup"), std::string::npos) << told;
      EXPECT_NE(told.find("database file QDBTEST2.db lacks commits over several databases that the station's other "
                          "databases hold: a save that a crash or a killed workstation stopped part-way, or this file "
                          "put back; commit.lock cannot tell which, so none of them was undone"),
                std::string::npos)
          << told;
      EXPECT_NE(told.find("commit.lock, which counts the station's commits over several databases, is missing, new or "
                          "older than the databases"),
                std::string::npos)
          << told;
      h = qordb::Connect();
      EXPECT_EQ(Seen(whole), "record") << "the commit, kept in the file that holds it";
      Reopen();
      EXPECT_EQ(Seen(whole), "record");
    }
}

// Copies database file from into to as sqlite3's ".backup" does, while the server has it open:
// the file as one moment shows it.
void HotCopy(const std::string& from, const std::string& to) {
  sqlite3* source = nullptr;
  sqlite3* copy = nullptr;
  ASSERT_EQ(sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  sqlite3_backup* b = sqlite3_backup_init(copy, "main", source, "main");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
  EXPECT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
  sqlite3_close_v2(copy);
  sqlite3_close_v2(source);
}

// Every database copied alone (".backup") while the station saved, each file whole: the set
// opens, nothing undone, told as copied at different moments, not as one file put back alone;
// the same files give the same answer on every opening. Opened in the station's folder or in a
// new one (no count of the station's beside them). One file missing from the set: refused, and
// the files left byte for byte as they were, every time.
TEST_F(QdbServerTest, ASetCopiedFileByFileWhileSavingIsToldAsCopiedAtDifferentMoments) {
  const std::string set = folder + ".set";
  std::filesystem::create_directories(set);
  // SYSDB copied after save 1, QDBTEST after save 2, QDBTEST2 after save 3.
  const char* order[] = {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"};
  for (int tag = 1; tag <= 3; ++tag) {
    ASSERT_EQ(Save(tag), 0);
    HotCopy(folder + "/" + order[tag - 1], set + "/" + order[tag - 1]);
  }
  ASSERT_EQ(Save(4), 0);
  qordb::CloseServer();
  const std::map<std::string, std::string> copied = Backup(set);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(Integrity(set), AllWhole(set));
  const std::string newFolder = folder + ".new";
  const struct {
    const char* name;
    std::string into;
  } rows[] = {{"the station's folder", folder}, {"a new folder", newFolder}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string first;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::filesystem::create_directories(row.into);
      for (const auto& [name, bytes] : copied) {
        std::filesystem::remove(row.into + "/" + name + "-wal");
        std::ofstream(row.into + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
      }
      ASSERT_EQ(qordb::OpenServer(row.into), 0);
      const std::string told = qordb::OpenNotice();
      EXPECT_NE(told.find("database files QDBTEST.db, QDBTEST2.db, SYSDB.db: the databases were copied at different "
                          "moments"),
                std::string::npos)
          << told;
      EXPECT_EQ(told.find("put back alone"), std::string::npos) << told;
      EXPECT_EQ(told.find("undone in"), std::string::npos) << told;
      if (attempt == 0) first = told;
      else EXPECT_EQ(told, first);
      h = qordb::Connect();
      EXPECT_EQ(Seen(1), "record mark");
      EXPECT_EQ(Seen(2), "record mark");  // QDBTEST and QDBTEST2 were copied after it
      EXPECT_EQ(Seen(3), "mark");         // only QDBTEST2 was
      qordb::CloseServer();
      EXPECT_EQ(Integrity(row.into), AllWhole(row.into));
    }
  }
  // A set one of whose files is missing is refused, and nothing of it is written.
  std::filesystem::remove_all(newFolder);
  std::filesystem::create_directories(newFolder);
  for (const auto& [name, bytes] : copied)
    if (name != "QDBTEST2.db") std::ofstream(newFolder + "/" + name, std::ios::binary) << bytes;
  const std::map<std::string, std::string> before = Backup(newFolder);
  int refused = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int st = qordb::OpenServer(newFolder);
    EXPECT_NE(st, 0);
    EXPECT_NE(st, 10065);
    if (attempt == 0) refused = st;
    else EXPECT_EQ(st, refused);
    qordb::CloseServer();
    EXPECT_EQ(Backup(newFolder), before);
  }
  std::filesystem::remove_all(newFolder);
  std::filesystem::remove_all(set);
}

// A workstation that ends (a crash, a kill) between writing a new stamp into a database's header
// for its log's start and its commit leaves a file that another workstation, whose view of the
// file is older than that stamp, never takes for one put back: its saves go on, and the station
// opens whole afterwards. Rows: the log empty (folded back, or none yet) or all of it in the file.
TEST_F(QdbServerTest, AWorkstationEndingAsItStampsItsLogsStartPutsNothingBack) {
  for (const bool allInFile : {false, true}) {
    SCOPED_TRACE(allInFile ? "the log all in the file" : "the log empty");
    Reopen();
    ASSERT_EQ(Save(7000 + allInFile), 0);
    if (allInFile) {
      sqlite3* raw = nullptr;
      ASSERT_EQ(OpenAsStation((folder + "/QDBTEST.db").c_str(), &raw), SQLITE_OK);
      // Read first: the handle learns that the file keeps a log.
      ASSERT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
      int frames = -1, copied = -2;
      EXPECT_EQ(sqlite3_wal_checkpoint_v2(raw, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied), SQLITE_OK);
      EXPECT_TRUE(frames > 0 && copied == frames) << frames << " " << copied;
      sqlite3_close(raw);
    } else {
      Reopen();
    }
    EXPECT_EQ(Seen(7000 + allInFile), "record mark");  // this workstation's view of the files
    const pid_t pid = fork();
    if (pid == 0) {
      if (qordb::OpenServer(folder) != 0) _exit(1);
      // The stamp's write into the header goes through, its sync ends the process.
      int calls = 0;
      qordb::SetFileWriteHook([&calls](const char* what) {
        if (++calls == 2 && std::string(what) == "sync") _exit(0);
      });
      Save(7100, true, nullptr, qordb::Connect());
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Save(7200 + allInFile), 0) << qordb::ServerFileProblem();
    EXPECT_EQ(qordb::ServerFileProblem(), "");
    Reopen();
    EXPECT_EQ(qordb::OpenNotice(), "");
    EXPECT_EQ(Seen(7200 + allInFile), "record mark");
    EXPECT_EQ(Seen(7100), "");
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
  }
}

// The station's files given another mode (chmod, as a group's station is set right) while a
// process has saves in their logs: no file is taken for one put back. Its next save goes through,
// and once it ended without closing, the next opening applies its logs, telling nothing.
TEST_F(QdbServerTest, AModeChangedUnderTheServerPutsNothingBack) {
  const auto chmodAll = [this](mode_t mode) {
    for (const auto& [name, bytes] : Backup(folder)) ASSERT_EQ(chmod((folder + "/" + name).c_str(), mode), 0);
  };
  qordb::CloseServer();
  const pid_t pid = fork();
  if (pid == 0) {
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    if (Save(1, false, nullptr, own) != 0) _exit(2);
    chmodAll(0660);
    _exit(Save(2, false, nullptr, own) != 0 ? 3 : 0);  // without closing: its logs stay
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  chmodAll(0640);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  EXPECT_EQ(qordb::OpenNotice(), "");
  EXPECT_EQ(LogsSetAside(folder), std::set<std::string>{});
  h = qordb::Connect();
  EXPECT_EQ(Seen(1), "record mark");
  EXPECT_EQ(Seen(2), "record mark");
}

// A backup put back while another process has the station open: an opening is refused (10006)
// naming the file and what to do, and touches nothing; once that process closed, the opening
// sets the log aside and opens the backup.
TEST_F(QdbServerTest, AnOpeningBesideAProcessOnAFilePutBackIsRefusedUntilItCloses) {
  int tag = 4000;
  for (const PutBack& put : {kPutBacks[0], kPutBacks[1]}) {
    SCOPED_TRACE(put.how);
    Reopen();
    ASSERT_EQ(Save(++tag), 0);
    qordb::CloseServer();
    const auto backup = Backup(folder);
    const int since = ++tag;
    int go = -1;
    const pid_t pid = SavedAndHeld(since, since, true, &go);
    ASSERT_GT(pid, 0);
    PutBackFiles(folder, backup, put);
    const std::string log = Bytes(folder + "/QDBTEST.db-wal");
    std::string error;
    EXPECT_EQ(qordb::OpenServer(folder, &error), 10006);
    const std::string refused =
        "database file QDBTEST.db was put back or written over while a program had the station open: QDBTEST.db-wal "
        "is the log of the file it replaced";
    EXPECT_EQ(error.substr(0, refused.size()), refused);
    EXPECT_NE(error.find("close every program of the station and start it again"), std::string::npos) << error;
    EXPECT_EQ(Bytes(folder + "/QDBTEST.db-wal"), log);
    close(go);
    ASSERT_EQ(Ended(pid), 0);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    EXPECT_EQ(LogsSetAside(folder), std::set<std::string>{"QDBTEST.db"});
    h = qordb::Connect();
    ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
    K k = Rec(std::to_string(since).c_str());
    EXPECT_EQ(Find(k), 10002);
    qordb::CloseServer();
    EXPECT_EQ(Integrity(folder), AllWhole(folder));
    LogsSetAside(folder, true);
  }
}

// The station's folder swapped with its backup by two renames under an open server: saves and
// reads are refused (10006, naming the commit lock file and what to do), never a read error;
// opened again, the server works on the backup.
TEST_F(QdbServerTest, AFolderSwappedWithItsBackupUnderAnOpenServerIsRefused) {
  const std::string saved = folder + ".backup", live = folder + ".live";
  ASSERT_EQ(Save(1), 0);
  qordb::CloseServer();
  std::filesystem::remove_all(saved);
  std::filesystem::copy(folder, saved);
  Reopen();
  ASSERT_EQ(Save(2), 0);
  ASSERT_EQ(rename(folder.c_str(), live.c_str()), 0);
  ASSERT_EQ(rename(saved.c_str(), folder.c_str()), 0);
  EXPECT_EQ(Save(3), 10006);
  const std::string problem = "commit.lock was replaced by another file while the server had it open";
  EXPECT_EQ(qordb::ServerFileProblem().substr(0, problem.size()), problem);
  for (const int read : {1, 2}) {
    const std::string seen = Seen(read);
    EXPECT_TRUE(seen == "10006" || seen == "record mark") << seen;
  }
  EXPECT_EQ(Save(4), 10006);
  Reopen();
  EXPECT_EQ(Seen(1), "record mark");
  EXPECT_EQ(Seen(2), "");
  EXPECT_EQ(Save(5), 0);
  qordb::CloseServer();
  std::filesystem::remove_all(live);
}

// A host started with its standard streams closed: the server's files (the commit lock, the
// record locks, the databases with their side files) take none of descriptors 0-2, so what the
// host writes to standard output or error lands in no file of the station; commit.lock holds its
// count alone.
TEST_F(QdbServerTest, AHostWithItsStandardStreamsClosedWritesIntoNoFileOfTheStation) {
  const std::string text = "what the host tells on its standard output\n";
  const auto [pid, fd] = Child([&](int out) {
    std::string report;
    for (int stream = 0; stream <= 2; ++stream) close(stream);
    if (qordb::OpenServer(folder) != 0 || (h = qordb::Connect()) <= 0 || Save(7) != 0 ||
        QdbLockRecord(h, kDb, kT, 7) != 0 || Seen(7) != "record mark")
      report += "the server does not work\n";
    for (int stream = 0; stream <= 2; ++stream) {
      char target[PATH_MAX] = "";
      const std::string link = "/proc/self/fd/" + std::to_string(stream);
      // SQLite puts /dev/null there as it opens its files.
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target) != "/dev/null")
        report += std::to_string(stream) + ": " + target + "\n";
      (void)!write(stream, text.data(), text.size());
    }
    qordb::CloseServer();
    (void)!write(out, report.data(), report.size());
  });
  ASSERT_GE(pid, 0);
  std::string report;
  ASSERT_TRUE(ChildEnded(pid, fd, &report)) << report;
  EXPECT_EQ(report, "");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.find(text), std::string::npos) << entry.path();
    if (entry.path().filename() == "commit.lock") {
      EXPECT_EQ(bytes.size(), 4096u);
      std::string rest = bytes;
      rest.replace(qordb::kStartingStampsAt, 4 * qordb::kStartingStamps, 4 * qordb::kStartingStamps, '\0');
      rest.replace(qordb::kShownCountAt, 8, 8, '\0');
      rest.replace(qordb::kArmedAt, 16, 16, '\0');
      rest.replace(qordb::kMarksAt, kMarksBytes, kMarksBytes, '\0');
      EXPECT_EQ(rest.find_first_not_of('\0', 8), std::string::npos) << "only the counts, the stamps and the marks";
    }
  }
}

// A station's folder holding a database file of another station's making (a copy moved in) is
// refused at open (10017) naming that file, with nothing written; the station's own file put
// back, it opens. Files made outside a making (earlier builds) keep no id and are no others'.
// Rows: which of the three databases is the other station's.
TEST_F(QdbServerTest, AnOpenRefusesADatabaseOfAnotherStationsMakingNamingIt) {
  const std::vector<std::string> schemas = {SYSDB::kSchemaText, QDBTEST::kSchemaText, QDBTEST2::kSchemaText};
  const std::string own = folder + "/own", other = folder + "/other", kept = folder + "/kept";
  for (const auto& [station, making] : {std::pair{own, "making-own"}, std::pair{other, "making-other"}}) {
    ASSERT_EQ(qordb::OpenServer(station), 0);
    ASSERT_EQ(qordb::CreateDatabases(schemas, nullptr, making), 0);
  }
  qordb::CloseServer();
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::filesystem::create_directories(kept);
  for (const char* name : {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::copy_file(own + "/" + name, kept + "/" + name));
    std::filesystem::copy_file(other + "/" + name, own + "/" + name, std::filesystem::copy_options::overwrite_existing);
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(own)) before[entry.path().string()] = bytes(entry.path());
    std::string error;
    EXPECT_EQ(qordb::OpenServer(own, &error), 10017);
    EXPECT_EQ(error.substr(0, std::strlen(name) + 57),
              "database file " + std::string(name) + " was made by another station's making than ")
        << error;
    EXPECT_FALSE(qordb::IsOpen());
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(own)) after[entry.path().string()] = bytes(entry.path());
    EXPECT_TRUE(after == before) << "the refused open wrote";
    std::filesystem::rename(kept + "/" + name, own + "/" + name);
    EXPECT_EQ(qordb::OpenServer(own, &error), 0) << error;
    qordb::CloseServer();
  }
  // The folder of the fixture: made outside a making, beside one of a making.
  std::filesystem::copy_file(other + "/QDBTEST2.db", folder + "/QDBTEST2.db",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(own);
  std::filesystem::remove_all(other);
  std::filesystem::remove_all(kept);
  EXPECT_EQ(qordb::OpenServer(folder), 0);
}

// The commit lock's byte taken by a process of the test's own, without waiting: the lock file's
// descriptor holding it, or -1.
int TakeCommitByte(const std::string& lockFile) {
  const int lock = open(lockFile.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_len = 1;
  return lock >= 0 && fcntl(lock, F_OFD_SETLK, &fl) == 0 ? lock : -1;
}

// A process that holds the commit lock with a commit part-way, some part of it shown (the shown
// count after the gates' signs), and never lets go: a read of another process waits the lock
// wait for it, then answers; once the holder is gone and the count settled, reads go on.
TEST_F(QdbServerTest, AWaitForAHolderThatNeverLetsGoEndsAtTheBound) {
  using namespace std::chrono_literals;
  const std::string lockFile = folder + "/commit.lock";
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const auto [pid, fd] = Child([&](int out) {
    char token = 0;
    if (read(done[0], &token, 1) != 1) _exit(1);  // the other process has opened the server
    const int lock = TakeCommitByte(lockFile);
    uint64_t count = 0;
    if (lock < 0 || pread(lock, &count, sizeof count, 0) != sizeof count) _exit(1);
    ++count;
    if (pwrite(lock, &count, sizeof count, 0) != sizeof count ||
        pwrite(lock, &count, sizeof count, qordb::kShownCountAt) != sizeof count)
      _exit(1);
    if (write(out, &token, 1) != 1 || read(done[0], &token, 1) != 1) _exit(2);
    ++count;
    _exit(pwrite(lock, &count, sizeof count, 0) == sizeof count ? 0 : 3);
  });
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  ASSERT_EQ(write(done[1], "s", 1), 1);
  char go = 0;
  ASSERT_EQ(read(fd, &go, 1), 1);
  K k = Rec("a");
  const testsupport::BlockedTime start;
  EXPECT_EQ(Find(k), 10011);
  EXPECT_GE(start.Elapsed(), 4500ms);
  ASSERT_EQ(write(done[1], "d", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  close(done[0]);
  close(done[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(New(Rec("a")), 0);
  EXPECT_EQ(Find(k), 0);
}

// A reader beside two processes that save over three databases side by side: the marks it
// reads are all among the records it reads after them, and the records among the marks read
// after them; a save seen part-way (its parts commit side by side) would break one of them.
TEST_F(QdbServerTest, AReaderBesideTwoWritersNeverSeesASavePartWay) {
  using namespace std::chrono_literals;
  auto writer = [&](int first) {
    return Child([&, first](int) {
      if (qordb::OpenServer(folder) != 0) _exit(1);
      h = qordb::Connect();
      for (int tag = first; tag < first + 80; ++tag)
        if (Save(tag) != 0) _exit(2);
      _exit(0);
    });
  };
  const auto [one, oneOut] = writer(1000);
  const auto [two, twoOut] = writer(2000);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  auto records = [&] {
    int len = 0;
    void* list = nullptr;
    std::set<int> out;
    const int st = QdbGetAllRec(h, kDb, kT, &len, &list);
    for (int at = 0; st == 0 && at < len; at += sizeof(K)) out.insert(reinterpret_cast<K*>(static_cast<char*>(list) + at)->K_I);
    QdbFreePtr(list);
    return out;
  };
  auto within = [](const std::set<int>& some, const std::set<int>& all) {
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
  };
  int status = 0, running = 2, rounds = 0;
  std::set<int> marks;
  for (; running > 0; ++rounds) {
    if (rounds % 2 == 0) {
      marks = Marks();
      ASSERT_TRUE(within(marks, records())) << "a mark without its record, round " << rounds;
    } else {
      const std::set<int> recs = records();
      marks = Marks();
      ASSERT_TRUE(within(recs, marks)) << "a record without its mark, round " << rounds;
    }
    for (pid_t pid : {one, two})
      if (waitpid(pid, &status, WNOHANG) == pid) {
        --running;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
  }
  close(oneOut);
  close(twoOut);
  EXPECT_EQ(Marks().size(), 160u);
  EXPECT_GT(rounds, 2);
}

// The threads of this process.
int Tasks() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Whether some process holds a lock on the commit lock file (asked through a handle of its own).
bool CommitLockHeld(const std::string& folder) {
  const int fd = open((folder + "/commit.lock").c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_len = 0;
  const bool asked = fd >= 0 && fcntl(fd, F_OFD_GETLK, &fl) == 0;
  if (fd >= 0) close(fd);
  return !asked || fl.l_type != F_UNLCK;
}

// A host thread cancelled while its commit over several databases waits for the commit lock:
// the call ends whole once the holder lets go, the thread is cancelled after it, no lock and no
// thread of the server's stay behind, and another process then commits over two databases at
// once.
TEST_F(QdbServerTest, ACallerCancelledWhileItWaitsLeavesNoLockAndNoThread) {
  using namespace std::chrono_literals;
  const std::string lockFile = folder + "/commit.lock";
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const auto [pid, fd] = Child([&](int out) {
    close(done[1]);
    char token = 0;
    if (read(done[0], &token, 1) != 1) _exit(1);  // the other process has opened the server
    if (TakeCommitByte(lockFile) < 0) _exit(1);
    if (write(out, &token, 1) != 1 || read(done[0], &token, 1) != 1) _exit(2);
    _exit(0);  // lets go
  });
  close(done[0]);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  ASSERT_EQ(write(done[1], "s", 1), 1);
  char go = 0;
  ASSERT_EQ(read(fd, &go, 1), 1);
  const int before = Tasks();
  struct Caller {
    std::function<int()> save;
    std::atomic<int> status{-1};
  } caller{[this] { return Save(1); }};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void* arg) -> void* {
                  auto* c = static_cast<Caller*>(arg);
                  c->status = c->save();
                  pthread_testcancel();
                  return nullptr;
                },
                &caller),
            0);
  // The call waits once its waiting thread stands beside it, blocked on the lock (the bound only
  // ends a hung test). The cancellation asked for meanwhile is noted at once (the call holds
  // it off); a waiter left behind would be counted below, or hold the lock.
  for (auto until = std::chrono::steady_clock::now() + 60s;
       Tasks() < before + 2 || testsupport::CommitLockWaiters(folder) == 0;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the call never waited";
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(pthread_cancel(thread), 0);
  ASSERT_EQ(write(done[1], "d", 1), 1);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(thread, &result), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  close(done[1]);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(caller.status, 0) << "the call was cut short";
  EXPECT_FALSE(CommitLockHeld(folder)) << "a lock stayed behind";
  EXPECT_EQ(Tasks(), before) << "a thread stayed behind";
  EXPECT_EQ(qordb::TransactionHolder(), 0);
  const auto [other, otherOut] = Child([&](int) {
    if (qordb::OpenServer(folder) != 0) _exit(1);
    h = qordb::Connect();
    if (CommitLockHeld(folder)) _exit(3);  // nothing to wait for
    _exit(Save(2) == 0 ? 0 : 2);
  });
  ASSERT_EQ(waitpid(other, &status, 0), other);
  close(otherOut);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  EXPECT_EQ(Marks(), (std::set<int>{1, 2}));
}

// The host's cancellation state and type are as they were after a call, whatever they were.
TEST_F(QdbServerTest, ACallLeavesTheCallersCancellationAsItFoundIt) {
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  for (const int state : {PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DISABLE})
    for (const int type : {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ASYNCHRONOUS}) {
      int oldState = 0, oldType = 0;
      ASSERT_EQ(pthread_setcancelstate(state, &oldState), 0);
      ASSERT_EQ(pthread_setcanceltype(type, &oldType), 0);
      K k = Rec("a");
      EXPECT_EQ(Find(k), 10002);
      int nowState = 0, nowType = 0;
      pthread_setcanceltype(oldType, &nowType);
      pthread_setcancelstate(oldState, &nowState);
      EXPECT_EQ(nowState, state);
      EXPECT_EQ(nowType, type);
    }
}

// A lookup on a station nobody writes makes no system call of the guard against a commit seen
// part-way; once another connection wrote the file, the next read looks at the count and sees
// the write.
TEST_F(QdbServerTest, ReadsOfFilesNobodyWroteLeaveTheCommitCountAlone) {
  ASSERT_EQ(New(Tagged(1)), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  const std::vector<std::pair<const char*, std::function<bool()>>> reads = {
      {"find", [&] { K k = Rec("1"); return Find(k) == 0; }},
      {"walk", [&] { return Walk(QDBTEST::KEY_Kinds_K_ID) == std::vector<std::string>{"1"}; }},
      {"list", [&] { int st = 0; return List(QdbFindList, Rec("1"), QDBTEST::KEY_Kinds_K_ID, &st).size() == 1 && st == 0; }},
      {"count", [&] { int n = 0; return QdbGetCount(h, kDb, kT, &n) == 0 && n == 1; }},
      {"marks", [&] { return Marks().empty(); }},
      {"snapshot", [&] {
         K k = Rec("1");
         const bool found = QdbReadSnapshot(h, 1) == 0 && Find(k) == 0;
         return QdbReadSnapshot(h, 0) == 0 && found;
       }},
  };
  for (const auto& [name, read] : reads) ASSERT_TRUE(read()) << name;  // each file seen once
  for (const auto& [name, read] : reads) {
    const uint64_t calls = qordb::GuardCalls();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(read()) << name;
    EXPECT_EQ(qordb::GuardCalls(), calls) << name;
  }
  ASSERT_EQ(New(Tagged(2), qordb::Connect()), 0);  // by a connection of its own
  K b = Rec("2");
  uint64_t calls = qordb::GuardCalls();
  ASSERT_EQ(Find(b), 0);
  EXPECT_GT(qordb::GuardCalls(), calls) << "a file that changed was read without a look at the count";
  calls = qordb::GuardCalls();
  ASSERT_EQ(Find(b), 0);
  EXPECT_EQ(qordb::GuardCalls(), calls);
}

// A process that ends while its commit stands part-way: the next call of a process that had
// the server open all along settles it before it reads.
TEST_F(QdbServerTest, ACommitLeftPartWayByAProcessThatEndedIsSettledByTheNextCall) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const auto [pid, fd] = Child([&](int) {
    char token = 0;
    if (read(go[0], &token, 1) != 1 || qordb::OpenServer(folder) != 0) _exit(1);
    qordb::SetFault("CommitInterrupt", 1, 1);
    NumberedMark(qordb::Connect(), 2);  // ends the process after the marks' database committed
    _exit(0);
  });
  close(go[0]);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  ASSERT_EQ(NumberedMark(h, 1), 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_EQ(qordb::UnsettledCommits(folder).size(), 1u);
  const std::map<int, int> kinds = MarkKinds(h);
  EXPECT_EQ(kinds.count(2), 0u);
  EXPECT_EQ(kinds.at(1), 1);
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
  EXPECT_EQ(NumberedMark(h, 1), 0);
}

using ectest::LeaveFree;
using ectest::MountSmallDisk;

// A real full disk: saves on a small file system with 0, 4, 8, ... KiB left, so that the disk
// fills at each step of the commit in turn (the journal, each database's COMMIT, an undo).
// Each save is whole or absent: now on the full disk, once space is back, and after reopening.
TEST_F(QdbServerTest, SavesOnAFullDiskAreWholeOrAbsent) {
  const auto [pid, fd] = Child([&](int out) {
    std::string report;
    const std::string disk = folder + "/disk";
    if (!MountSmallDisk(disk)) {
      report = "skip";
    } else {
      qordb::OpenServer(disk);
      qordb::CreateDatabase(SYSDB::kSchemaText);
      qordb::CreateDatabase(QDBTEST::kSchemaText);
      qordb::CreateDatabase(QDBTEST2::kSchemaText);
      h = qordb::Connect();
      int failed = 0, waited = 0, inARow = 0, tag = 0;
      std::string wrong;
      for (int kib = 0; kib < 512 && inARow < 4; kib += 4) {
        for (bool alone : {true, false}) {
          ++tag;
          LeaveFree(disk, kib * 1024LL);
          int blob = 0;
          const int st = Save(tag, alone, &blob);
          const std::string now = Seen(tag, blob);
          LeaveFree(disk, 16 << 20);
          const std::string later = Seen(tag, blob);
          qordb::CloseServer();
          qordb::OpenServer(disk);
          h = qordb::Connect();
          const std::string reopened = Seen(tag, blob);
          const std::string whole = st == 0 ? (alone ? "record" : "record mark blob") : "";
          failed += st != 0;
          waited += now == "10011";
          inARow = st == 0 ? inARow + 1 : 0;
          const bool fullDisk = st == 10006 || st == 10001 || st == 10011;  // no space, at begin or a read
          if ((st != 0 && !fullDisk) || (now != whole && !(st != 0 && now == "10011")) || later != whole ||
              reopened != whole)
            wrong += std::to_string(kib) + " KiB" + (alone ? " alone" : "") + ": answer " + std::to_string(st) +
                     ", seen \"" + now + "\", with space \"" + later + "\", reopened \"" + reopened + "\"\n";
        }
      }
      report = std::to_string(failed) + " " + std::to_string(waited) + " " + std::to_string(inARow) + "\n" + wrong;
    }
    (void)!write(out, report.data(), report.size());
  });
  ASSERT_GE(pid, 0);
  std::string report;
  ASSERT_TRUE(ChildEnded(pid, fd, &report)) << report;
  if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
  int failed = 0, waited = 0, succeeded = 0;
  ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %d", &failed, &waited, &succeeded), 3) << report;
  EXPECT_EQ(report.substr(report.find('\n') + 1), "");  // every save whole or absent
  RecordProperty("failed", failed);
  RecordProperty("undo_waited", waited);
  EXPECT_GT(failed, 2);   // the disk was full for some saves
  EXPECT_GE(succeeded, 4);  // and not for the last
}

// A full disk of blocks smaller than a memory page (1 KiB): saves with 0, 1, 2, ... KiB left,
// each on a server opened afresh (SQLite makes its "-shm" files anew then, their pages without
// disk blocks), so that the disk fills at each step of the commit, the pages of the "-shm" files
// among them. No save ends the process; a failed one tells the system's reason; each is whole
// or absent, then with space and after reopening.
TEST_F(QdbServerTest, SavesOnAFullDiskOfSmallBlocksFailWithTheReasonAndEndNoProcess) {
  const auto [pid, fd] = Child([&](int out) {
    std::string report;
    const std::string disk = folder + "/disk", station = disk + "/station";
    if (const std::string why = ectest::MountExt4(folder + "/disk.img", disk, 1024, 8 << 20); !why.empty()) {
      report = "skip";
    } else if (qordb::OpenServer(station) != 0 || qordb::CreateDatabase(SYSDB::kSchemaText) != 0 ||
               qordb::CreateDatabase(QDBTEST::kSchemaText) != 0 || qordb::CreateDatabase(QDBTEST2::kSchemaText) != 0) {
      report = "no station made\n";
    } else {
      int failed = 0, inARow = 0, tag = 0;
      for (int kib = 0; kib < 2048 && inARow < 6; kib += kib < 96 ? 1 : 16) {
        ++tag;
        qordb::CloseServer();
        qordb::OpenServer(station);
        h = qordb::Connect();
        LeaveFree(disk, kib * 1024LL);
        int blob = 0;
        const int st = Save(tag, kib % 2 == 1, &blob);
        char told[512] = "";
        QdbServerFileProblem(told, sizeof told);
        const std::string now = Seen(tag, blob);
        LeaveFree(disk, 16 << 20);
        const std::string later = Seen(tag, blob);
        qordb::CloseServer();
        qordb::OpenServer(station);
        h = qordb::Connect();
        const std::string reopened = Seen(tag, blob);
        const std::string whole = st == 0 ? (kib % 2 == 1 ? "record" : "record mark blob") : "";
        failed += st != 0;
        inARow = st == 0 ? inARow + 1 : 0;
        const bool reasonTold = std::strstr(told, "No space left on device") != nullptr;
        if ((st != 0 && !reasonTold) || (now != whole && !(st != 0 && now == "10011")) || later != whole ||
            reopened != whole)
          report += std::to_string(kib) + " KiB: answer " + std::to_string(st) + " told \"" + told + "\", seen \"" +
                    now + "\", with space \"" + later + "\", reopened \"" + reopened + "\"\n";
      }
      if (failed < 3 || inARow < 6)
        report += "failed " + std::to_string(failed) + ", then " + std::to_string(inARow) + " in a row\n";
    }
    (void)!write(out, report.data(), report.size());
  });
  ExpectNothingReportedOnDisk(pid, fd);
}

TEST_F(QdbServerTest, RecordLocksBetweenConnections) {
  const int other = qordb::Connect();
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 123), 0);
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 123), 0);
  EXPECT_EQ(QdbLockRecord(other, kDb, kT, 123), 10005);
  EXPECT_EQ(QdbLockRecord(other, kDb, kT, 124), 0);
  EXPECT_EQ(QdbLockRecord(other, kDb, QDBTEST::REC_Plain, 123), 0);
  EXPECT_EQ(QdbUnlockRecord(other, kDb, kT, 123), 10002);
  EXPECT_EQ(QdbUnlockRecord(h, kDb, kT, 123), 0);
  EXPECT_EQ(QdbLockRecord(other, kDb, kT, 123), 0);
  ASSERT_EQ(qordb::Disconnect(other), 0);  // its locks go with it
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 123), 0);
  EXPECT_EQ(QdbLockRecord(other, kDb, kT, 1), 10015);
}

TEST_F(QdbServerTest, RecordLocksBetweenProcesses) {
  qordb::CloseServer();
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    qordb::OpenServer(folder);
    const int ch = qordb::Connect();
    c = static_cast<char>(QdbLockRecord(ch, kDb, kT, 7) == 0 ? 'L' : 'E');
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);  // hold the lock until told, then die holding it
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 7), 10005);
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 8), 0);
  (void)!write(toChild[1], &c, 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 7), 0);  // a dead process's locks are gone
}

// LockHeld tells a lock held by any connection (its own included) without taking it, and ends
// no read snapshot.
TEST_F(QdbServerTest, LockHeldTellsAnyHolderAndTakesNothing) {
  const int other = qordb::Connect();
  const auto held = [&](int handle, int recNo) {
    int answer = -1;
    EXPECT_EQ(QdbLockHeld(handle, kDb, kT, recNo, &answer), 0);
    return answer;
  };
  EXPECT_EQ(held(h, 5), 0);
  ASSERT_EQ(QdbLockRecord(h, kDb, kT, 5), 0);
  EXPECT_EQ(held(h, 5), 1) << "its own";
  EXPECT_EQ(held(other, 5), 1);
  EXPECT_EQ(held(other, 6), 0);
  int one = -1;
  EXPECT_EQ(QdbLockHeld(other, kDb, QDBTEST::REC_Plain, 5, &one), 0);
  EXPECT_EQ(one, 0) << "another record type";
  EXPECT_EQ(QdbLockRecord(other, kDb, kT, 5), 10005) << "the probe took nothing";
  ASSERT_EQ(QdbUnlockRecord(h, kDb, kT, 5), 0);
  EXPECT_EQ(held(other, 5), 0);
  ASSERT_EQ(QdbLockRecord(other, kDb, kT, 5), 0);
  EXPECT_EQ(held(h, 5), 1);
  ASSERT_EQ(qordb::Disconnect(other), 0);
  EXPECT_EQ(held(h, 5), 0) << "its holder's connection closed";
  // Asked within a read snapshot, it ends none: a commit made meanwhile stays unseen.
  ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
  EXPECT_EQ(Seen(300), "");
  const pid_t pid = fork();
  if (pid == 0) {
    qordb::CloseServer();
    int code = qordb::OpenServer(folder) != 0 ? 1 : 0;
    if (code == 0 && Save(300, true, nullptr, qordb::Connect()) != 0) code = 2;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(held(h, 5), 0);
  EXPECT_EQ(Seen(300), "");
  EXPECT_EQ(QdbReadSnapshot(h, 0), 0);
  EXPECT_EQ(Seen(300), "record");
  // Refusals.
  int answer = 7;
  EXPECT_EQ(QdbLockHeld(h, 55, kT, 5, &answer), 10017);
  EXPECT_EQ(QdbLockHeld(h, kDb, 10999, 5, &answer), 10012);
  EXPECT_EQ(QdbLockHeld(h, kDb, kT, 5, nullptr), 10050);
  EXPECT_EQ(QdbLockHeld(999, kDb, kT, 5, &answer), 10015);
  EXPECT_EQ(answer, 7);
}

// A process killed while it holds a lock: the lock is free as soon as the process is gone, before
// anyone reaps it.
TEST_F(QdbServerTest, AKilledProcesssLockIsFreeBeforeItIsReaped) {
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qordb::CloseServer();
    char c = qordb::OpenServer(folder) == 0 && QdbLockRecord(qordb::Connect(), kDb, kT, 7) == 0 ? 'L' : 'E';
    (void)!write(toParent[1], &c, 1);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int held = -1;
  EXPECT_EQ(QdbLockHeld(h, kDb, kT, 7, &held), 0);
  EXPECT_EQ(held, 1);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // The process ends as the kernel gets to it; it stays unreaped meanwhile.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(QdbLockHeld(h, kDb, kT, 7, &held), 0);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(kill(pid, 0), 0) << "not reaped yet";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  close(toParent[0]);
  close(toParent[1]);
}

// BeginTransactionNow waits for nobody: while another process or connection holds the
// transaction it answers 10001 at once; the fault hook answers for it as for BeginTransaction.
TEST_F(QdbServerTest, BeginTransactionNowGivesWayAtOnce) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qordb::CloseServer();
    const int own = qordb::OpenServer(folder) == 0 ? qordb::Connect() : 0;
    char c = own > 0 && QdbBeginTransaction(own, "", 0, nullptr) == 0 && New(Tagged(400), own) == 0 ? 'T' : 'E';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);
    _exit(QdbEndTransaction(own, 1) == 0 ? 0 : 3);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'T');
  {
    // A wait for the holder would pause again and again (SQLite's busy wait) until it gave up.
    std::atomic<int> now{-1};
    testsupport::TidThread beginner([&] { now = QdbBeginTransactionNow(h, "", 0, nullptr); });
    EXPECT_FALSE(testsupport::FoundPausing(beginner.Tid(), [&] { return now != -1; })) << "it waited";
    beginner.Join();
    EXPECT_EQ(now, 10001);
  }
  EXPECT_EQ(QdbEndTransaction(h, 0), 10060) << "nothing is left open";
  (void)!write(toChild[1], &c, 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Free: it opens the transaction like BeginTransaction.
  ASSERT_EQ(QdbBeginTransactionNow(h, "", 0, nullptr), 0);
  EXPECT_EQ(QdbBeginTransactionNow(h, "", 0, nullptr), 10023);
  EXPECT_EQ(New(Tagged(401)), 0);
  const int other = qordb::Connect();
  EXPECT_EQ(QdbBeginTransactionNow(other, "", 0, nullptr), 10001);
  EXPECT_EQ(QdbEndTransaction(h, 1), 0);
  EXPECT_EQ(Seen(400), "record");
  EXPECT_EQ(Seen(401), "record");
  for (const char* entry : {"BeginTransactionNow", "BeginTransaction"}) {
    SCOPED_TRACE(entry);
    qordb::SetFault(entry, 10001, 1);
    EXPECT_EQ(QdbBeginTransactionNow(h, "", 0, nullptr), 10001);
    ASSERT_EQ(QdbBeginTransactionNow(h, "", 0, nullptr), 0);
    EXPECT_EQ(QdbEndTransaction(h, 0), 0);
  }
}

TEST_F(QdbServerTest, LargeObjectsAndFileBlobs) {
  int a = 0, b = 0;
  ASSERT_EQ(QdbNewBlob(h, &a, 5, "hello"), 0);
  ASSERT_EQ(QdbNewBlob(h, &b, 0, nullptr), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(QdbDelBlob(h, a), 0);
  EXPECT_EQ(QdbDelBlob(h, a), 10002);
  // File blobs: round trip, length 0 included.
  for (const std::string& content : {std::string("zipped\0bytes", 12), std::string()}) {
    void* data = const_cast<char*>(content.data());
    int number = -1;
    ASSERT_EQ(QdbWriteData(h, static_cast<int>(content.size()), &data, &number, kDb, 2), 0);
    int len = -1;
    void* block = nullptr;
    ASSERT_EQ(QdbFindData(h, &len, &block, static_cast<int>(content.size()), number, kDb, 2), 0);
    EXPECT_EQ(std::string(static_cast<char*>(block), len), content);
    QdbFreePtr(block);
  }
  void* data = const_cast<char*>("0123456789");
  int number = 0, len = 0;
  void* block = nullptr;
  ASSERT_EQ(QdbWriteData(h, 10, &data, &number, kDb, 2), 0);
  EXPECT_EQ(QdbFindData(h, &len, &block, 4, number, kDb, 2), 10036);  // no overrun of a short buffer
  EXPECT_EQ(QdbFindData(h, &len, &block, 10, number + 100, kDb, 2), 10002);
  EXPECT_EQ(QdbFindData(h, &len, &block, 10, number, 55, 2), 10017);
}

TEST_F(QdbServerTest, CountersClockAndFaults) {
  int v = 0;
  ASSERT_EQ(QdbGetNextId(h, "TEST_NEXTID", &v), 0);
  EXPECT_EQ(v, 100);
  ASSERT_EQ(QdbGetNextId(h, "test_nextid", &v), 0);
  EXPECT_EQ(v, 101);
  EXPECT_EQ(QdbGetNextId(h, "NO_SUCH_COUNTER", &v), 10002);
  qordb::SetClock(1700000000);
  int32_t t = 0;
  ASSERT_EQ(QdbGetServerTime(h, &t), 0);
  EXPECT_EQ(t, 1700000000);
  qordb::SetFault("_FindRec@20", 10065, 2);
  K k = Rec("x");
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  EXPECT_EQ(Find(k), 10065);
  EXPECT_EQ(Find(k), 10065);
  EXPECT_EQ(Find(k), 10002);
  qordb::SetFault("NewRec", 10009, 1);
  EXPECT_EQ(New(k), 10009);
  EXPECT_EQ(Move(QdbFirstRec), "10002");  // the faulted call stored nothing
  EXPECT_EQ(New(k), 0);
  int count = 0;
  ASSERT_EQ(QdbGetCount(h, kDb, kT, &count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(QdbServerTest, Bookmarks) {
  for (const char* id : {"a", "b", "c"}) {
    K k = Rec(id);
    k.K_I = id[0];
    ASSERT_EQ(New(k), 0);
  }
  int bm = 0;
  ASSERT_EQ(QdbBookmarkCreate(h, kDb, kT, &bm), 0);
  EXPECT_EQ(QdbBookmarkOperation(h, bm, 1), 10002);  // not placed yet
  EXPECT_EQ(Walk(1).size(), 3u);
  EXPECT_EQ(Move(QdbFirstRec), "a");
  EXPECT_EQ(Move(QdbNextRec), "b");
  ASSERT_EQ(QdbBookmarkOperation(h, bm, 0), 0);
  EXPECT_EQ(Move(QdbNextRec), "c");
  ASSERT_EQ(QdbBookmarkOperation(h, bm, 1), 0);
  EXPECT_EQ(Move(QdbReadCurrentRec), "b");
  EXPECT_EQ(QdbBookmarkOperation(h, bm, 7), 10029);
  EXPECT_EQ(QdbBookmarkDrop(h, bm), 0);
  EXPECT_EQ(QdbBookmarkDrop(h, bm), 10002);
  EXPECT_EQ(QdbBookmarkCreate(h, kDb, 10099, &bm), 10012);
}

// Insertion numbers follow the inserts, not the key, survive other records' deletes and are
// never given again, even to a record inserted after the last one was deleted.
TEST_F(QdbServerTest, RecOrderNumbersTheInserts) {
  int order = 0;
  EXPECT_EQ(QdbGetRecOrder(h, kDb, kT, &order), 10002);  // no position yet
  for (int tag : {3, 1, 2}) ASSERT_EQ(New(Tagged(tag)), 0);
  ASSERT_EQ(Key(QDBTEST::KEY_Kinds_K_ID), 0);
  auto orderOf = [&](const char* id) {
    K k = Rec(id);
    int n = -1;
    if (Find(k) != 0 || QdbGetRecOrder(h, kDb, kT, &n) != 0) return -1;
    return n;
  };
  const int c = orderOf("3"), a = orderOf("1"), b = orderOf("2");
  EXPECT_GT(c, 0);
  EXPECT_LT(c, a);
  EXPECT_LT(a, b);
  K last = Rec("2");
  void* p = &last;
  ASSERT_EQ(QdbDelRec(h, kDb, kT, sizeof last, &p), 0);
  EXPECT_EQ(QdbGetRecOrder(h, kDb, kT, &order), 10002);  // the record at the position is gone
  ASSERT_EQ(New(Tagged(4)), 0);
  EXPECT_GT(orderOf("4"), b);
  EXPECT_EQ(orderOf("1"), a);
  EXPECT_EQ(QdbGetRecOrder(h, kDb, kT, nullptr), 10050);
  EXPECT_EQ(QdbGetRecOrder(h, kDb, 10099, &order), 10012);
  EXPECT_EQ(QdbGetRecOrder(h + 100, kDb, kT, &order), 10015);
}

// The kill test's rounds in all, QDB_KILL_ROUNDS or 200 (a sample of them under the
// sanitizers), shared out among its shards, which run side by side under ctest
// (scripts/killtest runs thousands).
constexpr int kKillShards = 8;
int KillRounds() {
  const char* env = std::getenv("QDB_KILL_ROUNDS");
  if (env && std::atoi(env) > 0) return (std::min(std::atoi(env), 100000) + kKillShards - 1) / kKillShards;
  return ectest::SampledRounds(200 / kKillShards);
}

class QdbKillTest : public QdbServerTest, public ::testing::WithParamInterface<int> {};

// A child makes whole saves over three databases in a loop and is killed at a random moment;
// after reopening, every save it saw committed is there whole, at most the one in flight
// beyond it, and no save is there in part.
TEST_P(QdbKillTest, CommittedSavesSurviveAKill) {
  const int shard = GetParam();
  std::mt19937 random(12345 + shard);
  const int rounds = KillRounds();
  int inCommit = 0;  // kills inside a commit over several databases
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = (shard * rounds + round) * 10000;
    const auto [pid, fd] = Child([&](int out) {
      qordb::OpenServer(folder);
      const int ch = qordb::Connect();
      for (int txn = first;; ++txn)
        if (Save(txn, false, nullptr, ch) == 0) (void)!write(out, &txn, sizeof txn);
    });
    ASSERT_GE(pid, 0);
    int got = 0;
    std::set<int> reported;
    ASSERT_EQ(read(fd, &got, sizeof got), static_cast<ssize_t>(sizeof got));  // under way
    reported.insert(got);
    usleep(random() % 30000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fd, &got, sizeof got) == sizeof got) reported.insert(got);
    close(fd);
    inCommit += !qordb::UnsettledCommits(folder).empty();
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    h = qordb::Connect();
    int len = 0, st = 0;
    void* list = nullptr;
    st = QdbGetAllRec(h, kDb, kT, &len, &list);
    std::set<int> records, marks, blobs;
    for (const K& k : Take(st, list, len, &st))
      if (k.K_I >= first) records.insert(k.K_I);
    for (int txn : Marks())
      if (txn >= first) marks.insert(txn);
    sqlite3* db = nullptr;  // the blobs' contents, read past the server
    sqlite3_open_v2((folder + "/SYSDB.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM _qdb_fileblob", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      int txn = -1;
      if (sqlite3_column_bytes(s, 0) == sizeof txn) std::memcpy(&txn, sqlite3_column_blob(s, 0), sizeof txn);
      if (txn >= first) blobs.insert(txn);
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    EXPECT_EQ(marks, records) << "a save is there in part";
    EXPECT_EQ(blobs, records) << "a save is there in part";
    for (int txn : reported) EXPECT_EQ(records.count(txn), 1u) << txn;
    ASSERT_FALSE(records.empty());
    EXPECT_LE(*records.rbegin(), *reported.rbegin() + 1);
    EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
    // Each file keeps the numbers its undo records' commits may be asked for by, and at most
    // one more: that of the commit before the last, whose undo records the last dropped.
    std::set<int64_t> named;
    for (const auto& [file, numbers] : NumbersHeld(folder, "SELECT txn FROM _qdb_undo"))
      named.insert(numbers.begin(), numbers.end());
    for (const auto& [file, numbers] : CommitsHeld(folder)) {
      EXPECT_LE(std::count_if(numbers.begin(), numbers.end(), [&](int64_t txn) { return !named.count(txn); }), 1)
          << file;
      EXPECT_LE(numbers.size(), 3u) << file;
    }
  }
  RecordProperty("killed_inside_a_commit", inCommit);
  std::printf("killed inside a commit: %d of %d\n", inCommit, rounds);
}

INSTANTIATE_TEST_SUITE_P(Shards, QdbKillTest, ::testing::Range(0, kKillShards));

// A process that dies between the databases of one commit: reopening undoes the part that
// committed, but a row changed since by a later commit keeps that commit's values.
TEST_F(QdbServerTest, ACommitInterruptedBetweenDatabasesIsUndoneOnReopening) {
  auto interrupted = [&](int tag) {
    const auto [pid, fd] = Child([&](int) {
      qordb::OpenServer(folder);
      qordb::SetFault("CommitInterrupt", 1, 1);
      Save(tag, false, nullptr, qordb::Connect());  // stops the process after its first database
    });
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    ASSERT_EQ(qordb::UnsettledCommits(folder).size(), 1u);
  };
  // Reads or writes SYSDB's file blobs past the server, as another process would.
  auto blobs = [&](const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + "/SYSDB.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return n;
  };
  // The moment SYSDB's undo record gives the commit left part-way.
  auto moment = [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + "/SYSDB.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<qordb::UndoRecord> records;
    qordb::ListUndo(db, &records);
    sqlite3_close_v2(db);
    const std::vector<int64_t> unsettled = qordb::UnsettledCommits(folder);
    for (const qordb::UndoRecord& r : records)
      if (unsettled == std::vector<int64_t>{r.txn}) return qordb::MomentText(r.priors.time);
    return std::string("no record");
  };
  interrupted(7);
  ASSERT_EQ(blobs("SELECT count(*) FROM _qdb_fileblob"), 1);  // SYSDB committed its part
  const std::string at = moment();
  ASSERT_NE(at, "no record");
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  // The host is told: the commit's moment and the file it was undone in.
  EXPECT_EQ(qordb::OpenNotice(), "a commit over several databases made at " + at +
                                     " was stopped part-way (its workstation ended inside it): it was undone in "
                                     "SYSDB.db; the station opens as it stood before that commit");
  h = qordb::Connect();
  EXPECT_EQ(Seen(7, 1), "");
  EXPECT_EQ(blobs("SELECT count(*) FROM _qdb_fileblob"), 0);
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());

  interrupted(8);
  blobs("UPDATE _qdb_fileblob SET type = 5");  // a later commit of another process
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  EXPECT_NE(qordb::OpenNotice().find("undone in SYSDB.db;"), std::string::npos);
  h = qordb::Connect();
  EXPECT_EQ(Seen(8, 2), "blob");
  EXPECT_EQ(blobs("SELECT type FROM _qdb_fileblob"), 5);
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
}

// A database keeps the number of a commit over several databases only while a settling may ask
// for it: after many saves each holds the last two of this process's and the last of another
// process's that ended with its undo records in place. A process that ends between the databases
// of a save, its earlier save whole, leaves the half save taken back and the earlier one whole.
TEST_F(QdbServerTest, CommitNumbersStayOnlyWhileASettlingMayAskForThem) {
  auto most = [&] {
    size_t n = 0;
    for (const auto& [file, numbers] : CommitsHeld(folder)) n = std::max(n, numbers.size());
    return n;
  };
  auto all = [&] {
    std::set<int64_t> out;
    for (const auto& [file, numbers] : CommitsHeld(folder)) out.insert(numbers.begin(), numbers.end());
    return out;
  };
  for (int tag = 1; tag <= 30; ++tag) ASSERT_EQ(Save(tag, tag % 3 == 0), 0);
  EXPECT_LE(most(), 2u);
  ASSERT_EQ(Elsewhere([&](int own) {
              for (int tag = 31; tag <= 33; ++tag)
                if (Save(tag, false, nullptr, own) != 0) return 2;
              return 0;
            }),
            0);
  ASSERT_EQ(Save(34), 0);
  EXPECT_LE(most(), 3u);

  const auto [pid, fd] = Child([&](int out) {
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    int blob = 0;
    if (Save(35, false, &blob, own) != 0 || write(out, &blob, sizeof blob) != sizeof blob) _exit(1);
    qordb::SetFault("CommitInterrupt", 1, 1);
    Save(36, false, nullptr, own);  // ends the process after its first database
    _exit(1);
  });
  int blob = 0;
  ASSERT_EQ(read(fd, &blob, sizeof blob), static_cast<ssize_t>(sizeof blob));
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_EQ(qordb::UnsettledCommits(folder).size(), 1u);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  EXPECT_EQ(Seen(35, blob), "record mark blob");
  EXPECT_EQ(Seen(36, blob + 1), "");
  for (int tag = 1; tag <= 34; ++tag) EXPECT_EQ(Seen(tag), tag % 3 == 0 && tag <= 30 ? "record" : "record mark") << tag;
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
  ASSERT_EQ(Save(37), 0);
  ASSERT_EQ(Save(38), 0);
  // Only this process's last two: the others' undo records went with its saves.
  EXPECT_EQ(all().size(), 2u);
  EXPECT_EQ(most(), 2u);
}

// A read snapshot of another process, taken before the log passed its fold size, reads its moment
// whole while saves go on far past it (the folds tried meanwhile leave the log as it is), until
// the log passes the gate's size: the save that passes it shuts the gate, which the read sees,
// and once it has ended, that save folds the log back and empties it before it returns.
TEST_F(QdbServerTest, ALongReadKeepsItsMomentAndTheLogFoldsBackOnceItEnds) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(in[0]);
    qordb::CloseServer();
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    const int changes = inotify_init1(0);
    if (changes < 0 || inotify_add_watch(changes, (folder + "/commit.lock").c_str(), IN_MODIFY) < 0) _exit(6);
    std::set<int> records, marks, before;
    if (QdbReadSnapshot(own, 1) != 0 || !ReadTags(own, &records, &before)) _exit(2);
    if (write(in[1], "i", 1) != 1) _exit(3);
    // Held until the gate is shut (its sign is written into the commit lock file).
    alignas(inotify_event) char events[4096];
    while (qordb::LogGate(kSys) == 0)
      if (read(changes, events, sizeof events) <= 0) _exit(7);
    // The rest of the snapshot, read after the log has grown far past its fold size.
    records.clear();
    if (!ReadTags(own, &records, &marks)) _exit(4);
    QdbReadSnapshot(own, 0);
    _exit(records == std::set<int>{1, 2, 3} && marks == records && before == marks ? 0 : 5);
  }
  close(in[1]);
  char token = 0;
  ASSERT_EQ(read(in[0], &token, 1), 1);
  close(in[0]);
  const int last = 4 + static_cast<int>(qordb::kLogGateBytes / kMegabyte) + 2;
  int tag = 4;
  do {
    ASSERT_LT(tag, last) << "the log was not folded back";
    ASSERT_EQ(FoldedSave(h, tag++, kMegabyte), 0);
  } while (!LogFolded(folder, "SYSDB.db"));
  // Folded back, its file stays as the log grew until the next save starts it over.
  EXPECT_GE(LogSize(folder, "SYSDB.db"), static_cast<uintmax_t>(qordb::kLogGateBytes))
      << "the log was folded under a read of an older moment";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the read did not see its moment whole";
  std::set<int> records, marks;
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(records.size(), static_cast<size_t>(tag - 1));
  EXPECT_EQ(records, marks);
}

// A save that a fold keeps from its file (the fault hook holds the fold inside its copy behind its
// shut gate, and a read of an older state keeps the fold from ending) waits for the whole fold
// rather than give up at the busy timeout: once it waits at the gate, the fold is let go and the
// read ends, and the save is done.
TEST_F(QdbServerTest, ASaveThatAFoldKeepsFromItsFileWaitsForTheFoldAndIsDone) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  // Saves until its fold shuts the gate and the hook holds it; the save that shut it returns with
  // the log folded back (only the other save in it since).
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  const pid_t closer = Workstation(folder, [&] {
    close(hook[1]);
    const int own = qordb::Connect();
    qordb::SetFault("FoldCopyHold", hook[0], 1);
    const int last = 100 + static_cast<int>(qordb::kLogGateBytes / kMegabyte) + 2;
    for (int tag = 100; tag < last; ++tag) {
      if (FoldedSave(own, tag, kMegabyte) != 0) return 2;
      if (LogFolded(folder, "SYSDB.db")) return 0;
    }
    return 3;
  });
  close(hook[0]);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1);
  ASSERT_EQ(token, 'h') << "the fold was not held inside its copy";
  int saved = -1;
  {
    // The fold goes on once this save waits for it (or the save has ended without waiting).
    std::atomic<bool> ended{false};
    std::thread let([&] {
      while (!ended && testsupport::CommitLockWaiters(folder) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)!write(hook[1], "g", 1);
      (void)!write(release, "g", 1);
    });
    saved = BigSave(h, 50, 16);
    ended = true;
    let.join();
  }
  EXPECT_EQ(saved, 0) << qordb::ServerFileProblem();
  EXPECT_EQ(Ended(reader), 0);
  EXPECT_EQ(Ended(closer), 0);
  close(hook[1]);
  close(release);
  std::set<int> records, marks;
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(records.count(50), 1u);
  EXPECT_EQ(records, marks);
}

// BigSave, made again while its transaction cannot begin within the busy timeout (10001: a
// machine so busy that the other saver's save, or its commit over several databases, outlasted
// it): nothing of it was saved then, and the test is about the logs. A save that a fold keeps
// from its file is never refused (ASaveThatAFoldKeepsFromItsFileWaitsForTheFoldAndIsDone).
int SaveMadeAgainWhileGivenUp(int handle, int tag) {
  for (int tries = 1;; ++tries) {
    const int st = BigSave(handle, tag, kMegabyte);
    if (st != 10001 || tries == 20) return st;
  }
}

// The largest "-wal" of the test databases now, or largest as it was.
uintmax_t LargestLog(const std::string& folder, uintmax_t largest) {
  for (const char* file : {"SYSDB.db", "QDBTEST.db", "QDBTEST2.db"}) largest = std::max(largest, LogSize(folder, file));
  return largest;
}

// Workstations that read without pause while two others save: each read holds its moment over
// kHeld commits (each saver tells every reader of each commit it made), and the readers take
// their moments in turn, so that at every commit some read holds an older state (SQLite alone
// then never starts the log over). No read sees a save half or its moment change, and the logs
// stay under their bound however much is saved: the server makes the moment no older state is
// read (its gate) and folds them back then.
TEST_F(QdbServerTest, LogsStayUnderTheirBoundWhileOthersReadWithoutPause) {
  constexpr int kReaders = 3, kHeld = 4;
  const int saves = static_cast<int>(qordb::kLogBoundBytes / kMegabyte) * 3 / 2;
  // commits[i]: the commits told to reader i; done: the readers' end; stop: the second saver's;
  // peak: its largest log.
  int commits[kReaders][2], done[2], stop[2], peak[2];
  for (auto& p : commits) ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(peak), 0);
  auto tellReaders = [&] {
    for (auto& p : commits) ASSERT_EQ(write(p[1], "c", 1), 1);
  };
  std::vector<pid_t> children;
  for (int i = 0; i < kReaders; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (auto& p : commits) close(p[1]);
      close(done[1]);
      close(stop[1]);
      close(peak[0]);
      close(peak[1]);
      qordb::CloseServer();
      if (qordb::OpenServer(folder) != 0) _exit(1);
      const int own = qordb::Connect();
      const int changes = inotify_init1(IN_NONBLOCK);
      if (changes < 0 || inotify_add_watch(changes, (folder + "/commit.lock").c_str(), IN_MODIFY) < 0) _exit(6);
      alignas(inotify_event) char events[4096];
      // In turn: reader i takes its first moment i commits after the first.
      char token = 0;
      for (int skip = 0; skip < i; ++skip)
        if (read(commits[i][0], &token, 1) != 1) _exit(0);
      for (int reads = 0;; ++reads) {
        std::set<int> records, marks, again, marksAgain;
        if (QdbReadSnapshot(own, 1) != 0 || !ReadTags(own, &records, &marks)) _exit(2);
        // Held over kHeld commits, or until the gate holds new transactions back (the fold
        // waits for this read then, and no commit comes meanwhile).
        bool ended = false;
        for (int held = 0; held < kHeld && !ended && qordb::LogGate(kSys) == 0;) {
          pollfd wait[3] = {{commits[i][0], POLLIN, 0}, {changes, POLLIN, 0}, {done[0], POLLIN, 0}};
          if (poll(wait, 3, -1) < 0 && errno != EINTR) _exit(6);
          if (wait[1].revents & POLLIN) (void)!read(changes, events, sizeof events);
          ended = wait[2].revents != 0;
          if (!ended && (wait[0].revents & POLLIN) && read(commits[i][0], &token, 1) == 1) ++held;
        }
        if (!ReadTags(own, &again, &marksAgain)) _exit(2);
        QdbReadSnapshot(own, 0);
        if (records != marks || again != records || marksAgain != marks) _exit(3);
        if (ended) _exit(reads > 0 ? 0 : 4);
      }
    }
    children.push_back(pid);
  }
  const pid_t saver = fork();
  if (saver == 0) {
    close(done[0]);
    close(done[1]);
    close(stop[1]);
    close(peak[0]);
    qordb::CloseServer();
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    uintmax_t largest = 0;
    char token = 0;
    for (int tag = 1000000; read(stop[0], &token, 1) < 0 && errno == EAGAIN; ++tag) {
      if (const int st = SaveMadeAgainWhileGivenUp(own, tag); st != 0) {
        std::fprintf(stderr, "the second saver's save %d: %d %s\n", tag, st, CallDetail().c_str());
        _exit(2);
      }
      for (auto& p : commits)
        if (write(p[1], "c", 1) != 1) _exit(3);
      largest = LargestLog(folder, largest);
    }
    _exit(write(peak[1], &largest, sizeof largest) == sizeof largest ? 0 : 4);
  }
  children.push_back(saver);
  for (auto& p : commits) close(p[0]);
  close(stop[0]);
  close(peak[1]);
  uintmax_t largest = 0;
  for (int tag = 1; tag <= saves; ++tag) {
    ASSERT_EQ(SaveMadeAgainWhileGivenUp(h, tag), 0) << CallDetail();
    tellReaders();
    largest = LargestLog(folder, largest);
  }
  // The readers end first: a fold the other saver makes may wait for them.
  close(done[1]);
  close(done[0]);
  close(stop[1]);
  uintmax_t saversLargest = 0;
  EXPECT_EQ(read(peak[0], &saversLargest, sizeof saversLargest), static_cast<ssize_t>(sizeof saversLargest));
  close(peak[0]);
  for (auto& p : commits) close(p[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_LT(std::max(largest, saversLargest), static_cast<uintmax_t>(qordb::kLogBoundBytes));
}

// A run of folds that older reads put off raises the trigger step by step; once the log has
// started over by itself (the reads ended, SQLite's own checkpoint), the next fold is due at
// the first trigger again.
TEST_F(QdbServerTest, TheFoldsTriggerComesBackOnceTheLogStartsOverByItself) {
  const std::string path = folder + "/watch.db";
  sqlite3 *db = nullptr, *reader = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (b BLOB); INSERT INTO t VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
  qordb::LogWatch w;
  qordb::WatchLog(db, &w);
  // Each commit followed by the step its call makes once it has let go of the file.
  auto commit = [db, &w] {
    const bool done = sqlite3_exec(db, "INSERT INTO t VALUES (zeroblob(262144))", nullptr, nullptr, nullptr) == SQLITE_OK;
    qordb::StepLog(db, &w);
    return done;
  };
  // An older state read from here on.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int putOff = 0; putOff < 3; ++putOff) {
    for (int i = 0; !w.due; ++i) ASSERT_TRUE(i < 200 && commit());
    const qordb::FoldTry t = qordb::TryFold(db, qordb::FoldKind::kFold, 5000);
    ASSERT_FALSE(t.folded());
    qordb::AfterFold(&w, t);
    EXPECT_GE(w.foldAt, t.frames + w.step);
    // Put off, it stays put off while the log has not started over.
    ASSERT_TRUE(commit());
    EXPECT_FALSE(w.due);
    EXPECT_GT(w.foldAt, w.first);
  }
  ASSERT_GT(w.foldAt, w.first + 2 * w.step);
  ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // No fold from here: the steps let the next transaction start the log over.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(commit());
  EXPECT_EQ(w.foldAt, w.first);
  EXPECT_FALSE(w.due);
  sqlite3_close(reader);
  sqlite3_close(db);
}

// A fold that fails for a reason of the system's is noted with the file, the log's size and
// the reason; the save it followed stays saved and told done.
TEST_F(QdbServerTest, AFoldThatFailsIsNotedWithItsReasonAndTheLogsSize) {
  // An older state read from here on, so that SQLite does not start the log over by itself.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/SYSDB.db").c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr), SQLITE_OK);
  int tag = 1;
  qordb::SetFault("LogFold", 10006, 1);
  for (; LogSize(folder, "SYSDB.db") < static_cast<uintmax_t>(qordb::kLogFoldBytes); ++tag)
    ASSERT_EQ(BigSave(h, tag, kMegabyte), 0);
  const std::vector<std::string> notes = qordb::TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  double megabytes = 0;
  ASSERT_EQ(std::sscanf(notes[0].c_str(), "SYSDB.db: log not folded back at %lf MB", &megabytes), 1) << notes[0];
  EXPECT_GE(megabytes, static_cast<double>(qordb::kLogFoldBytes >> 20));
  EXPECT_LT(megabytes, static_cast<double>(qordb::kLogFoldBytes >> 20) + 2.5);
  EXPECT_NE(notes[0].find("No space left on device"), std::string::npos) << notes[0];
  EXPECT_TRUE(qordb::TakeNotes().empty());
  sqlite3_close(reader);
  std::set<int> records, marks;
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(records.size(), static_cast<size_t>(tag - 1));
}

// A save's step (the copying of its log into the file at its call's end) is made once its commit
// over several databases has let go: another workstation reads every database meanwhile, whole.
TEST_F(QdbServerTest, AReadNeverWaitsForTheCopyingOfAnotherWorkstationsLog) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int hook[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  // Past 1,000 frames of log within five saves of a megabyte: the step holds there.
  const pid_t writer = Workstation(folder, [&] {
    const int own = qordb::Connect();
    qordb::SetFault("StepHold", hook[0], 1);
    for (int tag = 100; tag < 105; ++tag)
      if (int st = BigSave(own, tag, kMegabyte)) return st;
    return 0;
  });
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "no step was held";
  std::set<int> records, marks;
  EXPECT_TRUE(ReadTags(h, &records, &marks)) << CallDetail();
  EXPECT_GT(records.size(), 3u);
  EXPECT_EQ(records, marks);
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(writer), 0);
  close(hook[0]);
  close(hook[1]);
}

// A commit over three databases held once every part's log is on the disk, none shown yet, is
// read around: another workstation's reads of every database, alone and in a read snapshot,
// answer at once (a wait for it would end at the bound, refused) with what stood before it; once
// shown, with the whole of it.
TEST_F(QdbServerTest, AReadTakesItsViewsBesideACommitNoneOfWhosePartsIsShownYet) {
  ASSERT_EQ(BigSave(h, 1, 16), 0);
  int hook[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  const pid_t writer = Workstation(folder, [&] {
    const int own = qordb::Connect();
    qordb::SetFault("ShownHold", hook[0], 1);
    return BigSave(own, 2, 16);
  });
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "no commit was held";
  for (const bool inSnapshot : {false, true}) {
    SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "alone");
    if (inSnapshot) {
      ASSERT_EQ(QdbReadSnapshot(h, 1), 0);
    }
    std::set<int> records, marks;
    EXPECT_TRUE(ReadTags(h, &records, &marks)) << CallDetail();
    if (inSnapshot) {
      ASSERT_EQ(QdbReadSnapshot(h, 0), 0);
    }
    EXPECT_EQ(records, std::set<int>{1});
    EXPECT_EQ(marks, records);
  }
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(writer), 0);
  close(hook[0]);
  close(hook[1]);
  std::set<int> records, marks;
  EXPECT_TRUE(ReadTags(h, &records, &marks)) << CallDetail();
  EXPECT_EQ(records, (std::set<int>{1, 2}));
  EXPECT_EQ(marks, records);
}

// A workstation stopped (a debugger, a suspended machine) while its fold's gate is shut, the read
// its fold waited for ended: another workstation's reads never wait, and its saves wait at the
// gate once, until the gate's deadline, and are done; once the stopped workstation goes on, its
// fold ends with the log folded back and the gate open.
TEST_F(QdbServerTest, AWorkstationStoppedWithItsGateShutCostsTheOthersOneWaitAtMost) {
  constexpr int kBoundMs = 1500;
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  const pid_t writer = Workstation(folder, [&] {
    qordb::SetLogGateWait(kBoundMs);
    return SaveUntilTheGateShuts(folder, qordb::Connect(), hook[0]);
  });
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1);
  ASSERT_EQ(kill(writer, SIGSTOP), 0);
  ASSERT_EQ(qordb::LogGate(kSys), 1) << "the stopped workstation's gate is not shut";
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  for (int i = 0; i < 3; ++i) {
    std::set<int> records, marks;
    ASSERT_TRUE(ReadTags(h, &records, &marks));
  }
  EXPECT_EQ(qordb::GateWaits(), 0) << "a read waited at the gate";
  for (int tag = 10; tag < 14; ++tag) EXPECT_EQ(BigSave(h, tag, 16), 0) << CallDetail();
  EXPECT_LE(qordb::GateWaits(), 1);
  // Every wait at the gate ends by its deadline (the margin is the wait's waking).
  EXPECT_LE(qordb::GateWaitUs(), (kBoundMs + 100) * 1000);
  ASSERT_EQ(kill(writer, SIGCONT), 0);
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(writer), 0) << "its fold did not fold the log back";
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  EXPECT_TRUE(LogFolded(folder, "SYSDB.db"));
  close(hook[0]);
  close(hook[1]);
  close(release);
  std::set<int> records, marks;
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(records.count(13), 1u);
  EXPECT_EQ(records, marks);
}

// A read stopped half-way (its workstation stopped by a debugger): the fold that waits for it
// outlasts its gate, which other workstations' saves wait at once, until its deadline; the fold
// is noted once and not tried behind a gate again while the read stands, the log growing past
// the step where it is tried again; once the read goes on and ends, the log folds back.
TEST_F(QdbServerTest, AReadStoppedHalfWayCostsTheOthersOneWaitAndTheLogFoldsBackOnceItGoesOn) {
  constexpr int kBoundMs = 1000;
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(kill(reader, SIGSTOP), 0);
  int stop[2], told[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(told), 0);
  // Another workstation saving, from the moment the gate shuts until it is told to stop: how
  // often its saves waited at a gate, and how long in all.
  const pid_t other = Workstation(folder, [&] {
    const int own = qordb::Connect();
    const int changes = inotify_init1(0);
    if (changes < 0 || inotify_add_watch(changes, (folder + "/commit.lock").c_str(), IN_MODIFY) < 0) return 2;
    alignas(inotify_event) char events[4096];
    while (qordb::LogGate(kSys) == 0)
      if (read(changes, events, sizeof events) <= 0) return 3;
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char token = 0;
    for (int tag = 200000; read(stop[0], &token, 1) < 0 && errno == EAGAIN; ++tag)
      if (BigSave(own, tag, 16) != 0) return 4;
    const int64_t waited[2] = {qordb::GateWaits(), qordb::GateWaitUs()};
    return write(told[1], waited, sizeof waited) == sizeof waited ? 0 : 5;
  });
  qordb::SetLogGateWait(kBoundMs);
  int tag = 100;
  std::vector<std::string> notes;
  auto outlasted = [&notes] {
    return std::count_if(notes.begin(), notes.end(), [](const std::string& note) {
      return note.find("outlasted its gate") != std::string::npos;
    });
  };
  // The save whose fold outlasts its gate returns by its deadline.
  for (; outlasted() == 0; ++tag) {
    ASSERT_LT(tag, 100 + static_cast<int>(qordb::kLogBoundBytes / kMegabyte)) << "no fold outlasted its gate";
    ASSERT_EQ(FoldedSave(h, tag, kMegabyte), 0) << CallDetail();
    for (std::string& note : qordb::TakeNotes()) notes.push_back(std::move(note));
  }
  // Saves past the next step: the fold tried there is not tried behind a gate, nor noted again.
  const uintmax_t past = LogSize(folder, "SYSDB.db") + qordb::kLogFoldStepBytes + kMegabyte;
  for (; LogSize(folder, "SYSDB.db") < past; ++tag) ASSERT_EQ(FoldedSave(h, tag, kMegabyte), 0) << CallDetail();
  for (std::string& note : qordb::TakeNotes()) notes.push_back(std::move(note));
  EXPECT_EQ(outlasted(), 1);
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  // What the other workstation's saves waited at gates while the read stood stopped. (The fold
  // that folds the log back once it goes on is another, which may shut its gate again.)
  ASSERT_EQ(write(stop[1], "s", 1), 1);
  int64_t waited[2] = {-1, -1};
  ASSERT_EQ(read(told[0], waited, sizeof waited), static_cast<ssize_t>(sizeof waited));
  EXPECT_EQ(Ended(other), 0);
  EXPECT_LE(waited[0], 1) << "the other workstation waited at gates " << waited[0] << " times";
  EXPECT_LE(waited[1], (kBoundMs + 100) * 1000);
  // The read goes on and ends, its moment whole; the next fold folds the log back.
  ASSERT_EQ(kill(reader, SIGCONT), 0);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  for (uintmax_t before = LogSize(folder, "SYSDB.db"), last = tag + qordb::kLogFoldStepBytes / kMegabyte;;) {
    ASSERT_LT(tag, static_cast<int>(last)) << "the log was not folded back";
    ASSERT_EQ(FoldedSave(h, tag++, kMegabyte), 0) << CallDetail();
    const uintmax_t size = LogSize(folder, "SYSDB.db");
    if (size < before) break;
    before = size;
  }
  for (int fd : {stop[0], stop[1], told[0], told[1], release}) close(fd);
}

// A fold of this process held behind its shut gate (SaveUntilTheGateShuts in a thread of its own)
// while another workstation's read holds an older state (HeldRead), from Hold() until Let().
class FoldHeldHere {
 public:
  FoldHeldHere(const std::string& folder, int handle) : folder_(folder), handle_(handle) {}
  ~FoldHeldHere() {
    if (folding_.joinable()) folding_.join();
    for (int fd : {hook_[0], hook_[1], release_})
      if (fd >= 0) close(fd);
  }
  // Whether the fold stands held behind its gate.
  bool Hold() {
    reader_ = HeldRead(folder_, &release_);
    if (reader_ <= 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, hook_) != 0) return false;
    folding_ = std::thread([this] { saved_ = SaveUntilTheGateShuts(folder_, handle_, hook_[0]); });
    char token = 0;
    return read(hook_[1], &token, 1) == 1;
  }
  // Lets the read and the fold go: what the saves answered (0 once the log is folded back), and
  // whether the read stayed whole.
  int Let(bool* readWhole) {
    *readWhole = write(release_, "g", 1) == 1 && write(hook_[1], "g", 1) == 1;
    folding_.join();
    *readWhole = Ended(reader_) == 0 && *readWhole;
    return saved_;
  }

 private:
  std::string folder_;
  int handle_;
  pid_t reader_ = -1;
  int release_ = -1, hook_[2] = {-1, -1};
  std::thread folding_;
  int saved_ = -1;
};

// While a fold waits behind its shut gate for a read of an older state, the folding process's
// other threads go on: their calls, and a fork(), return while the fold is still held there.
TEST_F(QdbServerTest, AFoldWaitingBehindItsGateHoldsNoOtherThreadNorAFork) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  FoldHeldHere fold(folder, h);
  ASSERT_TRUE(fold.Hold());
  // The fold is held behind its shut gate, in the commit's call of the other thread.
  const int other = qordb::Connect();
  std::set<int> records, marks;
  EXPECT_TRUE(ReadTags(other, &records, &marks));
  EXPECT_EQ(qordb::Disconnect(other), 0);
  const pid_t child = fork();
  if (child == 0) _exit(qordb::IsOpen() ? 1 : 0);  // the child holds nothing of its parent's server
  EXPECT_EQ(Ended(child), 0);
  EXPECT_EQ(qordb::LogGate(kSys), 1) << "the fold is no longer held";
  bool readWhole = false;
  EXPECT_EQ(fold.Let(&readWhole), 0) << CallDetail();
  EXPECT_TRUE(readWhole);
}

// A fold of this process made aside while another workstation's read holds an older state
// (HeldRead), held before its first try (the fault hook "AsideHold", writing into aside) and, where
// it shuts its gate, behind it ("FoldHold", writing into behind).
class FoldHeldAside {
 public:
  ~FoldHeldAside() {
    for (int fd : {aside_[0], aside_[1], behind_[0], behind_[1], release_})
      if (fd >= 0) close(fd);
  }
  // Saves of a megabyte on handle until the fold is made aside: whether it holds there. Each
  // save's call has returned by then (a fold made in the call would hold this thread).
  bool Hold(const std::string& folder, int handle) {
    reader_ = HeldRead(folder, &release_);
    if (reader_ <= 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, aside_) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM, 0, behind_) != 0)
      return false;
    qordb::SetFault("FoldHold", behind_[0], 1);
    qordb::SetFault("AsideHold", aside_[0], 1);
    pollfd held{aside_[1], POLLIN, 0};
    char token = 0;
    for (int tag = 100; tag < 100 + static_cast<int>(qordb::kLogBoundBytes / kMegabyte); ++tag) {
      if (BigSave(handle, tag, kMegabyte) != 0) return false;
      if (poll(&held, 1, 0) == 1) return read(aside_[1], &token, 1) == 1;
    }
    return false;
  }
  // Lets the fold go on to its first try.
  bool LetAside() { return write(aside_[1], "g", 1) == 1; }
  // Whether the fold has shut its gate and holds behind it (wait: until it does).
  bool Behind(bool wait) {
    pollfd shut{behind_[1], POLLIN, 0};
    char token = 0;
    return (wait || poll(&shut, 1, 0) == 1) && read(behind_[1], &token, 1) == 1;
  }
  bool LetBehind() { return write(behind_[1], "g", 1) == 1; }
  // Waits until the fold has ended (WaitForFolds) or shut its gate, whichever comes first: whether
  // it ended without shutting it. One that shut it is let go and waited for.
  bool EndsWithoutGate() {
    int ended[2];
    if (pipe(ended) != 0) return false;
    std::thread waiting([&] {
      qordb::WaitForFolds();
      (void)!write(ended[1], "e", 1);
    });
    pollfd either[] = {{ended[0], POLLIN, 0}, {behind_[1], POLLIN, 0}};
    while (poll(either, 2, -1) < 0 && errno == EINTR) {
    }
    const bool shut = (either[1].revents & POLLIN) != 0;
    if (shut) Behind(true) && LetBehind();
    waiting.join();
    close(ended[0]);
    close(ended[1]);
    return !shut;
  }
  // Ends the read: whether it saw its moment whole.
  bool EndRead() { return write(release_, "g", 1) == 1 && Ended(reader_) == 0; }

 private:
  pid_t reader_ = -1;
  int release_ = -1, aside_[2] = {-1, -1}, behind_[2] = {-1, -1};
};

// A database put back while a fold made aside waits behind its gate for another workstation's
// read: once the read ends, the fold writes nothing into the file put back, and the next save is
// refused (10006).
TEST_F(QdbServerTest, AFoldMadeAsideNeverWritesIntoAFilePutBackWhileItWaited) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  const std::string path = folder + "/SYSDB.db", backup = BytesElsewhere(path);
  FoldHeldAside fold;
  ASSERT_TRUE(fold.Hold(folder, h));
  ASSERT_TRUE(fold.LetAside());
  ASSERT_TRUE(fold.Behind(true)) << "the fold did not shut its gate";
  PutBackElsewhere(path, backup);
  ASSERT_TRUE(fold.LetBehind());
  EXPECT_TRUE(fold.EndRead());
  qordb::WaitForFolds();
  EXPECT_EQ(BytesElsewhere(path), backup);
  EXPECT_EQ(BigSave(h, 90, 16), 10006);
  EXPECT_TRUE(NamesOneOf(qordb::ServerFileProblem(), {"SYSDB.db"})) << qordb::ServerFileProblem();
  qordb::CloseServer();
  EXPECT_EQ(Bytes(path), backup);
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  LogsSetAside(folder, true);
}

// A fold made aside waits behind its shut gate for another workstation's read of an older state
// while the save that left it due has returned; another save of this process waits at the gate
// for it, as every workstation's does, holding nothing that the process's other calls or a fork
// need, and is done once the read has ended and the log is folded.
TEST_F(QdbServerTest, AFoldMadeAsideLetsItsSaveReturnAndHoldsTheProcesssNextSaveAtItsGate) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  FoldHeldAside fold;
  ASSERT_TRUE(fold.Hold(folder, h));
  ASSERT_TRUE(fold.LetAside());
  ASSERT_TRUE(fold.Behind(true)) << "the fold did not shut its gate";
  EXPECT_EQ(qordb::LogGate(kSys), 1);
  // Another thread's save waits at the gate until the fold has ended.
  const int other = qordb::Connect();
  std::atomic<int> saved{-1};
  std::thread saving([&] { saved = BigSave(other, 50, 16); });
  while (qordb::GateWaits() == 0 && saved < 0) std::this_thread::yield();
  EXPECT_EQ(saved, -1) << "a save passed the shut gate";
  // Meanwhile this process's other calls, and a fork, go on: the waiting save holds nothing.
  std::set<int> records, marks;
  EXPECT_TRUE(ReadTags(h, &records, &marks));
  const pid_t child = fork();
  if (child == 0) _exit(qordb::IsOpen() ? 1 : 0);
  EXPECT_EQ(Ended(child), 0);
  EXPECT_EQ(qordb::GateWaitUs(), 0) << "they waited for the save's wait at the gate";
  EXPECT_TRUE(fold.EndRead());
  ASSERT_TRUE(fold.LetBehind());
  saving.join();
  qordb::WaitForFolds();
  EXPECT_EQ(saved, 0) << CallDetail();
  EXPECT_EQ(qordb::GateWaits(), 1);
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  // Folded back from past the gate's size, then written by that save, which starts the log over
  // and cuts its file back to kLogFoldBytes.
  EXPECT_LE(LogSize(folder, "SYSDB.db"), static_cast<uintmax_t>(qordb::kLogFoldBytes));
  EXPECT_EQ(qordb::Disconnect(other), 0);
}

// A fold made aside whose older reads end before it tries (held there by the fault hook until
// the read has ended) folds the log back without shutting its gate.
TEST_F(QdbServerTest, AFoldMadeAsideFoldsWithoutItsGateOnceTheOlderReadsHaveEnded) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  FoldHeldAside fold;
  ASSERT_TRUE(fold.Hold(folder, h));
  EXPECT_TRUE(fold.EndRead());
  ASSERT_TRUE(fold.LetAside());
  EXPECT_TRUE(fold.EndsWithoutGate()) << "the fold shut its gate";
  EXPECT_TRUE(LogFolded(folder, "SYSDB.db")) << "the log was not folded back";
  EXPECT_TRUE(qordb::TakeNotes().empty());
  qordb::ClearFaults();
}

// A fold made aside that finds the log started over meanwhile (another workstation folded it) ends
// without shutting its gate, though a read of the newest state keeps it from folding the log
// that has grown again since.
TEST_F(QdbServerTest, AFoldMadeAsideEndsWithoutItsGateWhereAnotherHasStartedTheLogOver) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  FoldHeldAside fold;
  ASSERT_TRUE(fold.Hold(folder, h));
  EXPECT_TRUE(fold.EndRead());
  sqlite3* other = nullptr;
  ASSERT_EQ(OpenAsStation((folder + "/SYSDB.db").c_str(), &other), SQLITE_OK);
  // A handle checkpoints only once it has opened the log (a first read).
  EXPECT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(LogSize(folder, "SYSDB.db"), 0u) << "the log was not started over";
  ASSERT_EQ(BigSave(h, 50, 16), 0) << CallDetail();
  int release = -1;
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_TRUE(fold.LetAside());
  EXPECT_TRUE(fold.EndsWithoutGate()) << "the fold shut its gate";
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  for (auto& n : qordb::TakeNotes()) ADD_FAILURE() << n;
  EXPECT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  close(release);
  qordb::ClearFaults();
}

// A gate opened while the commit lock file is cut short (a tidy-up under the running processes)
// leaves it short: its sign is not written past the file's end, where it would make up a count
// of zeros that reads as settled. The next save writes the file whole again.
TEST_F(QdbServerTest, AGateOpenedOnACommitLockFileCutShortLeavesItShort) {
  const std::string lockFile = folder + "/commit.lock";
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  FoldHeldHere fold(folder, h);
  ASSERT_TRUE(fold.Hold());
  ASSERT_EQ(qordb::LogGate(kSys), 1);
  ASSERT_EQ(truncate(lockFile.c_str(), 4), 0);
  bool readWhole = false;
  EXPECT_EQ(fold.Let(&readWhole), 0) << CallDetail();
  EXPECT_TRUE(readWhole);
  EXPECT_EQ(qordb::LogGate(kSys), 0);
  EXPECT_EQ(std::filesystem::file_size(lockFile), 4u);
  EXPECT_EQ(BigSave(h, 50, 16), 0) << CallDetail();
  EXPECT_EQ(std::filesystem::file_size(lockFile), 4096u);
}

// A raised trigger comes back once another process has started the log over, even where that
// process's saves have grown it again past where this process last saw it before this process
// commits again: the fold is due at kLogFoldBytes again. (The fault hook fails each fold this
// process makes, so that its note tells the log's size as it was tried.)
TEST_F(QdbServerTest, ARaisedTriggerComesBackOnceAnotherProcessStartsTheLogOver) {
  // A read the server does not know of keeps the log from starting over by itself.
  auto hold = [this] {
    sqlite3* reader = nullptr;
    EXPECT_EQ(sqlite3_open((folder + "/SYSDB.db").c_str(), &reader), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr), SQLITE_OK);
    return reader;
  };
  auto notedAt = [] {
    const std::vector<std::string> notes = qordb::TakeNotes();
    double megabytes = -1;
    if (notes.size() != 1 || std::sscanf(notes[0].c_str(), "SYSDB.db: log not folded back at %lf MB", &megabytes) != 1)
      return -1.0;
    return megabytes;
  };
  sqlite3* reader = hold();
  qordb::SetFault("LogFold", 10006, 1);
  int tag = 1;
  for (; LogSize(folder, "SYSDB.db") < static_cast<uintmax_t>(qordb::kLogFoldBytes); ++tag)
    ASSERT_EQ(BigSave(h, tag, kMegabyte), 0);
  ASSERT_GE(notedAt(), static_cast<double>(qordb::kLogFoldBytes >> 20));
  const uintmax_t seen = LogSize(folder, "SYSDB.db");
  sqlite3_close(reader);
  // Another process folds the log back and starts it over, then grows it past what this process
  // saw, a read (here) of the log started over keeping it from starting over by itself.
  int go[2], folded[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(folded), 0);
  const pid_t other = Workstation(folder, [&] {
    const int own = qordb::Connect();
    char token = 0;
    if (BigSave(own, 1000, 16) != 0 || !LogFolded(folder, "SYSDB.db")) return 2;
    if (BigSave(own, 999, 16) != 0 || LogSize(folder, "SYSDB.db") > static_cast<uintmax_t>(qordb::kLogFoldBytes))
      return 5;
    if (write(folded[1], "f", 1) != 1 || read(go[0], &token, 1) != 1) return 3;
    for (int more = 1001; LogSize(folder, "SYSDB.db") <= seen; ++more)
      if (BigSave(own, more, kMegabyte) != 0) return 4;
    return 0;
  });
  char token = 0;
  ASSERT_EQ(read(folded[0], &token, 1), 1);
  reader = hold();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  EXPECT_EQ(Ended(other), 0);
  const uintmax_t grown = LogSize(folder, "SYSDB.db");
  ASSERT_GT(grown, seen);
  qordb::SetFault("LogFold", 10006, 1);
  ASSERT_EQ(BigSave(h, tag, 16), 0);
  EXPECT_GE(notedAt(), static_cast<double>(grown) / kMegabyte - 0.1) << "no fold was due";
  sqlite3_close(reader);
  for (int fd : {go[0], go[1], folded[0], folded[1]}) close(fd);
}

// A read snapshot of another workstation whose view of SYSDB holds frames of its log leaves the
// log at one of its next reads, of whichever file, once every frame is in the file, where the
// view is of the newest state: the log can then start over while the snapshot goes on, and the
// snapshot still reads its own moment, saves made after it unseen. A view older than the
// newest state (a save came after it) keeps the log until the snapshot ends.
TEST_F(QdbServerTest, AReadOfTheNewestStateLeavesTheLogOnceEveryFrameIsInTheFile) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(OpenAsStation((folder + "/SYSDB.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
  auto checkpoint = [raw](int mode, int* log = nullptr, int* copied = nullptr) {
    return sqlite3_wal_checkpoint_v2(raw, "main", mode, log, copied);
  };
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "a save after the view" : "the view of the newest state");
    const int base = older ? 20 : 10;
    for (int tag = base + 1; tag <= base + 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
    int to[2], from[2];
    ASSERT_EQ(pipe(to), 0);
    ASSERT_EQ(pipe(from), 0);
    const pid_t reader = Workstation(folder, [&] {
      const int own = qordb::Connect();
      std::set<int> records, marks;
      char token = 0;
      if (QdbReadSnapshot(own, 1) != 0 || !ReadTags(own, &records, &marks) || write(from[1], "v", 1) != 1) return 2;
      // Reads of the other files, as many as a view on the log takes to look at it at least once.
      auto same = [&] {
        std::set<int> again, marksAgain;
        return ReadTags(own, &again, &marksAgain) && again == records && marksAgain == marks;
      };
      if (read(to[0], &token, 1) != 1) return 3;
      for (int i = 0; i < 64; ++i)
        if (!same()) return 4;
      if (write(from[1], "l", 1) != 1 || read(to[0], &token, 1) != 1) return 5;
      if (!same()) return 6;
      return QdbReadSnapshot(own, 0) == 0 ? 0 : 7;
    });
    ASSERT_GT(reader, 0);
    char token = 0;
    ASSERT_EQ(read(from[0], &token, 1), 1);
    if (older) {
      ASSERT_EQ(BigSave(h, base + 4, 16), 0);
    }
    int log = -1, copied = -1;
    ASSERT_EQ(checkpoint(SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
    EXPECT_EQ(copied == log, !older) << log << " frames, " << copied << " in the file";
    EXPECT_EQ(checkpoint(SQLITE_CHECKPOINT_TRUNCATE), SQLITE_BUSY) << "the read's view held no frame of the log";
    ASSERT_EQ(write(to[1], "g", 1), 1);
    ASSERT_EQ(read(from[0], &token, 1), 1);
    if (older) {
      EXPECT_EQ(checkpoint(SQLITE_CHECKPOINT_TRUNCATE), SQLITE_BUSY) << "a view of an older state left the log";
    } else {
      EXPECT_EQ(checkpoint(SQLITE_CHECKPOINT_TRUNCATE), SQLITE_OK) << "the read still holds frames of the log";
      EXPECT_EQ(LogSize(folder, "SYSDB.db"), 0u);
    }
    ASSERT_EQ(BigSave(h, base + 5, 16), 0);
    ASSERT_EQ(write(to[1], "e", 1), 1);
    EXPECT_EQ(Ended(reader), 0) << "the snapshot did not read its own moment";
    for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
  }
  sqlite3_close(raw);
}

// Journal files that an earlier version left are settled when the server opens: a part-way
// commit is undone, a journal cut short is dropped.
TEST_F(QdbServerTest, AnEarlierVersionsJournalIsSettledOnOpening) {
  qordb::CloseServer();
  // SYSDB committed its part of commit 77 (a file blob); QDBTEST never did.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((folder + "/SYSDB.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::string changeset;
  {
    qordb::ChangeRecorder recorder(db);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    recorder.Start();
    for (const char* sql : {"INSERT INTO _qdb_fileblob (type, data) VALUES (1, x'4d000000')",
                            "INSERT INTO _qdb_commit (txn) VALUES (77)"})
      ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(recorder.Changeset(&changeset));
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close_v2(db);
  std::string path;
  ASSERT_TRUE(qordb::WriteJournal(folder, 77, {{kSys, changeset}, {kDb, ""}}, &path));
  std::ofstream(folder + "/commit-5.journal") << "QDBJ";
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  h = qordb::Connect();
  EXPECT_TRUE(qordb::ListJournals(folder, true).empty());
  int len = 0;
  void* block = nullptr;
  EXPECT_EQ(QdbFindData(h, &len, &block, 16, 1, kSys, 1), 10002);
  QdbFreePtr(block);
}

// A commit over several databases that names a database file the folder no longer holds
// cannot be settled: opening refuses with the code of a missing part and names the file,
// and the files still there keep the save.
TEST_F(QdbServerTest, OpeningAFolderMissingAFileACommitNamesRefusesAndNamesIt) {
  const struct {
    const char* name;
    std::function<void()> leave;  // what the folder is left with, the server closed
    const char* named;
  } cases[] = {
      {"the undo records of a whole save", [&] { std::filesystem::remove(folder + "/QDBTEST2.db"); },
       "database file QDBTEST2.db is missing"},
      {"an earlier version's journal",
       [&] {
         std::string path;
         ASSERT_TRUE(qordb::WriteJournal(folder, 78, {{kSys, ""}, {97, ""}}, &path));
       },
       "the file of database 97 is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(qordb::OpenServer(folder), 0);
    for (const char* text : {SYSDB::kSchemaText, QDBTEST::kSchemaText, QDBTEST2::kSchemaText})
      ASSERT_EQ(qordb::CreateDatabase(text), 0);
    h = qordb::Connect();
    int blob = 0;
    ASSERT_EQ(Save(1, false, &blob), 0);
    qordb::CloseServer();
    c.leave();
    std::string error;
    EXPECT_EQ(qordb::OpenServer(folder, &error), 10070);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_FALSE(qordb::IsOpen());
    // The journal goes once settled: opening without it finds the save whole.
    for (const std::string& journal : qordb::ListJournals(folder, true)) std::filesystem::remove(journal);
    if (std::filesystem::exists(folder + "/QDBTEST2.db")) {
      ASSERT_EQ(qordb::OpenServer(folder), 0);
      h = qordb::Connect();
      EXPECT_EQ(Seen(1, blob), "record mark blob");
    }
  }
}

// A station's file made before its definition gained keys: a movement table whose date and note
// were plain fields.
constexpr const char* kWithoutKeys =
    "database GROWN 95\n"
    "record Moves\n"
    "  M_ID c 24 unique\n"
    "  M_DAY l 4\n"
    "  M_NOTE c 8\n"
    "counter GROWN_ID\n";
// The same with a compound key on the date and the note made a key.
constexpr const char* kWithKeys =
    "database GROWN 95\n"
    "record Moves\n"
    "  M_ID c 24 unique\n"
    "  M_DAY l 4\n"
    "  M_NOTE c 8 index\n"
    "  key M_DAY_KEY M_DAY\n"
    "counter GROWN_ID\n"
    "counter GROWN_OTHER 7\n";
constexpr int kGrown = 95, kMoves = 10000, kNoteKey = 2, kDayKey = 3;

#pragma pack(push, 1)
struct MoveRow {
  char id[24];
  int32_t day;
  char note[8];
};
#pragma pack(pop)

class QdbAddedKeyTest : public QdbServerTest {
 protected:
  // Rows in this order: days 3, 1, 2, 3, 2; notes "b" and "a" in turn.
  void SetUp() override {
    QdbServerTest::SetUp();
    ASSERT_EQ(qordb::CreateDatabase(kWithoutKeys), 0);
    int n = 0;
    for (int day : {3, 1, 2, 3, 2}) ASSERT_EQ(Put(day, n++ % 2 ? "a" : "b"), 0);
    Reopen();
  }
  int Put(int day, const char* note) {
    MoveRow m{};
    std::snprintf(m.id, sizeof m.id, "M%d", ++puts_);
    m.day = day;
    std::snprintf(m.note, sizeof m.note, "%s", note);
    void* p = &m;
    return QdbNewRec(h, kGrown, kMoves, sizeof m, &p);
  }
  // "id/day/note" of every row of a list.
  static std::string Rows(void* list, int len) {
    std::string out;
    for (int at = 0; at + static_cast<int>(sizeof(MoveRow)) <= len; at += sizeof(MoveRow)) {
      const auto* m = reinterpret_cast<const MoveRow*>(static_cast<char*>(list) + at);
      out += std::string(out.empty() ? "" : " ") + m->id + "/" + std::to_string(m->day) + "/" + m->note;
    }
    QdbFreePtr(list);
    return out;
  }
  std::string All() {
    int len = 0;
    void* list = nullptr;
    const int st = QdbGetAllRec(h, kGrown, kMoves, &len, &list);
    return st ? std::to_string(st) : Rows(list, len);
  }
  // The rows of days low..high by the date key, or the status.
  std::string Days(int low, int high) {
    MoveRow a{}, b{};
    a.day = low;
    b.day = high;
    int len = sizeof a;
    void* list = nullptr;
    const int st = QdbFindBetween(h, kGrown, kMoves, &a, &b, &list, kDayKey, &len);
    return st ? std::to_string(st) : Rows(list, len);
  }
  std::string Notes(const char* note) {
    MoveRow m{};
    std::snprintf(m.note, sizeof m.note, "%s", note);
    void* key = &m;
    int len = sizeof m;
    void* list = nullptr;
    const int st = QdbFindList(h, &len, &key, &list, kGrown, kMoves, kNoteKey);
    return st ? std::to_string(st) : Rows(list, len);
  }
  int puts_ = 0;
};

TEST_F(QdbAddedKeyTest, KeysADefinitionAddsAreBuiltFromTheStoredRows) {
  const std::string before = All();
  ASSERT_EQ(before, "M1/3/b M2/1/a M3/2/b M4/3/a M5/2/b");
  EXPECT_EQ(QdbDefineKey(h, kGrown, kMoves, kDayKey), 10013);
  EXPECT_EQ(Days(2, 3), "10013");

  std::string error;
  ASSERT_EQ(qordb::CreateDatabase(kWithKeys, &error), 0) << error;
  EXPECT_EQ(Days(2, 3), "M3/2/b M5/2/b M1/3/b M4/3/a");
  EXPECT_EQ(Notes("a"), "M2/1/a M4/3/a");
  EXPECT_EQ(All(), before);
  int counter = 0;
  EXPECT_EQ(QdbGetNextId(h, "GROWN_OTHER", &counter), 0);
  EXPECT_EQ(counter, 7);
  // Rows written after it are in the keys; the file keeps its new definition.
  ASSERT_EQ(Put(2, "a"), 0);
  Reopen();
  EXPECT_EQ(qordb::CreateDatabase(kWithKeys), 0);
  EXPECT_EQ(Days(2, 2), "M3/2/b M5/2/b M6/2/a");
  EXPECT_EQ(Notes("a"), "M2/1/a M4/3/a M6/2/a");
  ASSERT_EQ(QdbDefineKey(h, kGrown, kMoves, kDayKey), 0);
  MoveRow m{};
  void* p = &m;
  ASSERT_EQ(QdbLastRec(h, kGrown, kMoves, sizeof m, &p), 0);
  EXPECT_EQ(Rows(p, sizeof m), "M4/3/a");
}

// Another process on the folder built the keys after this one read the file: the file is
// taken as it is.
TEST_F(QdbAddedKeyTest, KeysAnotherProcessBuiltAreTakenAsTheyAre) {
  const std::string other = folder + "_other";
  qordb::CloseServer();
  std::filesystem::remove_all(other);
  std::filesystem::copy(folder, other);
  ASSERT_EQ(qordb::OpenServer(other), 0);
  ASSERT_EQ(qordb::CreateDatabase(kWithKeys), 0);
  qordb::CloseServer();
  Reopen();  // the definition without the keys is read here
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(folder + "/GROWN.db" + suffix);
  std::filesystem::copy_file(other + "/GROWN.db", folder + "/GROWN.db");
  qordb::AdoptMade(folder + "/GROWN.db");  // as the process that moves a file it made in place does
  std::filesystem::remove_all(other);
  std::string error;
  ASSERT_EQ(qordb::CreateDatabase(kWithKeys, &error), 0) << error;
  EXPECT_EQ(Days(2, 2), "M3/2/b M5/2/b");
  ASSERT_EQ(Put(2, "a"), 0);
  EXPECT_EQ(Notes("a"), "M2/1/a M4/3/a M6/2/a");
}

TEST_F(QdbAddedKeyTest, AFailedAdditionLeavesTheFileAsItWas) {
  const std::string before = All();
  std::string unique = kWithKeys;
  unique.replace(unique.find("c 8 index"), 9, "c 8 unique");
  std::string longer = kWithoutKeys;
  longer.replace(longer.find("M_NOTE c 8"), 10, "M_NOTE c 9");
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> cause;
    int status;
  };
  const Case cases[] = {
      {"the commit fails", kWithKeys, [] { qordb::SetFault("Convert.95", 10006, 1); }, 10006},
      {"the rows repeat a unique key's value", unique, [] {}, 10005},
      {"a transaction is open", kWithKeys, [this] { ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0); }, 10023},
      {"a field changed", longer, [] {}, 10070},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.cause();
    std::string error;
    EXPECT_EQ(qordb::CreateDatabase(c.text, &error), c.status);
    EXPECT_FALSE(error.empty());
    QdbEndTransaction(h, 0);
    Reopen();
    EXPECT_EQ(All(), before);
    EXPECT_EQ(Days(1, 3), "10013");
    EXPECT_EQ(Notes("a"), "10013");
    EXPECT_EQ(qordb::CreateDatabase(kWithoutKeys), 0);
  }
  int counter = 0;
  EXPECT_NE(QdbGetNextId(h, "GROWN_OTHER", &counter), 0);
  ASSERT_EQ(qordb::CreateDatabase(kWithKeys), 0);
  EXPECT_EQ(Days(1, 1), "M2/1/a");
}

// Every file of a folder with its bytes, but the journals and shared memory SQLite keeps
// beside an open database.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.ends_with("-wal") || name.ends_with("-shm")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A file of an earlier layout: cars with their power an integer and a note of 4 bytes.
constexpr const char* kCarsEarlier =
    "database LAYOUT 96\n"
    "record Cars\n  C_ID c 8 unique\n  C_POWER l 4\n  C_NOTE c 4\n";
// Today's: the power a text after the note, which grew over the power's place, and a mass
// after it; a key on the power; the owners and a counter added.
constexpr const char* kCarsToday =
    "database LAYOUT 96\n"
    "record Cars size 32\n  C_ID c 8 unique\n  C_NOTE c 8 @8\n  C_POWER c 12 @16 index\n  C_MASS l 4 @28\n"
    "  convert 16 C_POWER l 4 @8 text\n  convert 16 C_NOTE c 4 @12 keep\n"
    "record Owners\n  O_ID c 8 unique\n"
    "counter LAYOUT_ID 5\n";
constexpr int kLayout = 96, kCars = 10000, kOwners = 10001, kCarId = 0, kPowerKey = 2;

#pragma pack(push, 1)
struct CarEarlier {
  char id[8];
  int32_t power;
  char note[4];
};
struct CarToday {
  char id[8];
  char note[8];
  char power[12];
  int32_t mass;
};
#pragma pack(pop)

class QdbLayoutTest : public QdbAddedKeyTest {
 protected:
  // Cars A (75, "ab"), B (0, "cd"), C (-3), E (0) and D (1), which is deleted: the numbering
  // went on to 5; with the movements of GROWN before their keys.
  void SetUp() override {
    QdbAddedKeyTest::SetUp();
    ASSERT_EQ(qordb::CreateDatabase(kCarsEarlier), 0);
    for (auto [id, power, note] :
         {std::tuple{"A", 75, "ab"}, {"B", 0, "cd"}, {"C", -3, ""}, {"E", 0, ""}, {"D", 1, "x"}}) {
      CarEarlier car{};
      std::snprintf(car.id, sizeof car.id, "%s", id);
      car.power = power;
      std::memcpy(car.note, note, std::strlen(note));
      void* p = &car;
      ASSERT_EQ(QdbNewRec(h, kLayout, kCars, sizeof car, &p), 0);
      if (*id == 'D') {
        ASSERT_EQ(QdbDelRec(h, kLayout, kCars, sizeof car, &p), 0);
      }
    }
    Reopen();
  }
  // "id:note bytes:power:mass" of every car, in insertion order.
  std::string Cars() {
    int len = 0;
    void* list = nullptr;
    if (int st = QdbGetAllRec(h, kLayout, kCars, &len, &list)) return std::to_string(st);
    std::string out;
    for (int at = 0; at + static_cast<int>(sizeof(CarToday)) <= len; at += sizeof(CarToday)) {
      const auto* car = reinterpret_cast<const CarToday*>(static_cast<char*>(list) + at);
      std::string note;
      for (char c : car->note) note += c ? c : '.';
      out += std::string(out.empty() ? "" : " ") + car->id + ":" + note + ":" + car->power + ":" +
             std::to_string(car->mass);
    }
    QdbFreePtr(list);
    return out;
  }
  // The insertion number of the car of that id.
  int Order(const char* id) {
    CarToday car{};
    std::snprintf(car.id, sizeof car.id, "%s", id);
    void* p = &car;
    int order = -1;
    EXPECT_EQ(QdbDefineKey(h, kLayout, kCars, kCarId), 0);
    EXPECT_EQ(QdbFindRec(h, kLayout, kCars, sizeof car, &p), 0);
    EXPECT_EQ(QdbGetRecOrder(h, kLayout, kCars, &order), 0);
    return order;
  }
};

TEST_F(QdbLayoutTest, RowsOfAnEarlierLayoutComeAcrossWithTheirIdsAndNumbering) {
  std::string error;
  ASSERT_EQ(qordb::CreateDatabase(kCarsToday, &error), 0) << error;
  EXPECT_EQ(Cars(), "A:....ab..:75:0 B:....cd..::0 C:........:-3:0 E:........::0");
  EXPECT_EQ(Order("C"), 3);
  EXPECT_EQ(Order("E"), 4);
  // The new key finds them; a new car is numbered after the deleted one.
  CarToday car{};
  std::snprintf(car.power, sizeof car.power, "%s", "75");
  void* key = &car;
  int len = sizeof car;
  void* list = nullptr;
  ASSERT_EQ(QdbFindList(h, &len, &key, &list, kLayout, kCars, kPowerKey), 0);
  EXPECT_EQ(len, static_cast<int>(sizeof car));
  EXPECT_STREQ(static_cast<CarToday*>(list)->id, "A");
  QdbFreePtr(list);
  std::snprintf(car.id, sizeof car.id, "%s", "F");
  void* p = &car;
  ASSERT_EQ(QdbNewRec(h, kLayout, kCars, sizeof car, &p), 0);
  EXPECT_EQ(Order("F"), 6);
  char owner[8] = "O1";
  p = owner;
  EXPECT_EQ(QdbNewRec(h, kLayout, kOwners, sizeof owner, &p), 0);
  int counter = 0;
  EXPECT_EQ(QdbGetNextId(h, "LAYOUT_ID", &counter), 0);
  EXPECT_EQ(counter, 5);
  // Opened again, the file is today's: nothing more is written.
  Reopen();
  const auto before = FolderFiles(folder);
  ASSERT_EQ(qordb::CreateDatabase(kCarsToday, &error), 0) << error;
  EXPECT_EQ(FolderFiles(folder), before);
  qordb::CloseServer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/LAYOUT.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Two files brought up to date together: whatever fails, on the first or the second, every
// file stays as it was, byte for byte, no copy is left, and the reason names the database.
TEST_F(QdbLayoutTest, AFailedUpdateLeavesEveryFileAsItWas) {
  auto with = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string unique = with(kCarsToday, "c 12 @16 index", "c 12 @16 unique");
  const std::string narrow = with(with(kCarsToday, "size 32", "size 22"), "C_POWER c 12 @16 index\n  C_MASS l 4 @28",
                                  "C_POWER c 2 @16 index\n  C_MASS l 4 @18");
  sqlite3* other = nullptr;
  struct Case {
    const char* name;
    std::string cars;
    std::function<void()> cause;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"the first fails", kCarsToday, [] { qordb::SetFault("Convert.95", 10006, 1); }, 10006,
       "database GROWN cannot be brought up to date: fault"},
      {"the second fails", kCarsToday, [] { qordb::SetFault("Convert.96", 10006, 1); }, 10006,
       "database LAYOUT cannot be brought up to date: fault"},
      {"the rows repeat a unique key's value", unique, [] {}, 10005,
       "database LAYOUT cannot be brought up to date: record Cars: UNIQUE constraint failed: r0.k2"},
      {"a value does not fit", narrow, [] {}, 10009,
       "database LAYOUT cannot be brought up to date: record Cars: the value 75 of field C_POWER does not fit its 1 "
       "characters"},
      {"another process has a file open", kCarsToday,
       [&] {
         ASSERT_EQ(sqlite3_open((folder + "/LAYOUT.db").c_str(), &other), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM r0", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       10009, "database LAYOUT cannot be brought up to date: another process has it open"},
      {"a transaction is open", kCarsToday, [this] { ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0); }, 10023,
       "the databases cannot be brought up to date: a transaction is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = FolderFiles(folder);
    const std::string cars = Cars();
    c.cause();
    std::string error;
    EXPECT_EQ(qordb::CreateDatabases({kWithKeys, c.cars}, &error), c.status);
    EXPECT_EQ(error, c.error);
    QdbEndTransaction(h, 0);
    sqlite3_close(other);
    other = nullptr;
    EXPECT_EQ(FolderFiles(folder), before);
    Reopen();
    EXPECT_EQ(FolderFiles(folder), before);
    EXPECT_EQ(Cars(), cars);
    EXPECT_EQ(Days(1, 3), "10013");
  }
  std::string error;
  ASSERT_EQ(qordb::CreateDatabases({kWithKeys, kCarsToday}, &error), 0) << error;
  EXPECT_EQ(Days(1, 1), "M2/1/a");
  EXPECT_EQ(Cars(), "A:....ab..:75:0 B:....cd..::0 C:........:-3:0 E:........::0");
}

// A difference no conversion carries is refused before anything is written.
TEST_F(QdbLayoutTest, ADifferenceWithoutAConversionIsRefused) {
  std::string without = kCarsToday;
  without.erase(without.find("  convert 16 C_POWER"), std::strlen("  convert 16 C_POWER l 4 @8 text\n"));
  const auto before = FolderFiles(folder);
  std::string error;
  EXPECT_EQ(qordb::CreateDatabases({kWithKeys, without}, &error), 10070);
  EXPECT_EQ(error,
            "database LAYOUT exists with another definition: field C_POWER of record Cars (l 4 @8) is c 12 @16 today and "
            "no conversion carries it");
  EXPECT_EQ(FolderFiles(folder), before);
  EXPECT_EQ(Days(1, 3), "10013");
}

// A file the server cannot take is refused at opening and stays as it was: an empty one stays
// empty.
TEST_F(QdbServerTest, AFileThatCannotBeOpenedIsRefusedAndLeftAsItWas) {
  const struct {
    const char* content;
    int status;
    const char* error;
  } cases[] = {
      {"", 10065, "database file BAD.db: it is empty or no database of the server"},
      {"not a database at all, but long enough to be read as one's header ..........................", 10065,
       "database file BAD.db: it is empty or no database of the server"},
  };
  qordb::CloseServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::ofstream(folder + "/BAD.db", std::ios::binary) << c.content;
    const auto before = FolderFiles(folder);
    std::string error;
    EXPECT_EQ(qordb::OpenServer(folder, &error), c.status);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(qordb::IsOpen());
    EXPECT_EQ(FolderFiles(folder), before);
  }
  // A definition the server cannot read.
  std::filesystem::remove(folder + "/BAD.db");
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  ASSERT_EQ(qordb::CreateDatabase(kCarsEarlier), 0);
  qordb::CloseServer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/LAYOUT.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE _qdb_schema SET text = 'record X'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const auto before = FolderFiles(folder);
  std::string error;
  EXPECT_EQ(qordb::OpenServer(folder, &error), 10070);
  EXPECT_EQ(error, "database file LAYOUT.db: its definition cannot be read: line 1: the database line must come first");
  EXPECT_EQ(FolderFiles(folder), before);
  std::filesystem::remove(folder + "/LAYOUT.db");
  ASSERT_EQ(qordb::OpenServer(folder), 0);
}

// A workstation that forks a child (without exec) and then ends while it holds a record lock
// (as a save waiting for its host does) and the commit lock (its commit over several databases
// cut off part-way): both end with it, however long the child lives. The next process opens the
// station at once, settles the commit and takes the lock.
TEST_F(QdbServerTest, AForkedChildHoldsNoneOfItsParentsLocksOnceTheParentEnded) {
  qordb::CloseServer();
  int report[2], hold[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(nullptr);
  const pid_t workstation = fork();
  ASSERT_GE(workstation, 0);
  if (workstation == 0) {
    close(report[0]);
    close(hold[1]);
    if (qordb::OpenServer(folder) != 0) _exit(1);
    const int own = qordb::Connect();
    if (QdbLockRecord(own, kDb, kT, 7) != 0) _exit(2);
    const pid_t child = fork();
    if (child == 0) {  // lives until the test lets it go
      // Told once its fork has returned here: what a fork leaves a child is done by then.
      const pid_t self = getpid();
      if (write(report[1], &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(3);
      char c = 0;
      (void)!read(hold[0], &c, 1);
      _exit(0);
    }
    if (child < 0) _exit(3);
    qordb::SetFault("CommitInterrupt", 1, 1);
    NumberedMark(own, 2);  // ends the process after the first database committed
    _exit(4);
  }
  close(report[1]);
  close(hold[0]);
  pid_t child = -1;
  ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(workstation, &status, 0), workstation);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 9) << "cut off with the commit lock held";
  EXPECT_EQ(kill(child, 0), 0) << "the child lives on";
  std::string error;
  EXPECT_EQ(qordb::OpenServer(folder, &error), 0) << error;
  h = qordb::Connect();
  int held = -1;
  EXPECT_EQ(QdbLockHeld(h, kDb, kT, 7, &held), 0);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(QdbLockRecord(h, kDb, kT, 7), 0);
  EXPECT_EQ(MarkKinds(h).count(2), 0u);
  EXPECT_TRUE(qordb::UnsettledCommits(folder).empty());
  EXPECT_EQ(NumberedMark(h, 3), 0);
  close(hold[1]);  // the child ends
}

// A child forked while another thread of its parent is inside a call of the server (its save's
// commit): the fork waits for that call, and the child finds its parent's server closed: every
// entry point answers 10015 at once; closed and opened again, the server is the child's own and
// shows the save whole.
TEST_F(QdbServerTest, AForkedChildFindsItsParentsServerClosedAndMayOpenItsOwn) {
  // The save stays inside its call until the fork has begun: a preparation of the fork's,
  // registered after the server's and so run before it, tells it so.
  static std::atomic<bool> forking{false};
  static const bool told = pthread_atfork([] {
    forking = true;
    forking.notify_all();
  }, nullptr, nullptr) == 0;
  ASSERT_TRUE(told);
  forking = false;
  std::atomic<bool> inside{false};
  qordb::SetFileWriteHook([&inside](const char* what) {
    if (std::strcmp(what, "write") == 0 && !inside.exchange(true)) {
      inside.notify_all();
      forking.wait(false);
    }
  });
  int saved = -1;
  std::atomic<bool> forked{false};
  std::thread saver([&] {
    saved = Save(500);
    // Ends only after the fork: at the fork the thread holds nothing but what its call held.
    forked.wait(false);
  });
  inside.wait(false);
  std::fflush(nullptr);
  const pid_t pid = fork();
  forked = true;
  forked.notify_all();
  if (pid == 0) {
    alarm(120);  // a child that hangs fails the test
    K k = Tagged(500);
    void* p = &k;
    int number = 0;
    if (QdbFindRec(h, kDb, kT, sizeof k, &p) != 10015 || QdbLockRecord(h, kDb, kT, 9) != 10015 ||
        QdbBeginTransaction(h, "", 0, nullptr) != 10015 || QdbEndTransaction(h, 1) != 10015 ||
        QdbGetNextId(h, "TEST_NEXTID", &number) != 10015)
      _exit(1);
    if (qordb::Connect() != 0 || qordb::IsOpen() || !qordb::DataFolder().empty() || qordb::Disconnect(h) != 10015)
      _exit(2);
    qordb::CloseServer();
    if (qordb::OpenServer(folder) != 0) _exit(3);
    h = qordb::Connect();
    _exit(Seen(500) == "record mark" && QdbLockRecord(h, kDb, kT, 9) == 0 ? 0 : 4);
  }
  saver.join();
  qordb::SetFileWriteHook(nullptr);
  EXPECT_EQ(saved, 0);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Seen(500), "record mark");
}

// A child forked while its parent holds a transaction never ends it or writes into its files
// (a rollback there would write into the index the parent's transaction uses), and opens no
// server of its own; the parent's transaction commits whole.
TEST_F(QdbServerTest, AChildForkedUnderATransactionWritesNothingAndOpensNoServer) {
  ASSERT_EQ(QdbBeginTransaction(h, "", 0, nullptr), 0);
  ASSERT_EQ(New(Tagged(600)), 0);
  ASSERT_EQ(Mark(600), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (QdbEndTransaction(h, 0) != 10015 || qordb::TransactionHolder() != 0) _exit(1);
    qordb::CloseServer();
    std::string why;
    if (qordb::OpenServer(folder, &why) != 10006) _exit(2);
    _exit(why == "this process was forked while the server held a transaction: it opens the server no more" ? 0 : 3);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(qordb::TransactionHolder(), h);
  ASSERT_EQ(QdbEndTransaction(h, 1), 0);
  EXPECT_EQ(Seen(600), "record mark");
  Reopen();
  EXPECT_EQ(Seen(600), "record mark");
}

// A relative data folder names the folder it named when the server opened: the process changes
// into it (as a host does to run the module) and every database is where it was, nothing is
// made below it.
TEST_F(QdbServerTest, ARelativeDataFolderStaysTheFolderItNamedAtTheOpening) {
  qordb::CloseServer();
  std::fflush(nullptr);
  const pid_t pid = fork();  // the current folder is the process's own
  if (pid == 0) {
    const std::filesystem::path base = std::filesystem::path(folder) / "base";
    std::filesystem::create_directories(base);
    if (chdir(base.c_str()) != 0) _exit(1);
    if (qordb::OpenServer("st") != 0 || qordb::CreateDatabase(SYSDB::kSchemaText) != 0 ||
        qordb::CreateDatabase(QDBTEST::kSchemaText) != 0 || qordb::CreateDatabase(QDBTEST2::kSchemaText) != 0)
      _exit(2);
    if (qordb::DataFolder() != std::filesystem::canonical(base / "st").string()) _exit(3);
    if (chdir("st") != 0) _exit(4);
    h = qordb::Connect();
    if (Save(700) != 0 || Seen(700) != "record mark") _exit(5);
    _exit(std::filesystem::exists("st") ? 6 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What cannot be made on a full disk is told with the system's reason, and a failed open
// removes the folders it made: a folder on a full file system (its commit lock file cannot be
// made), a database on one.
TEST_F(QdbServerTest, AFullDiskIsToldWithTheSystemsReasonAndAFailedOpenLeavesNoFolder) {
  const auto [pid, fd] = Child([&](int out) {
    std::string report;
    const std::string disk = folder + "/disk";
    if (!MountSmallDisk(disk)) {
      report = "skip";
    } else {
      std::string error;
      LeaveFree(disk, 0);
      const int opened = qordb::OpenServer(disk + "/new/station", &error);
      if (opened != 10006 || error != "commit.lock cannot be made: No space left on device; free room on the disk (or in "
                                      "the user's quota) and open it again")
        report += "open: " + std::to_string(opened) + " " + error + "\n";
      if (std::filesystem::exists(disk + "/new")) report += "the folders made stay\n";
      LeaveFree(disk, 16 << 20);
      if (qordb::OpenServer(disk + "/station", &error) != 0) report += "open with room: " + error + "\n";
      LeaveFree(disk, 0);
      const int created = qordb::CreateDatabase(SYSDB::kSchemaText, &error);
      if (created != 10006 || error.find("database SYSDB cannot be created in " + disk + "/station: ") != 0 ||
          !error.ends_with("No space left on device"))
        report += "create: " + std::to_string(created) + " " + error + "\n";
      qordb::CloseServer();
      LeaveFree(disk, 16 << 20);
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(disk + "/station"))
        if (entry.path().filename() != "commit.lock") left.push_back(entry.path().filename().string());
      if (!left.empty()) report += "left: " + left.front() + "\n";
    }
    (void)!write(out, report.data(), report.size());
  });
  ExpectNothingReportedOnDisk(pid, fd);
}

// A station opened on a full disk is refused with the file and the system's own reason, never
// SQLite's "disk I/O error", and leaves no file of the opening behind; with room again it opens
// with its work. Rows: the disk full for the server's files, for the databases' journals.
TEST_F(QdbServerTest, OpeningOnAFullDiskIsToldNoSpaceAndMakesNothing) {
  const auto [pid, fd] = Child([&](int out) {
    std::string report;
    const std::string disk = folder + "/disk", station = disk + "/station";
    if (!MountSmallDisk(disk)) {
      report = "skip";
    } else {
      if (qordb::OpenServer(station) != 0 || qordb::CreateDatabase(SYSDB::kSchemaText) != 0 ||
          qordb::CreateDatabase(QDBTEST::kSchemaText) != 0 || qordb::CreateDatabase(QDBTEST2::kSchemaText) != 0 ||
          (h = qordb::Connect(), Save(900)) != 0)
        report += "no station made\n";
      qordb::CloseServer();
      for (const bool serverFiles : {true, false}) {
        if (serverFiles) std::filesystem::remove(station + "/commit.lock");
        const std::set<std::string> before = [&] {
          std::set<std::string> names;
          for (const auto& entry : std::filesystem::directory_iterator(station)) names.insert(entry.path().filename());
          return names;
        }();
        LeaveFree(disk, 0);
        std::string error;
        const int opened = qordb::OpenServer(station, &error);
        const std::string file = serverFiles ? "commit.lock cannot be made: " : "database file ";
        if (opened != 10006 || error.rfind(file, 0) != 0 ||
            error.find("No space left on device; free room on the disk") == std::string::npos)
          report += "open: " + std::to_string(opened) + " " + error + "\n";
        std::set<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(station)) after.insert(entry.path().filename());
        if (after != before) report += "the opening left files: " + std::to_string(after.size()) + "\n";
        LeaveFree(disk, 16 << 20);
        h = 0;
        if (qordb::OpenServer(station, &error) != 0) report += "open with room: " + error + "\n";
        else if ((h = qordb::Connect(), Seen(900)) != "record mark") report += "the work is not there\n";
        qordb::CloseServer();
      }
    }
    (void)!write(out, report.data(), report.size());
  });
  ExpectNothingReportedOnDisk(pid, fd);
}

// The server's files are made as the process's umask says: the workstations of a group whose
// umask lets the group write share the folder.
TEST_F(QdbServerTest, TheServersFilesAreMadeAsTheUmaskSays) {
  qordb::CloseServer();
  std::filesystem::remove_all(folder);
  std::fflush(nullptr);
  const pid_t pid = fork();  // the umask is the process's own
  if (pid == 0) {
    umask(002);
    if (qordb::OpenServer(folder) != 0 || qordb::CreateDatabase(SYSDB::kSchemaText) != 0 ||
        qordb::CreateDatabase(QDBTEST::kSchemaText) != 0)
      _exit(1);
    h = qordb::Connect();
    if (New(Tagged(800)) != 0 || QdbLockRecord(h, kDb, kT, 800) != 0) _exit(2);
    std::string wrong;
    for (const char* name : {"", "/commit.lock", "/locks", "/SYSDB.db", "/QDBTEST.db", "/QDBTEST.db-wal",
                             "/QDBTEST.db-shm"}) {
      struct stat st {};
      const mode_t expected = std::strlen(name) == 0 ? 0775 : 0664;
      if (stat((folder + name).c_str(), &st) != 0 || (st.st_mode & 07777) != expected) wrong += name;
    }
    _exit(wrong.empty() ? 0 : 3);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Another workstation's fold standing behind database number's gate, as this test makes it: the
// gate's lock taken on a description of the commit lock file of its own, and the gate's sign
// written shut until ms from now on this process's clock, as a fold writes them (the commit lock
// file's gate signs from byte 8, their locks from byte 128, one per database number modulo 64).
// Let go as it ends.
class GateHeldHere {
 public:
  GateHeldHere(const std::string& folder, int number, int ms) : gate_(number % 64) {
    fd_ = open((folder + "/commit.lock").c_str(), O_RDWR | O_CLOEXEC);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t until = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000 + uint64_t(ms);
    const uint64_t word = (until << 26) | (uint64_t{1} << 2) | 2;
    held_ = fd_ >= 0 && Lock(F_WRLCK) && pwrite(fd_, &word, sizeof word, 8 + 8 * gate_) == sizeof word;
  }
  ~GateHeldHere() {
    const uint64_t open = 0;
    if (held_) (void)!pwrite(fd_, &open, sizeof open, 8 + 8 * gate_);
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return held_; }
  // Whether the lock of database number's gate can be taken (and is let go again) on this
  // description: nobody else holds it.
  bool Free(int number) {
    const int was = gate_;
    gate_ = number % 64;
    const bool free = Lock(F_WRLCK) && Lock(F_UNLCK);
    gate_ = was;
    return free;
  }

 private:
  bool Lock(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 128 + gate_;
    fl.l_len = 1;
    return fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  int gate_;
  int fd_ = -1;
  bool held_ = false;
};

// The descriptors of this process that name the file called name.
int DescriptorsOf(const char* name) {
  int found = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    found += std::filesystem::read_symlink(entry.path(), error).filename() == name;
  return found;
}

// A workstation forks a child (without exec) while one of its saves waits at another
// workstation's gate, its own fold held behind its own gate: the child holds no descriptor of
// the commit lock file, and once the workstation is killed inside its fold, nobody holds that
// gate's lock while the child lives.
TEST_F(QdbServerTest, AChildForkedWhileASaveWaitsAtAGateHoldsNoDescriptorOfTheServers) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2], go[2], told[2], live[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  for (int* p : {go, told, live}) ASSERT_EQ(pipe(p), 0);
  const pid_t workstation = Workstation(folder, [&] {
    for (int fd : {hook[1], go[1], told[0], live[1]}) close(fd);
    qordb::SetLogGateWait(1);  // its fold's gate is past its deadline at once: its saves pass it
    const int own = qordb::Connect(), other = qordb::Connect();
    std::thread([&] { SaveUntilTheGateShuts(folder, own, hook[0]); }).detach();
    char token = 0;
    if (read(go[0], &token, 1) != 1) return 2;  // the other workstation's gate is shut
    qordb::SetLogGateWait(0);  // its saves wait at the other's gate as long as any
    std::thread([other] { BigSave(other, 50, 16); }).detach();
    while (qordb::GateWaits() == 0) std::this_thread::yield();
    if (fork() == 0) {
      const int fds = DescriptorsOf("commit.lock");
      (void)!write(told[1], &fds, sizeof fds);
      (void)!read(live[0], &token, 1);  // lives until the test ends
      _exit(0);
    }
    for (;;) pause();
  });
  for (int fd : {hook[0], go[0], told[1], live[0]}) close(fd);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "its fold did not shut its gate";
  GateHeldHere gate(folder, kDb, 60000);
  ASSERT_TRUE(gate.held());
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int fds = -1;
  ASSERT_EQ(read(told[0], &fds, sizeof fds), static_cast<ssize_t>(sizeof fds));
  EXPECT_EQ(fds, 0) << "the child holds descriptors of commit.lock";
  EXPECT_FALSE(gate.Free(kSys)) << "the workstation's fold does not hold its gate";
  ASSERT_EQ(kill(workstation, SIGKILL), 0);
  EXPECT_EQ(Ended(workstation), -1);
  EXPECT_TRUE(gate.Free(kSys)) << "the child holds the gate of its parent's fold";
  for (int fd : {live[1], hook[1], go[1], told[0]}) close(fd);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  close(release);
}

// A workstation whose steady clock is far ahead (a time namespace, 100,000 s) holds its gate
// shut: another workstation's saves wait at it once, for this process's bound, and not again.
TEST_F(QdbServerTest, AGateOfAClockAheadCostsTheOthersOneWaitAtMost) {
  constexpr int kBoundMs = 300;
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  std::fflush(nullptr);
  const pid_t outer = fork();
  if (outer == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    close(done[1]);
    // The namespace's clocks are set before a process enters it: its first child does.
    if (unshare(CLONE_NEWTIME) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWTIME) != 0) _exit(10);
    {
      std::ofstream offsets("/proc/self/timens_offsets");
      offsets << "monotonic 100000 0\n";
      if (!offsets.flush()) _exit(10);
    }
    const pid_t inner = fork();
    if (inner == 0) {
      GateHeldHere gate(folder, kSys, 60000);
      char token = 0;
      if (!gate.held() || write(ready[1], "r", 1) != 1) _exit(2);
      (void)!read(done[0], &token, 1);
      _exit(0);
    }
    _exit(Ended(inner));
  }
  close(ready[1]);
  close(done[0]);
  char token = 0;
  const bool held = read(ready[0], &token, 1) == 1;
  close(ready[0]);
  if (!held) {
    close(done[1]);
    const int status = Ended(outer);
    if (status == 10) GTEST_SKIP() << "this kernel lets no process here make a time namespace";
    FAIL() << "the gate was not held: " << status;
  }
  qordb::SetLogGateWait(kBoundMs);
  for (int tag = 10; tag < 13; ++tag) EXPECT_EQ(BigSave(h, tag, 16), 0) << CallDetail();
  EXPECT_EQ(qordb::GateWaits(), 1);
  close(done[1]);
  EXPECT_EQ(Ended(outer), 0);
}

// Waits until this process's folds made aside have ended or one has shut its gate (the fault hook
// "FoldHold" writing into the other end of hook), whichever comes first: whether they ended
// without shutting it. One that shut it is let go and waited for.
bool FoldsEndWithoutGate(int hook) {
  int ended[2];
  if (pipe(ended) != 0) return false;
  std::thread waiting([&] {
    qordb::WaitForFolds();
    (void)!write(ended[1], "e", 1);
  });
  pollfd either[] = {{ended[0], POLLIN, 0}, {hook, POLLIN, 0}};
  while (poll(either, 2, -1) < 0 && errno == EINTR) {
  }
  const bool shut = (either[1].revents & POLLIN) != 0;
  char token = 0;
  if (shut) (void)!(read(hook, &token, 1) == 1 && write(hook, "g", 1) == 1);
  waiting.join();
  close(ended[0]);
  close(ended[1]);
  return !shut;
}

// A workstation killed behind its fold's gate before the gate's deadline, a read of an older state
// still standing: another workstation's save finds the gate with nobody behind it and opens it,
// and its own fold does not shut the gate again for the same read (it notes why); once the read
// has ended, the log folds back.
TEST_F(QdbServerTest, AGateIsNotShutAgainForTheSameOlderRead) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, hook[2], behind[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, behind), 0);
  const pid_t writer = Workstation(folder, [&] {
    qordb::SetLogGateWait(600000);
    return SaveUntilTheGateShuts(folder, qordb::Connect(), hook[0]);
  });
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  EXPECT_EQ(Ended(writer), -1);
  EXPECT_EQ(qordb::LogGate(kSys), 1);
  qordb::SetFault("FoldHold", behind[0], 1);
  ASSERT_EQ(BigSave(h, 500, kMegabyte), 0) << CallDetail();
  EXPECT_EQ(qordb::GateWaits(), 1);
  EXPECT_EQ(qordb::LogGate(kSys), 0) << "the gate with nobody behind it was not opened";
  EXPECT_TRUE(FoldsEndWithoutGate(behind[1])) << "the gate was shut again for the same read";
  const std::vector<std::string> notes = qordb::TakeNotes();
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& note) { return note.find("outlasted its gate") != std::string::npos; }),
            1);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  qordb::ClearFaults();
  int tag = 501;
  for (uintmax_t before = LogSize(folder, "SYSDB.db");; ++tag) {
    ASSERT_LT(tag, 501 + static_cast<int>(qordb::kLogFoldStepBytes / kMegabyte) + 2) << "the log was not folded back";
    ASSERT_EQ(FoldedSave(h, tag, kMegabyte), 0) << CallDetail();
    const uintmax_t size = LogSize(folder, "SYSDB.db");
    if (size < before) break;
    before = size;
  }
  for (int fd : {hook[0], hook[1], behind[0], behind[1], release}) close(fd);
}

// A workstation stopped inside its save over several databases (held there by the fault hook, then
// SIGSTOP) holds the station's one write lock: another workstation's save is refused once the busy
// timeout has passed, with a text that says so and what to do; a workstation started meanwhile
// opens and reads; once the stopped one goes on, its save is done and so is the next.
TEST_F(QdbServerTest, AWorkstationStoppedInsideASaveRefusesTheOthersSavesSayingSoAndLetsOneStart) {
  int hook[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, hook), 0);
  const pid_t saver = Workstation(folder, [&] {
    close(hook[1]);
    const int own = qordb::Connect();
    qordb::SetFault("ShownHold", hook[0], 1);
    return BigSave(own, 7, 16) == 0 ? 0 : 2;
  });
  close(hook[0]);
  char token = 0;
  ASSERT_EQ(read(hook[1], &token, 1), 1) << "the save did not stand inside its commit";
  ASSERT_EQ(kill(saver, SIGSTOP), 0);
  EXPECT_EQ(BigSave(h, 8, 16), 10001);
  EXPECT_NE(CallDetail().find("another workstation holds the databases in a save"), std::string::npos)
      << CallDetail();
  EXPECT_NE(CallDetail().find("let that program go on, or end it"), std::string::npos) << CallDetail();
  const pid_t starter = Workstation(folder, [] {
    std::set<int> records, marks;
    return ReadTags(qordb::Connect(), &records, &marks) && records.empty() && marks.empty() ? 0 : 3;
  });
  EXPECT_EQ(Ended(starter), 0) << "a workstation could not start beside the stopped save";
  ASSERT_EQ(kill(saver, SIGCONT), 0);
  ASSERT_EQ(write(hook[1], "g", 1), 1);
  EXPECT_EQ(Ended(saver), 0);
  close(hook[1]);
  EXPECT_EQ(BigSave(h, 9, 16), 0) << CallDetail();
  std::set<int> records, marks;
  ASSERT_TRUE(ReadTags(h, &records, &marks));
  EXPECT_EQ(records, (std::set<int>{7, 9}));
  EXPECT_EQ(marks, records);
}

// Where no thread can be started (the fault hook "ThreadCreate"), a fold past the gate's size is
// not made in the save's call: the save returns with the gate open, the process notes it once,
// and the fold is tried again at the next commit, in a thread of its own once one can be had.
TEST_F(QdbServerTest, WithoutAThreadAFoldIsTriedAtTheNextCommitAndNotedOnce) {
  for (int tag = 1; tag <= 3; ++tag) ASSERT_EQ(BigSave(h, tag, 16), 0);
  int release = -1, aside[2];
  const pid_t reader = HeldRead(folder, &release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aside), 0);
  qordb::SetFault("ThreadCreate", 1, 2);
  qordb::SetFault("AsideHold", aside[0], 1);
  auto threadless = [](const std::vector<std::string>& notes) {
    return std::count_if(notes.begin(), notes.end(), [](const std::string& note) {
      return note.find("no thread can be started for its fold") != std::string::npos;
    });
  };
  int tag = 100;
  std::vector<std::string> notes;
  while (threadless(notes) == 0) {
    ASSERT_LT(tag, 100 + static_cast<int>(qordb::kLogBoundBytes / kMegabyte)) << "no fold went without a thread";
    ASSERT_EQ(BigSave(h, tag++, kMegabyte), 0) << CallDetail();
    EXPECT_EQ(qordb::LogGate(kSys), 0);
    notes = qordb::TakeNotes();
  }
  // Refused a thread again at the next commit: not noted again.
  ASSERT_EQ(BigSave(h, tag++, kMegabyte), 0) << CallDetail();
  EXPECT_EQ(threadless(qordb::TakeNotes()), 0);
  pollfd held{aside[1], POLLIN, 0};
  EXPECT_EQ(poll(&held, 1, 0), 0) << "a fold was made aside without a thread";
  // The next commit's fold has its thread.
  ASSERT_EQ(BigSave(h, tag++, kMegabyte), 0) << CallDetail();
  char token = 0;
  ASSERT_EQ(read(aside[1], &token, 1), 1);
  ASSERT_EQ(write(release, "g", 1), 1);
  EXPECT_EQ(Ended(reader), 0);
  ASSERT_EQ(write(aside[1], "g", 1), 1);
  qordb::WaitForFolds();
  EXPECT_TRUE(LogFolded(folder, "SYSDB.db"));
  for (int fd : {aside[0], aside[1], release}) close(fd);
}

}  // namespace
