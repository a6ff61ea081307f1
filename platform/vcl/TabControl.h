// The tab control: one row of tabs over a client area whose controls stay the same for
// every tab (the program shows and hides them in OnChange). Selecting a tab from code
// fires nothing; the user's click asks OnChanging, then fires OnChange.
#pragma once

#include "platform/vcl/ComCtrls.h"

inline namespace ecvcl {

class TTabControl : public TCustomControl {
 public:
  explicit TTabControl(TComponent* AOwner);
  // The tab captions. Clearing them or removing the selected tab selects none.
  TStrings& Tabs() { return tabs_; }
  const TStrings& Tabs() const { return tabs_; }
  // -1 = none. Setting from code fires nothing; an index outside the tabs selects none.
  int TabIndex() const;
  void SetTabIndex(int index);
  // The user clicks tab index: OnChanging may refuse; else the tab is selected and
  // OnChange fires. Returns whether the tab changed; EListError outside the tabs.
  bool UserSelectTab(int index);
  TCustomImageList* Images = nullptr;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  AnsiString SnapshotValue() const override;

 private:
  TStringList tabs_;
  int tabIndex_ = -1;
};

}  // namespace ecvcl
