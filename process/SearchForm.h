// The common frame of the search dialogs: a filter box on a top panel, a whole-row string
// grid with one header row, and "Rendben" (default, modal result 1, disabled at start) and
// "Mégse" (cancel, modal result 2) on a bottom panel.
#pragma once

#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

struct TSearchControls {
  TPanel* Panel1 = nullptr;
  TLabel* lbFilterName = nullptr;
  TEdit* eFilter = nullptr;
  TStringGrid* grid = nullptr;
  TPanel* Panel2 = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;
};

// Builds the controls on form; the grid gets gridName and columns columns.
TSearchControls BuildSearchForm(TForm* form, const char* gridName, int columns);
// The header row's captions.
void SetSearchHeader(TStringGrid* grid, const std::vector<AnsiString>& captions);
// The list emptied: 2 rows (header and one empty row) with empty data cells.
void ClearSearchRows(TStringGrid* grid);
// One grid row per entry after the header (one empty row when there is none); OK enabled
// when at least one row was listed.
void ShowSearchRows(const TSearchControls& c, const std::vector<std::vector<AnsiString>>& rows);
// The index into the listed entries of the grid's selected row, or -1 (no row selected or
// no entries).
int SelectedSearchRow(const TStringGrid* grid, size_t entries);
