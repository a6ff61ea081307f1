#include "platform/vcl/Grids.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"

namespace {

TEST(StringGridTest, CellsOutsideTheSizeReadEmptyAndIgnoreWrites) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(2);
  TObject o;
  for (auto [c, r] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}, {100, 100}}) {
    grid.SetCells(c, r, "x");
    grid.SetObjects(c, r, &o);
    EXPECT_EQ(grid.Cells(c, r), "");
    EXPECT_EQ(grid.Objects(c, r), nullptr);
  }
  grid.SetRowCount(3);
  EXPECT_EQ(grid.Cells(0, 2), "") << "a write outside the size is not kept for later";
}

TEST(StringGridTest, CountsClampAsTheVclDoes) {
  TStringGrid grid(nullptr);
  grid.SetCells(2, 3, "keep");
  grid.SetCells(4, 4, "drop");
  grid.SetRowCount(0);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.Row(), 0);
  EXPECT_THROW(grid.SetFixedRows(1), EInvalidGridOperation);
  EXPECT_THROW(grid.SetFixedCols(-1), EInvalidGridOperation);
  grid.SetRowCount(5);
  EXPECT_EQ(grid.Cells(4, 4), "") << "shrinking dropped the cell";
  EXPECT_EQ(grid.Cells(2, 0), "");
  grid.SetColWidths(7, 10);  // outside: nothing
  EXPECT_EQ(grid.ColWidths(7), grid.DefaultColWidth);
}

TEST(StringGridTest, ClearingAsTheSharedModuleDoesLeavesOneEmptyRow) {
  TStringGrid grid(nullptr);
  grid.SetCells(1, 1, "a");
  grid.SetCells(1, 2, "b");
  grid.SetRowCount(grid.FixedRows() + 1);
  for (int c = 0; c < grid.ColCount(); ++c) grid.SetCells(c, 1, "");
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cells(1, 1), "");
}

TEST(StringGridTest, SelectingAskesOnSelectCellAndARefusalKeepsTheCell) {
  TForm form(nullptr);
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  std::vector<std::pair<int, int>> asked;
  grid->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.emplace_back(c, r);
    can = r != 3;
  };
  grid->SetRow(2);  // from code too, as in the VCL
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_THROW(TUser::SelectCell(grid, 1, 3), EUserAction);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}}));
  EXPECT_THROW(grid->SetRow(5), EInvalidGridOperation);
}

TEST(StringGridTest, EditingGoesThroughTheMaskAndReportsEveryChange) {
  TForm form(nullptr);
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->Options |= goEditing;
  grid->SetCells(2, 1, "old");
  grid->OnGetEditMask = [](TObject*, int c, int, AnsiString& mask) {
    if (c == 2) mask = "999;0;_";
  };
  std::vector<AnsiString> set;
  grid->OnSetEditText = [&](TObject*, int, int, const AnsiString& v) { set.push_back(v); };
  grid->OnKeyPress = [](TObject*, char& key) {
    if (key == '!') key = 0;
  };
  TUser::EditCell(grid, 2, 1, "1x!23");
  EXPECT_EQ(grid->Cells(2, 1), "123");
  EXPECT_EQ(set, (std::vector<AnsiString>{"1", "12", "123"}));
  TUser::EditCell(grid, 1, 0, "z");  // a fixed cell is not edited
  EXPECT_EQ(grid->Cells(1, 0), "");
}

// A masked cell takes keys as a person types them: its literals (a decimal's comma, a range's
// dash) stand by themselves, a key no position takes is dropped, unfilled positions are blanks.
TEST(StringGridTest, AMaskedCellFillsItsDataPositionsInOrderAndDropsOtherKeys) {
  struct {
    const char* mask;
    const char* keys;
    const char* cell;
  } cases[] = {
      {"0,000-0,000;1;_", "09701030", "0,970-1,030"},
      {"0,000-0,000;1;_", "0,970-1,030", "0,970-1,030"},
      {"0,000-0,000;1;_", "09", "0,9  - ,   "},
      {"0000-0000;1;_", "09", "09  -    "},
      {"0000", "ab12345", "1234"},
      {"---;1;_", "12", "old"},  // no position for data: the cell keeps its text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.keys);
    TForm form(nullptr);
    auto* grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->Options |= goEditing;
    grid->SetCells(1, 1, "old");
    grid->OnGetEditMask = [&c](TObject*, int, int, AnsiString& mask) { mask = c.mask; };
    TUser::EditCell(grid, 1, 1, c.keys);
    EXPECT_EQ(grid->Cells(1, 1), c.cell);
  }
}

// The cell editor follows code writes to its cell and closes when the grid loses the
// focus: the next key goes on from what the code wrote, or starts over after leaving.
TEST(StringGridTest, CellEditorReloadsOnACodeWriteAndClosesOnLeaving) {
  TForm form(nullptr);
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  grid->Options |= goEditing;
  std::vector<AnsiString> set;
  grid->OnSetEditText = [&](TObject*, int c, int r, const AnsiString& v) {
    set.push_back(v);
    if (r == 1 && v == "5") grid->SetCells(c, r, "70");  // a handler rewrites the cell being typed
  };
  TUser::EditCell(grid, 1, 1, "5");
  EXPECT_EQ(grid->Cells(1, 1), "70");
  TUser::Type(grid, "1");
  EXPECT_EQ(grid->Cells(1, 1), "701") << "the editor was reloaded with the handler's text";
  grid->SetCells(1, 1, "9");  // a write from code
  TUser::Type(grid, "2");
  EXPECT_EQ(grid->Cells(1, 1), "92");
  grid->SetCells(2, 1, "other");  // another cell: the editor keeps its text
  TUser::Type(grid, "3");
  EXPECT_EQ(grid->Cells(1, 1), "923");
  TUser::Focus(edit);
  TUser::Type(grid, "4");
  EXPECT_EQ(grid->Cells(1, 1), "4") << "leaving the grid closed the editor";
  EXPECT_EQ(set, (std::vector<AnsiString>{"5", "701", "92", "923", "4"}));
}

// Typing over cells that the key handler fills (the OBD rows): a swallowed key leaves the
// handler's text; a cell whose mask holds only literals ("---") takes no key and writes
// nothing, also after the handler rewrote it while the editor was open.
TEST(StringGridTest, TypingOverHandlerFilledAndLiteralCells) {
  TForm form(nullptr);
  auto* grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->Options |= goEditing;
  grid->OnGetEditMask = [](TObject*, int c, int, AnsiString& mask) { mask = c == 3 ? "<llll>;1;_" : "---;1;_"; };
  std::vector<AnsiString> set;
  grid->OnSetEditText = [&](TObject*, int, int, const AnsiString& v) { set.push_back(v); };
  grid->OnKeyPress = [&](TObject*, char& key) {
    if (grid->Col() == 3) {
      grid->SetCells(3, 1, key == 'e' ? "EOBD" : "OBD");
      key = 0;
    } else {
      grid->SetCells(grid->Col(), 1, "---");
    }
  };
  TUser::EditCell(grid, 3, 1, "e");
  EXPECT_EQ(grid->Cells(3, 1), "EOBD");
  TUser::Type(grid, "x");
  EXPECT_EQ(grid->Cells(3, 1), "OBD");
  grid->SetCells(1, 1, "12");
  TUser::EditCell(grid, 1, 1, "3");
  EXPECT_EQ(grid->Cells(1, 1), "---");
  TUser::Type(grid, "45\b");
  EXPECT_EQ(grid->Cells(1, 1), "---");
  EXPECT_TRUE(set.empty());
}

}  // namespace
