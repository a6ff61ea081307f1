// Fails the running test whenever the program waits for the person (a modal form, a message
// box, a dialog, the idle wait for the next gesture) while the connection it works on holds a
// transaction: nothing may keep the station's files locked while a clerk reads. A record lock
// (the sheet reservation) is no transaction and may be held.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"

namespace ectest {

class NoWaitInTransaction {
 public:
  // connection: the handle the program works on (0: none yet).
  explicit NoWaitInTransaction(std::function<int()> connection)
      : hook_([this, connection = std::move(connection)] {
          const int own = connection();
          if (!hostTransaction && own != 0 && qordb::TransactionHolder() == own)
            ADD_FAILURE() << "the program waits for the clerk while its transaction is open";
        }) {}

  // The caller opened the transaction the program works in (the host's own): its waits are
  // the caller's choice.
  bool hostTransaction = false;

 private:
  TUserWaitHook hook_;
};

}  // namespace ectest
