/*
 * Checks the transaction guard QorTransBase against a test server: nested begins and ends, the
 * lock entries it sends, opening with a database absent, and the record ids it draws from stored
 * counters. The transaction tests swap the client's begin, add and end pointers in the global Fnc
 * for logging versions, which write to calls and lockBytes and then forward to the saved real
 * functions. A table of step lists drives the guard, with result or thrown error and depth checked
 * after each step and the client calls after each case. The id tests leave the client unwatched,
 * set the server clock, inject faults and read the counter rows back. Because Fnc and the log are
 * global, the real pointers must be saved before the swap.
 */
#include "certstore/QorTransBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "CertStoreTestDb.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "schema/ECKMUSZER.h"
#include "schema/SYSDB.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

namespace {

using certtest::Catch;
using certtest::ServerTest;

// ---- the client's transaction entry points, watched

std::string calls;      // " begin(name,bytes)", " add(bytes)", " end(commit)" in call order
std::string lockBytes;  // the lock array the last begin or add received
// These stay null until a Reals is built, so the logged functions below can be called only after
// that.
decltype(Fnc.pfBeginTransaction) realBegin = nullptr;
decltype(Fnc.pfAddToTransaction) realAdd = nullptr;
decltype(Fnc.pfEndTransaction) realEnd = nullptr;

// The call is logged before it is forwarded, so a begin the server refuses shows up too. len
// counts bytes, not lock entries, and the copy takes it explicitly because packed locks contain
// zero bytes that would cut a plain C string short.
int LoggedBegin(QdbHandle h, const char* name, int len, const void* locks) {
  calls += std::string(" begin(") + name + "," + std::to_string(len) + ")";
  lockBytes = locks ? std::string(static_cast<const char*>(locks), len) : std::string();
  return realBegin(h, name, len, locks);
}
// Unlike begin, add receives the address of the array's address, hence the extra dereference. A
// null array has no branch here: a nested begin without locks is expected to make no add call at
// all.
int LoggedAdd(QdbHandle h, int len, void** locks) {
  calls += " add(" + std::to_string(len) + ")";
  lockBytes = std::string(static_cast<const char*>(*locks), len);
  return realAdd(h, len, locks);
}
int LoggedEnd(QdbHandle h, int commit) {
  calls += " end(" + std::to_string(commit) + ")";
  return realEnd(h, commit);
}

// Keeps the real entry points for the watched ones to call.
struct Reals {
  // Emptying the log here gives each test a fresh one, since the strings outlive the fixture.
  Reals() {
    calls.clear();
    lockBytes.clear();
    realBegin = Fnc.pfBeginTransaction;
    realAdd = Fnc.pfAddToTransaction;
    realEnd = Fnc.pfEndTransaction;
  }
};

// Puts the watched entry points into the loader's fields while it lives.
class Watch {
  // Members are initialised in declaration order. Were this one placed after the swaps, realBegin
  // would hold LoggedBegin, which would then call itself without end.
  Reals reals;  // first: taken before the fields are replaced
  certtest::FieldSwap<decltype(Fnc.pfBeginTransaction)> begin{Fnc.pfBeginTransaction, LoggedBegin};
  certtest::FieldSwap<decltype(Fnc.pfAddToTransaction)> add{Fnc.pfAddToTransaction, LoggedAdd};
  certtest::FieldSwap<decltype(Fnc.pfEndTransaction)> end{Fnc.pfEndTransaction, LoggedEnd};
};

// Fixture for tests that check which transaction calls reach the client. Tests use the shared
// guard, or build their own on the same watched entry points.
class TransTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(guard.Open(handle), 0);
    // The watch goes in after Open, so the log starts empty whatever Open did on the client.
    watch = std::make_unique<Watch>();
  }
  void TearDown() override {
    // Removed by hand because members are destroyed only after TearDown; the base class thus shuts
    // down with the original entry points in place.
    watch.reset();
    ServerTest::TearDown();
  }

  QorTransBase guard;
  std::unique_ptr<Watch> watch;
};

