// TdmUgyiRont: the clerks' spoilage statistics of the last six months (window 20): for each
// clerk the certificates issued, the sheets spoiled on them and a rating, shown as a report.
#pragma once

#include <functional>
#include <string>

#include "core/PrintHeader.h"
#include "platform/vcl/ActnList.h"
#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "docreports/qr_UgyiRont.h"
#include "platform/vcl/Forms.h"

class TdmUgyiRont : public TDataModule {
 public:
  explicit TdmUgyiRont(TComponent* AOwner);

  // first: opens the log, stock and base databases over the host's connection. Returns 0.
  int Init(bool first);
  // One run: the figures into the result map, then the report. A start during a run does
  // nothing.
  void aStartExecute(TObject* Sender);
  void aSearchPartnerExecute(TObject*) {}
  void aSearchPartnerUpdate(TObject*) {}

  // The percentage and the rating after one more spoiled sheet: "%.2f%%" and "Megfelelő"
  // or "Nem megfelelő". A clerk without issues keeps "0.00%" and is rated by the count.
  static void RateSpoilage(long spoiled, long issued, std::string& percentage, std::string& rating);

  TActionList* ActionList1;  // a plain list: a failing run passes to the window call
  TAction* aStart;
  TAction* aSearchPartner;

  UgyiRontMap Result;
  std::string Period;  // the last run's period text
  bool Running = false;
  // Tests replace how the report is shown.
  std::function<void(TQuickRep* report)> ShowReport;

 private:
  void Run();
  DbDescMap descMap;  // opens the three when the station's registry does not have them
  DbDescription naploDesc;
  DbDescription raktDesc;
  DbDescription alapDesc;
  TPrintHeader header;
};

extern TdmUgyiRont* dmUgyiRont;
