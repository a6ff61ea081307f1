/*
 * Tests an action list that runs and updates actions, turning exceptions from their handlers into
 * message boxes or events. Most tests share a fixture with a shown form whose button is tied to
 * one action, so a simulated click travels through the button and the action to the list. Others
 * call the list directly to see which handler is chosen and what becomes of the handled flag. A
 * scripted driver records the boxes, and it must be in place before the form is shown.
 */
#include "core/QorActionList.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/QorExcept.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"

namespace {

// The itemised document summary's list: alActions with aMegsem, aStartType and aStartNap,
// aStartType on a button of a shown form.
class ActionListTest : public ::testing::Test {
 protected:
  // The order in which the actions join the list matters: UpdateActions visits them in that order,
  // and a test below compares the resulting names.
  ActionListTest() {
    list.SetName("alActions");
    for (TAction* a : {&aMegsem, &aStartType, &aStartNap}) a->SetActionList(&list);
    aMegsem.SetName("aMegsem");
    aStartType.SetName("aStartType");
    aStartNap.SetName("aStartNap");
    aStartType.SetCategory("Lekérdezés");
    aStartType.SetCaption("Típus szerint");
    // The form owns the button and deletes it, so the fixture keeps only a plain pointer.
    button = new TButton(&form);
    button->SetParent(&form);
    button->SetAction(&aStartType);
    form.Show();
  }
  // Runs before the members are destroyed, so the form is hidden while the driver and the actions
  // still exist.
  ~ActionListTest() override { form.Hide(); }

  void Click() { TUser::Click(button); }

