/*
 * Tests how actions execute, update and pass their properties to bound controls. Handlers write to
 * a shared log or counter, and the expectations compare its order and content. Some tests change
 * the action directly; others drive controls through TUser or let the application go idle, which
 * needs a showing form before updates run.
 */
#include "platform/vcl/ActnList.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"

namespace {

// Gives each test a form with an action list and one action in it. form is declared first because
// the initialisers of list and action take its address. The application object is shared between
// tests, so TearDown drops its handlers: they capture this fixture and would outlive it.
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
  // This handler leaves handled false, so the request goes on to the application, which takes it
  // before the action's own OnExecute is reached.
  list->OnExecute = [&](TBasicAction*, bool&) { log.push_back("list declines"); };
  Application->OnActionExecute = [&](TBasicAction*, bool& handled) {
    log.push_back("application");
    handled = true;
  };
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(log, (std::vector<AnsiString>{"action", "list aMent", "list declines", "application"}));
  // With the action's and the application's handlers gone, the list's declining one is left, and
  // Execute returns false. The log was compared before this call, so its extra entry does not
  // matter.
  action->OnExecute = nullptr;
  Application->OnActionExecute = nullptr;
  EXPECT_FALSE(action->Execute()) << "nobody handles the action message";
}

TEST_F(ActionFixture, ADisabledActionDoesNotExecute) {
  action->OnExecute = [&](TObject*) { log.push_back("ran"); };
  // The action starts enabled and is disabled by its own OnUpdate, so the test passes only if
  // Execute runs the update before it looks at Enabled.
  action->OnUpdate = [&](TObject*) { action->SetEnabled(false); };
  EXPECT_FALSE(action->Execute());
  EXPECT_TRUE(log.empty());
}

TEST_F(ActionFixture, BoundControlsFollowTheAction) {
  auto* button = new TButton(&form);
  button->SetParent(&form);
  auto* tool = new TToolButton(&form);
  tool->SetParent(&form);
  // Set before the controls are bound, so the caption and image checked below must have been
  // handed over by SetAction itself.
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
  // Both must be restored before the click, since TUser::Click refuses a hidden or disabled
  // control.
  action->SetEnabled(true);
  action->SetVisible(true);
  action->OnExecute = [&](TObject*) { log.push_back("saved"); };
  TUser::Click(button);
  EXPECT_EQ(log, (std::vector<AnsiString>{"saved"}));
  delete action;  // the controls forget it
  // Keeps the fixture from holding a dangling pointer. The two checks after it cover both links:
  // from the button to the action and from the list to the action.
  action = nullptr;
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
}

// Only a TCustomAction hands its properties to the controls: a bare TBasicAction leaves theirs.
TEST_F(ActionFixture, ABasicActionLeavesTheControlsProperties) {
  action->SetCaption("Mentés");
  action->SetImageIndex(4);
  action->SetChecked(true);
  auto* basic = new TBasicAction(&form);
  for (TBasicAction* a : {static_cast<TBasicAction*>(action), basic}) {
    const bool custom = a == action;
    // New controls in each pass, so nothing the first action handed over can show up in the
    // second. With the bare action the tool button must keep image -1 and the check box its own
    // caption "OBD".
    auto* tool = new TToolButton(&form);
    auto* check = new TCheckBox(&form);
    check->SetCaption("OBD");
    for (TControl* c : {static_cast<TControl*>(tool), static_cast<TControl*>(check)}) {
      c->SetParent(&form);
      c->SetAction(a);
    }
    EXPECT_EQ(CustomActionOf(a), custom ? action : nullptr);
    EXPECT_EQ(tool->ImageIndex, custom ? 4 : -1);
    EXPECT_EQ(tool->Down, custom);
    EXPECT_EQ(check->Caption(), custom ? "Mentés" : "OBD");
    EXPECT_EQ(check->Checked(), custom);
  }
  EXPECT_EQ(CustomActionOf(nullptr), nullptr);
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
  // A wait of 0 ms passes no time but still runs the idle updates. The count must be exactly 1
  // here and stay 1 once the button is hidden, although the form still shows.
  TUser::Wait(0);
  EXPECT_EQ(updates, 1);
  button->Hide();
  Application->Idle();
  EXPECT_EQ(updates, 1);
  form.Hide();
}

