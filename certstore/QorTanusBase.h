// QorTanusBase: the database side of the certificate data map, its second base. Its operations
// take the map's tree as an argument. It holds the data store's transaction guard and hands
// begin, end and record-id requests to it unchanged. Construction touches no database.
#pragma once

#include "certstore/QorTransBase.h"

#include <string>
#include <vector>

class QorTanusBase {
 public:
  QorTanusBase() = default;
  QorTanusBase(const QorTanusBase&) = delete;
  QorTanusBase& operator=(const QorTanusBase&) = delete;

  int BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks);
  int EndTransaction(short commit);
  int GetNextId(std::string database, std::string counter, std::string* id);

 protected:
  QorTransBase transBase;  // nested transactions and record ids
};
