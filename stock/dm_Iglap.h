// TdmIglap: the data module of the marking window (window code 3, "Igazolólap jelölés").
// A certificate sheet of an open log, in the issuable stock or given out on its
// certificate, is moved into another state (spoiled and three further states), or a number
// of stickers of one type are moved out of the issuable stock. Every marking is one stock
// issue, one row of the marking log, and cannot be undone; a sheet's marking also settles
// the certificate's worksheet with the host, cancels the certificate's open invoice,
// invoices the certificate to the station's own site and prints both receipts. Its screen
// is fraIglap; the sheet search (frmIglapSearch) lists the sheets through FilterSheets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/ModuleRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "process/frm_IglapSearch.h"
#include "process/uTanusitvanyBase.h"
#include "stock/RaktarDataModule.h"

class TdmIglap : public TDataModule, public SheetSearchSource {
 public:
  explicit TdmIglap(TComponent* AOwner);
  ~TdmIglap() override;

  // load (start-up): the code and name lists; then aCancel shown and the frame prepared.
  // 0, or the status of the list that failed (the first four with a message box).
  int Init(bool load);
  // The sheets of the logs in state 1 whose serial begins with the pattern's (letter case
  // ignored) and whose store is 4 or 5, in cache order; an empty pattern reads nothing.
  int FilterSheets(std::vector<StoreItem>* out, StoreItem pattern) override;
  AnsiString ArticleName(const std::string& id) const override;
  AnsiString StoreName(const std::string& id) const override;

  // Marks one sheet into newStore after the user confirms: 0, 10002 when declined or on a
  // failure that is not a database status, else the status. Failures are shown under
  // "Igazolólap jelölés" and leave nothing written.
  int MarkSheet(std::string newStore, StoreItem sheet);
  // Moves count stickers of the article from fromStore into newStore after the user
  // confirms; results as MarkSheet, failures shown under "Plakett kiadás".
  int MarkSticker(std::string fromStore, std::string newStore, std::string article, int count);
  // One MARKLOG row; a failing write throws a DbStatusError.
  void WriteMarkLog(const std::string& article, const std::string& storeBefore, const std::string& storeAfter,
                    int quantity, const std::string& serial);
  // Asks the host about the certificate's worksheet: 0 to go on, or the hook's status.
  // Throws the release's status, or Exception when the host has invoiced the worksheet.
  int CheckWorksheet(const std::string& tanId, const StoreItem& sheet);
  // Prints the receipt of the invoice; a failure is shown in the information window.
  // 0 (also without the receipt module) or the failure's status.
  int PrintReceipt(const std::string& invoiceId);

  void aCancelExecute(TObject* Sender);
  void aUgyintezoSearchExecute(TObject* Sender);

  TActionList* alIglap;
  TAction* aCancel;
  TAction* aUgyintezoSearch;
  TTanusitvanyBase* CertBase;  // only its clerk is used
  WorksheetQueryHook QueryHook;
  WorksheetReleaseHook ReleaseHook;
  std::vector<StoreItem> SheetCache;  // emptied by the frame before each search
  std::map<std::string, DictItem> StoreNames;
  std::map<std::string, DictItem> SheetTypes;
  // In parallel with the frame's combo boxes.
  std::vector<DictItem> StickerFromStates;
  std::vector<DictItem> MarkStates;
  std::vector<DictItem> StickerTypes;

 private:
  int MarkSheetSteps(const std::string& newStore, const StoreItem& sheet);
};

// The invoice a marking of the certificate must cancel: the last issued invoice (state 2)
// unless a cancelling invoice (state 4) is linked to it, which clears *cancel. 0, 10002
// when the certificate or an invoice header is missing, the status of a database error; a
// failure raised inside is shown under "Szf_IdFromTan_Id" and gives -1.
int Szf_IdFromTan_Id(const std::string& tanId, std::string* invoiceId, bool* cancel);

extern TdmIglap* dmIglap;
