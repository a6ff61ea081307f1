#include "dbclient/dbHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

// What the transaction and key entry points were sent.
std::vector<std::string> gSent;

// Replaces the transaction and key entry points of the table with recorders that pass the
// call on to the server; the originals come back at the end.
class Recorder {
 public:
  Recorder()
      : begin(Fnc.pfBeginTransaction),
        add(Fnc.pfAddToTransaction),
        end(Fnc.pfEndTransaction),
        key(Fnc.pfDefineKey),
        findByKey(Fnc.pfFindRecByKey) {
    gSent.clear();
    Fnc.pfBeginTransaction = [](QdbHandle h, const char* name, int len, const void* locks) {
      gSent.push_back(std::string("begin ") + name);
      return QdbBeginTransaction(h, name, len, locks);
    };
    Fnc.pfAddToTransaction = [](QdbHandle h, int len, void** locks) {
      std::ostringstream s;
      s << "add " << len;
      const auto* bytes = static_cast<const unsigned char*>(*locks);
      for (int at = 0; at + 9 <= len; at += 9) {
        int db, type;
        std::memcpy(&db, bytes + at, 4);
        std::memcpy(&type, bytes + at + 4, 4);
        s << " " << db << "/" << type << "/" << bytes[at + 8];
      }
      gSent.push_back(s.str());
      return QdbAddToTransaction(h, len, locks);
    };
    Fnc.pfEndTransaction = [](QdbHandle h, int commit) {
      gSent.push_back("end " + std::to_string(commit));
      return QdbEndTransaction(h, commit);
    };
    Fnc.pfDefineKey = [](QdbHandle h, int db, int recType, int keyField) {
      gSent.push_back("key " + std::to_string(keyField));
      return QdbDefineKey(h, db, recType, keyField);
    };
    // A find that defines its key says so as the key's call does.
    if (findByKey)
      Fnc.pfFindRecByKey = [](QdbHandle h, int db, int recType, int keyField, int size, void** buf, int* defined) {
        gSent.push_back("key " + std::to_string(keyField));
        return QdbFindRecByKey(h, db, recType, keyField, size, buf, defined);
      };
  }
  ~Recorder() {
    Fnc.pfBeginTransaction = begin;
    Fnc.pfAddToTransaction = add;
    Fnc.pfEndTransaction = end;
    Fnc.pfDefineKey = key;
    Fnc.pfFindRecByKey = findByKey;
  }

 private:
  decltype(Fnc.pfBeginTransaction) begin;
  decltype(Fnc.pfAddToTransaction) add;
  decltype(Fnc.pfEndTransaction) end;
  decltype(Fnc.pfDefineKey) key;
  decltype(Fnc.pfFindRecByKey) findByKey;
};

std::string Sent() {
  std::string all;
  for (const std::string& s : gSent) all += (all.empty() ? "" : "; ") + s;
  return all;
}

class DbHandlerTest : public DbClientTest {
 protected:
  int Run(const std::string& step) {
    if (step == "B") return db.BeginTransaction("T");
    if (step == "BL") {
      std::vector<Lockstruct> locks{{kDb, kTetel, 'w'}, {kDb, kSima, 'w'}};
      return db.BeginTransaction("T", &locks);
    }
    if (step == "B0") {
      std::vector<Lockstruct> none;
      return db.BeginTransaction("T", &none);
    }
    if (step == "E0") return db.EndTransaction(0);
    if (step == "E1") return db.EndTransaction(1);
    if (step == "ALL") return db.__EndAllTransaction() ? 1 : 0;
    if (step == "HOST") return QdbBeginTransaction(h, "host", 0, nullptr);
    if (step == "NEW") {
      Tetel t = Row(std::to_string(++rows).c_str());
      return db.NewRec(kDb, &t, kTetel);
    }
    ADD_FAILURE() << step;
    return -1;
  }

  DbHandler db{0};
  int rows = 0;
};

