/*
 * Builds a modal search dialog in code and carries the pick from typed text to returned item. Each
 * change of the filter text has Source refill List, and ShowList then draws List into the grid in
 * the same order. Finish relies on that order to turn the grid's current row back into an index of
 * List, and leaves the item in Result. Source has to be set before the user types, or nothing is
 * found.
 */
#include "process/frm_IglapSearch.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"

TfrmIglapSearch* frmIglapSearch = nullptr;

TfrmIglapSearch::TfrmIglapSearch(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmIglapSearch", biSystemMenu, 554, 458, poScreenCenter);
  Width = 562;
  Height = 485;
  pnlHead = Place<TPanel>(this, this, "pnlHead", 0, 0, 554, 41);
  pnlHead->Align = alTop;
  lbFilterName = Place<TLabel>(this, pnlHead, "lbFilterName", 8, 14, 60, 13);
  lbFilterName->SetCaption("Igazolólap");
  eFilter = Place<TEdit>(this, pnlHead, "eFilter", 80, 10, 200, 21);
  eFilter->OnChange = [this](TObject* s) { eFilterChange(s); };
  pnlGrid = Place<TPanel>(this, this, "pnlGrid", 0, 41, 554, 376);
  pnlGrid->Align = alClient;
  gList = Place<TStringGrid>(this, pnlGrid, "gList", 0, 0, 554, 376);
  gList->Align = alClient;
  gList->SetColCount(3);
  gList->SetFixedCols(0);
  // A grid needs more rows than fixed ones, so two is the least that keeps the title row fixed.
  gList->SetRowCount(2);
  gList->SetFixedRows(1);
  gList->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goRowSelect;
  gList->SetColWidths(0, 183);
  gList->SetColWidths(1, 186);
  gList->SetColWidths(2, 157);
  gList->OnDblClick = [this](TObject* s) { gListDblClick(s); };
  pnlButtons = Place<TPanel>(this, this, "pnlButtons", 0, 417, 554, 41);
  pnlButtons->Align = alBottom;
  bbtnOk = Place<TBitBtn>(this, pnlButtons, "bbtnOk", 8, 8, 75, 25);
  bbtnOk->SetCaption("Rendben");
  bbtnOk->Default = true;
  bbtnOk->OnClick = [this](TObject* s) { bbtnOkClick(s); };
  bbtnCancel = Place<TBitBtn>(this, pnlButtons, "bbtnCancel", 96, 8, 75, 25);
  bbtnCancel->SetCaption("Mégsem");
  bbtnCancel->Cancel = true;
  bbtnCancel->OnClick = [this](TObject* s) { bbtnCancelClick(s); };
  SetCaption("Igazolólap keresés");
  OnShow = [this](TObject* s) { FormShow(s); };
  // Called last because it writes the column titles into gList, which must exist by then.
  FormCreate(this);
}

void TfrmIglapSearch::FormCreate(TObject*) {
  gList->SetCells(0, 0, "Igazolólap száma");
  gList->SetCells(1, 0, "Típusa");
  gList->SetCells(2, 0, "Állapota");
}

void TfrmIglapSearch::FormShow(TObject*) {
  List.clear();
  // List is empty at opening, so OK stays off until eFilterChange finds a sheet.
  bbtnOk->SetEnabled(false);
  eFilter->SetText("");
  SetActiveControl(eFilter);
}

void TfrmIglapSearch::eFilterChange(TObject*) {
  StoreItem pattern;
  pattern.EGYEDIAZON = eFilter->Text();
  // The status is not looked at: a failed load leaves the list empty.
  if (Source)
    Source->FilterSheets(&List, pattern);
  else
    List.clear();
  bbtnOk->SetEnabled(!List.empty());
  ShowList();
}

void TfrmIglapSearch::ShowList() {
  if (List.empty()) {
    TdmShared::ClearGrid(gList);
    return;
  }
  // One row more for the titles: three items make four rows.
  gList->SetRowCount(static_cast<int>(List.size()) + 1);
  for (size_t i = 0; i < List.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    gList->SetCells(0, row, List[i].EGYEDIAZON);
    gList->SetCells(1, row, Source ? Source->ArticleName(List[i].CIK_ID) : AnsiString());
    gList->SetCells(2, row, Source ? Source->StoreName(List[i].RAK_ID) : AnsiString());
  }
}

void TfrmIglapSearch::Finish(bool accept) {
  // Row 1 is item 0; the title row gives -1, which must be ruled out before the cast to size_t.
  // Accepting without a valid row ends like a cancel.
  const int index = gList->Row() - 1;
  if (accept && index >= 0 && static_cast<size_t>(index) < List.size()) {
    Result = List[static_cast<size_t>(index)];
    SetModalResult(mrOk);
    return;
  }
  Result = StoreItem();
  SetModalResult(mrCancel);
}

void TfrmIglapSearch::gListDblClick(TObject*) {
  // An empty list keeps the dialog open; Finish(true) would find no item and close it as
  // cancelled.
  if (!List.empty()) Finish(true);
}

void TfrmIglapSearch::bbtnOkClick(TObject*) {
  if (!List.empty()) Finish(true);
}

void TfrmIglapSearch::bbtnCancelClick(TObject*) { Finish(false); }
