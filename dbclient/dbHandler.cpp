/*
 * Implements the checked calls, transaction nesting and locks behind the header's record
 * templates. A status passes through Check, which sets the error state and throws on an error
 * code, while key selection and clock reads hand theirs back unchecked. Nested transactions are
 * counted in depth: the first level opens one at the server, and the end of the last sends a
 * single commit or roll-back. In between, commitFlag gathers the levels' votes, and owner tells
 * whether that end is this handler's to send.
 */
#include "dbclient/dbHandler.h"

#include "dbclient/DbDescError.h"
#include "foundation/QoString.h"
#include "foundation/QorDateTime.h"

#include <cstdlib>

// Shared by all handlers, so one EndPieceOfWork expires every error state set outside a
// transaction.
uint64_t DbHandler::workCount = 0;

DbHandler::DbHandler(QdbHandle handle) : handle(handle), errorState(false), owner(true), commitFlag(true), depth(0) {}

void DbHandler::FreePtr(void* block) { QOR_FNC(pfFreePtr, QOR_POS("DbHandler::FreePtr"))(block); }

void DbHandler::FreeIfAny(void* p) {
  if (p) FreePtr(p);
}

ServerClockError::ServerClockError(const QorErrPos& where)
    : QorExceptBase(qorDate::kServerClockOutOfRangeText, where) {}

int DbHandler::ReadServerTime(QdbHandle h, int32_t* seconds, const QorErrPos& where) {
  int32_t read = 0;  // the library writes 4 bytes
  const int status = QOR_FNC(pfGetServerTime, where)(h, &read);
  if (status == 0 && read < 0) throw ServerClockError(where);
  if (status == 0) *seconds = read;
  return status;
}

int DbHandler::GetServerTime(time_t* out) {
  int32_t seconds = 0;
  // not checked: the error state stays as it is
  const int status = ReadServerTime(Handle(), &seconds, QOR_POS("DbHandler::GetServerTime"));
  if (status == 0 && out) *out = static_cast<time_t>(seconds);
  return status;
}

bool DbHandler::IsError(int status) { return DbDescError::IsErrorCode(status); }

// The table is indexed by status - 10000, so 10005 reads entry 5; it must cover 10000 to 10070
// without gaps.
std::string DbHandler::ErrorText(int status) {
  if (status >= 10000 && status <= 10070) return DbServerErrorTexts[status - 10000];
  return qoString().Format("Ismeretlen hiba történt! Hibakod: %d", status);
}

std::string DbHandler::FailureText(int status) {
  const std::string problem = ServerFileProblemFor(status);
  return problem.empty() ? ErrorText(status) : ErrorText(status) + "\n" + problem;
}

void DbHandler::Check(int status) {
  errorState = IsError(status);
  // Stamps the state with the current piece of work; at depth 0, InErrorState stops holding once
  // workCount moves on.
  errorWork = workCount;
  if (errorState) throw QorExceptBase(FailureText(status).c_str());
}

DbStatusError::DbStatusError(int status) : QorExceptBase(DbHandler::FailureText(status).c_str()) { code = status; }

// Stricter than Check: any status but 0 and 10002 throws, including a 10015 that a record
// operation merely returned. No handler's error state changes.
int ThrowIfFailed(int status) {
  if (!DbHandler::IsAnswer(status)) throw DbStatusError(status);
  return status;
}

// A failure is returned without Check, so it neither throws nor sets the error state; callers must
// look at the status.
int DbHandler::DefineKey(int db, int recType, int keyField) {
  if (InErrorState()) return 10015;
  const auto defineKey = QOR_FNC(pfDefineKey, QOR_POS("DbHandler::DefineKey"));
  return defineKey(Handle(), db, recType, keyField);
}

int DbHandler::GetRecOrder(int db, int recType, int* order) {
  if (InErrorState()) return 10015;
  return QOR_FNC(pfGetRecOrder, QOR_POS("DbHandler::GetRecOrder"))(Handle(), db, recType, order);
}

int DbHandler::SelectKey(int db, int recType, int keyField) {
  return keyField == 1 ? 0 : DefineKey(db, recType, keyField);
}

