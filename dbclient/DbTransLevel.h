// DbTransLevel: one transaction level of a DbHandler held for a scope. The constructor
// begins the level; End closes it with the caller's choice; a level still open when the
// scope is left (a return or an exception) is closed with rollback, so an inner level can
// never leave its caller's later ends one level off.
#pragma once

#include <string>
#include <vector>

#include "dbclient/dbHandler.h"

class DbTransLevel {
 public:
  // Begins the level; Status() tells whether it opened. An error status of the begin throws
  // as DbHandler::BeginTransaction does, with no level open.
  DbTransLevel(DbHandler& db, const std::string& name, std::vector<Lockstruct>* locks = nullptr)
      : db_(db), status_(db.BeginTransaction(name, locks)), open_(status_ == 0) {}
  DbTransLevel(const DbTransLevel&) = delete;
  DbTransLevel& operator=(const DbTransLevel&) = delete;
  ~DbTransLevel() {
    if (open_) {
      try {
        db_.EndTransaction(0);
      } catch (...) {
        // A failing roll-back leaves the server to drop the transaction with the connection.
      }
    }
  }

  // 0 when the level is open (until End), else the status of the begin.
  int Status() const { return status_; }
  bool IsOpen() const { return open_; }
  // Closes the level (commit or rollback) and returns the handler's status; 0 when it was
  // not open.
  // A commit the handler refuses without closing the level (its error state) is followed
  // by a rollback, so the level is closed in any case.
  int End(bool commit) {
    if (!open_) return 0;
    open_ = false;
    const int depth = db_.GetDepth();
    const int status = db_.EndTransaction(commit ? 1 : 0);
    if (db_.GetDepth() == depth) db_.EndTransaction(0);
    return status;
  }

 private:
  DbHandler& db_;
  int status_;
  bool open_;
};
