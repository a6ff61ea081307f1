// TTanusitvanyBase: the component every certificate process embeds. It holds what one job has
// chosen (vehicle with its owner and code rows, station and site with their addresses, log,
// clerk, certifier, certificate row) and fills these selections from the inspection databases
// through the shared record wrapper of dmShared. Record operations return the wrapper's status
// (0, 10002 not found, 10015 wrapper in error state); the wrapper's exceptions pass through.
// It also carries the 19 technical-data parameters and the grid checker.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "core/SharedDataModule.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Grids.h"
#include "process/DataCheck.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

// The database rows the component and the process windows work with.
using Partner = zovuzed::Partner;
using Cimek = zovuzed::Cimek;
using Dolgozo = zovuzed::Dolgozo;
using Gepjarmu = ecknaplo::Gepjarmu;
using Gepj_ugyfel = ecknaplo::Gepj_ugyfel;
using Ugyfel = ecknaplo::Ugyfel;
using Hajtoanyag = ecknaplo::Hajtoanyag;
using Motorkiv_keverek = ecknaplo::Motorkiv_keverek;
using Gepj_fajtak = ecknaplo::Gepj_fajtak;
using Osztaly = ecknaplo::Osztaly;
using Szolg_hasz = ecknaplo::Szolg_hasz;
using Naplo = ecknaplo::Naplo;
using Naplo_inc = ecknaplo::Naplo_inc;
using Megyekod = ecknaplo::Megyekod;
using Tanusitvany = ecknaplo::Tanusitvany;
using Pla_potlas_ok = ecknaplo::Pla_potlas_ok;
using Tanus_Keszlei = ECKRAKT::TANUS_KESZLEI;
using Keszlet_Leiro = ECKRAKT::KESZLET_LEIRO;

namespace tanbase {
// Fixed code ids.
inline constexpr const char* kId1 = "00000000000000000000001";
inline constexpr const char* kId2 = "00000000000000000000002";
inline constexpr const char* kId3 = "00000000000000000000003";
inline constexpr const char* kId4 = "00000000000000000000004";
inline constexpr const char* kStationType = kId2;     // PAT_ID of the inspection station
inline constexpr const char* kSiteType = kId1;        // PAT_ID of its site
inline constexpr const char* kClerkKind = kId2;       // DGT_ID
inline constexpr const char* kCertifierKind = kId1;   // DGT_ID
inline constexpr const char* kReplacementLog = kId3;  // NAT_ID
inline constexpr const char* kOpenLog = kId1;         // NAA_ID
inline constexpr const char* kIssuableStore = kId4;   // RAK_ID
// The longest log number a Naplo row holds.
inline constexpr size_t kLogNumberWidth = sizeof(Naplo::NAP_SZAM) - 1;

// Which set of the host's measurement record (HostMeasurementValues) a sheet format reads
// and writes back: set A, the petrol set, for every format on petrol sheets (sheet article
// id 1), whatever its own id; set B for the others. Every grid that pre-fills its factory
// column from the record and every save that writes it back decides by this.
bool UsesPetrolValueSet(const ecknaplo::Igazololap_tipus& format);
// Whether a sheet's certificate row still waits for its certificate: no issue date, no moment
// of writing, no rating and no chassis number (an issue writes them, a marking the date).
bool IsBlankCertificate(const Tanusitvany& certificate);
// What the windows show under "Típus és kivitel:": the vehicle's type and its variant text.
std::string TypeAndVariant(const Gepjarmu& vehicle);
}  // namespace tanbase

class TTanusitvanyBase : public TComponent {
 public:
  // Builds the 19 technical-data parameters; every record starts as zero bytes.
  explicit TTanusitvanyBase(TComponent* AOwner);
  ~TTanusitvanyBase() override = default;

  // --- vehicle, owner and code rows ---

