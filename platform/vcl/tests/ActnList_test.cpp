#include "platform/vcl/ActnList.h"

#include <gtest/gtest.h>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

struct ActionFixture : testing::Test {
  TForm form{nullptr};
  TActionList* list = new TActionList(&form);
  TAction* action = new TAction(&form);
  std::vector<AnsiString> log;
  void SetUp() override {
    action->SetName("aMent");
    action->SetActionList(list);
  }
  void TearDown() override {
    Application->OnActionExecute = nullptr;
    Application->OnActionUpdate = nullptr;
  }
};

TEST_F(ActionFixture, ExecuteAsksTheListThenTheApplicationThenTheAction) {
  action->OnExecute = [&](TObject*) { log.push_back("action"); };
  EXPECT_TRUE(action->Execute());
  list->OnExecute = [&](TBasicAction* a, bool& handled) {
    log.push_back("list " + a->Name());
    handled = true;
  };
  EXPECT_TRUE(action->Execute());
  list->OnExecute = [&](TBasicAction*, bool&) { log.push_back("list declines"); };
  Application->OnActionExecute = [&](TBasicAction*, bool& handled) {
    log.push_back("application");
    handled = true;
  };
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(log, (std::vector<AnsiString>{"action", "list aMent", "list declines", "application"}));
  action->OnExecute = nullptr;
  Application->OnActionExecute = nullptr;
  EXPECT_FALSE(action->Execute()) << "nobody handles the action message";
}

TEST_F(ActionFixture, ADisabledActionDoesNotExecute) {
  action->OnExecute = [&](TObject*) { log.push_back("ran"); };
  action->OnUpdate = [&](TObject*) { action->SetEnabled(false); };
  EXPECT_FALSE(action->Execute());
  EXPECT_TRUE(log.empty());
}

TEST_F(ActionFixture, BoundControlsFollowTheAction) {
  auto* button = new TButton(&form);
  button->SetParent(&form);
  auto* tool = new TToolButton(&form);
  tool->SetParent(&form);
  action->SetCaption("Mentés");
  action->SetImageIndex(4);
  button->SetAction(action);
  tool->SetAction(action);
  EXPECT_EQ(button->Caption(), "Mentés");
  EXPECT_EQ(tool->ImageIndex, 4);
  action->SetEnabled(false);
  action->SetVisible(false);
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(tool->Visible());
  action->SetEnabled(true);
  action->SetVisible(true);
  action->OnExecute = [&](TObject*) { log.push_back("saved"); };
  TUser::Click(button);
  EXPECT_EQ(log, (std::vector<AnsiString>{"saved"}));
  delete action;  // the controls forget it
  action = nullptr;
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
}

TEST_F(ActionFixture, IdleUpdatesOnlyActionsOfShowingControls) {
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetAction(action);
  int updates = 0;
  action->OnUpdate = [&](TObject*) { ++updates; };
  Application->Idle();
  EXPECT_EQ(updates, 0) << "the form is not shown";
  form.Show();
  TUser::Wait(0);
  EXPECT_EQ(updates, 1);
  button->Hide();
  Application->Idle();
  EXPECT_EQ(updates, 1);
  form.Hide();
}

}  // namespace
