// The embedded server: databases in SQLite files, connections, and the entry points.
#include <fcntl.h>
#include <sqlite3.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/StationFolderLimit.h"
#include "platform/qordb/QdbBinding.h"
#include "platform/qordb/QdbChanges.h"
#include "platform/qordb/QdbFileMark.h"
#include "platform/qordb/QdbFold.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QdbJournal.h"
#include "platform/qordb/QdbKey.h"
#include "platform/qordb/QdbLogFold.h"
#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QdbServerState.h"
#include "platform/qordb/QdbSettle.h"
#include "platform/qordb/QdbUpdate.h"
#include "platform/qordb/QdbWriteHook.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/CancelHeldOff.h"
#include "base/SystemReason.h"

namespace qordb {

namespace detail {

using fold::EndFolds;
using fold::FoldDueLogs;
using fold::FoldOf;
using fold::FoldWhenDue;
using fold::HeldBack;
using fold::SignOf;
using fold::WaitAtGate;
using fold::kGateAt;
using fold::kGates;

enum Status : int {
  kOk = 0,
  kTxnOpenFailed = 10001,
  kNotFound = 10002,
  kNoSuchDbName = 10003,
  kDbClosed = 10004,
  kExists = 10005,
  kWriteError = 10006,
  kSaveFailed = 10009,
  kListError = 10010,
  kReadError = 10011,
  kBadTable = 10012,
  kBadKey = 10013,
  kBadConnection = 10015,
  kNoMemory = 10016,
  kBadDb = 10017,
  kAlreadyOpen = 10020,
  kNoKey = 10021,
  kTxnActive = 10023,
  kBadQuery = 10027,
  kBadDirection = 10029,
  kBadSize = 10036,
  kBadPointer = 10050,
  kNotInitialised = 10060,
  kDamaged = 10065,
  kStructure = 10070,
};

constexpr int kBusyTimeoutMs = 5000;
// The busy timeout this process waits (SetBusyWait: kBusyTimeoutMs unless a test shortens it).
std::atomic<int> busyWaitMs{kBusyTimeoutMs};
std::chrono::milliseconds BusyTimeout() { return std::chrono::milliseconds(busyWaitMs.load(std::memory_order_relaxed)); }

// What the calling thread's last call gave up waiting on (QdbServerFileProblem tells it), or
// empty. A plain array: a thread-local with a destructor would outlive an unloaded library.
thread_local char tGaveUp[400];
// The file the calling thread's last call could not write or read, with the system's reason
// (QdbServerFileProblem tells it), or empty.
thread_local char tFileFailed[300];

// Statements, by what they do.
enum class Op : uint8_t {
  FindEq, FindEqLast, FindEqAfter, FindEqBefore, First, Last, Next, Prev, ById,
  ListEq, ListGe, ListLe, ListBetween, All, Count, Insert, Update, UpdateRec, Delete, Truncate,
  NextId, NewLob, DelLob, NewFileBlob, ReadFileBlob,
};

void CopyKeyBytes(TableState& ts, const std::vector<std::pair<int, int>>& bytes, int len, const void* rec) {
  if (ts.posRec.size() != static_cast<size_t>(len)) ts.posRec.assign(len, 0);
  const auto* from = static_cast<const uint8_t*>(rec);
  for (const auto& [at, n] : bytes) std::memcpy(ts.posRec.data() + at, from + at, n);
}

// Copies the key bytes of a position a scan left on a row into posRec, within the view that
// holds the row: from the statement standing on it, or, once it has stepped past (onRow false),
// by the position's id. Whether they were copied (only a failed read leaves them out).
bool KeepPosition(TableState& ts, bool onRow = true) {
  sqlite3_stmt* const s = ts.posStmt;
  if (!s) return true;
  ts.posStmt = nullptr;
  sqlite3_stmt* const q = onRow ? s : ts.byId;
  if (!onRow) {
    sqlite3_bind_int64(q, 2, ts.posId);
    // The held view was seen whole when the scan began: no wait for commits of others here.
    if (sqlite3_step(q) != SQLITE_ROW) return sqlite3_reset(q), false;
  }
  sqlite3_value* const v = sqlite3_column_value(q, 1);
  const void* rec = sqlite3_value_blob(v);
  const bool whole = rec && sqlite3_value_bytes(v) == ts.posLen;
  if (whole) CopyKeyBytes(ts, *ts.posBytes, ts.posLen, rec);
  if (!onRow) sqlite3_reset(q);
  return whole;
}

void DbConn::EndScans() {
  for (auto& [s, ts] : scans) {
    if (ts && ts->posStmt == s) KeepPosition(*ts);
    sqlite3_reset(s);
  }
  scans.clear();
  LetViewGo();
  ++scansEnded;
}

// The descriptors the server holds (its files' and the copies its waits take), in one registry:
// a fork's child closes every one of them (AfterForkInChild), whenever it was opened, so that no
// lock on a description of the server's outlives the process that took it. Registered and
// closed under the server's lock (a fork waits for it), read without it by the child.
constexpr int kOwnFdSlots = 4096;
std::atomic<int> ownFds[kOwnFdSlots];  // a descriptor + 1; 0: free
std::atomic<int> ownFdsUsed{0};        // no slot from here on is in use

// fd, registered as the server's; -1 (fd closed, errno EMFILE) where the registry is full.
int Own(int fd) {
  if (fd < 0) return fd;
  for (int i = 0; i < kOwnFdSlots; ++i) {
    int none = 0;
    if (!ownFds[i].compare_exchange_strong(none, fd + 1)) continue;
    for (int used = ownFdsUsed.load(); used <= i && !ownFdsUsed.compare_exchange_weak(used, i + 1);) {
    }
    return fd;
  }
  close(fd);
  errno = EMFILE;
  return -1;
}

// Closes a descriptor of the server's and forgets it (fd -1).
void Shut(int& fd) {
  if (fd < 0) return;
  for (int i = 0, used = ownFdsUsed.load(); i < used; ++i) {
    int mine = fd + 1;
    if (ownFds[i].compare_exchange_strong(mine, 0)) break;
  }
  close(fd);
  fd = -1;
}

// In a fork's child: closes every descriptor of the server's (only closes and stores).
void ShutAllOwn() {
  for (int i = 0, used = ownFdsUsed.load(); i < used; ++i)
    if (const int fd = ownFds[i].exchange(0) - 1; fd >= 0) close(fd);
  ownFdsUsed = 0;
}

void BeforeFork();
void AfterForkInParent();
void AfterForkInChild();

// The server lives as long as the process, in storage of its own: what it allocates for a
// station goes with CloseServer, and no block of it is left on the heap. It is made as the
// library is loaded, before any call can reach it: every entry point asks for it several
// times, and a look-up of an object made on first use would be paid at each.
Server& MakeServer() {
  alignas(Server) static unsigned char storage[sizeof(Server)];
  Server& s = *new (storage) Server;
  pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
  return s;
}
Server& theServer = MakeServer();

// A process the host forks without exec shares the open file descriptions of the server's files
// with this one: the record locks and the commit lock, open file description locks, would stay
// held by it after this process ended (a save's lock kept alive, a commit never settled). The
// fork waits for a server call running in another thread (a call never waits for a person), so
// the child finds the server at rest; the child closes its copies of those descriptors at once
// and keeps the rest of its parent's state untouched (QorDbCli.h, a process the host forks).
// A call waiting at a fold's gate lets the server go meanwhile (LetGoWhile), and a fold made
// aside, in a thread of its own (FoldAside), is waited for only while it is in a call of SQLite's.
void BeforeFork() {
  S().mu.lock();
  S().foldMu.lock();
}
void AfterForkInParent() {
  S().foldMu.unlock();
  S().mu.unlock();
}
void AfterForkInChild() {
  Server& s = S();
  // Only closes and stores: the child of a threaded process may call no more than that here.
  // Every descriptor of the server's is closed, those of waits under way in other threads of the
  // parent too, and forgotten, so no number the child reuses is ever locked or closed.
  ShutAllOwn();
  const auto forget = [](Connection& c) { c.lockFd = c.probeFd = -1; };
  s.commitFd = -1;
  s.commitDepth = 0;
  for (auto& c : s.conns)
    if (c) forget(*c);
  forget(s.internal);
  if (s.open) {
    s.inherited = true;
    s.anyFault = true;  // every entry point looks (TakeFault)
  }
  // The folds under way are the parent's threads'.
  s.foldsAway = 0;
  for (auto& here : s.foldingHere) here = false;
  // Held by the forking thread, whose copy is the child's one thread (or by a thread the child
  // has not): fresh ones.
  std::construct_at(&s.mu);
  std::construct_at(&s.foldMu);
  std::construct_at(&s.notesMu);
  std::construct_at(&s.foldEnded);
}


// Holds the server for one call of the host's. The calling thread is not cancelled within it: a
// cancellation at one of the call's own or SQLite's cancellation points (a wait for the commit
// lock, a sync) would leave a lock, a transaction or SQLite's state half-done. Its cancellation
// state is given back as it was when the call returns; a cancellation asked for meanwhile takes
// effect at the thread's next cancellation point. The outermost call's last step folds back the
// logs its commits left due, or hands a fold that must wait for older reads to a thread of its
// own (FoldAside).
thread_local int tCallDepth = 0;
thread_local int tFoldsDue[kFoldsDue];
thread_local int tFoldsDueCount = 0;

class ServerCall {
 public:
  ServerCall() {
    if (++tCallDepth == 1) ++S().calls;
  }
  ~ServerCall() {
    if (--tCallDepth == 0 && tFoldsDueCount > 0) FoldDueLogs(held_);
  }
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

