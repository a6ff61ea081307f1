/*
 * Checks a change recorder by running the same SQL on two in-memory databases, one watched by
 * SQLite's session extension and one by the recorder. Both changesets are turned into sorted text
 * lines and compared, and dumps of the tables before the transaction and after its undoing must
 * match. Two smaller tests cover what is recorded outside Start and Stop, and a table dropped
 * after it was touched. A changeset has to be taken before Stop, which empties the recorder.
 */
#include "platform/qordb/QdbChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tables differ in how their keys are stored. In r0 and m the key is the rowid itself; in d
// (INTEGER with DESC) and i (INT) SQLite keeps a rowid apart from the key; w has no rowid.
// _qdb_schema has no primary key, so a session records nothing for it. The CHECK on m.x lets a
// statement fail after it has already changed a row.
const char* const kTables =
    "CREATE TABLE r0 (id INTEGER PRIMARY KEY AUTOINCREMENT, rec BLOB NOT NULL, k1 BLOB);"
    "CREATE INDEX r0_k1 ON r0 (k1);"
    "CREATE TABLE _qdb_counter (name TEXT PRIMARY KEY, next INTEGER NOT NULL);"
    "CREATE TABLE _qdb_schema (text TEXT NOT NULL);"
    "CREATE TABLE m (a INTEGER PRIMARY KEY, x REAL CHECK (x < 10), t TEXT);"
    // integer keys that are not the rowid: a real may lie between two of w's keys
    "CREATE TABLE w (n INTEGER PRIMARY KEY, v TEXT) WITHOUT ROWID;"
    "CREATE TABLE d (k INTEGER PRIMARY KEY DESC, v TEXT);"
    "CREATE TABLE i (k INT PRIMARY KEY, v TEXT);"
    "INSERT INTO r0 (rec, k1) VALUES (x'0102', 'a'), (x'0304', 'b'), (x'0506', 'c');"
    "INSERT INTO _qdb_counter VALUES ('TANUSITVANY', 7);"
    "INSERT INTO m VALUES (1, 1.5, 'egy'), (2, 8, NULL);"
    "INSERT INTO w VALUES (1, 'a'), (2, 'b'), (2.5, 'c'), (3, 'd'), ('e4', 'e');";

// Each call gives a private database with the same content, so statements run on one are not seen
// by another. The caller closes it.
sqlite3* Open() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, kTables, nullptr, nullptr, nullptr), SQLITE_OK);
  return db;
}

// Runs one statement to its end (a RETURNING statement's rows are read); its last step code.
int RunSql(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement of the text is compiled, so each entry of a case holds a single one.
  // A finished statement returns SQLITE_DONE, not SQLITE_OK.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return SQLITE_ERROR;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  sqlite3_finalize(s);
  return rc;
}

std::string ValueText(sqlite3_value* v) {
  // In an update the changeset leaves out columns that did not change, and gives a null pointer
  // for them; "-" keeps that apart from a stored NULL, "null".
  if (!v) return "-";
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return std::to_string(sqlite3_value_double(v));
    case SQLITE_NULL: return "null";
    default: {
      const std::string bytes(static_cast<const char*>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      // The full length stands before the first eight bytes, so long values stay short in a
      // failure's text yet differ by size: 20,000 zero bytes begin "b:20000:".
      return (sqlite3_value_type(v) == SQLITE_TEXT ? "t:" : "b:") + std::to_string(bytes.size()) + ":" + bytes.substr(0, 8);
    }
  }
}

