// Actions and action lists. A control bound to an action (TControl::SetAction)
// takes the action's caption, hint, enabled, visible, checked and image index
// and follows every later change of them, one property at a time: a change pushes only
// the property that changed, so a control's own later change of another one stays
// (as the action link does); clicking it executes the action.
#pragma once

#include <vector>

#include "platform/vcl/Classes.h"

inline namespace ecvcl {

class TControl;
class TBasicAction;
class TCustomAction;
class TCustomActionList;
class TCustomImageList;

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

// Which action property a bound control is told about; apAll when it binds.
enum TActionProperty { apAll, apCaption, apHint, apImageIndex, apEnabled, apVisible, apChecked };

// Calls the event (when assigned) with Handled false and returns Handled.
bool AskHandled(const TActionEvent& event, TBasicAction* action);

class TBasicAction : public TComponent {
 public:
  using TComponent::TComponent;
  ~TBasicAction() override;

  // Runs OnExecute when assigned; true when it ran.
  virtual bool Execute();
  // Runs OnUpdate when assigned; true when it ran.
  virtual bool Update();

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // The controls bound to this action (kept by TControl::SetAction).
  void RegisterClient(TControl* client);
  void UnRegisterClient(TControl* client);

  // This action as a TCustomAction, or null: dynamic_cast<TCustomAction*>(this) without the search.
  virtual TCustomAction* AsCustomAction() { return nullptr; }

 protected:
  // Tells every bound control that one property changed.
  void Change(TActionProperty changed);

 private:
  std::vector<TControl*> clients_;
};

// An action that can belong to an action list.
class TContainedAction : public TBasicAction {
 public:
  using TBasicAction::TBasicAction;
  ~TContainedAction() override;

  TCustomActionList* ActionList() const { return list_; }
  // Appends the action to the list (null: leaves its list).
  void SetActionList(TCustomActionList* list);
  const AnsiString& Category() const { return category_; }
  void SetCategory(const AnsiString& category) { category_ = category; }
  // Position in its list, -1 without list.
  int Index() const;

  // In this order, the first that answers: the list's ExecuteAction, the
  // application's ExecuteAction, the own OnExecute, the action-execute
  // message to the application (Perform(CM_ACTIONEXECUTE, 0, action) == 1).
  bool Execute() override;
  // The same chain with the update handlers and CM_ACTIONUPDATE.
  bool Update() override;

 private:
  friend class TCustomActionList;
  TCustomActionList* list_ = nullptr;
  AnsiString category_;
};

class TCustomAction : public TContainedAction {
 public:
  using TContainedAction::TContainedAction;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  // "short|long" hints keep both parts here; controls take the whole text.
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  int HelpContext = 0;
  AnsiString HelpKeyword;

  // Updates first; a disabled action does not run (false).
  bool Execute() override;

  TCustomAction* AsCustomAction() override { return this; }

 private:
  AnsiString caption_;
  AnsiString hint_;
  int imageIndex_ = -1;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
};

// The action as a TCustomAction, or null (also for no action).
inline TCustomAction* CustomActionOf(TBasicAction* action) { return action ? action->AsCustomAction() : nullptr; }

class TAction : public TCustomAction {
 public:
  using TCustomAction::TCustomAction;
};

class TCustomActionList : public TComponent {
 public:
  using TComponent::TComponent;
  ~TCustomActionList() override;  // the actions leave the list (they belong to their owner)

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  // Throws EListError outside 0 .. ActionCount() - 1.
  TContainedAction* Actions(int index) const;

  // OnExecute with Handled false; its Handled is the answer (false when unassigned).
  virtual bool ExecuteAction(TBasicAction* action);
  // The same with OnUpdate.
  virtual bool UpdateAction(TBasicAction* action);

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TCustomImageList* Images = nullptr;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
};

class TActionList : public TCustomActionList {
 public:
  using TCustomActionList::TCustomActionList;
};

}  // namespace ecvcl
