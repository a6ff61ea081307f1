#include "platform/qordb/QdbLogFold.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/qordb/QdbWriteHook.h"

namespace qordb {

namespace {

// The salt in the header of db's log (bytes 16 to 23), which SQLite changes each time the log
// starts over: read through the handle's own log where it has it open, else from the file; 0 for
// a log emptied.
uint64_t LogSalt(sqlite3* db) {
  unsigned char salt[8] = {};
  sqlite3_file* log = nullptr;
  if (!db) return 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods) {
    if (log->pMethods->xRead(log, salt, sizeof salt, 16) != SQLITE_OK) return 0;
  } else if (const char* path = sqlite3_db_filename(db, "main"); path && *path) {
    const int fd = open(sqlite3_filename_wal(path), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && pread(fd, salt, sizeof salt, 16) == static_cast<ssize_t>(sizeof salt);
    if (fd >= 0) close(fd);
    if (!read) return 0;
  }
  uint64_t value = 0;
  std::memcpy(&value, salt, sizeof value);
  return value;
}

int AfterCommit(void* arg, sqlite3* db, const char*, int frames) {
  auto* w = static_cast<LogWatch*>(arg);
  std::lock_guard lock(w->mu);
  // Raised, the trigger comes back once the log has started over, whoever started it.
  if (w->foldAt != w->first && (frames < w->last || LogSalt(db) != w->raisedSalt)) w->foldAt = w->first;
  w->last = frames;
  w->copied = -1;
  w->stepDue = frames >= kPassiveFrames;
  if (frames >= w->foldAt && !w->due) {
    w->due = true;
    w->dueSalt = LogSalt(db);
  }
  return SQLITE_OK;
}

int PageSize(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  int size = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    size = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return size > 0 ? size : 4096;
}

}  // namespace

void WatchLog(sqlite3* db, LogWatch* w) {
  {
    std::lock_guard lock(w->mu);
    if (w->frameBytes == 0) {
      // A frame is a page and its 24-byte header.
      w->frameBytes = PageSize(db) + 24;
      w->first = w->foldAt = static_cast<int>(kLogFoldBytes / w->frameBytes);
      w->step = static_cast<int>(kLogFoldStepBytes / w->frameBytes);
      w->last = 0;
      w->due = false;
    }
  }
  sqlite3_exec(db, ("PRAGMA journal_size_limit=" + std::to_string(kLogFoldBytes)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_wal_hook(db, AfterCommit, w);
}

void StepLog(sqlite3* db, LogWatch* w) {
  {
    std::lock_guard lock(w->mu);
    if (!std::exchange(w->stepDue, false)) return;
  }
  const FoldTry step = TryFold(db, FoldKind::kCopy);
  std::lock_guard lock(w->mu);
  w->copied = step.frames >= 0 ? step.copied : -1;
}

FoldTry TryFold(sqlite3* db, FoldKind kind, int busyMs, bool seeReads) {
  FoldTry t;
  // Without a busy handler, neither waits for anybody.
  sqlite3_busy_handler(db, nullptr, nullptr);
  // The copy holds no save back, and no lock is taken after it: the next save starts the log over.
  t.rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &t.frames, &t.copied);
  if (kind == FoldKind::kFold && t.rc == SQLITE_OK) {
    const char* path = sqlite3_db_filename(db, "main");
    if (t.allCopied() && path && seeReads) LookHoldNow();
    const int reads = !t.allCopied() || !path ? 1 : seeReads ? LogReadsHeld(path) : -1;
    // Where the reads cannot be seen, SQLite looks under the file's write lock, for that step alone.
    if (reads < 0) t.rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_RESTART, &t.frames, &t.copied);
    else if (reads > 0) t.rc = SQLITE_BUSY;
  }
  if (busyMs > 0) sqlite3_busy_timeout(db, busyMs);
  return t;
}

void AfterFold(LogWatch* w, const FoldTry& t) {
  std::lock_guard lock(w->mu);
  w->due = false;
  if (t.folded()) {
    w->foldAt = w->first;
    w->last = 0;
  } else {
    w->foldAt = std::max(t.frames >= 0 ? t.frames : w->last, w->foldAt) + w->step;
    w->raisedSalt = w->dueSalt;
  }
}

}  // namespace qordb
