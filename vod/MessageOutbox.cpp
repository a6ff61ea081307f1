/*
 * Translates between message ids and outbox rows, turning the not-found status into success where
 * an empty outbox or an absent row is a normal outcome.
 */
#include "vod/MessageOutbox.h"

#include <algorithm>

#include "schema/ecknaplo.h"

namespace vodoutbox {

namespace {
constexpr int kNotFound = 10002;
}  // namespace

int Keep(DbHandler& db, int32_t messageId) {
  ecknaplo::MessageOutbox row{};
  row.MO_MS_ID = messageId;
  return db.NewRec(ecknaplo::kDbNumber, &row, ecknaplo::REC_MessageOutbox);
}

int Waiting(DbHandler& db, std::vector<int32_t>* messageIds) {
  messageIds->clear();
  std::vector<ecknaplo::MessageOutbox> rows;
  const int st = db.GetAllRec(ecknaplo::kDbNumber, rows, ecknaplo::REC_MessageOutbox);
  if (st == kNotFound) return 0;
  if (st != 0) return st;
  for (const auto& row : rows) messageIds->push_back(row.MO_MS_ID);
  // The order is made here, not expected from GetAllRec: rows 9, 4, 7 are answered as 4, 7, 9.
  std::sort(messageIds->begin(), messageIds->end());
  return 0;
}

int Delivered(DbHandler& db, int32_t messageId) {
  ecknaplo::MessageOutbox row{};
  row.MO_MS_ID = messageId;
  const int st = db.DelRec(ecknaplo::kDbNumber, &row, ecknaplo::REC_MessageOutbox, ecknaplo::KEY_MessageOutbox_MO_MS_ID);
  // Resend also calls this for messages that have no row, so 10002 counts as done.
  return st == kNotFound ? 0 : st;
}

}  // namespace vodoutbox
