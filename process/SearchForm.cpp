/*
 * Lays out the common frame of a search dialog and translates between the caller's list of entries
 * and the rows of the grid. A derived dialog sets the captions with SetMode and lists its results
 * with ShowRows. SelectedRow then turns the chosen grid row back into an index into that same
 * list, so the caller must keep its entries in the order they were shown.
 */
#include "process/SearchForm.h"

#include "core/FormBuild.h"

TSearchForm::TSearchForm(TComponent* AOwner, const char* name, int clientWidth, int clientHeight,
                         const char* gridName, int columns)
    : TForm(AOwner) {
  SetDialog(this, name, 0, clientWidth, clientHeight, poScreenCenter);
  Panel1 = Place<TPanel>(this, this, "Panel1", 0, 0, clientWidth, 41);
  Panel1->Align = alTop;
  lbFilterName = Place<TLabel>(this, Panel1, "lbFilterName", 8, 14, 60, 13);
  eFilter = Place<TEdit>(this, Panel1, "eFilter", 80, 10, 200, 21);
  // The two panels take 41 each: with a client height of 400 the grid starts at 41, is 318 high
  // and ends at 359, where Panel2 begins.
  grid_ = Place<TStringGrid>(this, this, gridName, 0, 41, clientWidth, clientHeight - 82);
  grid_->Align = alClient;
  grid_->SetColCount(columns);
  grid_->SetFixedCols(0);
  // The row count is set before the fixed row because a grid needs more rows than fixed ones.
  grid_->SetRowCount(2);
  grid_->SetFixedRows(1);
  grid_->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goRowSelect;
  Panel2 = Place<TPanel>(this, this, "Panel2", 0, clientHeight - 41, clientWidth, 41);
  Panel2->Align = alBottom;
  bOk = Place<TButton>(this, Panel2, "bOk", 8, 8, 75, 25);
  bOk->SetCaption("Rendben");
  bOk->Default = true;
  bOk->ModalResult = mrOk;
  // Stays disabled until ShowRows has listed at least one entry.
  bOk->SetEnabled(false);
  bCancel = Place<TButton>(this, Panel2, "bCancel", 96, 8, 75, 25);
  bCancel->SetCaption("Mégse");
  bCancel->Cancel = true;
  bCancel->ModalResult = mrCancel;
}

void TSearchForm::SetMode(const std::vector<AnsiString>& header, const AnsiString& filterLabel,
                          const AnsiString& caption) {
  for (size_t i = 0; i < header.size(); ++i) grid_->SetCells(static_cast<int>(i), 0, header[i]);
  lbFilterName->SetCaption(filterLabel);
  SetCaption(caption);
}

void TSearchForm::ClearRows() {
  // The cells are blanked while RowCount still covers the old rows; after the shrink this loop
  // would reach a single data row.
  for (int row = grid_->FixedRows(); row < grid_->RowCount(); ++row)
    for (int col = 0; col < grid_->ColCount(); ++col) grid_->SetCells(col, row, "");
  grid_->SetRowCount(grid_->FixedRows() + 1);
}

void TSearchForm::ShowRows(const std::vector<std::vector<AnsiString>>& rows) {
  // Three entries give four rows and no entries give two, so a data row remains below the header.
  grid_->SetRowCount(grid_->FixedRows() + (rows.empty() ? 1 : static_cast<int>(rows.size())));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t col = 0; col < rows[r].size(); ++col)
      grid_->SetCells(static_cast<int>(col), grid_->FixedRows() + static_cast<int>(r), rows[r][col]);
  bOk->SetEnabled(!rows.empty());
}

int TSearchForm::SelectedRow(size_t entries) const {
  const int index = grid_->Row() - grid_->FixedRows();
  // With nothing listed the empty row can still be selected and gives index 0, which is why
  // entries is tested as well.
  if (entries == 0 || index < 0 || static_cast<size_t>(index) >= entries) return -1;
  return index;
}
