// The log summary (window code 18, "Napló összesítő"): the user types the beginning of a log
// number, picks the log from the list the delayed search fills and prints its summary. A sheet
// log ("B" petrol, "D" diesel, any other letter) gives one row per sheet and invoicing
// document; the replacement log ("P") one row per document of a replaced sheet.
#pragma once

#include <vector>

#include "core/PrintHeader.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "schema/ecknaplo.h"
#include "summaries/SummaryReport.h"
#include "summaries/SummaryRows.h"
#include "summaries/SummaryWindow.h"

// The printed log summary: one group, the sheet-log layout (GCS1, DCS1) or the
// replacement-log layout (GCS2, DCS2).
class TqrNapiOSSZ : public TqrSummary {
 public:
  explicit TqrNapiOSSZ(TComponent* AOwner);
  // Fills the report from the header and the rows in print order, then previews it; 0.
  int FillAndPreview(TPrintHeader& header, SummaryRows& rows, SummaryOrder& order);
  // Fills without the preview.
  void Fill(TPrintHeader& header, SummaryRows& rows, SummaryOrder& order);

  TQRLabel* CSOP1;
  TQRLabel* CSOP2;
  TQRChildBand* GCS1;
  TQRChildBand* GCS2;
  TQRChildBand* DCS1;
  TQRChildBand* DCS2;
};

class TdmNapiOSSZ : public TDataModule {
 public:
  explicit TdmNapiOSSZ(TComponent* AOwner);

  // first: opens the log and stock databases; otherwise nothing (the search stays). 0.
  int Init(bool first);
  void* FrameClosed(void* context) { return context; }
  // Empties both maps, collects the rows of the log and returns their number.
  int CollectRows(const AnsiString& logNumber, SummaryRows& rows, SummaryOrder& order);
  // "Sorszám" of the rows: every row of the replacement log; a sheet log's rows once per sheet.
  static void NumberRows(const AnsiString& logNumber, SummaryRows& rows, SummaryOrder& order);
  // Load, then TITLE, NAP_SZAM and CAPTION by the log's first letter.
  void SetHeaderValues(const AnsiString& logNumber);

  void meNaploszamChange(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void aStartUpdate(TObject* Sender);
  void lvNaplokDblClick(TObject* Sender);
  void aCancelExecute(TObject* Sender);
  void aStartExecute(TObject* Sender);

  TActionList* ActionList1;
  TAction* aCancel;
  TAction* aSep;
  TAction* aStart;
  TTimer* Timer1;

  bool running = false;
  TPrintHeader header;
  AnsiString headerText;
  summary::Databases db;
  std::vector<ecknaplo::Naplo> logs;  // the logs the last search listed

 private:
  void CollectSheetLog(RdmTable& certificates, SummaryRows& rows, SummaryOrder& order);
  void CollectReplacementLog(RdmTable& certificates, SummaryRows& rows, SummaryOrder& order);
};

extern TdmNapiOSSZ* dmNapiOSSZ;
