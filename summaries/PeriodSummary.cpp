/*
 * Gathers the rows of a period run and prints them as grouped item lists. The data module's start
 * action has both walks fill one local set of rows, stops if a walk reports an error, and
 * otherwise hands header and rows to a report made for that run. The report copies them into its
 * dataset, where the index on "GROUP" brings each group's records together, and then previews
 * them. Derived classes supply the walks, the frame and the report, and decide which group ends
 * with the total. The table helpers serve those walks.
 */
#include "summaries/PeriodSummary.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"

// ---- TqrItemSummary

TqrItemSummary::TqrItemSummary(const char* name, const char* title, const std::vector<FieldSpec>& fields,
                               bool processMessages)
    : TqrSummary(name, title, 56.9, 23.5,
                 {{"Név:", "qrlName"}, {"ZUZ azonosító:", "qrlFVHazonosito"}, {"Cím:", "qrlCim"}}),
      fields_({{"Tetel", 80, summary::kItem},
               {"Ar", 15, summary::kPrice},
               {"Mennyiseg", 15, summary::kQuantity},
               {"Ertek", 15, summary::kValue},
               {"Allapot", 80, summary::kState},
               {"GROUP", 80, summary::kGroup}}),
      processMessages_(processMessages) {
  fields_.insert(fields_.end() - 1, fields.begin(), fields.end());  // before "GROUP"
  using C = Column;
  GCS1 = AddHeaderVariant(G1, "GCS1", 15.9, 3, {"CSOP1", true, 90.8, 1.9, 11},
                          {C{0, 2.1, "Tétel", nullptr, taLeftJustify, 0, false},
                           C{79.5, 81.5, "Ár (Ft)", nullptr, taLeftJustify, 0, false},
                           C{115.5, 117.5, "Mennyiség (db)", nullptr, taLeftJustify, 0, false},
                           C{159.9, 161.9, "Érték (Ft)", nullptr, taLeftJustify, 0, false}});
  // Chained below GCS1 instead of G1, as DCS2 is below DCS1 further down. Both variants thus sit
  // in the band chain for every group, and only their heights decide which one is seen.
  GCS2 = AddHeaderVariant(GCS1, "GCS2", 15.9, 3, {"CSOP2", true, 90.8, 2.1, 11},
                          {C{0, 2.1, "Tétel", nullptr, taLeftJustify, 0, false},
                           C{79.5, 81.5, "Állapot", nullptr, taLeftJustify, 0, false},
                           C{159.9, 161.9, "Mennyiség (db)", nullptr, taLeftJustify, 0, false}});
  DCS1 = AddDetailVariant(D, "DCS1", 7.9, 1,
                          {C{0, 2.1, "DATA1", "Tetel", taLeftJustify, 0, false},
                           C{79.5, 0, "DATA2", "Ar", taRightJustify, 111.7, false},
                           C{115.5, 0, "DATA3", "Mennyiseg", taRightJustify, 157.2, false},
                           C{159.9, 0, "DATA4", "Ertek", taRightJustify, 187.9, true}});
  DCS2 = AddDetailVariant(DCS1, "DCS2", 7.9, 1,
                          {C{0, 2.1, "DATA11", "Tetel", taLeftJustify, 0, false},
                           C{79.5, 81.5, "DATA22", "Allapot", taLeftJustify, 0, false},
                           C{159.9, 0, "DATA44", "Mennyiseg", taRightJustify, 187.6, true}});
  // Relies on the group caption being the first item AddHeaderVariant puts on a band, and on
  // fromData being true in both calls. Otherwise the cast gives null.
  CSOP1 = dynamic_cast<TQRDBText*>(GCS1->Items().front());
  CSOP2 = dynamic_cast<TQRDBText*>(GCS2->Items().front());

  GCS3 = F1->AddChildBand("GCS3");
  GCS3->Size.Height = 7.9;
  GCS3->Frame.DrawTop = true;
  GCS3->Frame.Width = 3;
  auto* total = GCS3->Add<TQRLabel>("QRLabelTotal");
  total->Caption = "Összesen:";
  total->Font.Style = fsBold;
  total->SetBounds(2.1, 2.1, 0, 4.5);
  qrlErtekSum = GCS3->Add<TQRLabel>("qrlErtekSum");
  qrlErtekSum->Caption = "0";
  qrlErtekSum->Font.Style = fsBold;
  qrlErtekSum->Alignment = taRightJustify;
  // The same 187.9 mm that DATA4 gets as its right limit; keep the two equal so that the total
  // stays in line with the values.
  qrlErtekSum->SetBounds(187.9, 2.1, 0, 4.5);
  GCS3->BeforePrint = [this](TQRCustomBand* s, bool& p) { GCS3BeforePrint(s, p); };
}