 private:
  CancelHeldOff heldOff_;  // first: given back after the server is let go
  Held held_{S().mu};
};

// The commit lock file's name in the data folder, and its size as the server makes it (the
// count in its first 8 bytes, the rest zero).
constexpr char kCommitLockName[] = "commit.lock";
constexpr off_t kCommitFileSize = 4096;
// The folds' gates (QdbFold.h), in the commit lock file before the shown count.
static_assert(sizeof Server::gates == kGates * sizeof(uint64_t));
// The shown count: the odd count of the last commit over several databases any part of which
// may be seen. Written by the holder of the commit lock before any part of its commit, or of
// one it settles, can be seen (ShownTogether): till then a read may take its views beside it,
// as they were before it (PartsUnseen).
constexpr off_t kShownAt = kShownCountAt;
// The put-back note: the moment (microseconds since 1970) a process first found the station gone
// back under it, and the files it named, for the next opening to tell (WentBackUnder); then the
// inode of the commit lock file that process had open (the others on that file go back with it).
constexpr off_t kWentBackAt = kShownAt + 8;
constexpr off_t kWentBackText = kWentBackAt + 8;
constexpr int kWentBackTextBytes = 400;
constexpr int kWentBackNoteBytes = kWentBackTextBytes - 8;
constexpr off_t kWentBackIno = kWentBackText + kWentBackNoteBytes;
// The armed count: the count the next commit over several databases begins at, written before
// the last one's parts commit (or by the opening); then the armed count known on the disk (by any
// process). Both inverted: zeros tell nothing.
static_assert(kArmedAt == kWentBackText + kWentBackTextBytes);
constexpr off_t kArmedOnDiskAt = kArmedAt + 8;
// The gates' signs and the shown count, then the starting stamps of the logs (QdbBinding.h) and
// the files' marks (QdbFileMark.h), within the file.
static_assert(kGateAt + kGates * 8 == kShownAt && kArmedOnDiskAt + 8 <= kStartingStampsAt &&
              kStartingStampsAt + 4 * kStartingStamps <= kMarksAt && kMarkMakingLock < kCommitFileSize);
// The record locks' file of the data folder (OpenServerFile; it stays empty).
constexpr char kLocksName[] = "locks";
// What to do about a server file removed or replaced under the open server (ServerFileProblem).
constexpr char kOpenAgain[] =
    " until the server is opened again: close the program and start it again, and remove no file of the station's "
    "folder while a program has it open";

// What the count read last is worth: the count of the file every process on the folder shares;
// read from a file cut short (it may have lost a count that was odd: the next holder of the
// commit lock settles what the databases hold and gives the file its size back); read from a
// file the name no longer names (removed or replaced: the processes that open the folder now
// count in another file, so this process's count tells nothing of their commits, nor theirs of
// its own): removed while no file has its name, replaced once another has (the problem's text
// says which it is now).
// A station gone back under the process (WentBackUnder) is as one replaced: nothing it counts tells.
enum CountTrust : uint8_t { kCountWhole, kCountShort, kCountRemoved, kCountReplaced, kCountWentBack };
// The count a read that cannot be trusted answers: odd (part-way) and never a count of a file.
constexpr uint64_t kUntrustedCount = UINT64_MAX;

void WentBackUnder(const std::string& what);
void FoundByAnother(uint64_t note);
// What the folder's count found of the station gone back.
constexpr char kCountWentBackText[] =
    "the station's files went back to an earlier moment: commit.lock counts fewer commits than this process saw "
    "(the station's folder put back from a backup?)";

// The coarse clock's millisecond (no system call).
int64_t CoarseMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Whether the commit lock file's name names the file the server opened (kCountWhole), else
// kCountRemoved or kCountReplaced: looked at once in a call and in a tick of the coarse clock, as
// one moment (a file removed or replaced within them is as one removed or replaced just after).
// guard: a look of the guard against a commit seen part-way (GuardCalls), not the station's look.
CountTrust CommitFileNamed(bool guard) {
  Server& s = S();
  const int64_t ms = CoarseMs();
  if (s.countNamedCall == s.calls && s.countNamedMs == ms) return static_cast<CountTrust>(s.countNamed);
  if (guard) s.guardCalls.fetch_add(1, std::memory_order_relaxed);
  struct stat named {};
  const bool gone = fstatat(AT_FDCWD, s.commitPath.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  s.countNamed = gone ? kCountRemoved
                      : named.st_dev != s.commitDev || named.st_ino != s.commitIno ? kCountReplaced : kCountWhole;
  s.countNamedCall = s.calls;
  s.countNamedMs = ms;
  return static_cast<CountTrust>(s.countNamed);
}

// Whether a count read below one read before is a commit lock file cut short under running
// workstations, no count gone back: zeros (a cut and then the holder's filling of the rest, or a
// gate's sign written into it) or a file shorter than the server makes it. The next holder of the
// commit lock writes it whole with a fresh count. Asked only of such a count.
bool CutShort(uint64_t count) {
  struct stat st {};
  return count == 0 || (fstat(S().commitFd, &st) == 0 && st.st_size < kCommitFileSize);
}

// The folder's commit count (0 without a folder), with what it is worth (Server::countTrust);
// kUntrustedCount unless whole. Read through the handle, never through a mapping: a file shrunk
// under the process never ends the process, and one that lost the count's bytes reads short. The
// handle is checked to be the file at the name where the count is read anyway (a file changed),
// once in a call and a tick (CommitFileNamed): reads of files that did not change look at neither.
// Only the low byte decides the parity, so a read that overlaps a write still tells odd from even.
uint64_t CommitCount() {
  Server& s = S();
  uint64_t count = 0;
  if (s.commitFd < 0) return 0;
  s.guardCalls.fetch_add(1, std::memory_order_relaxed);
  // The count, the gates, the shown count and the put-back note's moment in one read.
  uint8_t head[kWentBackAt + sizeof(uint64_t)];
  ssize_t got;
  while ((got = pread(s.commitFd, head, sizeof head, 0)) < 0 && errno == EINTR) {
  }
  if (got >= static_cast<ssize_t>(sizeof count)) std::memcpy(&count, head, sizeof count);
  for (int g = 0; g < kGates; ++g) {
    const off_t at = kGateAt + g * static_cast<off_t>(sizeof(uint64_t));
    s.gates[g] = 0;
    if (got >= static_cast<ssize_t>(at + sizeof(uint64_t))) std::memcpy(&s.gates[g], head + at, sizeof(uint64_t));
  }
  s.seenShown = 0;
  if (got >= static_cast<ssize_t>(kShownAt + sizeof s.seenShown))
    std::memcpy(&s.seenShown, head + kShownAt, sizeof s.seenShown);
  if (s.seenShown == s.unseenCount) s.unseenCount = 0;  // shown since it was found unseen
  // A station gone back stays so, whatever the name shows now (WentBackUnder).
  CountTrust trust = s.wentBack ? kCountWentBack : CommitFileNamed(true);
  const bool gone = trust == kCountRemoved;
  if (trust == kCountWhole && got < static_cast<ssize_t>(sizeof count)) trust = kCountShort;
  if (trust == kCountWhole && !s.wentBack && count < s.highCount && CutShort(count)) trust = kCountShort;
  if (trust != s.countTrust) {
    const std::string name = kCommitLockName;
    s.countTrust = trust;
    if (trust == kCountWhole) s.fileProblem.clear();
    else if (trust == kCountShort)
      s.fileProblem = name + " was cut short (its count's bytes are gone): it is written whole again once no commit "
                      "stands part-way; nothing needs doing, but a station's files are never to be changed by hand";
    else if (gone)
      s.fileProblem = name + " was removed while the server had it open: this process's reads and saves are refused" +
                      kOpenAgain;
    else WentBackUnder(name + " was " + kReplacedByAnother + " while the server had it open");
  }
  if (trust == kCountWhole && !s.wentBack) {
    if (count < s.highCount) WentBackUnder(kCountWentBackText);
    else s.highCount = count;
    uint64_t note = 0;
    if (got >= static_cast<ssize_t>(sizeof head)) std::memcpy(&note, head + kWentBackAt, sizeof note);
    FoundByAnother(note);
  }
  if (s.wentBack) trust = kCountWentBack;
  if (trust != kCountWhole) count = kUntrustedCount;
  s.seenCount = count;
  return count;
}

// Keeps what found the station gone back under this process (a put-back of its folder, or of a
// database with or without its log, seen by a count, a log or a file that went back, or a file
// replaced): from now on every read and save of this process is refused with the text, until the
// server is opened again, and the folder's commit lock file at its name keeps a note of it for the
// next opening to tell (every other process finds the put-back by what it saw itself).
void WentBackUnder(const std::string& what) {
  Server& s = S();
  if (s.wentBack) return;
  s.wentBack = true;
  StopWrites();
  s.countTrust = kCountWentBack;
  s.seenCount = kUntrustedCount;
  s.unseenCount = 0;
  s.fileProblem = what + ": this process's reads and saves are refused" + kPutBack;
  // What the call failed on (a read past the end of a log put back shorter) is the put-back's doing,
  // not the system's.
  tFileFailed[0] = '\0';
  if (s.commitPath.empty()) return;
  std::string err;
  const int fd = OpenOwnFile(s.commitPath, O_RDWR, &err);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kCommitFileSize) {
    char text[kWentBackNoteBytes] = {};
    std::memcpy(text, what.data(), std::min(what.size(), sizeof text - 1));
    const uint64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
    const uint64_t ino = s.commitIno;
    WriteWithin(fd, text, sizeof text, kWentBackText);
    WriteWithin(fd, &ino, sizeof ino, kWentBackIno);
    WriteWithin(fd, &now, sizeof now, kWentBackAt);
    s.noteSeen = now;
  }
  close(fd);
}
// A put-back note read with the count (note: its moment): one another process left since the
// server opened here, on the commit lock file this process has open, is this process's too, so
// that no two workstations go on from two stations. Read once for each note.
void FoundByAnother(uint64_t note) {
  Server& s = S();
  if (note == 0 || note == s.noteAtOpen || note == s.noteSeen || s.wentBack) return;
  s.noteSeen = note;
  uint64_t ino = 0;
  if (pread(s.commitFd, &ino, sizeof ino, kWentBackIno) == static_cast<ssize_t>(sizeof ino) && ino == s.commitIno)
    WentBackUnder("another workstation found the station's files gone back to an earlier moment (" +
                  MomentText(static_cast<int64_t>(note)) + ")");
}
bool PartWay(uint64_t count) { return (count & 1) != 0; }
bool CountWhole() { return S().countTrust == kCountWhole; }
bool CountReplaced() { return S().countTrust >= kCountRemoved; }

// What a call answers while the folder's commits cannot be told (Unsettled): 10006 once the
// folder's files are no longer those at their names (removed or replaced, the folder moved away:
// ServerFileProblem names the file and what to do), else its own status (a read 10011, a write
// 10009, a begin 10001).
int UnsettledStatus(int otherwise) { return CountReplaced() ? kWriteError : otherwise; }

// 64 bits drawn afresh from the system's random source (the C++ one where it gives none).
uint64_t DrawnBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
  std::random_device random;
  return (uint64_t{random()} << 32) ^ random();
}

// A count no reader holds, even or odd: what the holder of the commit lock writes into a file cut
// short, whose last count is unknown. Above every count increments reach and above every fresh
// count drawn before (its high bits the system clock's microseconds, its low bits drawn), so that
// no process that read a count before takes it for a count gone back; above this process's own
// highest count whatever the clock says.
uint64_t FreshCount(bool odd) {
  constexpr uint64_t kFresh = uint64_t{1} << 62;
  // Commits move the count by 2; 1024 a microsecond is more than any station commits.
  constexpr int kPerUsBits = 10;
  const uint64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const uint64_t drawn = DrawnBits() & ((uint64_t{1} << kPerUsBits) - 2);
  const uint64_t count =
      std::max(kFresh + (us << kPerUsBits) + drawn, (S().highCount & ~uint64_t{1}) + (uint64_t{1} << 32));
  return count | (odd ? 1 : 0);
}

// Whether this process waits while a commit over several databases stands part-way: always,
// except where the benchmark measures the same run without that wait (SetCommitWait).
bool CountWait() { return S().countWait.load(std::memory_order_relaxed); }
// Whether a commit over several databases stands part-way on the folder, for this process.
bool PartWayNow() { return CountWait() && PartWay(CommitCount()); }
// The data version of dc's file in its view (SQLite's, which every commit to the file moves, this
// connection's own included) into *version; false when it cannot be read.
[[gnu::always_inline]] inline bool DataVersion(DbConn& dc, unsigned* version) {
  // No name: the main database, without a search of the handle's databases by name.
  return sqlite3_file_control(dc.db, nullptr, SQLITE_FCNTL_DATA_VERSION, version) == SQLITE_OK;
}
// Whether dc's view shows its file as it was at the last read seen whole: at a moment no commit
// over several databases stood part-way, so it holds none part-way now either.
[[gnu::always_inline]] inline bool Unchanged(DbConn& dc) {
  unsigned version = 0;
  return dc.wholeKnown && DataVersion(dc, &version) && version == dc.wholeVersion;
}
// Remembers dc's view as a read seen whole.
void SeenWhole(DbConn& dc) { dc.wholeKnown = DataVersion(dc, &dc.wholeVersion); }
// Whether database number's gate, as read with the count last, asks a new transaction taken by a
// handle other than dc of this process to wait (QorDbHost.h, kLogGateBytes), whichever process
// folds behind it: not while this process holds a view of the file.
bool GateShut(const DbConn& dc) { return SignOf(dc.number).Holds() && !ViewHeldHere(dc.number, &dc); }

// Whether another holds the commit lock (its process is committing or settling).
bool CommitLockHeldElsewhere() {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  S().guardCalls.fetch_add(1, std::memory_order_relaxed);
  return fcntl(S().commitFd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Whether the commit over several databases that count, read last, says stands part-way has no
// part that may be seen yet (the shown count read with it is another's), while its process is
// still at it: views taken beside it show the databases as they were before it, and as they
// will be should it fail. One whose process ended is settled first (its parts may be seen once
// a log is read again from its file). Remembered for WaitSettled.
bool PartsUnseen(uint64_t count) {
  Server& s = S();
  const bool unseen = PartWay(count) && CountWhole() && count == s.seenCount && s.seenShown != count &&
                      s.commitDepth == 0 && CommitLockHeldElsewhere();
  s.unseenCount = unseen ? count : 0;
  return unseen;
}
// Whether the count read afresh is count, and says what it said as count was read: a read's
// views taken in between show one moment at which no commit over several databases could be
// seen part-way.
bool StillAsRead(uint64_t count) {
  return CommitCount() == count && (!PartWay(count) || PartsUnseen(count));
}
// Whether dc's file, changed since its last read seen whole, did not go back under the process
// (WentBack: its log's index against what the process last saw of it), else the station went back.
bool NotGoneBack(DbConn& dc) {
  const std::string what = WentBack(dc.db);
  if (what.empty()) return true;
  FileWentBack(dc.db, what);
  return false;
}
// Whether dc's read, its view taken after count was read, saw no commit over several databases
// part-way: its file is unchanged since its last read seen whole, or the count has not moved
// since (StillAsRead). Only a file that changed costs a read of the count.
[[gnu::always_inline]] inline bool ReadWhole(DbConn& dc, uint64_t count) {
  if (!CountWait() || Unchanged(dc)) return true;
  if (!NotGoneBack(dc) || !StillAsRead(count)) return false;
  SeenWhole(dc);
  return true;
}

// Writes count, giving a commit lock file shrunk under the process its size back (zeros past what
// is left): by the holder of the commit lock only. Whether both were written.
bool WriteCommitCount(uint64_t count) {
  const int fd = S().commitFd;
  S().guardCalls.fetch_add(2, std::memory_order_relaxed);
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  // The count first: a reader never finds the file whole with a count of zeros, which would be a
  // count gone back.
  if (pwrite(fd, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count)) return false;
  const off_t from = std::max<off_t>(st.st_size, sizeof count);
  if (from < kCommitFileSize) {
    const std::vector<char> zeros(kCommitFileSize - from, 0);
    if (pwrite(fd, zeros.data(), zeros.size(), from) != static_cast<ssize_t>(zeros.size())) return false;
  }
  return true;
}

// Sets (F_WRLCK, F_RDLCK) or lets go (F_UNLCK) the commit lock's byte on fd, without waiting
// (F_OFD_SETLK) or waiting (F_OFD_SETLKW); again when interrupted. fcntl's answer.
int LockCommitByte(int fd, int cmd, short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  S().guardCalls.fetch_add(1, std::memory_order_relaxed);
  int rc;
  while ((rc = fcntl(fd, cmd, &fl)) != 0 && errno == EINTR) {
  }
  return rc;
}

bool SetCommitByte(short type, off_t at) { return LockCommitByte(S().commitFd, F_OFD_SETLK, type, at) == 0; }

// A wait for a lock byte of the commit lock file in a thread of its own (TakeCommitByte).
struct ByteWait {
  int fd;
  short type;
  off_t at;
  int rc;
};

void* WaitForByte(void* arg) {
  auto* w = static_cast<ByteWait*>(arg);
  w->rc = LockCommitByte(w->fd, F_OFD_SETLKW, w->type, w->at);
  return nullptr;
}

// Takes the commit lock's byte, or the one at at (F_WRLCK or F_RDLCK), waiting until the time given: the wait
// blocks in the kernel and ends as the holder lets go. It waits in a thread of its own, which
// is cancelled at the bound, so no signal of the host's is needed to end it; the caller is not
// cancelled meanwhile (ServerCall), so the waiter is always joined. Whether it was taken. fd: a
// descriptor of the commit lock file's description other than the server's (-1: the server's).
bool TakeCommitByte(short type, Clock::time_point until, off_t at, int fd) {
  if (fd < 0) fd = S().commitFd;
  if (LockCommitByte(fd, F_OFD_SETLK, type, at) == 0) return true;
  if (Clock::now() >= until) return false;
  ByteWait w{fd, type, at, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::max<size_t>(PTHREAD_STACK_MIN, 64 * 1024));
  pthread_t waiter;
  const bool started = pthread_create(&waiter, &attr, WaitForByte, &w) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {  // no thread to be had: the lock is tried again and again instead
    while (LockCommitByte(fd, F_OFD_SETLK, type, at) != 0) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long long end = deadline.tv_nsec + std::max<long long>(left, 0);
  deadline.tv_sec += static_cast<time_t>(end / 1000000000);
  deadline.tv_nsec = static_cast<long>(end % 1000000000);
  void* result = nullptr;
  if (pthread_clockjoin_np(waiter, &result, CLOCK_MONOTONIC, &deadline) != 0) {
    pthread_cancel(waiter);
    pthread_join(waiter, &result);
  }
  if (result == PTHREAD_CANCELED) {
    LockCommitByte(fd, F_OFD_SETLK, F_UNLCK, at);  // granted as it was cancelled, or not: this process holds none of it
    return false;
  }
  return w.rc == 0;
}

// A commit over several databases is told from a database put back, after a power cut too, by
// the count it began at being armed on the disk before any of its parts commits (QdbSettle.h):
// each commit arms the count the next one begins at before its own parts commit, and that count
// is on the disk once a part's log is synced (on a file system that flushes the device's whole
// write cache at a file's sync: RidesAlong), or at once, synced (ArmNext). So a commit pays for
// no sync of its own but where the count it begins at is not known on the disk (after a commit
// whose parts all failed, or one of a process that ended before it knew; on other file systems
// every other one).

// The word at `at` of the commit lock file, inverted (kArmedAt, kArmedOnDiskAt); UINT64_MAX where
// it cannot be read.
uint64_t ReadInverted(off_t at) {
  uint64_t word = 0;
  if (pread(S().commitFd, &word, sizeof word, at) != static_cast<ssize_t>(sizeof word)) return UINT64_MAX;
  return ~word;
}
bool WriteInverted(off_t at, uint64_t value) {
  const uint64_t word = ~value;
  return WriteWithin(S().commitFd, &word, sizeof word, at);
}

// Armed count `armed` is on the disk: known to this process and told to the others.
void KnowArmed(uint64_t armed) {
  S().armedOnDisk = armed;
  WriteInverted(kArmedOnDiskAt, armed);
}

// Whether the file system of the folder whose commit lock file fd is flushes the device's whole
// write cache at a file's sync, so that a write handed to the device before it (sync_file_range)
// is on the disk with it: ext2/3/4 and XFS on their one device (a memory file system keeps
// nothing anyway). Elsewhere (FUSE, network file systems) a sync is the file's own.
bool RidesAlong(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  constexpr unsigned long kExt = 0xEF53, kXfs = 0x58465342, kTmpfs = 0x01021994;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == kExt || type == kXfs || type == kTmpfs;
}

// Arms next, the count the commit after this one begins at (the holder of the commit lock, count
// the folder's even count): where count is known armed on the disk, next is handed to the device
// now, its write to be done before a part's log is synced (WaitForArmed), so that it is on the
// disk with that part; else next is armed and synced now, which proves this commit too. The fault
// hook "CountSync" fails that sync. Whether it was armed.
bool ArmNext(uint64_t count, uint64_t next) {
  Server& s = S();
  s.armedRiding = UINT64_MAX;
  s.armedWaited = false;
  if (s.armedOnDisk == count || ReadInverted(kArmedOnDiskAt) == count) {
    if (!WriteInverted(kArmedAt, next)) return false;
    if (s.rideAlong &&
        sync_file_range(s.commitFd, 0, kCommitFileSize, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE) == 0)
      s.armedRiding = next;
    return true;
  }
  if (!WriteInverted(kArmedAt, next) || TakeFault("CountSync") || fdatasync(s.commitFd) != 0) return false;
  KnowArmed(next);
  return true;
}

// In a commit's part, before its log's sync: waits until the armed count handed to the device is
// written there (the sync's flush of the device's cache then takes it too); the part's thread
// notes it (tArmedWritten).
thread_local bool tArmedWritten = false;
void WaitForArmed() {
  tArmedWritten = sync_file_range(S().commitFd, 0, kCommitFileSize, SYNC_FILE_RANGE_WAIT_BEFORE) == 0;
}

// Holds the data folder's commit lock (every process on the folder) while in scope, waiting
// for it up to the busy timeout (wait) or not at all: a commit over several databases and the
// settling of one never overlap another's. Held again within the process, it is let go with
// the outermost hold.
class CommitLock {
 public:
  explicit CommitLock(bool wait = true) {
    Server& s = S();
    if (s.commitFd < 0) return;
    if (s.commitDepth == 0 &&
        !(wait ? TakeCommitByte(F_WRLCK, Clock::now() + BusyTimeout())
               : SetCommitByte(F_WRLCK)))
      return;
    ++s.commitDepth;
    held_ = true;
  }
  ~CommitLock() {
    if (held_ && --S().commitDepth == 0) SetCommitByte(F_UNLCK);
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;
  bool held() const { return held_ || S().commitFd < 0; }
  // Marks a commit over several databases part-way on the folder (the count odd): only from a
  // whole, even count (an odd one is another's commit left to settle; one that cannot be
  // trusted says nothing of the others). Whether it was marked.
  bool MarkPartWay() {
    if (!held_) return S().commitFd < 0;
    const uint64_t count = CommitCount();
    if (!CountWhole() || PartWay(count) || !ArmNext(count, count + 2) || !WriteCommitCount(count + 1)) return false;
    partWay_ = count + 1;
    return true;
  }
  // Marks the commit that stands part-way on the folder as one whose parts may be seen, before
  // any of them can be (kShownAt); from any thread, once marked part-way here. A count that
  // cannot be trusted needs none: every read waits for it.
  void MarkShown() const {
    if (held_ && partWay_ != 0) WriteWithin(S().commitFd, &partWay_, sizeof partWay_, kShownAt);
  }
  // Marks the folder settled (the count even); a file cut short or replaced gets a fresh count
  // and its size back. Whether the count says so.
  bool MarkSettled() {
    if (!held_) return S().commitFd < 0;
    const uint64_t count = CommitCount();
    if (!CountWhole()) return WriteCommitCount(FreshCount(false));
    if (!PartWay(count)) return true;
    return Write(count + 1);
  }
  // A part of the commit marked part-way here committed, its log synced after the count the
  // commit armed was written (WaitForArmed): that count is on the disk with it.
  void PartsSynced() const {
    if (held_ && S().armedRiding == partWay_ + 1 && S().armedWaited) KnowArmed(partWay_ + 1);
  }
  // Before this process's first commit over several databases since it opened the server: moves
  // the settled count on by one commit, armed and synced, so that a commit lock file kept from
  // before (a backup of the closed station) never holds the count a commit of this opening begins
  // at, nor the one armed for it. A count not settled is left to whoever settles it. False when it
  // cannot be written.
  bool MoveOnOnce() {
    Server& s = S();
    if (!held_) return s.commitFd < 0;
    if (s.movedOn) return true;
    const uint64_t count = CommitCount();
    if (!CountWhole() || PartWay(count)) return true;
    const uint64_t next = count + 2;
    if (!Write(next) || !WriteInverted(kArmedAt, next) || TakeFault("CountSync") || fdatasync(s.commitFd) != 0)
      return false;
    KnowArmed(next);
    s.movedOn = true;
    return true;
  }

 private:
  // Writes the even count.
  static bool Write(uint64_t count) {
    if (!WriteCommitCount(count)) return false;
    // The count as written stands for one read now: the next call needs no read to know it even.
    S().seenCount = S().highCount = count;
    return true;
  }
  bool held_ = false;
  uint64_t partWay_ = 0;  // the odd count this hold wrote
};

// Marks a commit found part-way on the folder, which this process settles holding the commit
// lock, as one whose parts may be seen (kShownAt), before its undoing can be.
void MarkFoundShown() {
  if (S().commitDepth == 0) return;
  const uint64_t count = CommitCount();
  if (CountWhole() && PartWay(count) && S().seenShown != count)
    WriteWithin(S().commitFd, &count, sizeof count, kShownAt);
}

// Opens a file of the data folder the server keeps for itself, made by the server (size bytes)
// when missing: a plain file with one name, opened without following a link and without
// waiting, and checked on the handle. Anything else standing there is refused and left as it
// is, with *why naming it. The descriptor, or -1.
int OpenServerFile(const std::string& folder, const std::string& name, off_t size, std::string* why) {
  const std::string path = folder + "/" + name;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = OpenOwnFile(path, O_RDWR, why);
    if (fd >= 0) {
      if (Own(fd) >= 0) return fd;
      *why = name + " cannot be opened: " + ec::SystemReason(errno);
      return -1;
    }
    if (errno != ENOENT) return fd;
    if (!MakeOwnFile(path, size) && errno != EEXIST) {
      *why = name + " cannot be made: " + ec::SystemReason(errno);
      return -1;
    }
  }
  *why = name + " keeps changing while it is opened";
  return -1;
}

// The name of the file an opening tries the folder's file system with (CannotHold).
constexpr char kProbeName[] = "probe";

// Why the file system of folder cannot hold a station, or "": the server makes its files whole
// under a name of their own and moves them in place without replacing what stands there (giving
// a second name where the system cannot move so), and SQLite maps each database's "-shm" file
// shared. Tried on a file of this call's own, which goes again, as do those of ended processes;
// where it cannot be made, the opening names what fails.
std::string CannotHold(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (EndedProcessName(entry.path().filename().string(), kProbeName, ".new")) unlink(entry.path().c_str());
  const std::string base = folder + "/" + kProbeName;
  const std::string probe = UniqueName(base, ".new"), moved = UniqueName(base, ".new");
  const int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  std::string why;
  if (ftruncate(fd, kCommitFileSize) == 0) {
    void* map = mmap(nullptr, kCommitFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) munmap(map, kCommitFileSize);
    else if (errno != ENOMEM && errno != EAGAIN)
      why = std::string("it cannot map a file shared, as SQLite maps each database's -shm file: ") +
            ec::SystemReason(errno);
  }
  close(fd);
  if (why.empty() && !MoveWithoutReplacing(probe, moved) &&
      (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == EMLINK))
    why = std::string("it gives no file a second name (a hard link) and moves none without replacing what stands at "
                      "its name, as the server makes its files: ") +
          ec::SystemReason(errno);
  unlink(probe.c_str());
  unlink(moved.c_str());
  return why.empty() ? "" : "the folder " + folder + " is on a file system that cannot hold a station: " + why;
}

// Opens the folder's commit lock file (OpenServerFile), of kCommitFileSize bytes.
bool OpenCommitLock(const std::string& folder, std::string* why) {
  const int fd = OpenServerFile(folder, kCommitLockName, kCommitFileSize, why);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *why = std::string(kCommitLockName) + " cannot be read: " + ec::SystemReason(errno);
    int shut = fd;
    Shut(shut);
    return false;
  }
  S().commitFd = fd;
  S().rideAlong = RidesAlong(fd);
  UseStampFile(fd);
  UseMarkFile(fd, folder);
  S().commitPath = folder + "/" + kCommitLockName;
  S().commitDev = st.st_dev;
  S().commitIno = st.st_ino;
  S().countNamedMs = -1;
  return true;
}

// Makes a commit lock file of another length whole again, under the lock: kCommitFileSize bytes,
// the count kept where its 8 bytes are there, the rest zero. An empty one (as builds before the
// count left it) counts from 0 while no other process has a database of the folder open; one cut
// into its count, or with no count under running workstations (whose counts it must not take
// back), gets a fresh one. Whether it is whole.
bool MakeCommitFileWhole() {
  const int fd = S().commitFd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (st.st_size == kCommitFileSize) return true;
  auto running = [] {
    std::error_code ec;
    const auto folder = std::filesystem::path(S().commitPath).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.path().extension() == kFileSuffix && OpenElsewhere(entry.path().string())) return true;
    return false;
  };
  uint64_t count = 0;
  const bool counted = st.st_size >= static_cast<off_t>(sizeof count);
  if (counted && pread(fd, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count)) return false;
  // Zeros in a file cut under running workstations and written into since (a gate's sign) are no count.
  if ((!counted && st.st_size > 0) || (count == 0 && running())) count = FreshCount(false);
  // The count first: a running workstation never reads zeros in its place from a whole file.
  const std::vector<char> zeros(kCommitFileSize - sizeof count, 0);
  return pwrite(fd, &count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) &&
         pwrite(fd, zeros.data(), zeros.size(), sizeof count) == static_cast<ssize_t>(zeros.size()) &&
         ftruncate(fd, kCommitFileSize) == 0 && fsync(fd) == 0;
}

void CloseCommitLock() {
  Server& s = S();
  UseStampFile(-1);
  UseMarkFile(-1, "");
  s.armedOnDisk = s.armedRiding = UINT64_MAX;
  s.movedOn = false;
  Shut(s.commitFd);
  s.commitDepth = 0;
  s.seenCount = 1;
  s.seenShown = s.unseenCount = 0;
  s.countTrust = kCountWhole;
  s.countNamedMs = -1;
  s.wentBack = false;
  s.highCount = s.noteAtOpen = s.noteSeen = 0;
  s.lookedAtMs = 0;
  std::string().swap(s.commitPath);
  std::string().swap(s.fileProblem);
}

// status, once a call gave up at the busy timeout on another workstation's save (the databases'
// write lock held, SQLite's one for the station; partWay: its commit over several databases stood
// part-way) since the wait's start: the call's detail says so, and what to do.
int GaveUpOnSave(int status, Clock::time_point since, bool partWay) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  std::snprintf(tGaveUp, sizeof tGaveUp,
                "another workstation holds the databases in a save%s (its program may be stopped or hung in it: a "
                "debugger, Ctrl-Z, a paused machine): waited %lld.%lld s for it, then gave up; let that program go on, "
                "or end it, then try again",
                partWay ? ", its commit over several databases part-way" : "", ms / 1000, ms % 1000 / 100);
  return status;
}
int GaveUpOnPartWay(int status, Clock::time_point since) { return GaveUpOnSave(status, since, true); }

// Waits while a commit over several databases stands part-way on the folder: a process that
// holds the commit lock is settling it; one that nobody holds the lock for (its process ended,
// or could not undo it) is settled here. 0 with *count the settled count, or a status when it
// cannot be settled or the busy timeout passed. Defined with the commits; what every read asks
// first (nothing stands part-way, as an even count read earlier says) is answered inline.
// A read (forRead) waits for none whose parts cannot be seen yet (PartsUnseen).
int WaitForSettling(uint64_t* count, bool forRead);
[[gnu::always_inline]] inline int WaitSettled(uint64_t* count = nullptr, bool forRead = false) {
  Server& s = S();
  // An even count read earlier stands for one read now: whoever reads a file that changed after
  // a view is taken (ReadWhole), or writes (PartWayNow), reads it again and finds a commit that
  // went part-way since. So does an odd one whose parts were unseen, for a read (StillAsRead).
  // The holder of the commit lock reads it afresh.
  if (!CountWait() ||
      (s.commitDepth == 0 && (!PartWay(s.seenCount) || (forRead && s.unseenCount == s.seenCount)))) {
    if (count) *count = CountWait() ? s.seenCount : 0;
    return 0;
  }
  return WaitForSettling(count, forRead);
}

// Counts the records a find, move or list handed out; passes its status on.
[[gnu::always_inline]] inline int HandedOut(int db, int recType, int status, uint64_t records = 1) {
  if (status != 0) return status;
  Server& s = S();
  if (!s.lastHanded || s.lastHandedKey != std::pair{db, recType}) {
    s.lastHandedKey = {db, recType};
    s.lastHanded = &s.handedOut[{db, recType}];
  }
  *s.lastHanded += records;
  return status;
}

// Before a call that may write or lock: every open scan and read snapshot of the process
// ends, so no read holds an old view of a file while it is written and the next read sees
// every commit made before it.
void EndAllScans() {
  Server& s = S();
  ++s.epoch;
  s.writing = true;
  for (auto& c : s.conns)
    if (c)
      for (auto& [number, dc] : c->dbs) dc->EndRead();
  for (auto& [number, dc] : s.internal.dbs) dc->EndRead();
}

// The status the fault hook puts in place of entry point name, or 0. In a fork's child that
// holds its parent's state, 10015 for every entry point (anyFault is set for it).
int TakeFault(const char* name) {
  Server& s = S();
  if (!s.anyFault.load(std::memory_order_relaxed)) return 0;
  if (s.inherited) return kBadConnection;
  auto it = s.faults.find(name);
  if (it == s.faults.end()) return 0;
  if (it->second.after > 0) {
    --it->second.after;
    return 0;
  }
  const int status = it->second.status;
  if (--it->second.count <= 0) s.faults.erase(it);
  if (s.faults.empty()) s.anyFault = false;
  return status;
}

// The fault hook's hold of a commit: until a byte or the end can be read from descriptor fd.
void HoldUntilRead(int fd) {
  char byte = 0;
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// The fault hook's hold of a fold aside before its gate ("AsideHold"), behind it ("FoldHold"),
// inside its copy ("FoldCopyHold"), having folded ("FoldedHold"), of a step ("StepHold") or of a commit's parts before they are
// shown ("ShownHold"): a byte written into descriptor fd (a socket), then held until a byte or the
// end can be read from it.
void HoldFoldAtFault(int fd) {
  if (write(fd, "h", 1) == 1) HoldUntilRead(fd);
}

// Whether the server is open for this process: not while a fork's child holds its parent's.
bool Usable() { return S().open && !S().inherited; }

#define QDB_ENTRY(name)                                    \
  ServerCall call_;                                        \
  S().writing = false;                                     \
  tGaveUp[0] = '\0';                                       \
  tFileFailed[0] = '\0';                                   \
  if (S().anyFault.load(std::memory_order_relaxed))        \
    if (int fault_ = TakeFault(name)) return fault_;

int ReadStatus(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kDamaged;
    case SQLITE_NOMEM: return kNoMemory;
    default: return kReadError;
  }
}

int WriteStatus(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return kExists;
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN: return kWriteError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kDamaged;
    case SQLITE_NOMEM: return kNoMemory;
    default: return kSaveFailed;
  }
}

int CommitStatus(int rc) { return WriteStatus(rc) == kExists ? kSaveFailed : WriteStatus(rc); }

// Resets a statement when the scope ends.
struct StmtScope {
  sqlite3_stmt* stmt;
  ~StmtScope() { sqlite3_reset(stmt); }
};

// Puts a handle's file in the journal mode of the server (a write when it was in another).
int SetUpFile(sqlite3* db) {
  int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  // A file opened for reading only cannot hold the station's work.
  if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) rc = SQLITE_READONLY;
  return rc;
}

// The system's reason for a failed SQLite call on db that answered rc: for a failure of the
// system, its error text as the system tells it (taken as the file call failed, else where SQLite
// kept one; a disk full where neither did); for a file opened for reading only, that; else
// SQLite's own text.
std::string FileReason(sqlite3* db, int rc) {
  const int kind = rc & 0xFF;
  const int taken = TakeSystemError();
  if (kind == SQLITE_IOERR || kind == SQLITE_CANTOPEN || kind == SQLITE_FULL) {
    if (const int err = taken ? taken : db ? sqlite3_system_errno(db) : 0; err != 0) return ec::SystemReason(err);
    if (kind == SQLITE_FULL) return ec::SystemReason(ENOSPC);
  }
  if (kind == SQLITE_READONLY && (!db || sqlite3_errcode(db) != kind)) return "the system lets this process only read it";
  return db && sqlite3_errcode(db) == kind ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}
std::string FileReason(sqlite3* db) { return FileReason(db, sqlite3_extended_errcode(db)); }

// For a call on db's file that failed with rc for a reason of the system's (a full disk, no
// inodes, a file or file system only to be read, no permission) or of the file's content (no
// database, damaged): the file's name, what could not be done ("written", "read") and the
// reason; else "". Asked in the thread that made the call.
std::string FileFailure(sqlite3* db, int rc, const char* what) {
  const int kind = rc & 0xFF;
  if (kind != SQLITE_IOERR && kind != SQLITE_FULL && kind != SQLITE_CANTOPEN && kind != SQLITE_READONLY &&
      kind != SQLITE_PERM && kind != SQLITE_CORRUPT && kind != SQLITE_NOTADB)
    return "";
  const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
  const std::string name = path && *path ? std::filesystem::path(path).filename().string() : "a database file";
  return name + " cannot be " + what + ": " + FileReason(db, rc);
}
// Keeps a failure (FileFailure) as the calling thread's call's detail, unless one is kept.
void KeepFileFailure(const std::string& failure) {
  if (!failure.empty() && tFileFailed[0] == '\0') std::snprintf(tFileFailed, sizeof tFileFailed, "%s", failure.c_str());
}
int KeepFileFailure(sqlite3* db, int rc, const char* what) {
  KeepFileFailure(FileFailure(db, rc, what));
  return rc;
}

