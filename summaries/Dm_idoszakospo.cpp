/*
 * Builds the rows of a periodic report in two passes, one over invoices and one over stock
 * movements. Each pass reads a date-key range through the shared connection, tests every record
 * again against the period, and only then follows the ids it kept through linked tables. Both
 * passes write into the row map the caller hands in. The group text given to a row also decides
 * its bands and whether its group has a total.
 */
#include "summaries/Dm_idoszakospo.h"

#include <map>
#include <set>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/RdmTable.h"
#include "dbclient/dbHandler.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"

// The frame's constructor takes its two actions from this pointer, so the module must exist before
// the frame is built; otherwise both actions are null.
TdmIdoszakosPO* dmIdoszakosPO = nullptr;
TfraIdoszakosPO* fraIdoszakosPO = nullptr;

namespace {

constexpr const char* kUsedGroup = "Az időszak alatt felhasznált tételek";
// One constant marks the faulty rows, picks their bands in variants and switches off their total,
// so the three stay in step when the text changes.
constexpr const char* kFaultyGroup = "Az időszak alatti hibás készlet";
// A stock item in this store (used) keeps the plain article name.
constexpr const char* kUsedStore = "00000000000000000000005";

using summary::Text;

}  // namespace

// ---- TqrIdoszakosPO

TqrIdoszakosPO::TqrIdoszakosPO(TComponent*)
    : TqrItemSummary("qrIdoszakosPO", "Összevont összesítő",
{}, false) {
  variants = {{kFaultyGroup, {GCS2, DCS2}}, {"", {GCS1, DCS1}}};
}

// AddFaultyStock passes no price, so the faulty group has no value to sum.
bool TqrIdoszakosPO::ShowsTotal(const AnsiString& group) const { return group != kFaultyGroup; }

// ---- TdmIdoszakosPO

TdmIdoszakosPO::TdmIdoszakosPO(TComponent* AOwner)
    : TdmPeriodSummary(AOwner, "dmIdoszakosPO", "Összevont összesítő", "Összevont összesítő") {}

TfraPeriodSummary* TdmIdoszakosPO::Frame() const { return fraIdoszakosPO; }

std::unique_ptr<TqrItemSummary> TdmIdoszakosPO::MakeReport() const { return std::make_unique<TqrIdoszakosPO>(nullptr); }

// Counts one use per invoiced item and linked certificate, or one per replacement row where the
// certificate has any. With two items and three certificates, one of them with two replacement
// rows, each item is added 2 + 1 + 1 = 4 times, so 8 in all.
int TdmIdoszakosPO::CollectUsedItems(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                                     unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                                     SummaryRows* rows, int* valueSum) {
  return Walk([&] {
    const summary::Period period =
        summary::MakePeriod(startYear, startMonth, startDay, endYear, endMonth, endDay, &db.naploDb);
    // Only this pass sets periodText; CollectFaultyStock leaves it as it is.
    periodText = period.Text();
    // A set, so an invoice id is walked once even if the range returns it twice.
    std::set<AnsiString> taken;
    // The invoices dated in the period, by their date key.
    ecknaplo::SZAMLA_FEJ low{}, high{};
    low.SZF_KELT = period.start.ToDouble();
    high.SZF_KELT = period.end.ToDouble();
    std::vector<ecknaplo::SZAMLA_FEJ> invoices;
    dmShared->Db->FindBetween(ecknaplo::kDbNumber, low, high, invoices, ecknaplo::REC_SZAMLA_FEJ,
                              ecknaplo::KEY_SZAMLA_FEJ_SZF_KELT);
    for (const ecknaplo::SZAMLA_FEJ& invoice : invoices) {
      const AnsiString state = ec::HostText(invoice.SZA_ID);
      // The cancelling and the cancelled invoice are both left out, so neither side of a
      // cancellation counts as use.
      if (state == summary::kInvoiceCancelling || state == summary::kInvoiceCancelled) continue;
      if (period.ContainsNumber(invoice.SZF_KELT)) taken.insert(ec::HostText(invoice.SZF_ID));
    }
    RdmTable links(db.naploDb, "SZAMLAF_TAN");
    RdmTable replaced(db.naploDb, "POTLAS_TANUS");
    for (const AnsiString& invoice : taken) {
      ForEachInvoicedItem(invoice, [&](const AnsiString& price, const AnsiString& store, const AnsiString& name) {
        const AnsiString article = name + (store == kUsedStore ? "" : " egyéb");
        links["SZF_ID"] = invoice;
        // The links are selected again for each item because the Fetch loop below uses up the
        // selection. The return ends this item only, and an item without links adds nothing.
        if (!links.Select("SZF_ID", rdmBeforeFirst)) return;
        while (links.Fetch()) {
          replaced["TAN_ID"] = Text(links["TAN_ID"]);
          bool any = false;
          if (replaced.Select("TAN_ID", rdmBeforeFirst))
            while (replaced.Fetch()) {
              any = true;
              AddUsedItem(article + " pótlás", price, rows, valueSum);
            }
          // Plain use is counted only when no replacement row was fetched, which includes a failed
          // Select.
          if (!any) AddUsedItem(article + " felhasználás", price, rows, valueSum);
        }
      });
    }
  });
}