void TqrItemSummary::Fill(TPrintHeader& header, SummaryRows& rows) {
  FillHeader(header, {{qrlTitle, "TITLE"},
                      {qrlIncluded, "INCLUDED"},
                      {BoxValue("qrlName"), "NEV"},
                      {BoxValue("qrlFVHazonosito"), "ZUZ_AZON"},
                      {BoxValue("qrlCim"), "CIM"},
                      {qrlErtekSum, "ERTEK_SUM"}});
  // The dataset must be defined before the first AppendRow. Being indexed, it is read in "GROUP"
  // order, so a group is not split even if its rows are apart in key order.
  DefineDataSet(fields_, true);
  for (auto& [key, row] : rows) {
    // Handling messages between rows lets user events arrive in the middle of filling, so code
    // reached from them must not touch this report or its rows.
    if (processMessages_ && Application) Application->ProcessMessages();
    AppendRow(fields_, row);
  }
  PrepareBands();
  // Has to follow PrepareBands, which clears the map. As an entry of the map, GCS3 is also set to
  // 0 by G1BeforePrint at each group start, and GCS3BeforePrint then sets its height again.
  storedHeights[GCS3] = GCS3->Size.Height;
}

int TqrItemSummary::FillAndPreview(TPrintHeader& header, SummaryRows& rows) {
  Fill(header, rows);
  ShowPreview();
  return 0;
}

void TqrItemSummary::GCS3BeforePrint(TQRCustomBand*, bool&) {
  GCS3->Size.Height = ShowsTotal(CurrentGroup()) ? storedHeights[GCS3] : 0;
}

// ---- TdmPeriodSummary

TdmPeriodSummary::TdmPeriodSummary(TComponent* AOwner, const char* name, const char* caption, const char* title)
    : TDataModule(AOwner), caption_(caption), title_(title) {
  SetName(name);
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  if (dmShared) ActionList1->Images = dmShared->ilSharedToolbar;
  aCancel = PlaceAction(this, ActionList1, "aCancel", "Mégsem", "", 0);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  aStart = PlaceAction(this, ActionList1, "aStart", "Lekérdezés", "Statisztika indítása", 9);
  aStart->OnExecute = [this](TObject* s) { aStartExecute(s); };
  aStart->OnUpdate = [this](TObject* s) { aStartUpdate(s); };
  aSearchPartner = PlaceAction(this, ActionList1, "aSearchPartner", "Partner keresése", "Partner keresése", 11);
  aSearchPartner->OnExecute = [this](TObject* s) { aSearchPartnerExecute(s); };
}

int TdmPeriodSummary::Init(bool first) {
  if (!first) return 0;
  if (TfraPeriodSummary* frame = Frame()) {
    frame->DateTimePicker1->SetDateTime(Now());
    frame->DateTimePicker2->SetDateTime(Now());
  }
  db.Open();
  return 0;
}

void TdmPeriodSummary::aCancelExecute(TObject*) { summary::CloseHolder(Frame()); }

