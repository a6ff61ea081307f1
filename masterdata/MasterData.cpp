/*
 * Holds the helpers the master-data windows share, chiefly a guard that rolls back a transaction
 * level unless End has closed it first.
 */
#include "masterdata/MasterData.h"

#include "core/SharedDataModule.h"
#include "process/ProcessShared.h"

namespace masterdata {

std::string Key(int n) { return tanbase::FormatInt("%023lld", n); }

DbHandler& Db(const char* function) { return tanbase::SharedDb(function); }

// Members are initialised in the order of their declaration, so begun_ must stay declared before
// open_, which reads it.
TransactionLevel::TransactionLevel(DbHandler& db, const std::string& name)
    : db_(db), begun_(db.BeginTransaction(name)), open_(begun_ == 0) {}

TransactionLevel::~TransactionLevel() {
  if (!open_) return;
  try {
    db_.EndTransaction(0);
  } catch (...) {
    // The roll-back of a level left by an exception: the first failure is the one reported.
  }
}

int TransactionLevel::End(bool commit) {
  if (!open_) return 0;
  // Cleared before the call, so if EndTransaction throws, the destructor does not end the same
  // level a second time.
  open_ = false;
  return db_.EndTransaction(commit ? 1 : 0);
}

TAction* NewAction(TComponent* owner, TActionList* list, const char* name, const char* caption, const char* hint,
                   int image) {
  auto* a = new TAction(owner);
  a->SetName(name);
  a->SetActionList(list);
  a->SetCaption(caption);
  a->SetHint(hint);
  a->SetImageIndex(image);
  return a;
}

void CloseHoldingForm(TControl* control, int result) {
  if (TCustomForm* form = TdmShared::GetParentForm(control)) form->SetModalResult(result);
}

}  // namespace masterdata
