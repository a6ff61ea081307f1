// The host's side of the embedded database server: opening it on a data folder, creating the
// databases, connections, the server clock and the fault hook used by tests.
// The record calls themselves are the entry points of QorDbCli.h, through a connection handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qordb/QorDbCli.h"
#include "platform/win/WinLibrary.h"

namespace qordb {

// Opens the server on a data folder (created when missing) and opens every database found in
// it, settling the undo records (and earlier versions' journals) of any commit over several
// databases that a crash or a failure interrupted (QorDbCli.h: a commit every database holds
// stays, a part-way one is undone).
// 0, or 10006 when the folder or a database file in it cannot be written or an undo cannot
// be written, 10065 when a database file is damaged.
// Opening again first closes what was open.
int OpenServer(const std::string& dataFolder);

// Disconnects every connection and closes the files. Harmless when nothing is open.
void CloseServer();

// Whether the server is open.
bool IsOpen();

// Creates the database of a schema definition text (schema/README.md) unless its file exists,
// and lists it in SYSDB's "TABLESPACE" (name and dbid) when SYSDB exists. SYSDB is best
// created first. 0 when created or already there with the same definition; 10070 when the
// existing file holds another definition; 10027 with *error filled when the text is not a
// valid definition; 10004 when the server is not open.
// A definition that only adds keys to an existing file's (compound keys after a record's
// fields, or a plain field made a key) builds them there in one transaction of the file and
// keeps its text; when that fails the file stays as it was and *error says why: 10023 while a
// transaction is open, 10005 when the rows repeat a unique key's value, 10009 while the file
// keeps a commit's undo records, or the write's status. Fault hook name: "AddKeys".
int CreateDatabase(const std::string& schemaText, std::string* error = nullptr);

// Whether a database of that number or name (any letter case) exists.
bool HasDatabase(int db);
bool HasDatabase(const std::string& name);

// A new connection: a small positive handle, or 0 when the server is not open.
int Connect();

// Ends a connection: rolls back its open transaction, releases its record locks, drops its
// bookmarks. 0, or 10015 for an unknown handle.
int Disconnect(int handle);

// The server clock: a fixed time (seconds since 1970) for GetServerTime, until
// UseSystemClock puts the real clock back.
void SetClock(int32_t seconds);
void UseSystemClock();

// Fault hook: the named entry point ("FindRec", without decoration) answers status (not 0)
// for its next count calls, doing nothing else; "EndTransaction" also ends the open
// transaction rolled back, as a failed commit does. Count 0 removes the fault.
// The steps of a commit over several databases (QorDbCli.h) fail by these names with the
// status given, as a full disk would: "JournalWrite" (the undo records are not written),
// "Commit.<db>" (the COMMIT of database number db fails and rolls back; also for a commit of
// that database alone), "Undo.<db>" (undoing db's committed part fails), "JournalRemove" (the
// undo records of earlier whole commits stay). "CommitInterrupt" (any status) makes the next
// such commit end the process after its first database, as a crash would: the next
// OpenServer undoes that database.
void SetFault(const std::string& entryPoint, int status, int count);
void ClearFaults();

// Test hook: called before each write, truncation and sync of a database file and each file
// deletion the server makes ("write", "truncate", "sync", "delete"), so that a test can end
// the process there as a crash would. Empty: none.
void SetFileWriteHook(std::function<void(const char* what)> hook);

// The library's export table (decorated names), as GetProcAddress searches it.
const WinExport* ExportTable();

}  // namespace qordb