int DbHandler::TakeRecord(int status, void* p, void* rec, int size) {
  try {
    Check(status);
  } catch (...) {
    // Check's throw would skip the release below and leak the library's block.
    FreeIfAny(p);
    throw;
  }
  if (status == 0 && p) std::memcpy(rec, p, size);
  FreeIfAny(p);
  return status;
}

int DbHandler::BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks) {
  if (InErrorState()) return 10015;
  const int count = locks ? static_cast<int>(locks->size()) : 0;
  // The library gets a copy, so the caller's list stays as it was.
  std::vector<Lockstruct> array(locks && count > 0 ? *locks : std::vector<Lockstruct>());
  void* bytes = count > 0 ? array.data() : nullptr;
  const int length = count * static_cast<int>(sizeof(Lockstruct));
  if (depth > 0) {
    // A nested level without locks needs no server call. One with locks counts only if they are
    // added; a level that failed to open must not be ended, or it would close its parent.
    if (count == 0) {
      ++depth;
      return 0;
    }
    const auto add = QOR_FNC(pfAddToTransaction, QOR_POS("DbHandler::BeginTransaction"));
    const int status = add(Handle(), length, &bytes);
    Check(status);
    if (status == 0) ++depth;
    return status;
  }
  const auto begin = QOR_FNC(pfBeginTransaction, QOR_POS("DbHandler::BeginTransaction"));
  int status = begin(Handle(), name.c_str(), length, bytes);
  if (status == 10023) {
    // A transaction is already open on the connection: work inside it.
    owner = false;
    status = 0;
  } else if (status == 0) {
    owner = true;
  }
  commitFlag = true;
  Check(status);
  if (status == 0) ++depth;
  return status;
}

int DbHandler::SendEnd(bool commit) {
  const auto end = QOR_FNC(pfEndTransaction, QOR_POS("DbHandler::EndTransaction"));
  const int status = end(Handle(), commit ? 1 : 0);
  // The transaction is over, committed or not: so is the piece of work's error state.
  WorkEnded();
  if (IsError(status)) throw QorExceptBase(FailureText(status).c_str());
  return status;
}

int DbHandler::EndTransaction(short commit) {
  // In the error state only a roll-back goes through.
  if (InErrorState() && commit != 0) return 10015;
  if (depth == 0) return 0;
  --depth;
  // One roll-back vote decides for all levels: begin, begin, end(0), end(1) sends a roll-back.
  commitFlag = commitFlag && commit != 0;
  if (depth > 0) return 0;
  if (!owner) {
    // Joined: whoever opened the transaction ends it.
    owner = true;
    WorkEnded();
    return 0;
  }
  return SendEnd(commitFlag);
}

// Drops all levels at once without asking the error state; false means nothing was open.
bool DbHandler::__EndAllTransaction() {
  if (depth <= 0) return false;
  depth = 0;
  if (!owner) {
    owner = true;
    WorkEnded();
    return true;
  }
  SendEnd(false);
  return true;
}

// Runs even in the error state, and Check then clears that state on a status that is no error.
int DbHandler::LockRecord(int db, int recType, int recNo, std::string* lockOwner) {
  const auto lock = QOR_FNC(pfLockRecord, QOR_POS("DbHandler::LockRecord"));
  const int status = lock(Handle(), db, recType, recNo);
  Check(status);
  if (status == 10005 && lockOwner) *lockOwner = "valaki";
  return status;
}

int DbHandler::UnlockRecord(int db, int recType, int recNo) {
  const auto unlock = QOR_FNC(pfUnlockRecord, QOR_POS("DbHandler::UnlockRecord"));
  const int status = unlock(Handle(), db, recType, recNo);
  Check(status);
  return status;
}

// "AB000000123" gives "000000123", so 123; a tail that starts with no number gives 0. Nine digits
// always fit an int.
int DbHandler::RecNoOfId(const std::string& recordId) {
  const std::string tail = recordId.size() > 9 ? recordId.substr(recordId.size() - 9) : recordId;
  return static_cast<int>(std::atol(tail.c_str()));
}

int DbHandler::LockRecord(int db, int recType, const std::string& recordId, std::string* lockOwner) {
  return LockRecord(db, recType, RecNoOfId(recordId), lockOwner);
}

int DbHandler::UnlockRecord(int db, int recType, const std::string& recordId) {
  return UnlockRecord(db, recType, RecNoOfId(recordId));
}
