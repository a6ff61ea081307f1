// DbHandler: the business modules' record wrapper over the client library. Typed record
// operations over plain C records (raw bytes of sizeof(T)), nested transactions that can join
// a transaction already open on the connection, record locks and the server clock.
// Statuses that are not errors are returned; an error status throws QorExceptBase with the
// server's text and puts the handler into its error state, in which every record operation
// answers 10015. The error state lasts as long as the failed piece of work: until its
// outermost transaction level ends (rolled back), or, for an error outside a transaction,
// until the piece of work ends (EndPieceOfWork) or a lock or unlock call succeeds. A
// roll-back still reaches the server in the error state, so a failed save never leaves its
// writes in an open transaction.
#pragma once

#include "dbclient/FunctionLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One record type to lock for a transaction (9 bytes on the wire).
struct Lockstruct {
  int db;
  int recType;
  char lockType;  // 'w'
};
#pragma pack(pop)
static_assert(sizeof(Lockstruct) == 9);

// The server's clock shows a time the station's time cannot hold: the clock is to be set.
class ServerClockError : public QorExceptBase {
 public:
  explicit ServerClockError(const QorErrPos& where);
};

class DbHandler {
 public:
  explicit DbHandler(QdbHandle handle);

  void SetHandle(QdbHandle newHandle) { handle = newHandle; }
  QdbHandle GetHandle() const { return handle; }
  bool InErrorState() const { return errorState && (depth > 0 || errorWork == workCount); }
  // The module's piece of work ends (it waits for the clerk or returns to the host): an error
  // state set outside a transaction ends with it.
  static void EndPieceOfWork() { ++workCount; }
  int GetDepth() const { return depth; }
  // Whether the open transaction is one this handler joined (its outermost end commits nothing).
  bool Joined() const { return depth > 0 && !owner; }

  void FreePtr(void* block);
  // The server clock (seconds since 1970) into *out; out is written only on status 0. The
  // status is returned, never thrown, and leaves the error state as it was. A clock the
  // library's 32 bits cannot hold throws ServerClockError (ReadServerTime).
  int GetServerTime(time_t* out);
  // The server clock of connection h through the library's 32-bit slot into *seconds (written
  // only on status 0); the status. A time the 32 bits do not hold (the clock past 2038-01-19
  // 03:14:07 UTC, or before 1970: a negative answer) is no time at all: ServerClockError.
  static int ReadServerTime(QdbHandle h, int32_t* seconds, const QorErrPos& where);

  static bool IsError(int status);
  // Whether a read's status is the data's answer (0 found, 10002 none), not a failure.
  static bool IsAnswer(int status) { return status == 0 || status == 10002; }
  static std::string ErrorText(int status);
  // ErrorText, then, on a line of its own, what the server tells of the failure (the file, what
  // became of it or the system's reason, what to do: ServerFileProblemFor). Asked right after the
  // call that answered status.
  static std::string FailureText(int status);
  // Error state := IsError(status); throws QorExceptBase(FailureText) for an error status.
  void Check(int status);
  int DefineKey(int db, int recType, int keyField);
  // The insertion number of the record at the type's position into *order: records sorted by
  // it are in the order they were added. 10002 without a record there; the status is returned.
  int GetRecOrder(int db, int recType, int* order);

