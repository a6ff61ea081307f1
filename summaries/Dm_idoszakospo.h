// The combined periodic summary (window code 16, "Összevont összesítő"): the stock items
// invoiced in the period, counted and valued per item text and price, and the faulty stock
// moved in the period, per article and store.
#pragma once

#include "summaries/PeriodSummary.h"

class TqrIdoszakosPO : public TqrItemSummary {
 public:
  explicit TqrIdoszakosPO(TComponent* AOwner);

 protected:
  bool ShowsTotal(const AnsiString& group) const override;
};

class TdmIdoszakosPO : public TdmPeriodSummary {
 public:
  explicit TdmIdoszakosPO(TComponent* AOwner);

  int CollectUsedItems(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                       unsigned short endYear, unsigned short endMonth, unsigned short endDay, SummaryRows* rows,
                       int* valueSum) override;
  int CollectFaultyStock(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                         unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                         SummaryRows* rows) override;
  void AddUsedItem(AnsiString item, AnsiString price, SummaryRows* rows, int* valueSum);
  void AddFaultyStock(AnsiString item, AnsiString store, int signedQuantity, SummaryRows* rows) override;

 protected:
  TfraPeriodSummary* Frame() const override;
  std::unique_ptr<TqrItemSummary> MakeReport() const override;
};

extern TdmIdoszakosPO* dmIdoszakosPO;

class TfraIdoszakosPO : public TfraPeriodSummary {
 public:
  explicit TfraIdoszakosPO(TComponent* AOwner);
};

extern TfraIdoszakosPO* fraIdoszakosPO;
