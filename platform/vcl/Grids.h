// The string grid. Writing cells from code fires nothing; cells outside the
// grid's size read as empty and ignore writes; shrinking the grid drops the
// cells that fall outside it (growing again gives empty cells).
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

inline namespace ecvcl {

class TMaskEdit;

enum TGridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goRowSizing = 1u << 6,
  goColSizing = 1u << 7,
  goRowMoving = 1u << 8,
  goColMoving = 1u << 9,
  goEditing = 1u << 10,
  goTabs = 1u << 11,
  goRowSelect = 1u << 12,
  goAlwaysShowEditor = 1u << 13,
  goThumbTracking = 1u << 14,
};

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TSetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;
using TGetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;

class EInvalidGridOperation : public Exception {
 public:
  using Exception::Exception;
};

class TStringGrid : public TCustomControl {
 public:
  // 5 x 5 cells, one fixed column and row, current cell (1, 1).
  explicit TStringGrid(TComponent* AOwner);
  ~TStringGrid() override;

  // Counts below 1 become 1; fixed counts that no longer fit shrink to
  // count - 1; the current cell moves inside the grid.
  int ColCount() const { return colCount_; }
  void SetColCount(int count);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int count);
  // EInvalidGridOperation for a negative count or one not below the count
  // ("Fixed column count must be less than column count", rows alike).
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int count);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int count);

  // The current cell. Moving there asks OnSelectCell first; a refusal keeps
  // the old cell. EInvalidGridOperation "Grid index out of range" outside the grid.
  int Col() const { return col_; }
  void SetCol(int col) { MoveTo(col, row_); }
  int Row() const { return row_; }
  void SetRow(int row) { MoveTo(col_, row); }
  // Both at once; true when the current cell is (col, row) afterwards.
  bool MoveTo(int col, int row);

  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& value);
  TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, TObject* object);

  int DefaultColWidth = 64;
  int DefaultRowHeight = 24;
  // Outside the grid: the default width; writes there do nothing.
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);

  unsigned Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

  // The mask of the cell editor: OnGetEditMask's answer, empty without it.
  AnsiString GetEditMask(int col, int row);

  // The user types keys into the current cell: each key goes through
  // OnKeyPress; with goEditing on a non-fixed cell the cell editor (masked by
  // GetEditMask) takes it, the first key replacing the cell's text, and every
  // change is written to the cell and reported through OnSetEditText. A key the
  // editor refuses writes nothing. While the editor is open, a code write to the
  // current cell (SetCells, from any handler) reloads the editor, so the next key
  // goes on from the written text.
  void UserType(const AnsiString& keys);
  // Leaves the cell editor; the next typed key starts over. Moving to another cell
  // and the grid losing the focus (before OnExit) close it too.
  void EndEdit();
  void DoExit() override;

  AnsiString SnapshotValue() const override;
  std::vector<AnsiString> SnapshotLines() const override;

  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TGetEditEvent OnGetEditMask;

 private:
  struct Cell {
    AnsiString text;
    TObject* object = nullptr;
  };
  void Resize(int cols, int rows);
  void WriteCell(int col, int row, const AnsiString& value);
  bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_; }
  int colCount_ = 0, rowCount_ = 0, fixedCols_ = 1, fixedRows_ = 1, col_ = 1, row_ = 1;
  std::vector<Cell> cells_;  // row by row
  std::vector<int> colWidths_;
  std::unique_ptr<TMaskEdit> editor_;
  bool editing_ = false;
};

}  // namespace ecvcl