TEST_F(DbHandlerTest, TransactionsNestJoinAndEndOnce) {
  struct Case {
    const char* steps;
    const char* results;
    const char* sent;
    int kept;  // records left after the steps
  };
  const Case cases[] = {
      {"B NEW E1", "0 0 0", "begin T; end 1", 1},
      {"B NEW B NEW E0 E1", "0 0 0 0 0 0", "begin T; end 0", 0},
      {"B B0 NEW E1 E1", "0 0 0 0 0", "begin T; end 1", 1},
      {"B BL NEW E1 E1", "0 0 0 0 0", "begin T; add 18 91/10000/w 91/10001/w; end 1", 1},
      {"B NEW B ALL E1", "0 0 0 1 0", "begin T; end 0", 0},
      {"ALL E1", "0 0", "", 0},
      // The host holds the transaction: the handler joins it and never ends it.
      {"HOST B NEW E1 B E0", "0 0 0 0 0 0", "begin T; begin T", 1},
      {"HOST B B ALL", "0 0 0 1", "begin T", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    db = DbHandler(h);
    rows = 0;
    Recorder recorder;
    std::istringstream steps(c.steps);
    std::string results;
    for (std::string step; steps >> step;) results += (results.empty() ? "" : " ") + std::to_string(Run(step));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(db.GetDepth(), 0);
    QdbEndTransaction(h, 1);  // ends the host's transaction, if any
    EXPECT_EQ(Count(), c.kept);
    QdbTruncateFile(h, kDb, kTetel);
  }
}

TEST_F(DbHandlerTest, AfterAnErrorOnlyARollbackReachesTheServer) {
  db = DbHandler(h);
  Recorder recorder;
  ASSERT_EQ(Run("B"), 0);
  ASSERT_EQ(Run("NEW"), 0);
  qordb::SetFault("NewRec", 10009, 1);
  try {
    Run("NEW");
    FAIL();
  } catch (const DbDescError&) {
    FAIL() << "the wrapper throws the plain exception";
  } catch (const QorExceptBase& e) {
    EXPECT_STREQ(e.what(), "Sikertelen mentés!");
    EXPECT_EQ(e.GetCode(), -1);
  }
  EXPECT_TRUE(db.InErrorState());
  Tetel t = Row("1");
  EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10015);
  EXPECT_EQ(db.DefineKey(kDb, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10015);
  EXPECT_EQ(Run("B"), 10015);
  EXPECT_EQ(Run("E1"), 10015);
  EXPECT_EQ(db.GetDepth(), 1);
  EXPECT_EQ(Sent(), "begin T");
  // The roll-back goes through and the written record is gone; the error state ends with the
  // failed piece of work, so the next one reads and writes again.
  EXPECT_EQ(Run("E0"), 0);
  EXPECT_EQ(Sent(), "begin T; end 0");
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(db.InErrorState());
  EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10002);
  EXPECT_EQ(Run("B"), 0);
  EXPECT_EQ(Run("NEW"), 0);
  EXPECT_EQ(Run("E1"), 0);
  EXPECT_EQ(Count(), 1);
}

