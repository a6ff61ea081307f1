// TdmElsoForg: the data module of the first-registration job (window code 13, "Első
// forgalomba helyezés"). A new vehicle gets its certificate from its factory data: the
// technical-data grid's factory values go back into the host's measured-values record and,
// as limits with their middle as the measured value, into the certificate's data map.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "core/HostRecords.h"
#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "process/SheetJob.h"
#include "process/uTanusitvanyBase.h"

namespace elsoforg {

// The seven texts save-and-print needs, blanks trimmed by the rule itself.
struct ActionInputs {
  AnsiString clerk, certifier, log, sheet, worksheetNo, kmReading, colour;
};

// Save-and-print is allowed when every input is filled and the grid is complete, or the
// grid is empty and the selected rating is the one that needs no values ("...3").
bool SaveAndPrintAllowed(const ActionInputs& in, bool gridComplete, bool gridEmpty, const AnsiString& ratingId);

// The screen texts the data map takes.
struct MapScreen {
  AnsiString kmReading, worksheetNo, log, sheet, colour, manufacturer, issued, validity;
};

// One measured quantity: its grid row, limit names, measured-value names, evaluation keys.
struct Quantity {
  int row;
  const char* minName;
  const char* maxName;
  const char* normalName;
  const char* gasName;
  const char* normalEid;
  const char* gasEid;
};
// Quantities 1-6 (idle speed to lambda) and 7-8 (governed speed, light absorption).
const std::vector<Quantity>& Quantities();

// A yyyymmdd date as "yyyy.mm.dd"; parts beyond the text's end are empty ("0..").
AnsiString FirstRegistrationDate(int32_t yyyymmdd);

using ParamMap = std::map<std::string, std::string>;

}  // namespace elsoforg

class TfraElsoForg;

class TdmElsoForg : public TDataModule, public TSheetJob {
 public:
  using Minosites = ecknaplo::Minosites;
  using Plakett_szin = ecknaplo::Plakett_szin;
  using Meres_tipus = ecknaplo::Meres_tipus;

  explicit TdmElsoForg(TComponent* AOwner);
  ~TdmElsoForg() override;

  // --- the job ---

  // Forgets the vehicle and everything derived from it; the grid loses its cells.
  void ClearGrid() override;
  // At start-up (firstLoad) the ratings and colours; at each opening the host's vehicle
  // (null: none), its measured values (null allowed), kilometre reading and worksheet
  // number. 0, or the failing status of a list or of the vehicle.
  virtual int Init(bool firstLoad, const char* vehicleId, HostMeasurementValues* values, int kmReading,
                   int worksheetNo);
  // The process component's selections into the frame; decides the colour combo.
  void ShowCertificateData() override;
  // The open logs whose sheets suit the vehicle's fuel and that hold a free sheet.
  void LoadLogs();
  // A log chosen: its free sheets, validity, colour and the grid of its sheet kind.
  void SelectLog(AnsiString logNumber);
  // Save-and-print enabled by the input rule.
  void UpdateActionState();

  // --- technical-data grid ---

  // The grid of sheet kind "...1" (petrol) or "...2" (diesel), pre-filled from the host's values.
  void BuildTechnicalGrid(AnsiString sheetKind);
  bool GridIsEmpty();
  bool GridIsComplete();
  // The edit mask of a data cell ("" for a fixed one).
  AnsiString EditMask(int col, int row);
  // The measurement-type id of a grid row (1-based); "" outside the list.
  AnsiString RowTypeId(int row) const;

  // --- sheet, stickers, receipt ---

  // Locks the sheet's certificate row; a refusal asks Retry/Cancel. True when held.
  bool ReserveSheet(AnsiString sheetNo, AnsiString* holder, tanbase::SheetNews* news = nullptr) override;
  // Releases the reserved sheet; 0 when none was reserved.
  int ReleaseSheet() override;
  // The frame is left: the reserved sheet is released whatever else fails.
  void OnFrameClose(TControl* parent);
  // Warns when no sticker of the chosen colour is left in the issuable store.
  void CheckStickerStock() override;
  // The receipts of the certificate printed; the print's status.
  int PrintReceipt(AnsiString certificateId);

  // --- validation and save ---

