/*
 * Keeps a grid of text and object cells in one flat array, row by row, with a selected cell and an
 * in-place editor. Typed keys pass through the editor, which applies the cell's mask, and each
 * accepted key is written to the cell at once, so ending an edit has nothing left to store.
 * Changing the size, moving the selection or losing the focus ends the edit.
 */
#include "platform/vcl/Grids.h"

#include <algorithm>

#include "platform/vcl/Mask.h"

namespace ecvcl {

TStringGrid::TStringGrid(TComponent* AOwner) : TCustomControl(AOwner), editor_(std::make_unique<TMaskEdit>(nullptr)) {
  TabStop = true;
  Color = clWindow;
  Resize(5, 5);
}

TStringGrid::~TStringGrid() = default;

// Cells keep their column and row, not their flat index: going from 5 to 3 columns, column 1 of
// row 2 moves from index 11 to 7. Cells outside the new size are dropped, and the selection is
// pulled back inside.
void TStringGrid::Resize(int cols, int rows) {
  std::vector<Cell> cells(static_cast<size_t>(cols) * rows);
  for (int r = 0; r < std::min(rows, rowCount_); ++r)
    for (int c = 0; c < std::min(cols, colCount_); ++c)
      cells[static_cast<size_t>(r) * cols + c] = std::move(cells_[static_cast<size_t>(r) * colCount_ + c]);
  cells_ = std::move(cells);
  colWidths_.resize(cols, DefaultColWidth);
  colCount_ = cols;
  rowCount_ = rows;
  col_ = std::min(col_, cols - 1);
  row_ = std::min(row_, rows - 1);
  editing_ = false;
}

void TStringGrid::SetColCount(int count) {
  count = std::max(count, 1);
  // Keeps at least one column that is not fixed: with 2 fixed columns, a count of 2 leaves 1
  // fixed.
  if (count <= fixedCols_) fixedCols_ = count - 1;
  Resize(count, rowCount_);
}

void TStringGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  if (count <= fixedRows_) fixedRows_ = count - 1;
  Resize(colCount_, count);
}

void TStringGrid::SetFixedCols(int count) {
  if (count < 0) throw EInvalidGridOperation("Grid index out of range");
  if (count >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = count;
  col_ = std::max(col_, fixedCols_);
}

void TStringGrid::SetFixedRows(int count) {
  if (count < 0) throw EInvalidGridOperation("Grid index out of range");
  if (count >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = count;
  row_ = std::max(row_, fixedRows_);
}

bool TStringGrid::MoveTo(int col, int row) {
  if (!Inside(col, row)) throw EInvalidGridOperation("Grid index out of range");
  // Selecting the current cell again asks no handler and leaves a running edit open.
  if (col == col_ && row == row_) return true;
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  if (!canSelect) return false;
  col_ = col;
  row_ = row;
  editing_ = false;
  return true;
}

AnsiString TStringGrid::Cells(int col, int row) const {
  return Inside(col, row) ? cells_[static_cast<size_t>(row) * colCount_ + col].text : AnsiString();
}

void TStringGrid::SetCells(int col, int row, const AnsiString& value) {
  WriteCell(col, row, value);
  // An open editor must take the new text too, or the next key would write its old text back over
  // the value. UserType calls WriteCell directly, as its value comes from the editor.
  if (editing_ && col == col_ && row == row_ && Inside(col, row)) editor_->SetText(value);
}

void TStringGrid::WriteCell(int col, int row, const AnsiString& value) {
  if (Inside(col, row)) cells_[static_cast<size_t>(row) * colCount_ + col].text = value;
}

TObject* TStringGrid::Objects(int col, int row) const {
  return Inside(col, row) ? cells_[static_cast<size_t>(row) * colCount_ + col].object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, TObject* object) {
  if (Inside(col, row)) cells_[static_cast<size_t>(row) * colCount_ + col].object = object;
}

int TStringGrid::ColWidths(int col) const {
  return col >= 0 && col < colCount_ ? colWidths_[col] : DefaultColWidth;
}

void TStringGrid::SetColWidths(int col, int width) {
  if (col >= 0 && col < colCount_) colWidths_[col] = width;
}

AnsiString TStringGrid::GetEditMask(int col, int row) {
  AnsiString mask;
  if (OnGetEditMask) OnGetEditMask(this, col, row, mask);
  return mask;
}

void TStringGrid::UserType(const AnsiString& keys) {
  for (char key : keys) {
    KeyPress(key);
    if (key == 0 || !(Options & goEditing) || col_ < fixedCols_ || row_ < fixedRows_) continue;
    const int col = col_, row = row_;
    // The first key opens the editor empty, so typing replaces the old content. Without a mask,
    // typing 12 over 7 stores 1, then 12, and fires OnSetEditText twice. A key the editor refuses
    // leaves the cell as it was.
    if (!editing_) {
      editor_->SetEditMask(GetEditMask(col, row));
      editor_->SetText("");
      editing_ = true;
    }
    if (!editor_->TypeChar(key)) continue;
    const AnsiString value = editor_->Text();
    WriteCell(col, row, value);
    if (OnSetEditText) OnSetEditText(this, col, row, value);
  }
}

void TStringGrid::EndEdit() { editing_ = false; }

void TStringGrid::DoExit() {
  editing_ = false;
  TCustomControl::DoExit();
}

// A grid of 5 columns and 3 rows with column 1, row 2 selected gives "5x3 at 1,2".
AnsiString TStringGrid::SnapshotValue() const {
  return IntToStr(colCount_) + "x" + IntToStr(rowCount_) + " at " + IntToStr(col_) + "," + IntToStr(row_);
}

std::vector<AnsiString> TStringGrid::SnapshotLines() const {
  std::vector<AnsiString> lines;
  AppendSnapshotRows(lines, rowCount_, "rows", [this](int r) {
    AnsiString line = r == row_ ? "> " : "  ";
    for (int c = 0; c < colCount_; ++c) line += (c ? " | " : "") + Cells(c, r);
    return line;
  });
  return lines;
}

}  // namespace ecvcl