// Keeps what became of db's file as the server's file problem: its name, what became of it, what
// this process refuses ("saves") and what to do.
void KeepFileProblem(sqlite3* db, const std::string& what, const char* refused, const char* toDo) {
  const char* path = sqlite3_db_filename(db, "main");
  S().fileProblem = std::filesystem::path(path ? path : "").filename().string() + " " + what +
                    " while the server had it open: this process's " + refused + " are refused" + toDo;
}
// db's file was put back, replaced or removed under the process (what says which): the station
// went back under it (WentBackUnder), the file named.
void FileWentBack(sqlite3* db, const std::string& what) {
  const char* path = sqlite3_db_filename(db, "main");
  WentBackUnder(std::filesystem::path(path ? path : "").filename().string() + " " + what +
                " while the server had it open");
}

// Whether db's file is still the database file at its name, as a commit into it asks first: one
// removed or replaced under the open server (a backup or another station's copy moved over it)
// would take the save where no workstation finds it. Else the server's file problem names it.
bool AtItsName(sqlite3* db, struct stat* seen = nullptr) {
  const std::string what = NotAtItsName(db, seen);
  if (what.empty()) return true;
  // Another file at its name was put there: the station went back. One removed is the saves' alone.
  if (what == kReplacedByAnother) FileWentBack(db, "was " + what);
  else KeepFileProblem(db, "was " + what, "saves", kOpenAgain);
  return false;
}

// --- notes, handles on a database (the folds of the logs back: QdbFold.cpp) ---

// Keeps a line of what the server did on its own for TakeNotes; the oldest go first.
void Note(std::string line) {
  Server& s = S();
  std::lock_guard lock(s.notesMu);
  if (s.notes.size() >= kNotesKept) s.notes.erase(s.notes.begin());
  s.notes.push_back(std::move(line));
}

int64_t MicrosecondsSince(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
}

void KeepLongest(std::atomic<int64_t>& longest, int64_t value) {
  for (int64_t was = longest.load(); value > was && !longest.compare_exchange_weak(was, value);) {
  }
}

// A handle of this process's connections on database number (idle: one out of any transaction),
// or null.
sqlite3* HandleOn(int number, bool idle) {
  auto on = [number, idle](Connection& c) -> sqlite3* {
    const auto it = c.dbs.find(number);
    sqlite3* db = it != c.dbs.end() && it->second ? it->second->db : nullptr;
    return db && (!idle || sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE) ? db : nullptr;
  };
  for (auto& c : S().conns)
    if (sqlite3* db = c ? on(*c) : nullptr) return db;
  return on(S().internal);
}

// Whether a handle of this process other than except holds a view of database number (a read,
// a held scan, a transaction): its reads are of the older states a fold waits for, so a fold
// this process makes would wait for itself, and a new transaction here is not held at the gate.
bool ViewHeldHere(int number, const DbConn* except) {
  auto holds = [number, except](const Connection& c) {
    const auto it = c.dbs.find(number);
    return it != c.dbs.end() && it->second.get() != except &&
           sqlite3_txn_state(it->second->db, nullptr) != SQLITE_TXN_NONE;
  };
  Server& s = S();
  return std::any_of(s.conns.begin(), s.conns.end(), [&](const auto& c) { return c && holds(*c); }) ||
         holds(s.internal);
}

// The busy handler of the server's handles: a handle that finds the file busy (another process's
// write lock) tries again after a pause of at most a millisecond, until the busy timeout has passed
// since its first try. SQLite's own handler pauses up to 100 ms between tries, so that a save
// waiting for a file that other saves take turn after turn keeps missing the moments it is free.
int TryAgainSoon(void*, int tries) {
  thread_local Clock::time_point since;
  const auto now = Clock::now();
  if (tries == 0) since = now;
  if (now - since >= BusyTimeout()) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(tries < 10 ? 100 * (tries + 1) : 1000));
  return 1;
}

// Sets db's busy handler: TryAgainSoon, or none (wait false).
void WaitWhenBusy(sqlite3* db, bool wait) { sqlite3_busy_handler(db, wait ? TryAgainSoon : nullptr, nullptr); }

// Whether db's commit, gone through, went into the files the server last wrote, as a save asks
// before it is told done: its file still at its name and holding what it held, its log at its name
// holding the commit after what it held as StillTheServers checked it (CommitLanded). A file put
// back between that check and the commit: the station went back (the server's file problem).
bool StillAfterCommit(sqlite3* db) {
  struct stat named {};
  if (!AtItsName(db, &named)) return false;
  std::string what = LogNotAtItsName(db);
  if (!what.empty()) what = "went back to an earlier moment: its log was " + what + " (put back from a backup?)";
  else what = CommitLanded(db, named.st_ino != 0 ? &named : nullptr);
  if (what.empty()) return true;
  FileWentBack(db, what);
  return false;
}

// Whether db's file is still the one the server last wrote, as a commit into it asks last: at its
// name (AtItsName) and holding what the server wrote (CheckAndStamp, which stamps the commit
// then). A file written over in place (a backup copied over it) would take the save into
// another file's pages. Else the server's file problem names it.
bool StillTheServers(sqlite3* db) {
  struct stat named {};  // no inode 0: the name was not looked at
  if (!AtItsName(db, &named)) return false;
  int rc = SQLITE_OK;
  const std::string what = CheckAndStamp(db, &rc, named.st_ino != 0 ? &named : nullptr);
  if (what.empty()) return rc == SQLITE_OK || (KeepFileFailure(db, rc, "written"), false);
  FileWentBack(db, what);
  return false;
}

// A read's status for rc on db: 10006 where the file it found damaged was written over under the
// server (StillTheServers's problem) or the folder's commit lock file is no longer the server's
// (the folder moved away, its files put back), else as ReadStatus says.
int ReadFailure(sqlite3* db, int rc) {
  const int st = ReadStatus(rc);
  if (S().wentBack) tFileFailed[0] = '\0';
  if (CountReplaced()) return kWriteError;
  if (st != kDamaged && st != kReadError) return st;
  if (!AtItsName(db)) return kWriteError;
  const std::string what = WrittenOver(db);
  if (what.empty()) return st;
  FileWentBack(db, what);
  return kWriteError;
}
// A read of dc's file that failed with rc: its status (ReadFailure), the file named
// (KeepFileFailure).
int ReadFailed(DbConn& dc, int rc) { return ReadFailure(dc.db, KeepFileFailure(dc.db, rc, "read")); }


// A handle on a database file, or null with *status (when given) the status: 10006 when the
// file or its folder cannot be written, 10065 when the file is no database; *reason (when given)
// the system's reason. The file is set up (SetUpFile), unless asFound: then opening writes
// nothing.
sqlite3* OpenFile(const std::string& path, bool create, int* status, bool asFound, std::string* reason) {
  sqlite3* db = nullptr;
  (void)TakeSystemError();
  // Every use of a handle is under the server's lock or in one thread (the side-by-side commit
  // gives each thread a handle of its own, and so does a fold waiting without the server's lock):
  // SQLite's own lock per handle is not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (const int hold = TakeFault("RecoverHold")) HoldAtNextRecovery([hold] { HoldFoldAtFault(hold); }, false);
  else if (const int inside = TakeFault("RecoverInsideHold"))
    HoldAtNextRecovery([inside] { HoldFoldAtFault(inside); }, true);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, HookedVfsName());
  if (rc == SQLITE_OK) WaitWhenBusy(db);
  if (rc == SQLITE_OK && !asFound) rc = SetUpFile(db);
  if (rc == SQLITE_OK) return db;
  if (status) *status = WriteStatus(rc);
  if (reason) *reason = FileReason(db, rc);
  sqlite3_close_v2(db);
  return nullptr;
}

using FileHandle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
// Handles a caller holds open on databases, by number.
using OpenHandles = std::map<int, sqlite3*>;

std::string Table(int recPos) { return "r" + std::to_string(recPos); }
std::string Column(int fieldPos) { return "k" + std::to_string(fieldPos); }

std::string BuildSql(const Database& d, int recPos, Op op, int keyPos) {
  const std::string t = Table(recPos);
  const std::string k = keyPos >= 0 ? Column(keyPos) : "";
  const std::string sel = "SELECT id, rec FROM " + t;
  const std::string asc = keyPos >= 0 ? " ORDER BY " + k + ", id" : " ORDER BY id";
  const std::string desc = keyPos >= 0 ? " ORDER BY " + k + " DESC, id DESC" : " ORDER BY id DESC";
  const std::vector<int>& keys = recPos >= 0 ? d.keyFields[recPos] : std::vector<int>{};
  switch (op) {
    case Op::FindEq: return sel + " WHERE " + k + " = ?1 ORDER BY id LIMIT 1";
    case Op::FindEqLast: return sel + " WHERE " + k + " = ?1 ORDER BY id DESC LIMIT 1";
    case Op::FindEqAfter: return sel + " WHERE " + k + " = ?1 AND id > ?2 ORDER BY id LIMIT 1";
    case Op::FindEqBefore: return sel + " WHERE " + k + " = ?1 AND id < ?2 ORDER BY id DESC LIMIT 1";
    case Op::First: return sel + asc + " LIMIT 1";
    case Op::Last: return sel + desc + " LIMIT 1";
    // Next and Prev are stepped through the table (see Step). By key they seek to the position's
    // key and test no row: Step passes over that key's records up to the position itself.
    case Op::Next: return sel + (keyPos >= 0 ? " WHERE " + k + " >= ?1" : " WHERE id > ?2") + asc;
    case Op::Prev: return sel + (keyPos >= 0 ? " WHERE " + k + " <= ?1" : " WHERE id < ?2") + desc;
    case Op::ById: return sel + " WHERE id = ?2";
    case Op::ListEq: return sel + " WHERE " + k + " = ?1 ORDER BY id";
    case Op::ListGe: return sel + " WHERE " + k + " >= ?1" + asc;
    case Op::ListLe: return sel + " WHERE " + k + " <= ?1" + asc;
    case Op::ListBetween: return sel + " WHERE " + k + " BETWEEN ?1 AND ?3" + asc;
    case Op::All: return sel + " ORDER BY id";
    case Op::Count: return "SELECT count(*) FROM " + t;
    case Op::Insert: {
      std::string cols = "rec", vals = "?1";
      for (size_t i = 0; i < keys.size(); ++i) {
        cols += ", " + Column(keys[i]);
        vals += ", ?" + std::to_string(i + 2);
      }
      return "INSERT INTO " + t + " (" + cols + ") VALUES (" + vals + ")";
    }
    case Op::Update: {
      std::string set = "rec = ?1";
      for (size_t i = 0; i < keys.size(); ++i) set += ", " + Column(keys[i]) + " = ?" + std::to_string(i + 2);
      return "UPDATE " + t + " SET " + set + " WHERE id = ?" + std::to_string(keys.size() + 2);
    }
    case Op::UpdateRec: {  // the record alone, where its keys stay as they are (no index is touched)
      std::string same;
      for (size_t i = 0; i < keys.size(); ++i) same += " AND " + Column(keys[i]) + " IS ?" + std::to_string(i + 2);
      return "UPDATE " + t + " SET rec = ?1 WHERE id = ?" + std::to_string(keys.size() + 2) + same;
    }
    case Op::Delete: return "DELETE FROM " + t + " WHERE id = ?1";
    case Op::Truncate: return "DELETE FROM " + t;
    case Op::NextId: return "UPDATE _qdb_counter SET next = next + 1 WHERE name = ?1 RETURNING next - 1";
    case Op::NewLob: return "INSERT INTO _qdb_lob (data) VALUES (?1)";
    case Op::DelLob: return "DELETE FROM _qdb_lob WHERE id = ?1";
    case Op::NewFileBlob: return "INSERT INTO _qdb_fileblob (type, data) VALUES (?1, ?2)";
    case Op::ReadFileBlob: return "SELECT data FROM _qdb_fileblob WHERE id = ?1";
  }
  return {};
}

