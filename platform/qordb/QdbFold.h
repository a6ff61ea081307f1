// The server's folds of its databases' logs and their gates (QorDbHost.h, kLogGateBytes, says
// what they promise; QdbLogFold.h holds the watch of a log and the tries themselves).
// - When a fold runs: a commit that leaves a log due (LogWatch) notes the database for its call
//   (FoldWhenDue); the outermost call's last step, once it has let go of everything else, steps
//   the log (StepLog) and folds it (FoldDueLogs, FoldLog): at once where no read of an older
//   state is in the way; past kLogGateBytes aside, in a thread of its own (FoldAside).
// - A gate, one per database number modulo kGates, stands in the folder's commit lock file: its
//   sign (GateSign, one word at GateAt) tells new transactions of the database whether to wait
//   and until when; the process folding the log behind the gate holds the lock on the byte at
//   GateLock that the sign names for the whole fold. The sign is only a sign: a gate whose lock
//   nobody holds (its folder ended) is open, and so is one past its deadline, for everyone. A
//   gate whose folder holds its byte past its deadline (stopped there) is taken over on the
//   gate's other byte, so that the log keeps its bound while that workstation stands.
// - Who waits how long: a transaction begun on a database whose gate is shut (HeldBack) waits at
//   it (WaitAtGate) until the folder lets new transactions go, at most until the sign's deadline
//   and at most GateWaitMs in all at one sign, on its own process's clock. A fold keeps its gate
//   shut at most GateWaitMs; one that outlasted it is not tried behind a gate again until the
//   reads it waited for have ended (EpisodeOver), and is noted once.
// - Without threads (none to be had): a fold stays due and is tried again at the file's next
//   commit, until a commit leaves the log within kLogFoldStepBytes of kLogBoundBytes: that call
//   makes it itself, behind its gate (FoldAside); noted once.
// - A fold takes no write lock of the file's (TryFold): it copies while saves go on, and the next
//   save starts the log over once no read of it is left; each multiple of kLogBoundBytes the log passes is noted once with
//   the processes whose reads hold it (NoteBoundPassed).
// - A fold touches only the server's own files: never one written over under it (put back), and
//   its own handle's close never folds a log (the server's last handle closes the file).
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/qordb/QdbLogFold.h"
#include "platform/qordb/QdbServerState.h"