  // The vehicle search dialog (key 28007 plate, 28014 chassis number; flag: the current plate
  // as a fixed filter). The dialog's result (1 chosen, 2 cancelled), or 2 when no validity
  // rule knows the chosen vehicle's codes (the vehicle stays selected).
  virtual int SelectVehicle(int searchKey, bool flag);
  // The vehicle, its owner, address, fuel and code rows; then Changed.
  virtual int SetVehicle(AnsiString id);
  // Owner link, owner with address and fuel of the current vehicle.
  virtual int LoadVehicleOwner();
  virtual int SetMixtureFormation(AnsiString id);
  virtual int SetVehicleKind(AnsiString id);
  virtual int SetEnvClass(AnsiString id);
  virtual int SetUsage(AnsiString id);
  // A missing owner or address counts as 0.
  virtual int SetOwner(AnsiString id);
  // The fuel (keep: into the fuel member) and its sheet type; 10002 with a message box when
  // the fuel has no sheet type.
  virtual int SetFuel(AnsiString id, bool keep);
  virtual int CheckHook(bool) { return 0; }
  virtual void SelfHook() {}
  virtual bool AllowHook(bool) { return true; }
  // Called after a vehicle, a clerk or a certifier has been set.
  virtual void Changed() {}
  virtual int TextHookA(AnsiString) { return 0; }
  virtual int TextHookB(AnsiString) { return 0; }
  virtual int TextHookC(AnsiString) { return 0; }

  // --- logs, staff and stock ---

  // The log with that number; not found counts as 0.
  virtual int SetLog(AnsiString number);
  virtual int SetClerk(AnsiString id);
  virtual int SetCertifier(AnsiString id);
  // 0 when the employee exists, is not deleted and is a clerk (certifier); 1 otherwise; the
  // failing read's status when it could not be read. The employee's row (or only the id) is
  // left in the clerk (certifier) record.
  virtual int CheckClerk(AnsiString id);
  virtual int CheckCertifier(AnsiString id);
  // The first site row that is not deleted; out keeps only the partner type when all are.
  virtual int GetSitePartner(Partner& out);
  // The sheet items of the current log's blank certificates still in the issuable store.
  virtual int ListLogSheets(std::vector<Keszlet_Leiro>& out);
  // Not found counts as 0.
  virtual int GetLogCertificates(std::vector<Tanusitvany>& out);
  virtual int GetCertificateStockLinks(std::vector<Tanus_Keszlei>& out, AnsiString tanId);
  // 10002 also for an item that is no certificate sheet (out holds it all the same).
  virtual int GetSheetItem(Keszlet_Leiro& out, AnsiString kelId);
  // Every reason but "...1".
  virtual int GetReplacementReasons(std::vector<Pla_potlas_ok>& out);
  virtual int GetAllReplacementReasons(std::vector<Pla_potlas_ok>& out);
  // The type's counter value, creating its row with 1; restarts at 1 in a new year.
  virtual int GetLogCounter(AnsiString logType, int& value);
  virtual int IncrementLogCounter(AnsiString logType);
  // The open replacement log, created in one transaction when there is none; a failed step
  // rolls the whole creation back. A number longer than a log number holds is refused (-1).
  virtual int OpenReplacementLog(Naplo& out);
  // The certificate row of a sheet into the certificate record, while it is blank: one
  // issued, marked or otherwise written on gives kSheetGone and the record stays as it was.
  // A save calls it under its transaction, so a row written elsewhere is never written over.
  virtual int LoadCertificateOfSheet(Keszlet_Leiro item);

  // --- certificate row ---

  // Completes the certificate record and stores it by TAN_ID; 10002 with a message box when
  // the server clock is behind the newest certificate.
  virtual int FillCertificate(AnsiString plaszId, AnsiString napId, AnsiString minId, AnsiString kilometres,
                              AnsiString worksheetNo, AnsiString sheetArticle, int validity, AnsiString ppoId,
                              bool firstRegistration);
  // Appends letter, county code, station, site, counter and year to *number.
  virtual int MakeLogNumber(char letter, int counter, AnsiString* number);
  virtual int FindCounty(Megyekod* record, int key);
  // A new certificate row with the station and site data.
  virtual int InsertCertificate();
  virtual int GetSheetTypesForFuel(std::vector<AnsiString>* out, Gepjarmu vehicle);
  // The largest two-digit year at the end of the type's log numbers.
  virtual int GetLastLogYear(AnsiString logType, int* year);
  // Whether a log of the type has a number ending in year or a later one: the counter's new-year
  // test (year > GetLastLogYear) without reading every log. 10002 when the type has no log.
  int LogYearReached(AnsiString logType, int year, bool* reached);