// The cached statement of an operation (key: Stmt's), prepared at its first use; null when it
// cannot be prepared.
sqlite3_stmt* FindStmt(DbConn& dc, const Database& d, int recPos, Op op, int keyPos, uint64_t key) {
  auto it = dc.stmts.find(key);
  if (it != dc.stmts.end()) {
    dc.lastStmtKey = key;
    dc.lastStmt = it->second;
    return it->second;
  }
  const std::string sql = BuildSql(d, recPos, op, keyPos);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(dc.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  dc.stmts.emplace(key, stmt);
  return stmt;
}

// The statement of an operation; the one asked for last is answered inline.
[[gnu::always_inline]] inline sqlite3_stmt* Stmt(DbConn& dc, const Database& d, int recPos, Op op, int keyPos = -1) {
  const uint64_t key = (uint64_t{static_cast<uint8_t>(op)} << 40) | (uint64_t(uint32_t(recPos + 1)) << 20) |
                       uint64_t(uint32_t(keyPos + 1));
  return key == dc.lastStmtKey ? dc.lastStmt : FindStmt(dc, d, recPos, op, keyPos, key);
}

void BindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Opens dc's part of a transaction and starts recording its changes. Without wait a file
// another process writes is not waited for: false at once.
// A fold of the file stands in the way where its gate holds new transactions back (no fold keeps
// a begin from the file's write lock: it copies the log without it). With atGate, the begin then
// answers false with *atGate set, so that the caller waits at the file's gate (WaitAtGate) holding
// no other file's lock; without, it waits at the gate itself, once, and tries again. gate:
// kPassed, the begin has waited at the file's gate already and goes on; kLater, the caller reads
// the gate once it holds every file's write lock. Either way no save is refused for a fold, and
// one kept from the write lock past the busy timeout (a save of another workstation) never waits
// at a gate on top of it.
enum class Gate : uint8_t { kLook, kPassed, kLater };
bool BeginOn(DbConn& dc, bool wait = true, bool* atGate = nullptr, Gate gate = Gate::kLook) {
  if (!wait) WaitWhenBusy(dc.db, false);
  int rc = Run(dc.db, "BEGIN IMMEDIATE");
  if (wait && gate == Gate::kLook && rc == SQLITE_OK && HeldBack(dc)) {
    Run(dc.db, "ROLLBACK");
    if (atGate) {
      *atGate = true;
      return false;
    }
    WaitAtGate(dc.number);
    rc = Run(dc.db, "BEGIN IMMEDIATE");
  }
  if (!wait) WaitWhenBusy(dc.db);
  if (rc != SQLITE_OK) return KeepFileFailure(dc.db, rc, "written"), false;
  dc.inTxn = true;
  dc.changes->Start();
  return true;
}

// Ends dc's part of a transaction.
int EndOn(DbConn& dc, bool commit) {
  dc.changes->Stop();
  dc.inTxn = false;
  const int rc = Run(dc.db, commit ? "COMMIT" : "ROLLBACK");
  if (rc != SQLITE_OK && commit) {
    KeepFileFailure(dc.db, rc, "written");
    Run(dc.db, "ROLLBACK");
  }
  return rc;
}

// The SQLite handle of connection c on database d, opened on first use; it joins the
// connection's open transaction.
DbConn* GetDbConn(Connection& c, const Database& d) {
  auto it = c.dbs.find(d.def.number);
  if (it != c.dbs.end()) return it->second.get();
  auto dc = std::make_unique<DbConn>();
  std::string reason;
  dc->db = OpenFile(d.path, false, nullptr, false, &reason);
  if (!dc->db) {
    KeepFileFailure(std::filesystem::path(d.path).filename().string() + " cannot be opened: " + reason);
    return nullptr;
  }
  KeepStatements(dc->db);
  dc->number = d.def.number;
  dc->fold = FoldOf(d);
  WatchLog(dc->db, &dc->fold->watch);
  dc->changes = std::make_unique<ChangeRecorder>(dc->db);
  if (c.txn && !BeginOn(*dc)) return nullptr;
  return c.dbs.emplace(d.def.number, std::move(dc)).first->second.get();
}

// Takes a view of dc's file, held until EndRead. Its scans end first, so that the view is taken
// here, not left as a scan's statement began it (their positions are kept). 0, or the read's
// status when the view cannot be taken.
int BeginView(DbConn& dc) {
  dc.EndRead();
  LogState before, after;
  const bool known = LogStateOf(dc.db, &before);
  const int rc = sqlite3_exec(dc.db, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    dc.inRead = true;
    // The log unchanged around it, the view was taken at that state: on the log where frames of
    // it were not in the file yet.
    dc.viewOnLog = known && before.copied < before.frames && LogStateOf(dc.db, &after) && after.SameMoment(before);
    dc.viewLog = before;
    return kOk;
  }
  KeepFileFailure(dc.db, rc, "read");
  if (!sqlite3_get_autocommit(dc.db)) sqlite3_exec(dc.db, "ROLLBACK", nullptr, nullptr, nullptr);
  return ReadFailure(dc.db, rc);
}

void EndViews(Connection& c) {
  for (auto& [number, dc] : c.dbs) dc->EndRead();
}

// Whether c's views, all taken after count was read, show one moment at which no commit over
// several databases stood part-way. When every file is unchanged since its last read seen whole,
// they are: a commit over several files that one view holds was whole before that file's read
// seen whole, so each other file took its part before its own read seen whole (else it changed
// since) and holds it; by the same turn, a commit one view lacks is held by no other. Else the
// count decides, as for one read (ReadWhole), and the views are remembered as reads seen whole.
bool ViewsWhole(Connection& c, uint64_t count) {
  if (!CountWait()) return true;
  if (std::all_of(c.dbs.begin(), c.dbs.end(), [](auto& each) { return Unchanged(*each.second); })) return true;
  for (auto& [number, dc] : c.dbs)
    if (!Unchanged(*dc) && !NotGoneBack(*dc)) return false;
  if (!StillAsRead(count)) return false;
  for (auto& [number, dc] : c.dbs) SeenWhole(*dc);
  return true;
}

// Takes c's read snapshot: the views of every database of the server, together, at one moment
// no commit over several databases stands part-way in (ViewsWhole), taken again until they
// are. A database whose handle cannot be made is left out: its own reads answer so. 0, or the
// status of a view that cannot be taken or of the wait for a commit part-way; then none is held.
int TakeViews(Connection& c) {
  for (;;) {
    uint64_t count = 0;
    if (WaitSettled(&count, true) != 0) return UnsettledStatus(kReadError);
    int st = kOk;
    for (auto& [number, d] : S().dbs)
      if (DbConn* dc = GetDbConn(c, *d); dc && (st = BeginView(*dc)) != kOk) break;
    if (st == kOk && ViewsWhole(c, count)) {
      c.viewsOnLog = std::any_of(c.dbs.begin(), c.dbs.end(), [](auto& each) { return each.second->viewOnLog; });
      return kOk;
    }
    EndViews(c);
    if (st != kOk) return st;
  }
}

// How often the views of a read snapshot on the log look whether they may leave it (LeaveLogs):
// at its first read in each tick of the system's coarse clock (a few milliseconds), and at least
// every kLookEvery reads.
constexpr int kLookEvery = 64;
[[gnu::always_inline]] inline bool TimeToLook(Connection& c) {
  const int64_t ms = CoarseMs();
  if (ms == c.lookedAtMs && ++c.readsSinceLook < kLookEvery) return false;
  c.lookedAtMs = ms;
  c.readsSinceLook = 0;
  return true;
}

// A handle of this process on f's file for LeaveLog's write lock, opened at its first use and
// kept until the folds end (EndFolds); null where it cannot be opened.
sqlite3* SpareOn(LogFold& f) {
  if (!f.spare && (f.spare = OpenFile(f.path, false, nullptr, false, nullptr))) {
    sqlite3_db_config(f.spare, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    WaitWhenBusy(f.spare, false);
  }
  return f.spare;
}

// A read snapshot's view of dc's file that reads frames of its log keeps a fold from starting the
// log over, for as long as the snapshot lasts, whichever files its reads read. Once every frame
// is in the file, where no commit has come since the view was taken, the same moment is taken
// again, reading the file alone (SQLite gives it no mark in the log): under the file's write lock,
// held meanwhile by a spare handle without waiting for it, so that no commit comes between the
// look and the view taken again. A view older than the newest state stays as it is (its
// snapshot's moment) and looks no more. 0, or the status of a view that could not be taken again.
int LeaveLog(DbConn& dc) {
  LogState now;
  const auto newest = [&dc, &now] { return LogStateOf(dc.db, &now) && now.SameMoment(dc.viewLog); };
  if (!newest()) {
    dc.viewOnLog = false;
    return kOk;
  }
  sqlite3* spare = now.copied == now.frames && dc.fold ? SpareOn(*dc.fold) : nullptr;
  if (!spare) return kOk;
  if (sqlite3_exec(spare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (!sqlite3_get_autocommit(spare)) sqlite3_exec(spare, "ROLLBACK", nullptr, nullptr, nullptr);
    return kOk;
  }
  int st = kOk;
  if (newest() && now.copied == now.frames) {
    const bool whole = Unchanged(dc);
    st = BeginView(dc);
    if (st == kOk && whole) SeenWhole(dc);
    dc.viewOnLog = false;
  }
  sqlite3_exec(spare, "ROLLBACK", nullptr, nullptr, nullptr);
  return st;
}
// LeaveLog for each view of c's snapshot on the log. 0, or the status of a view that could not be
// taken again: the snapshot's views end.
int LeaveLogs(Connection& c) {
  c.viewsOnLog = false;
  for (auto& [number, dc] : c.dbs) {
    if (!dc->inRead || !dc->viewOnLog) continue;
    if (const int st = LeaveLog(*dc)) {
      EndViews(c);
      return st;
    }
    c.viewsOnLog = c.viewsOnLog || dc->viewOnLog;
  }
  return kOk;
}

// Before a read: within the connection's read snapshot every database is read in the view
// TakeViews took of it with the others, at the snapshot's first read or the first after its
// views ended (a call that may write or lock, a renewal). Not in a transaction, whose reads are
// its own, and not in a call that may write (a write outside a transaction commits by itself).
// 0, or TakeViews's status: no read goes on outside the snapshot's moment.
[[gnu::always_inline]] inline int JoinSnapshot(Connection& c, DbConn& dc) {
  if (c.snapshot == 0 || c.txn || dc.inTxn || S().writing) return kOk;
  if (dc.inRead) return c.viewsOnLog && TimeToLook(c) ? LeaveLogs(c) : kOk;
  return TakeViews(c);
}

Connection* FindConnection(QdbHandle h) {
  Server& s = S();
  if (h < 1 || h > static_cast<QdbHandle>(s.conns.size())) return nullptr;
  return s.conns[h - 1].get();
}

Database* FindDatabase(int db) {
  auto it = S().dbs.find(db);
  return it == S().dbs.end() ? nullptr : it->second.get();
}

Database* FindDatabase(const std::string& name) {
  const std::string up = AsciiUpper(name);
  for (auto& [number, d] : S().dbs)
    if (AsciiUpper(d->def.name) == up) return d.get();
  return nullptr;
}

// Whether another connection of this process holds the transaction: waiting would not help.
bool BlockedByOther(const Connection& c) { return S().txnHandle != 0 && S().txnHandle != c.handle; }

// Whether the databases wait for a failed commit to be undone.
// forRead: for a read, which waits for none whose parts cannot be seen yet.
bool Unsettled(bool forRead = false) { return WaitSettled(nullptr, forRead) != 0; }

// What a record call works on.
struct Target {
  Connection* c = nullptr;
  Database* d = nullptr;
  DbConn* dc = nullptr;
  int recPos = 0;
  const SchemaRecord* r = nullptr;
  TableState* ts = nullptr;
};

// Whether the folder's commit lock file tells that the station went back under the process
// (another file at its name, its count below one read before, a put-back note of another
// process's: FoundByAnother), as CommitCount finds it, changing
// nothing of what it read last. Not the guard against a commit seen part-way (GuardCalls): a look
// once in a tick.
void LookAtCommitFile() {
  Server& s = S();
  uint64_t count = 0, note = 0;
  uint8_t head[kWentBackAt + sizeof note];
  const ssize_t got = pread(s.commitFd, head, sizeof head, 0);
  const bool counted = got >= static_cast<ssize_t>(sizeof count);
  if (counted) std::memcpy(&count, head, sizeof count);
  if (got == static_cast<ssize_t>(sizeof head)) std::memcpy(&note, head + kWentBackAt, sizeof note);
  if (CommitFileNamed(false) == kCountReplaced)
    WentBackUnder(std::string(kCommitLockName) + " was " + kReplacedByAnother + " while the server had it open");
  else if (counted && s.countTrust == kCountWhole && count < s.highCount && !CutShort(count))
    WentBackUnder(kCountWentBackText);
  else if (s.countTrust == kCountWhole) FoundByAnother(note);
}

// Looks at the station as a whole, at a record call's start once in each tick of the system's
// coarse clock (a few milliseconds): the folder's commit lock file (LookAtCommitFile) and each
// database this process has a handle on (another file at its name; its log and log file against
// what the process last saw: WentBack; the file itself where it changed since it was last found
// whole: WrittenOver). A station put back where no file this process reads changed (a database
// with its log, its index left standing; a folder moved over the names), or under the logs this
// process reads (a closed backup copied over in place), is so seen within a tick; a change a read
// takes is looked at as it is read (ReadWhole), a commit's file before it commits
// (StillTheServers). 10006 once it went back, else 0.
int LookAtStation() {
  Server& s = S();
  const int64_t ms = CoarseMs();
  if (ms != s.lookedAtMs && !s.wentBack && s.commitFd >= 0 && CountWait() && s.commitDepth == 0) {
    s.lookedAtMs = ms;
    LookAtCommitFile();
    for (auto& [number, d] : s.dbs) {
      if (s.wentBack) break;
      sqlite3* db = HandleOn(number);
      if (!db) continue;
      struct stat named {};
      if (NotAtItsName(db, &named) == kReplacedByAnother) FileWentBack(db, std::string("was ") + kReplacedByAnother);
      else if (std::string what = WentBack(db, true); !what.empty()) FileWentBack(db, what);
      else if (named.st_ino != 0 && ChangedSinceFoundWhole(db, named))
        if (sqlite3* idle = HandleOn(number, true)) {
          // Looked at again under its write lock taken without waiting: a save under way elsewhere may
          // be starting its log (nothing is concluded then; the next look or the save's own tells).
          WaitWhenBusy(idle, false);
          const std::string changed = WrittenOver(idle, true);
          WaitWhenBusy(idle);
          if (!changed.empty()) FileWentBack(idle, changed);
        }
    }
  }
  return s.wentBack ? kWriteError : kOk;
}

// stepping: the call is a NextRec/PrevRec, which may go on with its scan; every other call
// ends the scans of the connection on that database first.
int Resolve(QdbHandle h, int db, int recType, Target& t, bool stepping = false) {
  Server& s = S();
  if (h < 1 || h > static_cast<QdbHandle>(s.conns.size()) || !(t.c = s.conns[h - 1].get())) return kBadConnection;
  if (int st = LookAtStation()) return st;
  // The last call's target is taken again when it worked on the same table.
  Connection::LastTarget& last = t.c->last;
  // A call that writes waits again as it begins its write (Writing, BeginTxn).
  if (last.layout == s.layout && last.db == db && last.recType == recType) {
    if (Unsettled(true)) return UnsettledStatus(kReadError);
    t.d = last.d;
    t.dc = last.dc;
    t.recPos = recType - 10000;
    t.r = last.r;
    t.ts = last.ts;
  } else {
    t.d = FindDatabase(db);
    if (!t.d) return kBadDb;
    if (Unsettled(true)) return UnsettledStatus(kReadError);
    t.recPos = recType - 10000;
    if (t.recPos < 0 || t.recPos >= static_cast<int>(t.d->def.records.size())) return kBadTable;
    t.r = &t.d->def.records[t.recPos];
    t.dc = GetDbConn(*t.c, *t.d);
    if (!t.dc) return kReadError;
    t.ts = &t.c->tables[{db, t.recPos}];
    last = {s.layout, db, recType, t.d, t.dc, t.r, t.ts};
  }
  if (!stepping) t.dc->EndScans();
  return JoinSnapshot(*t.c, *t.dc);
}

// Field position of key field number keyField of the target's record (-1 for 1, no key),
// or -2 when it is no key of that record.
int KeyPos(const Target& t, int keyField) {
  if (keyField == 1) return -1;
  if (keyField < 0 || keyField / 1000 != t.recPos) return -2;
  const int pos = keyField % 1000;
  if (pos >= static_cast<int>(t.r->fields.size())) return -2;
  const SchemaField& f = t.r->fields[pos];
  return f.keyKind == 'n' || f.type == 'g' ? -2 : pos;
}

// The field position of field number field of the target's record when it is a field of it (no
// group), else -1.
int FieldPos(const Target& t, int field) {
  if (field < 0 || field / 1000 != t.recPos || field % 1000 >= static_cast<int>(t.r->fields.size())) return -1;
  const char type = t.r->fields[field % 1000].type;
  return type == 'g' || type == 'k' ? -1 : field % 1000;
}

void SetPosition(const Target& t, int64_t id, const void* rec) {
  TableState& ts = *t.ts;
  ts.hasPos = true;
  ts.posId = id;
  ts.posStmt = nullptr;
  CopyKeyBytes(ts, t.d->keyBytes[t.recPos], t.r->length, rec);
}

// Steps s, a statement of dc. A statement that takes a view of its file of its own (no
// transaction or snapshot open on the file, and not stepped yet) is run again when a commit over
// several databases went on meanwhile, once that is settled: no read sees a commit part-way.
[[gnu::always_inline]] inline int StepRead(DbConn& dc, sqlite3_stmt* s) {
  if (sqlite3_stmt_busy(s) || !sqlite3_get_autocommit(dc.db)) return sqlite3_step(s);
  for (;;) {
    uint64_t count = 0;
    if (WaitSettled(&count, true) != 0) return SQLITE_BUSY;
    const int rc = sqlite3_step(s);
    if (ReadWhole(dc, count)) return rc;
    sqlite3_reset(s);
  }
}

// Steps a statement that yields (id, rec) rows; the row's record stays valid until the reset.
[[gnu::always_inline]] inline int StepRow(DbConn& dc, sqlite3_stmt* s, int recLen, int64_t& id, const void*& rec) {
  const int rc = StepRead(dc, s);
  if (rc == SQLITE_DONE) return kNotFound;
  if (rc != SQLITE_ROW) return ReadFailed(dc, rc);
  // Each column looked up once (the statement is this process's, used under the server's lock).
  sqlite3_value* const recValue = sqlite3_column_value(s, 1);
  rec = sqlite3_value_blob(recValue);
  if (sqlite3_value_bytes(recValue) != recLen) return ReadFailure(dc.db, SQLITE_CORRUPT);
  if (!rec && recLen > 0) return kNoMemory;
  id = sqlite3_value_int64(sqlite3_column_value(s, 0));
  return kOk;
}

[[gnu::always_inline]] inline void* Allocate(size_t n) { return std::malloc(n ? n : 1); }

// Runs a single-record query; on a row copies the record into *out (allocated when allocate)
// and makes it the position.
int QueryOne(Target& t, sqlite3_stmt* s, void** out, bool allocate) {
  if (!s) return kBadQuery;
  StmtScope scope{s};
  int64_t id = 0;
  const void* rec = nullptr;
  const int st = StepRow(*t.dc, s, t.r->length, id, rec);
  if (st != kOk) return st;
  void* dest = allocate ? Allocate(t.r->length) : *out;
  if (!dest) return kNoMemory;
  std::memcpy(dest, rec, t.r->length);
  if (allocate) *out = dest;
  SetPosition(t, id, rec);
  return kOk;
}

// Whether the record of id is still there; when position, it becomes the position.
int ReachId(Target& t, int64_t id, bool position) {
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::ById);
  if (!s) return kBadQuery;
  StmtScope scope{s};
  sqlite3_bind_int64(s, 2, id);
  int64_t found = 0;
  const void* rec = nullptr;
  if (int st = StepRow(*t.dc, s, t.r->length, found, rec)) return st;
  if (position) SetPosition(t, found, rec);
  return kOk;
}

std::string PosKey(const Target& t) { return EncodeKey(*t.r, t.ts->keyPos, t.ts->posRec.data()); }

// FindRec, FindRecNext, FindRecPrev on a resolved target (inline: each find pays no call more).
[[gnu::always_inline]] inline int FindAt(Target& t, int size, void** buf, int direction) {
  if (size != t.r->length) return kBadSize;
  if (!buf || !*buf) return kBadPointer;
  if (t.ts->keyPos < 0) return kNoKey;
  std::string& key = t.c->findKey;
  EncodeKey(*t.r, t.ts->keyPos, static_cast<const uint8_t*>(*buf), key);
  Op op = direction > 0 ? Op::FindEq : Op::FindEqLast;
  if (direction != 0 && t.ts->hasPos) {
    const int cmp = PosKey(t).compare(key);
    if (cmp == 0) op = direction > 0 ? Op::FindEqAfter : Op::FindEqBefore;
    else if ((cmp > 0) == (direction > 0)) return kNotFound;  // the position is past every match
  }
  if (direction == 0) op = Op::FindEq;
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, op, t.ts->keyPos);
  if (!s) return kBadQuery;
  // The key is bound without a copy: it lives until the bindings are cleared below.
  sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (op == Op::FindEqAfter || op == Op::FindEqBefore) sqlite3_bind_int64(s, 2, t.ts->posId);
  const int st = QueryOne(t, s, buf, false);
  sqlite3_clear_bindings(s);
  return st;
}

int Find(QdbHandle h, int db, int recType, int size, void** buf, int direction) {
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  return FindAt(t, size, buf, direction);
}

// Holds the view of dc's file that its scans begin in while no transaction or snapshot holds
// one, so that a scan's position stays readable after the scan has run past it (TableState::
// posStmt). The first read of the view is checked as every read that takes one. Whether a view
// is held.
bool HoldView(DbConn& dc) {
  if (dc.viewHeld || !sqlite3_get_autocommit(dc.db)) return true;
  if (!dc.viewHolder &&
      sqlite3_prepare_v3(dc.db, "SELECT 1 FROM sqlite_schema", -1, SQLITE_PREPARE_PERSISTENT, &dc.viewHolder,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(dc.viewHolder);
    dc.viewHolder = nullptr;
    return false;
  }
  if (StepRead(dc, dc.viewHolder) != SQLITE_ROW) {
    sqlite3_reset(dc.viewHolder);
    return false;
  }
  dc.viewHeld = true;
  return true;
}

// NextRec/PrevRec from the position: one statement is stepped through the table as long as
// the position stays on the record it returned last and nothing is written in between;
// otherwise it starts afresh after (before) the position.
int Step(Target& t, Op op, void** buf) {
  TableState& ts = *t.ts;
  DbConn& dc = *t.dc;
  sqlite3_stmt* s = Stmt(dc, *t.d, t.recPos, op, ts.keyPos);
  if (!s) return kBadQuery;
  const bool goesOn =
      ts.scan == s && ts.scanId == ts.posId && ts.scanEpoch == S().epoch && ts.scanEnded == dc.scansEnded;
  std::string& posKey = t.c->findKey;
  if (!goesOn) {
    // Starting afresh needs the position's key (a scan the other way may stand on its row).
    if (!KeepPosition(ts)) return kReadError;
    sqlite3_reset(s);
    if (ts.keyPos >= 0) {
      EncodeKey(*t.r, ts.keyPos, ts.posRec.data(), posKey);
      sqlite3_bind_blob(s, 1, posKey.data(), static_cast<int>(posKey.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_int64(s, 2, ts.posId);
    }
    auto it = std::find_if(dc.scans.begin(), dc.scans.end(), [s](const auto& scan) { return scan.first == s; });
    if (it == dc.scans.end()) dc.scans.emplace_back(s, &ts);
    else it->second = &ts;
    ts.byId = Stmt(dc, *t.d, t.recPos, Op::ById);
    ts.posBytes = &t.d->keyBytes[t.recPos];
    ts.posLen = t.r->length;
    ts.scanHeld = ts.byId && HoldView(dc);
  }
  // Stepping moves s off the position's row: a position left there is read by its id from here.
  const bool leftOnS = ts.posStmt == s;
  ts.scan = nullptr;
  int64_t id = 0;
  const void* rec = nullptr;
  int st = StepRow(dc, s, t.r->length, id, rec);
  if (!goesOn && ts.keyPos >= 0) {
    // Started afresh at the position's key: its records up to the position are passed over.
    const int64_t posId = ts.posId;
    const bool forward = op == Op::Next;
    std::string& rowKey = t.c->rowKey;
    while (st == kOk && (forward ? id <= posId : id >= posId)) {
      EncodeKey(*t.r, ts.keyPos, static_cast<const uint8_t*>(rec), rowKey);
      if (rowKey != posKey) break;
      st = StepRow(dc, s, t.r->length, id, rec);
    }
  }
  void* dest = st == kOk ? Allocate(t.r->length) : nullptr;
  if (!dest) {
    // The position stays on the record returned last.
    const bool kept = !leftOnS || KeepPosition(ts, false);
    sqlite3_reset(s);
    std::erase_if(dc.scans, [s](const auto& scan) { return scan.first == s; });
    if (dc.scans.empty()) dc.LetViewGo();
    if (!kept) return kReadError;
    return st == kOk ? kNoMemory : st;
  }
  std::memcpy(dest, rec, t.r->length);
  *buf = dest;
  ts.hasPos = true;
  ts.posId = id;
  // Within a held view the row's key bytes are copied only when the row is about to go.
  if (ts.scanHeld) ts.posStmt = s;
  else SetPosition(t, id, rec);
  ts.scan = s;
  ts.scanId = id;
  ts.scanEpoch = S().epoch;
  ts.scanEnded = dc.scansEnded;
  return kOk;
}

// FirstRec, LastRec, NextRec, PrevRec, ReadCurrentRec.
int Move(QdbHandle h, int db, int recType, int size, void** buf, Op op) {
  Target t;
  if (int st = Resolve(h, db, recType, t, op == Op::Next || op == Op::Prev)) return st;
  if (size != t.r->length) return kBadSize;
  if (!buf) return kBadPointer;
  if ((op == Op::Next || op == Op::Prev) && t.ts->hasPos) return Step(t, op, buf);
  t.dc->EndScans();
  if (!t.ts->hasPos) {
    if (op == Op::ById) return kNotFound;
    if (op == Op::Next) op = Op::First;
    if (op == Op::Prev) op = Op::Last;
  }
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, op, t.ts->keyPos);
  if (!s) return kBadQuery;
  if (op == Op::ById) sqlite3_bind_int64(s, 2, t.ts->posId);
  return QueryOne(t, s, buf, true);
}

// Binds a record and its key columns from parameter 1 on; the record is not copied.
void BindRecord(sqlite3_stmt* s, const Target& t, const void* rec) {
  sqlite3_bind_blob(s, 1, rec, t.r->length, SQLITE_STATIC);
  const std::vector<int>& keys = t.d->keyFields[t.recPos];
  for (size_t i = 0; i < keys.size(); ++i)
    BindText(s, static_cast<int>(i + 2), EncodeKey(*t.r, keys[i], static_cast<const uint8_t*>(rec)));
}

int RunWrite(sqlite3_stmt* s) {
  if (!s) return kBadQuery;
  StmtScope scope{s};
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return kOk;
  const int st = WriteStatus(KeepFileFailure(sqlite3_db_handle(s), rc, "written"));
  return st == kDamaged ? ReadFailure(sqlite3_db_handle(s), rc) : st;
}

// Runs write, which writes dc's file. Outside a transaction it takes the file's write lock
// first and writes only while no commit over several databases stands part-way, then commits;
// inside one it just writes. Its status, or the commit's.
template <class Write>
int Writing(DbConn& dc, Write&& write) {
  if (dc.inTxn) return write();
  auto exec = [&dc](const char* sql) { return sqlite3_exec(dc.db, sql, nullptr, nullptr, nullptr); };
  const auto since = Clock::now();
  const auto until = since + BusyTimeout();
  bool atGate = false;
  // At the file's gate, once, the server let go where the process holds no transaction: false
  // where the call is to end then (the server closed, or another connection began a transaction).
  auto waitAtGate = [&dc, &atGate] {
    const bool letGo = S().txnHandle == 0;
    atGate = true;
    return WaitAtGate(dc.number, letGo) && !(letGo && S().txnHandle != 0);
  };
  for (;;) {
    if (Unsettled()) return UnsettledStatus(kSaveFailed);
    if (int rc = exec("BEGIN IMMEDIATE")) {
      // Kept from the file's write lock past the busy timeout: by a save (no fold's copy keeps it).
      if ((rc & 0xFF) == SQLITE_BUSY) return GaveUpOnSave(WriteStatus(rc), since, false);
      return WriteStatus(KeepFileFailure(dc.db, rc, "written"));
    }
    if (!PartWayNow()) {
      if (atGate || !HeldBack(dc)) break;
      exec("ROLLBACK");
      if (!waitAtGate()) return kSaveFailed;
      continue;
    }
    exec("ROLLBACK");
    if (Clock::now() >= until) return GaveUpOnPartWay(kSaveFailed, since);
  }
  const int st = write();
  if (st != kOk) {
    exec("ROLLBACK");
    return st;
  }
  if (!StillTheServers(dc.db)) {
    exec("ROLLBACK");
    return kWriteError;
  }
  const int rc = exec("COMMIT");
  if (rc == SQLITE_OK) {
    if (!StillAfterCommit(dc.db)) return kWriteError;
    Committed(dc.db);
    FoldWhenDue(dc);
    return kOk;
  }
  KeepFileFailure(dc.db, rc, "written");
  exec("ROLLBACK");
  return CommitStatus(rc);
}

int InsertRecord(Target& t, const void* rec, int64_t* id) {
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::Insert);
  if (!s) return kBadQuery;
  BindRecord(s, t, rec);
  const int st = RunWrite(s);
  if (st == kOk && id) *id = sqlite3_last_insert_rowid(t.dc->db);
  return st;
}

// Whether rec's key value addresses the position's record (without a key, any does).
bool AtPosition(const Target& t, const void* rec) {
  return t.ts->hasPos &&
         (t.ts->keyPos < 0 || PosKey(t) == EncodeKey(*t.r, t.ts->keyPos, static_cast<const uint8_t*>(rec)));
}

// Writes rec over record id; *updated tells whether the record was there. A record whose keys
// stay as they are is written alone: its indexes keep their pages.
int UpdateRecord(Target& t, const void* rec, int64_t id, bool* updated) {
  const int keys = static_cast<int>(t.d->keyFields[t.recPos].size());
  for (const Op op : {Op::UpdateRec, Op::Update}) {
    if (op == Op::UpdateRec && keys == 0) continue;
    sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, op);
    if (!s) return kBadQuery;
    BindRecord(s, t, rec);
    sqlite3_bind_int64(s, keys + 2, id);
    const int st = RunWrite(s);
    *updated = st == kOk && sqlite3_changes(t.dc->db) > 0;
    if (st != kOk || *updated) return st;
  }
  return kOk;
}

// The id of the record ModRec or DelRec address: by the current key and the key value of
// rec, the position's record first; without a key the position itself.
int AddressedRecord(Target& t, const void* rec, int64_t& id) {
  if (t.ts->keyPos < 0) {
    if (!t.ts->hasPos) return kNotFound;
    id = t.ts->posId;
    return kOk;
  }
  const std::string key = EncodeKey(*t.r, t.ts->keyPos, static_cast<const uint8_t*>(rec));
  if (AtPosition(t, rec)) {
    sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::ById);
    if (!s) return kBadQuery;
    StmtScope scope{s};
    sqlite3_bind_int64(s, 2, t.ts->posId);
    const void* found = nullptr;
    if (StepRow(*t.dc, s, t.r->length, id, found) == kOk) return kOk;
  }
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::FindEq, t.ts->keyPos);
  if (!s) return kBadQuery;
  StmtScope scope{s};
  BindText(s, 1, key);
  const void* found = nullptr;
  return StepRow(*t.dc, s, t.r->length, id, found);
}

int WriteTarget(QdbHandle h, int db, int recType, int size, void** buf, Target& t) {
  EndAllScans();
  if (FindConnection(h) && Unsettled()) return UnsettledStatus(kSaveFailed);
  if (int st = Resolve(h, db, recType, t)) return st;
  if (size != t.r->length) return kBadSize;
  if (!buf || !*buf) return kBadPointer;
  if (BlockedByOther(*t.c)) return kSaveFailed;
  return kOk;
}

// A list of records being collected: a block grown geometrically and handed out as it is,
// so a selection is never held twice. A long selection's block is a mapping of its own, not
// the process's heap: it grows without a copy (mremap), is advised for huge pages (faulted in
// by the 2 MB where the system offers them) and goes back to the system whole at FreePtr.
class RowBlock {
 public:
  RowBlock() = default;
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
  ~RowBlock() {
    if (mapped_) munmap(data_, capacity_);
    else std::free(data_);
  }
  bool Append(const void* rec, size_t n) {
    if (capacity_ - size_ < n && !Grow(std::max({size_ + n, capacity_ * 2, size_t{4096}}))) return false;
    std::memcpy(data_ + size_, rec, n);
    size_ += n;
    return true;
  }
  // Hands the block out: the caller frees it through FreePtr; 10002 for an empty list.
  int HandOut(int* len, void** list) {
    *list = nullptr;
    *len = 0;
    if (size_ == 0) return kNotFound;
    if (size_ > static_cast<size_t>(INT32_MAX)) return kNoMemory;
    if (mapped_) {
      Server& s = S();
      try {
        s.mapped.emplace(data_, capacity_);
        s.mappedCount.fetch_add(1, std::memory_order_relaxed);
      } catch (const std::bad_alloc&) {
        return kNoMemory;
      }
    } else if (void* fitted = std::realloc(data_, size_)) {
      data_ = static_cast<uint8_t*>(fitted);
    }
    *list = data_;
    *len = static_cast<int>(size_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
    return kOk;
  }
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }

 private:
  static constexpr size_t kMappedFrom = size_t{1} << 20, kHuge = size_t{2} << 20;
  bool Grow(size_t want) {
    if (!mapped_ && want < kMappedFrom) {
      void* grown = std::realloc(data_, want);
      if (!grown) return false;
      data_ = static_cast<uint8_t*>(grown);
      capacity_ = want;
      return true;
    }
    const size_t bytes = (want + kHuge - 1) & ~(kHuge - 1);
    void* to = mapped_ ? mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                       : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (to == MAP_FAILED) return false;
    madvise(to, bytes, MADV_HUGEPAGE);
    if (!mapped_) {
      if (size_) std::memcpy(to, data_, size_);
      std::free(data_);
    }
    data_ = static_cast<uint8_t*>(to);
    capacity_ = bytes;
    mapped_ = true;
    return true;
  }
  uint8_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  bool mapped_ = false;
};

// Appends every (id, rec) row of s to a growing block.
int CollectRows(DbConn& dc, sqlite3_stmt* s, int recLen, RowBlock& out) {
  StmtScope scope{s};
  for (;;) {
    int64_t id = 0;
    const void* rec = nullptr;
    const int st = StepRow(dc, s, recLen, id, rec);
    if (st == kNotFound) return kOk;
    if (st != kOk) return st;
    if (!out.Append(rec, static_cast<size_t>(recLen))) return kNoMemory;
  }
}

