// A database file's mark: 8 bytes of its header that SQLite leaves alone (kMarkAt), drawn anew
// each time the server writes into the file (a fold copying its log in, a log's stamp) and
// written there last, just before the file is synced. The station's processes share, for each
// database, in the commit lock file, the mark the file last got and the one a write under way
// gives it. Every write into a database file of the station, by any process of the server, in a
// call, a fold's own thread or SQLite's own fold as a handle closes, first proves that the file
// holds one of them: a file put back from any earlier moment (even one within the life of its
// log) holds an older mark and is never written into. The writes themselves are the file layer's
// (QdbWriteHook.cpp); this unit keeps the marks.
//
// The same record counts the times a database's log started (its header written) and the start
// a fold last found all of the log in the file at, with the file's time and size as the server
// last wrote it: a database opened without its log while the log still held saves the file has
// not, the file untouched since, is told at the opening (a file written since, by SQLite folding
// the log in as a tool's last handle on it closed, or put back, is not).
//
// Only the databases of the station folder UseMarkFile names are marked; a file with no header
// yet (being made) has nothing to prove. A record is made for a database the first time it is
// met, taking the file's mark as it stands; the opening that finds no other process on a
// database takes its file as it is then (AdoptMade).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qordb {

// Where the mark stands in a database file's header (SQLite's "reserved for expansion" bytes).
inline constexpr int kMarkAt = 72;
inline constexpr int kMarkBytes = 8;

// The station's commit lock file (-1: none) and its folder: the records live in the file from
// kMarksAt on (QdbServer.cpp lays the file out). A forked child uses none.
void UseMarkFile(int fd, const std::string& folder);
inline constexpr long kMarksAt = 1280;
inline constexpr int kMarks = 56;
inline constexpr int kMarkRecordBytes = 48;
// The byte of the commit lock file a process locks to make a database's record.
inline constexpr long kMarkMakingLock = 4095;

// The station went back under this process (QorDbHost.h, ServerFileProblem): from then on, until
// UseMarkFile is called again, no write or truncation of a station database or of its log, and no
// removal of its log, by any handle or thread of the process, is let through (a fold, a checkpoint
// SQLite makes as a handle closes): the next opening decides what the files hold.
void StopWrites();
bool WritesStopped();

// A write of one handle of the file layer into a database file: opened by its first write (or
// truncation) and ended as the file is synced or the handle's fold ends. POD: it lives in the
// file layer's handle.
struct MarkedWrites {
  bool station;   // a database of the station: its writes are proven
  bool open;      // a write under way: the file held `held`, and is to hold `next`
  bool changed;   // a write of it changed the file (one that writes what stands there changes no mark)
  uint64_t held;
  uint64_t next;
  int64_t startsAtFold;  // the log's start count as its fold began (-1: no fold)
};

// Whether path names a database file of the station's folder.
bool MarkedPath(const char* path);

// Before a write or truncation of real (the default layer's handle on the database at path):
// SQLITE_OK when the file holds the station's mark (opening the write with it), else
// SQLITE_IOERR_WRITE: the file is not written.
int ProveBeforeWrite(MarkedWrites& w, sqlite3_file* real, const char* path);

// The bytes of a write at `at` that fall on the mark are given the mark the file holds (the new
// one is written last, EndWrites): a page 1 copied in from the log carries whatever mark SQLite
// last read. Returns data, or the write's bytes so changed in *patched.
const void* KeepMark(const MarkedWrites& w, const void* data, int n, sqlite3_int64 at,
                     std::vector<unsigned char>* patched);

// Notes whether a write of n bytes at `at` (as KeepMark gave them) or a truncation to size changes
// the file real reads.
void NoteChange(MarkedWrites& w, sqlite3_file* real, const void* data, int n, sqlite3_int64 at);
void NoteTruncation(MarkedWrites& w, sqlite3_file* real, sqlite3_int64 size);

// Ends the write under way: where it changed the file, the new mark written into it (before its
// sync, when synced) and recorded as the file's. SQLite's status of the mark's write.
int EndWrites(MarkedWrites& w, sqlite3_file* real, const char* path);

// A log of the database at path starts (its header is written).
void LogStarts(const char* path);
// The count of the starts of the database's log at path, as the station's record keeps it (it only
// grows: a log starts over under its file's write lock); false where no record can be had.
bool LogStartCount(const char* path, uint32_t* starts);
// A fold of the database's log begins (its checkpoint lock taken), and ends: emptied when all of
// the log is in the file then.
void FoldBegins(MarkedWrites& w, const char* path);
void FoldEnds(MarkedWrites& w, const char* path, bool emptied);
// The database's log is removed (SQLite does so once all of it is in the file, as its last
// handle closes).
void LogRemoved(const char* path);

// Whether the file real reads holds a mark of the station's for the database at path (true where
// nothing tells: no record can be had, a file with no header).
bool HoldsStationsMark(sqlite3_file* real, const char* path);

// What an opening that finds no other process on the database at path tells of it, read only:
// its log held saves not yet in the file as the station last knew it, and is gone now (which
// file, and what may be lost), else "".
std::string LostLogOf(const std::string& path);

// The database file at path is the station's as it stands: made by the server and put in place,
// or found by an opening with no other process on it (a file put back while the station was
// closed is the log binding's and the settling's to judge). Its record takes its mark, nothing
// under way, its log's saves told (LostLogOf). Read through db, a handle of this process's on it
// where there is one: a descriptor of the process's own closed on the file would let go of
// SQLite's locks on it.
void AdoptMade(const std::string& path, sqlite3* db = nullptr);

}  // namespace qordb