// Where a failed piece of work ends, for each way it fails and each way its transaction ends:
// until then every operation that tests the error state answers 10015, from then on none.
TEST_F(DbHandlerTest, TheErrorStateEndsWithTheFailedPieceOfWork) {
  struct Case {
    const char* name;
    const char* fault;  // the entry point that fails
    std::function<void(DbHandler&)> fail;
    std::function<void(DbHandler&)> end;  // ends the piece of work
  };
  const auto write = [this](DbHandler& d) {
    Tetel r = Row("w");
    d.NewRec(kDb, &r, kTetel);
  };
  const auto read = [this](DbHandler& d) {
    std::vector<Tetel> rows;
    d.GetAllRec(kDb, rows, kTetel);
  };
  const Case cases[] = {
      {"own transaction rolled back", "NewRec",
       [&](DbHandler& d) {
         ASSERT_EQ(d.BeginTransaction("T"), 0);
         ASSERT_EQ(d.BeginTransaction("T"), 0);
         write(d);
       },
       [](DbHandler& d) {
         EXPECT_EQ(d.EndTransaction(0), 0);
         EXPECT_TRUE(d.InErrorState());  // an inner level: the transaction goes on
         EXPECT_EQ(d.EndTransaction(0), 0);
       }},
      {"own transaction ended all at once", "NewRec",
       [&](DbHandler& d) {
         ASSERT_EQ(d.BeginTransaction("T"), 0);
         write(d);
       },
       [](DbHandler& d) { EXPECT_TRUE(d.__EndAllTransaction()); }},
      {"joined transaction left", "NewRec",
       [&](DbHandler& d) {
         ASSERT_EQ(QdbBeginTransaction(h, "host", 0, nullptr), 0);
         ASSERT_EQ(d.BeginTransaction("T"), 0);
         write(d);
       },
       [this](DbHandler& d) {
         EXPECT_EQ(d.EndTransaction(0), 0);
         EXPECT_EQ(QdbEndTransaction(h, 0), 0);
       }},
      {"commit failed", "EndTransaction",
       [&](DbHandler& d) {
         ASSERT_EQ(d.BeginTransaction("T"), 0);
         write(d);
         d.EndTransaction(1);
       },
       [](DbHandler&) {}},
      {"read outside a transaction, the piece of work ends", "GetAllRec", read,
       [](DbHandler&) { DbHandler::EndPieceOfWork(); }},
      {"read outside a transaction, a lock succeeds", "GetAllRec", read,
       [](DbHandler& d) { EXPECT_EQ(d.LockRecord(kDb, kTetel, 5), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db = DbHandler(h);
    qordb::SetFault(c.fault, 10006, 1);
    EXPECT_THROW(c.fail(db), QorExceptBase);
    qordb::ClearFaults();
    const bool afterTheEnd = std::string(c.fault) == "EndTransaction";
    EXPECT_EQ(db.InErrorState(), !afterTheEnd);
    Tetel t = Row("w");
    if (!afterTheEnd) {
      EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10015);
    }
    c.end(db);
    EXPECT_FALSE(db.InErrorState());
    EXPECT_EQ(db.GetDepth(), 0);
    EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10002);  // nothing of it was kept
    ASSERT_EQ(db.BeginTransaction("next"), 0);
    ASSERT_EQ(db.NewRec(kDb, &t, kTetel), 0);
    ASSERT_EQ(db.EndTransaction(1), 0);
    EXPECT_EQ(Count(), 1);
    QdbTruncateFile(h, kDb, kTetel);
  }
}

// A failure outside a transaction lasts for the rest of its piece of work, also through a
// transaction opened and ended meanwhile by another handler.
TEST_F(DbHandlerTest, AFailureOutsideATransactionLastsForItsPieceOfWork) {
  db = DbHandler(h);
  qordb::SetFault("GetAllRec", 10011, 1);
  std::vector<Tetel> rows;
  EXPECT_THROW(db.GetAllRec(kDb, rows, kTetel), QorExceptBase);
  EXPECT_EQ(db.GetAllRec(kDb, rows, kTetel), 10015);
  EXPECT_EQ(db.BeginTransaction("T"), 10015);
  DbHandler other(h);
  ASSERT_EQ(other.BeginTransaction("T"), 0);
  ASSERT_EQ(other.EndTransaction(1), 0);
  EXPECT_EQ(db.GetAllRec(kDb, rows, kTetel), 10015);
  DbHandler::EndPieceOfWork();
  EXPECT_EQ(db.GetAllRec(kDb, rows, kTetel), 10002);
}

TEST_F(DbHandlerTest, EndAllRollsBackInTheErrorStateToo) {
  db = DbHandler(h);
  Recorder recorder;
  ASSERT_EQ(Run("B"), 0);
  ASSERT_EQ(Run("B"), 0);
  ASSERT_EQ(Run("NEW"), 0);
  qordb::SetFault("NewRec", 10009, 1);
  EXPECT_THROW(Run("NEW"), QorExceptBase);
  EXPECT_TRUE(db.__EndAllTransaction());
  EXPECT_EQ(Sent(), "begin T; end 0");
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(db.__EndAllTransaction());
}

TEST_F(DbHandlerTest, FindRecSelectsTheKeyAndLeavesTheRecordOnNotFound) {
  Insert(Row("a", "alma", 7));
  // Through the server's find that defines its key, and through the key's call and the find's.
  const auto findByKey = Fnc.pfFindRecByKey;
  ASSERT_NE(findByKey, nullptr);
  for (const bool oneCall : {true, false}) {
    SCOPED_TRACE(oneCall ? "one call" : "two calls");
    Fnc.pfFindRecByKey = oneCall ? findByKey : nullptr;
    db = DbHandler(h);
    Recorder recorder;
    Tetel t = Row("a");
    EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_NAME), 10002);  // key T_NAME, empty name
    t = Row("a");
    EXPECT_EQ(db.FindRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 0);
    EXPECT_EQ(t.T_L, 7);
    EXPECT_EQ(Sent(), "key 2; key 0");
    gSent.clear();
    t = Row("a");
    EXPECT_EQ(db.FindRec(kDb, t, kTetel, 1), 0);  // the key selected before
    EXPECT_EQ(Sent(), "");

    Tetel missing = Row("b", "stale", 99);
    missing.T_DT = 1.5;
    const Tetel before = missing;
    EXPECT_EQ(db.FindRec(kDb, missing, kTetel, 1), 10002);
    EXPECT_EQ(std::memcmp(&missing, &before, sizeof before), 0);
    EXPECT_FALSE(db.InErrorState());
    EXPECT_EQ(db.FindRec(kDb, missing, kTetel, 31005), 10013);  // the key call's status, unchecked
    EXPECT_FALSE(db.InErrorState());
  }
  Fnc.pfFindRecByKey = findByKey;
}