// FindList, FindGreater, FindLess, FindBetween, GetAllRec.
int List(QdbHandle h, int db, int recType, int keyField, Op op, int* len, const void* low, const void* high,
         void** list, bool zeroLenAllowed) {
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (!len || !list) return kBadPointer;
  if (*len != t.r->length && !(zeroLenAllowed && *len == 0)) return kBadSize;
  int keyPos = -1;
  if (op != Op::All) {
    keyPos = KeyPos(t, keyField);
    if (keyPos == -2) return kBadKey;
    if (keyPos == -1) op = Op::All;
    else if (!low || (op == Op::ListBetween && !high)) return kBadPointer;
  }
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, op, keyPos);
  if (!s) return kBadQuery;
  if (keyPos >= 0) BindText(s, 1, EncodeKey(*t.r, keyPos, static_cast<const uint8_t*>(low)));
  if (op == Op::ListBetween) BindText(s, 3, EncodeKey(*t.r, keyPos, static_cast<const uint8_t*>(high)));
  RowBlock rows;
  if (int st = CollectRows(*t.dc, s, t.r->length, rows)) return st;
  const int st = rows.HandOut(len, list);
  return HandedOut(db, recType, st, static_cast<uint64_t>(*len / t.r->length));
}

uint64_t LockOffset(int db, int recPos, int recNo) {
  return (uint64_t(uint32_t(db) & 0x7FFF) << 47) | (uint64_t(uint32_t(recPos) & 0x7FFF) << 32) | uint32_t(recNo);
}

// The connection's handle on the record locks' file, made when missing; -1 when something
// else stands there (named when the server opens).
int LockFile(Connection& c) {
  std::string why;
  if (c.lockFd < 0) c.lockFd = OpenServerFile(S().folder, kLocksName, 0, &why);
  return c.lockFd;
}

// Whether fd is still the record locks' file at its name: one removed or replaced since (a
// tidy-up) is no longer the file the other processes lock in. Else the server's file problem
// names it.
bool LocksFileAtName(int fd) {
  struct stat held {}, named {};
  const std::string path = S().folder + "/" + kLocksName;
  const bool gone = fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (fstat(fd, &held) == 0 && !gone && held.st_dev == named.st_dev && held.st_ino == named.st_ino) return true;
  S().fileProblem = std::string(kLocksName) + (gone ? " was removed" : " was replaced by another file") +
                    " while the server had it open: this process's record locks are refused" + kOpenAgain;
  return false;
}

int SetLock(int fd, uint64_t offset, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

Database* Sysdb() { return FindDatabase("SYSDB"); }

// One database's part of a commit being settled, and the changes that undo it (null: the
// part's own undo record).
struct Part {
  Database* d = nullptr;
  const std::string* changeset = nullptr;
};

// The name of a database's file, as undo records name the parts of a commit.
std::string FileName(const Database& d) { return std::filesystem::path(d.path).filename().string(); }

// Tells what the server found and left as it stands: at an opening in its notice (OpenNotice),
// once; later among its notes (TakeNotes).
void Tell(const std::string& line) {
  std::string& notice = S().openNotice;
  if (S().open) Note(line);
  else if (("\n" + notice + "\n").find("\n" + line + "\n") == std::string::npos)
    notice += (notice.empty() ? "" : "\n") + line;
}

// Runs read (an SQLite code) on db under the file's write lock, taken and let go: a commit's process
// holds that lock from its transaction's begin until its part commits or rolls back, and the
// kernel lets it go when the process ends. So a commit still being made (whatever the commit
// lock file says) is waited for, up to the busy timeout, and never taken for one interrupted;
// one whose part is read without its number under the lock can never take it again. 0, the
// read's status, or 10001 when the lock cannot be had.
int UnderWriteLock(sqlite3* db, const std::function<int()>& read) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return kTxnOpenFailed;
  const int rc = read();
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? kOk : ReadStatus(rc);
}

// Undoes commit txn of this process (one that failed) or of a journal an earlier version left,
// by the numbers its databases hold: all of them hold it, the commit is whole and stays (its
// undo records go); some of them, the commit stopped part-way and those are undone, their
// names into *undone; none, it never began.
int SettleCommit(int64_t txn, const std::vector<Part>& parts, std::vector<std::string>* undone = nullptr) {
  MarkFoundShown();
  std::vector<FileHandle> owned;
  std::vector<sqlite3*> files;
  std::vector<bool> held(parts.size());
  int st = kOk;
  for (size_t i = 0; i < parts.size(); ++i) {
    owned.emplace_back(OpenFile(parts[i].d->path, false), sqlite3_close_v2);
    files.push_back(owned.back().get());
    bool h = false;
    const int rc = files.back() ? HoldsCommit(files.back(), txn, &h) : SQLITE_CANTOPEN;
    if (rc != SQLITE_OK && st == kOk) st = ReadStatus(rc);
    held[i] = h;
  }
  if (st != kOk) return st;
  auto all = [&held] { return std::all_of(held.begin(), held.end(), [](bool h) { return h; }); };
  // A part that does not hold the number is looked at again under its file's write lock.
  for (size_t i = 0; !all() && i < parts.size(); ++i) {
    if (held[i]) continue;
    bool h = false;
    if (int st = UnderWriteLock(files[i], [&] { return HoldsCommit(files[i], txn, &h); })) return st;
    held[i] = h;
  }
  if (all()) {
    for (size_t i = 0; i < parts.size(); ++i) DropUndo(files[i], txn);  // one left stays harmless
    return kOk;
  }
  for (size_t i = 0; st == kOk && i < parts.size(); ++i) {
    if (!held[i]) continue;
    const int number = parts[i].d->def.number;
    if (int fault = TakeFault(("Undo." + std::to_string(number)).c_str())) st = fault;
    else if (int rc = UndoIfCommitted(files[i], txn, parts[i].changeset)) st = CommitStatus(rc);
    else if (undone) undone->push_back(FileName(*parts[i].d));
  }
  return st;
}

// The parts of a commit of this process over the databases numbered, each undone from its
// own undo record.
int PartsOf(const std::vector<int>& numbers, std::vector<Part>* parts) {
  for (int number : numbers) {
    Database* d = FindDatabase(number);
    if (!d) return kDamaged;
    parts->push_back({d, nullptr});
  }
  return kOk;
}

// The status of a commit over several databases that names one the folder does not hold:
// 10070, with *missing (when given) saying which.
int MissingPart(const std::string& which, std::string* missing) {
  if (missing) *missing = which;
  return kStructure;
}
std::string MissingText(const std::string& missing) {
  return missing + " is missing: a commit over several databases names it";
}

// Settles a journal file an earlier version left (a crash, a failed undo or removal), then
// removes it; what it undoes is told, at the moment the journal was written. 10070 when it names
// a database the folder does not hold (MissingPart).
int SettleJournal(const std::string& journal, std::string* missing = nullptr) {
  int64_t txn = 0;
  std::vector<JournalEntry> entries;
  if (ReadJournal(journal, &txn, &entries)) {  // else cut short: written before any database committed
    std::vector<Part> parts;
    for (const JournalEntry& e : entries) {
      Database* d = FindDatabase(e.db);
      if (!d) return MissingPart("the file of database " + std::to_string(e.db), missing);
      parts.push_back({d, &e.changeset});
    }
    std::vector<std::string> undone;
    const int st = SettleCommit(txn, parts, &undone);
    if (!undone.empty()) {
      Priors written;
      struct stat made {};
      if (stat(journal.c_str(), &made) == 0)
        written.time = static_cast<int64_t>(made.st_mtim.tv_sec) * 1000000 + made.st_mtim.tv_nsec / 1000;
      Tell(UndoneText(written, undone));
    }
    if (st) return st;
  }
  RemoveJournalFile(journal);
  return kOk;
}

// Whether commit txn is known whole: settled so, or committed whole by this process.
bool KnownWhole(int db, int64_t txn) {
  const std::vector<int64_t>& whole = S().wholeUndo[db];
  return std::find(whole.begin(), whole.end(), txn) != whole.end();
}
// Remembers commit txn as whole in database db: its undo record goes with db's next commit.
void KeepWhole(int db, int64_t txn) {
  if (!KnownWhole(db, txn)) S().wholeUndo[db].push_back(txn);
}

// Settles every commit the databases keep undo records of, judged over all of them together
// (QdbSettle.h) before anything is written, so that a settling that is refused changes no file:
// one a crash left part-way is undone where it was taken, and told; files from different moments
// are named, nothing undone, and the records of their commits go from the files that hold them
// (told once); whole ones keep their records until the next commit over each database drops
// them, so that settling writes nothing when nothing was interrupted. The handles open gives are
// used, others opened.
int SettleUndoRecords(const OpenHandles& open, std::string* missing = nullptr) {
  std::vector<SettledFile> files;
  std::vector<FileHandle> owned;
  for (auto& [number, d] : S().dbs) {
    SettledFile& f = files.emplace_back();
    f.name = FileName(*d);
    f.number = number;
    const auto given = open.find(number);
    if (given == open.end()) f.db = owned.emplace_back(OpenFile(d->path, false), sqlite3_close_v2).get();
    else f.db = given->second;
    if (!f.db) return kReadError;
    if (int rc = ReadSettled(f)) return ReadStatus(rc);
  }
  std::vector<SeenCommit> commits;
  std::string absent;
  const auto see = [&] {
    return SeeCommits(files, KnownWhole, &commits, &absent) ? kOk : MissingPart("database file " + absent, missing);
  };
  if (int st = see()) return st;
  // A file without a commit held elsewhere is read again under its write lock (UnderWriteLock).
  std::set<SettledFile*> again;
  for (const SeenCommit& c : commits)
    for (size_t i = 0; !c.Whole() && i < c.files.size(); ++i)
      if (!c.held[i]) again.insert(&FileOf(files, c.files[i]));
  for (SettledFile* f : again)
    if (int st = UnderWriteLock(f->db, [f] { return ReadSettled(*f); })) return st;
  if (!again.empty())
    if (int st = see()) return st;
  std::optional<uint64_t> count;
  if (const uint64_t now = CommitCount(); CountWhole()) count = now;
  const Settlement settlement = Judge(commits, count, ReadInverted(kArmedAt));
  // Judged: from here on the files are written.
  for (const SeenCommit& c : commits)
    if (c.Whole())
      for (const std::string& name : c.files) KeepWhole(FileOf(files, name).number, c.txn);
  const auto commitOf = [&commits](int64_t txn) -> const SeenCommit& {
    return *std::find_if(commits.begin(), commits.end(), [txn](const SeenCommit& c) { return c.txn == txn; });
  };
  int st = kOk;
  if (settlement.undo) {
    MarkFoundShown();
    const SeenCommit& c = commitOf(*settlement.undo);
    std::vector<std::string> undone;
    for (size_t i = 0; st == kOk && i < c.files.size(); ++i) {
      if (!c.held[i]) continue;
      const SettledFile& f = FileOf(files, c.files[i]);
      if (int fault = TakeFault(("Undo." + std::to_string(f.number)).c_str())) st = fault;
      else if (int rc = UndoIfCommitted(f.db, c.txn)) st = CommitStatus(rc);
      else undone.push_back(f.name);
    }
    if (!undone.empty()) Tell(UndoneText(c.priors, undone));
  }
  if (settlement.differentMoments()) Tell(DifferentMomentsText(settlement.moments));
  for (const std::string& name : settlement.older) Tell(OlderText(name, settlement.unproven));
  if (settlement.unproven) Tell(UnprovenText());
  for (int64_t txn : settlement.leftAsTheyStand) {
    const SeenCommit& c = commitOf(txn);
    for (size_t i = 0; st == kOk && i < c.files.size(); ++i) {
      if (!c.held[i]) continue;
      const SettledFile& f = FileOf(files, c.files[i]);
      KeepWhole(f.number, txn);
      if (DropUndo(f.db, txn)) st = kWriteError;
    }
  }
  return st;
}

int WaitForSettling(uint64_t* count, bool forRead) {
  if (count) *count = 0;
  const auto since = Clock::now();
  const auto until = since + BusyTimeout();
  for (;;) {
    const uint64_t now = CommitCount();
    // A file that is no longer the folder's tells nothing of the others' commits: not waited for.
    if (CountReplaced()) return kWriteError;
    if ((CountWhole() && !PartWay(now)) || (forRead && PartsUnseen(now))) {
      if (count) *count = now;
      return kOk;
    }
    {
      CommitLock lock(false);
      if (lock.held()) {
        // Nobody is settling it: its undo records say what to undo. A count cut short says
        // nothing either way: every commit the records name is settled (one still being made is
        // waited for, SettleCommit), then the count is written whole again.
        const uint64_t again = CommitCount();
        if (CountReplaced()) return kWriteError;
        if (!CountWhole() || PartWay(again)) {
          if (int st = SettleUndoRecords({})) return st;
          if (!lock.MarkSettled()) return kWriteError;
        }
        if (Clock::now() >= until) return GaveUpOnPartWay(kTxnOpenFailed, since);
        continue;
      }
    }
    // Its process is settling it: waited for on the lock, shared with every other waiter,
    // until that process lets go.
    if (!TakeCommitByte(F_RDLCK, until)) return GaveUpOnPartWay(kTxnOpenFailed, since);
    SetCommitByte(F_UNLCK);
  }
}

// A number no other commit on the folder has: drawn afresh each time, so that processes forked
// from one another do not repeat each other's numbers.
int64_t NewCommitNumber() { return static_cast<int64_t>(DrawnBits() & INT64_MAX); }

// Commits one database's part of a transaction; a failed COMMIT rolls it back.
int CommitPart(int db, DbConn& dc) {
  if (int fault = TakeFault(("Commit." + std::to_string(db)).c_str())) {
    EndOn(dc, false);
    return fault;
  }
  const int rc = EndOn(dc, true);
  return rc == SQLITE_OK ? kOk : CommitStatus(rc);
}

// Commits the databases' parts side by side (their write-ahead logs are synced at the same
// time); the statuses in order. With the interrupt hook set, the first commits before the
// others, so that the hook can stop the process between them.
std::vector<int> CommitParts(const std::vector<std::pair<int, DbConn*>>& changed, const CommitLock& lock) {
  std::vector<int> status(changed.size(), kOk);
  std::vector<std::string> failures(changed.size());
  std::vector<DbConn*> go;
  std::vector<size_t> at;
  for (size_t i = 0; i < changed.size(); ++i) {
    auto& [number, dc] = changed[i];
    if (int fault = TakeFault(("Commit." + std::to_string(number)).c_str())) {
      EndOn(*dc, false);
      status[i] = fault;
      continue;
    }
    dc->changes->Stop();
    dc->inTxn = false;
    go.push_back(dc);
    at.push_back(i);
  }
  // A failure's reason is asked in the thread that met it.
  const bool riding = S().armedRiding != UINT64_MAX;
  auto commit = [riding](sqlite3* db, int* st, std::string* failure) {
    tArmedWritten = false;
    if (riding) BeforeNextSync(WaitForArmed);
    const int rc = Run(db, "COMMIT");
    BeforeNextSync(nullptr);
    if (rc == SQLITE_OK && tArmedWritten) S().armedWaited = true;
    if (rc != SQLITE_OK) {
      *failure = FileFailure(db, rc, "written");
      Run(db, "ROLLBACK");
    }
    *st = rc == SQLITE_OK ? kOk : CommitStatus(rc);
  };
  size_t first = 0;
  if (!go.empty() && S().anyFault && (S().faults.count("CommitInterrupt") || S().faults.count("CommitPause"))) {
    // The first part commits, and may be seen, alone.
    lock.MarkShown();
    commit(go[0]->db, &status[at[0]], &failures[at[0]]);
    if (status[at[0]] == kOk && TakeFault("CommitInterrupt")) _exit(9);
    if (status[at[0]] == kOk)
      if (int pause = TakeFault("CommitPause")) HoldUntilRead(pause);
    first = 1;
  }
  // The others each in a thread of its own: their syncs overlap, and they are shown together.
  const int hold = first == 0 ? TakeFault("ShownHold") : 0;
  ShownTogether together(static_cast<int>(go.size() - std::min(first, go.size())), [&lock, hold] {
    if (hold) HoldFoldAtFault(hold);
    lock.MarkShown();
  });
  auto part = [&](size_t i) { together.Part([&] { commit(go[i]->db, &status[at[i]], &failures[at[i]]); }); };
  std::vector<std::thread> others;
  for (size_t i = first + 1; i < go.size(); ++i) others.emplace_back(part, i);
  if (first < go.size()) part(first);
  for (std::thread& t : others) t.join();
  for (const std::string& failure : failures) KeepFileFailure(failure);
  return status;
}

// A commit that changed several databases: each one's part takes the commit's number and its
// own undo record, so the parts commit side by side. When one of them fails, those that
// committed are undone before anything else may touch them. A part also drops the undo
// records of this process's earlier whole commits on its database.
// From the first part's commit until the commit is whole or undone, the folder's commit count
// is odd and this process holds the commit lock: every other process's read, write and
// transaction on the folder waits, so none sees it part-way. An undo that cannot be done leaves
// the count odd for whoever comes next (this process's next call too) to settle first.
// The commits that undo records of the folder's databases name as they stand committed (a part
// of a commit over changed reads its file as its transaction began), into *named. This commit's
// own drops do not count: a crash may leave them undone in one file and done in another, and
// settling reads the files in any order. False when a file cannot be read: then every number
// stays. A file the commit does not change is read again only when the folder's count (count,
// read under the commit lock) moved since it was last read, this process's own commits aside
// (Server::namedIn): a record dropped meanwhile only keeps a number one commit longer.
bool StillNamed(Connection& c, const std::vector<std::pair<int, DbConn*>>& changed, uint64_t count,
                std::set<int64_t>* named) {
  Server& s = S();
  if (s.namedAt != count || !CountWhole() || PartWay(count)) {
    s.namedIn.clear();
    s.namedAt = CountWhole() && !PartWay(count) ? count : 0;
  }
  for (auto& [number, d] : s.dbs) {
    const int db = number;
    const auto part = std::find_if(changed.begin(), changed.end(), [db](const auto& p) { return p.first == db; });
    if (part != changed.end()) {
      if (UndoNumbers(part->second->db, named) != SQLITE_OK) return false;
      continue;
    }
    auto kept = s.namedIn.find(db);
    if (kept == s.namedIn.end()) {
      DbConn* dc = GetDbConn(c, *d);
      std::set<int64_t> numbers;
      if (!dc || UndoNumbers(dc->db, &numbers) != SQLITE_OK) return false;
      kept = s.namedIn.emplace(db, std::move(numbers)).first;
    }
    named->insert(kept->second.begin(), kept->second.end());
  }
  return true;
}

int CommitSeveral(Connection& c, const std::vector<std::pair<int, DbConn*>>& changed) {
  auto rollBack = [&] {
    for (auto& [number, dc] : changed)
      if (dc->inTxn) EndOn(*dc, false);
  };
  // Taken while holding every database's write lock: the lock order of every path.
  CommitLock lock;
  if (!lock.held()) {
    rollBack();
    return kSaveFailed;
  }
  if (!lock.MoveOnOnce()) {
    rollBack();
    return kWriteError;
  }
  const int64_t txn = NewCommitNumber();
  std::string files;
  std::vector<int> numbers;
  for (auto& [number, dc] : changed) {
    files += (files.empty() ? "" : ",") + FileName(*FindDatabase(number));
    numbers.push_back(number);
  }
  int st = TakeFault("JournalWrite");
  const bool dropWhole = !TakeFault("JournalRemove");
  // Where each file stands as the commit begins: a file found later without it, standing
  // elsewhere, was put back from another moment, not stopped part-way.
  // Its time is told, never compared: its order is the folder's count, even under the lock.
  Priors priors;
  priors.time = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch()).count();
  const uint64_t count = CommitCount();
  if (CountWhole() && count <= static_cast<uint64_t>(INT64_MAX)) priors.order = static_cast<int64_t>(count);
  for (auto& [number, dc] : changed) {
    uint64_t digest = 0;
    if (st == kOk)
      if (const int rc = CommitsDigest(dc->db, &digest)) st = CommitStatus(KeepFileFailure(dc->db, rc, "read"));
    priors.digests.push_back(digest);
  }
  const std::string priorsText = PriorsText(priors);
  // A commit number that no undo record names any more goes with this commit.
  std::set<int64_t> named;
  const bool prune = st == kOk && StillNamed(c, changed, count, &named);
  for (auto& [number, dc] : changed) {
    if (st != kOk) break;
    int rc = StepWithTxn(dc->db, "INSERT INTO _qdb_commit (txn) VALUES (?1)", txn);
    std::string changeset;
    if (rc != SQLITE_DONE) st = CommitStatus(KeepFileFailure(dc->db, rc, "written"));
    else if (prune && (rc = DropUnneededCommits(dc->db, txn, named)))
      st = CommitStatus(KeepFileFailure(dc->db, rc, "written"));
    else if (!dc->changes->Changeset(&changeset)) st = kSaveFailed;
    else {
      // Taken: the undo records written and dropped below are not recorded (a dropped one's
      // whole record would be copied for nothing).
      dc->changes->Stop();
      // The undo records of commits known whole go first, so that the new one takes their
      // pages: the log carries those pages once, not also as the zeros a delete leaves.
      if (dropWhole)
        for (int64_t whole : S().wholeUndo[number]) DropUndo(dc->db, whole);
      if ((rc = WriteUndo(dc->db, txn, files, changeset, priorsText)))
        st = CommitStatus(KeepFileFailure(dc->db, rc, "written"));
    }
  }
  if (st != kOk) {
    rollBack();
    return st;
  }
  bool someCommitted = false;
  // The count cannot be written, or cannot be trusted (the file removed, replaced or cut short,
  // ServerFileProblem): nothing is committed.
  if (!lock.MarkPartWay()) {
    rollBack();
    return kWriteError;
  }
  const std::vector<int> status = CommitParts(changed, lock);
  if (std::find(status.begin(), status.end(), kOk) != status.end()) lock.PartsSynced();
  for (size_t i = 0; i < status.size(); ++i) {
    if (status[i] == kOk && dropWhole) S().wholeUndo[numbers[i]].clear();
    someCommitted = someCommitted || status[i] == kOk;
    if (st == kOk) st = status[i];
  }
  // The files this commit changed hold other undo records now; the others as they were.
  for (int number : numbers) S().namedIn.erase(number);
  if (st == kOk) {
    for (int number : numbers) S().wholeUndo[number].push_back(txn);
    const bool settled = lock.MarkSettled();
    S().namedAt = settled && S().namedAt == count ? S().seenCount : 0;
    return kOk;
  }
  S().namedAt = 0;
  if (someCommitted) {
    // The tests hold the commit part-way here until the descriptor the status names lets go.
    if (int hold = TakeFault("CommitHold")) HoldUntilRead(hold);
    std::vector<Part> parts;
    if (PartsOf(numbers, &parts) != kOk || SettleCommit(txn, parts) != kOk) return st;
  }
  lock.MarkSettled();
  return st;
}

// Ends a connection's transaction on every database it began on. Databases without changes
// take no part in a commit: they roll back, and so do all when one of those changed is no longer
// the file at its name.
int EndTxn(Connection& c, bool commit) {
  std::vector<std::pair<int, DbConn*>> changed;
  for (auto& [number, dc] : c.dbs) {
    if (!dc->inTxn) continue;
    if (commit && !dc->changes->Empty()) changed.emplace_back(number, dc.get());
    else EndOn(*dc, false);
  }
  c.txn = false;
  if (S().txnHandle == c.handle) S().txnHandle = 0;
  if (changed.empty()) return kOk;
  for (auto& [number, dc] : changed)
    if (!StillTheServers(dc->db)) {
      for (auto& [other, part] : changed) EndOn(*part, false);
      return kWriteError;
    }
  int st = changed.size() == 1 ? CommitPart(changed[0].first, *changed[0].second) : CommitSeveral(c, changed);
  // Proved again once committed: a file put back since the check took the save, or lost it.
  if (st == kOk)
    for (auto& [number, dc] : changed)
      if (!StillAfterCommit(dc->db)) st = kWriteError;
  if (st == kOk)
    for (auto& [number, dc] : changed) Committed(dc->db);
  // Once the commit is settled and the call has let go of everything: a log it left long is
  // folded back.
  for (auto& [number, dc] : changed) FoldWhenDue(*dc);
  return st;
}

// --- creating databases and bringing them up to date ---

const char* const kInternalTables =
    "CREATE TABLE _qdb_schema (text TEXT NOT NULL);"
    "CREATE TABLE _qdb_counter (name TEXT PRIMARY KEY, next INTEGER NOT NULL);"
    "CREATE TABLE _qdb_fileblob (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, data BLOB NOT NULL);"
    "CREATE TABLE _qdb_lob (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL);";
