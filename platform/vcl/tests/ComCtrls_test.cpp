/*
 * Exercises the list view, page control, up-down and status bar through their public calls and
 * through simulated user gestures. Changes made by the user are expected to raise events, while a
 * page change made from code raises none. Handlers write into local variables of the test, so the
 * checks can compare the exact order or number of events. Snapshot texts show what a control would
 * present without drawing it.
 */
#include "platform/vcl/ComCtrls.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

TEST(ListViewTest, ReportItemsSelectionAndData) {
  TForm form(nullptr);
  auto* view = new TListView(&form);
  view->SetParent(&form);
  view->ViewStyle = vsReport;
  view->Columns().Add()->Caption = "Ellenőrzés";
  view->Columns().Add()->Caption = "Értékelés";
  int data = 7;
  for (const char* name : {"Kipufogó", "Motor"}) {
    TListItem* item = view->Items().Add();
    item->SetCaption(name);
    item->SubItems().Add("megfelelt");
    // The subitem has to be added first, since an image can be set just for a subitem that exists.
    item->SetSubItemImages(0, 2);
    // Data holds the address of a local variable that is declared after the form but stays in
    // scope for the rest of the test.
    item->Data = &data;
  }
  std::vector<std::pair<int, bool>> events;
  view->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { events.emplace_back(item->Index(), selected); };
  TUser::Select(view, 1);
  // Moving the selection reports the old item's loss before the new item's gain, hence {1, false}
  // ahead of {0, true}.
  TUser::Select(view, 0);
  EXPECT_EQ(view->Selected(), view->Items()[0]);
  EXPECT_EQ(view->ItemFocused(), view->Items()[0]);
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {0, true}}));
  EXPECT_EQ(view->Items()[1]->SubItemImages(0), 2);
  // Row 1 has a single subitem. Reading the image of index 1 gives -1, while setting it throws.
  EXPECT_EQ(view->Items()[1]->SubItemImages(1), -1);
  EXPECT_THROW(view->Items()[1]->SetSubItemImages(1, 0), EListError);
  // Deleting the selected row clears selection and focus. Neither passes to "Motor", although that
  // row moves up to index 0.
  view->Items().Delete(0);
  EXPECT_EQ(view->Selected(), nullptr);
  EXPECT_EQ(view->ItemFocused(), nullptr);
  EXPECT_EQ(view->Items()[0]->Caption(), "Motor");
}

TEST(ListViewTest, SortedByCaptionAndSelectAll) {
  TListView view(nullptr);
  for (const char* name : {"P-0002", "A-0001", "C-0003"}) view.Items().Add()->SetCaption(name);
  view.SetSortType(stText);
  // The item is added before it has its caption, so setting the caption must move it to its sorted
  // place, between "A-0001" and "C-0003".
  view.Items().Add()->SetCaption("B-0004");
  std::vector<AnsiString> captions;
  for (int i = 0; i < view.Items().Count(); ++i) captions.push_back(view.Items()[i]->Caption());
  EXPECT_EQ(captions, (std::vector<AnsiString>{"A-0001", "B-0004", "C-0003", "P-0002"}));
  // MultiSelect comes before SelectAll, as more than one item is to be selected at once.
  view.MultiSelect = true;
  view.SelectAll();
  EXPECT_TRUE(view.Items()[3]->Selected());
  EXPECT_TRUE(view.Items()[0]->Selected());
  view.ClearSelection();
  EXPECT_EQ(view.Selected(), nullptr);
}

TEST(PageControlTest, OnlyTheActivePageShowsAndTheUserChangeAsksFirst) {
  TForm form(nullptr);
  auto* pages = new TPageControl(&form);
  pages->SetParent(&form);
  auto* first = new TTabSheet(&form);
  first->SetPageControl(pages);
  auto* second = new TTabSheet(&form);
  second->SetPageControl(pages);
  auto* edit = new TEdit(&form);
  edit->SetParent(second);
  // The first sheet attached becomes the active page. The edit sits on the second, so it isn't
  // showing yet.
  EXPECT_EQ(pages->ActivePage(), first);
  EXPECT_FALSE(edit->Showing());
  bool allow = false;
  int changes = 0;
  // The handler reads allow by reference, so the same handler refuses the first change and lets
  // the second through.
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  pages->OnChange = [&](TObject*) { ++changes; };
  // A refused change returns false and must not fire OnChange. The final count of 1 covers the
  // accepted change alone.
  EXPECT_FALSE(pages->UserSelectPage(1));
  allow = true;
  EXPECT_TRUE(pages->UserSelectPage(1));
  EXPECT_TRUE(edit->Showing());
  pages->SetActivePageIndex(0);  // from code: no events
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(second->PageIndex(), 1);
}

TEST(UpDownTest, PositionStaysInRangeAndReachesTheAssociate) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  auto* upDown = new TUpDown(&form);
  upDown->SetParent(&form);
  // The range is set before the position, so 3 is already a valid value when it is assigned.
  upDown->Min = 1;
  upDown->Max = 3;
  upDown->SetAssociate(edit);
  upDown->SetPosition(3);
  // At Max the step up has no effect: 3 stays 3. The step down then gives 2, which is written into
  // the edit.
  TUser::Press(upDown, btNext);
  EXPECT_EQ(upDown->Position(), 3);
  TUser::Press(upDown, btPrev);
  EXPECT_EQ(edit->Text(), "2");
}

TEST(StatusBarTest, PanelsHoldTheirTextsInTheSnapshot) {
  TStatusBar bar(nullptr);
  EXPECT_EQ(bar.SnapshotValue(), "");
  bar.Panels.Add()->Width = 200;
  bar.Panels.Add()->Text = "Oldalak száma: 3";
  // The first panel gets its text after the second one, yet the snapshot lists the texts in panel
  // order.
  bar.Panels[0]->Text = "Aktuális oldal: 1";
  EXPECT_EQ(bar.Panels.Count(), 2);
  EXPECT_EQ(bar.Panels[0]->Width, 200);
  EXPECT_EQ(bar.SnapshotValue(), "\"Aktuális oldal: 1\" | \"Oldalak száma: 3\"");
  EXPECT_THROW(bar.Panels[2], EListError);
}

TEST(ListViewTest, SnapshotShowsTheImageOfItemsThatHaveOne) {
  TListView view(nullptr);
  view.ViewStyle = vsReport;
  view.Columns().Add()->Caption = "Jog";
  TListItem* lit = view.Items().Add();
  lit->SetCaption("Benzines");
  lit->ImageIndex = 2;
  view.Items().Add()->SetCaption("Dízel");
  const std::vector<AnsiString> lines = view.SnapshotLines();
  // Two items give three lines, so the items start at index 1. An item with no image set gets no
  // suffix.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "  Benzines [image 2]");
  EXPECT_EQ(lines[2], "  Dízel");
}

}  // namespace
