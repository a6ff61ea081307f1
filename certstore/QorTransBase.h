// QorTransBase: the certificate data store's nested transactions and its record-id generator,
// over its own registry of the databases open on the host's connection.
//
// Transactions: only the outermost begin and end reach the client library. An outermost begin
// that finds a transaction already open on the connection (10023) joins it; the matching
// outermost end then neither commits nor rolls back. The outermost end of an owned
// transaction commits only when every end since the outermost begin asked for commit.
// A missing entry point throws DbDescError 10038 naming the loader field and changes nothing.
// Destruction ends no transaction.
#pragma once

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/dbHandler.h"

#include <cstdint>
#include <string>
#include <vector>

// Binds registry to the connection, opens every database SYSDB lists and copies the
// descriptions of "ZOVUZED", "ECKNAPLO", "ECKMUSZER" and "ECKRAKT", in that order. Throws what
// the registry throws (DbDescError 2000 for a database that is not open).
void OpenStoreDatabases(DbDescMap& registry, int connection, DbDescription* zovuzed, DbDescription* ecknaplo,
                        DbDescription* eckmuszer, DbDescription* eckrakt);

class QorTransBase {
 public:
  // Depth 0, owner flag 1, commit flag 1; no database access.
  QorTransBase();
  QorTransBase(const QorTransBase&) = delete;
  QorTransBase& operator=(const QorTransBase&) = delete;

  // Binds the registry to the connection, opens every database SYSDB lists and copies the
  // descriptions of "ZOVUZED", "ECKNAPLO", "ECKMUSZER" and "ECKRAKT", in that order.
  // 0, or 10015 when any step throws (the descriptions copied before it stay).
  int Open(int connection);

  // A new level named name (the name reaches the client only at depth 0). locks (null or
  // empty: none) go as packed 9-byte entries with the outermost begin, or to the client's add
  // at a deeper level; a deeper level without locks makes no client call. 0, or the client's
  // status with the depth unchanged.
  int BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks = nullptr);
  // Ends one level; commit nonzero keeps this level's work. 0 at depth 0 and for inner or
  // joined levels; the client's status for the outermost end of an owned transaction.
  int EndTransaction(short commit);

  // A new record key from counter of database (names in any letter case): "ZZZ", "MNK", a
  // blank, seven bytes of the ECKNAPLO server's local time (year / 100, year % 100, month,
  // day, hour, minute, second, each + 32) and the counter's value as "%.9d". The counter row
  // (table "<database>SYS", key TABLE_NAME) starts at 1 and is advanced by one. Opens no
  // transaction. 0 with the key in *id; else *id is empty and the result is 10002 (unknown
  // database, row not found after appending or gone before its write), 10061 (the value has
  // no nine-digit form) or the code of a caught QorExceptBase.
  int GetNextId(std::string database, std::string counter, std::string* id);

  // Begins not yet matched by an end.
  int32_t GetDepth() const { return depth; }
  // Whether the next end is the outermost end of a transaction begun here (not joined).
  bool EndsOnServer() const { return depth == 1 && owner == 1; }

 private:
  QdbHandle Handle() const { return reinterpret_cast<QdbHandle>(registry.GetHandle()); }
  // The description of one of the four databases (upper-case name), else null.
  DbDescription* Description(const std::string& database);
  // The counter's value, advanced in its row; 0 or a status.
  int TakeCounter(DbDescription& description, const std::string& table, const std::string& counter,
                  int32_t& value);

  uint8_t owner;
  uint8_t commitFlag;
  int32_t depth;
  DbDescMap registry;
  DbDescription zovuzed;    // master data
  DbDescription ecknaplo;   // journal
  DbDescription eckmuszer;  // certificate configuration
  DbDescription eckrakt;    // store
};
