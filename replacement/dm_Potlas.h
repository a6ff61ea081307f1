// The data modules of the two replacement windows: TdmIglapPotlas (a lost certificate sheet,
// window 7: a new sheet from an open log) and TdmPlakettPotlas (a lost sticker, window 8: a
// new certificate row in the open replacement log). Both are TdmPotlas, whose side names
// what differs; each holds one job's vehicle through its process component, the code lists
// of its combos and the grid's measurement types, and reaches its frame through the frame's
// global.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "process/uTanusitvanyBase.h"
#include "replacement/PotlasMap.h"
#include "replacement/PotlasSave.h"

class TfraPotlas;

class TdmPotlas : public TDataModule {
 public:
  using Plakett_szin = ecknaplo::Plakett_szin;
  using Pla_potlas_ok = ecknaplo::Pla_potlas_ok;
  using Meres_tipus = ecknaplo::Meres_tipus;
  // Archives a filled map: 0, or the status with *errText (rolled back by the caller).
  using ArchiveHook =
      std::function<int(QorMuszMap& map, std::map<std::string, std::string>& params, std::string* errText)>;

  TdmPotlas(TComponent* AOwner, potlas::Side side);
  ~TdmPotlas() override;

  // At start-up (firstLoad) the lists; at each opening the host's vehicle, worksheet number
  // and kilometre reading. 0, or the first failing status.
  int Init(bool firstLoad, const char* vehicleId, int worksheetNo, int kmReading);
  void ClearInput();
  // Validates the inputs; apply: enables aMent / aNyomtat. Whether either is allowed.
  bool CheckInput(bool apply);
  bool IsGridComplete();
  bool IsGridEmpty();
  void ShowCertificateData();
  void SetOldSheetMask();
  // The grid of sheet kind "...1" (petrol) or "...2" (diesel); 0 or the read's status.
  int BuildTechnicalGrid(AnsiString sheetKind);
  // True when every row passes; otherwise one message was shown.
  bool CheckLimits();
  // The old sheet number edited: grid, validity and colour.
  void OldSheetNumberChanged();
  // Sticker side: warns when no sticker of the chosen colour is left.
  void CheckStickerStock();

  // Sheet side: log and sheet.
  int LoadLogs();
  void SelectLog(AnsiString logNumber);
  // The chosen log's free sheets read again into the sheet combo.
  void ListSheets();
  bool ReserveSheet(AnsiString sheetNo, AnsiString* owner, tanbase::SheetNews* news = nullptr);
  int ReleaseSheet();
  // The held sheet released and the one the sheet combo names reserved (listFirst: the first
  // of the log's free sheets, read again); one another workstation used gives way to the next
  // free sheet; a log another workstation settled to the logs read again (LogGone). False when
  // none is held (the combo's selection cleared).
  bool OfferSheet(bool listFirst);
  // The chosen log was settled elsewhere: the held sheet released and the logs read again.
  void LogGone();
  int OnFrameClose(TControl* parent);

  // 0 saved; -1 refused before writing; otherwise the failing status (everything rolled back).
  // A new sheet gone elsewhere (the save's news) is told and the next free sheet, or
  // with the log settled the logs, offered again; what was typed stays.
  int Save();
  // The data map built and archived; 0 or the failing status, its message kept in
  // ArchiveError for the save to show once its transaction has ended.
  int StoreMeasurementMap();
  AnsiString ArchiveError;
  int PrintReceipts(AnsiString certificateId);

  void aRendszamKeresesExecute(TObject* Sender);
  void aAlvazszamKeresesExecute(TObject* Sender);
  void aUgyintKeresExecute(TObject* Sender);
  void aMentExecute(TObject* Sender);
  void aNyomtatExecute(TObject* Sender);
  void aMegsemExecute(TObject* Sender);

  const potlas::Side Side;
  TActionList* ActionList;
  TAction* aRendszamKereses;
  TAction* aAlvazszamKereses;
  TAction* aUgyintKeres;
  TAction* aMent;
  TAction* aNyomtat;
  TAction* aMegsem;

  std::vector<ecknaplo::Naplo> Logs;
  std::vector<Keszlet_Leiro> LogSheets;
  std::vector<Pla_potlas_ok> Reasons;
  AnsiString ReservedSheet;
  SaveLinkHook SaveLink;
  std::vector<Plakett_szin> Colours;
  std::vector<Meres_tipus> MeasurementTypes;
  TTanusitvanyBase* CertBase;
  ArchiveHook Archive;

 protected:
  TfraPotlas& Frame(const char* function) const;

 private:
  void VehicleSearch(int searchKey);
  void RunSave(bool print);
  void Message(const char* heading, const AnsiString& text);
  void SelectValidityColour();
  potlas::SaveInput ReadInput() const;
};

class TdmIglapPotlas : public TdmPotlas {
 public:
  explicit TdmIglapPotlas(TComponent* AOwner);
  ~TdmIglapPotlas() override;
};

class TdmPlakettPotlas : public TdmPotlas {
 public:
  explicit TdmPlakettPotlas(TComponent* AOwner);
  ~TdmPlakettPotlas() override;
};

extern TdmIglapPotlas* dmIglapPotlas;
extern TdmPlakettPotlas* dmPlakettPotlas;
