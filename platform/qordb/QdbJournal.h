// Commits that span several database files: each file's changes are written to a journal,
// durably, before the first file commits. Every file of such a commit keeps the commit's
// number in its table _qdb_commit, as part of the commit's own changes: a file holds the
// number exactly when it committed, and undoing its changes removes the number again.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qordb {

struct JournalEntry {
  int db = 0;             // database number
  std::string changeset;  // the file's changes (SQLite session changeset)
};

// Writes <folder>/commit-<txn>.journal and syncs it; its path into *path. False on failure.
bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path);

// Reads a journal; false when it is incomplete or damaged (then nothing was committed by it).
bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries);

// The journals left in a folder.
std::vector<std::string> ListJournals(const std::string& folder);

// Whether db holds commit txn (into *held). 0 or the SQLite error code.
int HoldsCommit(sqlite3* db, int64_t txn, bool* held);

// In one transaction of db: when db holds commit txn, applies the inverse of the changeset.
// A row changed since by a later commit is left as that commit wrote it (never overwritten).
// 0 or the SQLite error code.
int UndoIfCommitted(sqlite3* db, int64_t txn, const std::string& changeset);

}  // namespace qordb
