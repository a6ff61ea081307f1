// StoreLevel: one transaction level of the data store held for a scope.
#pragma once

#include "certstore/QorTanusBase.h"

#include <string>

// One transaction level of the data store held for a scope: a level still open when the scope
// is left (a return or an exception) is rolled back.
class StoreLevel {
 public:
  StoreLevel(QorTanusBase& base, const std::string& name) : base(base), status(base.BeginTransaction(name, nullptr)) {}
  StoreLevel(const StoreLevel&) = delete;
  StoreLevel& operator=(const StoreLevel&) = delete;
  ~StoreLevel() {
    if (status != 0) return;
    try {
      base.EndTransaction(0);
    } catch (...) {
      // The server drops an unfinished transaction with the connection.
    }
  }
  // 0 when the level is open, else the status of the begin.
  int Status() const { return status; }
  // Ends the open level with commit; the status of the end.
  int Commit() {
    status = -1;
    return base.EndTransaction(1);
  }

 private:
  QorTanusBase& base;
  int status;
};