// A change of one action property reaches the bound controls alone: the tool button's
// own Visible and Caption stay when the action's Enabled or ImageIndex changes.
TEST_F(ActionFixture, AChangePushesOnlyThatProperty) {
  auto* tool = new TToolButton(&form);
  tool->SetParent(&form);
  action->SetCaption("Mentés");
  action->SetHint("Mentés|A tanúsítvány mentése");
  action->SetImageIndex(4);
  tool->SetAction(action);
  // From here the tool button differs from the action in each property checked, apart from
  // Enabled. A change that pushed more than its own property would overwrite one of these values
  // and be seen.
  tool->SetVisible(false);
  tool->SetCaption("Saját");
  tool->Hint = "saját";
  tool->ImageIndex = 7;
  tool->Down = true;
  // One change to the action and the complete state expected of the tool button after it.
  struct Step {
    std::function<void()> change;
    AnsiString caption, hint;
    bool enabled, visible;
    int image;
    bool down;
  };
  // The rows build on each other: image 10 from the second row is expected in all later ones.
  // Checked and Visible are switched there and back because the action already has the final
  // value, and setting that alone would change nothing. So Down goes from the button's own true to
  // false in the third row.
  const Step steps[] = {
      {[&] { action->SetEnabled(false); }, "Saját", "saját", false, false, 7, true},
      {[&] { action->SetImageIndex(10); }, "Saját", "saját", false, false, 10, true},
      {[&] { action->SetChecked(true); action->SetChecked(false); }, "Saját", "saját", false, false, 10, false},
      {[&] { action->SetHint("Nyomtatás"); }, "Saját", "Nyomtatás", false, false, 10, false},
      {[&] { action->SetCaption("Mentés-Nyomtatás"); }, "Mentés-Nyomtatás", "Nyomtatás", false, false, 10, false},
      {[&] { action->SetVisible(false); action->SetVisible(true); }, "Mentés-Nyomtatás", "Nyomtatás", false, true, 10, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    s.change();
    // Puts the row's index into a failure message, as the expectations are shared by all rows.
    SCOPED_TRACE(n++);
    EXPECT_EQ(tool->Caption(), s.caption);
    EXPECT_EQ(tool->Hint, s.hint);
    EXPECT_EQ(tool->Enabled(), s.enabled);
    EXPECT_EQ(tool->Visible(), s.visible);
    EXPECT_EQ(tool->ImageIndex, s.image);
    EXPECT_EQ(tool->Down, s.down);
  }
}

// After every gesture the application goes idle: a button that the action's OnUpdate
// enables from an edit's text can be clicked right after the typing, without a wait.
TEST_F(ActionFixture, GesturesEndInAnIdleUpdate) {
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetAction(action);
  // The button's state depends on the edit's text solely through this handler, so it is right
  // after a gesture only if an idle update has run.
  action->OnUpdate = [&](TObject*) { action->SetEnabled(!edit->Text().empty()); };
  action->OnExecute = [&](TObject*) { log.push_back("saved " + edit->Text()); };
  form.Show();
  TUser::Focus(edit);
  EXPECT_FALSE(button->Enabled()) << "the focus gesture went idle";
  // The edit is still empty, so the update has disabled the button and the click is refused before
  // anything is logged.
  EXPECT_THROW(TUser::Click(button), EUserAction);
  // The update after the typing enables the button for the very next click; the one after Clear
  // disables it again. A single log entry shows that the refused click saved nothing.
  TUser::Type(edit, "ABC");
  TUser::Click(button);
  TUser::Clear(edit);
  EXPECT_FALSE(button->Enabled());
  EXPECT_EQ(log, (std::vector<AnsiString>{"saved ABC"}));
  form.Hide();
}

}  // namespace
