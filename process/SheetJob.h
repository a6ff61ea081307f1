// What the windows that issue a numbered sheet from a log do alike (certificate issuing and
// first registration): the vehicle search, the staff pickers, and the frame's log, sheet,
// colour and input handlers. Each window's data module gives the steps; each frame its module.
#pragma once

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "process/JobControls.h"
#include "process/SheetOffer.h"
#include "process/uTanusitvanyBase.h"

class TSheetJob {
 public:
  virtual ~TSheetJob() = default;

  // --- the steps each data module gives ---

  // The job's process component.
  virtual TTanusitvanyBase& JobProcess() = 0;
  // Forgets the vehicle and everything derived from it.
  virtual void ClearGrid() = 0;
  // The component's selections into the frame.
  virtual void ShowCertificateData() = 0;
  // The open logs that can still issue a sheet for the vehicle.
  virtual void OfferLogs() = 0;
  // A log chosen: its free sheets and what follows from it.
  virtual void ChooseLog(const AnsiString& logNumber) = 0;
  // The chosen log's free sheets read again into the sheet combo; nothing else changes.
  virtual void ListSheets() = 0;
  // Locks the sheet's certificate row (of the chosen log's); true when held (holder: who holds
  // it otherwise; *news, when given: what another workstation did to the sheet or its log).
  virtual bool ReserveSheet(AnsiString sheetNo, AnsiString* holder, tanbase::SheetNews* news = nullptr) = 0;
  // Releases the held sheet; 0 when none was held.
  virtual int ReleaseSheet() = 0;
  // Warns when no sticker of the chosen colour is left.
  virtual void CheckStickerStock() = 0;
  // The save and print actions after the inputs.
  virtual void RefreshActions() = 0;

  // --- what the windows do alike ---

  // The vehicle searched by key into the job: the colour and the grid emptied first; with a
  // vehicle taken its logs, its data and the actions, the editing flag set and the worksheet
  // number focused.
  void SearchVehicle(TJobControls& f, int searchKey, const char* function);
  // The clerk or the certifier picked; the data shown again when one was chosen.
  void PickJobStaff(bool clerk, const char* function);
  // The held sheet released and the one the combo names reserved (listFirst: the first of
  // the log's free sheets, read again); one that another workstation used meanwhile gives
  // way to the next free sheet; a log another workstation settled gives way to the logs
  // offered again (LogGone). False when none is held (the combo's selection cleared).
  bool OfferSheet(TComboBox* sheets, bool listFirst = false);
  // The held sheet, used by another workstation, released and the next free one offered;
  // what was typed stays.
  void OfferNextSheet(TComboBox* sheets);
  // A save that found its sheet gone (news not Free), once its transaction has ended: the
  // clerk told why, then the next free sheet of the log offered, or with the log settled,
  // LogGone. What was typed stays. False, doing nothing, for Free.
  bool SheetGone(tanbase::SheetNews news, TComboBox* logs, TComboBox* sheets, const char* function);
  // The chosen log was settled elsewhere: the held sheet released, the logs offered again
  // and no sheet chosen.
  void LogGone(TComboBox* sheets);

 protected:
  // A vehicle was taken by the search with searchKey, before its logs are offered.
  virtual void VehicleTaken(int /*searchKey*/) {}
};

// The log and sheet combos of these windows' frames, with the handlers they share.
class TSheetJobControls {
 public:
  virtual ~TSheetJobControls() = default;

  // A log chosen: its sheets, the first of them taken.
  void cbNaploChange(TObject* Sender);
  // A sheet chosen: the held one released, this one reserved (none chosen when refused),
  // the sticker stock checked.
  void cbIgazololapSzamChange(TObject* Sender);
  void cbPlakettSzinChange(TObject* Sender);
  // The worksheet number, the kilometres, the staff (and the rating where it is chosen).
  void InputChange(TObject* Sender);

  TComboBox* cbNaplo = nullptr;
  TComboBox* cbIgazololapSzam = nullptr;

 protected:
  // The window's data module; null when it does not exist.
  virtual TSheetJob* Job() const = 0;
};