// The commits over several databases (QdbJournal.h); files made before they were kept get
// them when opened.
const char* const kCommitTable = "CREATE TABLE IF NOT EXISTS _qdb_commit (txn INTEGER PRIMARY KEY);";
const char* const kUndoTable =
    "CREATE TABLE IF NOT EXISTS _qdb_undo (txn INTEGER PRIMARY KEY, files TEXT NOT NULL, changeset BLOB NOT NULL, "
    "priors TEXT);";
// Where a commit's files stood as it began (QdbJournal.h, Priors): files of earlier builds get it
// when opened.
const char* const kUndoPriors = "ALTER TABLE _qdb_undo ADD COLUMN priors TEXT;";

std::unique_ptr<Database> MakeDatabase(SchemaDatabase def, const std::string& path, const std::string& text) {
  auto d = std::make_unique<Database>();
  d->block = BuildDescriptionBlock(def);
  for (const SchemaRecord& r : def.records) {
    std::vector<int> keys;
    std::vector<std::pair<int, int>> bytes;
    auto add = [&](const SchemaField& f) {
      const int at = std::clamp(f.offset, 0, r.length);
      bytes.emplace_back(at, std::clamp(f.length, 0, r.length - at));
    };
    for (size_t i = 0; i < r.fields.size(); ++i) {
      const SchemaField& f = r.fields[i];
      if (f.keyKind == 'n' || f.type == 'g') continue;
      keys.push_back(static_cast<int>(i));
      if (f.type != 'k') add(f);
      for (int m : f.members)
        if (m >= 0 && m < static_cast<int>(r.fields.size())) add(r.fields[m]);
    }
    // Ranges a few bytes apart are copied as one: fewer copies of a position.
    std::sort(bytes.begin(), bytes.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto& [at, n] : bytes) {
      if (n == 0) continue;
      if (!joined.empty() && at <= joined.back().first + joined.back().second + 32)
        joined.back().second = std::max(joined.back().second, at + n - joined.back().first);
      else
        joined.emplace_back(at, n);
    }
    d->keyFields.push_back(std::move(keys));
    d->keyBytes.push_back(std::move(joined));
  }
  d->def = std::move(def);
  d->text = text;
  d->path = path;
  return d;
}

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

int AddCounters(sqlite3* db, const SchemaDatabase& def) {
  for (const SchemaCounter& c : def.counters) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO _qdb_counter (name, next) VALUES (?1, ?2)", -1, &s, nullptr);
    if (!s) return kWriteError;
    const std::string up = AsciiUpper(c.name);
    sqlite3_bind_text(s, 1, up.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, c.start);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return WriteStatus(rc);
  }
  return kOk;
}

// The table of record rp of d under the name given, with its key columns.
std::string TableSql(const Database& d, int rp, const std::string& name) {
  std::string sql = "CREATE TABLE " + name + " (id INTEGER PRIMARY KEY AUTOINCREMENT, rec BLOB NOT NULL";
  for (int k : d.keyFields[rp]) sql += ", " + Column(k) + " BLOB NOT NULL";
  return sql + ");";
}

// The indexes of record rp's keys.
std::string IndexSql(const Database& d, int rp) {
  const std::string t = Table(rp);
  std::string sql;
  for (int k : d.keyFields[rp])
    sql += std::string("CREATE ") + (d.def.records[rp].fields[k].keyKind == 'u' ? "UNIQUE " : "") + "INDEX " + t +
           "_" + Column(k) + " ON " + t + " (" + Column(k) + ");";
  return sql;
}

// Writes the definition text a file keeps: the first, or in place of the one there.
int PutStoredText(sqlite3* db, const std::string& text, bool first) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, first ? "INSERT INTO _qdb_schema (text) VALUES (?1)" : "UPDATE _qdb_schema SET text = ?1", -1,
                     &s, nullptr);
  sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  const int rc = s ? sqlite3_step(s) : SQLITE_ERROR;
  sqlite3_finalize(s);
  return rc == SQLITE_DONE ? kOk : WriteStatus(rc);
}

// Removes a database file of the server's own making with the journals SQLite keeps beside it.
void RemoveDatabaseFile(const std::string& path) {
  std::error_code ec;
  for (const char* tail : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + tail, ec);
}

// Writes the file of database d whole under a name of its own (UniqueName), then puts it at its
// name. 0, or 10006 with *why naming the database and the system's reason.
// The making a file was made by (MakingOf); files made outside one have no row.
const char* const kMakingTable = "CREATE TABLE _qdb_making (id TEXT NOT NULL);";

int WriteNewFile(const Database& d, const std::string& making, std::string* why) {
  const std::string tmp = UniqueName(d.path, ".new");
  std::string reason;
  sqlite3* db = OpenFile(tmp, true, nullptr, false, &reason);
  const auto fail = [&] {
    RemoveDatabaseFile(tmp);
    *why = "database " + d.def.name + " cannot be created in " + S().folder + ": " + reason;
    return kWriteError;
  };
  if (!db) return fail();
  std::string sql = "BEGIN;";
  sql += kInternalTables;
  sql += kCommitTable;
  sql += kUndoTable;
  sql += kMakingTable;
  for (size_t rp = 0; rp < d.def.records.size(); ++rp)
    sql += TableSql(d, static_cast<int>(rp), Table(static_cast<int>(rp))) + IndexSql(d, static_cast<int>(rp));
  int st = Exec(db, sql) == SQLITE_OK ? kOk : kWriteError;
  if (st == kOk) st = PutStoredText(db, d.text, true);
  if (st == kOk) st = AddCounters(db, d.def);
  if (st == kOk && !making.empty()) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO _qdb_making (id) VALUES (?1)", -1, &s, nullptr);
    BindText(s, 1, making);
    if (sqlite3_step(s) != SQLITE_DONE) st = kWriteError;
    sqlite3_finalize(s);
  }
  if (st == kOk && Exec(db, "COMMIT") != SQLITE_OK) st = kWriteError;
  if (st != kOk) reason = FileReason(db);
  sqlite3_close_v2(db);
  if (st != kOk) return fail();
  // Put in place only where no file stands: one another process made is never replaced.
  if (!MoveWithoutReplacing(tmp, d.path)) {
    reason = std::string("it cannot take its name: ") + ec::SystemReason(errno);
    return fail();
  }
  AdoptMade(d.path);
  return kOk;
}

// Writes a number into a field of a record buffer by the field's type.
void PutNumber(const SchemaField& f, uint8_t* rec, int64_t v) {
  uint8_t* p = rec + f.offset;
  switch (f.type) {
    case 's': { int16_t x = static_cast<int16_t>(v); std::memcpy(p, &x, 2); break; }
    case 'i': case 'l': case 'd': { int32_t x = static_cast<int32_t>(v); std::memcpy(p, &x, 4); break; }
    case 'f': { float x = static_cast<float>(v); std::memcpy(p, &x, 4); break; }
    case 'F': { double x = static_cast<double>(v); std::memcpy(p, &x, 8); break; }
    case 'c': std::snprintf(reinterpret_cast<char*>(p), f.length, "%lld", static_cast<long long>(v)); break;
    default: break;
  }
}

// Lists database d in SYSDB's TABLESPACE (name, dbid) unless a row of that name is there.
int ListInTablespace(const Database& d) {
  Database* sys = Sysdb();
  if (!sys) return kOk;
  const int rp = sys->def.RecordPos("TABLESPACE");
  if (rp < 0) return kOk;
  const SchemaRecord& r = sys->def.records[rp];
  const int namePos = r.FieldPos("NAME"), idPos = r.FieldPos("DBID");
  if (namePos < 0 || idPos < 0 || r.fields[namePos].type != 'c') return kOk;
  Target t;
  t.c = &S().internal;
  t.d = sys;
  t.recPos = rp;
  t.r = &r;
  t.dc = GetDbConn(*t.c, *sys);
  if (!t.dc) return kWriteError;
  t.ts = &t.c->tables[{sys->def.number, rp}];
  const SchemaField& nf = r.fields[namePos];
  sqlite3_stmt* all = Stmt(*t.dc, *sys, rp, Op::All);
  RowBlock rows;
  if (!all) return kBadQuery;
  if (int st = CollectRows(*t.dc, all, r.length, rows)) return st;
  for (size_t at = 0; at < rows.size(); at += r.length) {
    const char* name = reinterpret_cast<const char*>(rows.data() + at + nf.offset);
    if (AsciiUpper(std::string(name, strnlen(name, nf.length))) == AsciiUpper(d.def.name)) return kOk;
  }
  std::vector<uint8_t> rec(r.length, 0);
  std::memcpy(&rec[nf.offset], d.def.name.data(), std::min<size_t>(d.def.name.size(), nf.length - 1));
  PutNumber(r.fields[idPos], rec.data(), d.def.number);
  return InsertRecord(t, rec.data(), nullptr);
}

// The definition text a file keeps: SQLITE_OK, SQLITE_DONE when it keeps none, or the error.
// What an opening is told where another process holds a database's log's index as it rebuilds it
// (SQLite's recovery, at the first read after every process closed the database) past the busy
// timeout.
constexpr char kRebuilding[] =
    "another workstation holds the station as it sets up this file's log for its first read (its program may be "
    "stopped or hung there: a debugger, Ctrl-Z, a paused machine); let that program go on, or end it, then start "
    "again: nothing is lost";

// Whether a call on db that answered rc found the file's log's index held by another process as it
// rebuilds it: SQLite's busy wait for the rebuilding ended, or its own tries of the read did.
bool Rebuilding(sqlite3* db, int rc) {
  return (rc & 0xFF) == SQLITE_PROTOCOL || sqlite3_extended_errcode(db) == SQLITE_BUSY_RECOVERY ||
         sqlite3_extended_errcode(db) == SQLITE_PROTOCOL;
}

int StoredText(sqlite3* db, std::string* text) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT text FROM _qdb_schema", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    text->assign(p ? p : "", sqlite3_column_bytes(s, 0));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  return rc;
}

// Reads a database file as it is, writing nothing: its definition into out, the handle that
// read it into file. 0, or with *why: 10065 when it is no database of the server (an empty
// file too), 10070 when its definition cannot be read, 10006 when it cannot be opened for
// writing.
int LoadDatabaseFile(const std::string& path, std::unique_ptr<Database>& out, FileHandle& file, std::string* why) {
  int st = kDamaged;
  std::string reason;
  file.reset(OpenFile(path, false, &st, true, &reason));
  if (!file) {
    *why = "it cannot be opened: " + reason;
    return st;
  }
  std::string text;
  if (const int rc = StoredText(file.get(), &text); Rebuilding(file.get(), rc)) {
    *why = kRebuilding;
    return kTxnOpenFailed;
  } else if (rc != SQLITE_OK) {
    // No such table, or no row in it: an empty file or another kind of file.
    st = rc == SQLITE_ERROR || rc == SQLITE_DONE ? kDamaged : WriteStatus(rc);
    *why = st == kDamaged ? "it is empty or no database of the server" : "it cannot be read: " + FileReason(file.get(), rc);
    return st;
  }
  try {
    out = MakeDatabase(ParseSchema(text), path, text);
  } catch (const SchemaError& e) {
    *why = std::string("its definition cannot be read: ") + e.what();
    return kStructure;
  }
  return kOk;
}