// ---- the transaction state machine

enum Op {
  kBegin,        // guard begin, no locks
  kBeginEmpty,   // guard begin with an empty lock list
  kBeginLocks,   // guard begin with two lock entries
  kEnd0,         // guard end, roll back
  kEnd1,         // guard end, commit
  kHostBegin,    // the host opens a transaction on the connection
  kHostEnd,      // the host rolls its transaction back
  kRefuseBegin,  // the server refuses the next begin with 10001
  kRefuseAdd,    // the server refuses the next add with 10009
  kNoBegin,      // the loader lacks pfBeginTransaction ...
  kNoAdd,
  kNoEnd,
  kRestore,      // ... until the fields are put back
};

// One action and what must hold after it. Steps that are no guard call keep result at 0 and repeat
// the current depth, which proves that the host's or the server's doings alone don't move it.
struct Step {
  Op op;
  int result = 0;                  // of a guard call
  int depth = 0;                   // after the step
  const char* missing = nullptr;   // the guard call throws 10038 naming this field
};

// The host's own begin and end go straight to the real functions, so they never appear in the
// expected calls.
struct MachineCase {
  const char* name;
  std::vector<Step> steps;
  const char* calls;  // what reached the client from the guard
};

// Two entries of nine bytes each, which is where the 18 in the expected begin and add calls comes
// from.
std::vector<Lockstruct> TwoLocks() { return {{21, 10035, 'w'}, {23, 10005, 'w'}}; }

