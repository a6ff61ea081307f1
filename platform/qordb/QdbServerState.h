// The server's state and the helpers its units share (the write path in QdbServer.cpp, the folds
// in QdbFold.cpp): private to the library.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qordb/QdbBinding.h"
#include "platform/qordb/QdbChanges.h"
#include "platform/qordb/QdbJournal.h"
#include "platform/qordb/QdbSchema.h"

namespace qordb::fold {
struct LogFold;
}

namespace qordb::detail {

using fold::LogFold;

// One database of the data folder.
struct Database {
  SchemaDatabase def;
  std::string text;  // the definition as the file keeps it
  std::string path;
  std::vector<uint8_t> block;               // the description block
  std::vector<std::vector<int>> keyFields;  // per record: positions of its key fields
  // Per record: the byte ranges (offset, length) its keys are made of, in order, near ones joined.
  std::vector<std::vector<std::pair<int, int>>> keyBytes;
};

struct TableState;

// One connection's SQLite handle on one database, with its prepared statements.
struct DbConn {
  sqlite3* db = nullptr;
  int number = 0;  // the database's
  std::unordered_map<uint64_t, sqlite3_stmt*> stmts;
  // The statement asked for last: a cursor asks for the same one call after call.
  uint64_t lastStmtKey = 0;
  sqlite3_stmt* lastStmt = nullptr;
  bool inTxn = false;
  bool inRead = false;  // reads share one view of the file, taken with every database's (TakeViews)
  std::unique_ptr<ChangeRecorder> changes;  // the open transaction's changes
  // Stepped NextRec/PrevRec statements not yet reset, with the table whose scan each is.
  std::vector<std::pair<sqlite3_stmt*, TableState*>> scans;
  uint64_t scansEnded = 0;  // counts EndScans: a scan begun before it was reset
  // Stepped once and not reset, it holds the view of the file the scans began in while no
  // transaction or snapshot holds one (HoldView), until the scans end.
  sqlite3_stmt* viewHolder = nullptr;
  bool viewHeld = false;
  // The file's data version at the last read seen whole (ReadWhole), when known.
  bool wholeKnown = false;
  unsigned wholeVersion = 0;
  std::shared_ptr<LogFold> fold;  // the file's log, as this process's commits find it
  // The log as the read snapshot's view of the file was taken (LogStateOf), while that view reads
  // frames of the log, until it leaves the log (LeaveLog): false when not known.
  bool viewOnLog = false;
  LogState viewLog;
  // Resets the open scans, the positions they stand on kept first: their read of the file ends.
  void EndScans();
  void LetViewGo() {
    if (viewHeld) sqlite3_reset(viewHolder);
    viewHeld = false;
  }
  // Ends the scans and the read snapshot: the next read sees every commit made before it.
  void EndRead() {
    EndScans();
    if (!inRead) return;
    inRead = false;
    viewOnLog = false;
    if (!sqlite3_get_autocommit(db) && Run(db, "COMMIT") != SQLITE_OK) Run(db, "ROLLBACK");
  }
  ~DbConn() {
    changes.reset();
    sqlite3_finalize(viewHolder);
    for (auto& [key, stmt] : stmts) sqlite3_finalize(stmt);
    ForgetStatements(db);
    if (db) sqlite3_close_v2(db);
  }
};

// Key and position of one record type on one connection.
struct TableState {
  int keyPos = -1;  // field position of the current key; -1: no key
  bool hasPos = false;
  int64_t posId = 0;
  // The record at the position as last seen: the bytes of its key fields (all a key of the
  // position is made of); the others are not kept.
  std::vector<uint8_t> posRec;
  // The stepped statement of the last NextRec/PrevRec, on the record it returned last; it
  // goes on from there while that record is still the position and nothing was written.
  sqlite3_stmt* scan = nullptr;
  int64_t scanId = 0;
  uint64_t scanEpoch = 0;
  uint64_t scanEnded = 0;  // the database handle's scansEnded when the scan last stepped
  // A scan step does not copy its record's key bytes: while the view its scan began in is held,
  // the position is the row that statement stands on, and its bytes are copied into posRec only
  // before the row goes (KeepPosition): from the statement, or by posId through byId once the
  // statement has run past it. The record's key byte ranges and length.
  sqlite3_stmt* posStmt = nullptr;
  bool scanHeld = false;  // the scan began in a held view (HoldView)
  sqlite3_stmt* byId = nullptr;
  const std::vector<std::pair<int, int>>* posBytes = nullptr;
  int posLen = 0;
};

struct Bookmark {
  int db = 0, recPos = 0;
  bool placed = false;
  int64_t id = 0;
};

// Closes a descriptor of the server's and forgets it (fd -1).
void Shut(int& fd);

struct Connection {
  int handle = 0;
  std::map<int, std::unique_ptr<DbConn>> dbs;  // by database number
  std::set<int> opened;                         // databases opened by OpenDbExA
  std::map<std::pair<int, int>, TableState> tables;
  bool txn = false;
  int snapshot = 0;  // ReadSnapshot depth: while above 0 each database is read in one snapshot
  // Whether a view of the snapshot reads frames of its file's log (DbConn::viewOnLog), and when
  // they last looked whether they may leave it (LeaveLogs): the coarse clock's millisecond, and
  // the reads made since.
  bool viewsOnLog = false;
  int64_t lookedAtMs = 0;
  int readsSinceLook = 0;
  int lockFd = -1;
  int probeFd = -1;  // the record locks' file, holding no lock (LockHeld)
  std::set<uint64_t> locks;
  std::map<int, Bookmark> bookmarks;
  int nextBookmark = 1;
  std::string findKey;  // the key a find binds, its buffer kept from find to find
  std::string rowKey;   // a stepped row's key, while a scan started afresh passes over the position's
  // What the last record call worked on, valid while the server's layout is the one it was
  // found under: a cursor calls on the same table call after call.
  struct LastTarget {
    uint64_t layout = 0;
    int db = 0, recType = 0;
    Database* d = nullptr;
    DbConn* dc = nullptr;
    const SchemaRecord* r = nullptr;
    TableState* ts = nullptr;
  } last;
  ~Connection() {
    dbs.clear();
    Shut(lockFd);  // releases the record locks
    Shut(probeFd);
  }
};

struct Server {
  std::recursive_mutex mu;
  bool open = false;
  std::string folder;
  std::map<int, std::unique_ptr<Database>> dbs;    // by number
  std::map<std::string, int> counters;             // upper-cased name -> database number
  std::vector<std::unique_ptr<Connection>> conns;  // index: handle - 1
  Connection internal;                             // the host API's own writes
  int txnHandle = 0;                               // the connection that holds a transaction
  std::atomic<int64_t> clock{-1};                  // fixed server time; -1: the system clock
  std::atomic<bool> anyFault{false};
  uint64_t epoch = 1;  // counts the calls that may write: a scan is valid within one
  bool writing = false;  // the entry point running has called EndAllScans: it may write
  uint64_t layout = 1;  // changes when a database is registered or the server closes
  int commitFd = -1;                                  // the folder's commit lock file
  int commitDepth = 0;                                // how often this process holds the commit lock
  // The folder's commit count lives in the commit lock file, shared by every process: odd
  // while a commit over several databases stands part-way (CommitSeveral).
  uint64_t seenCount = 1;                             // the count last read; odd: unknown
  uint64_t seenShown = 0;                             // the shown count read with it (kShownAt)
  uint64_t unseenCount = 0;  // the last odd count whose parts were found unseen (PartsUnseen)
  // The count the next commit over several databases begins at, armed in the commit lock file
  // before a commit's parts (ArmNext): the armed count this process knows on the disk, the one
  // this commit handed to the device (on the disk once a part's log is synced after it), and
  // whether the folder's file system flushes the device's whole write cache at a file's sync
  // (RidesAlong).
  uint64_t armedOnDisk = UINT64_MAX;
  uint64_t armedRiding = UINT64_MAX;
  std::atomic<bool> armedWaited{false};  // a part committed, its log synced after armedRiding was written
  bool rideAlong = false;
  bool movedOn = false;  // the count moved on before this opening's first commit (MoveOnOnce)
  // The commit lock file as opened (its path, device and inode) and what its count read last is
  // worth (CommitCount); the text naming what is wrong with it, while something is.
  std::string commitPath;
  dev_t commitDev = 0;
  ino_t commitIno = 0;
  uint8_t countTrust = 0;
  // What the commit lock file's name showed as CommitCount last looked (a CountTrust), in which
  // call (calls: the outermost calls begun) and at which millisecond of the coarse clock (-1: none).
  uint8_t countNamed = 0;
  uint64_t calls = 0, countNamedCall = 0;
  int64_t countNamedMs = -1;
  std::string fileProblem;
  // The station went back under this process (WentBackUnder): every read and save is refused
  // until the server is opened again. The highest whole count it read (a count only grows), and
  // the put-back note the folder's commit lock file held as the server opened, which the opening
  // tells (kWentBackAt).
  bool wentBack = false;
  uint64_t highCount = 0;
  uint64_t noteAtOpen = 0;
  uint64_t noteSeen = 0;  // the last put-back note this process wrote or read (FoundByAnother)
  // When the station was last looked at whole (LookAtStation): the coarse clock's millisecond.
  int64_t lookedAtMs = 0;
  std::string openNotice;  // OpenNotice
  std::atomic<bool> countWait{true};                  // SetCommitWait
  std::atomic<uint64_t> guardCalls{0};                // GuardCalls
  // The folds' gates as read with the count last (kGateAt): each one's sign (GateSign), whether it
  // holds new transactions of its databases back, and until when.
  uint64_t gates[64] = {};  // kGates
  std::mutex notesMu;  // a fold keeps its notes without the server's lock too
  std::vector<std::string> notes;  // TakeNotes
  // Each database's log as this process's commits find it, and its folds, by database number.
  std::map<int, std::shared_ptr<LogFold>> folds;
  // Held over each SQLite call of a fold made without the server's lock; a fork waits for it.
  std::mutex foldMu;
  std::condition_variable foldEnded;  // with foldMu: a fold under way without the server's lock ended
  int foldsAway = 0;                  // under foldMu: folds under way without the server's lock
  std::atomic<bool> foldsStop{false};  // the server closes: folds under way end
  std::atomic<bool> threadlessNoted{false};  // a fold found no thread to be had (FoldAside), noted since the server opened
  std::atomic<bool> foldingHere[64] = {};  // kGates: this process folds behind the gate (its own saves wait for it, WaitAtGate)
  std::atomic<int> gateWaitMs{0};          // SetLogGateWait
  // Per gate, under the server's lock: the sign this process's transactions last waited at and how
  // long they waited at it in all, on this process's own clock (WaitAtGate).
  struct GateEpisode {
    uint64_t word = 0;
    int64_t waitedUs = 0;
  } waitedAt[64] = {};  // kGates
  std::atomic<int64_t> longestGateWaitUs{0}, longestFoldUs{0}, gateWaitUs{0};
  std::atomic<int> gateWaits{0};
  std::map<int, std::vector<int64_t>> wholeUndo;      // database -> its undo records of whole commits
  // The numbers each database's undo records named as this process last read them, while the
  // folder's count is namedAt (0: none kept): only a commit over several databases writes an undo
  // record, and it moves the count (StillNamed).
  std::map<int, std::set<int64_t>> namedIn;
  uint64_t namedAt = 0;
  struct Fault {
    int status, count, after;  // the status for count calls, once after calls went through
  };
  std::map<std::string, Fault> faults;  // by entry point
  // Lists handed out in mappings of their own (RowBlock), until FreePtr: start -> length.
  std::map<void*, size_t> mapped;
  // How many lists stand in mapped: none, and FreePtr frees a block without the server's lock.
  std::atomic<size_t> mappedCount{0};
  std::map<std::pair<int, int>, uint64_t> handedOut;  // (database, record type) -> records read
  // The count of the last (database, record type) counted: a scan counts step after step.
  std::pair<int, int> lastHandedKey{0, 0};
  uint64_t* lastHanded = nullptr;
  // This process is a child the host forked (without exec) while the server was open: what the
  // server holds is its parent's (AfterForkInChild). Every call answers at once, touching nothing.
  bool inherited = false;
  // A child that let its parent's state go left SQLite handles under the parent's transaction
  // open (LetParentsStateGo): SQLite's state of those files is its parent's, so this process
  // never opens the server again.
  bool parentsTransactionKept = false;
};

// The server, made as the library is loaded (QdbServer.cpp).
extern Server& theServer;
[[gnu::always_inline]] inline Server& S() { return theServer; }

using Clock = std::chrono::steady_clock;
using Guard = std::lock_guard<std::recursive_mutex>;
using Held = std::unique_lock<std::recursive_mutex>;

// How deep the calling thread is in server calls, and the databases whose logs the commits of its
// call left due to be folded back (at most kFoldsDue; one left out is folded at a later commit).
extern thread_local int tCallDepth;
constexpr int kFoldsDue = 8;
extern thread_local int tFoldsDue[kFoldsDue];
extern thread_local int tFoldsDueCount;

// What to do about a database file written over under the open server.
inline constexpr char kPutBack[] =
    " until the program is started again: close every program of the station and start it again, and put a "
    "station's files back only while every workstation is closed";

// The helpers of QdbServer.cpp the folds use (each one's comment stands there).
bool Usable();
void Note(std::string line);
int TakeFault(const char* name);
void HoldFoldAtFault(int fd);
void EndAllScans();
int64_t MicrosecondsSince(Clock::time_point since);
void KeepLongest(std::atomic<int64_t>& longest, int64_t value);
std::string FileReason(sqlite3* db, int rc);
void KeepFileProblem(sqlite3* db, const std::string& what, const char* refused, const char* toDo);
void FileWentBack(sqlite3* db, const std::string& what);
sqlite3* OpenFile(const std::string& path, bool create, int* status = nullptr, bool asFound = false,
                  std::string* reason = nullptr);
void WaitWhenBusy(sqlite3* db, bool wait = true);
sqlite3* HandleOn(int number, bool idle = false);
bool ViewHeldHere(int number, const DbConn* except);
int Own(int fd);
// The commit lock file's count, its locks and the gates' signs as read with the count.
uint64_t CommitCount();
bool CountWait();
bool GateShut(const DbConn& dc);
int LockCommitByte(int fd, int cmd, short type, off_t at = 0);
bool SetCommitByte(short type, off_t at = 0);
bool TakeCommitByte(short type, Clock::time_point until, off_t at = 0, int fd = -1);

}  // namespace qordb::detail