namespace qordb::fold {

// The 8 bytes at kGateAt + 8 * gate of the commit lock file are the gate's sign; the byte at
// kGateLockAt + gate, or at kGateLockAt + kGates + gate (the sign names which), is the lock its
// folder holds.
inline constexpr off_t kGateAt = 8;
inline constexpr int kGates = 64;
inline constexpr off_t kGateLockAt = 128;

// Database number's gate.
inline int GateOf(int number) { return (number % kGates + kGates) % kGates; }
// Where database number's gate's sign stands in the commit lock file.
inline off_t GateAt(int number) { return kGateAt + GateOf(number) * static_cast<off_t>(sizeof(uint64_t)); }
// The lock a transaction waits for at database number's gate, as its sign names it (byte 0 or 1).
inline off_t GateLock(int number, int byte) { return kGateLockAt + byte * kGates + GateOf(number); }

// The steady clock in milliseconds: every process of the machine reads the same one.
inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A gate's sign, in one word (so that a read never finds it half-written): whether it was shut,
// the log's frames as it shut (a fold that outlasted its gate is not tried behind a gate again
// until no read older than that moment is left: EpisodeOver), its deadline (NowMs) and which of
// the gate's two lock bytes its folder holds (GateLock; open, the one the next fold takes). A sign
// past its deadline asks nothing of anyone.
struct GateSign {
  bool shut = false;
  uint32_t frames = 0;
  int64_t until = 0;
  int byte = 0;
  static constexpr int kFrameBits = 24, kShutBits = 2;
  static GateSign Of(uint64_t word) {
    GateSign sign;
    sign.shut = (word & 2) != 0;
    sign.byte = static_cast<int>(word & 1);
    sign.frames = static_cast<uint32_t>((word >> kShutBits) & ((1u << kFrameBits) - 1));
    sign.until = static_cast<int64_t>(word >> (kShutBits + kFrameBits));
    return sign;
  }
  uint64_t Word() const {
    if (!shut) return static_cast<uint64_t>(byte & 1);
    const uint64_t f = std::min<uint64_t>(frames, (1u << kFrameBits) - 1);
    return (static_cast<uint64_t>(until) << (kShutBits + kFrameBits)) | (f << kShutBits) | 2 | (byte & 1);
  }
  // The sign of a gate opened before its fold folded the log (outlasted, or its fold ended or
  // went): open on every clock, the episode it stood for kept (EpisodeOver).
  GateSign Opened() const { return {true, frames, 0, byte}; }
  // Whether it asks a new transaction to wait now.
  bool Holds() const { return shut && NowMs() < until; }
  // Whether it was shut and its fold outlasted it.
  bool Outlasted() const { return shut && NowMs() >= until; }
  // Whether it was shut by a fold whose deadline has passed and that has not opened it: a fold
  // still holding its byte then stopped behind it (a fold may take the gate's other byte).
  bool Overdue() const { return shut && until != 0 && NowMs() >= until; }
};

// Database number's gate's sign as read with the count last.
inline GateSign SignOf(int number) { return GateSign::Of(detail::S().gates[GateOf(number)]); }

// This process's part in a database's log: what its commits found of it (LogWatch, shared by
// every handle of the process on the file) and its folds.
struct LogFold {
  int number = 0;
  std::string path;
  LogWatch watch;
  std::atomic<bool> underWay{false};  // a thread of this process folds it now
  sqlite3* db = nullptr;              // the fold's own handle while one is under way (the folds' lock)
  // The sign of the last gate whose outlasting this process noted: once for each.
  std::atomic<uint64_t> noted{0};
  // The multiples of kLogBoundBytes the log has passed that this process noted (NoteBoundPassed),
  // since it last started over; under the server's lock.
  int boundNoted = 0;
  // The thread of the last fold made aside (FoldAside), joined before the next one starts and
  // as the server closes; under the server's lock.
  pthread_t aside{};
  bool asideJoinable = false;
  sqlite3* spare = nullptr;  // SpareOn's, under the server's lock
};

// The LogFold of database d, made on first use.
std::shared_ptr<LogFold> FoldOf(const detail::Database& d);

// After a commit on dc went through: a step or a fold of its log that is due is the call's last
// step (ServerCall, FoldDueLogs), once it has let go of everything else.
void FoldWhenDue(const detail::DbConn& dc);

// Folds back the logs this thread's call left due, as its last step (the server held).
void FoldDueLogs(detail::Held& held);

// Before the server closes: the folds under way without the server's lock end at their next try
// and are waited for, their threads joined (in a fork's child, whose folds under way are its
// parent's threads', their handles are let go as LetParentsStateGo lets the others go); what this
// process knew of its logs goes with the last handle on each.
void EndFolds(bool inherited);

// Whether a transaction just begun on dc, in its file's write lock, is to wait at the file's gate
// (WaitAtGate): while a fold of another process holds new transactions back.
bool HeldBack(const detail::DbConn& dc);

// Waits at database number's gate, as read with the count last, until the process folding its log
// lets new transactions go, at most until the gate's deadline (QorDbHost.h) and at most GateWaitMs
// in all at one gate's sign (one episode), on this process's own clock, whatever the clock of the
// process that wrote the sign says (another time namespace, a clock ahead): every wait at one gate
// ends by the same moment, and no workstation waits longer than the bound in all. A gate found
// shut with nobody folding behind it (its folder ended) is opened here, the episode it stood for
// kept (GateSign::Opened). Behind a gate this process shut, the wait is for its own fold (its lock
// of the commit lock file would not make it wait).
// letGo: the call holds no transaction, nor does the process, and the server is let go while it
// waits (LetGoWhile), whose answer it gives: false, the call is to end at once.
bool WaitAtGate(int number, bool letGo = false);

}  // namespace qordb::fold