// Only the outermost end reaches the client, and one roll back at any level decides the outcome:
// begin, begin, end 0, end 1 goes through depths 1, 2, 1, 0 and sends a single end(0). A begin
// made while the host's transaction is open is still sent, but its end is not. A call that throws
// for a missing entry point must change nothing: after the failed end 0 at depth 1, the repeated
// end 1 still sends end(1).
const MachineCase kMachine[] = {
    {"end at depth 0", {{kEnd1, 0, 0}}, ""},
    {"begin and end", {{kBegin, 0, 1}, {kEnd1, 0, 0}}, " begin(T,0) end(1)"},
    {"roll back, then commit anew",
     {{kBegin, 0, 1}, {kEnd0, 0, 0}, {kBegin, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) end(0) begin(T,0) end(1)"},
    {"joined end makes no call; next begin owns",
     {{kHostBegin, 0, 0}, {kBegin, 0, 1}, {kEnd1, 0, 0}, {kHostEnd, 0, 0}, {kBegin, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) begin(T,0) end(1)"},
    {"inner roll back rolls the whole back",
     {{kBegin, 0, 1}, {kBegin, 0, 2}, {kEnd0, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) end(0)"},
    {"refused begin keeps depth 0",
     {{kRefuseBegin, 0, 0}, {kBegin, 10001, 0}, {kEnd1, 0, 0}, {kBegin, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) begin(T,0) end(1)"},
    {"nested begin without locks makes no call",
     {{kBegin, 0, 1}, {kBegin, 0, 2}, {kBeginEmpty, 0, 3}, {kEnd1, 0, 2}, {kEnd1, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) end(1)"},
    {"nested begin with locks adds them",
     {{kBegin, 0, 1}, {kBeginLocks, 0, 2}, {kEnd1, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) add(18) end(1)"},
    {"refused add keeps the depth",
     {{kBegin, 0, 1}, {kRefuseAdd, 0, 1}, {kBeginLocks, 10009, 1}, {kEnd1, 0, 0}},
     " begin(T,0) add(18) end(1)"},
    {"outermost begin sends its locks", {{kBeginLocks, 0, 1}, {kEnd1, 0, 0}}, " begin(T,18) end(1)"},
    {"missing begin",
     {{kNoBegin, 0, 0}, {kBegin, 0, 0, "pfBeginTransaction"}, {kRestore, 0, 0}, {kBegin, 0, 1}, {kEnd1, 0, 0}},
     " begin(T,0) end(1)"},
    {"missing add; a nested begin without locks needs none",
     {{kBegin, 0, 1},
      {kNoAdd, 0, 1},
      {kBeginLocks, 0, 1, "pfAddToTransaction"},
      {kBegin, 0, 2},
      {kRestore, 0, 2},
      {kEnd1, 0, 1},
      {kEnd1, 0, 0}},
     " begin(T,0) end(1)"},
    {"missing end leaves depth and commit flag",
     {{kBegin, 0, 1},
      {kBegin, 0, 2},
      {kNoEnd, 0, 2},
      {kEnd1, 0, 1},
      {kEnd0, 0, 1, "pfEndTransaction"},
      {kRestore, 0, 1},
      {kEnd1, 0, 0}},
     " begin(T,0) end(1)"},
    {"joined end needs no end entry point",
     {{kHostBegin, 0, 0}, {kBegin, 0, 1}, {kNoEnd, 0, 1}, {kEnd1, 0, 0}, {kRestore, 0, 0}, {kHostEnd, 0, 0}},
     " begin(T,0)"},
};

TEST_F(TransTest, StateMachine) {
  // SetUp has already installed the watch, so these are the logging versions. Restoring them, not
  // the real functions, keeps the calls after kRestore in the log.
  const auto begin = Fnc.pfBeginTransaction;
  const auto add = Fnc.pfAddToTransaction;
  const auto end = Fnc.pfEndTransaction;
  for (const MachineCase& c : kMachine) {
    SCOPED_TRACE(c.name);
    calls.clear();
    const int h = qordb::Connect();  // each case on a connection of its own
    QorTransBase g;
    ASSERT_EQ(g.Open(h), 0);
    int at = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(at++));
      // kBeginEmpty passes the address of this empty list while kBegin passes no list at all; the
      // guard must treat both as a begin without locks.
      std::vector<Lockstruct> locks = s.op == kBeginLocks ? TwoLocks() : std::vector<Lockstruct>();
      int result = 0;
      // An ASSERT that fails inside the lambda leaves only the lambda; the checks below still run
      // for that step.
      const certtest::Thrown thrown = Catch([&] {
        switch (s.op) {
          case kBegin: result = g.BeginTransaction("T"); break;
          case kBeginEmpty:
          case kBeginLocks: result = g.BeginTransaction("T", &locks); break;
          case kEnd0: result = g.EndTransaction(0); break;
          case kEnd1: result = g.EndTransaction(1); break;
          case kHostBegin: ASSERT_EQ(realBegin(h, "host", 0, nullptr), 0); break;
          case kHostEnd: ASSERT_EQ(realEnd(h, 0), 0); break;
          case kRefuseBegin: qordb::SetFault("BeginTransaction", 10001, 1); break;
          case kRefuseAdd: qordb::SetFault("AddToTransaction", 10009, 1); break;
          case kNoBegin: Fnc.pfBeginTransaction = nullptr; break;
          case kNoAdd: Fnc.pfAddToTransaction = nullptr; break;
          case kNoEnd: Fnc.pfEndTransaction = nullptr; break;
          case kRestore:
            Fnc.pfBeginTransaction = begin;
            Fnc.pfAddToTransaction = add;
            Fnc.pfEndTransaction = end;
            break;
        }
      });
      // A call that threw never assigned result, so only the error is compared here. The depth
      // check below covers both branches.
      if (s.missing) {
        EXPECT_EQ(thrown.code, 10038);
        EXPECT_EQ(thrown.Arg(), s.missing);
        EXPECT_EQ(thrown.file, "QorTransBase");
        EXPECT_EQ(thrown.function,
                  s.op == kEnd0 || s.op == kEnd1 ? "QorTransBase::EndTransaction" : "QorTransBase::BeginTransaction");
      } else {
        EXPECT_EQ(thrown.code, 0);
        EXPECT_EQ(result, s.result);
      }
      EXPECT_EQ(g.GetDepth(), s.depth);
    }
    EXPECT_EQ(calls, c.calls);
    qordb::Disconnect(h);
    // Puts the pointers back even if a case's steps end without kRestore, so that no null pointer
    // carries over to the next case.
    Fnc.pfBeginTransaction = begin;
    Fnc.pfAddToTransaction = add;
    Fnc.pfEndTransaction = end;
  }
}

// Each entry is two four-byte integers and one character: 10035 is 0x2733, so it travels as 33 27
// 00 00. Padding in the struct would lengthen the entries and shift the second one.
TEST_F(TransTest, LockEntriesTravelPackedNineBytesEach) {
  // 21, 10035, 'w' and 23, 10005, 'w', little-endian, no padding.
  const std::string packed("\x15\0\0\0\x33\x27\0\0w\x17\0\0\0\x15\x27\0\0w", 18);
  std::vector<Lockstruct> locks = TwoLocks();
  ASSERT_EQ(guard.BeginTransaction("T", &locks), 0);
  EXPECT_EQ(lockBytes, packed);
  // Cleared so that the second comparison can pass only on bytes delivered by the add call.
  lockBytes.clear();
  ASSERT_EQ(guard.BeginTransaction("T", &locks), 0);  // through the address of the array's address
  EXPECT_EQ(lockBytes, packed);
  EXPECT_EQ(guard.EndTransaction(1), 0);
  EXPECT_EQ(guard.EndTransaction(1), 0);
  EXPECT_EQ(calls, " begin(T,18) add(18) end(1)");
}

// The counters serve as the visible work. The second transaction draws 2 from KEPT and 1 from
// DROPPED, then its inner end rolls back, so the outer commit cannot save them. Drawing again must
// give the same 2 and 1.
TEST_F(TransTest, CommittedWorkStaysAndRolledBackWorkGoes) {
  std::string id;
  ASSERT_EQ(guard.BeginTransaction("T"), 0);
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "KEPT", &id), 0);
  ASSERT_EQ(guard.EndTransaction(1), 0);
  ASSERT_EQ(guard.BeginTransaction("T"), 0);
  ASSERT_EQ(guard.BeginTransaction("T"), 0);
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "KEPT", &id), 0);
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "DROPPED", &id), 0);
  ASSERT_EQ(guard.EndTransaction(0), 0);
  ASSERT_EQ(guard.EndTransaction(1), 0);
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "KEPT", &id), 0);
  EXPECT_EQ(id.substr(14), "000000002");
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "DROPPED", &id), 0);
  EXPECT_EQ(id.substr(14), "000000001");
}

