// Keeping a database's write-ahead log small while other processes read it (QorDbHost.h,
// kLogBoundBytes, says what it promises). SQLite starts a log over only at a moment when no
// reader still reads an older state of the file; readers that overlap without pause never leave
// one, and the log grows for as long as they do. So the committing process folds the log back
// itself once a commit has left it past kLogFoldBytes (SQLite's TRUNCATE checkpoint), and where
// older reads stand in the way it makes the moment (the fold's gate, QdbServer.cpp).
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/qordb/QorDbHost.h"

namespace qordb {

// What a handle knows of its file's log: frames counted as SQLite counts them at each commit.
struct LogWatch {
  int foldAt = 0;  // the log's frames at which a fold is due
  int first = 0;   // foldAt while no fold was put off since the log last started over
  int step = 0;    // frames of kLogFoldStepBytes
  int last = 0;    // the log's frames at the last commit seen
  int64_t frameBytes = 0;
  bool due = false;
};

// Watches db's log from its next commit on: a commit that leaves the log at w->foldAt frames or
// more makes a fold due (w->due); one that finds the log shorter than the commit before it found
// it (the log started over, by a fold or by itself) brings w->foldAt back to w->first. SQLite's
// own checkpoint at each commit past 1,000 frames (which copies what no reader needs, never
// waiting) stays. After the log starts over by itself, a commit cuts its file back to
// kLogFoldBytes (SQLite's journal size limit).
void WatchLog(sqlite3* db, LogWatch* w);

// One try at folding db's log back and starting it over, waiting up to waitMs (0: for nobody) for
// a save under way, a read or another process's fold, else SQLITE_BUSY. db is out of any
// transaction of its own; busyMs is the handle's busy timeout, given back afterwards. rc is
// SQLite's answer; frames the log's frames as the try found them and copied those of them it
// copied into the database (-1 when unknown): all copied, only a save under way or reads of the
// newest state stood in the way. A try that fails leaves every state of the file as readable as
// before.
struct FoldTry {
  int rc = SQLITE_OK;
  int frames = -1;
  int copied = -1;
  bool folded() const { return rc == SQLITE_OK; }
  bool allCopied() const { return frames >= 0 && copied == frames; }
};
FoldTry TryFold(sqlite3* db, int busyMs, int waitMs = 0);

// After a fold was tried: started over, the trigger is back at its first value; else it is put
// off until the log has grown by w->step past what the try found.
void AfterFold(LogWatch* w, const FoldTry& t);

}  // namespace qordb
