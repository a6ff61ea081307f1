// ArchivedHandOver: the hand-over of what archiving recorded during one save, held for the
// save's scope. Whatever is left from before is dropped when it is made; Committed() hands the
// recorded certificates to the exchange once the save's own transaction has committed, and
// with them what earlier saves left unsent; what is not handed over when the scope is left
// (a rollback, a failed commit, an exception, a transaction joined from the host) is dropped
// from the hand-over: a row the host's transaction commits stays "not sent" in the archive
// and goes with the next hand-over or start.
#pragma once

#include "certstore/QorTanusBase.h"

class ArchivedHandOver {
 public:
  ArchivedHandOver() { QorTanusBase::DropArchived(); }
  ArchivedHandOver(const ArchivedHandOver&) = delete;
  ArchivedHandOver& operator=(const ArchivedHandOver&) = delete;
  ~ArchivedHandOver() { QorTanusBase::DropArchived(); }
  // Call with no transaction open, after the commit of the work that archived them.
  void Committed() { QorTanusBase::HandOverArchived(); }
};
