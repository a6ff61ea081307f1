// The closed-logs summary (window code 19, "Lezárt naplók összesítője"): for the logs whose
// settlement fell into the period, the items invoiced on their certificates and the stock of
// those certificates that went into the faulty stores.
#pragma once

#include "summaries/PeriodSummary.h"

// Three groups: the settled logs (GCS4 over DCS3), the used items with the total, the faulty stock.
class TqrLezartNaplokOSSZ : public TqrItemSummary {
 public:
  explicit TqrLezartNaplokOSSZ(TComponent* AOwner);

  TQRDBText* CSOP3;
  TQRChildBand* GCS4;
  TQRChildBand* DCS3;

 protected:
  bool ShowsTotal(const AnsiString& group) const override;
};

class TdmLezartNaplokOSSZ : public TdmPeriodSummary {
 public:
  explicit TdmLezartNaplokOSSZ(TComponent* AOwner);

  int CollectUsedItems(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                       unsigned short endYear, unsigned short endMonth, unsigned short endDay, SummaryRows* rows,
                       int* valueSum) override;
  int CollectFaultyStock(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                         unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                         SummaryRows* rows) override;
  // The settled log's row (a later call overwrites it); then, unless stornoMarker is "STORNO",
  // one more occurrence of the item at the price.
  void AddUsedItem(AnsiString item, AnsiString price, SummaryRows* rows, int* valueSum, AnsiString stornoMarker,
                   AnsiString logNumber, AnsiString settledAt);
  void AddFaultyStock(AnsiString item, AnsiString store, int signedQuantity, SummaryRows* rows) override;

 protected:
  TfraPeriodSummary* Frame() const override;
  std::unique_ptr<TqrItemSummary> MakeReport() const override;

 private:
  // Each settlement event in the period with its time and the logs it names.
  void ForEachSettledLog(const summary::Period& period,
                         const std::function<void(const AnsiString& settledAt, RdmTable& log)>& visit);
};

extern TdmLezartNaplokOSSZ* dmLezartNaplokOSSZ;

class TfraLezartNaplokOSSZ : public TfraPeriodSummary {
 public:
  explicit TfraLezartNaplokOSSZ(TComponent* AOwner);
};

extern TfraLezartNaplokOSSZ* fraLezartNaplokOSSZ;
