/*
 * Runs actions and keeps their links to controls and lists in step. Executing or updating an
 * action hands it along a chain of handlers until one claims it, while a changed property is
 * pushed to the controls registered as clients. An action and its list point at each other, so
 * SetActionList and the destructors of both classes update the two sides together.
 */
#include "platform/vcl/ActnList.h"

#include <algorithm>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace ecvcl {

bool AskHandled(const TActionEvent& event, TBasicAction* action) {
  bool handled = false;
  if (event) event(action, handled);
  return handled;
}

TBasicAction::~TBasicAction() {
  // Bound controls forget the action.
  while (!clients_.empty()) clients_.back()->SetAction(nullptr);
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterClient(TControl* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TBasicAction::UnRegisterClient(TControl* client) { std::erase(clients_, client); }

void TBasicAction::Change(TActionProperty changed) {
  // Loops over a copy, since a client reacting to the change may bind or unbind controls and so
  // alter clients_.
  const std::vector<TControl*> copy = clients_;
  for (TControl* c : copy) c->ActionChanged(changed);
}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* list) {
  // Without this return, setting the same list again would move the action to its end.
  if (list_ == list) return;
  if (list_) std::erase(list_->actions_, this);
  list_ = list;
  if (list_) AppendChild(list_->actions_, this);
}

int TContainedAction::Index() const {
  if (!list_) return -1;
  auto it = std::find(list_->actions_.begin(), list_->actions_.end(), this);
  // SetActionList keeps list_ and actions_ paired, so the search finds the action.
  return static_cast<int>(it - list_->actions_.begin());
}

bool TContainedAction::Execute() {
  if (list_ && list_->ExecuteAction(this)) return true;
  if (Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  return Application->Perform(CM_ACTIONEXECUTE, 0, reinterpret_cast<intptr_t>(this)) == 1;
}

bool TContainedAction::Update() {
  if (list_ && list_->UpdateAction(this)) return true;
  if (Application->UpdateAction(this)) return true;
  if (TBasicAction::Update()) return true;
  return Application->Perform(CM_ACTIONUPDATE, 0, reinterpret_cast<intptr_t>(this)) == 1;
}

// Equal values return early, so clients hear only of real changes; the member is stored before
// Change, so they read the new value.
#define EC_ACTION_SETTER(Setter, member, Type, property) \
  void TCustomAction::Setter(Type v) {                   \
    if (member == v) return;                             \
    member = v;                                          \
    Change(property);                                    \
  }
EC_ACTION_SETTER(SetCaption, caption_, const AnsiString&, apCaption)
EC_ACTION_SETTER(SetHint, hint_, const AnsiString&, apHint)
EC_ACTION_SETTER(SetImageIndex, imageIndex_, int, apImageIndex)
EC_ACTION_SETTER(SetEnabled, enabled_, bool, apEnabled)
EC_ACTION_SETTER(SetVisible, visible_, bool, apVisible)
EC_ACTION_SETTER(SetChecked, checked_, bool, apChecked)
#undef EC_ACTION_SETTER

bool TCustomAction::Execute() {
  // Runs the update chain first, because its handlers may change enabled_, which the next line
  // tests.
  Update();
  return enabled_ && TContainedAction::Execute();
}

TCustomActionList::~TCustomActionList() {
  // Resets list_ directly: SetActionList(nullptr) would erase from actions_ while this loop walks
  // it.
  for (TContainedAction* a : actions_) a->list_ = nullptr;
  actions_.clear();
}

TContainedAction* TCustomActionList::Actions(int index) const {
  if (index < 0 || index >= ActionCount()) ListIndexError(index);
  return actions_[index];
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) { return AskHandled(OnExecute, action); }

bool TCustomActionList::UpdateAction(TBasicAction* action) { return AskHandled(OnUpdate, action); }

}  // namespace ecvcl
