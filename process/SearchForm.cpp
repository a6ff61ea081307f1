#include "process/SearchForm.h"

#include "core/FormBuild.h"

TSearchControls BuildSearchForm(TForm* form, const char* gridName, int columns) {
  TSearchControls c;
  c.Panel1 = Place<TPanel>(form, form, "Panel1", 0, 0, form->ClientWidth, 41);
  c.Panel1->Align = alTop;
  c.lbFilterName = Place<TLabel>(form, c.Panel1, "lbFilterName", 8, 14, 60, 13);
  c.eFilter = Place<TEdit>(form, c.Panel1, "eFilter", 80, 10, 200, 21);
  c.grid = Place<TStringGrid>(form, form, gridName, 0, 41, form->ClientWidth, form->ClientHeight - 82);
  c.grid->Align = alClient;
  c.grid->SetColCount(columns);
  c.grid->SetFixedCols(0);
  c.grid->SetRowCount(2);
  c.grid->SetFixedRows(1);
  c.grid->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goRowSelect;
  c.Panel2 = Place<TPanel>(form, form, "Panel2", 0, form->ClientHeight - 41, form->ClientWidth, 41);
  c.Panel2->Align = alBottom;
  c.bOk = Place<TButton>(form, c.Panel2, "bOk", 8, 8, 75, 25);
  c.bOk->SetCaption("Rendben");
  c.bOk->Default = true;
  c.bOk->ModalResult = mrOk;
  c.bOk->SetEnabled(false);
  c.bCancel = Place<TButton>(form, c.Panel2, "bCancel", 96, 8, 75, 25);
  c.bCancel->SetCaption("Mégse");
  c.bCancel->Cancel = true;
  c.bCancel->ModalResult = mrCancel;
  return c;
}

void SetSearchHeader(TStringGrid* grid, const std::vector<AnsiString>& captions) {
  for (size_t i = 0; i < captions.size(); ++i) grid->SetCells(static_cast<int>(i), 0, captions[i]);
}

void ClearSearchRows(TStringGrid* grid) {
  for (int row = grid->FixedRows(); row < grid->RowCount(); ++row)
    for (int col = 0; col < grid->ColCount(); ++col) grid->SetCells(col, row, "");
  grid->SetRowCount(grid->FixedRows() + 1);
}

void ShowSearchRows(const TSearchControls& c, const std::vector<std::vector<AnsiString>>& rows) {
  TStringGrid* grid = c.grid;
  grid->SetRowCount(grid->FixedRows() + (rows.empty() ? 1 : static_cast<int>(rows.size())));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t col = 0; col < rows[r].size(); ++col)
      grid->SetCells(static_cast<int>(col), grid->FixedRows() + static_cast<int>(r), rows[r][col]);
  c.bOk->SetEnabled(!rows.empty());
}

int SelectedSearchRow(const TStringGrid* grid, size_t entries) {
  const int index = grid->Row() - grid->FixedRows();
  if (entries == 0 || index < 0 || static_cast<size_t>(index) >= entries) return -1;
  return index;
}
