// TfrmBefizPrint: the printed payer-type breakdown: title, station block, period and one line
// per payer type. Never shown as a window.
#pragma once

#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"

class TfrmBefizPrint : public TForm {
 public:
  explicit TfrmBefizPrint(TComponent* AOwner);

  TClientDataSet* cds;
  TQuickRep* QuickRep1;
  TQRLabel* qrlName;
  TQRLabel* qrlFVHazonosito;
  TQRLabel* qrlCim;
  TQRLabel* qrlBegin;
  TQRLabel* qrlEnd;
};
