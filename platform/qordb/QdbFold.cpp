#include "platform/qordb/QdbFold.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/SystemReason.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QdbWriteHook.h"

namespace qordb::fold {

using namespace detail;

namespace {

// frames of w's log (-1: as the last commit found it) in megabytes, for the folds' notes.
std::string Megabytes(LogWatch& w, int frames) {
  std::lock_guard lock(w.mu);
  if (frames < 0) frames = w.last;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(frames) * w.frameBytes / 1048576);
  return text;
}

// Whether frames of w's log are kLogGateBytes (or another size) or more.
bool LogPast(LogWatch& w, int frames, int64_t bytes) {
  std::lock_guard lock(w.mu);
  return int64_t{frames} * w.frameBytes >= bytes;
}

// Whether the commit that left w's fold due found, as it copied the log into the file (StepLog),
// reads of older states in its way: then no fold can start the log over now, and no try
// is made; *t tells the log as it found it.
bool OlderReadsInTheWay(LogWatch& w, FoldTry* t) {
  std::lock_guard lock(w.mu);
  if (w.copied < 0 || w.copied >= w.last) return false;
  *t = FoldTry{SQLITE_BUSY, w.last, w.copied};
  return true;
}

// Whether the reads a gate waited for and that outlasted it have ended, as a try that found the
// log as t says: the log started over since the gate shut, or a try copied what the gate's older
// reads kept it from. Until then no fold is tried behind a gate again (each stopped read or fold
// costs the others one wait at most).
bool EpisodeOver(const GateSign& sign, const FoldTry& t) {
  return t.frames >= 0 && (static_cast<uint32_t>(t.frames) < sign.frames || t.copied > static_cast<int>(sign.frames));
}

// Writes database number's gate's sign.
void SetGate(int number, const GateSign& sign) {
  const uint64_t word = sign.Word();
  S().guardCalls.fetch_add(2, std::memory_order_relaxed);
  // A sign not written (a file cut short stays so) only lets saves go on that the fold then waits for.
  WriteWithin(S().commitFd, &word, sizeof word, GateAt(number));
}

// Database number's gate's sign as the file holds it now.
GateSign ReadGate(int number) {
  uint64_t word = 0;
  S().guardCalls.fetch_add(1, std::memory_order_relaxed);
  if (pread(S().commitFd, &word, sizeof word, GateAt(number)) != static_cast<ssize_t>(sizeof word)) word = 0;
  return GateSign::Of(word);
}

// Whether a fold stands behind database number's gate whose sign is sign: the sign holds and a
// process holds the gate's lock (one that ended, or whose child holds nothing of it, does not).
bool FoldingBehind(int number, const GateSign& sign) {
  if (!sign.Holds()) return false;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = GateLock(number, sign.byte);
  fl.l_len = 1;
  S().guardCalls.fetch_add(1, std::memory_order_relaxed);
  return fcntl(S().commitFd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

// The longest a fold of this process keeps its gate shut, and the longest its transactions wait at
// one shutting of a gate in all (kLogGateWaitMs, or SetLogGateWait's).
int GateWaitMs() {
  const int ms = S().gateWaitMs.load(std::memory_order_relaxed);
  return ms > 0 ? ms : kLogGateWaitMs;
}

// Runs wait with the server let go where letGo, for a thread in one call of the host's (the
// server held once), so that the process's other threads and a fork go on meanwhile. Afterwards,
// the server held again: whether it stayed as it was (open, no database registered: what the call
// holds of it is still valid); the call then ends the scans and snapshots of the process again, as
// a call that may write does at its start (EndAllScans).
template <class Wait>
bool LetGoWhile(bool letGo, Wait&& wait) {
  Server& s = S();
  if (!letGo || tCallDepth != 1) {
    wait();
    return true;
  }
  const uint64_t layout = s.layout;
  s.mu.unlock();
  wait();
  s.mu.lock();
  if (s.layout != layout || !s.open) return false;
  EndAllScans();
  return true;
}

}  // namespace

bool WaitAtGate(int number, bool letGo) {
  Server& s = S();
  const GateSign sign = SignOf(number);
  if (!sign.Holds()) return true;
  const int g = GateOf(number);
  Server::GateEpisode& episode = s.waitedAt[g];
  if (episode.word != sign.Word()) episode = {sign.Word(), 0};
  const int64_t leftUs = int64_t{GateWaitMs()} * 1000 - episode.waitedUs;
  if (leftUs <= 0) return true;
  const auto since = Clock::now();
  const off_t at = GateLock(number, sign.byte);
  const auto until = std::min(Clock::time_point(std::chrono::milliseconds(sign.until)),
                              since + std::chrono::microseconds(leftUs));
  s.gateWaits.fetch_add(1, std::memory_order_relaxed);
  bool same = true;
  if (s.foldingHere[g]) {
    same = LetGoWhile(letGo, [&s, g, until] {
      std::unique_lock lock(s.foldMu);
      s.foldEnded.wait_until(lock, until, [&s, g] { return !s.foldingHere[g]; });
    });
  } else {
    // Let go, the wait keeps a descriptor of its own: the server may close its own meanwhile. A
    // server's descriptor: a fork meanwhile leaves the child none of it.
    int own = letGo ? Own(fcntl(s.commitFd, F_DUPFD_CLOEXEC, 0)) : -1;
    const int fd = own >= 0 ? own : s.commitFd;
    bool taken = false;
    same = LetGoWhile(own >= 0, [&] { taken = TakeCommitByte(F_RDLCK, until, at, fd); });
    if (taken) {
      // Nobody folds behind the gate, and no fold can shut it on this byte while the lock is held
      // here (one on the other byte has written a sign of its own).
      if (const GateSign now = ReadGate(number); same && now.Holds() && now.Word() == sign.Word())
        SetGate(number, now.Opened());
      LockCommitByte(fd, F_OFD_SETLK, F_UNLCK, at);
    }
    Shut(own);
  }
  if (same) s.gates[g] = 0;
  const int64_t waited = MicrosecondsSince(since);
  if (same && s.waitedAt[g].word == sign.Word()) s.waitedAt[g].waitedUs += waited;
  s.gateWaitUs.fetch_add(waited, std::memory_order_relaxed);
  KeepLongest(s.longestGateWaitUs, waited);
  return same;
}

bool HeldBack(const DbConn& dc) {
  if (!CountWait()) return false;
  CommitCount();
  return GateShut(dc);
}

std::shared_ptr<LogFold> FoldOf(const Database& d) {
  std::shared_ptr<LogFold>& f = S().folds[d.def.number];
  if (!f) {
    f = std::make_shared<LogFold>();
    f->number = d.def.number;
    f->path = d.path;
  }
  return f;
}

void FoldWhenDue(const DbConn& dc) {
  if (!dc.fold) return;
  {
    std::lock_guard lock(dc.fold->watch.mu);
    if (!dc.fold->watch.due && !dc.fold->watch.stepDue) return;
  }
  if (std::find(tFoldsDue, tFoldsDue + tFoldsDueCount, dc.number) == tFoldsDue + tFoldsDueCount &&
      tFoldsDueCount < kFoldsDue)
    tFoldsDue[tFoldsDueCount++] = dc.number;
}

namespace {

// One try at folding a log back (TryFold's kFold, waiting for nobody: the next save starts it over) on db,
// the fold's own handle on its file, or of copying it as far as no read needs it (kCopy): the one
// place a fold is tried, under the server's lock or in a thread of its own (FoldAside), in the
// folds' lock either way. failAsFull (the fault hook "LogFold"): the try does not run and fails
// as it does on a full disk. Where it fails for another reason than a read or a save in the way,
// *failure is the system's.
FoldTry TryFoldOf(sqlite3* db, bool failAsFull, std::string* failure, FoldKind kind = FoldKind::kFold) {
  std::lock_guard lock(S().foldMu);
  FoldTry t;
  if (failAsFull) {
    t.rc = SQLITE_FULL;
    *failure = ec::SystemReason(ENOSPC);
    return t;
  }
  (void)TakeSystemError();
  t = TryFold(db, kind);
  if (!t.folded() && !t.busy()) *failure = FileReason(db, t.rc);
  return t;
}

// The fold's own handle on f's file, kept in f while the fold is under way (a fork's child lets it
// go, EndFolds), set up so that its close never folds the log (the last handle of the server's own
// closes the file, CloseServer); null with *failure the reason when it cannot be opened.
sqlite3* OpenFoldHandle(LogFold& f, std::string* failure) {
  sqlite3* db = OpenFile(f.path, false, nullptr, false, failure);
  if (!db) return nullptr;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::lock_guard lock(S().foldMu);
  f.db = db;
  return db;
}

// What a fold of f that ended with t leaves: the note of why it was put off (when why says), the
// trigger where it goes next, the fold's handle closed.
void EndFold(LogFold& f, sqlite3* db, const FoldTry& t, const std::string& why, Clock::time_point since) {
  if (!why.empty())
    Note(std::filesystem::path(f.path).filename().string() + ": log not folded back at " + Megabytes(f.watch, t.frames) +
         " (" + why + "); tried again at the next " + std::to_string(kLogFoldStepBytes >> 20) + " MB");
  {
    std::lock_guard lock(S().foldMu);
    AfterFold(&f.watch, t);
    sqlite3_close_v2(db);
    f.db = nullptr;
  }
  const int64_t took = MicrosecondsSince(since);
  KeepLongest(S().longestFoldUs, took);
}

// The system's lock table; "" where it has none. The system hands it out a page a call, each at its
// own moment: locks that went between two calls shift the rest past the reader, so a lock held all
// along may be missing from one reading (LogReaders reads it more than once).
std::string LockTable() {
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  std::string table;
  if (fd < 0) return table;
  std::vector<char> chunk(size_t{1} << 18);
  for (ssize_t got = 0; (got = read(fd, chunk.data(), chunk.size())) > 0;) table.append(chunk.data(), got);
  close(fd);
  return table;
}

// The processes whose reads hold database path's log now, as the system's lock table shows their
// locks on its read marks, the file's own included (a read of the file alone keeps the log's frames
// from being copied into it): "process 123, process 456 (this workstation)"; "" where none is seen
// (a system without the table, a process of another pid namespace).
std::string LogReaders(const std::string& path) {
  struct stat st {};
  if (stat((path + "-shm").c_str(), &st) != 0) return "";
  std::set<long> pids;
  // A lock held all along is in at least one of a few readings, however busy the machine's table.
  constexpr int kReadings = 3;
  for (int reading = 0; reading < kReadings; ++reading) {
    const std::string table = LockTable();
    for (size_t at = 0, end = 0; at < table.size(); at = end + 1) {
      end = std::min(table.find('\n', at), table.size());
      const std::string line = table.substr(at, end - at);
      // "1: POSIX  ADVISORY  READ 1234 08:02:5678 124 124" (a waiter's line has "->" before its kind).
      char type[16], file[64], last[32];
      long pid = 0, first = 0;
      if (std::sscanf(line.c_str(), "%*d: %*s %*s %15s %ld %63s %ld %31s", type, &pid, file, &first, last) != 5)
        continue;
      const char* ino = std::strrchr(file, ':');
      const long through = std::strcmp(last, "EOF") == 0 ? LONG_MAX : std::strtol(last, nullptr, 10);
      if (std::strcmp(type, "READ") == 0 && pid > 0 && ino && std::strtoull(ino + 1, nullptr, 10) == st.st_ino &&
          first <= kReadMarksEnd && through >= kFileReadMarkAt)
        pids.insert(pid);
    }
  }
  std::string named;
  for (const long pid : pids)
    named += (named.empty() ? "process " : ", process ") + std::to_string(pid) +
             (pid == getpid() ? " (this workstation)" : "");
  return named;
}

// Each time f's log passes a further multiple of kLogBoundBytes since it last started over (only
// a read keeps a log from starting over that long), notes it once, naming the processes whose
// reads hold it. Under the server's lock.
void NoteBoundPassed(LogFold& f) {
  int64_t bytes = 0;
  {
    std::lock_guard lock(f.watch.mu);
    bytes = int64_t{f.watch.last} * f.watch.frameBytes;
  }
  const int multiple = static_cast<int>(bytes / kLogBoundBytes);
  if (std::exchange(f.boundNoted, multiple) >= multiple) return;
  const std::string readers = LogReaders(f.path);
  Note(std::filesystem::path(f.path).filename().string() + ": log past its bound of " +
       std::to_string(kLogBoundBytes >> 20) + " MB at " + Megabytes(f.watch, -1) + ": " +
       (readers.empty() ? std::string("no read of it is seen") : "a read of " + readers + " holds it") +
       "; it folds back once the reads of older states have ended (noted at each " +
       std::to_string(kLogBoundBytes >> 20) + " MB)");
}

// why, where this process has not yet noted that the fold behind the gate sign shows was outlasted.
std::string OnceFor(LogFold& f, const GateSign& sign, const std::string& why) {
  return f.noted.exchange(sign.Word()) == sign.Word() ? std::string() : why;
}

// The longest a fold aside waits between two tries, before its gate shuts and behind it.
constexpr auto kFoldPause = std::chrono::microseconds(4000);
constexpr auto kCopyPause = std::chrono::microseconds(1000);
// How long a fold aside waits, its gate open, for a moment nobody reads the log (kOpenFor), and
// at most, where none came, for a moment every frame is in the file (kBeforeGate).
constexpr auto kOpenFor = std::chrono::milliseconds(250);
constexpr auto kBeforeGate = std::chrono::milliseconds(1000);

// The fault hook's holds of a fold made aside (0: none): before its first try ("AsideHold"), as
// its gate shuts ("FoldHold"), inside its first copy behind the gate ("FoldCopyHold"), and behind
// the gate once it has folded the log, before the gate opens ("FoldedHold"), and inside its look
// for reads of the log behind the gate, every frame in the file ("FoldLookHold").
struct FoldHolds {
  int aside = 0, gate = 0, copy = 0, folded = 0, look = 0;
};

constexpr char kOutlasted[] =
    "reads of an older state outlasted its gate: nobody waits at the gate, and the log may pass its bound until they "
    "end";

// Before its gate shuts, a fold of db's log (w's) copies the frames into the file as the reads of
// older states end (kCopy: no save is held back) and tries the fold at each moment every frame is
// in the file: reads begun from then on read the file itself, so that it folds once the reads
// begun before have ended, if no save came meanwhile. After kOpenFor, the gate is to shut (busy)
// at the next such moment, so that only the reads begun before it are left to wait for behind
// it; at kBeforeGate, or once the log has grown by half of kLogFoldStepBytes, whatever the moment.
// Folded (nothing left to do) once a try finds the log shorter than from, the frames the fold was
// due at: it started over meanwhile, by another workstation's fold. Ends at its next try when the
// server closes.
FoldTry BeforeGate(sqlite3* db, LogWatch& w, int from, std::string* failure) {
  const auto start = Clock::now();
  int grownBy = -1;
  FoldTry known{SQLITE_BUSY};  // the log as the last try that could tell found it
  for (;;) {
    FoldTry t = TryFoldOf(db, false, failure, FoldKind::kCopy);
    if (t.rc != SQLITE_OK && !t.busy()) return t;
    const auto now = Clock::now();
    const bool moment = t.allCopied();
    if (moment && !(t = TryFoldOf(db, false, failure)).busy()) return t;
    // Started over since the fold was due (another workstation folded it): nothing left to fold.
    if (t.frames >= 0 && t.frames < from) return FoldTry{SQLITE_OK, t.frames, t.copied};
    // Busy as another copies the log, a try does not tell its frames (-1).
    if (t.frames >= 0) known = FoldTry{SQLITE_BUSY, t.frames, t.copied};
    if (moment && now - start >= kOpenFor) return known;
    if (grownBy < 0 && t.frames >= 0) grownBy = t.frames + static_cast<int>(kLogFoldStepBytes / 2 / w.frameBytes);
    if (S().foldsStop || now - start >= kBeforeGate || (grownBy >= 0 && t.frames >= grownBy)) return known;
    std::this_thread::sleep_for(kCopyPause);
  }
}

// Behind database number's gate, whose lock byte the fold holds (byte): shuts it until its deadline
// (GateWaitMs from now), so that new transactions wait, this process's own too (WaitAtGate), and
// tries the fold again until the reads of older states have ended and every frame
// is in the file (new reads then read the file itself and leave the log alone), then until the
// reads of the log have ended, at most until the deadline (kFold: the next save starts the log
// over). Then opens the gate; a fold that
// outlasted it leaves its sign past the deadline (EpisodeOver) and says why it was put off; a
// sign another fold wrote meanwhile (it took the gate over, this one stopped past its deadline)
// stands. Ends at its next try when the server closes.
FoldTry BehindGate(LogFold& f, sqlite3* db, FoldTry t, const FoldHolds& holds, std::string* why, int byte) {
  Server& s = S();
  const int number = f.number, g = GateOf(number);
  const GateSign sign{true, static_cast<uint32_t>(std::max(t.frames, 0)), NowMs() + GateWaitMs(), byte};
  s.foldingHere[g] = true;
  SetGate(number, sign);
  if (holds.gate) HoldFoldAtFault(holds.gate);
  if (const int copy = holds.copy) HoldInsideNextCopy([copy] { HoldFoldAtFault(copy); });
  if (const int look = holds.look) HoldInsideNextLook([look] { HoldFoldAtFault(look); });
  std::string failure;
  for (auto pause = std::chrono::microseconds(250); !s.foldsStop; pause = std::min(pause * 2, kFoldPause)) {
    t = TryFoldOf(db, false, &failure, FoldKind::kFold);
    if (t.folded() && holds.folded) HoldFoldAtFault(holds.folded);
    if (t.folded() || !t.busy()) break;
    if (NowMs() >= sign.until) {
      // Past the deadline since that try (the process may have been stopped in between): one try
      // more tells how the log stands now. Those waiting at the gate wait no longer for it.
      t = TryFoldOf(db, false, &failure, FoldKind::kFold);
      break;
    }
    std::this_thread::sleep_for(pause);
  }
  HoldInsideNextCopy(nullptr);
  HoldInsideNextLook(nullptr);
  // Not folded for reads still in the way, the gate opens with its episode kept: no fold shuts it
  // again for the same reads (EpisodeOver), whichever process's, and on every clock.
  const bool outlasted = !t.folded() && t.busy() && !s.foldsStop;
  if (ReadGate(number).Word() == sign.Word())
    SetGate(number, !t.folded() && t.busy() ? sign.Opened() : GateSign{false, 0, 0, byte});
  SetCommitByte(F_UNLCK, GateLock(number, byte));
  {
    std::lock_guard lock(s.foldMu);
    s.foldingHere[g] = false;
  }
  s.foldEnded.notify_all();
  // Every frame is in the file and nobody reads the log: the next save starts it over (and cuts
  // its file back to kLogFoldBytes).
  if (t.folded()) t = FoldTry{SQLITE_OK, 0, 0};
  if (outlasted) *why = OnceFor(f, sign.Opened(), kOutlasted);  // as the sign left stands
  else if (!t.folded() && !t.busy()) *why = "the fold failed: " + failure;
  return t;
}

// Counts f's fold under way away from its call's steps (FoldAway ends it), or ends that count.
void AwayStarts(LogFold& f) {
  f.underWay = true;
  std::lock_guard lock(S().foldMu);
  ++S().foldsAway;
}
void AwayEnds(LogFold& f) {
  f.underWay = false;
  {
    std::lock_guard lock(S().foldMu);
    --S().foldsAway;
  }
  S().foldEnded.notify_all();
}

// A fold aside (FoldAside) from its start to its end, without the server's lock: only db, f, the
// commit lock file and the server's atomic counts are touched. Behind the gate once the moment
// before it (BeforeGate) has not folded the log: unless another workstation folds it behind its
// gate now, or reads older than a gate that was outlasted have not ended yet. Behind the byte the
// sign names, or, where a fold stopped past its deadline holds that one, behind the other.
void FoldAway(const std::shared_ptr<LogFold>& f, sqlite3* db, FoldTry t, Clock::time_point since,
              const FoldHolds& holds) {
  Server& s = S();
  const int number = f->number;
  std::string failure, why;
  if (holds.aside) HoldFoldAtFault(holds.aside);
  if (!s.foldsStop) t = BeforeGate(db, f->watch, t.frames, &failure);
  if (t.busy() && !s.foldsStop) {
    const GateSign sign = ReadGate(number);
    if (FoldingBehind(number, sign)) {
      // Another workstation folds it behind its gate now.
    } else if (sign.shut && !EpisodeOver(sign, t)) {
      why = OnceFor(*f, sign, kOutlasted);
    } else if (int byte = sign.byte; !SetCommitByte(F_WRLCK, GateLock(number, byte)) &&
                                       !(sign.Overdue() && SetCommitByte(F_WRLCK, GateLock(number, byte ^= 1)))) {
      // Both bytes held past the deadline: two folds stopped there. Else a save passes the gate just now.
      if (sign.Outlasted())
        why = OnceFor(*f, sign,
                      "other workstations' folds hold its gate past its deadline (stopped there): nobody waits at "
                      "the gate, and the log may pass its bound until one of them goes on");
    } else {
      t = BehindGate(*f, db, t, holds, &why, byte);
    }
  } else if (!t.folded() && !t.busy()) {
    why = "the fold failed: " + failure;
  }
  EndFold(*f, db, t, why, since);
  AwayEnds(*f);
}

// What a fold made aside starts from (FoldAside, RunAside).
struct Aside {
  std::shared_ptr<LogFold> f;
  sqlite3* db;
  FoldTry t;
  Clock::time_point since;
  FoldHolds holds;
};

void* RunAside(void* arg) {
  const std::unique_ptr<Aside> a(static_cast<Aside*>(arg));
  FoldAway(a->f, a->db, a->t, a->since, a->holds);
  return nullptr;
}

// Waits for the end of the thread of f's last fold made aside, if it has one (its fold has
// ended, or ends at its next try as the server closes).
void JoinAside(LogFold& f) {
  if (std::exchange(f.asideJoinable, false)) pthread_join(f.aside, nullptr);
}

// A fold of database number's log that older reads keep from starting it over, past
// kLogGateBytes: made aside, in a thread of its own with every signal blocked, so that the
// commit's call returns at once and the process's other threads and a fork go on (FoldAway).
// Without a thread to be had (a thread limit, a sandbox that forbids them; the fault hook
// "ThreadCreate"), no call makes it while the log is short of kLogBoundBytes by more than
// kLogFoldStepBytes: it stays due and is tried again at the file's next commit; past that, the
// commit's call makes it itself, the server let go meanwhile (held), so that no save can carry
// the log past its bound first. Either is noted once.
void FoldAside(const std::shared_ptr<LogFold>& f, sqlite3* db, FoldTry t, Clock::time_point since, Held& held) {
  Server& s = S();
  JoinAside(*f);
  int refused = TakeFault("ThreadCreate") ? EAGAIN : 0;
  const bool inCall = LogPast(f->watch, t.frames, kLogBoundBytes - kLogFoldStepBytes);
  std::unique_ptr<Aside> aside;
  if (!refused || inCall) {
    aside.reset(new Aside{f, db, t, since,
                          {TakeFault("AsideHold"), TakeFault("FoldHold"), TakeFault("FoldCopyHold"),
                           TakeFault("FoldedHold"), TakeFault("FoldLookHold")}});
    AwayStarts(*f);
  }
  if (!refused) {
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    refused = pthread_create(&f->aside, nullptr, RunAside, aside.get());
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    f->asideJoinable = refused == 0;
    if (f->asideJoinable) {
      (void)aside.release();  // the thread's now
      return;
    }
  }
  if (!s.threadlessNoted.exchange(true))
    Note(std::filesystem::path(f->path).filename().string() + ": log not folded back at " +
         Megabytes(f->watch, t.frames) + " (no thread can be started for its fold: " + ec::SystemReason(refused) +
         "); tried again at the next commit of each database, and made in the call whose commit leaves a log within " +
         std::to_string(kLogFoldStepBytes >> 20) + " MB of its bound (noted once)");
  if (inCall) {
    held.unlock();
    RunAside(aside.release());
    held.lock();
    return;
  }
  if (aside) AwayEnds(*f);
  std::lock_guard lock(s.foldMu);
  sqlite3_close_v2(db);
  f->db = nullptr;
}

// Copies database number's log into the file as far as no read needs it (StepLog) and folds it
// back once a commit of this thread's call left it due (the call's
// last step, the server held): at once when nobody reads an older state; past kLogGateBytes aside,
// in a thread of its own that shuts the database's gate where it must (FoldAside), unless another
// workstation folds it behind its gate now, or reads older than a gate that was outlasted have not
// ended yet. A fold
// put off for a read that outlasted a gate, or by this process's own read, or failed for a reason
// of the system's, is noted (an outlasted gate once), and so is each multiple of kLogBoundBytes
// the log has passed (NoteBoundPassed). held: the call's hold of the server, let go while the call
// folds itself (FoldAside, without a thread).
void FoldLog(int number, Held& held) {
  Server& s = S();
  const auto found = s.folds.find(number);
  if (!Usable() || found == s.folds.end()) return;
  const std::shared_ptr<LogFold> f = found->second;
  NoteBoundPassed(*f);
  if (f->underWay) return;
  bool due = false, step = false;
  {
    std::lock_guard lock(f->watch.mu);
    due = f->watch.due;
    step = f->watch.stepDue;
  }
  if (!due && !step) return;
  const auto since = Clock::now();
  // A file put back under the server never takes in its log.
  if (sqlite3* own = HandleOn(number)) {
    if (const std::string what = WrittenOver(own); !what.empty()) {
      FileWentBack(own, what);
      EndFold(*f, nullptr, FoldTry{SQLITE_MISUSE}, "the file " + what, since);
      return;
    }
  }
  if (sqlite3* idle = step ? HandleOn(number, true) : nullptr) {
    if (const int hold = TakeFault("StepHold")) HoldFoldAtFault(hold);
    StepLog(idle, &f->watch);
    WaitWhenBusy(idle);
  }
  if (!due) return;
  const bool failAsFull = TakeFault("LogFold") != 0;
  std::string failure;
  sqlite3* db = nullptr;
  FoldTry t;
  if (failAsFull || !OlderReadsInTheWay(f->watch, &t)) {
    db = OpenFoldHandle(*f, &failure);
    t = db ? TryFoldOf(db, failAsFull, &failure) : FoldTry{SQLITE_CANTOPEN};
  }
  std::string why;
  if (t.busy() && LogPast(f->watch, t.frames, kLogGateBytes)) {
    CommitCount();
    const GateSign sign = SignOf(number);
    if (ViewHeldHere(number, nullptr)) {
      why = "a read of this workstation holds an older state of it";
    } else if (FoldingBehind(number, sign)) {
      // Another workstation folds it behind its gate now.
    } else if (sign.shut && !EpisodeOver(sign, t)) {
      why = OnceFor(*f, sign, kOutlasted);
    } else if (!db && !(db = OpenFoldHandle(*f, &failure))) {
      why = "the fold failed: " + failure;
    } else {
      return FoldAside(f, db, t, since, held);
    }
  } else if (!t.folded() && !t.busy()) {
    why = "the fold failed: " + failure;
  }
  EndFold(*f, db, t, why, since);
}

}  // namespace

void FoldDueLogs(Held& held) {
  while (tFoldsDueCount > 0) {
    const int number = tFoldsDue[--tFoldsDueCount];
    if (!held.owns_lock()) held.lock();
    FoldLog(number, held);
  }
}

void EndFolds(bool inherited) {
  Server& s = S();
  for (auto& [number, f] : s.folds) sqlite3_close_v2(std::exchange(f->spare, nullptr));
  if (inherited) {
    for (auto& [number, f] : s.folds) sqlite3_close_v2(std::exchange(f->db, nullptr));
  } else {
    s.foldsStop = true;
    for (auto& [number, f] : s.folds) JoinAside(*f);
    // And those a call makes itself (no thread to be had).
    std::unique_lock lock(s.foldMu);
    s.foldEnded.wait(lock, [&s] { return s.foldsAway == 0; });
  }
  s.foldsStop = false;
  s.folds.clear();
}

}  // namespace qordb::fold
