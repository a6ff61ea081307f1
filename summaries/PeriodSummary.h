// What the two period summaries share: the closed-logs summary (window code 19) and the
// combined periodic summary (16) both run over a first and a last day, gather used items
// (valued, with a total) and faulty stock into one set of rows, and print them in groups.
#pragma once

#include <functional>
#include <memory>

#include "core/PrintHeader.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "summaries/SummaryReport.h"
#include "summaries/SummaryRows.h"
#include "summaries/SummaryWindow.h"

// The report of a period summary: the used-items group (GCS1 over DCS1: item, price,
// quantity, value) closed by the total line GCS3 (child of the group footer), and the
// faulty-stock group (GCS2 over DCS2: item, store, quantity).
class TqrItemSummary : public TqrSummary {
 public:
  // Fills the report from the header and the rows in key order, then previews it; 0.
  int FillAndPreview(TPrintHeader& header, SummaryRows& rows);
  void Fill(TPrintHeader& header, SummaryRows& rows);
  // BeforePrint of GCS3: its stored height when the group that ends shows the total, else 0.
  void GCS3BeforePrint(TQRCustomBand* sender, bool& printBand);

  TQRDBText* CSOP1;
  TQRDBText* CSOP2;
  TQRChildBand* GCS1;
  TQRChildBand* GCS2;
  TQRChildBand* DCS1;
  TQRChildBand* DCS2;
  TQRChildBand* GCS3;
  TQRLabel* qrlErtekSum;

 protected:
  // fields: the dataset's fields besides those of every period summary, put before "GROUP".
  TqrItemSummary(const char* name, const char* title, const std::vector<FieldSpec>& fields, bool processMessages);
  // Whether the total line closes the group of that name.
  virtual bool ShowsTotal(const AnsiString& group) const = 0;

 private:
  std::vector<FieldSpec> fields_;
  bool processMessages_;
};

class TdmPeriodSummary : public TDataModule {
 public:
  // first: both pickers show the current date and time and the databases are opened;
  // otherwise nothing (the pickers keep the dates last chosen). 0.
  int Init(bool first);
  void* FrameClosed(void* context) { return context; }
  void aCancelExecute(TObject* Sender);
  // The run: the walks over the pickers' days, then the report, or the message without rows.
  void aStartExecute(TObject* Sender);
  void aStartUpdate(TObject*) {}
  void aSearchPartnerExecute(TObject*) {}

  // The walks: 0 when complete, 1 when stopped on an error they have shown.
  virtual int CollectUsedItems(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                               unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                               SummaryRows* rows, int* valueSum) = 0;
  virtual int CollectFaultyStock(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                                 unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                                 SummaryRows* rows) = 0;
  // A signed quantity of an article in a store added to the faulty-stock group's rows.
  virtual void AddFaultyStock(AnsiString item, AnsiString store, int signedQuantity, SummaryRows* rows) = 0;

  TActionList* ActionList1;
  TAction* aCancel;
  TAction* aStart;
  TAction* aSearchPartner;

  TPrintHeader header;
  bool busy = false;
  AnsiString periodText;
  AnsiString headerText;  // handed to the header's Load; stays empty
  summary::Databases db;

 protected:
  // caption: the no-data form's caption; title: the report's title.
  TdmPeriodSummary(TComponent* AOwner, const char* name, const char* caption, const char* title);
  virtual TfraPeriodSummary* Frame() const = 0;
  virtual std::unique_ptr<TqrItemSummary> MakeReport() const = 0;
  // Each stock item on the lines of an invoice: its value text as read, the store it is in
  // and its article's name (every CIKK row of its article).
  void ForEachInvoicedItem(
      const AnsiString& invoiceId,
      const std::function<void(const AnsiString& price, const AnsiString& store, const AnsiString& article)>& visit);
  // Runs a walk's body: a foundation exception is shown in the "Hiba történt!" box and gives 1.
  static int Walk(const std::function<void()>& body);
  // 1 when the movement type (MOZG_TIP) of that id receives stock, else -1 (an unknown type too).
  static int Direction(RdmTable& types, const AnsiString& typeId);
  // The current row of lines (MOZGAS_TETEL, in the faulty store storeId) added as faulty stock:
  // its article's and store's names with its quantity times direction.
  void AddFaultyLine(RdmTable& lines, const AnsiString& storeId, int direction, RdmTable& articles, RdmTable& stores,
                     SummaryRows* rows);

 private:
  const char* caption_;
  const char* title_;
};
