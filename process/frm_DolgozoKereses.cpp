/*
 * Lists the employees of one kind for picking and refills the list whenever the filter text
 * changes. Prepare has to run before the form is shown, because FillList takes the search key and
 * the kind from it. Employees and the grid rows are filled in the same loop, so a grid index leads
 * straight to the record in GetSelectedId.
 */
#include "process/frm_DolgozoKereses.h"

#include "process/ProcessShared.h"

TfrmDolgozoKereses* frmDolgozoKereses = nullptr;

using tanbase::HostText;
using tanbase::SetHostText;

TfrmDolgozoKereses::TfrmDolgozoKereses(TComponent* AOwner)
    : TSearchForm(AOwner, "frmDolgozoKereses", 380, 471, "gGrid", 2) {
  SetCaption("frmDolgozoKereses");
  BorderIcons = biSystemMenu;
  Width = 388;
  Height = 498;
  gGrid = grid_;
  gGrid->SetColWidths(0, 171);
  gGrid->SetColWidths(1, 198);
  eFilter->OnChange = [this](TObject* s) { eFilterChange(s); };
  gGrid->OnDblClick = [this](TObject* s) { gGridDblClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TfrmDolgozoKereses::Prepare(int key, AnsiString kind) {
  if (key != zovuzed::KEY_Dolgozo_DGT_TOR_NEV && key != zovuzed::KEY_Dolgozo_DGT_TOR_AZON) {
    Close();
    return;
  }
  SearchKey = key;
  Kind = kind;
  const bool byName = key == zovuzed::KEY_Dolgozo_DGT_TOR_NEV;
  if (byName)
    SetMode({"Név", "Azonosító"}, "Név", "Keresés név szerint");
  else
    SetMode({"Azonosító", "Név"}, "Azonosító", "Keresés azonosító szerint");
  ClearList();
  // Key and kind are stored before this, since a change in the box runs FillList, which reads
  // both.
  eFilter->SetText("");
}

void TfrmDolgozoKereses::ClearList() {
  ClearRows();
  Employees.clear();
  SelectedId.clear();
}

void TfrmDolgozoKereses::FillList() {
  using namespace zovuzed;
  // Emptied before the read, so that a failed or empty one leaves no rows of the previous filter.
  ClearList();
  DbHandler& db = tanbase::SharedDb("TfrmDolgozoKereses::FillList");
  std::vector<Dolgozo> found;
  int status = 0;
  if (!eFilter->Text().empty()) {
    Dolgozo key{};
    SetHostText(key.DGT_ID, Kind);
    key.DOL_TOROLT = 0;
    if (SearchKey == KEY_Dolgozo_DGT_TOR_NEV)
      SetHostText(key.DOL_NEV, eFilter->Text());
    else if (SearchKey == KEY_Dolgozo_DGT_TOR_AZON)
      SetHostText(key.DOL_AZONOSITO, eFilter->Text());
    else
      return;
    status = db.FindGreater(kDbNumber, &key, found, REC_Dolgozo, SearchKey);
  } else {
    status = db.GetAllRec(kDbNumber, found, REC_Dolgozo);
  }
  if (status != 0) {
    // No rows is an empty list; a failed read is told.
    if (!DbHandler::IsAnswer(status)) tanbase::TellFailure(status, "TfrmDolgozoKereses::FillList");
    return;
  }
  std::vector<std::vector<AnsiString>> rows;
  for (const auto& e : found) {
    // Needed after both reads: the full one brings other kinds and deleted employees, and the
    // search key only sets where reading starts.
    if (HostText(e.DGT_ID) != Kind || e.DOL_TOROLT == 1) continue;
    Employees.push_back(e);
    const AnsiString name = HostText(e.DOL_NEV), id = HostText(e.DOL_AZONOSITO);
    // The column order must match the captions Prepare chose for the same key.
    if (SearchKey == KEY_Dolgozo_DGT_TOR_NEV)
      rows.push_back({name, id});
    else
      rows.push_back({id, name});
  }
  ShowRows(rows);
}

void TfrmDolgozoKereses::FormShow(TObject*) {
  FillList();
  eFilter->SetFocus();
}

void TfrmDolgozoKereses::eFilterChange(TObject*) { FillList(); }

AnsiString TfrmDolgozoKereses::GetSelectedId() {
  SelectedId = "-1";
  // The list's size is passed along so that the index can be checked against the records held; a
  // negative one leaves "-1".
  const int index = SelectedRow(Employees.size());
  if (index >= 0) SelectedId = HostText(Employees[index].DOL_ID);
  return SelectedId;
}

void TfrmDolgozoKereses::gGridDblClick(TObject*) { SetModalResult(mrOk); }
