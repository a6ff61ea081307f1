#include "process/SheetJob.h"

#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"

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

bool TSheetJob::OfferSheet(TComboBox* sheets, bool listFirst) {
  ReleaseSheet();
  return tanbase::OfferFreeSheet(
      sheets, listFirst,
      [this, sheets](bool* taken) { return ReserveSheet(sheets->Text(), nullptr, taken); },
      [this] { ListSheets(); });
}

void TSheetJob::OfferNextSheet(TComboBox* sheets) {
  OfferSheet(sheets, true);
  RefreshActions();
}

bool TSheetJob::SheetGone(int status, TComboBox* logs, TComboBox* sheets, const char* function) {
  if (!tanbase::TellSheetGone(status, sheets->Text(), logs->Text(), function)) return false;
  if (status == tanbase::kSheetTaken) {
    OfferNextSheet(sheets);
    return true;
  }
  ReleaseSheet();
  OfferLogs();
  sheets->Items().Clear();
  RefreshActions();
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