// The guard's destructor sends no end, so code that leaves early, by an exception for instance,
// must call EndTransaction itself on that path.
TEST_F(TransTest, DestructionEndsNoTransaction) {
  {
    QorTransBase other;
    ASSERT_EQ(other.Open(handle), 0);
    ASSERT_EQ(other.BeginTransaction("T"), 0);
  }
  EXPECT_EQ(calls, " begin(T,0)");
  EXPECT_EQ(realEnd(handle, 0), 0);  // still open for whoever owns it
}

// ---- opening

TEST(QorTransBaseOpen, MissingDatabaseGives10015AndKeepsWhatWasTaken) {
  TempDir dir;
  ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
  // ECKRAKT is the one database GetNextId accepts that is not created here; this makes Open fail.
  for (const char* text : {SYSDB::kSchemaText, zovuzed::kSchemaText, ecknaplo::kSchemaText, ECKMUSZER::kSchemaText})
    ASSERT_EQ(qordb::CreateDatabase(text), 0);
  const int h = qordb::Connect();
  QorTransBase guard;
  // Open is not all or nothing. After 10015 the guard still serves the databases it could take, so
  // a caller has to look at the result and can't infer failure from later calls.
  EXPECT_EQ(guard.Open(h), 10015);
  std::string id = "x";
  EXPECT_EQ(guard.GetNextId("ECKNAPLO", "NAPLO", &id), 0);
  EXPECT_EQ(id.size(), 23u);
  id = "x";
  EXPECT_EQ(guard.GetNextId("ECKRAKT", "MOZGAS", &id), 2002);  // no counter table in an empty description
  EXPECT_EQ(id, "");
  qordb::CloseServer();
}

