/*
 * Reports on logs through their settlement events. ForEachSettledLog turns the period into settled
 * logs, and both collecting passes hang their nested table walks on it. The used-item pass goes
 * from log to certificates, invoice links, invoices and items; the faulty-stock pass goes from the
 * same certificates to stock items and their movement lines. Log rows and item rows share one map,
 * and their group text decides which bands print them.
 */
#include "summaries/Dm_lezartnaplokossz.h"

#include <set>
#include <vector>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/RdmTable.h"
#include "dbclient/dbHandler.h"
#include "schema/ecknaplo.h"

// Must be set before the frame is constructed, because the frame copies its cancel and start
// actions from here and gets null actions otherwise.
TdmLezartNaplokOSSZ* dmLezartNaplokOSSZ = nullptr;
TfraLezartNaplokOSSZ* fraLezartNaplokOSSZ = nullptr;

namespace {

constexpr const char* kSettledGroup = "Az időszak alatt elszámolt naplók";
constexpr const char* kLogUsedGroup = "Felhasznált tételek a naplón";
constexpr const char* kLogFaultyGroup = "Hibás készlet a naplón";
// Compared as text with the event's NES_ID, so the leading zeros are part of the value.
constexpr const char* kSettlementEvent = "00000000000000000000002";

using summary::Text;

// Lets waiting window messages run during a long walk, which means other handlers can run between
// two events. Does nothing when there is no Application object.
void ProcessMessages() {
  if (Application) Application->ProcessMessages();
}

}  // namespace

// ---- TqrLezartNaplokOSSZ

TqrLezartNaplokOSSZ::TqrLezartNaplokOSSZ(TComponent*)
    : TqrItemSummary("qrLezartNaplokOSSZ", "Lezárt naplók összesítő",
                     {{"Naplószám", 80, "Naplószám"}, {"Elszámolva", 80, "Elszámolva"}},
                     true) {
  using C = Column;
  GCS4 = AddHeaderVariant(GCS2, "GCS4", 15.9, 3, {"CSOP3", true, 90.8, 2.1, 11},
                          {C{0, 2.1, "Naplószám", nullptr, taLeftJustify, 0, false},
                           C{115.5, 117.5, "Elszámolás időpontja", nullptr, taLeftJustify, 0, false}});
  // The field names here must match the ones given to the base constructor and the columns
  // AddUsedItem writes, \"Naplószám\" and \"Elszámolva\".
  DCS3 = AddDetailVariant(DCS2, "DCS3", 7.9, 1,
                          {C{0, 2.1, "DATA111", "Naplószám", taLeftJustify, 0, false},
                           C{115.5, 0, "DATA222", "Elszámolva", taRightJustify, 187.6, false}});
  // Relies on the caption being the first item of the band; the cast gives null if that item is of
  // another type.
  CSOP3 = dynamic_cast<TQRDBText*>(GCS4->Items().front());
  // Has to follow the two Add calls, since it stores the pointers they return.
  variants = {{kLogFaultyGroup, {GCS2, DCS2}}, {kLogUsedGroup, {GCS1, DCS1}}, {"", {GCS4, DCS3}}};
}

// Only the used items carry a price; log rows and faulty stock have nothing to total.
bool TqrLezartNaplokOSSZ::ShowsTotal(const AnsiString& group) const { return group == kLogUsedGroup; }

// ---- TdmLezartNaplokOSSZ

TdmLezartNaplokOSSZ::TdmLezartNaplokOSSZ(TComponent* AOwner)
    : TdmPeriodSummary(AOwner, "dmLezartNaplokOSSZ", "Lezárt naplók összesítő", "Lezárt naplók összesítő") {}

TfraPeriodSummary* TdmLezartNaplokOSSZ::Frame() const { return fraLezartNaplokOSSZ; }

std::unique_ptr<TqrItemSummary> TdmLezartNaplokOSSZ::MakeReport() const {
  return std::make_unique<TqrLezartNaplokOSSZ>(nullptr);
}

