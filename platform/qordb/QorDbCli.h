// libqordbcli: the database server behind "qordbcli.dll", embedded in the process.
//
// The entry points below are exported as C functions and, for GetProcAddress, under their
// decorated names ("_FindRec@20") through the library's WinExport table (platform/win/
// WinLibrary.h). Every entry point but QdbFreePtr and QdbServerFileProblem takes the connection
// handle first and answers 0 or a status of the server code table (10000-10070). Blocks the library hands out (records,
// lists, description blocks, file blobs) are allocated by it and freed only through QdbFreePtr.
//
// Storage: one SQLite file per database ("<data folder>/<name>.db"), WAL journal, synchronous
// writes, a busy timeout. A record is kept as its fixed-size byte image; every key field sits
// in an indexed column in an order-preserving byte encoding of its type letter.
//
// What the server decides:
// - Key order: by the key's value, ties in insertion order. Numbers by value: s, i, l signed
//   unless the field is marked unsigned; d unsigned; f and F as IEEE numbers (-0 = +0). A text
//   field (c) compares bytewise (unsigned bytes, case-sensitive) up to its first NUL; bytes
//   after the NUL are ignored. A compound key compares member by member.
// - keyField 1 means "no key": insertion order. It is accepted by DefineKey and the list calls
//   (a list call without a key returns every record). Field 1 of record 10000 can therefore
//   never serve as a key; the schema generator warns of such a definition.
// - Each connection keeps, per database and record type, a current key (1 at first) and a
//   position (the record last reached). A failed move or find leaves the position as it was.
//   NextRec without a position gives the first record, PrevRec the last (ReadCurrentRec
//   answers 10002). A successful find, move, NewRec or ModRec puts the position on that
//   record. DelRec does not move the position: when it deleted the record at the position,
//   the position stays on that record's place (ReadCurrentRec answers 10002, NextRec goes on
//   after it, PrevRec before it); when it deleted another record, the position stays on the
//   record it was on. FindRecNext/FindRecPrev step from the position among the records whose
//   key equals that of the record sent.
// - NextRec/PrevRec step one statement through the table while the position stays on the
//   record it returned last. Any call that may write (on any connection of this process) or
//   any other call on the same connection and database ends it; the next step then reads
//   afresh after (before) the position. Between two steps with nothing else in between, a
//   commit of another process is seen from the step after the scan was started afresh
//   (outside a read snapshot).
// - Read snapshots (ReadSnapshot, our own entry point, not among the client library's
//   slots): between ReadSnapshot(h, 1) and ReadSnapshot(h, 0) (they nest) the connection
//   reads every database of the server as it was at one moment, that of the snapshot's first
//   read, at which no commit over several databases stood part-way: a commit of another
//   process is seen in all of the snapshot's databases or in none, and one made after that
//   moment in none. (That first read takes the views of all the databases together, but for
//   one whose file cannot be opened, whose reads answer 10011; when a view cannot be taken,
//   the read answers as a failed read: 10011, 10065 or 10016.) Any call
//   that may write or lock, on any connection of this process (every write,
//   BeginTransaction, EndTransaction, GetNextId, LockRecord, UnlockRecord, a file or large
//   object written) ends every snapshot's views in the process: the next read takes them
//   all again, together, and sees every commit made before it, this process's own and other
//   processes'; the end of the outermost snapshot ends them too. Reads inside a transaction
//   are the transaction's own. ReadSnapshot(h, 0) without a snapshot open answers 10060.
//   A snapshot covers one piece of work that waits for nobody: the caller ends or renews it
//   before anything that waits for a person (a modal form, a message box, an idle wait, the
//   return to the host), so another workstation's commit made meanwhile is seen by the next
//   action. ReadSnapshot(h, 2) renews: it ends the connection's views (its snapshots and
//   stepped scans) and keeps the snapshot open, so the next read takes fresh views of every
//   database, together; without a snapshot open it answers 10060.
// - Memory: the server is a guest in its host's process. It sets nothing of SQLite's global
//   configuration (the host's memory statistics and page cache stay the host's own) and no
//   setting of the process's heap; each connection's page cache grows as SQLite grows it. A
//   list of 1 MB or more is handed out in a mapping of its own (advised for huge pages), not
//   from the heap, and goes back to the system whole at FreePtr. CloseServer releases
//   everything the server allocated for the station.
// - FindRec/ModRec/DelRec address records by the current key and the key value of the record
//   sent; among equal keys the record at the position is taken when it matches, else the first.
//   Without a key (1) ModRec and DelRec act on the record at the position; FindRec answers
//   10021. A find writes over *buf only when it answers 0.
// - A unique key refuses a duplicate value with 10005 (NewRec and ModRec).
// - Sizes: a record size other than the record length answers 10036 (every record call; the
//   list calls check their length on entry the same way, 0 being allowed where the call says).
// - Unknown database 10017, unknown record type 10012, a keyField that is no key of the record
//   10013, an unknown or closed connection handle 10015.
// - OpenDbExA: a second open on the same connection answers 10020; a name that does not
//   belong to the number 10003. The mode byte is not interpreted. GetDbDescription needs the
//   database open on the connection (10004 otherwise); the record calls do not.
// - Transactions: one per connection; a second BeginTransaction answers 10023; a transaction
//   spans every database of the connection; EndTransaction (0) really undoes. Its reads see
//   one moment too: its begin holds every database's write lock (so none changes after its
//   view is taken) and then finds no commit over several databases part-way. Lock lists are
//   accepted and not interpreted. A transaction that cannot start in the busy timeout
//   answers 10001; a write that cannot be stored answers 10009; EndTransaction and
//   AddToTransaction without an open transaction answer 10060. Transactions are serialized:
//   while one connection of this process holds one, another connection's BeginTransaction
//   answers 10001 and its writes 10009 at once (another process waits up to the busy
//   timeout).
// - What EndTransaction (1) promises. It answers 0 only when every change of the transaction
//   is durable (on disk: the databases' write-ahead logs are synced at commit) and visible to
//   every connection. Any other answer (10006 disk full or I/O error, 10065 damaged file,
//   10016 memory, 10009 otherwise) means none of the transaction is visible, then or after
//   the server is opened again. Either way the transaction is over. Databases the transaction
//   did not change take no part: they roll back.
//   One changed database commits by itself. Several commit by this protocol:
//   1. each changed database records the commit's number (table _qdb_commit) as one of the
//      transaction's changes, so a database holds the number exactly when its part committed;
//      among the same changes it drops the numbers of earlier commits that no undo record of
//      any database of the folder names any more (step 4), so a database keeps only the
//      numbers a settling can still ask for: those of commits whose undo records stay, and the
//      last before this one's drops are committed;
//   2. each also records, in the same transaction, its undo record (table _qdb_undo: the
//      number, the file names of all the commit's databases, and this part's changes as a
//      changeset), so no part is ever durable without what undoes it; a failure here rolls
//      everything back;
//   3. the databases commit side by side (their write-ahead logs sync at the same time); when
//      one fails, those that committed are undone with the inverse of their changes before
//      the call returns; the status answered is that of the first failed in number order;
//   4. the undo records of a whole commit stay until the process's next commit over that
//      database, which removes them as part of its own changes (those an OpenServer found
//      whole too: opening writes nothing for them), or a conversion of the file to a later
//      definition (QorDbHost.h, CreateDatabases).
//   Undo records found later (a crash, a failed undo) are settled by the numbers the databases
//   hold: all of them hold it, the commit was whole and stays; some of them, those are undone,
//   each from its own record; none, nothing was written. A crash therefore leaves a
//   transaction whole or absent, and one that EndTransaction answered 0 for is always whole.
//   Journal files of earlier versions ("<data folder>/commit-*.journal") are settled the same
//   way when the server opens.
//   No process sees a commit over several databases part-way. The folder's commit lock file
//   ("commit.lock": 4,096 bytes, the count in the first 8 in the machine's order, the rest
//   zero but for the folds' gates, the shown count and the logs' starting stamps; one name,
//   made by the server) holds a count that every process on the folder reads through its
//   handle: the committing process makes it odd before the first part commits and even again
//   once the commit is whole or undone, holding the file's lock (an open file description lock
//   on its first byte) all the while. Its parts commit side by side, and are shown together:
//   each part's log on the disk, it waits until every other's is (or its commit failed), and
//   the odd count is written into the shown count (the 8 bytes at 520) before any part can be
//   seen; whoever settles a commit part-way writes it so before undoing any. Meanwhile every
//   other process waits before it writes or begins a transaction, and before it reads once
//   the count is shown or the committer has let go, blocked on that lock until the committer
//   lets go (up to the busy timeout). Before that, a read takes its views as they stood before
//   the commit. A read whose view of a file was taken while the count moved, or was shown, is
//   read again. A read looks at the count only when its file changed since the
//   connection last read it whole (SQLite's data version of the file, which every commit to
//   it moves, this connection's own too): a file that did not change holds no part of a later
//   commit, so reads on a station nobody writes make no system call for this. A read
//   snapshot's views, taken together, look at it once when any of their files changed so;
//   files that all did not change show one moment together without it.
//   The server's own files removed, replaced or emptied under running processes (a tidy-up of
//   "*.lock" files, a copy put in place) never let a commit be seen or left part-way:
//   - Where the count is read (a file changed; every begin, write and commit), the handle is
//     checked to be the file at the name ("commit.lock" of the folder, the device and inode it
//     was opened as), and the read to have found the count's 8 bytes. A count that cannot be
//     trusted is never read as "nothing part-way".
//   - Cut short past the count or emptied (the same file): the count is unknown. Every process waits while
//     another holds the commit lock, as for a commit part-way; the next holder of the lock
//     settles every commit the databases' undo records name (below) and writes the file whole
//     again with a fresh count; a commit over several databases that finds it cut short as it
//     begins answers 10006, nothing of it committed. It never ends a process. A file of another
//     length found as the server opens (cut short or grown while nothing ran) is made whole
//     again by that opening, under the commit lock (QorDbHost.h, OpenServer).
//   - Removed or replaced (the name names another file, or none): a process that opens the
//     folder now makes or opens the new file and counts there, so this process's count no
//     longer tells it the others' commits, nor them its own. From the moment this process sees
//     it (a read of a changed file, a begin, a write, a commit), its reads, writes,
//     BeginTransaction and commits answer 10006 (the folder moved away, or swapped with a
//     backup: never a read error), nothing of it committed, until the server is opened again;
//     ServerFileProblem (QorDbHost.h; QdbServerFileProblem here) names the file, what became
//     of it and what to do. (Between another's
//     removal and this process's next look, a reader of the new file can still meet a commit of
//     this process that went part-way in that moment: the name is all the two share.)
//   - Whatever the count says, a commit is settled as interrupted only where its process holds
//     nothing of it: a part that does not hold the commit's number is looked at again under its
//     database's write lock, which SQLite holds for the committing process from its
//     transaction's begin until that part commits or rolls back, and the kernel lets go when
//     the process ends. A commit still being made is waited for (up to the busy timeout; then
//     the settling answers 10001 and undoes nothing), so one answered 0 is always whole.
//   - The record locks' file ("locks", always empty: emptying changes nothing) removed or
//     replaced: a connection whose handle is no longer the file at the name refuses LockRecord
//     (10006, the lock let go) and LockHeld (10011), ServerFileProblem naming it; UnlockRecord
//     still lets its lock go. Connections that open the file afterwards lock in the new file,
//     and do not see the locks held in the old one.
//   The databases and their
//   "-wal" and "-shm" files are SQLite's: it opens them by name (a link there is followed),
//   and in write-ahead-log mode it maps each "-shm" file, so one cut short under a process
//   ends that process with SIGBUS, as with plain SQLite (the pages of each region mapped are
//   given their disk blocks first, so a full disk fails the call, 10006 or 10011, instead); a
//   database or "-wal" file cut short is met as SQLite meets it (a damaged file or a read
//   error). A database file removed or replaced (another file moved over it) under an open
//   server: a commit into it (a save, a write outside a transaction) is refused, 10006 with
//   nothing written in any database, ServerFileProblem naming the file and what to do, until
//   the server is opened again. So is a commit into a database file written over in place (a
//   backup copied over it, keeping its inode: its content is not what the server last wrote,
//   QdbBinding.h), checked under the commit's write lock before it commits; a read that finds
//   such a file damaged answers 10006 with the same text, never 10065. A failed save or read that the system refused (a full disk, no
//   inodes, a read-only file system, no permission) is told by QdbServerFileProblem: the file
//   and the system's reason, on a line of their own. A count left odd
//   with nobody holding the lock (the process ended, or its undo could not be written: a full
//   disk) is settled by the next call of any process on the folder, from the undo records,
//   before it reads or writes; while that cannot be done, reads answer 10011, writes 10009
//   and BeginTransaction 10001, in every process, and nothing is written over the failed
//   transaction. Locks are taken in one order: every database's write lock (a transaction
//   holds them all from its begin; a write outside a transaction takes its file's), then the
//   commit lock; a process waiting for a part-way commit holds no write lock, so an undo
//   never waits on a process that waits on it.
//   Undoing never overwrites a later commit: a row another commit changed since (one written
//   past the server) keeps that commit's values.
//   Whatever speeds this up, a part must never be durable before what undoes it, and the
//   numbers must stay part of each database's own commit.
// - Writes outside a transaction are committed one by one.
// - A call runs to its end when its calling thread is cancelled (pthread_cancel) meanwhile:
//   the thread's cancellation is held off within each call, so a wait (for the commit lock, or
//   SQLite's for a file) ends as it would have, what the call began is committed or rolled
//   back as the call says, and no lock or thread of the call's stays; the cancellation takes
//   effect at the thread's next cancellation point after the call, its state and type as the
//   host left them.
// - Record locks (LockRecord/UnlockRecord): seen by every connection and every process on the
//   data folder; a lock held by another connection answers 10005, locking again one's own lock
//   answers 0; unlocking a lock one does not hold answers 10002. A connection's locks end with
//   the connection, a process's with the process (the kernel lets them go however it ends:
//   open file description locks on the folder's "locks" file). LockHeld tells whether one is
//   held without taking it.
// - A process the host forks without exec (its child) holds nothing of the server that keeps
//   its parent's work alive. The fork waits for a call of the server running in another thread
//   to end (not while the call waits at a fold's gate, QorDbHost.h), and the child closes its
//   copies of every descriptor the server holds at once (one registry of them, whenever opened:
//   the record locks', the commit lock's, and the copy a call waiting at a fold's gate keeps of
//   it): a record lock of the parent (a save's, a turn's), the commit lock and a fold's gate
//   end with the parent however long the child lives (SQLite's own locks are the process's and
//   are never inherited). In the child the server its parent opened is closed: every entry
//   point but QdbFreePtr answers 10015 at once, reading, writing and locking nothing (the
//   module's calls tell "Hibás kapcsolat!"); Connect answers 0, IsOpen false, CreateDatabases
//   10004 (QorDbHost.h). CloseServer there lets the parent's state go without a write (SQLite's
//   handles closed without a checkpoint), and OpenServer opens the server afresh for the child,
//   as for any other process; but where the parent held a transaction at the fork, its handles
//   are left as they are (a rollback from the child would write into the index the parent's
//   transaction uses) and OpenServer answers 10006 in that child. A child that execs holds
//   nothing of the server: its descriptors are close-on-exec.
// - GetAllRec returns insertion order; FindList, FindGreater (>=), FindLess (<=), FindBetween
//   (both bounds included) and FindListOr return key order; no match answers 10002 with a null
//   list and length 0. FindListOr: the records whose key equals that of any record of the list
//   given, in key order, without duplicates.
// - Counters (GetNextId): named server counters, declared by the schema definitions
//   ("counter" lines); names compare without regard to letter case; the first value is the
//   declared start (1 by default); an unknown name answers 10002.
// - Large objects (NewBlob/DelBlob): numbered from 1, kept in SYSDB.
// - File blobs (WriteData/FindData): a blob store number is a database number; the blobs live
//   in that database's file. Every write stores a new blob and returns its number (the number
//   sent is not read). FindData with an expected length of 0 answers 0 bytes; a blob longer
//   than the expected length answers 10036 (a caller's buffer is never overrun); an unknown
//   number answers 10002. The blob type byte is kept and not interpreted.
// - Bookmarks: numbered per connection from 1. Operation 0 places the bookmark on the table's
//   position, 1 moves the position back to it (10002 when not placed or the record is gone);
//   another operation code answers 10029; an unknown number 10002.
// - GetRecOrder: the records of a type are numbered in the order they were inserted, from 1; a
//   number is never given again, and a record keeps its number for as long as it lives.
//   Sorting records by it gives the insertion order without reading the others.
// - GetServerTime: 32-bit seconds since 1970 from the server clock (qordb::SetClock); a clock
//   past what the 32 bits hold (2038-01-19 03:14:07 UTC) answers INT32_MIN, never a time that
//   wrapped round.
// - TruncateFile deletes every record of the type; record type -1 answers 10012 and deletes
//   nothing.
#pragma once