  int BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks = nullptr);
  int EndTransaction(short commit);
  bool __EndAllTransaction();

  int LockRecord(int db, int recType, int recNo, std::string* owner = nullptr);
  int UnlockRecord(int db, int recType, int recNo);
  int LockRecord(int db, int recType, const std::string& recordId, std::string* owner = nullptr);
  int UnlockRecord(int db, int recType, const std::string& recordId);
  // The record number of a record id: the number its last nine characters start with.
  static int RecNoOfId(const std::string& recordId);

  template <class T>
  int FindRec(int db, T& rec, int recType, int keyField) {
    if (InErrorState()) return 10015;
    if (keyField != 1 && Fnc.pfFindRecByKey) return FindByKey(db, rec, recType, keyField);
    return Find(QOR_FNC(pfFindRec, QOR_POS("DbHandler::FindRec<T>")), db, rec, recType, keyField);
  }
  // The last record before the position whose key equals rec's; with the position before
  // every such record, none (10002); with no position, or one past them all, the last of them.
  template <class T>
  int FindPrevRec(int db, T& rec, int recType, int keyField) {
    if (InErrorState()) return 10015;
    return Find(QOR_FNC(pfFindRecPrev, QOR_POS("DbHandler::FindPrevRec<T>")), db, rec, recType, keyField);
  }

  template <class T>
  int FirstRec(int db, T& rec, int recType, int keyField) {
    const auto fn = Fnc.pfFirstRec;
    return Move(db, &rec, sizeof(T), recType, keyField, false, fn, "pfFirstRec", "DbHandler::FirstRec<T>");
  }
  template <class T>
  int LastRec(int db, T& rec, int recType, int keyField) {
    const auto fn = Fnc.pfLastRec;
    return Move(db, &rec, sizeof(T), recType, keyField, true, fn, "pfLastRec", "DbHandler::LastRec<T>");
  }
  template <class T>
  int NextRec(int db, T& rec, int recType) {
    const auto fn = Fnc.pfNextRec;
    return Move(db, &rec, sizeof(T), recType, 1, false, fn, "pfNextRec", "DbHandler::NextRec<T>");
  }
  template <class T>
  int PrevRec(int db, T& rec, int recType) {
    const auto fn = Fnc.pfPrevRec;
    return Move(db, &rec, sizeof(T), recType, 1, false, fn, "pfPrevRec", "DbHandler::PrevRec<T>");
  }

  template <class T>
  int NewRec(int db, T* rec, int recType) {
    return Write(db, rec, sizeof(T), recType, 1, Fnc.pfNewRec, "pfNewRec", "DbHandler::NewRec<T>");
  }
  template <class T>
  int ModRec(int db, T* rec, int recType, int keyField) {
    return Write(db, rec, sizeof(T), recType, keyField, Fnc.pfModRec, "pfModRec", "DbHandler::ModRec<T>");
  }
  template <class T>
  int DelRec(int db, T* rec, int recType, int keyField) {
    return Write(db, rec, sizeof(T), recType, keyField, Fnc.pfDelRec, "pfDelRec", "DbHandler::DelRec<T>");
  }

  template <class T>
  int GetAllRec(int db, std::vector<T>& out, int recType) {
    if (InErrorState()) return 10015;
    out.clear();
    const auto getAll = QOR_FNC(pfGetAllRec, QOR_POS("DbHandler::GetAllRec<T>"));
    int len = 0;
    void* p = nullptr;
    const int status = getAll(Handle(), db, recType, &len, &p);
    return TakeList(status, len, p, out);
  }
  template <class T>
  int FindList(int db, T* key, std::vector<T>& out, int recType, int keyField) {
    const auto fn = Fnc.pfFindList;
    return KeyList(db, key, out, recType, keyField, fn, "pfFindList", "DbHandler::FindList<T>");
  }
  template <class T>
  int FindGreater(int db, T* key, std::vector<T>& out, int recType, int keyField) {
    const auto fn = Fnc.pfFindGreater;
    return KeyList(db, key, out, recType, keyField, fn, "pfFindGreater", "DbHandler::FindGreater<T>");
  }
  // The records whose key lies between low's and high's (both included), in key order.
  template <class T>
  int FindBetween(int db, const T& low, const T& high, std::vector<T>& out, int recType, int keyField) {
    if (InErrorState()) return 10015;
    out.clear();
    const auto between = QOR_FNC(pfFindBetween, QOR_POS("DbHandler::FindBetween<T>"));
    int len = sizeof(T);
    void* p = nullptr;
    const int status = between(Handle(), db, recType, &low, &high, &p, keyField, &len);
    return TakeList(status, len, p, out);
  }

 private:
  // A find through fn: rec keeps its value unless a record is found.
  template <class T, class Fn>
  int Find(Fn fn, int db, T& rec, int recType, int keyField) {
    T copy;
    std::memcpy(&copy, &rec, sizeof(T));
    if (const int st = SelectKey(db, recType, keyField)) return st;
    void* p = &copy;
    const int status = fn(Handle(), db, recType, sizeof(T), &p);
    Check(status);
    if (status != 0) return status;
    std::memcpy(&rec, &copy, sizeof(T));
    return 0;
  }
  // Find's FindRec with the key defined in the same call of the server: a failure of the key
  // is answered as SelectKey's, one of the find as Find's.
  template <class T>
  int FindByKey(int db, T& rec, int recType, int keyField) {
    T copy;
    std::memcpy(&copy, &rec, sizeof(T));
    void* p = &copy;
    int keyDefined = 0;
    const int status = Fnc.pfFindRecByKey(Handle(), db, recType, keyField, sizeof(T), &p, &keyDefined);
    if (!keyDefined) return status;
    Check(status);
    if (status != 0) return status;
    std::memcpy(&rec, &copy, sizeof(T));
    return 0;
  }
  // keyField 1 keeps the key selected on the connection; any other is defined first.
  int SelectKey(int db, int recType, int keyField);
  // First/Last/Next/Prev: a library-allocated record copied into rec.
  template <class Fn>
  int Move(int db, void* rec, int size, int recType, int keyField, bool zeroFirst, Fn fn, const char* name,
           const char* method) {
    if (InErrorState()) return 10015;
    const auto move = RequireFnc(fn, name, QorErrPos("dbHandler", method, __LINE__));
    if (const int st = SelectKey(db, recType, keyField)) return st;
    if (zeroFirst) std::memset(rec, 0, size);
    void* p = nullptr;
    const int status = move(Handle(), db, recType, size, &p);
    return TakeRecord(status, p, rec, size);
  }
  // Check, then copy size bytes of p into rec on 0; p is released either way.
  int TakeRecord(int status, void* p, void* rec, int size);
  // New/Mod/Del: the caller's record in place.
  template <class Fn>
  int Write(int db, void* rec, int size, int recType, int keyField, Fn fn, const char* name, const char* method) {
    if (InErrorState()) return 10015;
    const auto write = RequireFnc(fn, name, QorErrPos("dbHandler", method, __LINE__));
    if (const int st = SelectKey(db, recType, keyField)) return st;
    void* p = rec;
    const int status = write(Handle(), db, recType, size, &p);
    Check(status);
    return status;
  }
  template <class T, class Fn>
  int KeyList(int db, T* key, std::vector<T>& out, int recType, int keyField, Fn fn, const char* name,
              const char* method) {
    if (InErrorState()) return 10015;
    out.clear();
    const auto list = RequireFnc(fn, name, QorErrPos("dbHandler", method, __LINE__));
    int len = sizeof(T);
    void* k = key;
    void* p = nullptr;
    const int status = list(Handle(), &len, &k, &p, db, recType, keyField);
    return TakeList(status, len, p, out);
  }
  // Check, then append the whole records of the block to out; the block is released.
  template <class T>
  int TakeList(int status, int len, void* p, std::vector<T>& out) {
    try {
      Check(status);
    } catch (...) {
      FreeIfAny(p);
      throw;
    }
    if (status == 0 && p && len > 0) {
      const size_t n = static_cast<size_t>(len) / sizeof(T);
      const size_t at = out.size();
      out.resize(at + n);
      std::memcpy(static_cast<void*>(out.data() + at), p, n * sizeof(T));
    }
    FreeIfAny(p);
    return status;
  }
  void FreeIfAny(void* p);
  QdbHandle Handle() const { return handle; }
  // Sends the end of the outermost own level.
  int SendEnd(bool commit);
  // The outermost level has ended: the piece of work's error state ends with it.
  void WorkEnded() { errorState = false; }

  QdbHandle handle;
  bool errorState;
  uint64_t errorWork = 0;  // the piece of work in which the error state was set
  bool owner;
  bool commitFlag;
  int depth;
  static uint64_t workCount;
};

