// Small helpers of the master-data windows: the shared record wrapper, record texts, fixed
// code keys, the transaction level they save in, and the holding form of a frame.
#pragma once

#include <string>

#include "core/HostRecords.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

namespace masterdata {

using ec::HostText;
using ec::SetHostText;

// The base database of the partner, address and employee rows.
constexpr int kBaseDb = 21;

// The fixed code key of n ("00000000000000000000001" for 1).
std::string Key(int n);

// dmShared's record wrapper; QorExceptBaseArg 8 "Hiányzó objektum!" before the databases.
DbHandler& Db(const char* function);

// One level of a named transaction, ended on every path: End commits (or rolls back) once;
// a level still open when the guard goes (an exception, an early return) is rolled back.
class TransactionLevel {
 public:
  TransactionLevel(DbHandler& db, const std::string& name);
  ~TransactionLevel();
  TransactionLevel(const TransactionLevel&) = delete;
  TransactionLevel& operator=(const TransactionLevel&) = delete;
  // The status of the begin; 0 when the level is open.
  int Begun() const { return begun_; }
  // Ends the level, committing only when commit and it is open; the end's status (0 when
  // there was nothing to end).
  int End(bool commit);

 private:
  DbHandler& db_;
  int begun_;
  bool open_;
};

// A new action of owner in the list, with its caption, hint and toolbar image.
TAction* NewAction(TComponent* owner, TActionList* list, const char* name, const char* caption, const char* hint = "",
                   int image = -1);

// Closes the form that holds the control with the result (2 cancel, 1 OK); nothing without one.
void CloseHoldingForm(TControl* control, int result);

}  // namespace masterdata