// Calls visit once for each log row found for a settlement event. The log argument is the cursor
// itself, standing on the current row, so a visitor should read what it needs and must not select
// or fetch on it, or the loop here loses its place.
void TdmLezartNaplokOSSZ::ForEachSettledLog(
    const summary::Period& period, const std::function<void(const AnsiString& settledAt, RdmTable& log)>& visit) {
  RdmTable logs(db.naploDb, "NAPLO");
  // The log events of the period, by their time key.
  ecknaplo::Naplo_esemeny low{}, high{};
  // The key holds Unix seconds in 32 bits, so the bounds are converted to the same form. The exact
  // test is period.Contains below.
  low.NAE_IDOPONT = static_cast<int32_t>(period.start.ToUnixTime());
  high.NAE_IDOPONT = static_cast<int32_t>(period.end.ToUnixTime());
  std::vector<ecknaplo::Naplo_esemeny> events;
  dmShared->Db->FindBetween(ecknaplo::kDbNumber, low, high, events, ecknaplo::REC_Naplo_esemeny,
                            ecknaplo::KEY_Naplo_esemeny_NAE_IDOPONT_KULCS);
  for (const ecknaplo::Naplo_esemeny& event : events) {
    // Placed ahead of the filters so that a long run of skipped events also lets messages through.
    ProcessMessages();
    // The key covers only the time, so the range brings events of other kinds too.
    if (ec::HostText(event.NES_ID) != kSettlementEvent) continue;
    qorDate::QorDateTime at;
    at.FromUnixTime(static_cast<long>(event.NAE_IDOPONT), false, true);
    if (!period.Contains(at)) continue;
    const AnsiString settledAt = at.DateStr(true) + " " + at.TimeStr(true);
    logs["NAP_ID"] = ec::HostText(event.NAP_ID);
    if (!logs.Select("NAP_ID", rdmBeforeFirst)) continue;
    while (logs.Fetch()) visit(settledAt, logs);
  }
}

// A log gets its row only through AddUsedItem, so a settled log without a countable invoiced item
// does not appear in the list of settled logs. One certificate linked to two valid invoices of
// three items each leads to 6 calls, all writing the same log row and each counting one item.
int TdmLezartNaplokOSSZ::CollectUsedItems(unsigned short startYear, unsigned short startMonth,
                                          unsigned short startDay, unsigned short endYear, unsigned short endMonth,
                                          unsigned short endDay, SummaryRows* rows, int* valueSum) {
  return Walk([&] {
    const summary::Period period =
        summary::MakePeriod(startYear, startMonth, startDay, endYear, endMonth, endDay, &db.naploDb);
    periodText = period.Text();
    // The cursors are opened once and reused for every log; the visitor may hold them by reference
    // because it runs before this function's scope ends.
    RdmTable replaced(db.naploDb, "POTLAS_TANUS");
    RdmTable certificates(db.naploDb, "TANUSITVANY");
    RdmTable links(db.naploDb, "SZAMLAF_TAN");
    RdmTable invoices(db.naploDb, "SZAMLA_FEJ");
    ForEachSettledLog(period, [&](const AnsiString& settledAt, RdmTable& log) {
      const AnsiString logNumber = Text(log["NAP_SZAM"]);
      certificates["NAP_ID"] = Text(log["NAP_ID"]);
      if (!certificates.Select("NAP_ID", rdmBeforeFirst)) return;
      while (certificates.Fetch()) {
        const AnsiString certificate = Text(certificates["TAN_ID"]);
        replaced["TAN_ID"] = certificate;
        // Only the existence of a replacement row matters: a certificate with two of them still
        // counts each invoiced item once.
        const char* suffix = replaced.Find("TAN_ID") ? " pótlás" : " felhasználás";
        links["TAN_ID"] = certificate;
        if (!links.Select("TAN_ID", rdmBeforeFirst)) continue;
        while (links.Fetch()) {
          invoices["SZF_ID"] = Text(links["SZF_ID"]);
          if (!invoices.Select("SZF_ID", rdmBeforeFirst)) continue;
          while (invoices.Fetch()) {
            const AnsiString state = Text(invoices["SZA_ID"]);
            if (state == summary::kInvoiceCancelling || state == summary::kInvoiceCancelled) continue;
            ForEachInvoicedItem(Text(invoices["SZF_ID"]), [&](const AnsiString& price, const AnsiString&,
                                                              const AnsiString& article) {
              AddUsedItem(article + suffix, price, rows, valueSum, "", logNumber, settledAt);
            });
          }
        }
      }
    });
  });
}

