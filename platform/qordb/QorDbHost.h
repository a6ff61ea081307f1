// The host's side of the embedded database server: opening it on a data folder, creating the
// databases, connections, the server clock and the fault hook used by tests.
// The record calls themselves are the entry points of QorDbCli.h, through a connection handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/qordb/QorDbCli.h"
#include "platform/win/WinLibrary.h"

namespace qordb {

// Opens the server on a data folder (created when missing; a failed open removes the folders it
// made while they hold nothing) and opens every database found in it, settling the undo records
// (and earlier versions' journals) of any commit over several databases that a crash or a failure
// interrupted (QorDbCli.h: a commit every database holds stays, a part-way one is undone), and
// finishing an update to today's definitions that was stopped after its copies were whole
// (CreateDatabases).
// Every file is read before any is written: a folder refused is left as it is (an empty file
// stays empty). Before anything is made there, the process's right to write the folder, each
// database file, their side files ("-wal", "-shm", "-journal") and the server's files is asked
// of the system: a workstation refused makes nothing that would be its own and shut out those
// who may write. Side files of the databases that this process may not write and that hold
// nothing are removed first while no process has their database open (an earlier build let a
// refused workstation leave them). A failed open removes the side files its own handles made.
// A folder on a file system that cannot hold a station is refused first, saying so and why: one
// that gives no file a second name (a hard link) and moves none without replacing what stands at
// its name (FAT over FUSE), or that cannot map a file shared (SQLite's "-shm" files). It is tried
// on a file of the opening's own, which goes again.
// The folder's commit lock file ("commit.lock", QorDbCli.h) is made by the server when missing;
// one of another kind (a symbolic link, a pipe, a folder, a file with more than one name) is
// refused and left as it is. One of another length than the server makes (an empty one, as
// builds before the count left it, one cut short or grown while nothing ran) is made whole
// again here, under the commit lock, before the databases' interrupted commits are settled: its
// count kept where its 8 bytes are there (0 for an empty file while no other process has a
// database of the folder open, a fresh one for a file cut into them or emptied under running
// workstations), the rest zero.
// The folder is taken by its real path once, here: a relative one names the folder it named
// when the server opened, whatever folder the process changes into later. A real path longer
// than ec::kLongestStationFolder bytes (base/StationFolderLimit.h) is refused (10006), naming
// the folder, its length and the limit, before anything is written there.
// Files the server makes (the commit lock and record locks' files, journals, the databases'
// copies and new databases) take the mode and group of the folder's databases ("*.db", the
// first by name), as SQLite's "-wal" and "-shm" files take their database's, whatever the
// process's umask (the group where the process is a member of it); in a folder without a
// database they are made as the umask says (0666 under it). So the workstations of one group
// share a station whose databases the group may write, whatever each one's umask (README.md).
// 0, or with *error (when given) naming the folder or file, the reason (the system's as it
// says it, where it gave one: "Permission denied", "No space left on device") and, for a want
// of rights, room or a writable file system, what to do: 10006 when the folder, its
// commit lock file or a database file in it cannot be written or is refused, or an undo cannot
// be written, 10065 when a database
// file is damaged or empty, 10070 when its definition cannot be read or when a commit over
// several databases (a part-way one, or a whole one whose undo records stay) names a database
// file the folder does not hold: it cannot be settled without it, and nothing of it is undone;
// 10017 when a database file was made by another station's making than the folder's others
// (MakingOf; the making most of them keep is the station's), naming each such file, before
// anything is written; 10001 when another process keeps the databases busy past the wait where
// the opening must write (an update of earlier definitions to finish, a commit lock file to make
// whole, a journal to settle, a file to set up), or a commit of another workstation over several
// databases stood part-way longer, or another workstation holds a database file as SQLite rebuilds
// its log's index (below); 10011 when the
// folder or a database file cannot be read; 10016 when memory runs out. No other code.
// A database's write-ahead log ("<name>-wal") is applied only to the file it was written for,
// bound by their content (QdbBinding.h: a stamp drawn whenever the log starts over, in the
// file's header and the log's first frame), never by the file's place, inode or times: a file
// copied, moved or carried to another disk with its own log opens with the log applied. Before
// SQLite opens a database, a log holding frames that is another file's (the database was put
// back from a backup, moved or copied in, after the log was written) is set aside, renamed
// beside it ("<name>-wal.aside-<date>-<time>", its "-shm" removed) and never applied, while no
// process has the database or its log open: the file opens as it stands and OpenNotice tells
// it, once (the log is set aside). While a process has them open (a file put back under running
// workstations), nothing is touched and the opening answers 10006, naming the file and what to
// do (close every program of the station and start again).
// Commits over several databases are settled commit by commit from the files' own records
// (QdbSettle.h), before any file is written: the one a crash or a power cut left part-way (the
// station's commit count says so, or the count armed for it on the disk before its parts committed,
// and the files without it stand where it found them) is undone in the files that took it, whatever else was put back beside it, and
// OpenNotice tells its moment and those files. A database put back alone from a moment older
// than the others (it lacks commits over several databases that they hold, even only the last
// one) is opened as it stands: nothing is undone in any file, and OpenNotice names it as older
// than the station's other databases, once (the commits' undo records go). Where commit.lock is
// missing, new or older than the files (its count below a commit they hold), its count proves
// nothing: nothing is undone anywhere, and OpenNotice says so beside the file named as lacking the
// commits the others hold, which a save a crash stopped part-way and a file put back leave alike
// (no backup is named). Files that
// stand from several moments (each copied alone while workstations saved) are told as "the
// databases were copied at different moments", the files named, nothing undone. The same files
// give the same answer on every opening, and settling that refuses one writes nothing.
// A station that went back under running workstations (ServerFileProblem) is told once ("the
// station's files went back to an earlier moment under running workstations"), by the first
// opening that finds no other process on the station's databases: every workstation that may have
// seen it has ended (an opening beside one still running tells nothing of it yet).
// A workstation stopped or hung inside a save holds the station's one write lock (SQLite gives a
// database's write lock to one save at a time: its limit, not the server's fault) and the commit
// lock: an opening that needs to write nothing opens beside it, leaving what it would settle under
// the commit lock to the next call that takes it (that workstation's commit is its own to end; one
// an ended process left part-way is settled by the next call that finds it). Meanwhile the others'
// saves wait the busy timeout and answer 10001 (a write outside a transaction 10009), the detail
// (ServerFileProblem) saying that another workstation holds the databases in a save and what to do.
// A workstation stopped or hung while SQLite rebuilds a database's log's index (its recovery, at
// the first read after every process closed the database) holds that file's write lock as SQLite
// gives it: the openings meanwhile wait the busy timeout (once for the commit lock it holds too,
// once for the file) and answer 10001, naming the file and saying that another workstation holds
// the station as it sets up the file's log (stopped or hung) and what to do; nothing is lost.
// Opening again first closes what was open.
int OpenServer(const std::string& dataFolder, std::string* error = nullptr);

// What the last OpenServer set right or found that the host is told of, one line each ('\n'
// between): each log it set aside, naming the database, the log and the name it now has; each
// database opened without its log while the log held saves not yet in the file (QdbFileMark.h:
// the log gone; a log a crash left with its header alone held none, and is not told); each
// database older than the station's others; a commit it undid, with its moment and files;
// databases copied at different moments, or commit.lock proving nothing of them; the station gone
// back under running workstations; "" when none.
std::string OpenNotice();

// Disconnects every connection and closes the files; what the server held for the station
// (connections, statements, page caches, descriptions) is given back to the heap, so nothing
// of it stays resident. Harmless when nothing is open. A file that is no longer the one the
// server last wrote (removed, replaced, written over in place, its inode and times kept or not)
// is closed without taking its log in: the log stays for the next opening (OpenServer sets it
// aside). After the station went back under this process (ServerFileProblem) no file takes its log
// in and no log is removed: every file and log stays as the put-back left it.
void CloseServer();

// Whether the server is open.
bool IsOpen();

// The real path of the data folder the server is open on (OpenServer); empty while it is
// closed.
std::string DataFolder();

// Creates the database of each schema definition text (schema/README.md) that has no file,
// and lists it in SYSDB's "TABLESPACE" (name and dbid) when SYSDB exists (SYSDB is best
// created first); brings each existing file to its definition when they differ.
// A file's definition is the text it keeps; its rows hold that layout. A difference the
// definition can carry (schema/README.md, "Earlier layouts": records added at the end, keys
// added or changed, fields appended past a record's end, fields whose type or place changed
// with a conversion row beside them) is carried: every file that differs is copied and the
// copy converted in one transaction (each changed table's rows rewritten with their ids, its
// keys built again, the stored text and counters replaced), and only when every copy is whole
// are they put in place, together (an update stopped after that is finished by the next
// OpenServer). A failure or a stop before leaves every file as it was, byte for byte.
// 0 when every database is there with its definition; 10006 with *error naming the database
// and the system's reason when a file cannot be made; 10070 when an existing file holds a
// definition that differs in a way nothing carries (nothing is written then); 10027 with
// *error filled when a text is not a valid definition; 10004 when the server is not open. A
// failed update answers 10023 while a transaction is open, 10005 when the rows repeat a unique
// key's value, 10009 while a commit over several databases is not settled or another process
// has the file open, or the write's status; *error (when given) names the database and the
// reason. Fault hook name: "Convert.<db>" (the conversion of database db fails before its
// commit). making (when not empty): the making the new files are made by, kept in each of them
// (MakingOf).
int CreateDatabases(const std::vector<std::string>& schemaTexts, std::string* error = nullptr,
                    const std::string& making = "");
// The same for one definition.
int CreateDatabase(const std::string& schemaText, std::string* error = nullptr);

// The making that the database file at path was made by (CreateDatabases), as the file itself
// keeps it: a copy or a remount that changes its device and inode keeps it too. Read without
// the server, as the file stands (its write-ahead log aside), writing nothing; "" for a file
// made outside a making (or by builds before it was kept), a file that is no database, or none.
std::string MakingOf(const std::string& path);

// What a database file keeps in SQLite's user_version (its header) once the making that made it
// finished (MarkMadeWhole); 0 in a file whose making has not finished or that builds before the
// mark made. A copy made by the server's conversion keeps it.
inline constexpr int kMadeWhole = 1;

// Marks every database of the open server made whole (kMadeWhole): a making's last step on its
// files, before it lets its marker go. Each file is marked through a handle of its own and the
// mark checkpointed into the file itself and synced, so that MadeWhole reads it as the file
// stands. intoFile false (a whole station opened, made by builds before the mark): only a file
// not marked yet is written, and its mark reaches the file itself with its next checkpoint (no
// wait for other processes reading it). 0, or 10006 with *error naming the database and the
// reason (files marked before it stay marked); 10004 when the server is not open (so said).
// Fault hook name: "MarkWhole" (the next database's mark fails).
int MarkMadeWhole(std::string* error = nullptr, bool intoFile = true);

// Whether the database file at path keeps the mark of a making that finished (kMadeWhole), read
// as MakingOf reads it; false for a file that is no database, or none.
bool MadeWhole(const std::string& path);

// Whether a database of that number or name (any letter case) exists.
bool HasDatabase(int db);
bool HasDatabase(const std::string& name);

// A new connection: a small positive handle, or 0 when the server is not open.
int Connect();

// Ends a connection: rolls back its open transaction, releases its record locks, drops its
// bookmarks. 0, or 10015 for an unknown handle.
int Disconnect(int handle);

// The connection of this process that holds a transaction; 0 when none does. Tests ask it
// whenever the program waits for a person: nothing may wait while one is open.
int TransactionHolder();

// The server clock: a fixed time (seconds since 1970, also past what GetServerTime's 32 bits
// hold) for GetServerTime, until UseSystemClock puts the real clock back.
void SetClock(int64_t seconds);
void UseSystemClock();

// Fault hook: the named entry point ("FindRec", without decoration) answers status (not 0)
// for count calls, doing nothing else, once its next after calls went through; "EndTransaction" also ends the open
// transaction rolled back, as a failed commit does. Count 0 removes the fault.
// The steps of a commit over several databases (QorDbCli.h) fail by these names with the
// status given, as a full disk would: "JournalWrite" (the undo records are not written),
// "Commit.<db>" (the COMMIT of database number db fails and rolls back; also for a commit of
// that database alone), "Undo.<db>" (undoing db's committed part fails), "JournalRemove" (the
// undo records of earlier whole commits stay). "CommitInterrupt" (any status) makes the next
// such commit end the process after its first database, as a crash would: the next
// OpenServer undoes that database. "CommitPause" holds the next commit over several databases
// part-way after its first database committed, the others' write locks held, before they
// commit; "CommitHold" holds the next commit over several databases that fails part-way before
// its undo (other processes wait meanwhile). Each holds until a byte or the end can be read
// from the descriptor the status names (a pipe's end the test writes to or closes). "LogFold"
// (any status) makes the next fold of a log fail as on a full disk: its first try does not run and
// answers as the system does then. "AsideHold" holds the next fold made aside (past the gate's
// size, in a thread of its own) before its first try, the gate open; "FoldHold" holds the next
// fold that shuts its gate there, the
// gate shut and the server let go (no lock of the file's held), "FoldCopyHold" the next fold behind
// its gate inside its copy (begun, no save's lock held), "FoldedHold" the next fold behind its gate
// once it has folded the log (every frame in the file, nobody reading the log), before its gate
// opens, "FoldLookHold" the next fold behind its gate inside its look for reads of the log once
// every frame is in the file (the step that a fold without /proc takes the write lock for), "StepHold" the next step a commit left due (the copying
// of its log at its call's end), "ShownHold" the next commit over several databases once every
// part's log is on the disk, before any part is shown (other processes read around it): each writes a byte ('h') into the descriptor the status names (a
// socket), then holds until a byte or the end can be read from it. "ThreadCreate" (any status)
// makes the next start of a fold's thread fail as at a thread limit. "RecoverHold" holds the next
// rebuilding of a log's index this thread makes as it opens the server (SQLite's recovery), the
// file's write lock taken, before the lock of the rebuilding; "RecoverInsideHold" once it has taken
// that too (QdbWriteHook.h); each as "FoldHold" holds.
void SetFault(const std::string& entryPoint, int status, int count, int after = 0);
void ClearFaults();

// Benchmark hook: false makes this process read, write and begin without waiting while a
// commit over several databases stands part-way in another process (and without reading again
// what such a commit may have changed), so that a benchmark can compare the wait with the same
// run without it. Never set outside that comparison: a process that does not wait may see
// another's commit part-way. True, the default, holds from one OpenServer to the next.
void SetCommitWait(bool wait);

// Test statistic: the records of a record type that finds, moves and lists of every
// connection handed out since the server opened.
uint64_t RecordsHandedOut(int db, int recType);

// Test and benchmark statistic: the system calls this process made for the guard against a
// commit over several databases seen part-way (reads and writes of the folder's commit count,
// takes and releases of the commit lock) since it started. A read of a file that did not
// change since this process last saw it whole makes none.
uint64_t GuardCalls();

// What is wrong with the server's own files under the open server, or "" while nothing is: the
// file, what became of it, what the calls refuse until when, and what to do.
// The station gone back under this process: what a keeper copied back (the whole folder with
// commit.lock and the -shm files, one database with or without its log, one -shm; in place or
// moved over the names) is seen by the first call that meets it, where it differs from what this
// process last saw, and from then on every read, write, BeginTransaction and commit of this
// process answers 10006, the text naming what went back and saying to close every program of the
// station, until the server is opened again. It is seen by what this process last saw of the
// station: commit.lock's count, which only grows; each log's frames, which only grow while it is
// the same log (its salts), and its starts, which the station counts; the log file holding the log
// its index indexes; another file at a database's or commit.lock's name; a database file that no
// longer holds what the server last wrote (its stamp and mark, as commit.lock keeps it: looked at
// before every commit and fold, and once in a tick where the file changed since this process last
// found it whole, so that commit.lock put back alone is seen too once a file was written since).
// The process that finds it leaves a note of it in commit.lock for the next opening to
// tell, and every other process that has that same commit.lock open goes back with it at its next
// look (so no two workstations go on from two stations); from then on each writes nothing more into the station's files, by any handle or thread:
// no fold, no checkpoint as it closes (SQLite's own on its last handle neither), no log written,
// cut or removed; the next opening decides what the files hold. A read of a file that changed
// looks at once; every record call looks at the station as a whole once in each tick of the
// system's coarse clock (a few milliseconds), so a put-back that changed no file this process
// reads is seen within a tick; a commit always looks first, and proves its files again once its
// parts have committed: a file or log put back between its check and its commit (moved over the
// name, or written in place under the frames it held) answers 10006, never 0. No save is told
// done into a put-back this process can see. What it cannot see: a process that saw nothing of
// the station after the backup's moment (its last look is the backup's count, and the files, logs
// and indexes it last looked at are the ones put back, none of them changed since) has nothing to
// compare until another process has found the put-back and left its note: till then it goes on
// from the backup as it stands (its reads and saves are the backup's); on a "-shm" copied back from
// after its last look its saves are written over the commits that index lacks (SQLite writes a log
// where its index ends).
// Put a station back, and copy a "-shm" back, only with every workstation closed.
// "commit.lock" removed since the server opened it (then reads, writes, BeginTransaction and
// commits answer 10006, until the server is opened again), or cut short (until the next holder of the commit lock gives it
// its size back). A commit.lock cut short or emptied under running workstations is so told, and
// nothing is lost: a save that finds it so settles what the databases hold first, writes it whole
// with a fresh count (above every count read before: the system clock's microseconds, and above
// this process's own highest count) and goes on; a commit over several databases that it cut into
// is refused (10006, none of it kept). No process takes a file cut short, or the fresh count, for
// a count gone back (while the workstations' clocks agree); the files' marks go with the cut, so
// a workstation whose write into a database met it may take the file for one written over and
// refuse its reads and saves as below (10006, nothing of them kept) until it opens again;
// "locks" removed or replaced (LockRecord answers 10006); a database file removed
// or replaced (a commit into it answers 10006); a database file written over in place (a backup
// copied over it, its times kept or not: its content is not what the server last wrote,
// QdbBinding.h, QdbFileMark.h): a commit into it and a fold of its log are refused (10006 for the
// commit), and so is a read that finds it damaged or cannot read it, never 10065. The file is
// looked at before every commit, before every fold and as the server closes, and every write into
// it, by any handle of any process of the server, first proves it holds the mark the station last
// wrote there: nothing is ever written into a file put back, even one copied within its log's life. QorDbCli.h says more; its
// QdbServerFileProblem hands the same text to the client library, whose errors carry it
// (dbclient/DbDescError.h).
std::string ServerFileProblem();

// The databases' write-ahead logs ("<database>-wal") stay under kLogBoundBytes while any number
// of processes save and read, however long and however overlapping their reads, as long as no
// single read lasts longer than half of kLogGateWaitMs and no single transaction writes more than
// kLogFoldStepBytes of log, and no workstation stops inside SQLite's own copy of that log (it
// holds the copy's lock: no other workstation folds the log until it goes on or ends, as for a
// stopped read). A workstation stopped behind its fold's shut gate keeps no other from folding:
// once the gate's deadline has passed, the next fold takes the gate over (on the gate's other
// lock), waits for the reads older than it and starts the log over as any fold does; only a
// second workstation stopped behind that same gate, past its deadline too, keeps the others from
// folding that log until one of them goes on or ends (each notes it once; the log may pass its
// bound meanwhile). A read holds its view of the files for one call outside a read
// snapshot, for a scan's NextRec/PrevRec steps until the connection's next other call on that
// database, and for a ReadSnapshot from its start to its end or renewal (QorDbCli.h); the module's
// calls end theirs before they return. Reads never wait for a fold. Whatever stops or hangs (a
// workstation stopped by a debugger or a suspended machine while it reads, or while its fold's
// gate is shut), a fold costs each other workstation's saves one wait of at most kLogGateWaitMs
// in all, and no save is refused for a fold: a fold never takes the file's write lock (it copies
// the log while saves go on, and the next save starts the log over once no read of it is left; a
// system that shows no process its own descriptors, without /proc, has the fold take the lock for
// the short step that looks for reads of the log; elsewhere the descriptor SQLite opened on the
// log's index is found once, as it maps it, and proven by device and inode at each look, so the
// host's descriptors, their number or their limit, change nothing of the look).
// A workstation stopped inside its own commit (or inside the short step in which its read snapshot
// takes its moment again from the file alone, below) holds the station's one write lock: the
// others' saves wait the busy timeout and are refused (10001, a write outside a transaction 10009;
// the detail saying that another workstation holds the databases in a save), never after a gate's
// wait on top. The bound is the waiter's, on its own steady clock:
// whatever deadline the folding process wrote (a clock of another time namespace, ahead or
// behind), a process's transactions wait at one shutting of a gate (one episode) at most
// kLogGateWaitMs (SetLogGateWait's) in all (GateWaitUs counts that wait alone). The bound is the
// wait's, not the call's: beyond it a save's call takes its own steps, the file's write lock (kept
// only by another workstation's save, at most the busy timeout, as the others waiting at the gate
// go on at the same moment), its writing and commit, and its last step, which copies into the
// file what the log holds (SQLite's passive checkpoint and the fold's try: after a fold stopped
// behind its gate, up to the whole log, waiting for nobody); a save over several databases waits
// at each one's gate at most once, each shutting its own episode. A gate opened before its fold folded the log (its
// deadline passed, or its process ended or closed behind it) keeps the episode in its sign: no
// fold of any process shuts it again until the reads older than it have ended.
// Without a thread to be had (a thread limit, a seccomp rule; the fault hook "ThreadCreate"), a
// fold past kLogGateBytes is not made in the commit's call while the log is short of
// kLogBoundBytes by more than kLogFoldStepBytes: the call returns, the fold stays due and is tried
// again at the next commit of that database (at once where no read of an older state is in the
// way). A commit that leaves the log nearer its bound makes the fold in its own call, as a thread
// would (its gate below; the call waits for it, at most until the gate's deadline, the server let
// go meanwhile), so that the log stays within its bound as it does with threads. TakeNotes tells it
// once for each opening.
// - Each commit that leaves its database's log past 1,000 frames copies into the file what no read
//   of an older state needs (SQLite's own passive checkpoint, waiting for nobody) as its call's
//   last step, once the commit has let go of every lock (no read waits for it): the copying is
//   spread over the commits, and a fold finds little left to copy.
// - A commit that leaves its database's log past kLogFoldBytes folds the log back into the
//   database (a copy holding no save back puts every frame into the file; once no read of the log
//   is left, the next save starts it over and cuts its file back to kLogFoldBytes) as its call's
//   last step,
//   waiting for nobody; busy (a read of an older state under way), it is tried
//   again at each kLogFoldStepBytes of growth.
// - Past kLogGateBytes the committing process makes the moment nobody reads the log, in a thread
//   of its own once the commit's call has returned: no call waits for it, and the process's other
//   threads and its fork() go on (a fork waits at most for one of the fold's copies; a save waits
//   at the gate, below, as every workstation's does). First, holding nobody back, it copies the frames into the file as the reads of older
//   states end and tries the fold at each moment every frame is there (reads begun from then on
//   read the file itself, not the log): it folds once the reads begun before have ended, if no
//   save came meanwhile. After a quarter of a second it shuts the database's gate at the next such
//   moment (at most a second, or half of kLogFoldStepBytes of growth, after it began, whatever the
//   moment), until a deadline kLogGateWaitMs ahead, which the gate's sign carries (in the folder's
//   commit lock file), so that new transactions writing that database in every process (the
//   folding one's other threads too) wait at the server's level, letting the server go meanwhile
//   where their process holds no transaction (its other threads and a fork go on; a transaction
//   another of its connections began meanwhile refuses the begin or the write as before the wait,
//   and so does the server closed meanwhile), and tries the fold again until
//   the reads of older states have ended and every frame is in the file, then until the reads of
//   the log have ended; then it opens the gate (the next save starts the log over). A fold that finds the log started over meanwhile (another workstation folded it)
//   ends without a gate. A read snapshot whose view of a file is of its newest state does not
//   keep the log once every frame is in the file: at one of its next reads (within a tick of the
//   system's coarse clock, a few milliseconds, or 64 reads, of whichever file) it takes the same
//   moment again, reading the file alone, under the file's write lock so that no commit comes in
//   between. A save thus waits at most as long as the longest read (where no such moment came,
//   that and the copying of what it had kept), and never past the gate's deadline: every wait at
//   one gate ends by the same moment, and a gate past it is open for everyone, whether its folding
//   process goes on or stops there. One that ends opens its gate at once.
// - A fold whose gate a read of an older state outlasted leaves the gate open past its deadline,
//   and no fold is tried behind a gate again until every read older than that gate has ended (a
//   try tells): the log may pass kLogBoundBytes meanwhile. Each time it passes kLogBoundBytes or a
//   further multiple of it (since it last started over), each process whose commits find it so
//   notes it once, naming the processes whose reads hold it. Once they have ended, the next
//   commit copies the log into the file (its call's last step) and the log starts over at the
//   commit after it, at the latest.
// - A fold holds a save back only at its gate, never while it copies the log: a save kept from
//   the file's write lock past the busy timeout is kept by another workstation's save, and is
//   refused saying so without a wait at a gate on top.
// - The trigger comes back in every process: once the log has started over, by a fold or by
//   itself, in any process, the next fold is due at kLogFoldBytes again. A log that starts over by
//   itself is cut back to kLogFoldBytes at its next commit.
// - A fold put off (reads of an older state outlasted its gate, this process itself holds an
//   older view, two other workstations' folds hold its gate past its deadline) or failed (a failure
//   of the system's: a full disk) is noted with its reason and the log's size (TakeNotes; the
//   module writes the notes into its log). A fold that fails leaves what was committed committed
//   (in the log): the commit's answer is the commit's, and every read sees its moment whole.
inline constexpr int64_t kLogBoundBytes = int64_t{64} << 20;
inline constexpr int64_t kLogFoldBytes = int64_t{16} << 20;
inline constexpr int64_t kLogFoldStepBytes = int64_t{8} << 20;
inline constexpr int64_t kLogGateBytes = int64_t{32} << 20;
inline constexpr int kLogGateWaitMs = 30000;

// What the server did on its own that nobody was told, one line each, oldest first, since the
// last call (a fold put off: "ECKNAPLO.db: log not folded back at 35.2 MB: ..."); at most
// kNotesKept are kept, the oldest dropped first. The module writes them into its log.
std::vector<std::string> TakeNotes();
inline constexpr size_t kNotesKept = 64;

// Test hook: whether database db's fold's gate is shut now (its sign in the folder's commit lock
// file): 1 new transactions wait, 0 they do not (open, or past its deadline); for a test that holds
// a read until it is shut.
int LogGate(int db);

// Test and benchmark hook: the deadline this process's folds give their gates, ms from the moment
// one shuts, and the longest this process's transactions wait at one shutting of a gate (0:
// kLogGateWaitMs), so that a test of a stopped workstation need not wait 30 s. It holds until it
// is set again.
void SetLogGateWait(int ms);

// Test hook: the busy timeout of this process's waits for another workstation's save, its commit
// lock or its rebuilding of a log's index, in ms (0: the server's 5 s), so that a test of a stopped
// workstation need not wait 5 s. It holds until it is set again.
void SetBusyWait(int ms);

// Test and benchmark hook: waits until the folds this process makes aside (past kLogGateBytes,
// after the commit's call has returned) have ended, so that what a save left can be looked at.
void WaitForFolds();

// Benchmark and test statistics since the server opened: the longest a transaction of this process
// waited at a fold's gate, in microseconds, and the longest one of its folds took (in a commit's
// call or aside); how many times its transactions waited at a gate (counted as each wait begins),
// and how long in all.
int64_t LongestGateWaitUs();
int64_t LongestFoldUs();
int GateWaits();
int64_t GateWaitUs();

// Test hook: called before each write, truncation and sync of a database file and each file
// deletion the server makes ("write", "truncate", "sync", "delete"), and each sync, move and
// deletion of the files of an update of earlier definitions ("sync", "rename", "delete"), so
// that a test can end the process there as a crash would. Empty: none.
void SetFileWriteHook(std::function<void(const char* what)> hook);

// The library's export table (decorated names), as GetProcAddress searches it.
const WinExport* ExportTable();

}  // namespace qordb
