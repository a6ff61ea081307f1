// Commits that span several database files. Every file of such a commit keeps the commit's
// number in its table _qdb_commit, as part of the commit's own changes: a file holds the
// number exactly when it committed, and undoing its changes removes the number again.
// Each file's part also carries its own undo record (table _qdb_undo: the number, the names
// of all the commit's files, the part's changes, where each file stood as it began), so a part is never durable without what
// undoes it, and the parts commit side by side. A commit some of whose files hold its number
// and others not is undone in those that hold it, each from its own record.
// Journal files (one file listing every part's changes, synced before the first part
// committed) were written by earlier versions; those left by a crash are still settled.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qordb {

struct JournalEntry {
  int db = 0;             // database number
  std::string changeset;  // the file's changes (SQLite session changeset)
};

// Syncs a folder's entries (names made, moved or removed). False on failure.
bool SyncFolder(const std::string& folder);

// path with ".<process>.<number><tail>" added: a name no other call of any process uses.
std::string UniqueName(const std::string& path, const char* tail);

// Whether name is UniqueName(base, tail)'s name (base without its folder) of a process that
// has ended.
bool EndedProcessName(const std::string& name, const std::string& base, const char* tail);

// What stands at name when it is not a plain file with one name, as the server makes its
// files, or "".
std::string OwnFileShape(const std::string& name, const struct stat& st);

// Opens path (flags O_RDONLY or O_RDWR) without following a link and without waiting, and
// checks on the handle that it is a plain file with one name. The descriptor, or -1 with errno
// set (ENOENT when nothing stands there) and *why naming what stands there.
int OpenOwnFile(const std::string& path, int flags, std::string* why);

// Moves from to to unless something stands at to (then false with errno EEXIST): what another
// made there is never replaced. False with errno set on failure (from stays then).
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

// Makes path new, size zero bytes long, with the mode and group of its folder's databases
// (TakeDatabasesMode): written under a name of its own, then moved to path without replacing
// what may stand there meanwhile. Whether it was made (false with errno set;
// EEXIST when something stands there).
bool MakeOwnFile(const std::string& path, off_t size);

// Writes <folder>/<name> whole, with the mode and group of the folder's databases
// (TakeDatabasesMode): created new under a name of its own, synced, moved in place
// and the folder synced, so that the file is there complete or not at all. False on failure
// (no file of this call's then).
bool WriteFileWhole(const std::string& folder, const std::string& name, const std::string& bytes);

// Writes <folder>/commit-<txn>.journal, as earlier versions did, and syncs it and its folder;
// its path into *path. False on failure.
bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path);

// Removes a journal file that no living process keeps open for reuse; one that is kept
// (locked by its owner, an earlier version's process) only has its header cleared.
void RemoveJournalFile(const std::string& path);

// Reads a journal; false when it is incomplete or damaged (then nothing was committed by it).
bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries);

// The journal files of a folder; only those that hold a journal unless all.
std::vector<std::string> ListJournals(const std::string& folder, bool all = false);

// The statements run at each commit (their SQL a literal, one statement each), prepared once on a
// handle that keeps them (KeepStatements, until ForgetStatements, before it closes), else for
// their one use. A statement kept and in use is not handed out twice: a second use prepares its
// own.
void KeepStatements(sqlite3* db);
void ForgetStatements(sqlite3* db);
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();  // reset (kept) or finalized
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  int status() const { return rc_; }  // SQLite's of its preparation

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool kept_ = false;
  int rc_ = SQLITE_OK;
};
// Runs sql (a literal) with txn bound to ?1 on db; SQLITE_DONE once done.
int StepWithTxn(sqlite3* db, const char* sql, int64_t txn);
// Runs a statement without rows (BEGIN, COMMIT, ROLLBACK, a write) on db. SQLite's status
// (SQLITE_OK once done), its message kept on the handle as sqlite3_exec keeps it.
int Run(sqlite3* db, const char* sql);

// Whether db holds commit txn (into *held). 0 or the SQLite error code.
int HoldsCommit(sqlite3* db, int64_t txn, bool* held);

// In one transaction of db: when db holds commit txn, applies the inverse of its changes (the
// changeset given, else db's own undo record of txn) and removes its undo record. A row
// changed since by a later commit is left as that commit wrote it (never overwritten).
// 0 or the SQLite error code.
int UndoIfCommitted(sqlite3* db, int64_t txn, const std::string* changeset = nullptr);

// Where each file of a commit over several databases stood as the commit began: the commit's
// time (microseconds since 1970, told to a person, never compared), the folder's commit count as
// it began (order: even, under the commit lock; -1 unknown, as in records of earlier builds) and,
// in the order of its files, the digest of the commit numbers each file held (CommitsDigest). A
// file that lacks the commit and stands where it stood then is one the commit stopped part-way in
// (or one put back from just before it); one that stands elsewhere was put back from another
// moment.
struct Priors {
  int64_t time = 0;
  int64_t order = -1;
  std::vector<uint64_t> digests;
  bool known() const { return time > 0; }
};
std::string PriorsText(const Priors& priors);
Priors ParsePriors(const std::string& text);  // not known() for "" or a text that is none

// The commit numbers db holds (_qdb_commit), into *out. 0 or the SQLite error code.
int CommitNumbers(sqlite3* db, std::set<int64_t>* out);
// The digest of a file's commit numbers, as CommitsDigest gives it.
uint64_t DigestOf(const std::set<int64_t>& numbers);
// The digest of the commit numbers db holds (_qdb_commit). 0 or the SQLite error code.
int CommitsDigest(sqlite3* db, uint64_t* digest);

// Writes db's undo record of commit txn (in db's open transaction): files, the names of the
// commit's database files joined by ','; changeset, db's part; priors (PriorsText), where its
// files stood. 0 or the SQLite error code.
int WriteUndo(sqlite3* db, int64_t txn, const std::string& files, const std::string& changeset,
              const std::string& priors);

// Whether db's undo records keep where a commit's files stood (files of earlier builds do not,
// until the server gives them the column). 
bool KeepsPriors(sqlite3* db);

// Removes db's undo record of commit txn. 0 or the SQLite error code.
int DropUndo(sqlite3* db, int64_t txn);

// An undo record as ListUndo reads it: the commit, the names of its files, where they stood.
struct UndoRecord {
  int64_t txn = 0;
  std::vector<std::string> files;
  Priors priors;
};
// The commits db keeps undo records of, oldest number first. 0 or the SQLite error code.
int ListUndo(sqlite3* db, std::vector<UndoRecord>* out);

// The numbers of the commits db keeps undo records of, added to *out. 0 or the SQLite error code.
int UndoNumbers(sqlite3* db, std::set<int64_t>* out);

// In db's open transaction: removes from _qdb_commit every number but keep that named does not
// hold. A commit whose undo records are all gone is never settled again, so its number is asked
// for by nobody; removed as a change of the transaction, it comes back when the transaction's
// part is undone. 0 or the SQLite error code.
int DropUnneededCommits(sqlite3* db, int64_t keep, const std::set<int64_t>& named);

// The commits over several databases of folder that some of their files hold and others not
// (read past the server): none once every commit is settled.
std::vector<int64_t> UnsettledCommits(const std::string& folder);

}  // namespace qordb
