// TdmBefizetoBontas: the payer-type breakdown (window 21): the invoices in force issued in a
// period of local days, counted by payer type into the grid of fraBefizetoBontas, printed or
// previewed as TfrmBefizPrint.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/DbDesc.h"
#include "dbclient/RdmTable.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"

class TfrmBefizPrint;

class TdmBefizetoBontas : public TDataModule {
 public:
  explicit TdmBefizetoBontas(TComponent* AOwner);
  ~TdmBefizetoBontas() override;

  // first: the two descriptions and tables. Otherwise the payer types into the grid with
  // empty counts and today in both pickers.
  void Init(bool first);
  void aCancelExecute(TObject* Sender);
  void aSelectExecute(TObject* Sender);
  void aSelectUpdate(TObject* Sender);
  void aPrintExecute(TObject* Sender);
  void aPrintUpdate(TObject* Sender);
  void aPreviewExecute(TObject* Sender);
  void aPreviewUpdate(TObject* Sender);
  // The grid, the period and the station data into the print form.
  void FillPrintForm(TfrmBefizPrint* form);

  TActionList* ActionList1;
  TAction* aCancel;
  TAction* aSelect;
  TAction* aPrint;
  TAction* aPreview;

  DbDescription baseDb;
  DbDescription logDb;
  std::unique_ptr<RdmTable> payerTypes;
  std::unique_ptr<RdmTable> invoiceHeads;
  std::map<std::string, int32_t> counts;
  std::vector<std::string> typeIds;

 private:
  // Runs a print action: every exception shown with an empty caption.
  void Guarded(const char* function, const std::function<void()>& body);
};

extern TdmBefizetoBontas* dmBefizetoBontas;
