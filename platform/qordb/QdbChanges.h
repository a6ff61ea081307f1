// The changes of one open transaction on one SQLite handle, recorded from the writes
// themselves (SQLite's pre-update hook) and given as a changeset in SQLite's session format,
// so that sqlite3changeset_invert and sqlite3changeset_apply undo them. Tables without a
// primary key are not recorded. Per row, the changeset holds what the transaction did in all:
// its values before its first change (kept then) and its values now (read when asked: the rows
// of a one-column integer key by ranges of consecutive keys, a stepped read each), so a
// statement that failed and was rolled back counts for nothing.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qordb {

class ChangeRecorder {
 public:
  // Installs the hook on db for this recorder's life; recording starts with Start.
  explicit ChangeRecorder(sqlite3* db);
  ~ChangeRecorder();
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;

  // Forgets what was recorded and records from now on.
  void Start();
  // Forgets what was recorded and records nothing until the next Start.
  void Stop();
  // Whether a change touched a row.
  bool Empty() const { return rows_ == 0; }
  // The changes as a changeset: each touched row as it was before its first change and as
  // it is now (read in the open transaction). False when a table's layout could not be read
  // or a row could not be.
  bool Changeset(std::string* out);

 private:
  struct Table {
    std::string name;
    int columns = 0;
    std::vector<uint8_t> pk;          // per column: part of the primary key
    std::vector<bool> real;           // per column: of real affinity
    std::vector<std::string> names;   // the columns
    bool recorded = false;            // has a primary key
    int intKey = -1;                  // the column of a primary key of one column of integer affinity
    bool rowidKey = false;            // intKey is the rowid's alias (AUTOINCREMENT): the hook's rowids are its values
    sqlite3_stmt* select = nullptr;   // the row by its primary key, made at the first changeset
    sqlite3_stmt* range = nullptr;    // the rows of intKey from ?1 to ?2 in its order (likewise)
  };
  struct Row {
    std::string key;     // its primary key's encoded values
    bool before = false;  // it existed before the transaction, with these values:
    std::string old;
  };
  struct TableRows {
    std::unordered_map<std::string, size_t> index;  // primary key values -> rows
    std::vector<Row> rows;
  };

  static void Hook(void* self, sqlite3* db, int op, const char* dbName, const char* table, sqlite3_int64,
                   sqlite3_int64);
  void OnChange(int op, const char* table, sqlite3_int64 oldRowid, sqlite3_int64 newRowid);
  int TableOf(const char* name);
  void Touch(int table, std::string key, bool before, std::string old);
  // Whether the row of that key was changed before in the transaction (its first change is kept).
  bool Touched(int table, const std::string& key) const;
  // A statement reading the table's columns, made once: by its primary key, or (range) the
  // rows of intKey from ?1 to ?2 in its order. Null on an error.
  sqlite3_stmt* Select(Table& t, bool range);
  // The row's values now appended to now_; 1 when found, 0 when it is gone, -1 on an error.
  int ReadRow(Table& t, const std::string& key);
  // The current row of s, encoded, appended to now_.
  void PutRow(const Table& t, sqlite3_stmt* s);
  // The values now of each of the table's rows into now_ and at_. False on an error.
  bool ReadRows(Table& t, const std::vector<Row>& rows);

  sqlite3* db_;
  bool on_ = false;
  bool broken_ = false;  // a table's layout could not be read while on
  std::vector<Table> tables_;
  std::unordered_map<std::string, int> tableIndex_;
  std::unordered_map<const char*, int> byAddress_;
  std::vector<TableRows> changes_;  // by table
  std::vector<int> order_;          // tables in the order first changed
  size_t rows_ = 0;
  // While a changeset is made: the values now of one table's rows, encoded one after another,
  // and where each row's are (by row; kGone when it is gone). Kept for their memory.
  static constexpr size_t kGone = static_cast<size_t>(-1);
  std::string now_;
  std::vector<std::pair<size_t, size_t>> at_;
  std::vector<std::pair<int64_t, size_t>> ids_;  // the rows of an integer key: the key, the row
  std::string changed_;                          // an update's new values
};

}  // namespace qordb
