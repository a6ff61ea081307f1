// TqrUgyiRont: the printed clerks' spoilage statistics "Ügyintézői rontások": one row per
// clerk ordered by site and name, or the info box when there is no clerk.
#pragma once

#include <map>
#include <string>

#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"

// Clerk identifier -> column key -> text.
using UgyiRontMap = std::map<std::string, std::map<std::string, std::string>>;

class TqrUgyiRont : public TQuickRep {
 public:
  explicit TqrUgyiRont(TComponent* AOwner);
  // Fills the table and previews it: 0; with no clerk the info box: 1.
  int Print(const UgyiRontMap& result, const std::string& period);
  // Shows the filled report; the default is the module's preview.
  std::function<void(TQuickRep* report)> ShowReport;

  TClientDataSet* cds;
  TQRLabel* qrlTitle;
  TQRLabel* qrlIncluded;
  TQRGroup* G;
  TQRChildBand* GCS1;
  TQRLabel* CSOP1;
  TQRBand* D;
  TQRChildBand* DCS1;
  TQRBand* GF;
  TQRDBText* DATA[5];
};