// The id of the making that made the file a handle has open ("" for one made outside a making).
std::string MakingId(sqlite3* file) {
  sqlite3_stmt* s = nullptr;
  std::string id;
  if (sqlite3_prepare_v2(file, "SELECT id FROM _qdb_making", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
    id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  return id;
}

// Why the loaded files are not one station's, or "": each file a making made keeps its id, so a
// file of another station's making (a copy moved in) is told by an id the station's others do
// not keep. The station's making is the one most of them keep (SYSDB's among as many); every
// file of another is named.
std::string ForeignMaking(const std::vector<std::unique_ptr<Database>>& found, const std::vector<FileHandle>& files) {
  std::map<std::string, std::vector<std::string>> byMaking;
  std::string sysdb;
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string id = MakingId(files[i].get());
    if (id.empty()) continue;
    byMaking[id].push_back(FileName(*found[i]));
    if (found[i]->def.name == "SYSDB") sysdb = id;
  }
  if (byMaking.size() < 2) return "";
  auto own = byMaking.begin();
  for (auto it = byMaking.begin(); it != byMaking.end(); ++it)
    if (it->second.size() > own->second.size() || (it->second.size() == own->second.size() && it->first == sysdb))
      own = it;
  std::string foreign;
  size_t count = 0;
  for (const auto& [id, names] : byMaking)
    if (id != own->first)
      for (const std::string& name : names) foreign += (count++ ? ", " : "") + name;
  return (count > 1 ? "database files " + foreign + " were" : "database file " + foreign + " was") +
         " made by another station's making than " + own->second.front() +
         " and the folder's other databases (a copy of another station's file moved in?): put the station's own "
         "file back, or move the station's files out and make the station anew";
}

// Sets up a loaded file through the handle that read it, and gives a file made before commits
// over several databases were kept their tables (a write only then). 0, or 10006 with *why the
// reason, or 10001 (kRebuilding) where another process holds its log's index as it rebuilds it.
int PrepareFile(sqlite3* file, std::string* why) {
  if (int rc = SetUpFile(file)) {
    if (Rebuilding(file, rc)) {
      *why = kRebuilding;
      return kTxnOpenFailed;
    }
    *why = FileReason(file, rc);
    return WriteStatus(rc) == kDamaged ? kDamaged : kWriteError;
  }
  for (const auto& [table, sql] : {std::pair{"_qdb_commit", kCommitTable}, std::pair{"_qdb_undo", kUndoTable}})
    if (sqlite3_table_column_metadata(file, nullptr, table, "txn", nullptr, nullptr, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
      if (const int rc = Exec(file, sql); rc != SQLITE_OK) {
        *why = FileReason(file, rc);
        return kWriteError;
      }
  if (!KeepsPriors(file))
    if (const int rc = Exec(file, kUndoPriors); rc != SQLITE_OK) {
      *why = FileReason(file, rc);
      return kWriteError;
    }
  return kOk;
}

void Register(std::unique_ptr<Database> d) {
  for (const SchemaCounter& c : d->def.counters) S().counters.emplace(AsciiUpper(c.name), d->def.number);
  const int number = d->def.number;
  ++S().layout;
  S().dbs[number] = std::move(d);
}

// Every connection closes its handle on database number and forgets its positions there.
void Forget(int number) {
  EndAllScans();
  ++S().layout;
  auto forget = [number](Connection& c) {
    c.dbs.erase(number);
    std::erase_if(c.tables, [number](const auto& entry) { return entry.first.first == number; });
  };
  for (auto& c : S().conns)
    if (c) forget(*c);
  forget(S().internal);
}

// Puts a new definition of a registered database in place.
void Reregister(std::unique_ptr<Database> d) {
  Forget(d->def.number);
  Register(std::move(d));
}

// qdb_key(record position, field position, record): the key column of a stored record under
// the definition given as the function's data.
void KeyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* def = static_cast<const SchemaDatabase*>(sqlite3_user_data(ctx));
  const int rp = sqlite3_value_int(argv[0]), fp = sqlite3_value_int(argv[1]);
  const SchemaRecord& r = def->records[rp];
  if (sqlite3_value_bytes(argv[2]) != r.length) {
    sqlite3_result_error(ctx, "a stored record has another length", -1);
    return;
  }
  const std::string key = EncodeKey(r, fp, static_cast<const uint8_t*>(sqlite3_value_blob(argv[2])));
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// qdb_convert(change, record): today's image of a stored record, by the change of that index
// among the function's data (a vector of RecordChange).
void ConvertFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto& changes = *static_cast<const std::vector<RecordChange>*>(sqlite3_user_data(ctx));
  const RecordChange& c = changes[sqlite3_value_int(argv[0])];
  const int length = sqlite3_value_bytes(argv[1]);
  if (length != c.stored->length) {
    const std::string why = "a stored record " + c.stored->name + " has " + std::to_string(length) + " bytes, not " +
                            std::to_string(c.stored->length);
    sqlite3_result_error(ctx, why.c_str(), -1);
    return;
  }
  std::vector<uint8_t> out(c.now->length);
  std::string why;
  if (!ConvertRow(c, static_cast<const uint8_t*>(sqlite3_value_blob(argv[1])), out.data(), &why)) {
    sqlite3_result_error(ctx, why.c_str(), -1);
    return;
  }
  if (out.empty()) sqlite3_result_zeroblob(ctx, 0);
  else sqlite3_result_blob(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Builds the table of c.record again in the file db under today's definition d: its rows,
// converted when their layout changed, each keeping its id, the numbering going on where it
// stopped, and every key of today's built from them; a record the stored definition lacks
// gets its table. index: c's place among the changes qdb_convert knows.
int RebuildTable(sqlite3* db, const Database& d, const RecordChange& c, size_t index, std::string* why) {
  const int rp = c.record;
  const std::string t = Table(rp);
  std::string sql;
  if (!c.stored) {
    sql = TableSql(d, rp, t) + IndexSql(d, rp);
  } else {
    int64_t sequence = -1;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) sequence = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    const std::string fresh = t + "_new";
    sql = TableSql(d, rp, fresh);
    if (c.rewritesRows) sql += "UPDATE " + t + " SET rec = qdb_convert(" + std::to_string(index) + ", rec);";
    std::string columns = "id, rec", values = "id, rec";
    for (int k : d.keyFields[rp]) {
      columns += ", " + Column(k);
      values += ", qdb_key(" + std::to_string(rp) + ", " + std::to_string(k) + ", rec)";
    }
    sql += "INSERT INTO " + fresh + " (" + columns + ") SELECT " + values + " FROM " + t + ";";
    sql += "DROP TABLE " + t + "; ALTER TABLE " + fresh + " RENAME TO " + t + ";" + IndexSql(d, rp);
    if (sequence >= 0)
      sql += "DELETE FROM sqlite_sequence WHERE name = '" + t + "'; INSERT INTO sqlite_sequence (name, seq) VALUES ('" +
             t + "', " + std::to_string(sequence) + ");";
  }
  if (const int rc = Exec(db, sql); rc != SQLITE_OK) {
    *why = "record " + c.now->name + ": " + FileReason(db);
    return WriteStatus(rc);
  }
  return kOk;
}

// One database file being brought to today's definition.
struct FileUpdate {
  Database* d = nullptr;              // as registered
  std::unique_ptr<Database> next;     // today's
  std::vector<RecordChange> changes;  // pointing into both definitions
  bool done = false;                  // another process brought the file up to date
  std::string Copy() const { return d->path + kUpdateCopySuffix; }
};

void RemoveCopy(const FileUpdate& u) { RemoveDatabaseFile(u.Copy()); }

// Settles the folder's commits over several databases (SettleUndoRecords), copies the file
// as it stands (its journal's commits included) and converts the copy in one transaction:
// every changed table built again, the undo records dropped (those of whole commits only are
// left; they hold rows of the stored layout), today's text and counters stored. A file another
// process has brought up to date meanwhile is done: its copy goes. 0, or the status with *why;
// the fault hook fails it by the name "Convert.<db>" before its commit.
int ConvertCopy(FileUpdate& u, std::string* why) {
  {
    FileHandle file(OpenFile(u.d->path, false, nullptr, true), sqlite3_close_v2);
    if (file) {
      std::string missing;
      if (int st = SettleUndoRecords({{u.d->def.number, file.get()}}, &missing)) {
        *why = missing.empty() ? "a commit over several databases cannot be settled" : MissingText(missing);
        return st;
      }
    }
    // The copy is synced with the commit of its conversion: its copying needs no syncs of its own.
    sqlite3_stmt* s = nullptr;
    int rc = file ? Exec(file.get(), "PRAGMA synchronous=OFF") : SQLITE_CANTOPEN;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(file.get(), "VACUUM INTO ?1", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      const std::string copy = u.Copy();
      sqlite3_bind_text(s, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(s);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
      *why = std::string("it cannot be copied: ") + (file ? FileReason(file.get(), rc) : "it cannot be opened");
      return WriteStatus(rc);
    }
  }
  std::string reason;
  FileHandle file(OpenFile(u.Copy(), false, nullptr, false, &reason), sqlite3_close_v2);
  if (!file) {
    *why = "its copy cannot be opened: " + reason;
    return kWriteError;
  }
  sqlite3* db = file.get();
  if (sqlite3_create_function(db, "qdb_key", 3, SQLITE_UTF8, &u.next->def, KeyFunction, nullptr, nullptr) !=
          SQLITE_OK ||
      sqlite3_create_function(db, "qdb_convert", 2, SQLITE_UTF8, &u.changes, ConvertFunction, nullptr, nullptr) !=
          SQLITE_OK ||
      Exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
    *why = FileReason(db);
    return kWriteError;
  }
  std::string stored;
  int st = kOk;
  if (StoredText(db, &stored) != SQLITE_OK) {
    st = kDamaged;
    *why = "its copy holds no definition";
  } else if (stored == u.next->text) {
    Exec(db, "ROLLBACK");
    file.reset();
    RemoveCopy(u);
    u.done = true;
    return kOk;
  } else if (stored != u.d->text) {
    st = kSaveFailed;
    *why = "another process changed its definition";
  }
  if (st == kOk && Exec(db, "DELETE FROM _qdb_undo") != SQLITE_OK) {
    st = kWriteError;
    *why = FileReason(db);
  }
  for (size_t i = 0; st == kOk && i < u.changes.size(); ++i) st = RebuildTable(db, *u.next, u.changes[i], i, why);
  if (st == kOk && ((st = PutStoredText(db, u.next->text, false)) != kOk || (st = AddCounters(db, u.next->def)) != kOk))
    *why = FileReason(db);
  if (st == kOk && (st = TakeFault(("Convert." + std::to_string(u.d->def.number)).c_str())) != kOk) *why = "fault";
  if (st == kOk && Exec(db, "COMMIT") != SQLITE_OK) {
    st = kWriteError;
    *why = FileReason(db);
  }
  if (st != kOk) Exec(db, "ROLLBACK");
  return st;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Brings the files of updates to today's definitions together: each is copied and the copy
// converted; only when every copy is whole are they put in place (QdbUpdate.h) and the
// databases registered anew. A failure before that removes the copies: every file stays as it
// was. *error names the database and the reason.
int UpdateFiles(std::vector<FileUpdate>& updates, std::string* error) {
  const FileUpdate* failed = nullptr;
  std::string why;
  auto fail = [&](int st) {
    for (const FileUpdate& u : updates) RemoveCopy(u);
    if (error)
      *error = (failed ? "database " + failed->d->def.name : std::string("the databases")) +
               " cannot be brought up to date: " + why;
    return st;
  };
  if (S().txnHandle != 0) {
    why = "a transaction is open";
    return fail(kTxnActive);
  }
  CommitLock lock;
  for (FileUpdate& u : updates) {
    failed = &u;
    if (Unsettled()) {
      why = "a commit over several databases is not settled";
      return fail(kSaveFailed);
    }
    if (int st = ConvertCopy(u, &why)) return fail(st);
    // A journal left beside the copy holds what its closing could not write into it.
    if (!u.done && Exists(u.Copy() + "-wal")) {
      why = "its copy cannot be completed";
      return fail(kWriteError);
    }
  }
  // This process's handles on the files close, and their journals go with them; a journal that
  // stays is another process's, which has the file open.
  for (FileUpdate& u : updates) Forget(u.d->def.number);
  std::vector<std::string> names;
  for (FileUpdate& u : updates) {
    failed = &u;
    if (u.done) continue;
    if (Exists(u.d->path + "-wal")) {
      why = "another process has it open";
      return fail(kSaveFailed);
    }
    names.push_back(FileName(*u.d));
  }
  failed = nullptr;
  if (!names.empty() && !WriteUpdateList(S().folder, names)) {
    why = std::string("the list of the converted files cannot be written: ") + ec::SystemReason(errno);
    return fail(kWriteError);
  }
  if (!names.empty() && !FinishUpdate(S().folder)) {
    // Some copies may be in place already: the definitions registered no longer hold.
    CloseServer();
    if (error) *error = "the converted databases cannot be put in place; the server is closed and finishes it when opened";
    return kWriteError;
  }
  for (FileUpdate& u : updates) Reregister(std::move(u.next));
  return kOk;
}

// Whether the stored definition has every counter of today's.
bool CountersKept(const SchemaDatabase& stored, const SchemaDatabase& def) {
  return std::all_of(def.counters.begin(), def.counters.end(), [&](const SchemaCounter& c) {
    return std::any_of(stored.counters.begin(), stored.counters.end(),
                       [&](const SchemaCounter& s) { return AsciiUpper(s.name) == AsciiUpper(c.name); });
  });
}

// Creates the file of a database the folder lacks, and lists it in SYSDB's TABLESPACE (every
// database when it is SYSDB).
// 0, or the status with *why.
int CreateFile(SchemaDatabase def, const std::string& text, const std::string& making, std::string* why) {
  const std::string path = S().folder + "/" + def.name + kFileSuffix;
  auto d = MakeDatabase(std::move(def), path, text);
  if (int st = WriteNewFile(*d, making, why)) return st;
  Database* added = d.get();
  Register(std::move(d));
  const auto list = [why](const Database& listed) {
    const int st = ListInTablespace(listed);
    if (st != kOk)
      *why = "database " + listed.def.name + " cannot be listed in SYSDB: status " + std::to_string(st) +
             (tFileFailed[0] ? std::string(": ") + tFileFailed : "");
    return st;
  };
  if (AsciiUpper(added->def.name) == "SYSDB") {
    for (auto& [number, each] : S().dbs)
      if (int st = list(*each)) return st;
    return kOk;
  }
  return list(*added);
}

// In a fork's child: lets the parent's state go without a write, so that the child may open the
// server afresh. SQLite's handles are closed without the checkpoint a file's last close makes;
// those under the parent's transaction are left open, never rolled back from here (that would
// write into the index the parent's transaction uses), and the server is not opened again.
void LetParentsStateGo() {
  Server& s = S();
  const auto let = [&s](Connection& c) {
    for (auto it = c.dbs.begin(); it != c.dbs.end();) {
      if (it->second->inTxn) {
        (void)it->second.release();
        s.parentsTransactionKept = true;
        it = c.dbs.erase(it);
        continue;
      }
      sqlite3_db_config(it->second->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      ++it;
    }
    c.txn = false;
  };
  for (auto& c : s.conns)
    if (c) let(*c);
  let(s.internal);
  s.txnHandle = 0;
  s.inherited = false;
  s.anyFault = !s.faults.empty();
}

// Before the server's handles close. The last handle on a file closes with a checkpoint of its
// log into the file and removes the log by its name: not for a file that is no longer the
// server's. A file removed or replaced leaves its name's log alone (it may be another file's), and
// one written over in place never takes in the log of the file it replaced; the log stays for the
// next opening to bind (BindLog). A station gone back under the process keeps every log.
void KeepLogsOfFilesNotTheServers() {
  std::map<int, std::vector<sqlite3*>> handles;
  const auto add = [&handles](Connection& c) {
    for (auto& [number, dc] : c.dbs)
      if (dc && dc->db) handles[number].push_back(dc->db);
  };
  for (auto& c : S().conns)
    if (c) add(*c);
  add(S().internal);
  for (auto& [number, dbs] : handles) {
    if (!S().wentBack && NotAtItsName(dbs.front()).empty() && WrittenOver(dbs.front()).empty()) continue;
    for (sqlite3* db : dbs) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
}

}  // namespace detail

using namespace detail;

// --- host API ---

// Tells the put-back note the folder's commit lock file holds (WentBackUnder), once, and lets it go:
// only with clear (the commit lock held, no other process on the databases), so that it is told at
// the first opening after every workstation that may have seen the station go back has ended.
void TellWentBack(bool clear) {
  Server& s = S();
  if (s.noteAtOpen == 0 || !clear) return;
  char text[kWentBackNoteBytes] = {};
  if (pread(s.commitFd, text, sizeof text - 1, kWentBackText) < 0) text[0] = '\0';
  Tell("the station's files went back to an earlier moment under running workstations (found at " +
       MomentText(static_cast<int64_t>(s.noteAtOpen)) + ": " + std::string(text) +
       "): from then on those workstations refused their reads and saves and wrote nothing more into the station's "
       "files; the station opens as its files stand now, and a log that was not its database's (the saves made "
       "after the moment that was put back) is set aside, as told beside this, and not in the station");
  const char zeros[kWentBackTextBytes + 8] = {};
  WriteWithin(s.commitFd, zeros, sizeof zeros, kWentBackAt);
}

int OpenServer(const std::string& dataFolder, std::string* error) {
  ServerCall call;
  CloseServer();
  S().openNotice.clear();
  // The folders this opening makes go again when it fails, while they hold nothing, and so do
  // the databases' side files its handles made (those standing before it kept).
  const std::vector<std::string> made = MissingFolders(dataFolder);
  std::string folder;
  std::set<std::string> sideFiles;
  std::vector<std::unique_ptr<Database>> found;
  std::vector<FileHandle> files;  // each file's one handle for the opening
  std::vector<size_t> alone;  // the files no other process has open
  auto fail = [&](int st, const std::string& why) {
    files.clear();
    CloseServer();
    if (!folder.empty()) RemoveMadeSideFiles(folder, sideFiles);
    RemoveMadeFolders(made);
    if (error) *error = WithWhatToDo(why);
    return st;
  };
  if (S().parentsTransactionKept)
    return fail(kWriteError, "this process was forked while the server held a transaction: it opens the server no more");
  BoundRetries(busyWaitMs.load(std::memory_order_relaxed));
  if (std::string why = MakeDataFolder(dataFolder); !why.empty()) return fail(kWriteError, why);
  std::error_code ec;
  // The folder by its real path from here on: a folder the process changes into later changes
  // nothing of what the server opens.
  const std::string real = std::filesystem::canonical(dataFolder, ec).string();
  if (ec) return fail(kWriteError, "the folder " + dataFolder + " cannot be reached: " + ec::SystemReason(ec.value()));
  // SQLite opens a database only up to a length of its path: a longer folder is refused here,
  // before anything is written there.
  if (real.size() > ec::kLongestStationFolder)
    return fail(kWriteError, "the folder " + real + " is " + std::to_string(real.size()) +
                                 " bytes long: a station's folder may be at most " +
                                 std::to_string(ec::kLongestStationFolder) +
                                 " bytes long (its real path); move the station to a folder with a shorter path");
  // A workstation that may not write the station makes nothing there: what it made would be its
  // own, shutting out those who may.
  RemoveStrandedSideFiles(real);
  if (std::string why = NotWritable(real, {kCommitLockName, kLocksName}); !why.empty()) return fail(kWriteError, why);
  folder = real;
  sideFiles = SideFiles(folder);
  if (std::string why = CannotHold(folder); !why.empty()) return fail(kWriteError, why);
  std::string refused;
  if (!OpenCommitLock(folder, &refused)) return fail(kWriteError, refused);
  // A put-back note standing as the server opens is told (TellWentBack).
  if (pread(S().commitFd, &S().noteAtOpen, sizeof S().noteAtOpen, kWentBackAt) != sizeof S().noteAtOpen)
    S().noteAtOpen = 0;
  // The record locks' file, made by the first lock, is checked here, where what stands there
  // can be named.
  if (const int fd = OpenOwnFile(folder + "/" + kLocksName, O_RDONLY, &refused); fd >= 0) close(fd);
  else if (errno != ENOENT) return fail(kWriteError, refused);
  CommitLock lock;
  // Held past the busy timeout, the commit lock is a live workstation's, inside a save (under way,
  // or its program stopped there, holding the station's one write lock as SQLite gives it): the
  // station opens without it where nothing needs writing first. What the lock guards is then
  // owed: that workstation's commit is its own to end, and one an ended process left part-way is
  // settled by the next call that finds it (WaitForSettling).
  const bool owed = !lock.held();
  auto busy = [&] {
    return fail(kTxnOpenFailed,
                "another workstation holds the databases in a save (its program may be stopped or hung in it: a "
                "debugger, Ctrl-Z, a paused machine), and the station needs them to open; let that program go on, "
                "or end it, then start again");
  };
  struct stat whole {};
  if (owed && (fstat(S().commitFd, &whole) != 0 || whole.st_size != kCommitFileSize ||
               std::filesystem::exists(folder + "/" + kUpdateList, ec) || !ListJournals(folder, true).empty()))
    return busy();
  if (!owed && !MakeCommitFileWhole())
    return fail(kWriteError, std::string(kCommitLockName) + " cannot be written: " + ec::SystemReason(errno));
  refused.clear();
  if (!owed && !FinishUpdate(folder, &refused))
    return fail(kWriteError, refused.empty() ? "the update of the databases to today's definitions cannot be finished" : refused);
  // Every file is read before any is written: a folder that is refused is left as it is.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != kFileSuffix || !entry.is_regular_file()) continue;
    std::unique_ptr<Database> d;
    std::string why, told;
    if (!BindLog(entry.path().string(), &told, &why)) return fail(kWriteError, why);
    // A file no other process has open is the station's as it stands (once nothing refuses it).
    if (!OpenElsewhere(entry.path().string())) {
      if (told.empty()) told = LostLogOf(entry.path().string());
      alone.push_back(files.size());
    }
    if (!told.empty()) Tell(told);
    files.emplace_back(nullptr, sqlite3_close_v2);
    if (int st = LoadDatabaseFile(entry.path().string(), d, files.back(), &why))
      return fail(st, "database file " + entry.path().filename().string() + ": " + why);
    found.push_back(std::move(d));
  }
  if (ec) return fail(kReadError, "the folder " + folder + " cannot be read: " + ec::SystemReason(ec.value()));
  if (std::string why = ForeignMaking(found, files); !why.empty()) return fail(kBadDb, why);
  for (const size_t i : alone) AdoptMade(found[i]->path, files[i].get());
  OpenHandles open;
  for (size_t i = 0; i < found.size(); ++i) {
    std::string why;
    if (int st = PrepareFile(files[i].get(), &why))
      return st == kTxnOpenFailed ? fail(st, "database file " + FileName(*found[i]) + ": " + why)
             : owed && (sqlite3_errcode(files[i].get()) & 0xFF) == SQLITE_BUSY
                 ? busy()
                 : fail(st, "database file " + FileName(*found[i]) + " cannot be written: " + why);
    open[found[i]->def.number] = files[i].get();
  }
  S().folder = folder;
  for (auto& d : found) Register(std::move(d));
  int st = kOk;
  std::string missing;
  for (const std::string& journal : ListJournals(folder, true))
    if (st == kOk) st = SettleJournal(journal, &missing);
  if (st == kOk && !owed) st = SettleUndoRecords(open, &missing);
  if (st != kOk && !missing.empty()) return fail(st, MissingText(missing));
  if (st != kOk) return fail(st, "an interrupted commit over several databases cannot be settled");
  TellWentBack(!owed && alone.size() == found.size());
  lock.MarkSettled();
  S().open = true;
  return kOk;
}

void CloseServer() {
  ServerCall call;
  const bool inherited = S().inherited;
  EndFolds(inherited);
  if (inherited) LetParentsStateGo();
  EndAllScans();
  Server& s = S();
  ++s.layout;
  if (!inherited) KeepLogsOfFilesNotTheServers();
  ForgetFiles();
  // Everything held for the station goes, the containers' own blocks too.
  std::vector<std::unique_ptr<Connection>>().swap(s.conns);
  std::destroy_at(&s.internal);
  std::construct_at(&s.internal);
  s.dbs.clear();
  s.counters.clear();
  s.txnHandle = 0;
  s.wholeUndo.clear();
  s.namedIn.clear();
  s.namedAt = 0;
  {
    std::lock_guard lock(s.notesMu);
    std::vector<std::string>().swap(s.notes);
  }
  s.longestGateWaitUs = s.longestFoldUs = s.gateWaitUs = 0;
  s.gateWaits = 0;
  s.threadlessNoted = false;
  for (auto& episode : s.waitedAt) episode = {};
  s.handedOut.clear();
  s.lastHanded = nullptr;
  std::string().swap(s.folder);
  CloseCommitLock();
  s.open = false;
}

bool IsOpen() {
  ServerCall call;
  return Usable();
}

std::string DataFolder() {
  ServerCall call;
  return Usable() ? S().folder : std::string();
}

int CreateDatabases(const std::vector<std::string>& schemaTexts, std::string* error, const std::string& making) {
  ServerCall call;
  std::vector<SchemaDatabase> defs;
  for (const std::string& text : schemaTexts) {
    try {
      defs.push_back(ParseSchema(text));
    } catch (const SchemaError& e) {
      if (error) *error = e.what();
      return kBadQuery;
    }
  }
  if (!Usable()) return kDbClosed;
  EndAllScans();
  // Every difference is weighed before any file is written.
  std::vector<FileUpdate> updates;
  std::vector<size_t> fresh;
  for (size_t i = 0; i < defs.size(); ++i) {
    SchemaDatabase& def = defs[i];
    Database* existing = FindDatabase(def.number);
    if (!existing) existing = FindDatabase(def.name);
    if (!existing) {
      fresh.push_back(i);
      continue;
    }
    if (existing->block == BuildDescriptionBlock(def) && CountersKept(existing->def, def)) continue;
    std::string why;
    if (existing->def.number != def.number || AsciiUpper(existing->def.name) != AsciiUpper(def.name))
      why = "its number or name differs";
    FileUpdate u;
    u.d = existing;
    u.next = MakeDatabase(std::move(def), existing->path, schemaTexts[i]);
    if (!why.empty() || !PlanChanges(existing->def, u.next->def, &u.changes, &why)) {
      if (error) *error = "database " + existing->def.name + " exists with another definition: " + why;
      return kStructure;
    }
    updates.push_back(std::move(u));
  }
  if (!updates.empty())
    if (int st = UpdateFiles(updates, error)) return st;
  for (size_t i : fresh) {
    std::string why;
    if (int st = CreateFile(std::move(defs[i]), schemaTexts[i], making, &why)) {
      if (error) *error = why;
      return st;
    }
  }
  return kOk;
}

int CreateDatabase(const std::string& schemaText, std::string* error) { return CreateDatabases({schemaText}, error); }

namespace {

// The first column of the first row sql gives on the database file at path, read as the file
// stands (its write-ahead log aside), writing nothing and making nothing beside it; "" when the
// file cannot be read so or gives no row.
std::string ReadAsItStands(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string value;
  std::string uri = "file:";
  for (const char c : path) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
    uri += c == '%' || c == '?' || c == '#' ? std::string(escaped) : std::string(1, c);
  }
  uri += "?immutable=1";
  sqlite3_stmt* s = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(uri.c_str(), &db, flags, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
      sqlite3_column_text(s, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  return value;
}

// A number SQLite keeps in the header of db's file ("user_version"), as db sees it; -1 when it
// cannot be read.
int ReadMeta(sqlite3* db, const char* name) {
  sqlite3_stmt* s = nullptr;
  int value = -1;
  if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    value = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return value;
}

}  // namespace

std::string MakingOf(const std::string& path) { return ReadAsItStands(path, "SELECT id FROM _qdb_making"); }

bool MadeWhole(const std::string& path) {
  return ReadAsItStands(path, "PRAGMA user_version") == std::to_string(kMadeWhole);
}

int MarkMadeWhole(std::string* error, bool intoFile) {
  ServerCall call;
  if (!Usable()) {
    if (error) *error = "the database server is not open";
    return kDbClosed;
  }
  for (const auto& [number, d] : S().dbs) {
    std::string reason;
    int st = kWriteError;
    FileHandle file(OpenFile(d->path, false, &st, false, &reason), sqlite3_close_v2);
    if (file && !intoFile && ReadMeta(file.get(), "user_version") == kMadeWhole) continue;
    if (file) {
      // The mark goes into the file itself: a checkpoint of every frame of its log, synced.
      int logged = -1, copied = -1;
      st = TakeFault("MarkWhole");
      if (st != kOk) {
        reason = "fault";
      } else if (Exec(file.get(), "PRAGMA user_version = " + std::to_string(kMadeWhole)) != SQLITE_OK ||
                 (intoFile && sqlite3_wal_checkpoint_v2(file.get(), nullptr, SQLITE_CHECKPOINT_FULL, &logged,
                                                        &copied) != SQLITE_OK)) {
        st = kWriteError;
        reason = FileReason(file.get());
      } else if (logged != copied) {
        st = kWriteError;
        reason = "its log cannot be written into it while another handle reads it";
      }
    }
    if (st != kOk) {
      if (error) *error = "database " + d->def.name + " cannot be marked whole: " + reason;
      return st;
    }
  }
  return kOk;
}

bool HasDatabase(int db) {
  ServerCall call;
  return Usable() && FindDatabase(db) != nullptr;
}

bool HasDatabase(const std::string& name) {
  ServerCall call;
  return Usable() && FindDatabase(name) != nullptr;
}

int Connect() {
  ServerCall call;
  if (!Usable()) return 0;
  auto c = std::make_unique<Connection>();
  c->handle = static_cast<int>(S().conns.size()) + 1;
  S().conns.push_back(std::move(c));
  return S().conns.back()->handle;
}

int Disconnect(int handle) {
  ServerCall call;
  Connection* c = S().inherited ? nullptr : FindConnection(handle);
  if (!c) return kBadConnection;
  EndAllScans();
  if (c->txn) EndTxn(*c, false);
  S().conns[handle - 1].reset();
  return kOk;
}

int TransactionHolder() {
  ServerCall call;
  return S().inherited ? 0 : S().txnHandle;
}

void SetClock(int64_t seconds) { S().clock = seconds; }

void UseSystemClock() { S().clock = -1; }

void SetFault(const std::string& entryPoint, int status, int count, int after) {
  ServerCall call;
  std::string name = entryPoint;
  if (!name.empty() && name[0] == '_') name.erase(0, 1);
  if (auto at = name.find('@'); at != std::string::npos) name.erase(at);
  if (count <= 0) S().faults.erase(name);
  else S().faults[name] = {status, count, after};
  S().anyFault = !S().faults.empty() || S().inherited;
}

uint64_t RecordsHandedOut(int db, int recType) {
  ServerCall call;
  const auto it = S().handedOut.find({db, recType});
  return it == S().handedOut.end() ? 0 : it->second;
}

void ClearFaults() {
  ServerCall call;
  S().faults.clear();
  S().anyFault = S().inherited;
}

void SetCommitWait(bool wait) { S().countWait = wait; }

uint64_t GuardCalls() { return S().guardCalls.load(std::memory_order_relaxed); }

std::string ServerFileProblem() {
  ServerCall call;
  return S().fileProblem;
}

std::vector<std::string> TakeNotes() {
  ServerCall call;
  if (S().inherited) return {};
  std::vector<std::string> notes;
  std::lock_guard lock(S().notesMu);
  notes.swap(S().notes);
  return notes;
}

int LogGate(int db) {
  ServerCall call;
  CommitCount();
  return SignOf(db).Holds() ? 1 : 0;
}

void SetLogGateWait(int ms) { S().gateWaitMs = std::max(ms, 0); }

void SetBusyWait(int ms) {
  busyWaitMs.store(ms > 0 ? ms : detail::kBusyTimeoutMs, std::memory_order_relaxed);
  BoundRetries(busyWaitMs.load(std::memory_order_relaxed));
}

void WaitForFolds() {
  Server& s = S();
  std::unique_lock lock(s.foldMu);
  s.foldEnded.wait(lock, [&s] { return s.foldsAway == 0; });
}

int64_t LongestGateWaitUs() { return S().longestGateWaitUs.load(); }

int64_t LongestFoldUs() { return S().longestFoldUs.load(); }

int GateWaits() { return S().gateWaits.load(); }

int64_t GateWaitUs() { return S().gateWaitUs.load(); }


std::string OpenNotice() {
  ServerCall call;
  return S().openNotice;
}

}  // namespace qordb

// --- entry points ---

using namespace qordb;

extern "C" {

void QdbFreePtr(void* block) {
  if (!block) return;
  Server& s = S();
  // A block handed out before this call was counted before it was handed out.
  if (s.mappedCount.load(std::memory_order_relaxed) == 0) return std::free(block);
  ServerCall call;
  if (auto it = s.mapped.find(block); it != s.mapped.end()) {
    munmap(block, it->second);
    s.mapped.erase(it);
    s.mappedCount.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  std::free(block);
}

int QdbFindRecNext(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("FindRecNext");
  return HandedOut(db, recType, Find(h, db, recType, size, buf, 1));
}

int QdbFindRecPrev(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("FindRecPrev");
  return HandedOut(db, recType, Find(h, db, recType, size, buf, -1));
}

int QdbFindRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("FindRec");
  return HandedOut(db, recType, Find(h, db, recType, size, buf, 0));
}

int QdbReadCurrentRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("ReadCurrentRec");
  return HandedOut(db, recType, Move(h, db, recType, size, buf, Op::ById));
}

int QdbFirstRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("FirstRec");
  return HandedOut(db, recType, Move(h, db, recType, size, buf, Op::First));
}

int QdbPrevRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("PrevRec");
  return HandedOut(db, recType, Move(h, db, recType, size, buf, Op::Prev));
}

int QdbNextRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("NextRec");
  return HandedOut(db, recType, Move(h, db, recType, size, buf, Op::Next));
}

int QdbLastRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("LastRec");
  return HandedOut(db, recType, Move(h, db, recType, size, buf, Op::Last));
}

int QdbOpenDbExA(QdbHandle h, int db, const char* name, char /*mode*/) {
  QDB_ENTRY("OpenDbExA");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = FindDatabase(db);
  if (!d) return kBadDb;
  if (!name || AsciiUpper(name) != AsciiUpper(d->def.name)) return kNoSuchDbName;
  return c->opened.insert(db).second ? kOk : kAlreadyOpen;
}

int QdbGetDbDescription(QdbHandle h, int db, void** block, int* len) {
  QDB_ENTRY("GetDbDescription");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = FindDatabase(db);
  if (!d) return kBadDb;
  if (!block || !len) return kBadPointer;
  if (!c->opened.count(db)) return kDbClosed;
  void* out = Allocate(d->block.size());
  if (!out) return kNoMemory;
  std::memcpy(out, d->block.data(), d->block.size());
  *block = out;
  *len = static_cast<int>(d->block.size());
  return kOk;
}

}  // extern "C"

namespace {

// BeginTransaction's work; without wait nothing another process holds is waited for.
int BeginTxn(QdbHandle h, int lockLen, const void* locks, bool wait) {
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  if (c->txn) return kTxnActive;
  if (lockLen < 0 || lockLen % 9 != 0 || (lockLen > 0 && !locks)) return kListError;
  if (BlockedByOther(*c)) return kTxnOpenFailed;
  // Under every database's write lock no commit over several can begin; one that stands
  // part-way is waited for without holding them, so that its undo can take them.
  // A fold in the way of one file is waited for at its gate holding none of them either, nor the
  // server, once for each file (each wait ends by its gate's deadline), and the time at gates does
  // not count against the busy timeout: no begin is refused for a fold.
  const auto since = Clock::now();
  auto until = since + (wait ? BusyTimeout() : std::chrono::milliseconds(0));
  std::set<int> passed;  // the files whose gates the begin waited at
  // Waits at a file's gate holding nothing; false: the begin is refused.
  const auto waitAtGate = [&](int number) {
    EndTxn(*c, false);
    const auto atGate = Clock::now();
    // The server let go meanwhile: closed, or a transaction begun by another connection, the
    // begin is refused as it would have been before the wait.
    if (!WaitAtGate(number, S().txnHandle == 0) || BlockedByOther(*c)) return false;
    passed.insert(number);
    until += Clock::now() - atGate;
    return true;
  };
  for (;;) {
    if (Unsettled()) return UnsettledStatus(kTxnOpenFailed);
    bool waited = false;
    for (auto& [number, d] : S().dbs) {
      DbConn* dc = GetDbConn(*c, *d);
      bool gate = false;
      if (dc && BeginOn(*dc, wait, &gate, passed.count(number) ? Gate::kPassed : Gate::kLater)) continue;
      const bool busy = dc && (sqlite3_errcode(dc->db) & 0xFF) == SQLITE_BUSY;
      if (!gate) {
        EndTxn(*c, false);
        return busy && wait ? GaveUpOnSave(kTxnOpenFailed, since, false) : kTxnOpenFailed;
      }
      if (!waitAtGate(dc->number)) return kTxnOpenFailed;
      waited = true;
      break;
    }
    if (waited) continue;
    // Every file's write lock held: the count and every gate with it, read once.
    const bool partWay = PartWayNow();
    if (wait && CountWait()) {
      const auto shut = std::find_if(c->dbs.begin(), c->dbs.end(),
                                     [&](const auto& each) { return !passed.count(each.first) && GateShut(*each.second); });
      if (shut != c->dbs.end()) {
        if (!waitAtGate(shut->first)) return kTxnOpenFailed;
        continue;
      }
    }
    if (!partWay) break;
    EndTxn(*c, false);
    if (Clock::now() >= until) return wait ? GaveUpOnPartWay(kTxnOpenFailed, since) : kTxnOpenFailed;
  }
  c->txn = true;
  S().txnHandle = c->handle;
  return kOk;
}

}  // namespace