// A failed read or write carried to the action's catch: a QorExceptBase whose code is the
// status and whose text is the status's text with the server's word on it (DbHandler::FailureText).
class DbStatusError : public QorExceptBase {
 public:
  explicit DbStatusError(int status);
  int Status() const { return code; }
};

// A read's status that is not the data's answer (DbHandler::IsAnswer) is a failure: thrown
// as a DbStatusError, for the caller's catch to tell by its text. The status.
int ThrowIfFailed(int status);

// The bounds of a key range over a text field that hold exactly the texts starting with
// prefix: low the prefix itself, high the prefix followed by the highest byte to the width.
template <size_t N>
void PrefixRange(const std::string& prefix, char (&low)[N], char (&high)[N]) {
  static_assert(N > 1);
  const size_t n = std::min(prefix.size(), N - 1);
  std::memset(low, 0, N);
  std::memcpy(low, prefix.data(), n);
  std::memset(high, 0xFF, N - 1);
  std::memcpy(high, prefix.data(), n);
  high[N - 1] = 0;
}

// While it lives, the connection reads every database as it was at one moment (a commit over
// several databases is seen in all of them or in none) instead of one per call (a server
// without read snapshots reads as before). A write, a transaction or a lock ends the
// snapshot's views, and the reads after it see every commit made before them.
// A snapshot spans one piece of work that waits for nobody (a list filled, a report read, a
// save's reads): before the module waits for a person (a modal form, a message box, the idle
// wait between two gestures) it is renewed, and it ends before the return to the host, so
// the clerk's next action sees what the other workstations committed meanwhile.
// Ends the views the connection's open read snapshot has read so far: its next reads take the
// databases as they are then (nothing without a snapshot open).
inline void RenewReadSnapshot(QdbHandle handle) {
  if (handle != 0 && Fnc.pfReadSnapshot) Fnc.pfReadSnapshot(handle, 2);
}

// Whether the server answers on the connection: false where it tells the connection closed
// (10015: a server a forked child inherited, an unknown handle). True without the snapshot's
// entry point, which is the one asked.
inline bool ConnectionAnswers(QdbHandle handle) {
  if (!Fnc.pfReadSnapshot) return true;
  if (handle == 0 || Fnc.pfReadSnapshot(handle, 1) != 0) return false;
  Fnc.pfReadSnapshot(handle, 0);
  return true;
}

class DbReadSnapshot {
 public:
  explicit DbReadSnapshot(QdbHandle handle)
      : handle_(handle), open_(handle != 0 && Fnc.pfReadSnapshot && Fnc.pfReadSnapshot(handle, 1) == 0) {}
  ~DbReadSnapshot() {
    if (open_) Fnc.pfReadSnapshot(handle_, 0);
  }
  // Ends the views read so far; the snapshot goes on with the next read.
  void Renew() {
    if (open_) RenewReadSnapshot(handle_);
  }
  DbReadSnapshot(const DbReadSnapshot&) = delete;
  DbReadSnapshot& operator=(const DbReadSnapshot&) = delete;

 private:
  QdbHandle handle_;
  bool open_;
};
