// TqrBizOssz: the printed itemised cash-desk summary "IDŐSZAKOS PÉNZTÁRÖSSZESÍTŐ": title and
// period, the station block, one ruled row per line, the grand total and the kind totals.
#pragma once

#include "docreports/BizOsszRecords.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"

class TqrBizOssz : public TQuickRep {
 public:
  explicit TqrBizOssz(TComponent* AOwner);
  ~TqrBizOssz() override;

  // Copies the head into the labels and the two tables (texts cut to their fields).
  void Fill(const BizOsszHead& head);
  // The running title prints from the second page on.
  void QuickRepStartPage(TQuickRep* Sender);

  BizOsszHead Head;
  TClientDataSet* cdsDatas;
  TClientDataSet* cdsSubTot;
  TQRBand* PageHeader;
  TQRLabel* qrlPageTitle;
  TQRBand* TitleBand;
  TQRLabel* qrlTitle;
  TQRLabel* qrlFromTo;
  TQRChildBand* StationBand;
  TQRLabel* qrlPartnerNev;
  TQRLabel* qrlPartnerAzon;
  TQRLabel* qrlPartnerCim;
  TQRSubDetail* Lines;
  TQRBand* LinesFooter;
  TQRLabel* qrlTotal;
  TQRSubDetail* SubTotals;
};

// An amount as text: up to 15 significant digits, no thousands separator.
AnsiString AmountText(double value);
