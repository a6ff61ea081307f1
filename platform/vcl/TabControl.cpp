/*
 * Tracks the selected tab as an index that is checked again at each read, because Tabs() hands out
 * the list itself and it can shrink without the control being told.
 */
#include "platform/vcl/TabControl.h"

namespace ecvcl {

TTabControl::TTabControl(TComponent* AOwner) : TCustomControl(AOwner) { TabStop = true; }

int TTabControl::TabIndex() const { return tabIndex_ >= 0 && tabIndex_ < tabs_.Count() ? tabIndex_ : -1; }

void TTabControl::SetTabIndex(int index) { tabIndex_ = index >= 0 && index < tabs_.Count() ? index : -1; }

bool TTabControl::UserSelectTab(int index) {
  if (index < 0 || index >= tabs_.Count()) ListIndexError(index);
  if (index == TabIndex()) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  // Stored before OnChange, so the handler already reads the new tab.
  tabIndex_ = index;
  if (OnChange) OnChange(this);
  return true;
}

AnsiString TTabControl::SnapshotValue() const {
  const int index = TabIndex();
  return index >= 0 ? "tab \"" + tabs_[index] + "\"" : AnsiString("no tab");
}

}  // namespace ecvcl