  // Declaration order is part of the setup: scope refers to driver, and form comes after the list
  // and actions, so the form and its button are destroyed before the action the button uses.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TQorActionList list{nullptr};
  TAction aMegsem{nullptr}, aStartType{nullptr}, aStartNap{nullptr};
  TForm form{nullptr};
  TButton* button;
};

// With no exception event assigned, the list shows a box itself. Its text names the list and the
// action, then gives the exception's message.
TEST_F(ActionListTest, AModuleExceptionEndsInTheListsErrorBox) {
  aStartType.OnExecute = [](TObject*) { throw QorExceptBase("Nincs adat!"); };
  Click();
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Unhandled STL-exception");
  EXPECT_EQ(driver.Boxes()[0].text, "Action: alActions / aStartType\r\nException: Nincs adat!");
  EXPECT_EQ(driver.Boxes()[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
}

// A thrown int carries no message, so the list writes its own text from the list and action names,
// ending in a space. That box has an empty caption, unlike the one for a VCL exception.
TEST_F(ActionListTest, AVclExceptionAndAThrownValueHaveTheirOwnBoxes) {
  aStartType.OnExecute = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
  Click();
  aStartType.OnExecute = [](TObject*) { throw 42; };
  Click();
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Unhandled exception");
  EXPECT_EQ(driver.Boxes()[0].text, "Action: alActions / aStartType\r\nException: 'x' is not a valid integer value");
  EXPECT_EQ(driver.Boxes()[1].caption, "");
  EXPECT_EQ(driver.Boxes()[1].text,
            "Action: alActions / aStartType\r\nException: Unknown exception caught in QorActionList alActions when "
            "executed the Action aStartType ");
}

// An assigned event replaces the box. A thrown value that is no exception object, here a string
// literal, reaches OnStdException with the generated text rather than its own. The title is the
// action's category until ExceptTitleType selects the caption.
TEST_F(ActionListTest, AssignedEventsTakeTheExceptionsWithTheTitle) {
  AnsiString vclTitle, vclText, stdTitle, stdText;
  list.OnException = [&](const Exception& e, const AnsiString& title) {
    vclText = e.Message();
    vclTitle = title;
  };
  list.OnStdException = [&](const std::exception& e, const AnsiString& title) {
    stdText = e.what();
    stdTitle = title;
  };
  aStartType.OnExecute = [](TObject*) { throw Exception("rossz"); };
  Click();
  EXPECT_EQ(vclText, "rossz");
  EXPECT_EQ(vclTitle, "Lekérdezés");
  aStartType.OnExecute = [](TObject*) { throw "szöveg"; };
  list.ExceptTitleType = etActionCaption;
  Click();
  EXPECT_EQ(stdText, "Unknown exception caught in QorActionList alActions when executed the Action aStartType ");
  EXPECT_EQ(stdTitle, "Típus szerint");
  EXPECT_TRUE(driver.Boxes().empty());
}

// The order is the list's OnExecute, then the application's OnActionExecute, then the action's own
// handler. Handlers are added from the last to the first, so each call stops one step earlier and
// every counter ends at 1. The application handler leaves handled false, yet the action's handler
// is not run: being assigned is enough to end the search.
TEST_F(ActionListTest, ExecuteGoesToTheFirstHandlerThatIsThere) {
  int own = 0, app = 0, action = 0;
  aStartType.OnExecute = [&](TObject* sender) {
    EXPECT_EQ(sender, &aStartType);
    ++action;
  };
  bool handled = false;
  list.QorActionExecute(&aStartType, handled);
  EXPECT_TRUE(handled);
  Application->OnActionExecute = [&](TBasicAction*, bool&) { ++app; };
  handled = false;
  list.QorActionExecute(&aStartType, handled);
  EXPECT_FALSE(handled);
  list.OnExecute = [&](TBasicAction* a, bool& h) {
    EXPECT_EQ(a, &aStartType);
    h = true;
    ++own;
  };
  handled = false;
  list.QorActionExecute(&aStartType, handled);
  EXPECT_TRUE(handled);
  // Application is global and this handler captures a local by reference, so it must be removed
  // before the test returns.
  Application->OnActionExecute = nullptr;
  EXPECT_EQ(own, 1);
  EXPECT_EQ(app, 1);
  EXPECT_EQ(action, 1);
  // No handler anywhere: the application's action message, which nothing answers.
  handled = true;
  list.OnExecute = nullptr;
  bool unhandled = false;
  list.QorActionExecute(&aMegsem, unhandled);
  EXPECT_FALSE(unhandled);
}

// A handler that returns normally leaves handled true even if it set it to false. When it throws,
// the flag stays false and the exception is shown in a box, with an empty caption for the
// std::runtime_error.
TEST_F(ActionListTest, UpdatesAlwaysEndHandledUnlessTheyFail) {
  bool handled = false;
  list.OnUpdate = [](TBasicAction*, bool& h) { h = false; };
  list.QorActionUpdate(&aStartType, handled);
  EXPECT_TRUE(handled);
  list.OnUpdate = [](TBasicAction*, bool& h) {
    h = false;
    throw std::runtime_error("frissítés");
  };
  handled = false;
  list.QorActionUpdate(&aStartType, handled);
  EXPECT_FALSE(handled);
  list.OnUpdate = [](TBasicAction*, bool&) { throw Exception("vcl"); };
  list.QorActionUpdate(&aStartType, handled);
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].caption, "");
  EXPECT_EQ(driver.Boxes()[0].text, "Action: alActions / aStartType\r\nException: frissítés");
  EXPECT_EQ(driver.Boxes()[1].caption, "Unhandled exception");
}

// The hint is split at the bar: "Rövid|Hosszú súgó" gives "Rövid" as short hint and "Hosszú súgó"
// as long hint. Without a bar both are the whole text, and with nothing before it the short hint
// is empty. etNone and a value outside the listed kinds give an empty title.
TEST_F(ActionListTest, TitlesByKind) {
  struct Case {
    const char* hint;
    QorExceptTitleType type;
    const char* title;
  } cases[] = {
      {"Rövid|Hosszú súgó", etActionShortHint, "Rövid"}, {"Rövid|Hosszú súgó", etActionHint, "Hosszú súgó"},
      {"Egész", etActionShortHint, "Egész"},              {"Egész", etActionHint, "Egész"},
      {"|Csak hosszú", etActionShortHint, ""},            {"Rövid|Hosszú súgó", etNone, ""},
      {"Rövid|Hosszú súgó", etActionCategory, "Lekérdezés"},
      {"Rövid|Hosszú súgó", static_cast<QorExceptTitleType>(9), ""},
  };
  for (const Case& c : cases) {
    aStartType.SetHint(c.hint);
    list.ExceptTitleType = c.type;
    EXPECT_EQ(list.GetExceptTitle(&aStartType), c.title) << c.hint << " " << c.type;
  }
  // A plain TBasicAction has no category to offer, so the title is empty even when the category is
  // asked for.
  TBasicAction basic(nullptr);
  list.ExceptTitleType = etActionCategory;
  EXPECT_EQ(list.GetExceptTitle(&basic), "");
}

// Categories are compared with case, so "lekérdezés" matches nothing. An empty category is no
// filter for actions without one but selects the whole list, including aStartType, which has a
// category.
TEST_F(ActionListTest, UpdateActionsByExactCategory) {
  std::vector<AnsiString> updated;
  // The action pointer is captured by value because the loop variable changes; the result vector
  // is captured by reference.
  for (TAction* a : {&aMegsem, &aStartType, &aStartNap})
    a->OnUpdate = [&updated, a](TObject*) { updated.push_back(a->Name()); };
  aStartNap.SetCategory("Lekérdezés");
  list.UpdateActions("Lekérdezés");
  EXPECT_EQ(updated, (std::vector<AnsiString>{"aStartType", "aStartNap"}));
  updated.clear();
  list.UpdateActions("lekérdezés");
  EXPECT_TRUE(updated.empty());
  list.UpdateActions("");
  EXPECT_EQ(updated, (std::vector<AnsiString>{"aMegsem", "aStartType", "aStartNap"}));
}

// Names are matched with case, and an unknown name gives nullptr. Clear on an empty list does
// nothing; otherwise it deletes the actions, which also takes them out of their owner, so a and b
// must not be used after it.
TEST(QorActionList, FindingByNameAndClearing) {
  TComponent owner(nullptr);
  TQorActionList list(nullptr);
  list.Clear();
  EXPECT_EQ(list.ActionCount(), 0);
  auto* a = new TAction(&owner);
  a->SetName("aMent");
  a->SetActionList(&list);
  auto* b = new TAction(&owner);
  b->SetName("aNyomtat");
  b->SetActionList(&list);
  EXPECT_EQ(list.GetActionByName("aNyomtat"), b);
  EXPECT_EQ(list.GetActionByName("anyomtat"), nullptr);
  EXPECT_EQ(list.GetActionByName("aTorol"), nullptr);
  list.Clear();
  EXPECT_EQ(list.ActionCount(), 0);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

}  // namespace
