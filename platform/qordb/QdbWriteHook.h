// The file layer under the server's SQLite files: SQLite's default VFS, with the test hook of
// QorDbHost.h (SetFileWriteHook) called before each write, truncation and sync of a file, the
// database files it creates made as the process's umask says (0666 under it), the pages of each
// "-shm" region given disk blocks before SQLite writes into them (a full disk fails the call
// instead of ending the process), the system's reason of a failed call kept (TakeSystemError),
// and the parts of a commit over several databases shown together (ShownTogether).
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace qordb {

// The name of that VFS for sqlite3_open_v2, registered on first use (null when SQLite has no
// default VFS to wrap). Called under the server's lock.
const char* HookedVfsName();

// The system's error (errno) of the last call of this thread into that VFS that failed for it
// (an I/O error, a full disk, a file that cannot be opened), taken as the call failed, before
// anything SQLite did after it could change errno; 0 when none failed since the last take.
// Taking it clears it.
int TakeSystemError();

// What NotAtItsName says of another file standing at the name.
inline constexpr char kReplacedByAnother[] = "replaced by another file";
// What became of the database file a handle of that VFS has open, as its name shows now: "" while
// the name (not followed as a link) still names it, else "removed" or kReplacedByAnother (a backup
// or another station's copy moved over it). One look at the name: that it named the handle's file
// was proven as the file was opened. seen: the name's file as looked at, where it is the handle's.
std::string NotAtItsName(sqlite3* db, struct stat* seen = nullptr);
// The same of db's log ("-wal") as its handle has it open: "" while its name names it (or the
// handle has none open yet), else "removed" or kReplacedByAnother (a log put back moved over it).
std::string LogNotAtItsName(sqlite3* db);

// Test hook (the fault hook "FoldCopyHold"): hold runs once, inside this thread's next checkpoint of
// a station database through that VFS, as it has taken the checkpointer's lock, before it copies
// anything (no save's lock held); an empty one clears it.
void HoldInsideNextCopy(std::function<void()> hold);

// Test hook (the fault hook "FoldLookHold"): hold runs once, inside this thread's next look of a
// fold for reads of a log, every frame in the file: before it asks the read marks (LookHoldNow)
// where it sees them, else inside SQLite's own look, under the write lock (its read marks' locks
// taken). An empty one clears it.
void HoldInsideNextLook(std::function<void()> hold);
void LookHoldNow();

// Test hook (the fault hooks "RecoverHold", "RecoverInsideHold"): hold runs once, as this thread
// next rebuilds a log's index (SQLite's recovery, at the first read after every process closed the
// database): before it takes the lock of the rebuilding (the log's write lock held), or once it has
// taken it (inside). An empty one clears it.
void HoldAtNextRecovery(std::function<void()> hold, bool inside);

// SQLite's own tries of a read whose log's index another process holds as it rebuilds it end after
// ms (the read answers SQLITE_PROTOCOL); where that process holds it past its bound, that holds as
// long as the server's busy timeout. SQLite's own are about 10 s.
void BoundRetries(int ms);

// The bytes of a database's "-shm" file that SQLite's reads of its log lock while they read it
// (their read marks); a read of the file alone (begun while every frame of the log was in the file)
// locks the byte before them, kFileReadMarkAt, which keeps any later frame from being copied into
// the file.
inline constexpr long kReadMarksAt = 124, kReadMarksEnd = 127, kFileReadMarkAt = kReadMarksAt - 1;
// Whether a read of the log of the database at path holds a read mark now, in any process (this
// one too), as a descriptor of this process's on its "-shm" file (SQLite's own) tells it: 1 held,
// 0 none, -1 not known (no handle of this process has that file open, it stands elsewhere, the
// system shows no descriptors). No lock is taken: a process stopped while it asks holds nobody
// back. The descriptor found is remembered and proven by device and inode at the next look, so a
// look costs the same however many descriptors the host holds, and needs no descriptor of its own
// (at the host's descriptor limit too) once it has found SQLite's; the server looks as it opens
// each database.
int LogReadsHeld(const std::string& path);

// Calls the test hook before a change the server makes to a file itself, outside SQLite
// ("sync", "rename", "delete").
void BeforeFileChange(const char* what);

// The calling thread's next sync of a file of this VFS first calls before (once; null: none): a
// commit's part waits there for the writes its log's sync is to follow.
void BeforeNextSync(void (*before)());

// The parts of one commit over several databases, each committed by a thread of its own: a part
// whose log's frames are on the disk (SQLite's sync of its log, which it shows them after) waits
// there until every other part's are too, or its commit ended without them; the last to come
// runs shown() before any part goes on, so that no part is shown before it ran.
class ShownTogether {
 public:
  ShownTogether(int parts, std::function<void()> shown) : left_(parts), shown_(std::move(shown)) {}
  ShownTogether(const ShownTogether&) = delete;
  ShownTogether& operator=(const ShownTogether&) = delete;
  // Runs commit, the calling thread's part (a COMMIT on one handle of that VFS), as one of them.
  template <class Commit>
  void Part(Commit&& commit) {
    Join();
    commit();
    Leave();
  }
  // Comes: the last one runs shown() and lets every waiting part go on; the others wait when wait.
  void Arrive(bool wait);

 private:
  void Join();
  void Leave();  // a part that ended without its log's sync comes now, without waiting
  std::mutex mu_;
  std::condition_variable cv_;
  int left_;
  std::function<void()> shown_;
};

}  // namespace qordb
