/*
 * Checks the text picture of a form: a line for the form and for each visible control, indented by
 * nesting, with name, class, value and state. Combo boxes, lists and grids print their rows too,
 * and long ones are cut. The two form cases compare the whole text, so spacing and order count as
 * much as the values.
 */
#include "platform/vcl/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Mask.h"

namespace {

// Owner and parent are separate: the owner deletes the control, the parent decides where it is
// nested in the snapshot. The controls inside Panel1 are therefore still owned by the form.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const AnsiString& name) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  return c;
}

TEST(SnapshotTest, ShowsVisibleControlsInTabOrderWithValues) {
  TForm form(nullptr);
  form.SetName("frmTeszt");
  form.SetCaption("Teszt");
  auto* panel = Make<TPanel>(&form, &form, "Panel1");
  auto* label = Make<TLabel>(&form, panel, "lbNev");
  label->SetCaption("Név:");
  auto* second = Make<TEdit>(&form, panel, "eNev");
  auto* first = Make<TMaskEdit>(&form, panel, "meSzam");
  first->SetEditMask("9999;1;_");
  first->SetText("12");
  // meSzam was created after eNev, so its place before eNev in the text shows that tab order
  // counts, not the order of creation.
  first->SetTabOrder(0);
  second->SetText("Kovács");
  second->ReadOnly = true;
  auto* check = Make<TCheckBox>(&form, &form, "cbOBD");
  check->SetCaption("OBD");
  check->SetEnabled(false);
  auto* hidden = Make<TEdit>(&form, &form, "eRejtett");
  hidden->Hide();
  auto* grid = Make<TStringGrid>(&form, &form, "sgAdat");
  grid->SetColCount(2);
  grid->SetRowCount(2);
  grid->SetCells(0, 0, "Mérés");
  grid->SetCells(1, 1, "0,5");
  // The masked edit shows its unfilled positions, as in 12__, the brackets with a blank are an
  // unchecked box, and > marks the grid's selected row 1, whose first cell is empty.
  EXPECT_EQ(FormSnapshot(form),
            "frmTeszt TForm \"Teszt\"\n"
            "  Panel1 TPanel\n"
            "    lbNev TLabel \"Név:\"\n"
            "    meSzam TMaskEdit \"12__\"\n"
            "    eNev TEdit \"Kovács\" read-only\n"
            "  cbOBD TCheckBox [ ] \"OBD\" disabled\n"
            "  sgAdat TStringGrid 2x2 at 1,1\n"
            "      Mérés | \n"
            "    >  | 0,5\n");
}

// A combo box shows its items, exactly as a pick names them, the selected one marked.
TEST(SnapshotTest, ShowsAComboBoxsItemsMarkingTheSelectedOne) {
  TForm form(nullptr);
  form.SetName("frmTeszt");
  auto* combo = Make<TComboBox>(&form, &form, "cbNaplo");
  combo->Style = csDropDownList;
  for (const char* item : {"Nincs megadva", "B2600001  (nyitott)", "Dízel"}) combo->Items().Add(item);
  // The [1/3] in the expected text is this zero-based index and the number of items.
  combo->SetItemIndex(1);
  EXPECT_EQ(FormSnapshot(form),
            "frmTeszt TForm\n"
            "  cbNaplo TComboBox \"B2600001  (nyitott)\" [1/3]\n"
            "      Nincs megadva\n"
            "    > B2600001  (nyitott)\n"
            "      Dízel\n");
}

// A long list shows its first rows and names how many more it holds; up to the limit, every row.
TEST(SnapshotTest, ALongListShowsItsFirstRowsAndCountsTheRest) {
  struct Case {
    const char* kind;
    int rows;
    const char* last;  // the list's last line in the snapshot
  };
  // The expected lines fit a kSnapshotRows of 20: the last row of a full list is 19, and 16425 -
  // 20 leaves 16,405. One row over the limit gives the singular "item".
  const Case cases[] = {
      {"combo", kSnapshotRows, "  sor 19"},      {"combo", kSnapshotRows + 1, "  ... 1 more item"},
      {"list", 16425, "  ... 16,405 more rows"}, {"grid", kSnapshotRows + 2, "  ... 2 more rows"},
      {"grid", 1020, "  ... 1,000 more rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rows));
    // The controls are made with a null owner, so this pointer has to delete them.
    std::unique_ptr<TControl> control;
    if (c.kind == std::string("combo")) {
      auto* combo = new TComboBox(nullptr);
      for (int i = 0; i < c.rows; ++i) combo->Items().Add("sor " + IntToStr(i));
      control.reset(combo);
    } else if (c.kind == std::string("list")) {
      auto* list = new TListView(nullptr);
      for (int i = 0; i < c.rows; ++i) list->Items().Add()->SetCaption("sor " + IntToStr(i));
      control.reset(list);
    } else {
      auto* grid = new TStringGrid(nullptr);
      grid->SetColCount(1);
      grid->SetRowCount(c.rows);
      for (int i = 0; i < c.rows; ++i) grid->SetCells(0, i, "sor " + IntToStr(i));
      control.reset(grid);
    }
    const std::vector<AnsiString> lines = control->SnapshotLines();
    ASSERT_FALSE(lines.empty());
    const bool cut = c.rows > kSnapshotRows;
    // A cut list has its 20 rows and the line that counts the rest, 21 in all.
    EXPECT_EQ(lines.size(), static_cast<size_t>(cut ? kSnapshotRows + 1 : c.rows));
    EXPECT_EQ(lines.back(), c.last);
    // For a cut list this checks the last row shown, index 19; for a full one the first row, since
    // its last was compared above.
    EXPECT_NE(lines[cut ? kSnapshotRows - 1 : 0].find("sor " + IntToStr(cut ? kSnapshotRows - 1 : 0)), AnsiString::npos);
  }
}

}  // namespace
