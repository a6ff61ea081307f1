/*
 * Drives a window that issues a numbered sheet: a vehicle leads to its logs, a log to its free
 * sheets, and a sheet to a reservation. The shared steps run here and call the virtual ones for
 * what differs between windows. The frame's handlers reach the job through Job() and do nothing
 * when that is null. A held sheet is released before another is reserved.
 */
#include "process/SheetJob.h"

#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"

void TSheetJob::SearchVehicle(TJobControls& f, int searchKey, const char* function) {
  f.cbPlakettSzin->SetItemIndex(-1);
  ClearGrid();
  // The colour and the grid are cleared by now, so a search that takes no vehicle does not leave
  // the former one on screen.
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
  tanbase::SheetNews news = tanbase::SheetNews::Free;
  const bool held = tanbase::OfferFreeSheet(
      sheets, listFirst,
      [this, sheets](tanbase::SheetNews* gone) { return ReserveSheet(sheets->Text(), nullptr, gone); },
      [this] { ListSheets(); }, &news);
  // LogGone empties the sheet combo, so it runs after OfferFreeSheet has finished with it.
  if (news == tanbase::SheetNews::LogSettled) LogGone(sheets);
  return held;
}

void TSheetJob::OfferNextSheet(TComboBox* sheets) {
  OfferSheet(sheets, true);
  RefreshActions();
}

void TSheetJob::LogGone(TComboBox* sheets) {
  ReleaseSheet();
  OfferLogs();
  sheets->Items().Clear();
  RefreshActions();
}

bool TSheetJob::SheetGone(tanbase::SheetNews news, TComboBox* logs, TComboBox* sheets, const char* function) {
  if (!tanbase::TellSheetGone(news, sheets->Text(), logs->Text(), function)) return false;
  // Free was turned away above. Taken leaves the log usable, so its next sheet is offered; a
  // settled log needs a new choice of log.
  if (news == tanbase::SheetNews::Taken)
    OfferNextSheet(sheets);
  else
    LogGone(sheets);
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
    // Called directly so that the preselected first sheet is reserved as if the clerk had chosen
    // it.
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