// ---- record ids

class IdTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(guard.Open(handle), 0);
  }

  // The counter table of database, its row of counter found (false when none).
  bool FindCounter(RdmTable& table, const std::string& counter) {
    // The assigned field is the search key that Find then uses.
    table["TABLE_NAME"] = counter;
    return table.Find("TABLE_NAME");
  }
  RdmTable Counters(const std::string& database) {
    // The counter table is named after its database with SYS appended, as in ECKNAPLOSYS for
    // ECKNAPLO.
    return RdmTable(Db(database), database + "SYS");
  }
  // The stored NEXTID of the counter, -1 when it has no row.
  long NextId(const std::string& database, const std::string& counter) {
    // NEXTID holds the number to be handed out next, not the last one used: after ids 1, 2 and 3
    // it reads 4.
    RdmTable table = Counters(database);
    return FindCounter(table, counter) ? static_cast<long>(table["NEXTID"]) : -1;
  }
  // Puts a counter at a chosen value without drawing ids up to it, changing the row if there is
  // one and appending it otherwise.
  void SetNextId(const std::string& database, const std::string& counter, long value) {
    RdmTable table = Counters(database);
    const bool found = FindCounter(table, counter);
    table["TABLE_NAME"] = counter;
    table["NEXTID"] = value;
    if (found)
      ASSERT_TRUE(table.Update(1));
    else
      table.Append();
  }
  // timegm reads the fields as universal time, so the result doesn't depend on the time zone of
  // the machine running the test. struct tm counts years from 1900 and months from 0.
  static time_t Utc(int y, int m, int d, int h, int n, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = n;
    t.tm_sec = s;
    return timegm(&t);
  }

  QorTransBase guard;
};

TEST_F(IdTest, NamesInAnyLetterCaseDrawFromOneCounter) {
  const char* const spellings[][2] = {{"ecknaplo", "naplo"}, {"ECKNAPLO", "NAPLO"}, {"EckNaplo", "Naplo"}};
  int expected = 1;
  for (const auto& s : spellings) {
    SCOPED_TRACE(s[0]);
    std::string id;
    ASSERT_EQ(guard.GetNextId(s[0], s[1], &id), 0);
    // An id has 23 characters, the last nine being the counter, so they start at offset 14. Eight
    // zeros plus the number fit only while expected is a single digit.
    EXPECT_EQ(id.substr(14), "00000000" + std::to_string(expected++));
  }
  EXPECT_EQ(NextId("ECKNAPLO", "NAPLO"), 4);
}

// The same counter name is used in four databases and each must start at 1; a shared counter would
// give 2 in the second round.
TEST_F(IdTest, NewCounterYieldsOneInItsOwnDatabase) {
  for (const char* database : {"ZOVUZED", "ECKNAPLO", "ECKMUSZER", "ECKRAKT"}) {
    SCOPED_TRACE(database);
    std::string id;
    ASSERT_EQ(guard.BeginTransaction("T"), 0);
    ASSERT_EQ(guard.GetNextId(database, "MOZGAS", &id), 0);
    ASSERT_EQ(guard.EndTransaction(1), 0);
    EXPECT_EQ(id.size(), 23u);
    EXPECT_EQ(id.substr(14), "000000001");
    EXPECT_EQ(NextId(database, "MOZGAS"), 2);
  }
}

TEST_F(IdTest, UnknownDatabaseGives10002WithoutTouchingTheDatabase) {
  for (const char* database : {"SYSDB", "ECK_QO6", "", "ECKNAPLOSYS"}) {
    SCOPED_TRACE(database);
    std::string id = "x";
    {
      certtest::NoClient none;  // any client call would throw 10038
      EXPECT_EQ(guard.GetNextId(database, "NAPLO", &id), 10002);
    }
    EXPECT_EQ(id, "");
  }
}

