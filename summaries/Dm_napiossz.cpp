/*
 * Looks up logs by the beginning of their number and prints a numbered list of the chosen log's
 * sheets or documents. Typing restarts a timer, its tick refills the list, and starting the print
 * runs collecting, numbering, header values and preview in that order. Rows and print order are
 * two maps filled together under the same keys. The first letter of the log number decides which
 * collector, numbering and caption apply, while the group text in the rows decides the bands.
 */
#include "summaries/Dm_napiossz.h"

#include <cstring>
#include <memory>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "dbclient/RdmDateTimeFld.h"
#include "dbclient/RdmTable.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Dialogs.h"
#include "summaries/Fra_napiossz.h"

TdmNapiOSSZ* dmNapiOSSZ = nullptr;

namespace {

constexpr const char* kCaption = "Napló összesítő";
constexpr const char* kSheetGroup = "Normál napló";
// Also the key of the replacement bands in variants, so rows with this group print under GCS2 and
// DCS2.
constexpr const char* kReplacementGroup = "Pótlónapló";

// Row columns.
constexpr const char* kNumber = "Sorszám";
constexpr const char* kSheet = "Igazolólapszám";
constexpr const char* kDocument = "Bizonylatszám";
// Filled only for a cancelling document, with the number of the document it cancels.
constexpr const char* kCancelled = "Sztornózott bizonylat száma";
constexpr const char* kPlate = "Rendszám";
constexpr const char* kColour = "Plakett szín";
constexpr const char* kDate = "Dátum";

// Case-sensitive test of the first character: \"P12\" is a replacement log, \"B12\" and \"p12\"
// are not. The empty test must stay first, as it protects the index.
bool IsReplacementLog(const AnsiString& logNumber) { return !logNumber.empty() && logNumber[0] == 'P'; }

using summary::Text;

// The issue date of the current SZAMLA_FEJ row, "%Y.%m.%d."; empty when empty or unreadable.
AnsiString IssueDate(RdmTable& documents) {
  // Reads the record the cursor stands on, so it must be called before that cursor moves.
  RdmDateTimeFld kelt(documents, "SZF_KELT", 1);
  try {
    return kelt.DateStr(true);
  } catch (const QorExceptBase&) {
    return "";
  }
}

// Ties each data set field to the row column it is filled from. Bands use the first name, the
// collectors the last. DefineDataSet and AppendRow must get this same list.
const std::vector<TqrSummary::FieldSpec> kFields = {
    {"Sorsz", 30, kNumber},        {"Bizony", 20, kDocument}, {"Sztorno", 20, kCancelled},
    {"Iglap", 15, kSheet},         {"Rendszam", 20, kPlate},  {"Plakettszin", 20, kColour},
    {"GROUP", 80, summary::kGroup}, {"Datum", 20, kDate}};

}  // namespace

// ---- TqrNapiOSSZ