void TdmIdoszakosPO::AddUsedItem(AnsiString item, AnsiString price, SummaryRows* rows, int* valueSum) {
  summary::AddUsedItem(*rows, item, price, *valueSum, kUsedGroup);
}

void TdmIdoszakosPO::AddFaultyStock(AnsiString item, AnsiString store, int signedQuantity, SummaryRows* rows) {
  summary::AddFaultyStock(*rows, item, store, signedQuantity, kFaultyGroup);
}

int TdmIdoszakosPO::CollectFaultyStock(unsigned short startYear, unsigned short startMonth, unsigned short startDay,
                                       unsigned short endYear, unsigned short endMonth, unsigned short endDay,
                                       SummaryRows* rows) {
  return Walk([&] {
    const summary::Period period =
        summary::MakePeriod(startYear, startMonth, startDay, endYear, endMonth, endDay, &db.naploDb);
    std::map<AnsiString, AnsiString> taken;  // MOZ_ID -> MTI_ID
    // The movements dated from the first to the last day (yyyymmdd), by their date key.
    ECKRAKT::MOZGAS low{}, high{};
    // The parts are widened to int before multiplying. 5 March 2024 gives 20240000 + 300 + 5 =
    // 20240305, so number order is date order.
    low.MOZ_KELT = startYear * 10000 + startMonth * 100 + startDay;
    high.MOZ_KELT = endYear * 10000 + endMonth * 100 + endDay;
    std::vector<ECKRAKT::MOZGAS> movements;
    dmShared->Db->FindBetween(ECKRAKT::kDbNumber, low, high, movements, ECKRAKT::REC_MOZGAS,
                              ECKRAKT::KEY_MOZGAS_MOZ_KELT_KULCS);
    for (const ECKRAKT::MOZGAS& movement : movements) {
      qorDate::QorDateTime at;
      at.FromDouble(static_cast<double>(movement.MOZ_KELT), true, true);
      if (period.Contains(at)) taken[ec::HostText(movement.MOZ_ID)] = ec::HostText(movement.MTI_ID);
    }
    RdmTable types(db.raktDb, "MOZG_TIP");
    RdmTable lines(db.raktDb, "MOZGAS_TETEL");
    RdmTable articles(db.raktDb, "CIKK");
    RdmTable stores(db.raktDb, "RAKTAR");
    for (const auto& [movement, type] : taken) {
      // The direction belongs to the movement type, so it is found once and applied to each line
      // taken from this movement.
      const int direction = Direction(types, type);
      lines["MOZ_ID"] = movement;
      if (!lines.Select("MOZ_ID", rdmBeforeFirst)) continue;
      while (lines.Fetch()) {
        const AnsiString store = Text(lines["RAK_ID"]);
        // The first line outside the faulty stores ends this movement's lines.
        if (!summary::IsFaultyStore(store)) break;
        AddFaultyLine(lines, store, direction, articles, stores, rows);
      }
    }
  });
}

// ---- TfraIdoszakosPO

TfraIdoszakosPO::TfraIdoszakosPO(TComponent* AOwner)
    : TfraPeriodSummary(AOwner, "fraIdoszakosPO", 3000, 87, dmIdoszakosPO ? dmIdoszakosPO->aCancel : nullptr,
                        dmIdoszakosPO ? dmIdoszakosPO->aStart : nullptr) {}
