// RdmBizOssz: collects the lines of the itemised document summary through one joined view
// from the logs down to the stock items sold on each invoice, totals them per kind, sorts
// them and shows the report in the print preview. One builder serves one request.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dbclient/DbDescMap.h"
#include "dbclient/RdmView.h"
#include "docreports/BizOsszRecords.h"
#include "platform/report/QuickRpt.h"

class RdmBizOssz {
 public:
  // Copies the base and log descriptions and builds the view; DbDescError when missing.
  explicit RdmBizOssz(DbDescMap* descMap);
  virtual ~RdmBizOssz();

  // state 1 closed logs, 0 open logs, 2 every log; invoices dated from .. to (both
  // included). True when a report was shown.
  bool StartType(qorDate::QorDate from, qorDate::QorDate to, char state);
  // Every invoice of the log; true when a report was shown.
  bool StartNap(const std::string& napId);
  // Collects over the selected logs (empty dates: no period) and shows the report when
  // there is a line.
  bool Build(qorDate::QorDate from, qorDate::QorDate to);
  // Collects the head without showing it (Build's first part).
  BizOsszHead Collect(qorDate::QorDate from, qorDate::QorDate to);
  // The head with the partner and the period (or the log's number) and no line yet.
  BizOsszHead Begin(qorDate::QorDate from, qorDate::QorDate to);
  // Adds the lines of the invoices dated from .. to of the log the view stands on.
  void CollectItems(BizOsszHead& head, qorDate::QorDate from, qorDate::QorDate to);
  // Sorts the lines and shows the report; false without a line.
  bool Show(BizOsszHead head);
  // The logs whose certificates have an invoice dated from the day before from to to
  // (universal time), by the invoices' date key.
  std::set<std::string> LogsInvoicedAround(qorDate::QorDate from, qorDate::QorDate to);
  // The chosen logs of the state (2: every state) into order, in the order they were added;
  // false when the state has no log at all.
  bool LogsInOrder(const std::set<std::string>& chosen, char state, std::vector<std::string>& order);
  BizOsszItem FillItem();
  void FillPartner(BizOsszHead& head);
  // The station's and the site's identifiers; without a station row "TelepitoKod" of
  // "Vod.ini". QorExceptBaseArg 17 when the station has no site row.
  std::string GetParAzon();
  // The kind of the invoice the view stands on.
  TanTip GetTanTip();
  static std::string GetTanTipName(TanTip tip) { return TanTipName(tip); }

  // Shows the filled report; the default previews it through the module's preview.
  std::function<void(TQuickRep* report)> ShowReport;

 private:
  void Init();

  DbDescMap* DescMap;
  std::unique_ptr<RdmView> View;
  DbDescription AlapDesc;
  DbDescription NaploDesc;
  std::string ParAzon;
};
