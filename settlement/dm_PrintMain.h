// TdmPrintMain: the print centre (window code 10), dmPrintMain. Its frame fraPrintMain has
// three pages: the certificates of a vehicle, the logs and sheets found by number, and the
// receipts of a log or from a receipt number upward. The lists keep their records in the
// vectors below at the rows' positions; the print actions hand the selected row's id to the
// certificate, first-registration, log or receipt print.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/QoContainers.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"

class QorCustomMaskEdit;
class TTanusitvanyBase;

class TdmPrintMain : public TDataModule {
 public:
  explicit TdmPrintMain(TComponent* AOwner);
  ~TdmPrintMain() override;

  // aMegsem visible, the actions by the host's rights, everything cleared.
  void Init();
  void ClearAll();
  void ShowVehicle();

  // --- lists: each returns the status of its last lookup ---
  int ListCertificatesByPlate(const std::string& plate);
  int ListCertificatesByVin(const std::string& vin);
  // The logs whose number begins with the trimmed text of the current log edit.
  int ListLogs();
  int ListSheets(const std::string& text, bool byLog);
  int ListReceiptsOfLog(const std::string& napId);
  int ListReceiptsByNumber(const std::string& number);
  int FindSheetOfInvoice(const std::string& szfId, ECKRAKT::KESZLET_LEIRO* out);
  int FillReceiptList(const QoMap<std::string, ecknaplo::SZAMLA_FEJ>& receipts,
                      const QoMap<std::string, ECKRAKT::KESZLET_LEIRO>& sheets);

  int FindLog(const std::string& napId, ecknaplo::Naplo* out);
  int FindCertificate(const std::string& tanId, ecknaplo::Tanusitvany* out);
  int FindCertificateSheet(const std::string& tanId, ECKRAKT::KESZLET_LEIRO* out);
  // 0 with *kind set (0 sheet, 1 sheet replacement, 2 sticker replacement, 3 measurement
  // only, 4 failed), or the status of the stock-link lookup.
  int GetCertificateKind(const ecknaplo::Tanusitvany& certificate, int* kind);
  static std::string KindText(int kind, const ecknaplo::Tanusitvany& certificate);

  void aRendszamKeresExecute(TObject* Sender);
  void aAlvazKeresExecute(TObject* Sender);
  void aPrint1Execute(TObject* Sender);
  void aPrint2Execute(TObject* Sender);
  void aPrint3Execute(TObject* Sender);
  void aPrintBizExecute(TObject* Sender);
  void aPrintBizUpdate(TObject* Sender);
  void aMegsemExecute(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Timer3Timer(TObject* Sender);

  TActionList* aActions;
  TAction* aRendszamKeres;
  TAction* aAlvazKeres;
  TAction* aPrint1;
  TAction* aPrint2;
  TAction* aPrint3;
  TAction* aMegsem;
  TAction* aPrintBiz;
  TTimer* Timer1;
  TTimer* Timer2;
  TTimer* Timer3;

  std::vector<ecknaplo::Tanusitvany> vehicleCertificates;
  TTanusitvanyBase* tanBase;
  bool printBusy = false;
  TListView* currentLogList = nullptr;
  QorCustomMaskEdit* currentLogEdit = nullptr;
  std::vector<ecknaplo::Tanusitvany> sheetCertificates;
  std::vector<ecknaplo::Naplo> foundLogs;
  QoMap<std::string, ecknaplo::SZAMLA_FEJ> receipts;

  // The first-registration certificate print; filled by the first-registration print form
  // when it exists (until then its default reports that it is missing).
  std::function<void(const std::string& tanId, bool preview)> FirstRegistrationPrint;

 private:
  // A certificate stays in a vehicle list without a sheet or with its sheet used (store 5).
  bool KeepInVehicleList(const ecknaplo::Tanusitvany& certificate);
  void AddVehicleRow(const ecknaplo::Tanusitvany& certificate);
  void SearchVehicle(int key, const char* caption, const QorErrPos& where);
  // Stores the receipt and its sheet; false (the listing stopped, nothing listed) when the
  // sheet lookup failed.
  bool AddReceipt(const ecknaplo::SZAMLA_FEJ& head, QoMap<std::string, ECKRAKT::KESZLET_LEIRO>* sheets);
  // Prints a certificate by its first-registration flag.
  void PrintCertificate(const ecknaplo::Tanusitvany& certificate);
  // Runs a guarded print action: returns at once while another runs.
  void Guarded(const QorErrPos& where, const std::function<void()>& work);
};

extern TdmPrintMain* dmPrintMain;
