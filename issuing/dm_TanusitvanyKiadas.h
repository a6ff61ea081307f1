// TdmTanusitvanyKiadas: the data module of certificate issuing (window code 6, "Tanúsítvány
// kiadása"). It holds one job: the host's vehicle through its process component, the code
// lists, the open logs that can issue a sheet for the vehicle, the chosen log's free sheets,
// the sheet this window holds (a record lock on its certificate row), the technical-data
// grid's measurement types and the host's measured values. Its save stores the certificate
// with its results, the stock issue of the sheet and sticker, the invoice and the worksheet
// link in one transaction. Its screen is fraTanusitvanyKiadas; each reaches the other
// through its global.
#pragma once

#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "process/ProcessUi.h"
#include "process/SheetJob.h"
#include "process/uTanusitvanyBase.h"

class TdmTanusitvanyKiadas : public TDataModule, public TSheetJob {
 public:
  using Minosites = ecknaplo::Minosites;
  using Plakett_szin = ecknaplo::Plakett_szin;
  using Szubj_vizs_tip = ecknaplo::Szubj_vizs_tip;
  using Meres_tipus = ecknaplo::Meres_tipus;

  explicit TdmTanusitvanyKiadas(TComponent* AOwner);
  ~TdmTanusitvanyKiadas() override;

  // --- set-up and display ---

  // Forgets the vehicle and everything derived from it (logs, sheets, checks, grid rows).
  void ClearGrid() override;
  // At start-up (firstLoad) the code lists; at each opening of the window the host's vehicle
  // (null: none; an unknown id throws QorExceptBaseArg 17), worksheet number, kilometre
  // reading and measured values (null allowed). 0, or a failing status of the code lists.
  virtual int Init(bool firstLoad, const char* vehicleId, int worksheetNo, int kmReading,
                   HostMeasurementValues* values);
  // The component's selections into the frame's labels; decides the colour combo.
  void ShowCertificateData() override;

  // The open logs of a sheet type the vehicle's fuel allows that still have a free sheet.
  int LoadLogs();
  // A log chosen: its free sheets, the validity and colour, the subjective checks, the grid.
  void OnLogChosen(AnsiString logNumber);
  int LoadLogSheets(std::vector<Keszlet_Leiro>& out);
  // Save and print states (apply: onto aMent and aNyomtat); whether either is allowed.
  bool UpdateActions(bool apply);

  // --- technical-data grid ---

  // The grid of certificate kind "1" or "2", pre-filled from the host's values.
  int FillGrid(AnsiString kind);
  bool IsGridComplete(bool);
  // No data cell holds more than blanks.
  bool IsGridEmpty(bool);

  // --- sheet, sticker, subjective checks ---

  // Locks the sheet's certificate row; a refusal asks Retry/Cancel. True when held.
  bool ReserveSheet(AnsiString sheetNo, AnsiString* owner, tanbase::SheetNews* news = nullptr) override;
  // Releases the held sheet; 0 when none was held.
  int ReleaseSheet() override;
  // The frame is left: the held sheet is released.
  int OnFrameClose(TControl* parent);
  // Warns when no sticker of the chosen colour is left in the issuable store.
  void CheckStickerStock() override;
  // False (with its message) when a passing rating goes with a failed subjective check.
  bool CheckSubjectiveRating();
  int LoadSubjectiveChecks(AnsiString kind);
  // The receipts of the certificate printed; the print's status.
  int PrintCertificateReceipt(AnsiString certificateId);
  int LoadStation();
  int ShowInfo(AnsiString caption, AnsiString heading, AnsiString text, bool okVisible, bool yesVisible,
               bool cancelVisible, int width, int height);

  // --- validation and save ---

  // True when the grid's values may be saved; at most one message.
  bool CheckMeasuredValues();
  // One grid row's factory text into the host's record (petrol sheet or the other layout).
  void WriteBackFactoryValue(int row, AnsiString text, bool petrolSheet);
  // The certificate with everything that belongs to it, in one transaction: 0 when
  // committed; -1 refused before writing; 1 stock issue failed; 2 no new certificate row;
  // else the failing step's status or the exception's code. Every failure is shown.
  int Save();

  // --- action handlers ---

  void aRendszamKeresExecute(TObject* Sender);
  void aAlvazszamKeresExecute(TObject* Sender);
  void aMentExecute(TObject* Sender);
  void aNyomtatExecute(TObject* Sender);
  void aIgazololapKeresExecute(TObject* Sender);
  void aUgyintKeresExecute(TObject* Sender);
  void aTanadKeresExecute(TObject* Sender);
  void aMegsemExecute(TObject* Sender);

  // --- what the frame reads ---

  // The measurement-type id of a grid row (1-based); "" outside the list.
  AnsiString RowTypeId(int row) const;
  // The vehicle's fuel is id 4 or 5 (gas only) / 4 to 7 (gas-fuelled).
  bool IsGasOnly() const;
  bool IsGasFuelled() const;
  // The Ratings position of the selected rating; -1 for none.
  int SelectedRating() const;

  TActionList* TanusitvanyActionList;
  TAction* aRendszamKeres;
  TAction* aAlvazszamKeres;
  TAction* aMent;
  TAction* aKeresTanusitvany;
  TAction* aNyomtat;
  TAction* aIgazololapKeres;
  TAction* aUgyintKeres;
  TAction* aTanadKeres;
  TAction* aMegsem;

  std::vector<Minosites> Ratings;
  std::vector<Plakett_szin> StickerColours;
  std::vector<Szubj_vizs_tip> SubjectiveChecks;
  std::vector<Naplo> Logs;
  std::vector<Keszlet_Leiro> LogSheets;
  AnsiString ReservedSheetNo;
  // Installed by the module core at each opening: writes the worksheet link, asks the host.
  SaveLinkHook SaveLink;
  std::vector<Meres_tipus> GridRows;
  TTanusitvanyBase* Certificate;
  HostMeasurementValues* MeasurementValues = nullptr;  // not owned

 private:
  void ResetFrame();
  void VehicleSearch(int searchKey);
  TTanusitvanyBase& JobProcess() override { return *Certificate; }
  void OfferLogs() override { LoadLogs(); }
  void ChooseLog(const AnsiString& logNumber) override { OnLogChosen(logNumber); }
  void ListSheets() override;
  void RefreshActions() override { UpdateActions(true); }
  // A plate search unticks OBD and shows it for classes 10 and 13.
  void VehicleTaken(int searchKey) override;
  void RunSave(bool print);
  bool CheckRow(int row, uint8_t mode);
  int SaveSteps(int p, tanbase::SheetNews* news);
  int InsertGridRows(const AnsiString& tanId, bool withSheet, bool petrolSheet);
  int InsertSubjectiveChecks(const AnsiString& tanId);
};

extern TdmTanusitvanyKiadas* dmTanusitvanyKiadas;
