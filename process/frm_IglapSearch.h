// TfrmIglapSearch: the modal certificate-sheet search. As the user types the beginning of a
// sheet number it lists the matching sheets of the station's stock with their type and
// state, taken from the sheet-marking module; OK (or a double click on a row) hands the
// chosen sheet back as a StoreItem. One instance lives from start-up to the module's end.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "process/StoreItem.h"

// What the search asks of the sheet-marking module.
class SheetSearchSource {
 public:
  virtual ~SheetSearchSource() = default;
  // Empties out; for a pattern with a serial, the known sheets whose serial begins with it
  // (letter case ignored) in stores 4 and 5. 0, or the status of a failed load.
  virtual int FilterSheets(std::vector<StoreItem>* out, StoreItem pattern) = 0;
  // The display name of an article or a store; "" when it is not known.
  virtual AnsiString ArticleName(const std::string& id) const = 0;
  virtual AnsiString StoreName(const std::string& id) const = 0;
};

class TfrmIglapSearch : public TForm {
 public:
  explicit TfrmIglapSearch(TComponent* AOwner);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void eFilterChange(TObject* Sender);
  void gListDblClick(TObject* Sender);
  void bbtnOkClick(TObject* Sender);
  void bbtnCancelClick(TObject* Sender);

  // The list into the grid: one row per item, or the header and one empty row.
  void ShowList();
  // accept: the current row's item becomes the result, modal result 1; else an empty
  // result and modal result 2.
  void Finish(bool accept);

  TPanel* pnlHead;
  TLabel* lbFilterName;
  TEdit* eFilter;
  TPanel* pnlGrid;
  TStringGrid* gList;
  TPanel* pnlButtons;
  TBitBtn* bbtnOk;
  TBitBtn* bbtnCancel;

  std::vector<StoreItem> List;  // one per listed row, in row order
  StoreItem Result;             // the sheet chosen by the last OK; empty after a cancel
  // The module the sheets come from; set by the window that shows the dialog. Without it
  // nothing is listed.
  SheetSearchSource* Source = nullptr;
};

// Created with the module's forms at start-up.
extern TfrmIglapSearch* frmIglapSearch;
