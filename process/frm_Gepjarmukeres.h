// TfrmGepjarmuKereses: the modal vehicle search. The user types the beginning of a plate
// (key 28007) or chassis number (key 28014); every change lists the vehicles from the first
// key at or after the text, with their current owner; the chosen vehicle's GJ_ID is read
// afterwards with GetSelectedId ("-1" when there is none). A double click acts as OK.
#pragma once

#include <vector>

#include "process/SearchForm.h"

class TfrmGepjarmuKereses : public TSearchForm {
 public:
  // Search key 1, no preset, an empty list.
  explicit TfrmGepjarmuKereses(TComponent* AOwner);

  // Key, columns and captions for 28007 or 28014; any other mode closes the form.
  void Prepare(int mode);
  // The GJ_ID of the selected row, "-1" when there is none.
  AnsiString GetSelectedId();

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void eFilterChange(TObject* Sender);
  void gGepjarmuDblClick(TObject* Sender);

  TStringGrid* gGepjarmu;

  int SearchKey = 1;
  std::vector<AnsiString> Ids;  // GJ_ID of each listed row, in row order
  AnsiString SelectedId;
  AnsiString PresetText;    // the caller's filter text
  bool PresetFlag = false;  // show PresetText as a fixed filter

 private:
  void ClearList();
  void Search();
};

// The dialog of the running search (SelectVehicle creates and frees it).
extern TfrmGepjarmuKereses* frmGepjarmuKereses;