void TdmLezartNaplokOSSZ::AddUsedItem(AnsiString item, AnsiString price, SummaryRows* rows, int* valueSum,
                                      AnsiString stornoMarker, AnsiString logNumber, AnsiString settledAt) {
  // Keyed by the log number, so repeated calls for one log keep a single row.
  SummaryRow& log = (*rows)[logNumber];
  log["Naplószám"] = logNumber;
  log["Elszámolva"] = settledAt;
  log[summary::kGroup] = kSettledGroup;
  // The log row is already written at this point; a cancelled entry keeps it but adds no item and
  // leaves the sum alone.
  if (stornoMarker == "STORNO") return;
  summary::AddUsedItem(*rows, item, price, *valueSum, kLogUsedGroup);
}

void TdmLezartNaplokOSSZ::AddFaultyStock(AnsiString item, AnsiString store, int signedQuantity, SummaryRows* rows) {
  summary::AddFaultyStock(*rows, item, store, signedQuantity, kLogFaultyGroup);
}

// The certificates come from the log database and all the other tables from the stock database;
// TAN_ID is the link between the two.
int TdmLezartNaplokOSSZ::CollectFaultyStock(unsigned short startYear, unsigned short startMonth,
                                            unsigned short startDay, unsigned short endYear, unsigned short endMonth,
                                            unsigned short endDay, SummaryRows* rows) {
  return Walk([&] {
    const summary::Period period =
        summary::MakePeriod(startYear, startMonth, startDay, endYear, endMonth, endDay, &db.naploDb);
    RdmTable certificates(db.naploDb, "TANUSITVANY");
    RdmTable items(db.raktDb, "TANUS_KESZLEI");
    RdmTable itemLines(db.raktDb, "MOZGTET_KESZLEI");
    RdmTable lines(db.raktDb, "MOZGAS_TETEL");
    RdmTable articles(db.raktDb, "CIKK");
    RdmTable stores(db.raktDb, "RAKTAR");
    RdmTable movements(db.raktDb, "MOZGAS");
    RdmTable types(db.raktDb, "MOZG_TIP");
    ForEachSettledLog(period, [&](const AnsiString&, RdmTable& log) {
      certificates["NAP_ID"] = Text(log["NAP_ID"]);
      if (!certificates.Select("NAP_ID", rdmBeforeFirst)) return;
      while (certificates.Fetch()) {
        items["TAN_ID"] = Text(certificates["TAN_ID"]);
        if (!items.Select("TAN_ID", rdmBeforeFirst)) continue;
        while (items.Fetch()) {
          itemLines["KEL_ID"] = Text(items["KEL_ID"]);
          if (!itemLines.Select("KEL_ID", rdmBeforeFirst)) continue;
          while (itemLines.Fetch()) {
            lines["MZT_ID"] = Text(itemLines["MZT_ID"]);
            if (!lines.Select("MZT_ID", rdmBeforeFirst)) continue;
            while (lines.Fetch()) {
              const AnsiString store = Text(lines["RAK_ID"]);
              // The lines of one stock item can lie in different stores, so a line elsewhere is
              // passed over and the search goes on. An item with three lines, one of them in a
              // faulty store, adds one line.
              if (!summary::IsFaultyStore(store)) continue;
              // A movement that cannot be found counts as an issue.
              movements["MOZ_ID"] = Text(lines["MOZ_ID"]);
              const int direction = movements.Find("MOZ_ID") ? Direction(types, Text(movements["MTI_ID"])) : -1;
              AddFaultyLine(lines, store, direction, articles, stores, rows);
            }
          }
        }
      }
    });
  });
}

// ---- TfraLezartNaplokOSSZ

TfraLezartNaplokOSSZ::TfraLezartNaplokOSSZ(TComponent* AOwner)
    : TfraPeriodSummary(AOwner, "fraLezartNaplokOSSZ", 3300, 91,
                        dmLezartNaplokOSSZ ? dmLezartNaplokOSSZ->aCancel : nullptr,
                        dmLezartNaplokOSSZ ? dmLezartNaplokOSSZ->aStart : nullptr) {}