extern "C" {

int QdbBeginTransaction(QdbHandle h, const char* /*name*/, int lockLen, const void* locks) {
  QDB_ENTRY("BeginTransaction");
  return BeginTxn(h, lockLen, locks, true);
}

int QdbBeginTransactionNow(QdbHandle h, const char* /*name*/, int lockLen, const void* locks) {
  QDB_ENTRY("BeginTransactionNow");
  if (int fault = TakeFault("BeginTransaction")) return fault;
  return BeginTxn(h, lockLen, locks, false);
}

int QdbAddToTransaction(QdbHandle h, int lockLen, void** locks) {
  QDB_ENTRY("AddToTransaction");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  if (!c->txn) return kNotInitialised;
  if (lockLen < 0 || lockLen % 9 != 0 || (lockLen > 0 && (!locks || !*locks))) return kListError;
  return kOk;
}

int QdbEndTransaction(QdbHandle h, int commit) {
  ServerCall call_;
  if (S().inherited) return kBadConnection;
  tGaveUp[0] = tFileFailed[0] = '\0';
  // A fault here fails the end as a failed commit does: the transaction ends rolled back.
  const int fault = TakeFault("EndTransaction");
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return fault ? fault : kBadConnection;
  if (!c->txn) return fault ? fault : kNotInitialised;
  if (fault) {
    EndTxn(*c, false);
    return fault;
  }
  return EndTxn(*c, commit != 0);
}

int QdbNewBlob(QdbHandle h, int* number, int len, const void* data) {
  QDB_ENTRY("NewBlob");
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = Sysdb();
  if (!d) return kNoSuchDbName;
  if (!number || (len > 0 && !data)) return kBadPointer;
  if (len < 0) return kBadSize;
  if (BlockedByOther(*c)) return kSaveFailed;
  if (Unsettled()) return UnsettledStatus(kSaveFailed);
  DbConn* dc = GetDbConn(*c, *d);
  if (!dc) return kWriteError;
  sqlite3_stmt* s = Stmt(*dc, *d, -1, Op::NewLob);
  if (!s) return kBadQuery;
  int64_t id = 0;
  const int st = Writing(*dc, [&] {
    sqlite3_bind_blob(s, 1, len > 0 ? data : "", len, SQLITE_STATIC);
    const int written = RunWrite(s);
    id = sqlite3_last_insert_rowid(dc->db);
    return written;
  });
  if (st == kOk) *number = static_cast<int>(id);
  return st;
}

int QdbDelBlob(QdbHandle h, int number) {
  QDB_ENTRY("DelBlob");
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = Sysdb();
  if (!d) return kNoSuchDbName;
  if (BlockedByOther(*c)) return kSaveFailed;
  if (Unsettled()) return UnsettledStatus(kSaveFailed);
  DbConn* dc = GetDbConn(*c, *d);
  if (!dc) return kWriteError;
  sqlite3_stmt* s = Stmt(*dc, *d, -1, Op::DelLob);
  if (!s) return kBadQuery;
  return Writing(*dc, [&] {
    sqlite3_bind_int64(s, 1, number);
    const int st = RunWrite(s);
    if (st != kOk) return st;
    return static_cast<int>(sqlite3_changes(dc->db) > 0 ? kOk : kNotFound);
  });
}

int QdbDefineKey(QdbHandle h, int db, int recType, int keyField) {
  QDB_ENTRY("DefineKey");
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  const int keyPos = KeyPos(t, keyField);
  if (keyPos == -2) return kBadKey;
  t.ts->keyPos = keyPos;
  return kOk;
}

int QdbFindRecByKey(QdbHandle h, int db, int recType, int keyField, int size, void** buf, int* keyDefined) {
  if (keyDefined) *keyDefined = 0;
  // The fault hook answers for this entry point, then as for the two calls it stands for.
  QDB_ENTRY("FindRecByKey");
  if (S().anyFault.load(std::memory_order_relaxed))
    if (int fault = TakeFault("DefineKey")) return fault;
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  const int keyPos = KeyPos(t, keyField);
  if (keyPos == -2) return kBadKey;
  t.ts->keyPos = keyPos;
  if (keyDefined) *keyDefined = 1;
  if (S().anyFault.load(std::memory_order_relaxed))
    if (int fault = TakeFault("FindRec")) return fault;
  return HandedOut(db, recType, FindAt(t, size, buf, 0));
}

int QdbNewRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("NewRec");
  Target t;
  if (int st = WriteTarget(h, db, recType, size, buf, t)) return st;
  int64_t id = 0;
  const int st = Writing(*t.dc, [&] { return InsertRecord(t, *buf, &id); });
  if (st == kOk) SetPosition(t, id, *buf);
  return st;
}

int QdbModRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("ModRec");
  Target t;
  if (int st = WriteTarget(h, db, recType, size, buf, t)) return st;
  // The position's record, when its key still addresses it, is written without a lookup; it
  // is looked up only when it has gone.
  int64_t id = t.ts->posId;
  const int st = Writing(*t.dc, [&] {
    bool updated = false;
    if (AtPosition(t, *buf))
      if (int st = UpdateRecord(t, *buf, id, &updated)) return st;
    if (!updated) {
      if (int st = AddressedRecord(t, *buf, id)) return st;
      if (int st = UpdateRecord(t, *buf, id, &updated)) return st;
      if (!updated) return static_cast<int>(kNotFound);  // the position's record has gone: nothing was written
    }
    return static_cast<int>(kOk);
  });
  if (st == kOk) SetPosition(t, id, *buf);
  return st;
}

int QdbDelRec(QdbHandle h, int db, int recType, int size, void** buf) {
  QDB_ENTRY("DelRec");
  Target t;
  if (int st = WriteTarget(h, db, recType, size, buf, t)) return st;
  return Writing(*t.dc, [&] {
    int64_t id = 0;
    if (int st = AddressedRecord(t, *buf, id)) return st;
    sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::Delete);
    if (!s) return static_cast<int>(kBadQuery);
    sqlite3_bind_int64(s, 1, id);
    return RunWrite(s);
  });
}

int QdbFindData(QdbHandle h, int* len, void** block, int expected, int number, int db, char /*type*/) {
  QDB_ENTRY("FindData");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = FindDatabase(db);
  if (!d) return kBadDb;
  if (!len || !block) return kBadPointer;
  if (expected < 0) return kBadSize;
  *block = nullptr;
  *len = 0;
  if (expected == 0) return (*block = Allocate(0)) ? kOk : kNoMemory;
  if (Unsettled()) return UnsettledStatus(kReadError);
  DbConn* dc = GetDbConn(*c, *d);
  if (!dc) return kReadError;
  dc->EndScans();
  if (int st = JoinSnapshot(*c, *dc)) return st;
  sqlite3_stmt* s = Stmt(*dc, *d, -1, Op::ReadFileBlob);
  if (!s) return kBadQuery;
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, number);
  const int rc = StepRead(*dc, s);
  if (rc == SQLITE_DONE) return kNotFound;
  if (rc != SQLITE_ROW) return ReadFailed(*dc, rc);
  const int bytes = sqlite3_column_bytes(s, 0);
  if (bytes > expected) return kBadSize;
  void* out = Allocate(bytes);
  if (!out) return kNoMemory;
  if (bytes > 0) std::memcpy(out, sqlite3_column_blob(s, 0), bytes);
  *block = out;
  *len = bytes;
  return kOk;
}

int QdbWriteData(QdbHandle h, int len, void** data, int* number, int db, char type) {
  QDB_ENTRY("WriteData");
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  Database* d = FindDatabase(db);
  if (!d) return kBadDb;
  if (!number || (len > 0 && (!data || !*data))) return kBadPointer;
  if (len < 0) return kBadSize;
  if (BlockedByOther(*c)) return kSaveFailed;
  if (Unsettled()) return UnsettledStatus(kSaveFailed);
  DbConn* dc = GetDbConn(*c, *d);
  if (!dc) return kWriteError;
  sqlite3_stmt* s = Stmt(*dc, *d, -1, Op::NewFileBlob);
  if (!s) return kBadQuery;
  int64_t id = 0;
  const int st = Writing(*dc, [&] {
    sqlite3_bind_int(s, 1, static_cast<unsigned char>(type));
    sqlite3_bind_blob(s, 2, len > 0 ? *data : "", len, SQLITE_STATIC);
    const int written = RunWrite(s);
    id = sqlite3_last_insert_rowid(dc->db);
    return written;
  });
  if (st == kOk) *number = static_cast<int>(id);
  return st;
}

int QdbLockRecord(QdbHandle h, int db, int recType, int recNo) {
  QDB_ENTRY("LockRecord");
  EndAllScans();
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  const uint64_t offset = LockOffset(db, t.recPos, recNo);
  if (t.c->locks.count(offset)) return kOk;
  const int fd = LockFile(*t.c);
  if (fd < 0) return kWriteError;
  if (SetLock(fd, offset, F_WRLCK) != 0) return errno == EAGAIN || errno == EACCES ? kExists : kWriteError;
  // Held only in the file the others lock in.
  if (!LocksFileAtName(fd)) {
    SetLock(fd, offset, F_UNLCK);
    return kWriteError;
  }
  t.c->locks.insert(offset);
  return kOk;
}

int QdbUnlockRecord(QdbHandle h, int db, int recType, int recNo) {
  QDB_ENTRY("UnlockRecord");
  EndAllScans();
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  const uint64_t offset = LockOffset(db, t.recPos, recNo);
  if (!t.c->locks.count(offset)) return kNotFound;
  SetLock(t.c->lockFd, offset, F_UNLCK);
  t.c->locks.erase(offset);
  return kOk;
}

int QdbLockHeld(QdbHandle h, int db, int recType, int recNo, int* held) {
  QDB_ENTRY("LockHeld");
  // Nothing is read, written or ended here: a read snapshot and a scan go on after it.
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  const Database* d = FindDatabase(db);
  if (!d) return kBadDb;
  const int recPos = recType - 10000;
  if (recPos < 0 || recPos >= static_cast<int>(d->def.records.size())) return kBadTable;
  if (!held) return kBadPointer;
  // A descriptor of the connection's own that holds no lock: every lock is another's to it, the
  // connection's own among them.
  if (c->probeFd < 0) {
    std::string why;
    c->probeFd = OpenServerFile(S().folder, kLocksName, 0, &why);
    if (c->probeFd < 0) return kReadError;
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(LockOffset(db, recPos, recNo));
  fl.l_len = 1;
  if (fcntl(c->probeFd, F_OFD_GETLK, &fl) != 0 || !LocksFileAtName(c->probeFd)) return kReadError;
  *held = fl.l_type != F_UNLCK ? 1 : 0;
  return kOk;
}

int QdbGetNextId(QdbHandle h, const char* name, int* value) {
  QDB_ENTRY("GetNextId");
  EndAllScans();
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  if (!name || !value) return kBadPointer;
  auto it = S().counters.find(AsciiUpper(name));
  if (it == S().counters.end()) return kNotFound;
  Database* d = FindDatabase(it->second);
  if (!d) return kNotFound;
  if (BlockedByOther(*c)) return kSaveFailed;
  if (Unsettled()) return UnsettledStatus(kSaveFailed);
  DbConn* dc = GetDbConn(*c, *d);
  if (!dc) return kWriteError;
  sqlite3_stmt* s = Stmt(*dc, *d, -1, Op::NextId);
  if (!s) return kBadQuery;
  int next = 0;
  const int st = Writing(*dc, [&] {
    StmtScope scope{s};
    sqlite3_bind_text(s, 1, it->first.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return static_cast<int>(kNotFound);
    if (rc != SQLITE_ROW) return WriteStatus(rc);
    next = sqlite3_column_int(s, 0);
    return static_cast<int>(kOk);
  });
  if (st == kOk) *value = next;
  return st;
}

int QdbReadSnapshot(QdbHandle h, int on) {
  QDB_ENTRY("ReadSnapshot");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  if (on == 2) {
    // Renewed: the views end, the snapshot stays open for the next reads.
    if (c->snapshot == 0) return kNotInitialised;
    EndViews(*c);
    return kOk;
  }
  if (on) {
    ++c->snapshot;
    return kOk;
  }
  if (c->snapshot == 0) return kNotInitialised;
  if (--c->snapshot == 0) EndViews(*c);
  return kOk;
}

int QdbGetServerTime(QdbHandle h, int32_t* t) {
  QDB_ENTRY("GetServerTime");
  if (!FindConnection(h)) return kBadConnection;
  if (!t) return kBadPointer;
  const int64_t fixed = S().clock.load();
  const int64_t now = fixed >= 0 ? fixed : static_cast<int64_t>(std::time(nullptr));
  *t = now > INT32_MAX ? INT32_MIN : static_cast<int32_t>(now);  // past the 32 bits: no time they hold
  return kOk;
}

int QdbBookmarkCreate(QdbHandle h, int db, int recType, int* number) {
  QDB_ENTRY("BookmarkCreate");
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (!number) return kBadPointer;
  Bookmark b;
  b.db = db;
  b.recPos = t.recPos;
  *number = t.c->nextBookmark++;
  t.c->bookmarks[*number] = std::move(b);
  return kOk;
}

int QdbBookmarkDrop(QdbHandle h, int number) {
  QDB_ENTRY("BookmarkDrop");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  return c->bookmarks.erase(number) ? kOk : kNotFound;
}

int QdbBookmarkOperation(QdbHandle h, int number, int op) {
  QDB_ENTRY("BookmarkOperation");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  auto it = c->bookmarks.find(number);
  if (it == c->bookmarks.end()) return kNotFound;
  Bookmark& b = it->second;
  Target t;
  if (int st = Resolve(h, b.db, 10000 + b.recPos, t)) return st;
  if (op == 0) {
    if (!t.ts->hasPos) return kNotFound;
    b.placed = true;
    b.id = t.ts->posId;
    return kOk;
  }
  if (op != 1) return kBadDirection;
  if (!b.placed) return kNotFound;
  return ReachId(t, b.id, true);
}

int QdbGetRecOrder(QdbHandle h, int db, int recType, int* order) {
  QDB_ENTRY("GetRecOrder");
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (!order) return kBadPointer;
  if (!t.ts->hasPos) return kNotFound;
  if (int st = ReachId(t, t.ts->posId, false)) return st;
  if (t.ts->posId > std::numeric_limits<int>::max()) return kBadSize;  // no int holds it
  *order = static_cast<int>(t.ts->posId);
  return kOk;
}

int QdbGetCount(QdbHandle h, int db, int recType, int* count) {
  QDB_ENTRY("GetCount");
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (!count) return kBadPointer;
  sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::Count);
  if (!s) return kBadQuery;
  StmtScope scope{s};
  const int rc = StepRead(*t.dc, s);
  if (rc != SQLITE_ROW) return ReadFailed(*t.dc, rc);
  *count = sqlite3_column_int(s, 0);
  return kOk;
}

int QdbFindList(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField) {
  QDB_ENTRY("FindList");
  return List(h, db, recType, keyField, Op::ListEq, len, keyRec ? *keyRec : nullptr, nullptr, list, false);
}

int QdbFindGreater(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField) {
  QDB_ENTRY("FindGreater");
  return List(h, db, recType, keyField, Op::ListGe, len, keyRec ? *keyRec : nullptr, nullptr, list, false);
}

int QdbFindLess(QdbHandle h, int* len, void** keyRec, void** list, int db, int recType, int keyField) {
  QDB_ENTRY("FindLess");
  return List(h, db, recType, keyField, Op::ListLe, len, keyRec ? *keyRec : nullptr, nullptr, list, false);
}

int QdbGetAllRec(QdbHandle h, int db, int recType, int* len, void** list) {
  QDB_ENTRY("GetAllRec");
  return List(h, db, recType, 1, Op::All, len, nullptr, nullptr, list, true);
}

int QdbFindBetween(QdbHandle h, int db, int recType, const void* low, const void* high, void** list, int keyField,
                   int* len) {
  QDB_ENTRY("FindBetween");
  return List(h, db, recType, keyField, Op::ListBetween, len, low, high, list, false);
}

int QdbFindListOr(QdbHandle h, int* len, void** records, void** list, int db, int recType, int keyField) {
  QDB_ENTRY("FindListOr");
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (!len || !records || !list) return kBadPointer;
  const int recLen = t.r->length;
  if (*len < 0 || (recLen > 0 && *len % recLen != 0) || (*len > 0 && !*records)) return kBadSize;
  const int keyPos = KeyPos(t, keyField);
  if (keyPos == -2) return kBadKey;
  RowBlock rows;
  if (keyPos == -1) {
    sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::All);
    if (!s) return kBadQuery;
    if (int st = CollectRows(*t.dc, s, recLen, rows)) return st;
  } else {
    std::set<std::string> keys;  // ordered bytewise: key order, each key once
    const uint8_t* in = static_cast<const uint8_t*>(*records);
    for (int at = 0; recLen > 0 && at < *len; at += recLen) keys.insert(EncodeKey(*t.r, keyPos, in + at));
    sqlite3_stmt* s = Stmt(*t.dc, *t.d, t.recPos, Op::ListEq, keyPos);
    if (!s) return kBadQuery;
    for (const std::string& key : keys) {
      BindText(s, 1, key);
      if (int st = CollectRows(*t.dc, s, recLen, rows)) return st;
    }
  }
  const int st = rows.HandOut(len, list);
  return HandedOut(db, recType, st, static_cast<uint64_t>(*len / t.r->length));
}

int QdbFindLinked(QdbHandle h, int db, int recType, int keyField, const void* keyRec, int joinField, int linkDb,
                  int linkType, int linkKey, int outField, void** list, int* len) {
  QDB_ENTRY("FindLinked");
  Connection* c = FindConnection(h);
  if (!c) return kBadConnection;
  if (!list || !len) return kBadPointer;
  *list = nullptr;
  *len = 0;
  // Both databases read at one moment: in the caller's snapshot or transaction, else in one of
  // the call's own that ends with it.
  struct CallSnapshot {
    Connection& c;
    const bool own;
    ~CallSnapshot() {
      if (own && --c.snapshot == 0) EndViews(c);
    }
  } snapshot{*c, c->snapshot == 0 && !c->txn};
  if (snapshot.own) ++c->snapshot;
  Target t, l;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (int st = Resolve(h, linkDb, linkType, l)) return st;
  const int keyPos = KeyPos(t, keyField);
  const int linkPos = KeyPos(l, linkKey);
  const int joinPos = FieldPos(t, joinField);
  const int outPos = FieldPos(l, outField);
  if (keyPos == -2 || linkPos < 0 || joinPos < 0 || outPos < 0) return kBadKey;
  const SchemaField& join = t.r->fields[joinPos];
  const SchemaField& linked = l.r->fields[linkPos];
  if (join.type != linked.type || join.length != linked.length || join.isUnsigned != linked.isUnsigned)
    return kBadKey;
  if (keyPos >= 0 && !keyRec) return kBadPointer;
  sqlite3_stmt* outer = Stmt(*t.dc, *t.d, t.recPos, keyPos >= 0 ? Op::ListEq : Op::All, keyPos);
  sqlite3_stmt* inner = Stmt(*l.dc, *l.d, l.recPos, Op::ListEq, linkPos);
  if (!outer || !inner) return kBadQuery;
  if (keyPos >= 0) BindText(outer, 1, EncodeKey(*t.r, keyPos, static_cast<const uint8_t*>(keyRec)));
  const SchemaField& out = l.r->fields[outPos];
  std::vector<uint8_t> probe(static_cast<size_t>(l.r->length), 0);  // the link's key, from the record's field
  std::vector<uint8_t> entry(8 + static_cast<size_t>(out.length));
  std::string key;
  RowBlock rows;
  StmtScope outerScope{outer};
  for (;;) {
    int64_t id = 0;
    const void* rec = nullptr;
    int st = StepRow(*t.dc, outer, t.r->length, id, rec);
    if (st == kNotFound) break;
    if (st != kOk) return st;
    std::memcpy(probe.data() + linked.offset, static_cast<const uint8_t*>(rec) + join.offset, join.length);
    EncodeKey(*l.r, linkPos, probe.data(), key);
    StmtScope innerScope{inner};  // reset before the key changes: it is bound without a copy
    sqlite3_bind_blob(inner, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    for (;;) {
      int64_t linkId = 0;
      const void* link = nullptr;
      st = StepRow(*l.dc, inner, l.r->length, linkId, link);
      if (st == kNotFound) break;
      if (st != kOk) return st;
      if (id > INT32_MAX || linkId > INT32_MAX) return kBadSize;  // no int holds the number
      const int32_t orders[2] = {static_cast<int32_t>(id), static_cast<int32_t>(linkId)};
      std::memcpy(entry.data(), orders, 8);
      std::memcpy(entry.data() + 8, static_cast<const uint8_t*>(link) + out.offset, out.length);
      if (!rows.Append(entry.data(), entry.size())) return kNoMemory;
    }
  }
  const int st = rows.HandOut(len, list);
  return HandedOut(linkDb, linkType, st, static_cast<uint64_t>(*len) / entry.size());
}

int QdbTruncateFile(QdbHandle h, int db, int recType) {
  QDB_ENTRY("TruncateFile");
  EndAllScans();
  if (FindConnection(h) && Unsettled()) return UnsettledStatus(kSaveFailed);
  Target t;
  if (int st = Resolve(h, db, recType, t)) return st;
  if (BlockedByOther(*t.c)) return kSaveFailed;
  return Writing(*t.dc, [&] { return RunWrite(Stmt(*t.dc, *t.d, t.recPos, Op::Truncate)); });
}

int QdbTakeNotes(char* text, int size) {
  ServerCall call;
  if (S().inherited) return 0;  // the parent's, told by the parent
  std::lock_guard lock(S().notesMu);
  std::vector<std::string>& notes = S().notes;
  std::string all;
  for (const std::string& line : notes) all += line + "\n";
  if (text && size > 0) {
    const bool whole = all.size() < static_cast<size_t>(size);
    const size_t length = whole ? all.size() : 0;
    std::memcpy(text, all.data(), length);
    text[length] = '\0';
    if (whole) notes.clear();
  }
  return static_cast<int>(all.size());
}

int QdbServerFileProblem(char* text, int size) {
  ServerCall call;
  std::string problem = S().inherited ? std::string() : S().fileProblem;
  if (tGaveUp[0] != '\0' && Usable()) problem += (problem.empty() ? "" : "\n") + std::string(tGaveUp);
  if (tFileFailed[0] != '\0' && Usable()) problem += (problem.empty() ? "" : "\n") + std::string(tFileFailed);
  if (text && size > 0) {
    const size_t length = std::min(problem.size(), static_cast<size_t>(size) - 1);
    std::memcpy(text, problem.data(), length);
    text[length] = '\0';
  }
  return static_cast<int>(problem.size());
}

}  // extern "C"