TqrNapiOSSZ::TqrNapiOSSZ(TComponent*)
    : TqrSummary("qrNapiOSSZ", kCaption, 64.3, 32.0,
                 {{"Naplószám:", "qrlNaploszam"}, {"Név:", "qrlName"}, {"ZUZ azonosító:", "qrlFVHazonosito"},
                  {"Cím:", "qrlCim"}}) {
  using C = Column;
  // The offsets repeat those of DCS1, such as 114.4 and 116.4 for the reference number, so a
  // column has to be moved in both bands to stay aligned.
  GCS1 = AddHeaderVariant(G1, "GCS1", 14.3, 2, {"CSOP1", false, 92.7, 2.1, 10},
                          {C{0, 2.1, "Sorszám", nullptr, taLeftJustify, 0, false},
                           C{19.2, 21.2, "Igazolólapszám", nullptr, taLeftJustify, 0, false},
                           C{68.9, 70.9, "Bizonylatszám", nullptr, taLeftJustify, 0, false},
                           C{114.4, 116.4, "Hivatkozási szám", nullptr, taLeftJustify, 0, false},
                           C{158.9, 160.9, "Dátum", nullptr, taLeftJustify, 0, false}});
  // Heads the sheet column as the old sheet because CollectReplacementLog stores TAN_REGIIGLAP in
  // it.
  GCS2 = AddHeaderVariant(GCS1, "GCS2", 14.3, 2, {"CSOP2", false, 92.7, 2.1, 10},
                          {C{0, 2.1, "Sorszám", nullptr, taLeftJustify, 0, false},
                           C{19.2, 21.2, "Régi igazolólapszám", nullptr, taLeftJustify, 0, false},
                           C{68.9, 70.9, "Bizonylatszám", nullptr, taLeftJustify, 0, false},
                           C{114.4, 116.4, "Rendszám", nullptr, taLeftJustify, 0, false},
                           C{136.7, 138.4, "Plakettszín", nullptr, taLeftJustify, 0, false},
                           C{158.9, 160.9, "Dátum", nullptr, taLeftJustify, 0, false}});
  DCS1 = AddDetailVariant(D, "DCS1", 7.1, 1,
                          {C{0, 2.1, "DATA1", "Sorsz", taLeftJustify, 0, false},
                           C{19.2, 21.2, "DATA2", "IgLap", taLeftJustify, 0, false},
                           C{68.9, 70.9, "DATA3", "Bizony", taLeftJustify, 0, false},
                           C{114.4, 116.4, "DATA4", "Sztorno", taLeftJustify, 0, false},
                           C{158.9, 161.1, "DATA5", "Datum", taLeftJustify, 0, false}});
  DCS2 = AddDetailVariant(DCS1, "DCS2", 7.1, 1,
                          {C{0, 2.1, "DATA11", "Sorsz", taLeftJustify, 0, false},
                           C{19.2, 21.2, "DATA22", "IgLap", taLeftJustify, 0, false},
                           C{68.9, 70.9, "DATA33", "Bizony", taLeftJustify, 0, false},
                           C{114.4, 116.4, "DATA44", "Rendszam", taLeftJustify, 0, false},
                           C{136.7, 138.4, "DATA55", "Plakettszin", taLeftJustify, 0, false},
                           C{158.9, 161.1, "DATA66", "Datum", taLeftJustify, 0, false}});
  // Takes the caption as the first item of each band. Fill writes the same CAPTION value to both
  // labels, so whichever band prints shows it.
  CSOP1 = dynamic_cast<TQRLabel*>(GCS1->Items().front());
  CSOP2 = dynamic_cast<TQRLabel*>(GCS2->Items().front());
  F1->Size.Height = 4.2;
  // Comes after the bands are made, because it keeps their pointers.
  variants = {{kReplacementGroup, {GCS2, DCS2}}, {"", {GCS1, DCS1}}};
}

void TqrNapiOSSZ::Fill(TPrintHeader& header, SummaryRows& rows, SummaryOrder& order) {
  FillHeader(header, {{qrlTitle, "TITLE"},
                      {qrlIncluded, "INCLUDED"},
                      {BoxValue("qrlNaploszam"), "NAP_SZAM"},
                      {BoxValue("qrlName"), "NEV"},
                      {BoxValue("qrlFVHazonosito"), "ZUZ_AZON"},
                      {BoxValue("qrlCim"), "CIM"},
                      {CSOP1, "CAPTION"},
                      {CSOP2, "CAPTION"}});
  // The fields must be defined before the first row is appended.
  DefineDataSet(kFields, false);
  // Printing follows order, not rows. Each key in order needs its row, since the index would
  // otherwise add an empty one; the collectors write both maps together.
  for (const auto& [key, rowKey] : order) AppendRow(kFields, rows[rowKey]);
  PrepareBands();
}

int TqrNapiOSSZ::FillAndPreview(TPrintHeader& header, SummaryRows& rows, SummaryOrder& order) {
  Fill(header, rows, order);
  ShowPreview();
  return 0;
}

// ---- TdmNapiOSSZ