  // True when every grid row is well formed; otherwise the first failing row's message.
  bool ValidateGrid();
  // True for code 0; otherwise the code's message for the row, and false.
  bool ShowCheckMessage(Meres_tipus row, int code, int width, int height);
  int ShowInfo(AnsiString caption, AnsiString header, AnsiString message, bool showOk, bool showYes,
               bool showCancel, int width, int height);
  // The certificate with its stock issue, results, invoice, host link and archived data map
  // in one transaction: 0 committed; -1 refused before writing; 1 the stock issue failed;
  // otherwise the failing step's status or the exception's code. Every failure is shown and
  // leaves nothing behind.
  int Save();

  // One grid row's factory text into the host's record (row 1 is the first data row);
  // nothing without a record. A text that does not convert ends the row silently.
  void StoreHostValue(int row, AnsiString value, bool petrolSheet);
  // The factory limits of the grid cell (col, row) under minName and maxName (equal names:
  // an upper limit only), both marked; the middle of the interval, laid into the cell mask,
  // as the normal and the gas-operation measured value where the map's grid shows them.
  void StoreFactoryLimits(int col, int row, QorMuszMap* map, AnsiString errText, AnsiString minName,
                          AnsiString maxName, AnsiString normalName, AnsiString gasName, AnsiString groupId);

  // Fills the certificate's data map: the kind by the vehicle's codes (letter "U", group 10,
  // else "F", group 11), serial, certificate keys, factory limits and evaluations; then the
  // archive parameters. 0, else the failing status (every failure is shown, nothing to archive).
  int FillMeasurementMap(QorMuszMap& map, const elsoforg::MapScreen& screen, elsoforg::ParamMap& params,
                         std::string* errText);
  // Builds the data map on the module's connection and archives it; 0 when archived, else the
  // status with the archive's message kept in ArchiveError for the save to show once its
  // transaction level has ended.
  int StoreMeasurementMap(const elsoforg::MapScreen& screen);
  std::string ArchiveError;
  // Archives a filled map; the status, with the message in *errText.
  std::function<int(QorMuszMap&, elsoforg::ParamMap&, std::string*)> Archive;

  // --- action handlers ---

  void aFindRszExecute(TObject* Sender);
  void aFindAlvszExecute(TObject* Sender);
  void aNyomtatExecute(TObject* Sender);
  void aMegsemExecute(TObject* Sender);
  void aUgyintKeresExecute(TObject* Sender);
  void aTanadKeresExecute(TObject* Sender);
  void aFindRszUpdate(TObject* Sender);
  void aFindAlvszUpdate(TObject* Sender);
  void aNyomtatUpdate(TObject* Sender);

  TActionList* alElsoForg;
  TAction* aFindRsz;
  TAction* aFindAlvsz;
  TAction* aNyomtat;
  TAction* aMegsem;
  TAction* aUgyintKeres;
  TAction* aTanadKeres;

  std::vector<Minosites> ratingList;
  std::vector<Plakett_szin> colourList;
  AnsiString reservedSheetNo;
  std::vector<Naplo> logList;
  std::vector<Keszlet_Leiro> sheetList;
  // Installed by the module core at each opening: writes the worksheet link, asks the host.
  SaveLinkHook jobSaveHook;
  TTanusitvanyBase* tanBase;
  std::vector<Meres_tipus> techRows;
  HostMeasurementValues* hostValues = nullptr;  // not owned
  // The technical-data grid of the screen (the frame's); not owned.
  TStringGrid* sgTechnikaiAdatok = nullptr;

 private:
  TStringGrid* Grid(const char* function) const;
  void VehicleSearch(int searchKey);
  TTanusitvanyBase& JobProcess() override { return *tanBase; }
  void OfferLogs() override { LoadLogs(); }
  void ChooseLog(const AnsiString& logNumber) override { SelectLog(logNumber); }
  void ListSheets() override;
  void RefreshActions() override { UpdateActionState(); }
  // The save-and-print rule on the frame's inputs.
  bool SaveAndPrintRule();
  // Whether the host grants save-and-print: the opening's right and its update right, both.
  bool PrintGranted();
  // Steps 5 to 13 of the save inside its own level; the first failing status.
  int SaveRows(int sheetPos, int logPos, int colourPos, int ratingPos, tanbase::SheetNews* news);
  int InsertResultRows(const AnsiString& tanId, bool petrolSheet);
  elsoforg::MapScreen ReadMapScreen() const;
};

extern TdmElsoForg* dmElsoForg;