#include <cstdint>

// The connection handle as the entry points take it (a small integer, pointer-sized).
using QdbHandle = intptr_t;

extern "C" {
// _FreePtr@4: frees a block the library handed out; null is ignored.
void QdbFreePtr(void* block);
// _FindRecNext@20: next record (after the position) whose current key equals *buf's.
int QdbFindRecNext(QdbHandle h, int db, int recType, int size, void** buf);
// _FindRecPrev@20: previous record (before the position) whose current key equals *buf's.
int QdbFindRecPrev(QdbHandle h, int db, int recType, int size, void** buf);
// _ReadCurrentRec@20: the record at the position, allocated into *buf; 10002 when none.
int QdbReadCurrentRec(QdbHandle h, int db, int recType, int size, void** buf);
// _OpenDbExA@16: opens database db (named name) on the connection; 10020 when open already.
int QdbOpenDbExA(QdbHandle h, int db, const char* name, char mode);
// _GetDbDescription@16: the description block of db, allocated into *block, its length in *len.
int QdbGetDbDescription(QdbHandle h, int db, void** block, int* len);
// _BeginTransaction@16: opens the connection's transaction; 10023 when one is open.
int QdbBeginTransaction(QdbHandle h, const char* name, int lockLen, const void* locks);
// _BeginTransactionNow@16 (our own, not among the client library's slots): BeginTransaction
// that waits for nobody: 10001 at once while another process holds a database's write lock
// (or a commit over several stands part-way). The fault hook answers for
// "BeginTransactionNow", then for "BeginTransaction".
int QdbBeginTransactionNow(QdbHandle h, const char* name, int lockLen, const void* locks);
// _AddToTransaction@12: adds a lock list to the open transaction (10060 when none is open).
int QdbAddToTransaction(QdbHandle h, int lockLen, void** locks);
// _EndTransaction@8: commit 1 commits, 0 rolls back; 10060 when no transaction is open.
int QdbEndTransaction(QdbHandle h, int commit);
// _NewBlob@16: stores len bytes as a new large object; its number goes to *number.
int QdbNewBlob(QdbHandle h, int* number, int len, const void* data);
// _DelBlob@8: deletes large object number; 10002 when there is none.
int QdbDelBlob(QdbHandle h, int number);
// _FirstRec@20 .. _LastRec@20: moves in the current key's order; the record is allocated
// into *buf (which the caller passes null); 10002 when there is no such record.
int QdbFirstRec(QdbHandle h, int db, int recType, int size, void** buf);
int QdbPrevRec(QdbHandle h, int db, int recType, int size, void** buf);
int QdbNextRec(QdbHandle h, int db, int recType, int size, void** buf);
int QdbLastRec(QdbHandle h, int db, int recType, int size, void** buf);
// _DefineKey@16: makes keyField (or 1, no key) the current key of the record type.
int QdbDefineKey(QdbHandle h, int db, int recType, int keyField);
// _FindRec@20: first record whose current key equals *buf's, written over *buf.
int QdbFindRec(QdbHandle h, int db, int recType, int size, void** buf);
// _NewRec@20: inserts *buf; 10005 when a unique key value exists.
int QdbNewRec(QdbHandle h, int db, int recType, int size, void** buf);
// _ModRec@20: rewrites the record addressed by the current key with *buf; 10002 when none.
int QdbModRec(QdbHandle h, int db, int recType, int size, void** buf);
// _DelRec@20: deletes the record addressed by the current key; 10002 when none.
int QdbDelRec(QdbHandle h, int db, int recType, int size, void** buf);
// _FindData@28: file blob number of store db, allocated into *block, its length in *len.
int QdbFindData(QdbHandle h, int* len, void** block, int expected, int number, int db, char type);
// _WriteData@24: stores len bytes of *data as a new file blob of store db; number to *number.
int QdbWriteData(QdbHandle h, int len, void** data, int* number, int db, char type);
// _LockRecord@16: locks record recNo of the type for the connection; 10005 when held by another.
int QdbLockRecord(QdbHandle h, int db, int recType, int recNo);
// _UnlockRecord@16: releases the connection's lock; 10002 when it holds none.
int QdbUnlockRecord(QdbHandle h, int db, int recType, int recNo);
// _LockHeld@20 (our own, not among the client library's slots): *held = 1 while any connection
// of any process on the data folder holds the lock LockRecord takes on record recNo of the type
// (this connection and this process included), else 0. It takes, reads and ends nothing: a read
// snapshot and a stepped scan go on after it.
int QdbLockHeld(QdbHandle h, int db, int recType, int recNo, int* held);
// _ServerFileProblem@8 (our own, not among the client library's slots; like FreePtr it takes no
// connection, as the server's files are the process's): what is wrong with the server's own
// files under the open server (QorDbHost.h, ServerFileProblem: the file, what became of it and
// what the calls refuse until when, and what to do), and on a line of its own, when the calling
// thread's last call gave up at the busy timeout on another's commit over several databases
// standing part-way, that it did and how long it waited, and when the system refused it a file,
// which file could not be written or read and the system's reason; copied into text NUL-terminated and cut
// to size bytes (nothing is written when text is null or size is 0). The whole text's length: 0
// while nothing is wrong, or the server is closed, or in a forked child.
int QdbServerFileProblem(char* text, int size);
// _TakeNotes@8 (our own, like ServerFileProblem): what the server did on its own that nobody was
// told (QorDbHost.h, TakeNotes), a line each ending in LF, oldest first. With text of more than
// their length in size bytes they are copied NUL-terminated and taken (the next call gives only
// newer ones); else nothing is taken and text holds "". Their length: 0 while there are none.
int QdbTakeNotes(char* text, int size);
// _GetNextId@12: draws the next value of the named counter into *value.
int QdbGetNextId(QdbHandle h, const char* name, int* value);
// _GetServerTime@8: the server clock, 32-bit seconds since 1970-01-01.
int QdbGetServerTime(QdbHandle h, int32_t* t);
// _BookmarkCreate@16: a new bookmark on the record type; its number goes to *number.
int QdbBookmarkCreate(QdbHandle h, int db, int recType, int* number);
// _BookmarkDrop@8: drops a bookmark; 10002 when unknown.
int QdbBookmarkDrop(QdbHandle h, int number);
// _BookmarkOperation@12: 0 places the bookmark on the position, 1 returns to it.
int QdbBookmarkOperation(QdbHandle h, int number, int op);
// _GetRecOrder@16: the insertion number of the record at the position into *order; 10002
// without a position or when the record at it was deleted.
int QdbGetRecOrder(QdbHandle h, int db, int recType, int* order);
// _GetCount@16: number of records of the type into *count.
int QdbGetCount(QdbHandle h, int db, int recType, int* count);
// _FindList@28: records whose keyField equals that of **keyRec; *len: record length in,
// result bytes out; the list is allocated into *list.
int QdbFindList(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField);
// _FindGreater@28: as FindList, keys at or above the key record's.
int QdbFindGreater(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField);
// _FindLess@28: as FindList, keys at or below the key record's.
int QdbFindLess(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField);
// _GetAllRec@20: every record (insertion order); *len in: 0 or the record length.
int QdbGetAllRec(QdbHandle h, int db, int recType, int* len, void** list);
// _FindListOr@28: *len bytes of records at *records in; records matching any of their keys out.
int QdbFindListOr(QdbHandle h, int* len, void** records, void** list, int db, int recType, int keyField);
// _FindBetween@32: records whose key lies between low's and high's, both included.
int QdbFindBetween(QdbHandle h, int db, int recType, const void* low, const void* high, void** list,
                   int keyField, int* len);
// _TruncateFile@12: deletes every record of the type.
int QdbTruncateFile(QdbHandle h, int db, int recType);
// _ReadSnapshot@8: on 1 opens (nests) the connection's read snapshot, on 0 closes it, on 2
// renews it (10060 without one open).
int QdbReadSnapshot(QdbHandle h, int on);
// _FindRecByKey@28 (our own, not among the client library's slots): DefineKey(keyField), then
// FindRec, in one call. *keyDefined (when not null) is 1 once the key is defined, so a failure
// is told apart as the key's or the find's; the key stays defined when the find fails. The
// fault hook answers for "FindRecByKey", then for "DefineKey" and "FindRec" where the two
// calls would.
int QdbFindRecByKey(QdbHandle h, int db, int recType, int keyField, int size, void** buf, int* keyDefined);
// _FindLinked@48 (our own, not among the client library's slots): the records of recType (db)
// whose keyField equals that of *keyRec (keyField 1: every record; keyRec may then be null), in
// key order, and for each the records of linkType (linkDb) whose key linkKey equals its field
// joinField, in insertion order; for each such pair an entry of 8 + the length of outField (a
// field of linkType) bytes: the record's insertion number (int32), the linked record's, then the
// bytes of the linked record's outField. Nothing else of either record is copied. The two
// databases are read at one moment: in the connection's snapshot or transaction, else in one of
// the call's own that ends with it (the connection's stepped scans then go on afresh from their
// positions, as after a renewal). joinField must be a field of recType of the same type and
// length as linkKey, and outField no group: else 10013 (as a keyField that is no key of its
// record); an insertion number no int holds answers 10036. No pair answers 10002 with a null
// list and length 0; the list is freed through FreePtr.
int QdbFindLinked(QdbHandle h, int db, int recType, int keyField, const void* keyRec, int joinField, int linkDb,
                  int linkType, int linkKey, int outField, void** list, int* len);
}
