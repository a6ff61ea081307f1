/*
 * Checks the values and events of edits, combo boxes, buttons and check boxes, both when code sets
 * them and when TUser acts as the user. The two differ: a change from code fires some events and
 * not others, while user actions run the key and click handlers and can throw EUserAction. Where
 * order matters, handlers append to a log that is compared as a whole.
 */
#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

struct EventsFixture : testing::Test {
  TForm form{nullptr};
  std::vector<AnsiString> log;
  // Returns a handler that ignores its sender and appends the given text. It holds the text by
  // copy but the fixture by pointer, so it must not run after the fixture is gone.
  TNotifyEvent Log(const AnsiString& what) {
    return [this, what](TObject*) { log.push_back(what); };
  }
};

TEST_F(EventsFixture, CodeChangesFireAsTheVclFiresThem) {
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->OnChange = Log("edit change");
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->Items().Add("egy");
  combo->Items().Add("kettő");
  combo->OnChange = Log("combo change");
  combo->OnClick = Log("combo click");
  auto* check = new TCheckBox(&form);
  check->SetParent(&form);
  check->OnClick = Log("check click");
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->OnSetEditText = [&](TObject*, int, int, const AnsiString&) { log.push_back("grid set"); };
  grid->OnSelectCell = [&](TObject*, int, int, bool&) { log.push_back("grid select"); };

  edit->SetText("abc");
  edit->SetText("abc");  // unchanged: nothing
  combo->SetItemIndex(1);
  // Setting the text of an item silently selects that item too, so ItemIndex is 0 afterwards
  // although 1 was set just before.
  combo->SetText("egy");
  check->SetChecked(true);
  check->SetChecked(true);  // unchanged: nothing
  grid->SetCells(1, 1, "x");

  EXPECT_EQ(log, (std::vector<AnsiString>{"edit change", "check click"}));
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(grid->Cells(1, 1), "x");
}

TEST_F(EventsFixture, TypingGoesKeyByKeyThroughKeyPressAndChange) {
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetCharCase(ecUpperCase);
  edit->MaxLength = 3;
  edit->OnKeyPress = [&](TObject*, char& key) {
    if (key == '-') key = 0;
  };
  edit->OnChange = [&](TObject*) { log.push_back(edit->Text()); };
  // The dash is swallowed by OnKeyPress and d is dropped as a fourth character, so five keys give
  // three changes. OnChange already sees the text in upper case.
  TUser::Type(edit, "a-bcd");
  EXPECT_EQ(log, (std::vector<AnsiString>{"A", "AB", "ABC"}));
  EXPECT_TRUE(edit->Modified);
  edit->ReadOnly = true;
  // On a read-only edit this leaves the text alone and does not throw.
  TUser::Clear(edit);
  EXPECT_EQ(edit->Text(), "ABC");
}

TEST_F(EventsFixture, UserPickFiresClickThenChange) {
  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->Style = csDropDownList;
  combo->Items().Add("egy");
  combo->Items().Add("kettő");
  combo->OnClick = Log("click");
  // Reading Text inside the handler shows that the new item is already in place when OnChange
  // runs.
  combo->OnChange = [&](TObject*) { log.push_back("change " + combo->Text()); };
  TUser::Pick(combo, "kettő");
  EXPECT_EQ(log, (std::vector<AnsiString>{"click", "change kettő"}));
  EXPECT_THROW(TUser::Pick(combo, "három"), EUserAction);
  combo->SetEnabled(false);
  EXPECT_THROW(TUser::Pick(combo, 0), EUserAction);
}

TEST(ComboBoxTest, SortingKeepsEachItemsObject) {
  TComboBox combo(nullptr);
  TObject one, two, three;
  combo.Items().AddObject("Szeged", &one);
  combo.Items().AddObject("Budapest", &two);
  combo.Items().AddObject("Győr", &three);
  combo.SetSorted(true);
  ASSERT_EQ(combo.Items().Count(), 3);
  EXPECT_EQ(combo.Items()[0], "Budapest");
  EXPECT_EQ(combo.Items().Objects(0), &two);
  EXPECT_EQ(combo.Items()[1], "Győr");
  EXPECT_EQ(combo.Items().Objects(1), &three);
  EXPECT_EQ(combo.Items().Objects(2), &one);
  // Later items go to their sorted place with their object; duplicates stay.
  TObject four;
  // The equal item goes behind the one already there, so the result is index 1, neither 0 nor the
  // end of the list.
  EXPECT_EQ(combo.Items().AddObject("Budapest", &four), 1);
  EXPECT_EQ(combo.Items().Objects(1), &four);
}

