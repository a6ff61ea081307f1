#include "process/SheetJob.h"

#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

void TSheetJob::SearchVehicle(TJobControls& f, int searchKey, const char* function) {
  f.cbPlakettSzin->SetItemIndex(-1);
  ClearGrid();
  if (!tanbase::TakeSearchedVehicle(JobProcess(), searchKey)) return;
  VehicleTaken(searchKey);
  OfferLogs();
  ShowCertificateData();
  RefreshActions();
  tanbase::Shared(function).Editing = true;
  if (f.meMunkalapszam->CanFocus()) f.meMunkalapszam->SetFocus();
}

void TSheetJob::PickJobStaff(bool clerk, const char* function) {
  if (tanbase::PickStaff(JobProcess(), clerk, function)) ShowCertificateData();
}

bool TSheetJob::OfferSheet(TComboBox* sheets) {
  ReleaseSheet();
  for (;;) {
    SheetTaken = false;
    AnsiString holder;
    if (ReserveSheet(sheets->Text(), &holder)) return true;
    sheets->SetItemIndex(-1);
    if (!SheetTaken || !ListFreeSheets(sheets)) return false;
  }
}

void TSheetJob::OfferNextSheet(TComboBox* sheets) {
  ReleaseSheet();
  if (ListFreeSheets(sheets)) OfferSheet(sheets);
  RefreshActions();
}

bool TSheetJob::ListFreeSheets(TComboBox* sheets) {
  ListSheets();
  if (sheets->Items().Count() == 0) return false;
  sheets->SetItemIndex(0);
  return true;
}

void TSheetJobControls::InputChange(TObject*) {
  if (TSheetJob* job = Job()) job->RefreshActions();
}

void TSheetJobControls::cbNaploChange(TObject* Sender) {
  TSheetJob* job = Job();
  if (!job) return;
  job->ChooseLog(cbNaplo->Text());
  if (cbIgazololapSzam->Items().Count() > 0) {
    cbIgazololapSzam->SetItemIndex(0);
    cbIgazololapSzamChange(Sender);
  }
  job->RefreshActions();
}

void TSheetJobControls::cbIgazololapSzamChange(TObject*) {
  TSheetJob* job = Job();
  if (!job) return;
  job->OfferSheet(cbIgazololapSzam);
  job->RefreshActions();
  job->CheckStickerStock();
}

void TSheetJobControls::cbPlakettSzinChange(TObject*) {
  TSheetJob* job = Job();
  if (!job) return;
  job->RefreshActions();
  job->CheckStickerStock();
}
