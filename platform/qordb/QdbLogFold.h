// Keeping a database's write-ahead log small while other processes read it (QorDbHost.h,
// kLogBoundBytes, says what it promises). SQLite starts a log over only at a moment when no
// reader still reads an older state of the file; readers that overlap without pause never leave
// one, and the log grows for as long as they do. So the committing process folds the log back
// itself once a commit has left it past kLogFoldBytes (every frame copied into the file while no
// read of the log is left: the next save starts it over), and where older reads stand in the way
// it makes the moment (the fold's gate, QdbFold.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>

#include "platform/qordb/QorDbHost.h"

namespace qordb {

// What a process knows of one database file's log, shared by its handles on the file (each
// commit of any of them is seen): frames counted as SQLite counts them at each commit. Its
// fields are read and written under mu.
struct LogWatch {
  std::mutex mu;
  int foldAt = 0;  // the log's frames at which a fold is due
  int first = 0;   // foldAt while no fold was put off since the log last started over
  int step = 0;    // frames of kLogFoldStepBytes
  int last = 0;    // the log's frames at the last commit seen
  int copied = -1;  // of them, those copied into the file after it (StepLog), or -1: not known
  int64_t frameBytes = 0;
  bool due = false;
  bool stepDue = false;  // the last commit left the log at kPassiveFrames or more (StepLog)
  // The log's salt (its header's, which SQLite changes each time the log starts over) at the
  // commit that made the fold due, and when foldAt was raised: a log started over by any process
  // since brings foldAt back.
  uint64_t dueSalt = 0, raisedSalt = 0;
};

// Watches db's log from its next commit on, w shared by every handle of this process on the file
// (each handle is watched once, w set up by the first): a commit that leaves the log at w->foldAt
// frames or more makes a fold due (w->due); one that finds the log started over since foldAt was
// raised (shorter than the commit before it found it, or with another salt: by a fold or by
// itself, in any process) brings w->foldAt back to w->first; one that leaves it at
// kPassiveFrames or more makes a step due (w->stepDue, StepLog). SQLite's own checkpoint at a
// commit is left to StepLog, which the committing call runs once its commit has let go of every
// lock, so that no read of another workstation waits for it. After the log starts over by itself,
// a commit cuts its file back to kLogFoldBytes (SQLite's journal size limit).
inline constexpr int kPassiveFrames = 1000;  // sqlite3_wal_autocheckpoint's default
void WatchLog(sqlite3* db, LogWatch* w);

// The step a commit left due on w's log (w->stepDue), on db, a handle on the file out of any
// transaction (TryFold takes its busy handler away): copies into the file what no read of an older state
// needs (TryFold's kCopy, waiting for nobody, holding no save back while it copies), so that the copying is spread over the commits and
// a fold finds little left to copy; w->copied tells what it found. Nothing when no step is due.
void StepLog(sqlite3* db, LogWatch* w);

// A checkpoint of db's log, waiting for nobody (db's busy handler is taken away), that copies what
// no read of an older state needs, holding no save back (SQLite's PASSIVE checkpoint): kCopy only
// that. kFold then tells whether the log is folded: every frame is in the file and no read of the
// log is left (LogReadsHeld), so that the next save starts it over (SQLite does so where nobody
// reads the log as a save begins, and cuts its file back to its journal size limit); else, or
// where a read or a save stands in the way, SQLITE_BUSY. No try takes the file's write lock (a
// process stopped at any moment of a fold keeps no save from the file), except where the reads of
// the log cannot be seen (no /proc): SQLite then looks for them under it, for that step alone
// (its RESTART checkpoint). db is out of any
// transaction of its own. rc is SQLite's answer; frames the log's frames as the try found them and
// copied those of them copied into the database by now (-1 when unknown): all copied, only a save
// under way or reads of the newest state stood in the way. A try that fails leaves every state of
// the file as readable as before. busyMs: a busy timeout the handle is given after the try (0: none).
// seeReads false: as where the reads cannot be seen.
enum class FoldKind { kCopy, kFold };
struct FoldTry {
  int rc = SQLITE_OK;
  int frames = -1;
  int copied = -1;
  bool folded() const { return rc == SQLITE_OK; }
  bool busy() const { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
  bool allCopied() const { return frames >= 0 && copied == frames; }
};
FoldTry TryFold(sqlite3* db, FoldKind kind, int busyMs = 0, bool seeReads = true);

// After a fold of the log w watches was tried (or put off without a try): started over, the
// trigger is back at its first value; else it is put off until the log has grown by w->step past
// what the try found, and comes back once the log has started over since the commit that made
// the fold due.
void AfterFold(LogWatch* w, const FoldTry& t);

}  // namespace qordb