  // --- sheet locks ---

  // Locks the certificate row of the sheet; on 10005 *owner names the holder.
  virtual int LockSheetCertificate(AnsiString sheetNo, AnsiString* owner);
  // Unlocks it: a row this object locked by its row, without reading again (so also after a
  // failed read); another sheet's row as it is found now.
  virtual int UnlockSheetCertificate(AnsiString sheetNo);
  // Whether the issuable store still holds the sheet (not issued or marked meanwhile) into
  // *issuable; 0, or the failing read's status.
  int IsSheetIssuable(const AnsiString& sheetNo, bool* issuable);
  // A sheet number's stock item in the issuable store (KEL_MENNYI 0 once issued or marked).
  int FindIssuableSheet(const AnsiString& sheetNo, Keszlet_Leiro& item);

  // --- technical-data parameters ---

  // Column 0 factory, 1 limit, 2 measured; "" for another column or an unknown id.
  virtual AnsiString GetEditMask(AnsiString id, int column);
  virtual bool IsNumericParam(AnsiString id);
  // QorExceptBase 8 for an unknown id.
  virtual TMeresItem& GetMeresItem(AnsiString id);

  // --- non-virtual ---

  // Station, station address, site and site address; the first failing lookup's status.
  int LoadStation();
  // The grid's current cell text fitted to the parameter's mask.
  AnsiString GetCellEditText(TObject* Sender, TStringGrid* grid, AnsiString id);
  // Forgets the clerk and the certifier that no longer qualify.
  void RecheckStaff();
  // 0 when the vehicle, its current owner link and its owner exist (10002 otherwise);
  // *complete tells whether the data suffice, *message why not.
  int CheckVehicleData(AnsiString id, bool* complete, AnsiString* message);
  // CheckVehicleData shown in the information window; true when the vehicle may be used.
  bool CheckSelectedVehicle(AnsiString id);
  // Whether fuel, mixture formation and classification form one of the fixed combinations.
  bool CheckVehicleCodes(AnsiString id);
  // Puts the first instrument the map accepts (serial order, the placeholder "1111111" passed
  // over) as "MUSZER_GYARISZAM" into the map, else the placeholder.
  void SetInstrumentSerial(QorMuszMap* map);

  // --- what the job has chosen ---

  std::vector<TMeresItem> MeresItems;  // the 19 technical-data parameters
  AnsiString CurrentPlate;             // the vehicle record's plate after the last SetVehicle
  Gepj_ugyfel OwnerLink{};
  Gepjarmu Vehicle{};
  Ugyfel Owner{};
  Cimek OwnerAddress{};
  Hajtoanyag Fuel{};
  Partner Station{};
  Partner Site{};
  Cimek StationAddress{};
  Cimek SiteAddress{};
  Motorkiv_keverek Mixture{};
  Gepj_fajtak VehicleKind{};
  Osztaly EnvClass{};
  Szolg_hasz Usage{};
  Naplo Log{};
  AnsiString FuelSheetType;  // IGT_ID of the vehicle's fuel
  Dolgozo Clerk{};
  Dolgozo Certifier{};
  Tanusitvany Certificate{};
  ValidityResult Validity;  // filled by the processes through TdmShared::FindValidity
  DataCheck Checker;
  AnsiString ClassificationName;  // BES_NEV found by SelectVehicle
  AnsiString LastCertificateId;   // TAN_ID of the row InsertCertificate inserted last

 private:
  int FindStaff(Dolgozo& record, AnsiString id);
  int CheckStaff(Dolgozo& record, AnsiString id, const char* kind);
  int FindPartnerOfType(Partner& partner, Cimek& address, const char* type);
  // The TAN_ID of the certificate row linked to a sheet number's issuable stock item.
  int FindSheetCertificate(const AnsiString& sheetNo, AnsiString* tanId);
  // Whether the validity-rule tables know the vehicle's codes into *known; fills
  // ClassificationName. 0, or the failing read's status.
  int VehicleHasRule(bool* known);
  TMeresItem* FindMeresItem(const AnsiString& id);

  std::map<std::string, std::string> sheetLocks_;  // sheet number -> TAN_ID of the row locked
};
