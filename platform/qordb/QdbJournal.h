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

// Writes <folder>/commit-<txn>.journal and syncs it and its folder; its path into *path.
// False on failure.
bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path);

// A journal file kept open by one process and written again by each of its commits: made
// once (zero-filled, synced, its folder synced), so a commit costs one write and one data
// sync. The owner holds a lock on it; content left from an earlier commit is harmless (the
// marks rule settles it) and the header is cleared after each commit. Closing removes it.
class ReusableJournal {
 public:
  ReusableJournal() = default;
  ReusableJournal(const ReusableJournal&) = delete;
  ReusableJournal& operator=(const ReusableJournal&) = delete;
  ~ReusableJournal() { Close(false); }
  // Writes the journal from offset 0 and syncs its data; made first when this process has
  // none yet. Its path into *path. False on failure.
  bool Write(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries, std::string* path);
  // Whether path is this journal.
  bool Is(const std::string& path) const;
  // Clears the header (not synced): the file holds no journal until the next Write.
  void Clear();
  // Closes the file; removes it unless keep (it still holds an unsettled commit).
  void Close(bool keep);

 private:
  int fd_ = -1;
  int owner_ = 0;  // the process that made it: a forked child makes its own
  std::string path_;
};

// Removes a journal file that no living process keeps open for reuse; one that is kept
// (locked by its owner) only has its header cleared.
void RemoveJournalFile(const std::string& path);

// Reads a journal; false when it is incomplete or damaged (then nothing was committed by it).
bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries);

// The journal files of a folder; only those that hold a journal unless all.
std::vector<std::string> ListJournals(const std::string& folder, bool all = false);

// Whether db holds commit txn (into *held). 0 or the SQLite error code.
int HoldsCommit(sqlite3* db, int64_t txn, bool* held);

// In one transaction of db: when db holds commit txn, applies the inverse of the changeset.
// A row changed since by a later commit is left as that commit wrote it (never overwritten).
// 0 or the SQLite error code.
int UndoIfCommitted(sqlite3* db, int64_t txn, const std::string& changeset);

}  // namespace qordb
