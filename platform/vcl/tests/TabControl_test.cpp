/*
 * Checks a tab control's selection from code, which fires no events, and from the user, whose
 * click passes through OnChanging and may be refused there. The fixture writes each event with the
 * tab index of that moment into one string, so both the order and the index a handler sees are
 * compared.
 */
#include "platform/vcl/TabControl.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

class TabControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tabs = new TTabControl(&form);
    tabs->SetName("tcTabs");
    tabs->SetParent(&form);
    for (const char* caption : {"Felülvizsgálóhely", "Telephely", "Nyomtatások"}) tabs->Tabs().Add(caption);
    tabs->OnChanging = [this](TObject*, bool& allow) {
      events += "changing" + IntToStr(tabs->TabIndex()) + " ";
      allow = allowChange;
    };
    tabs->OnChange = [this](TObject*) { events += "change" + IntToStr(tabs->TabIndex()) + " "; };
  }
  TForm form{nullptr};
  TTabControl* tabs = nullptr;
  AnsiString events;
  bool allowChange = true;
};

TEST_F(TabControlTest, CodeSelectsSilentlyAndOutsideTheTabsSelectsNone) {
  // Adding tabs in SetUp selects none of them.
  EXPECT_EQ(tabs->TabIndex(), -1);
  tabs->SetTabIndex(2);
  EXPECT_EQ(tabs->TabIndex(), 2);
  EXPECT_EQ(tabs->SnapshotValue(), "tab \"Nyomtatások\"");
  tabs->SetTabIndex(3);
  EXPECT_EQ(tabs->TabIndex(), -1);
  tabs->SetTabIndex(1);
  tabs->Tabs().Clear();  // the selected tab is gone
  EXPECT_EQ(tabs->TabIndex(), -1);
  EXPECT_EQ(tabs->SnapshotValue(), "no tab");
  EXPECT_EQ(events, "");
}

TEST_F(TabControlTest, UserClickAsksChangingWithTheOldTabThenFiresChange) {
  tabs->SetTabIndex(0);
  TUser::SelectTab(tabs, 2);
  EXPECT_EQ(events, "changing0 change2 ");
  events.clear();
  TUser::SelectTab(tabs, 2);  // the shown tab: nothing
  EXPECT_EQ(events, "");
  // A refusal in OnChanging keeps tab 2 selected and skips OnChange.
  allowChange = false;
  TUser::SelectTab(tabs, 1);
  EXPECT_EQ(events, "changing2 ");
  EXPECT_EQ(tabs->TabIndex(), 2);
}

TEST_F(TabControlTest, UserCannotPickAMissingTabOrUseADisabledControl) {
  EXPECT_THROW(TUser::SelectTab(tabs, 3), EUserAction);
  tabs->SetEnabled(false);
  // Tab 1 exists, so here it is the disabled control that makes the click throw.
  EXPECT_THROW(TUser::SelectTab(tabs, 1), EUserAction);
  EXPECT_EQ(events, "");
}

}  // namespace
