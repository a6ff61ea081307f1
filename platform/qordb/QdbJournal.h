// Commits that span several database files: each file's changes are written to a journal,
// durably, before the first file commits; a file that did not commit gets them replayed.
// Every file of such a commit keeps the commit's number in its table _qdb_commit.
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

// In one transaction of db: applies the changeset unless db already holds commit txn.
// 0 or the SQLite error code.
int ReplayUnlessCommitted(sqlite3* db, int64_t txn, const std::string& changeset);

}  // namespace qordb