TEST_F(DbHandlerTest, MovesAndWrites) {
  db = DbHandler(h);
  Tetel t = Row("x", "nem", 1);
  EXPECT_EQ(db.LastRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 10002);
  EXPECT_EQ(Id(t), "");
  for (const char* id : {"b", "a", "c"}) {
    Tetel r = Row(id);
    ASSERT_EQ(db.NewRec(kDb, &r, kTetel), 0);
  }
  Tetel dup = Row("a");
  EXPECT_EQ(db.NewRec(kDb, &dup, kTetel), 10005);
  EXPECT_EQ(db.FirstRec(kDb, t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 0);
  EXPECT_EQ(Id(t), "a");
  EXPECT_EQ(db.NextRec(kDb, t, kTetel), 0);
  EXPECT_EQ(Id(t), "b");
  EXPECT_EQ(db.LastRec(kDb, t, kTetel, 1), 0);
  EXPECT_EQ(Id(t), "c");
  EXPECT_EQ(db.PrevRec(kDb, t, kTetel), 0);
  EXPECT_EQ(Id(t), "b");

  t.T_L = 42;
  EXPECT_EQ(db.ModRec(kDb, &t, kTetel, DBCLTEST::KEY_Tetel_T_ID), 0);
  Tetel back = Row("b");
  EXPECT_EQ(db.FindRec(kDb, back, kTetel, 1), 0);
  EXPECT_EQ(back.T_L, 42);
  EXPECT_EQ(db.DelRec(kDb, &back, kTetel, DBCLTEST::KEY_Tetel_T_ID), 0);
  EXPECT_EQ(Count(), 2);
}

TEST_F(DbHandlerTest, ListsKeepWholeRecordsAndStartEmpty) {
  for (int i = 1; i <= 3; ++i) Insert(Sima{i, 10 * i}, kSima);
  db = DbHandler(h);
  // A type one and a half records long: the trailing half record is dropped.
  struct Wide {
    int32_t a, b, c;
  };
  std::vector<Wide> wide(5);
  EXPECT_EQ(db.GetAllRec(kDb, wide, kSima), 0);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[1].a, 20);
  EXPECT_EQ(wide[1].c, 30);

  for (const char* id : {"a", "b", "c", "d"}) Insert(Row(id, "", id[0] == 'b' || id[0] == 'd' ? 5 : 9));
  std::vector<Tetel> out(3);
  Tetel key = Row("", "", 5);
  EXPECT_EQ(db.FindList(kDb, &key, out, kTetel, DBCLTEST::KEY_Tetel_T_L), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Id(out[0]) + Id(out[1]), "bd");
  key.T_L = 6;
  EXPECT_EQ(db.FindGreater(kDb, &key, out, kTetel, DBCLTEST::KEY_Tetel_T_L), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Id(out[0]) + Id(out[1]), "ac");
  key.T_L = 100;
  EXPECT_EQ(db.FindGreater(kDb, &key, out, kTetel, DBCLTEST::KEY_Tetel_T_L), 10002);
  EXPECT_TRUE(out.empty());

  out.resize(2);
  qordb::SetFault("GetAllRec", 10010, 1);
  EXPECT_THROW(db.GetAllRec(kDb, out, kTetel), QorExceptBase);
  EXPECT_TRUE(out.empty());
}

TEST_F(DbHandlerTest, LocksByNumberAndById) {
  db = DbHandler(h);
  DbHandler other(qordb::Connect());
  EXPECT_EQ(DbHandler::RecNoOfId("ZZZMNK12345678000000123"), 123);
  EXPECT_EQ(DbHandler::RecNoOfId("42"), 42);
  EXPECT_EQ(DbHandler::RecNoOfId(""), 0);
  EXPECT_EQ(db.LockRecord(kDb, kTetel, std::string("ZZZMNK12345678000000123")), 0);
  std::string owner;
  EXPECT_EQ(other.LockRecord(kDb, kTetel, 123, &owner), 10005);
  EXPECT_EQ(owner, "valaki");
  EXPECT_EQ(db.UnlockRecord(kDb, kTetel, std::string("00000000000000000000123")), 0);
  EXPECT_EQ(other.LockRecord(kDb, kTetel, 123, &owner), 0);
}