TEST_F(IdTest, LayoutIsLettersBlankStampOfLocalTimeAndNineDigits) {
  struct {
    const char* name;
    time_t utc;
    const char stamp[8];
  } cases[] = {
      // 2007-01-07 08:05:09 CET
      {"winter", Utc(2007, 1, 7, 7, 5, 9), {52, 39, 33, 39, 40, 37, 41, 0}},
      // 2026-07-16 01:30:00 CEST: the local date is a day later than the universal one
      {"summer", Utc(2026, 7, 15, 23, 30, 0), {52, 58, 39, 48, 33, 62, 32, 0}},
  };
  // Each case draws from a counter named after itself, so both ids end in 000000001. The stamp
  // array ends in a zero byte and can be appended as a C string: 7 characters of prefix, 7 of
  // stamp and 9 digits make 23.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qordb::SetClock(static_cast<int32_t>(c.utc));
    std::string id;
    ASSERT_EQ(guard.GetNextId("ECKNAPLO", c.name, &id), 0);
    EXPECT_EQ(id, std::string("ZZZMNK ") + c.stamp + "000000001");
  }
}

// With equal stamps, uniqueness rests on the counter alone.
TEST_F(IdTest, KeysOfOneSecondDifferOnlyInTheCounter) {
  qordb::SetClock(static_cast<int32_t>(Utc(2026, 3, 1, 10, 0, 0)));
  std::string first, second;
  ASSERT_EQ(guard.GetNextId("ECKRAKT", "KESZLET", &first), 0);
  ASSERT_EQ(guard.GetNextId("ECKRAKT", "KESZLET", &second), 0);
  EXPECT_EQ(first.substr(0, 14), second.substr(0, 14));
  EXPECT_EQ(first.substr(14), "000000001");
  EXPECT_EQ(second.substr(14), "000000002");
}

// 999999999 is the last number that fits nine digits. Handing it out moves NEXTID to 1000000000,
// and the refused call must leave it there, so every later call is refused as well.
TEST_F(IdTest, LastNineDigitValueThenRefusedWithoutAdvancing) {
  SetNextId("ECKNAPLO", "NAPLO_INC", 999999999);
  std::string id;
  ASSERT_EQ(guard.GetNextId("ECKNAPLO", "Naplo_inc", &id), 0);
  EXPECT_EQ(id.substr(14), "999999999");
  id = "x";
  EXPECT_EQ(guard.GetNextId("ECKNAPLO", "Naplo_inc", &id), 10061);
  EXPECT_EQ(id, "");
  EXPECT_EQ(NextId("ECKNAPLO", "NAPLO_INC"), 1000000000);
}

TEST_F(IdTest, FailuresLeaveTheIdEmpty) {
  // The nextId column reveals the order of work: a new row is appended with 1, then rewritten with
  // 2, and only then is the server asked for the time. A failed append leaves no row (-1), a
  // failed write leaves 1, and a failed time query leaves 2. Outside a transaction that last case
  // skips a number, so ids may have gaps.
  struct {
    const char* entryPoint;
    int fault;
    int result;
    long nextId;  // afterwards; the counter is new
  } cases[] = {
      {"ModRec", 10002, 10002, 1},         // the row vanished before its write
      {"ModRec", 10009, 10009, 1},         // the write refused
      {"NewRec", 10009, 10009, -1},        // the append refused
      {"GetServerTime", 10015, 10015, 2},  // no time: the counter stays advanced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entryPoint) + " " + std::to_string(c.fault));
    // The fault code is part of the name because two cases share ModRec; each needs a counter that
    // doesn't exist yet.
    const std::string counter = std::string("C_") + c.entryPoint + std::to_string(c.fault);
    qordb::SetFault(c.entryPoint, c.fault, 1);
    std::string id = "x";
    EXPECT_EQ(guard.GetNextId("ECKNAPLO", counter, &id), c.result);
    EXPECT_EQ(id, "");
    // Cleared before the counter is read back, so that no leftover fault can disturb that read or
    // the next case.
    qordb::ClearFaults();
    EXPECT_EQ(NextId("ECKNAPLO", counter), c.nextId);
  }
}

}  // namespace
