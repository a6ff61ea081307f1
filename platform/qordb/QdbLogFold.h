// Keeping a database's write-ahead log small while other processes read it (QorDbHost.h,
// kLogBoundBytes, says what it promises). SQLite starts a log over only at a moment when no
// reader still reads an older state of the file; readers that overlap without pause never leave
// one, and the log grows for as long as they do. So the committing process folds the log back
// itself once a commit has left it past kLogFoldBytes (SQLite's TRUNCATE checkpoint).
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/qordb/QorDbHost.h"

namespace qordb {

// What a handle knows of its file's log: frames counted as SQLite counts them at each commit.
struct LogWatch {
  int foldAt = 0;  // the log's frames at which a fold is due
  int first = 0;   // foldAt after a fold that started the log over
  int step = 0;    // frames of kLogFoldStepBytes
  bool due = false;
};

// Watches db's log from its next commit on: a commit that leaves the log at w->foldAt frames or
// more makes a fold due (w->due). SQLite's own checkpoint at each commit past 1,000 frames
// (which copies what no reader needs, never waiting) stays. After the log starts over by
// itself, a commit cuts its file back to kLogFoldBytes (SQLite's journal size limit).
void WatchLog(sqlite3* db, LogWatch* w);

// Folds db's log back (w->due or not): db is out of any transaction of its own. busyMs is the
// handle's busy timeout, given back afterwards. Whether the log was started over and its file
// emptied; false leaves every state of the file as readable as before (a read of an older one
// outlasted the wait, or a write failed: what was committed stays committed, in the log).
bool FoldLog(sqlite3* db, LogWatch* w, int busyMs);

}  // namespace qordb
