// The VOD outbox: the sent messages of the message store not yet on a medium, one row of
// "MessageOutbox" (log database) per message. A message gets its row in the transaction that
// stores it, and loses it once it stands on a medium; a stored message without a row is
// delivered (messages stored before the table existed count as delivered: their builds kept
// no mark). Every call works on the given handler and answers its status.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/dbHandler.h"

namespace vodoutbox {

// The row of a message just stored: it waits for a medium. 0 or the status.
int Keep(DbHandler& db, int32_t messageId);
// The ids of the waiting messages, ascending (oldest first); 0 also when none waits.
int Waiting(DbHandler& db, std::vector<int32_t>* messageIds);
// The message stands on a medium: its row goes. 0, also when it had none.
int Delivered(DbHandler& db, int32_t messageId);

}  // namespace vodoutbox
