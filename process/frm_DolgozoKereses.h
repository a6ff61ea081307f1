// TfrmDolgozoKereses: the modal employee picker. Prepared with the search key (24016 by
// name, 24017 by identifier) and the employee kind (DGT_ID), it lists the employees of that
// kind that are not deleted: all of them for an empty filter, otherwise those from the first
// key at or after the typed text. GetSelectedId gives the chosen DOL_ID ("-1" when none).
// One instance lives from start-up to the module's end.
#pragma once

#include <vector>

#include "process/SearchForm.h"
#include "schema/zovuzed.h"

class TfrmDolgozoKereses : public TSearchForm {
 public:
  explicit TfrmDolgozoKereses(TComponent* AOwner);

  // Key, kind and captions; any key but 24016 and 24017 closes the form instead. Then the
  // list and the filter box are emptied.
  void Prepare(int key, AnsiString kind);
  // DOL_ID of the selected row, "-1" when there is none.
  AnsiString GetSelectedId();

  void FormShow(TObject* Sender);
  void eFilterChange(TObject* Sender);
  void gGridDblClick(TObject* Sender);

  TStringGrid* gGrid;

  int SearchKey = 1;
  std::vector<zovuzed::Dolgozo> Employees;  // one per listed row, in row order
  AnsiString SelectedId;
  AnsiString Kind;  // DGT_ID asked for

 private:
  void ClearList();
  void FillList();
};

// Created with the module's forms at start-up.
extern TfrmDolgozoKereses* frmDolgozoKereses;
