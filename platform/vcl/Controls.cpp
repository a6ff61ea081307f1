/*
 * Keeps the tree of controls and what depends on it: which are shown, enabled or focused and where
 * they stand in the tab order. SetParent moves a control between the parents' lists and makes a
 * form give up an active control that leaves with the subtree. Showing, EnabledChain and
 * GetParentForm find their answers by walking the parent chain upward at each call. A bound action
 * hands its properties down through ActionChanged, and Click runs it when no OnClick is assigned.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace ecvcl {

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  // Ends the registration with the action before the control is gone.
  SetAction(nullptr);
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  // Starting at parent itself catches both a control placed into itself and one placed into its
  // own descendant.
  for (const TControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot be placed inside itself");
  TWinControl* self = AsWinControl();
  // Runs while parent_ still leads to the form; after the reassignment GetParentForm could no
  // longer find the old one.
  if (parent_) {
    // The form loses its active control when that leaves with this control.
    if (TCustomForm* form = GetParentForm(this))
      for (const TControl* c = form->ActiveControl(); c; c = c->parent_)
        if (c == this) {
          form->ControlDestroying(form->ActiveControl());
          break;
        }
    std::erase(parent_->controls_, this);
    if (self) std::erase(parent_->tabList_, self);
  }
  parent_ = parent;
  if (parent_) {
    AppendChild(parent_->controls_, this);
    if (self) AppendChild(parent_->tabList_, self);
  }
}

void TControl::SetVisible(bool visible) { visible_ = visible; }

void TControl::SetEnabled(bool enabled) { enabled_ = enabled; }

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_) {
    // A top-level form ends the walk before its own visible_ is looked at; a form with a parent is
    // tested like other controls.
    if (!c->parent_ && dynamic_cast<const TCustomForm*>(c)) return true;
    if (!c->visible_) return false;
  }
  return true;
}

bool TControl::EnabledChain() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void TControl::SetAction(TBasicAction* action) {
  if (action_ == action) return;
  if (action_) action_->UnRegisterClient(this);
  action_ = action;
  if (action_) {
    action_->RegisterClient(this);
    ActionChanged();
  }
}

void TControl::ActionChanged(TActionProperty changed) {
  TCustomAction* a = CustomActionOf(action_);
  if (!a) return;
  const bool all = changed == apAll;
  if (all || changed == apCaption) SetCaption(a->Caption());
  if (all || changed == apHint) Hint = a->Hint();
  // The help settings are copied only on an apAll call, not when a single property changes.
  if (all) {
    HelpContext = a->HelpContext;
    HelpKeyword = a->HelpKeyword;
  }
  if (all || changed == apEnabled) SetEnabled(a->Enabled());
  if (all || changed == apVisible) SetVisible(a->Visible());
}

void TControl::Click() {
  if (OnClick)
    OnClick(this);
  else if (action_)
    action_->Execute();
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void AppendSnapshotRows(std::vector<AnsiString>& lines, int count, const AnsiString& noun,
                        const std::function<AnsiString(int)>& row) {
  const int shown = std::min(count, kSnapshotRows);
  for (int i = 0; i < shown; ++i) lines.push_back(row(i));
  const int more = count - shown;
  if (more == 0) return;
  AnsiString digits = IntToStr(more);
  // Works from the right so earlier positions stay valid: 1234567 becomes 1234,567 at 4 and then
  // 1,234,567 at 1.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  lines.push_back("  ... " + digits + " more " + (more == 1 ? noun.substr(0, noun.size() - 1) : noun));
}

AnsiString TControl::SnapshotValue() const { return text_.empty() ? AnsiString() : "\"" + text_ + "\""; }

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Each deleted child removes itself from controls_ through SetParent(nullptr), which is what ends
// the loop; children must therefore be allocated with new.
TWinControl::~TWinControl() {
  // ~TControl no longer sees a windowed control: leave the tab order here.
  if (Parent()) std::erase(Parent()->tabList_, this);
  while (!controls_.empty()) delete controls_.back();
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) ListIndexError(index);
  return controls_[index];
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tabList_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto& list = Parent()->tabList_;
  // The position counts the list without this control: in A, B, C, moving A to 2 gives B, C, A.
  std::erase(list, this);
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  // Lists controls whatever their TabStop, visibility or enabled state.
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

bool TWinControl::CanFocus() const { return Showing() && EnabledChain(); }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (TCustomForm* form = GetParentForm(this)) form->FocusControl(this);
}

bool TWinControl::Focused() const {
  const TCustomForm* form = GetParentForm(this);
  return form && form->ActiveControl() == this;
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

TCustomForm* GetParentForm(const TControl* control) {
  for (TWinControl* p = control ? control->Parent() : nullptr; p; p = p->Parent())
    if (auto* form = dynamic_cast<TCustomForm*>(p)) return form;
  return nullptr;
}

}  // namespace ecvcl
