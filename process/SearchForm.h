// TSearchForm: the common frame of the search dialogs: a filter box on a top panel, a
// whole-row string grid with one header row, and "Rendben" (default, modal result 1, disabled
// at start) and "Mégse" (cancel, modal result 2) on a bottom panel.
#pragma once

#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

class TSearchForm : public TForm {
 public:
  TPanel* Panel1;
  TLabel* lbFilterName;
  TEdit* eFilter;
  TPanel* Panel2;
  TButton* bOk;
  TButton* bCancel;

 protected:
  // The form named name with the controls; the grid is named gridName and has columns.
  TSearchForm(TComponent* AOwner, const char* name, int clientWidth, int clientHeight, const char* gridName,
              int columns);

  // The header row's captions, the filter label and the form caption of a search mode.
  void SetMode(const std::vector<AnsiString>& header, const AnsiString& filterLabel, const AnsiString& caption);
  // The list emptied: 2 rows (header and one empty row) with empty data cells.
  void ClearRows();
  // One grid row per entry after the header (one empty row when there is none); OK enabled
  // when at least one row was listed.
  void ShowRows(const std::vector<std::vector<AnsiString>>& rows);
  // The index into the listed entries of the grid's selected row, or -1 (no row selected or
  // no entries).
  int SelectedRow(size_t entries) const;

  TStringGrid* grid_;
};
