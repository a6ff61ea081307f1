// A database file as the server last wrote it, and its write-ahead log ("-wal") bound to it.
// Every commit of the server stamps the file's header (SQLite's application_id) with a stamp
// drawn from the stamp before it and from the file as it stands then (inode, size, time of its
// last write; not its change time, which a chmod moves too). The
// first commit of a log thus names, in the log's first frame, the file the log was started on;
// a checkpoint carries the stamps of the log into the file. So a file and a log belong together
// while the log's first stamp is the one the file as it stands gives, or the file holds a stamp
// of the log (part of the log folded into it). A file put back (moved over, or copied over in
// place, which keeps its inode) does neither: its log is another file's.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qordb {

// Inside db's write transaction, just before its commit: "" while the file holds what the server
// last wrote (stamping the transaction then, *rc 0), else what became of the file ("was written
// over ..."): the commit must not go on. *rc: SQLite's status of a stamp that failed. A file
// unchanged since this process last found it whole costs a look at its name and 4 bytes of it.
std::string CheckAndStamp(sqlite3* db, int* rc);

// After a commit on db that CheckAndStamp stamped went through: the stamp it replaced is one the
// file never holds again while its log is empty.
void Committed(sqlite3* db);

// Outside a transaction: what became of db's file when it no longer holds what the server last
// wrote (as CheckAndStamp tells it), else "". Asked where a read found the file damaged, and as
// the server closes.
std::string WrittenOver(sqlite3* db);

// Forgets what this process found of the files (the server closes).
void ForgetFiles();

// Before SQLite opens the database file at path, while no handle of this process is open on it:
// whether its "-wal" is its own. A log that holds frames and is another file's is set aside,
// renamed beside it ("<name>-wal.aside-<date>-<time>"), and its "-shm" removed, while no process
// has the database open: *told then says so; never applied. While a process has the database or
// its log open, nothing is touched and *refused says what happened and what to do. Whether the
// opening may go on.
bool BindLog(const std::string& path, std::string* told, std::string* refused);

}  // namespace qordb