// The server time is written only on success and never touches the error state: a failure
// does not set it, a success does not clear it (a successful lock does).
TEST_F(DbHandlerTest, ServerTimeIsWrittenOnlyOnSuccessAndKeepsTheErrorState) {
  db = DbHandler(h);
  qordb::SetClock(1700000000);
  time_t t = 0;
  qordb::SetFault("GetServerTime", 10015, 1);
  t = 5;
  EXPECT_EQ(db.GetServerTime(&t), 10015);
  EXPECT_EQ(t, 5);
  EXPECT_FALSE(db.InErrorState());
  qordb::SetFault("LockRecord", 10009, 1);
  EXPECT_THROW(db.LockRecord(kDb, kTetel, 1), QorExceptBase);
  ASSERT_TRUE(db.InErrorState());
  EXPECT_EQ(db.GetServerTime(&t), 0);
  EXPECT_EQ(t, 1700000000);
  EXPECT_TRUE(db.InErrorState());
  EXPECT_EQ(db.LockRecord(kDb, kTetel, 1), 0);
  EXPECT_FALSE(db.InErrorState());
}

TEST_F(DbHandlerTest, StatusTextsAndAMissingEntryPoint) {
  EXPECT_FALSE(DbHandler::IsError(0));
  EXPECT_FALSE(DbHandler::IsError(10002));
  EXPECT_TRUE(DbHandler::IsError(10023));
  EXPECT_TRUE(DbHandler::IsError(2002));
  EXPECT_EQ(DbHandler::ErrorText(10002), "Sikertelen keresés!");
  EXPECT_EQ(DbHandler::ErrorText(2002), "Ismeretlen hiba történt! Hibakod: 2002");

  db = DbHandler(h);
  const auto saved = Fnc.pfFindRec;
  Fnc.pfFindRec = nullptr;
  Tetel t{};
  try {
    db.FindRec(kDb, t, kTetel, 1);
    ADD_FAILURE();
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 10038);
    EXPECT_EQ(e.GetArgs(), StrVector("pfFindRec"));
    EXPECT_EQ(e.GetPos().function, "DbHandler::FindRec<T>");
    EXPECT_EQ(e.GetPos().file, "dbHandler");
  }
  Fnc.pfFindRec = saved;
}

}  // namespace

// The server clock through the library's 32 bits: every time they hold is read as it is; a clock
// past them (or before 1970) is told as a clock problem, by every way the module reads the time,
// and leaves what was read before as it was.
TEST_F(DbHandlerTest, AServerClockPastWhatThe32BitsHoldIsAClockProblem) {
  db = DbHandler(h);
  const struct {
    int64_t clock;
    bool held;
  } cases[] = {
      {0, true},
      {1700000000, true},
      {INT32_MAX, true},                // 2038-01-19 03:14:07 UTC, the last second held
      {int64_t{INT32_MAX} + 1, false},  // one second later
      {int64_t{1} << 32, false},        // 2106: wrapped round it would read as 1970
      {int64_t{1} << 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    qordb::SetClock(c.clock);
    time_t t = 5;
    int32_t seconds = 5;
    if (c.held) {
      EXPECT_EQ(db.GetServerTime(&t), 0);
      EXPECT_EQ(t, static_cast<time_t>(c.clock));
      EXPECT_EQ(DbHandler::ReadServerTime(h, &seconds, QOR_POS("test")), 0);
      EXPECT_EQ(seconds, c.clock);
      continue;
    }
    try {
      db.GetServerTime(&t);
      ADD_FAILURE() << "read";
    } catch (const ServerClockError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("A szerver órája olyan időt mutat, amelyet az állomás ideje nem tud tárolni", 0), 0u)
          << e.what();
    }
    EXPECT_EQ(t, 5);
    EXPECT_THROW(DbHandler::ReadServerTime(h, &seconds, QOR_POS("test")), ServerClockError);
    EXPECT_EQ(seconds, 5);
    EXPECT_FALSE(db.InErrorState());
  }
  qordb::UseSystemClock();
}