TEST(ComboBoxTest, IndexOutsideTheItemsSelectsNoneAndClearingEmptiesText) {
  TComboBox combo(nullptr);
  combo.Items().Add("a");
  combo.SetItemIndex(0);
  EXPECT_EQ(combo.Text(), "a");
  // 5 is past the single item: nothing is thrown, but the earlier selection and its text are given
  // up.
  combo.SetItemIndex(5);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
  combo.SetItemIndex(0);
  combo.Items().Clear();
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
}

// The selection stays on its item while items come and go around it.
TEST(ComboBoxTest, ItemIndexFollowsItsItem) {
  struct Step {
    const char* what;
    std::function<void(TComboBox&)> change;
    int index;
    AnsiString text;
  };
  // The steps build on each other, so their order matters. From A B C with B selected, the list
  // becomes A B C D, then 0 A B C D, 0 A x B C D, A x B C D, A x B D and at last A x D.
  const Step steps[] = {
      {"add after", [](TComboBox& c) { c.Items().Add("D"); }, 1, "B"},
      {"insert before", [](TComboBox& c) { c.Items().Insert(0, "0"); }, 2, "B"},
      {"insert at it", [](TComboBox& c) { c.Items().Insert(2, "x"); }, 3, "B"},
      {"delete before", [](TComboBox& c) { c.Items().Delete(0); }, 2, "B"},
      {"delete after", [](TComboBox& c) { c.Items().Delete(3); }, 2, "B"},
      {"delete it", [](TComboBox& c) { c.Items().Delete(2); }, -1, ""},
  };
  TComboBox combo(nullptr);
  combo.Style = csDropDownList;
  for (const char* s : {"A", "B", "C"}) combo.Items().Add(s);
  combo.SetItemIndex(1);
  for (const Step& s : steps) {
    s.change(combo);
    EXPECT_EQ(combo.ItemIndex(), s.index) << s.what;
    EXPECT_EQ(combo.Text(), s.text) << s.what;
  }
  // A sorted list: an item added at a sorted place before the selection moves it.
  TComboBox sorted(nullptr);
  sorted.Style = csDropDownList;
  sorted.SetSorted(true);
  for (const char* s : {"Kétüzemű", "Dízel"}) sorted.Items().Add(s);
  // The sorted order is Dízel, Kétüzemű, so index 1 is the item added first. Benzines later takes
  // place 0 and pushes it to 2.
  sorted.SetItemIndex(1);
  EXPECT_EQ(sorted.Text(), "Kétüzemű");
  sorted.Items().Add("Benzines");
  EXPECT_EQ(sorted.ItemIndex(), 2);
  EXPECT_EQ(sorted.Text(), "Kétüzemű");
}

TEST(ButtonTest, ModalResultReachesTheFormBeforeOnClick) {
  TForm form(nullptr);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->ModalResult = mrOk;
  TModalResult seen = mrNone;
  // Read inside the handler, since a check after Click could not tell which of the two came first.
  button->OnClick = [&](TObject*) { seen = form.ModalResult(); };
  button->Click();
  EXPECT_EQ(seen, mrOk);
}


TEST(CheckBoxTest, GrayedStateFromCodeAndTheClickCycle) {
  TForm form(nullptr);
  auto* check = new TCheckBox(&form);
  check->SetParent(&form);
  check->SetCaption("Minden példány külön lapra");
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };

  check->SetState(cbGrayed);  // allowed from code without AllowGrayed
  EXPECT_EQ(check->State(), cbGrayed);
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(check->SnapshotValue(), "[-] \"Minden példány külön lapra\"");
  check->SetState(cbGrayed);
  EXPECT_EQ(clicks, 1);  // unchanged: nothing fires

  // Each row: AllowGrayed, state before a click, state after it.
  const struct {
    bool allowGrayed;
    TCheckBoxState before, after;
  } cycle[] = {
      {false, cbUnchecked, cbChecked}, {false, cbChecked, cbUnchecked}, {false, cbGrayed, cbChecked},
      {true, cbUnchecked, cbGrayed},   {true, cbChecked, cbUnchecked},  {true, cbGrayed, cbChecked},
  };
  // Without AllowGrayed a grayed box goes to checked, and further clicks alternate between checked
  // and unchecked. With it the cycle is unchecked, grayed, checked, unchecked.
  for (const auto& row : cycle) {
    check->AllowGrayed = row.allowGrayed;
    check->SetState(row.before);
    TUser::Click(check);
    EXPECT_EQ(check->State(), row.after) << row.allowGrayed << " " << row.before;
  }

  check->SetState(cbGrayed);
  // Checked() is already false for a grayed box, so the setter has to compare the state; comparing
  // Checked() would make this call do nothing.
  check->SetChecked(false);  // unchecks a grayed box
  EXPECT_EQ(check->State(), cbUnchecked);
}

}  // namespace
