#include "platform/qordb/QdbLogFold.h"

#include <algorithm>
#include <string>

namespace qordb {

namespace {

// SQLite's own checkpoint at a commit (sqlite3_wal_autocheckpoint's default).
constexpr int kPassiveFrames = 1000;

int AfterCommit(void* arg, sqlite3* db, const char* name, int frames) {
  auto* w = static_cast<LogWatch*>(arg);
  if (frames < w->last) w->foldAt = w->first;  // started over since the last commit seen
  w->last = frames;
  if (frames >= kPassiveFrames) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (frames >= w->foldAt) w->due = true;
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
  // A frame is a page and its 24-byte header.
  w->frameBytes = PageSize(db) + 24;
  w->first = w->foldAt = static_cast<int>(kLogFoldBytes / w->frameBytes);
  w->step = static_cast<int>(kLogFoldStepBytes / w->frameBytes);
  w->last = 0;
  w->due = false;
  sqlite3_exec(db, ("PRAGMA journal_size_limit=" + std::to_string(kLogFoldBytes)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_wal_hook(db, AfterCommit, w);
}

FoldTry TryFold(sqlite3* db, int busyMs, int waitMs) {
  FoldTry t;
  if (waitMs > 0) sqlite3_busy_timeout(db, waitMs);
  else sqlite3_busy_handler(db, nullptr, nullptr);
  t.rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &t.frames, &t.copied);
  sqlite3_busy_timeout(db, busyMs);
  if (t.folded()) t.frames = t.copied = 0;
  return t;
}

void AfterFold(LogWatch* w, const FoldTry& t) {
  w->due = false;
  if (t.folded()) {
    w->foldAt = w->first;
    w->last = 0;
  } else {
    w->foldAt = std::max(t.frames, w->foldAt) + w->step;
  }
}

}  // namespace qordb
