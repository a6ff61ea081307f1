#include "platform/qordb/QdbLogFold.h"

#include <algorithm>
#include <string>

namespace qordb {

namespace {

// SQLite's own checkpoint at a commit (sqlite3_wal_autocheckpoint's default).
constexpr int kPassiveFrames = 1000;

int AfterCommit(void* arg, sqlite3* db, const char* name, int frames) {
  auto* w = static_cast<LogWatch*>(arg);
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
  const int64_t frame = PageSize(db) + 24;
  w->first = w->foldAt = static_cast<int>(kLogFoldBytes / frame);
  w->step = static_cast<int>(kLogFoldStepBytes / frame);
  w->due = false;
  sqlite3_exec(db, ("PRAGMA journal_size_limit=" + std::to_string(kLogFoldBytes)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_wal_hook(db, AfterCommit, w);
}

bool FoldLog(sqlite3* db, LogWatch* w, int busyMs) {
  w->due = false;
  sqlite3_busy_timeout(db, kLogFoldWaitMs);
  int logged = -1;
  const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logged, nullptr);
  sqlite3_busy_timeout(db, busyMs);
  w->foldAt = rc == SQLITE_OK ? w->first : std::max(logged, w->foldAt) + w->step;
  return rc == SQLITE_OK;
}

}  // namespace qordb
