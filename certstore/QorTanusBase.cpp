#include "certstore/QorTanusBase.h"

#include <utility>

int QorTanusBase::BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks) {
  return transBase.BeginTransaction(name, locks);
}

int QorTanusBase::EndTransaction(short commit) { return transBase.EndTransaction(commit); }

int QorTanusBase::GetNextId(std::string database, std::string counter, std::string* id) {
  return transBase.GetNextId(std::move(database), std::move(counter), id);
}
