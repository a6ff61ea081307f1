// QorMuszMap: the data map of one certificate: its tree of texts (first base) joined with the
// database side (second base). It has no state of its own. A map is a local object of one
// operation that stores or resends one certificate: never copied, assigned or kept beyond it.
// Construction and destruction touch no database; destruction ends no transaction.
#pragma once

#include "certstore/MuszTree.h"
#include "certstore/QorTanusBase.h"

class QorMuszMap : public MuszTree, public QorTanusBase {
 public:
  QorMuszMap() = default;
  QorMuszMap(const QorMuszMap&) = delete;
  QorMuszMap& operator=(const QorMuszMap&) = delete;
};