// A changeset as sorted lines "table op old... / new...", so that the order of rows inside a
// table does not count.
std::vector<std::string> Lines(const std::string& changeset) {
  std::vector<std::string> lines;
  sqlite3_changeset_iter* it = nullptr;
  // The iterator reads the caller's bytes in place, so the string must outlive it; the cast is
  // there because the parameter is not const.
  EXPECT_EQ(sqlite3changeset_start(&it, static_cast<int>(changeset.size()), const_cast<char*>(changeset.data())),
            SQLITE_OK);
  while (sqlite3changeset_next(it) == SQLITE_ROW) {
    const char* table = nullptr;
    int columns = 0, op = 0, indirect = 0;
    sqlite3changeset_op(it, &table, &columns, &op, &indirect);
    unsigned char* pk = nullptr;
    sqlite3changeset_pk(it, &pk, &columns);
    // The operation is written as SQLite's number, 18 for insert, 23 for update and 9 for delete,
    // followed by one digit for each column, 1 where it belongs to the primary key.
    std::string line = std::string(table) + " " + std::to_string(op) + " pk";
    for (int i = 0; i < columns; ++i) line += pk[i] ? "1" : "0";
    for (int side = 0; side < 2; ++side) {
      line += side ? " /" : " |";
      // An insert has no old values and a delete no new ones, and asking for them is an error; the
      // side's mark is still written, so the two sides cannot be confused.
      if ((side == 0 && op == SQLITE_INSERT) || (side == 1 && op == SQLITE_DELETE)) continue;
      for (int i = 0; i < columns; ++i) {
        sqlite3_value* v = nullptr;
        (side ? sqlite3changeset_new : sqlite3changeset_old)(it, i, &v);
        line += " " + ValueText(v);
      }
    }
    lines.push_back(line);
  }
  // An error met by next ends the loop just as the last change does; finalize returns it, so a
  // malformed changeset fails here and does not pass as a shorter list.
  EXPECT_EQ(sqlite3changeset_finalize(it), SQLITE_OK);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Leaves out _qdb_schema, whose rows are in no changeset and so are not undone, and SQLite's own
// sequence table, which may stay advanced after an undone insert.
std::string Dump(sqlite3* db) {
  std::string out;
  // quote turns NULL into the text NULL, without which one NULL column would make the whole joined
  // row NULL; it also keeps the number 1 apart from the text '1'.
  for (const char* sql : {"SELECT quote(id) || quote(rec) || quote(k1) FROM r0 ORDER BY id",
                          "SELECT quote(name) || quote(next) FROM _qdb_counter ORDER BY name",
                          "SELECT quote(a) || quote(x) || quote(t) FROM m ORDER BY a",
                          "SELECT quote(n) || quote(v) FROM w ORDER BY n",
                          "SELECT quote(rowid) || quote(k) || quote(v) FROM d ORDER BY k",
                          "SELECT quote(rowid) || quote(k) || quote(v) FROM i ORDER BY k"}) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) + std::string(";");
    sqlite3_finalize(s);
    out += "\n";
  }
  return out;
}

