// A database file and its write-ahead log ("-wal"), bound by their content. Whenever a log starts
// over (the first commit into an empty log, or into one whose frames are all in the file), the
// server draws a new stamp, writes it into the file's header (SQLite's application_id) and syncs
// it, then commits it: the log's first frame, page 1, holds it too. A checkpoint carries page 1
// into the file, stamp and all, so while the file holds what the server last wrote, its stamp is
// one its log's page-1 frames hold (the first, unless a log that did not start over took a new
// one), or, with the log empty, the one the last commit gave. A file put back from another moment
// holds a stamp of another log; a copy of a file and its log, wherever it is made, keeps both.
// Stamps drawn here carry a mark in their top byte; stamps of earlier builds (drawn at every
// commit from the file's inode and times, the one before in their top half) are read as they
// were meant while their logs last.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace qordb {

// Inside db's write transaction, just before its commit: "" while the file holds what the server
// last wrote (stamping the transaction when its log starts over, *rc 0), else what became of the
// file ("was put back ..."): the commit must not go on. *rc: SQLite's status of a stamp that
// failed (the file's header could not be written or synced). A file unchanged since this process
// last found it whole, its log not started over, costs a look at its name and at the log's index;
// named: the file at its name as the caller just looked at it (NotAtItsName), else looked at here.
std::string CheckAndStamp(sqlite3* db, int* rc, const struct stat* named = nullptr);

// After a commit on db went through: what the file and its log now hold is the server's.
void Committed(sqlite3* db);

// After a commit on db that CheckAndStamp checked went through, before it is told done: "" while
// the file still holds what the server last wrote (as CheckAndStamp tells it; named as there) and
// the log holds the commit after the frames it held as it was checked (the frame before the
// commit's keeps the checksum the index gave it then: a log put back in place between the check
// and the commit does not), else what became of the file. One read of the log; the file is read
// only where it changed.
std::string CommitLanded(sqlite3* db, const struct stat* named = nullptr);

// Outside a transaction: what became of db's file when it no longer holds what the server last
// wrote (as CheckAndStamp tells it), else "". A file found changed is looked at again under its
// write lock, so that another process starting its log over is not taken for a file put back.
// Asked before a fold, where a read failed, and as the server closes. look: a look at a file found
// changed, once in a tick: nothing is concluded where that lock cannot be had, nor, with every frame
// of the log in the file, from the stamp the handle's view holds (a commit that stamped the file
// and then failed leaves one nobody committed); the log's frames and the file's mark tell.
std::string WrittenOver(sqlite3* db, bool look = false);

// Whether db's file at its name (named: as the caller just looked at it) may have changed since
// this process last found it whole (its inode, size or times differ; never found whole): for a
// look at it (WrittenOver). No system call.
bool ChangedSinceFoundWhole(sqlite3* db, const struct stat& named);

// Whether db's file went back under this process, as the log's index tells it (no system call
// while the log is the one it last saw): the same log never holds fewer frames than this process
// saw, and another log holding frames is one the station counted as started since (QdbFileMark.h).
// "" (what it sees remembered) or what became of the file. With logFile (and always in
// CheckAndStamp and WrittenOver) the log file is looked at besides: it holds the log the index
// indexes (its salts, its frames' bytes), as far as a look outside the file's write lock can tell.
std::string WentBack(sqlite3* db, bool logFile = false);

// A log as its index ("-shm", SQLite's, mapped by the handle) tells it: its frames, how many of
// them are in the file, and its salt, which SQLite changes each time the log starts over.
struct LogState {
  uint32_t frames = 0, copied = 0;
  uint64_t salt = 0;
  bool SameMoment(const LogState& o) const { return frames == o.frames && salt == o.salt; }
};
// The state of db's log now, read from the index without taking any of its locks; false while
// db has no index mapped.
bool LogStateOf(sqlite3* db, LogState* state);
// The same of a database file's handle (SQLite's, or the file layer's under it).
bool LogStateOf(sqlite3_file* file, LogState* state);

// Whether another process has the database at path open (its "-shm" file mapped).
bool OpenElsewhere(const std::string& path);

// Forgets what this process found of the files (the server closes).
void ForgetFiles();

// The file every process of the station shares (the commit lock file; -1: none), where a process
// starting a database's log over tells the stamp it writes into the file's header before its
// commit holds it: a file found holding it was stamped so, not put back, even by a process that
// ended before its commit. Its bytes from kStartingStampsAt on, 4 a database (by its name).
void UseStampFile(int fd);
inline constexpr long kStartingStampsAt = 1024;
inline constexpr int kStartingStamps = 64;
// Before them, the 8 bytes at kShownCountAt are the server's shown count, and those at kArmedAt
// its armed count, inverted (QdbServer.cpp).
inline constexpr long kShownCountAt = 520;
inline constexpr long kArmedAt = 936;

// Before SQLite opens the database file at path, while no handle of this process is open on it:
// whether its "-wal" is its own: its first frame holds the file's stamp, or a later frame does,
// or every page the log holds stands in the file as the log has it (all of it copied in: applying
// it again changes nothing), or (logs of earlier builds) it was begun after the file's stamp.
// Where it is made, by which copy, and the file's times tell nothing. A log that holds frames
// and is another file's is set aside,
// renamed beside it ("<name>-wal.aside-<date>-<time>"), and its "-shm" removed, while no process
// has the database open: *told then says so; never applied. While a process has the database or
// its log open, nothing is touched and *refused says what happened and what to do. Whether the
// opening may go on.
bool BindLog(const std::string& path, std::string* told, std::string* refused);

}  // namespace qordb
