/*
 * Counts nested transaction levels on one client connection, and builds record keys from counter
 * rows in the store's databases. Open has to succeed first: it binds the registry, whose handle
 * the transaction calls pass to the client, and fills the descriptions the key generator reads
 * through. BeginTransaction and EndTransaction share depth, owner and commitFlag. GetNextId leaves
 * those alone and goes through Description, TakeCounter and RecordId, so a caller that wants the
 * counter's step and its own record to stand or fall together opens the level itself.
 */
#include "certstore/QorTransBase.h"

#include "base/ThreadEnd.h"
#include "dbclient/DbDescError.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/RdmDateTimeFld.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorUtils.h"
#include "certstore/StoreCodes.h"

#include <cstdio>

namespace {

using storecodes::kNotFound;
constexpr int kBadConnection = 10015;
constexpr int kTransactionActive = 10023;
constexpr int kIdExhausted = 10061;
constexpr int32_t kLastCounterValue = 999999999;  // nine digits in a key

// "ZZZ" "MNK", a blank, seven stamp bytes of the local time, the value in nine digits.
std::string RecordId(const RdmDateTimeFld& now, int32_t value) {
  short y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  now.GetDate(y, m, d, true);
  now.GetTime(h, n, s, true);
  // The year 2024 splits into 20 and 24. Index 0 of the stamp stays blank, and adding 0x20 lifts
  // each part above the control characters, so hour 0 becomes a blank and not a zero byte. With a
  // nine-digit counter the key has 3 + 3 + 8 + 9 = 23 characters.
  const short parts[7] = {static_cast<short>(y / 100), static_cast<short>(y - (y / 100) * 100), m, d, h, n, s};
  std::string stamp(8, ' ');
  for (int i = 0; i < 7; ++i) stamp[i + 1] = static_cast<char>(parts[i] + 0x20);
  char counter[16];
  std::snprintf(counter, sizeof counter, "%.9d", value);
  return std::string("ZZZ") + "MNK" + stamp + counter;
}

}  // namespace

QorTransBase::QorTransBase() : owner(1), commitFlag(1), depth(0) {}

void OpenStoreDatabases(DbDescMap& registry, int connection, DbDescription* zovuzed, DbDescription* ecknaplo,
                        DbDescription* eckmuszer, DbDescription* eckrakt) {
  registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(connection)));
  registry.OpenAllTablespaces();
  *zovuzed = registry["ZOVUZED"];
  *ecknaplo = registry["ECKNAPLO"];
  *eckmuszer = registry["ECKMUSZER"];
  *eckrakt = registry["ECKRAKT"];
}

int QorTransBase::Open(int connection) {
  try {
    OpenStoreDatabases(registry, connection, &zovuzed, &ecknaplo, &eckmuszer, &eckrakt);
  } catch (...) {
    ec::PassThreadEnd();
    return kBadConnection;
  }
  return 0;
}

int QorTransBase::BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks) {
  const QorErrPos where = QOR_POS("QorTransBase::BeginTransaction");
  // The entries back to back (Lockstruct is packed: 9 bytes each); empty for no locks.
  std::vector<Lockstruct> array = locks ? *locks : std::vector<Lockstruct>();
  void* bytes = array.empty() ? nullptr : array.data();
  const int length = static_cast<int>(array.size() * sizeof(Lockstruct));
  int status = 0;
  if (depth == 0) {
    const auto begin = QOR_FNC(pfBeginTransaction, where);
    status = begin(Handle(), name.c_str(), length, bytes);
    if (status == kTransactionActive) {
      // Work inside the transaction already open on the connection.
      status = 0;
      owner = 0;
    } else if (status == 0) {
      owner = 1;
    }
    commitFlag = 1;
  } else if (bytes) {
    const auto add = QOR_FNC(pfAddToTransaction, where);
    status = add(Handle(), length, &bytes);
  }
  // The depth rises after success alone, so a failed begin must not be paired with an end.
  if (status != 0) return status;
  ++depth;
  return 0;
}

int QorTransBase::EndTransaction(short commit) {
  if (depth == 0) return 0;
  // The entry point is checked before any change, so a missing one leaves the state as it was.
  const bool endsOnServer = depth == 1 && owner == 1;
  const auto end = endsOnServer ? QOR_FNC(pfEndTransaction, QOR_POS("QorTransBase::EndTransaction")) : nullptr;
  --depth;
  // One end without commit decides the whole transaction: an inner end with 0 and an outer end
  // with 1 send 0 to the client.
  commitFlag = (commitFlag == 1 && commit != 0) ? 1 : 0;
  if (depth > 0) return 0;
  if (!endsOnServer) {
    // Joined: whoever opened the transaction ends it.
    owner = 1;
    return 0;
  }
  return end(Handle(), commitFlag);
}

DbDescription* QorTransBase::Description(const std::string& database) {
  if (database == "ECKNAPLO") return &ecknaplo;
  if (database == "ECKRAKT") return &eckrakt;
  if (database == "ECKMUSZER") return &eckmuszer;
  if (database == "ZOVUZED") return &zovuzed;
  return nullptr;
}

int QorTransBase::TakeCounter(DbDescription& description, const std::string& table, const std::string& counter,
                              int32_t& value) {
  RdmTable counters(description, table);
  counters.AddTableOption(rtoClearOnFindFail);
  counters.SetIndex("TABLE_NAME");
  counters["TABLE_NAME"] = counter;
  // A missing counter row is appended and then found again, so the update below works on a located
  // row. The first key gets 1 and leaves 2 in the row.
  if (!counters.Find("TABLE_NAME")) {
    counters["NEXTID"] = 1L;
    counters["TABLE_NAME"] = counter;
    counters.Append();
  }
  counters["TABLE_NAME"] = counter;
  if (!counters.Find("TABLE_NAME")) return kNotFound;
  const long next = counters["NEXTID"];
  // Refused before the write: a value without a nine-digit form would make the key longer.
  if (next < 0 || next > kLastCounterValue) return kIdExhausted;
  // NEXTID holds the next unused value: 999999999 is still handed out and leaves 1000000000, which
  // the next call refuses.
  counters["NEXTID"] = next + 1;
  if (!counters.Update(0)) return kNotFound;
  value = static_cast<int32_t>(next);
  return 0;
}

int QorTransBase::GetNextId(std::string database, std::string counter, std::string* id) {
  // Description compares upper-case names, and the table name is built from the same text:
  // "ecknaplo" becomes "ECKNAPLO" and its counters are read from "ECKNAPLOSYS".
  counter = qorutils::ToUpper(counter);
  database = qorutils::ToUpper(database);
  std::string result;
  if (id) id->clear();
  DbDescription* description = Description(database);
  if (!description) return kNotFound;
  try {
    int32_t value = 0;
    if (const int status = TakeCounter(*description, database + "SYS", counter, value)) return status;
    RdmDateTimeFld now;
    // The time comes through ecknaplo whichever database holds the counter, so the stamps share
    // one clock.
    now.Now(&ecknaplo);
    result = RecordId(now, value);
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  if (id) *id = result;
  return 0;
}
