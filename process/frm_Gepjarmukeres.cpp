/*
 * Searches vehicles by plate or chassis number as the user types and shows each with its current
 * owner. Prepare sets the key and the captions before the form is shown; a preset text is put into
 * the filter box by FormShow and locked there. Each change empties the list and runs Search for a
 * non-empty text. Search fills Ids in step with the rows, which lets GetSelectedId turn the
 * selected row into a GJ_ID.
 */
#include "process/frm_Gepjarmukeres.h"

#include "process/ProcessShared.h"
#include "schema/ecknaplo.h"

TfrmGepjarmuKereses* frmGepjarmuKereses = nullptr;

using tanbase::HostText;
using tanbase::SetHostText;

TfrmGepjarmuKereses::TfrmGepjarmuKereses(TComponent* AOwner)
    : TSearchForm(AOwner, "frmGepjarmuKereses", 572, 300, "gGepjarmu", 3) {
  SetCaption("Gépjarmű keresés");
  Width = 580;
  Height = 330;
  gGepjarmu = grid_;
  eFilter->OnChange = [this](TObject* s) { eFilterChange(s); };
  gGepjarmu->OnDblClick = [this](TObject* s) { gGepjarmuDblClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  // Called directly so that the widths and the empty list are in place when the constructor
  // returns; a repeated call only sets them again.
  FormCreate(this);
}

void TfrmGepjarmuKereses::FormCreate(TObject*) {
  for (int col = 0; col < 3; ++col) gGepjarmu->SetColWidths(col, 180);
  ClearList();
}

void TfrmGepjarmuKereses::Prepare(int mode) {
  if (mode != ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM && mode != ecknaplo::KEY_Gepjarmu_GJ_ALVAZSZAM) {
    Close();
    return;
  }
  SearchKey = mode;
  gGepjarmu->SetColCount(3);
  const bool plate = mode == ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM;
  if (plate)
    SetMode({"Rendszám", "Ügyfél neve", "Alvázszám"}, "Rendszám", "Keresés rendszám szerint");
  else
    SetMode({"Alvázszám", "Ügyfél neve", "Rendszám"}, "Alvázszám", "Keresés alvázszám szerint");
}

void TfrmGepjarmuKereses::ClearList() {
  ClearRows();
  Ids.clear();
  SelectedId.clear();
}

void TfrmGepjarmuKereses::FormShow(TObject*) {
  if (PresetFlag) {
    // FormShow starts no search itself; the preset's list comes through the box's change handler.
    eFilter->SetText(PresetText);
    eFilter->SetEnabled(false);
  } else {
    eFilter->SetEnabled(true);
  }
}

void TfrmGepjarmuKereses::eFilterChange(TObject*) {
  ClearList();
  // An empty text would start at the first key and bring in the whole table, with up to two owner
  // lookups per vehicle.
  if (!eFilter->Text().empty()) Search();
}

void TfrmGepjarmuKereses::Search() {
  using namespace ecknaplo;
  ecknaplo::Gepjarmu key{};
  if (SearchKey == KEY_Gepjarmu_GJ_RENDSZAM)
    SetHostText(key.GJ_RENDSZAM, eFilter->Text());
  else if (SearchKey == KEY_Gepjarmu_GJ_ALVAZSZAM)
    SetHostText(key.GJ_ALVAZSZAM, eFilter->Text());
  else
    return;
  DbHandler& db = tanbase::SharedDb("TfrmGepjarmuKereses::Search");
  std::vector<ecknaplo::Gepjarmu> vehicles;
  const char* const function = "TfrmGepjarmuKereses::Search";
  const int found = db.FindGreater(kDbNumber, &key, vehicles, REC_Gepjarmu, SearchKey);
  if (found != 0) {
    // An answer such as no rows just leaves the list empty; only a failed read is told to the
    // user.
    if (!DbHandler::IsAnswer(found)) tanbase::TellFailure(found, function);
    return;
  }
  std::vector<std::vector<AnsiString>> rows;
  for (const auto& v : vehicles) {
    AnsiString ownerName;
    Gepj_ugyfel link{};
    SetHostText(link.GJ_ID, HostText(v.GJ_ID));
    // Zero here, together with the key on active links, selects the link that counts as the
    // current owner's.
    link.GJUF_VEGE = 0;
    int st = db.FindRec(kDbNumber, link, REC_Gepj_ugyfel, KEY_Gepj_ugyfel_GJ_AKTIV);
    if (st == 0) {
      Ugyfel owner{};
      SetHostText(owner.UF_ID, HostText(link.UF_ID));
      st = db.FindRec(kDbNumber, owner, REC_Ugyfel, KEY_Ugyfel_UF_ID);
      if (st == 0) ownerName = HostText(owner.UF_NEV);
    }
    // st holds the last lookup made: the link's when that found nothing, otherwise the owner's. A
    // plain "not found" from either keeps the vehicle, with an empty owner name.
    if (!DbHandler::IsAnswer(st)) {
      // Ids already holds the vehicles before this one, but their rows have not been shown;
      // dropping them keeps Ids and the grid in step.
      ClearList();
      tanbase::TellFailure(st, function);
      return;
    }
    Ids.push_back(HostText(v.GJ_ID));
    const AnsiString plate = HostText(v.GJ_RENDSZAM), chassis = HostText(v.GJ_ALVAZSZAM);
    // The searched value goes first, matching the captions set in Prepare.
    if (SearchKey == KEY_Gepjarmu_GJ_RENDSZAM)
      rows.push_back({plate, ownerName, chassis});
    else
      rows.push_back({chassis, ownerName, plate});
  }
  ShowRows(rows);
}

AnsiString TfrmGepjarmuKereses::GetSelectedId() {
  SelectedId = "-1";
  const int index = SelectedRow(Ids.size());
  if (index >= 0) SelectedId = Ids[index];
  return SelectedId;
}

void TfrmGepjarmuKereses::gGepjarmuDblClick(TObject*) { SetModalResult(mrOk); }