void TdmPeriodSummary::aStartExecute(TObject*) {
  // A start that arrives while busy is set is dropped. The guard is local, so its hold ends on
  // every return below as well as at the end.
  if (busy) return;
  summary::RunGuard guard(busy);
  TfraPeriodSummary* frame = Frame();
  if (!frame) return;
  SummaryRows rows;
  int valueSum = 0;
  unsigned short sy = 0, sm = 0, sd = 0, ey = 0, em = 0, ed = 0;
  summary::DateParts(frame->DateTimePicker1, sy, sm, sd);
  summary::DateParts(frame->DateTimePicker2, ey, em, ed);
  // A walk that fails has already shown its error, so the run ends without another message. Rows
  // gathered up to then are discarded with the local map and never reach a report.
  if (CollectUsedItems(sy, sm, sd, ey, em, ed, &rows, &valueSum) != 0) return;
  if (CollectFaultyStock(sy, sm, sd, ey, em, ed, &rows) != 0) return;
  if (rows.empty()) {
    summary::ShowNoData(caption_);
    return;
  }
  header.Load(headerText);
  header.SetValue("TITLE", title_);
  header.SetValue("INCLUDED", periodText);
  // Only CollectUsedItems is given valueSum, so faulty stock adds nothing to the printed total.
  header.SetValue("ERTEK_SUM", std::to_string(valueSum));
  dmShared->ShowBusy(false);
  std::unique_ptr<TqrItemSummary> report = MakeReport();
  report->FillAndPreview(header, rows);
}

// Follows the invoice to its lines, each line to its stock items, and each stock item to its store
// and article. A level without matches is skipped and the walk goes on with the next row above it.
// Each level has its own table object, so an inner Select leaves the outer cursor in place.
// Nothing is merged: two lines with three stock items each, and one article row per item, give six
// visits.
void TdmPeriodSummary::ForEachInvoicedItem(
    const AnsiString& invoiceId,
    const std::function<void(const AnsiString& price, const AnsiString& store, const AnsiString& article)>& visit) {
  using summary::Text;
  RdmTable lines(db.naploDb, "SZAMLA_TETEL");
  RdmTable lineItems(db.naploDb, "KESZLEI_SZAMLATET");
  RdmTable stock(db.raktDb, "KESZLET_LEIRO");
  RdmTable articles(db.raktDb, "CIKK");
  lines["SZF_ID"] = invoiceId;
  if (!lines.Select("SZF_ID", rdmBeforeFirst)) return;
  while (lines.Fetch()) {
    lineItems["SZE_ID"] = Text(lines["SZE_ID"]);
    if (!lineItems.Select("SZE_ID", rdmBeforeFirst)) continue;
    while (lineItems.Fetch()) {
      const AnsiString price = Text(lineItems["KLST_ERTEK"]);
      stock["KEL_ID"] = Text(lineItems["KEL_ID"]);
      if (!stock.Select("KEL_ID", rdmBeforeFirst)) continue;
      while (stock.Fetch()) {
        const AnsiString store = Text(stock["RAK_ID"]);
        articles["CIK_ID"] = Text(stock["CIK_ID"]);
        if (!articles.Select("CIK_ID", rdmBeforeFirst)) continue;
        while (articles.Fetch()) visit(price, store, Text(articles["CIK_NEV"]));
      }
    }
  }
}

int TdmPeriodSummary::Direction(RdmTable& types, const AnsiString& typeId) {
  types["MTI_ID"] = typeId;
  // The flag is read only after Find has succeeded, so an unknown id never reads a column without
  // a row and falls to -1.
  return types.Find("MTI_ID") && static_cast<char>(types["MTI_BEVET"]) != 0 ? 1 : -1;
}

void TdmPeriodSummary::AddFaultyLine(RdmTable& lines, const AnsiString& storeId, int direction, RdmTable& articles,
                                     RdmTable& stores, SummaryRows* rows) {
  using summary::NameOf;
  using summary::Text;
  const long quantity = summary::IntOf(Text(lines["MZT_MENNYI"]));
  const AnsiString item = NameOf(articles, "CIK_ID", Text(lines["CIK_ID"]), "CIK_NEV");
  const AnsiString storeName = NameOf(stores, "RAK_ID", storeId, "RAK_NEV");
  // The direction becomes the sign: a quantity of 5 is passed on as 5 for a receiving movement and
  // as -5 for any other.
  AddFaultyStock(item, storeName, static_cast<int>(direction * quantity), rows);
}

// Only QorExceptBase is turned into a result; other exceptions pass through to the caller. Rows
// the body added before the error stay where they are, so a caller must check for 1 before using
// them.
int TdmPeriodSummary::Walk(const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const QorExceptBase& e) {
    summary::ShowWalkError(e);
    return 1;
  }
}