// Each transaction is recorded twice, by SQLite's own session and by the recorder, on two
// databases alike: the two changesets hold the same changes, and applying the inverse of the
// recorder's after the commit gives back the database as it was before.
TEST(QdbChangesTest, TheRecordedChangesetEqualsSQLitesSessionAndUndoesTheTransaction) {
  struct Case {
    const char* name;
    std::vector<std::string> statements;
    // Counts net changes by primary key, not statements. A row inserted and then deleted gives 0,
    // and a changed key gives 2, a delete and an insert. In "statement failed half-way" x goes
    // from 1.5 to 6.5 in the first row, then 8 + 5 = 13 breaks the CHECK and SQLite takes the
    // whole statement back, so only the later insert counts.
    size_t changes;  // in the changeset
  } cases[] = {
      {"insert", {"INSERT INTO r0 (rec, k1) VALUES (x'0708', 'd')"}, 1},
      {"update", {"UPDATE r0 SET rec = x'ff', k1 = 'B' WHERE id = 2"}, 1},
      {"delete", {"DELETE FROM r0 WHERE id = 1"}, 1},
      {"insert then update", {"INSERT INTO r0 (rec) VALUES (x'01')", "UPDATE r0 SET k1 = 'e' WHERE id = 4"}, 1},
      {"insert then delete", {"INSERT INTO r0 (rec) VALUES (x'01')", "DELETE FROM r0 WHERE id = 4"}, 0},
      {"update and back", {"UPDATE m SET t = 'ketto' WHERE a = 1", "UPDATE m SET t = 'egy' WHERE a = 1"}, 0},
      {"delete then insert again", {"DELETE FROM m WHERE a = 2", "INSERT INTO m VALUES (2, 3.25, 'uj')"}, 1},
      {"counter", {"UPDATE _qdb_counter SET next = next + 1 WHERE name = 'TANUSITVANY' RETURNING next - 1"}, 1},
      {"counter drawn again and again", {"UPDATE _qdb_counter SET next = next + 1", "UPDATE _qdb_counter SET next = next + 1",
                                         "UPDATE _qdb_counter SET next = next + 1"}, 1},
      {"updated, then deleted", {"UPDATE m SET t = 'uj' WHERE a = 1", "DELETE FROM m WHERE a = 1"}, 1},
      {"truncate", {"DELETE FROM r0"}, 3},
      {"real, text and null", {"INSERT INTO m VALUES (5, -0.125, NULL)", "UPDATE m SET t = NULL, x = 9.5 WHERE a = 1"}, 2},
      {"no primary key", {"INSERT INTO _qdb_schema VALUES ('x')"}, 0},
      // a length of three varint bytes
      {"long blob", {"INSERT INTO r0 (rec) VALUES (zeroblob(20000))", "UPDATE r0 SET rec = zeroblob(200) WHERE id = 3"}, 2},
      {"primary key changed", {"UPDATE m SET a = a + 100 WHERE a = 1"}, 2},
      {"rowid changed", {"UPDATE r0 SET id = id + 10 WHERE id = 1", "UPDATE r0 SET rec = x'aa' WHERE id = 11",
                         "UPDATE r0 SET id = 4 WHERE id = 2"}, 4},
      {"statement failed half-way", {"UPDATE m SET x = x + 5", "INSERT INTO m VALUES (3, 1, 'harom')"}, 1},
      {"many tables", {"INSERT INTO m VALUES (6, 1, 'hat')", "DELETE FROM r0 WHERE id = 2",
                       "UPDATE _qdb_counter SET next = 100"}, 3},
      // rows read back by ranges of consecutive keys: gaps, rows gone inside a range, rows
      // changed out of their order, the ends of the key's values
      {"keys with gaps, deletes among them",
       {"INSERT INTO r0 (rec) VALUES (x'04'), (x'05'), (x'06'), (x'07'), (x'08')", "DELETE FROM r0 WHERE id = 6",
        "UPDATE r0 SET rec = x'22' WHERE id = 2", "DELETE FROM r0 WHERE id = 3", "UPDATE r0 SET k1 = 'f' WHERE id = 1",
        "INSERT INTO r0 (id, rec) VALUES (20, x'20'), (22, x'22')", "DELETE FROM r0 WHERE id = 8"}, 8},
      {"an untouched row inside a range", {"INSERT INTO r0 (id, rec) VALUES (5, x'05'), (7, x'07')",
                                           "INSERT INTO r0 (id, rec) VALUES (6, x'06')",
                                           "UPDATE r0 SET rec = x'99' WHERE id = 4 OR id = 2"}, 4},
      {"the ends of the keys", {"INSERT INTO r0 (id, rec) VALUES (9223372036854775807, x'01')",
                                "INSERT INTO r0 (id, rec) VALUES (9223372036854775806, x'02')",
                                "INSERT INTO m VALUES (-9223372036854775808, 1, NULL), (-1, 2, NULL), (0, 3, NULL)"}, 5},
      {"a real and a text among integer keys", {"DELETE FROM w WHERE n = 2", "UPDATE w SET v = 'y' WHERE n = 3",
                                                "UPDATE w SET v = 'z' WHERE n = 2.5", "DELETE FROM w WHERE n = 'e4'",
                                                "INSERT INTO w VALUES (4, 'e')", "INSERT INTO w VALUES (0.5, 'f')"}, 6},
      {"keys apart from the rowid", {"INSERT INTO d VALUES (7, 'a'), (8, 'b')", "INSERT INTO i VALUES (9, 'c'), (10, 'd')",
                                     "UPDATE d SET v = 'e' WHERE k = 8", "UPDATE i SET k = 11 WHERE k = 9",
                                     "UPDATE i SET v = 'f'"}, 4},
      {"tables taken in turns", {"INSERT INTO r0 (rec) VALUES (x'04')", "INSERT INTO m VALUES (3, 1, 'h')",
                                 "INSERT INTO r0 (rec) VALUES (x'05')", "UPDATE _qdb_counter SET next = 8",
                                 "INSERT INTO m VALUES (4, 2, 'n')", "INSERT INTO w VALUES (5, 'o')",
                                 "DELETE FROM r0 WHERE id = 4", "INSERT INTO r0 (rec) VALUES (x'06')"}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3* withSession = Open();
    sqlite3* withRecorder = Open();
    const std::string before = Dump(withRecorder);
    sqlite3_session* session = nullptr;
    ASSERT_EQ(sqlite3session_create(withSession, "main", &session), SQLITE_OK);
    // A null table name attaches every table.
    ASSERT_EQ(sqlite3session_attach(session, nullptr), SQLITE_OK);
    qordb::ChangeRecorder recorder(withRecorder);
    RunSql(withSession, "BEGIN");
    RunSql(withRecorder, "BEGIN");
    // Started inside the transaction, before its first statement, so that it sees the same changes
    // as the session.
    recorder.Start();
    // The two result codes are compared with each other and not with SQLITE_DONE, because one case
    // has a statement that is meant to fail on both sides.
    for (const std::string& sql : c.statements) EXPECT_EQ(RunSql(withRecorder, sql), RunSql(withSession, sql)) << sql;
    int size = 0;
    void* bytes = nullptr;
    ASSERT_EQ(sqlite3session_changeset(session, &size, &bytes), SQLITE_OK);
    const std::string expected(static_cast<char*>(bytes), static_cast<size_t>(size));
    sqlite3_free(bytes);
    std::string recorded;
    // Taken while the transaction is still open and the recorder still started.
    ASSERT_TRUE(recorder.Changeset(&recorded));
    EXPECT_EQ(Lines(recorded), Lines(expected));
    EXPECT_EQ(Lines(recorded).size(), c.changes);
    // Stopped before the inverse is applied, so that the undoing is not itself recorded.
    recorder.Stop();
    RunSql(withRecorder, "COMMIT");
    const std::string after = Dump(withRecorder);
    int inverseSize = 0;
    void* inverse = nullptr;
    // Inverting turns inserts into deletes and deletes into inserts, and swaps the old and new
    // values of updates.
    ASSERT_EQ(sqlite3changeset_invert(static_cast<int>(recorded.size()), recorded.data(), &inverseSize, &inverse),
              SQLITE_OK);
    // Any row that does not hold the values the inverse expects aborts and rolls back the whole
    // apply, so SQLITE_OK below means that every change met its row as recorded.
    auto abort = [](void*, int, sqlite3_changeset_iter*) { return SQLITE_CHANGESET_ABORT; };
    EXPECT_EQ(sqlite3changeset_apply(withRecorder, inverseSize, inverse, nullptr, abort, nullptr), SQLITE_OK);
    sqlite3_free(inverse);
    EXPECT_EQ(Dump(withRecorder), before) << "after the commit:\n" << after;
    // A session has to be deleted before its database is closed. That database's transaction was
    // never committed; closing it drops the changes.
    sqlite3session_delete(session);
    sqlite3_close_v2(withSession);
    sqlite3_close_v2(withRecorder);
  }
}

// Only what is recorded between Start and Stop counts.
TEST(QdbChangesTest, RecordsOnlyWhileStarted) {
  sqlite3* db = Open();
  qordb::ChangeRecorder recorder(db);
  RunSql(db, "INSERT INTO m VALUES (7, 1, 'het')");
  EXPECT_TRUE(recorder.Empty());
  recorder.Start();
  RunSql(db, "DELETE FROM m WHERE a = 7");
  EXPECT_FALSE(recorder.Empty());
  std::string changeset;
  ASSERT_TRUE(recorder.Changeset(&changeset));
  // The row was inserted before Start, so its delete stands alone; had the insert been recorded
  // too, the two would have cancelled out. No transaction is open here, so the recorder keeps the
  // change past the statement's own commit.
  EXPECT_EQ(Lines(changeset), std::vector<std::string>{"m 9 pk100 | 7 1.000000 t:3:het /"});
  recorder.Stop();
  EXPECT_TRUE(recorder.Empty());
  RunSql(db, "DELETE FROM m");
  EXPECT_TRUE(recorder.Empty());
  // With nothing recorded the call still succeeds, and it clears the string, which held the
  // earlier changeset until now.
  ASSERT_TRUE(recorder.Changeset(&changeset));
  EXPECT_EQ(changeset, "");
  sqlite3_close_v2(db);
}

// A touched table that can no longer be read gives no changeset, rather than one without its
// rows.
TEST(QdbChangesTest, ATouchedTableThatCannotBeReadGivesNoChangeset) {
  sqlite3* db = Open();
  qordb::ChangeRecorder recorder(db);
  RunSql(db, "BEGIN");
  recorder.Start();
  RunSql(db, "INSERT INTO m VALUES (8, 2, 'nyolc')");
  // The insert has marked a row of m as touched, and with the table gone its present values cannot
  // be read back. The result is asserted because the test means nothing if the drop fails.
  ASSERT_EQ(RunSql(db, "DROP TABLE m"), SQLITE_DONE);
  std::string changeset;
  EXPECT_FALSE(recorder.Changeset(&changeset));
  recorder.Stop();
  RunSql(db, "ROLLBACK");
  sqlite3_close_v2(db);
}

}  // namespace
