// The changes of one open transaction on one SQLite handle, recorded from the writes
// themselves (SQLite's pre-update hook) and given as a changeset in SQLite's session format,
// so that sqlite3changeset_invert and sqlite3changeset_apply undo them. Tables without a
// primary key are not recorded. Per row, the changeset holds what the transaction did in all:
// its values before the transaction and its values now.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>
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
  // Ends one write statement: its changes are kept when it succeeded and dropped when it
  // failed (SQLite then rolled back the part it had done).
  void EndStatement(bool succeeded);
  // Whether no change was recorded.
  bool Empty() const { return rows_ == 0 && pending_.empty(); }
  // The kept changes as a changeset. False when a table's layout could not be read or a
  // statement's changes were not ended.
  bool Changeset(std::string* out) const;

 private:
  struct Table {
    std::string name;
    int columns = 0;
    std::vector<uint8_t> pk;  // per column: part of the primary key
    std::vector<bool> real;   // per column: of real affinity
    bool recorded = false;    // has a primary key
  };
  struct Row {
    bool before = false, now = false;  // the row existed before the transaction / exists now
    std::string old, current;          // its encoded values then and now
  };
  struct TableRows {
    std::unordered_map<std::string, size_t> index;  // primary key values -> rows
    std::vector<Row> rows;
  };
  struct Pending {
    int table = 0;
    int op = 0;
    std::string key, old, current;
  };

  static void Hook(void* self, sqlite3* db, int op, const char* dbName, const char* table, sqlite3_int64,
                   sqlite3_int64);
  void OnChange(int op, const char* table);
  int TableOf(const char* name);
  void Keep(const Pending& p);

  sqlite3* db_;
  bool on_ = false;
  bool broken_ = false;  // a table's layout could not be read while on
  std::vector<Table> tables_;
  std::unordered_map<std::string, int> tableIndex_;
  std::unordered_map<const char*, int> byAddress_;
  std::vector<TableRows> changes_;  // by table
  std::vector<int> order_;          // tables in the order first changed
  std::vector<Pending> pending_;    // the running statement's changes
  size_t rows_ = 0;
};

}  // namespace qordb