TdmNapiOSSZ::TdmNapiOSSZ(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmNapiOSSZ");
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // Without the shared module the actions still work but have no images.
  if (dmShared) ActionList1->Images = dmShared->ilSharedToolbar;
  aCancel = PlaceAction(this, ActionList1, "aCancel", "Mégsem", "", 0);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  aSep = PlaceAction(this, ActionList1, "aSep", "", "", -1);
  aStart = PlaceAction(this, ActionList1, "aStart", "Nyomtatás", "", 10);
  aStart->OnExecute = [this](TObject* s) { aStartExecute(s); };
  aStart->OnUpdate = [this](TObject* s) { aStartUpdate(s); };
  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  // Stays off until the number text changes, so no search runs on its own at start.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

// Opens the databases on the first call only; later calls do nothing and also return 0.
int TdmNapiOSSZ::Init(bool first) {
  if (first) db.Open();
  return 0;
}

// Switching off and on restarts the one-second wait. Changes at 0.0, 0.4 and 0.9 seconds lead to
// one search, at about 1.9 seconds.
void TdmNapiOSSZ::meNaploszamChange(TObject*) {
  Timer1->SetEnabled(false);
  Timer1->SetEnabled(true);
}

void TdmNapiOSSZ::Timer1Timer(TObject*) {
  // Makes the timer fire once per pause in typing instead of every second.
  Timer1->SetEnabled(false);
  if (!fraNapiOSSZ) return;
  TListView* list = fraNapiOSSZ->lvNaplok;
  list->Items().Clear();
  // The list and logs are cleared and filled together, so item i of the list belongs to logs[i].
  logs.clear();
  const AnsiString text = Trim(fraNapiOSSZ->meNaploszam->Text());
  // An empty text begins no number: nothing is read.
  if (!dmShared || !dmShared->Db || text.empty()) return;
  ecknaplo::Naplo low{}, high{};
  PrefixRange(text, low.NAP_SZAM, high.NAP_SZAM);
  std::vector<ecknaplo::Naplo> found;
  if (dmShared->Db->FindBetween(ecknaplo::kDbNumber, low, high, found, ecknaplo::REC_Naplo,
                                ecknaplo::KEY_Naplo_NAP_SZAM) != 0)
    return;
  for (const ecknaplo::Naplo& log : found) {
    // The length is capped at the array size, because a number that fills the whole field may have
    // no terminating zero.
    const AnsiString number(log.NAP_SZAM, strnlen(log.NAP_SZAM, sizeof log.NAP_SZAM));
    // The key range is only a first cut. For the text \"B12\", \"B123\" is kept and \"B13\" is
    // dropped.
    if (number.compare(0, text.size(), text) != 0) continue;
    logs.push_back(log);
    list->Items().Add()->SetCaption(number);
  }
}

void TdmNapiOSSZ::aStartUpdate(TObject*) {
  aStart->SetEnabled(fraNapiOSSZ && fraNapiOSSZ->lvNaplok->Selected() != nullptr);
}

// With a selection this runs the same action as the print command; without one it asks the user to
// choose a log.
void TdmNapiOSSZ::lvNaplokDblClick(TObject*) {
  if (fraNapiOSSZ && fraNapiOSSZ->lvNaplok->Selected()) {
    aStart->Execute();
    return;
  }
  if (dmShared)
    dmShared->MsgBox("Figyelem!", "Az összesítő nyomtatáshoz válasszon ki egy naplót!", MB_ICONINFORMATION);
}

void TdmNapiOSSZ::aCancelExecute(TObject*) { summary::CloseHolder(fraNapiOSSZ); }

void TdmNapiOSSZ::aStartExecute(TObject*) {
  // Tested before the guard takes the flag, so a second start during a running one returns at
  // once. The guard lasts to the end of the function, early return included.
  if (running) return;
  summary::RunGuard guard(running);
  TListItem* selected = fraNapiOSSZ ? fraNapiOSSZ->lvNaplok->Selected() : nullptr;
  const AnsiString logNumber = selected ? selected->Caption() : AnsiString();
  SummaryRows rows;
  SummaryOrder order;
  if (CollectRows(logNumber, rows, order) == 0) {
    dmShared->ShowBusy(false);
    summary::ShowNoData(kCaption);
    return;
  }
  // Needs the complete maps and must come before the report is filled, since the numbers are
  // stored in the rows.
  NumberRows(logNumber, rows, order);
  SetHeaderValues(logNumber);
  dmShared->ShowBusy(false);
  auto report = std::make_unique<TqrNapiOSSZ>(nullptr);
  report->FillAndPreview(header, rows, order);
}

// Empties the results of the last run and returns the number of rows, 0 when the log is not found
// or yields nothing.
int TdmNapiOSSZ::CollectRows(const AnsiString& logNumber, SummaryRows& rows, SummaryOrder& order) {
  rows.clear();
  order.clear();
  headerText.clear();
  RdmTable log(db.naploDb, "NAPLO");
  log.SetIndex("NAP_SZAM");
  log["NAP_SZAM"] = logNumber;
  if (!log.Find()) return 0;
  RdmTable certificates(db.naploDb, "TANUSITVANY");
  certificates["NAP_ID"] = Text(log["NAP_ID"]);
  // The collectors receive the cursor standing before the first certificate and do the fetching
  // themselves.
  if (certificates.Select("NAP_ID", rdmBeforeFirst)) {
    if (IsReplacementLog(logNumber))
      CollectReplacementLog(certificates, rows, order);
    else
      CollectSheetLog(certificates, rows, order);
  }
  return static_cast<int>(rows.size());
}

void TdmNapiOSSZ::CollectSheetLog(RdmTable& certificates, SummaryRows& rows, SummaryOrder& order) {
  RdmTable items(db.raktDb, "TANUS_KESZLEI");
  RdmTable stock(db.raktDb, "KESZLET_LEIRO");
  RdmTable links(db.naploDb, "SZAMLAF_TAN");
  RdmTable documents(db.naploDb, "SZAMLA_FEJ");
  RdmTable cancelled(db.naploDb, "SZAMLA_FEJ");
  while (certificates.Fetch()) {
    const std::string certificate = Text(certificates["TAN_ID"]);
    items["TAN_ID"] = certificate;
    // A certificate without a stock item, or whose item has no description record, has no sheet
    // number to show and is left out.
    if (!items.Find("TAN_ID")) continue;
    stock["KEL_ID"] = Text(items["KEL_ID"]);
    if (!stock.Find("KEL_ID")) continue;
    const AnsiString sheet = Text(stock["KEL_EGYAZON"]);
    if (sheet == "0") continue;
    links["TAN_ID"] = certificate;
    // A sheet without any document still gets a row, holding only its number and group.
    if (!links.Select("TAN_ID", rdmBeforeFirst) || links.Size() == 0) {
      SummaryRow& row = rows[sheet];
      row[kSheet] = sheet;
      row[summary::kGroup] = kSheetGroup;
      order[sheet] = sheet;
      continue;
    }
    while (links.Fetch()) {
      documents["SZF_ID"] = Text(links["SZF_ID"]);
      if (!documents.Find("SZF_ID")) continue;
      const AnsiString kind = Text(documents["SZA_ID"]);
      // A cancelled document gets no row of its own; its number appears on the row of the document
      // that cancels it, found through SZF_ID_STORIG.
      if (kind == summary::kInvoiceCancelled) continue;
      // The sheet leads the key and the document id follows, so one sheet can have several rows.
      // NumberRows depends on these rows standing next to each other in order.
      const AnsiString key = sheet + Text(documents["SZF_ID"]);
      SummaryRow& row = rows[key];
      row[kSheet] = sheet;
      row[summary::kGroup] = kSheetGroup;
      order[key] = key;
      if (kind == summary::kInvoiceIssued) {
        row[kDocument] = Text(documents["SZF_SZAMLASZAM"]);
        row[kDate] = IssueDate(documents);
      } else if (kind == summary::kInvoiceCancelling) {
        row[kDocument] = Text(documents["SZF_SZAMLASZAM"]);
        // The date first: the second cursor's find replaces the table's current record.
        row[kDate] = IssueDate(documents);
        cancelled["SZF_ID"] = Text(documents["SZF_ID_STORIG"]);
        if (cancelled.Find("SZF_ID")) row[kCancelled] = Text(cancelled["SZF_SZAMLASZAM"]);
      }
    }
  }
}

// Makes one row per document, whatever its SZA_ID. A document linked to two certificates keeps one
// row with the values of the later one. Unlike in CollectSheetLog, a certificate without a
// document gets no row.
void TdmNapiOSSZ::CollectReplacementLog(RdmTable& certificates, SummaryRows& rows, SummaryOrder& order) {
  RdmTable colours(db.naploDb, "PLAKETT_SZIN");
  RdmTable links(db.naploDb, "SZAMLAF_TAN");
  RdmTable documents(db.naploDb, "SZAMLA_FEJ");
  while (certificates.Fetch()) {
    const AnsiString plate = Text(certificates["TAN_RENDSZAM"]);
    const AnsiString oldSheet = Text(certificates["TAN_REGIIGLAP"]);
    colours["PLASZ_ID"] = Text(certificates["PLASZ_ID"]);
    const AnsiString colour = colours.Find("PLASZ_ID") ? Text(colours["PLASZ_NEV"]) : "";
    links["TAN_ID"] = Text(certificates["TAN_ID"]);
    if (!links.Select("TAN_ID", rdmBeforeFirst)) continue;
    while (links.Fetch()) {
      documents["SZF_ID"] = Text(links["SZF_ID"]);
      if (!documents.Select("SZF_ID", rdmBeforeFirst)) continue;
      while (documents.Fetch()) {
        const AnsiString id = Text(documents["SZF_ID"]);
        SummaryRow& row = rows[id];
        order[id] = id;
        // Not listed in kFields, so this column is not printed.
        row["SZAMLAFEJ_ID"] = id;
        row[summary::kGroup] = kReplacementGroup;
        row[kPlate] = plate;
        row[kSheet] = oldSheet;
        row[kDocument] = Text(documents["SZF_SZAMLASZAM"]);
        row[kColour] = colour;
        row[kDate] = IssueDate(documents);
      }
    }
  }
}

void TdmNapiOSSZ::NumberRows(const AnsiString& logNumber, SummaryRows& rows, SummaryOrder& order) {
  int number = 0;
  if (IsReplacementLog(logNumber)) {
    // Every document has its own number here, because each row stands for one document.
    for (auto& [key, row] : rows) row[kNumber] = std::to_string(++number);
    return;
  }
  AnsiString lastSheet;
  for (const auto& [key, rowKey] : order) {
    SummaryRow& row = rows[rowKey];
    const AnsiString& sheet = summary::Column(row, kSheet);
    // Only the first row of a sheet is numbered: sheets A, A, B get 1, nothing, 2.
    if (sheet == lastSheet) continue;
    lastSheet = sheet;
    row[kNumber] = std::to_string(++number);
  }
}

void TdmNapiOSSZ::SetHeaderValues(const AnsiString& logNumber) {
  // Loaded before the SetValue calls, so the values set here come last.
  header.Load(headerText);
  header.SetValue("TITLE", kCaption);
  header.SetValue("NAP_SZAM", logNumber);
  const char first = logNumber.empty() ? '\0' : logNumber[0];
  // Any other first letter leaves CAPTION without a value from here.
  if (first == 'B') header.SetValue("CAPTION", "Benzines igazolólapok");
  if (first == 'D') header.SetValue("CAPTION", "Dízeles igazolólapok");
  if (first == 'P') header.SetValue("CAPTION", "Pótolt igazolólapok");
}
