/*
 * Gathers invoices from the log database and prints them as one summary. StartType takes the logs
 * of a state or a period and StartNap a single log; each way positions NAP in the shared View,
 * walks certificates and invoices in CollectItems, makes an item of each accepted invoice in
 * FillItem and ends in Show, which sorts and previews. The methods read View's current rows
 * instead of taking them as arguments, so a parent table must be positioned before its children
 * are read. A result of false means that nothing was shown.
 */
#include "docreports/rdm_BizOssz.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include "core/HostRecords.h"
#include "core/frm_QorPreview.h"
#include "dbclient/dbHandler.h"
#include "dbclient/RdmDateTimeFld.h"
#include "docreports/DocHelpers.h"
#include "docreports/qr_BizOssz.h"
#include "foundation/IniHandler.h"
#include "foundation/QoString.h"
#include "foundation/QorExcept.h"
#include "schema/ecknaplo.h"

using docreports::Text;

namespace {

// The same digits recur because the values belong to different columns: PAT_ID for partners,
// NAA_ID for log states, POT_ID for replacements and MIN_ID for the result. They are compared as
// text, so the leading zeros count.
constexpr const char* kSitePartner = "00000000000000000000001";
constexpr const char* kStationPartner = "00000000000000000000002";
constexpr const char* kClosedLog = "00000000000000000000002";
constexpr const char* kOpenLog = "00000000000000000000001";
constexpr const char* kSheetReplacement = "00000000000000000000001";
constexpr const char* kStickerReplacement = "00000000000000000000002";
constexpr const char* kFailedResult = "00000000000000000000003";

}  // namespace

RdmBizOssz::RdmBizOssz(DbDescMap* descMap) : DescMap(descMap) {
  // Both descriptors are copied from the map at once, so it must know these two names when the
  // object is created.
  AlapDesc = *DescMap->GetDescriptor("ZOVUZED");
  NaploDesc = *DescMap->GetDescriptor("ECKNAPLO");
  Init();
  // Show destroys the report as soon as this function returns, so a replacement must finish with
  // it and not keep the pointer.
  ShowReport = [](TQuickRep* report) { TfrmQorPreview::ShowReport(report, nullptr, {}, {}); };
}

RdmBizOssz::~RdmBizOssz() = default;

void RdmBizOssz::Init() {
  // The tables form a tree: NAP leads to TAN, which branches to the replacements in TANP and,
  // through TANSZ, to the invoice. From there it goes on to the invoice's items and their stock
  // entries. The short names are the ones the other methods look up.
  View = std::make_unique<RdmView>(DescMap, "BizOssz", RdmDefaultTableOptions());
  View->AddTable("NAP", "ECKNAPLO", "NAPLO", "", "", "", "")
      .AddTable("TAN", "ECKNAPLO", "TANUSITVANY", "NAP_ID", "NAP", "NAP_ID", "NAP_ID")
      .AddTable("TANP", "ECKNAPLO", "POTLAS_TANUS", "TAN_ID", "TAN", "TAN_ID", "TAN_ID")
      .AddTable("TANSZ", "ECKNAPLO", "SZAMLAF_TAN", "TAN_ID", "TAN", "TAN_ID", "TAN_ID")
      .AddTable("SZAMLA", "ECKNAPLO", "SZAMLA_FEJ", "SZF_ID", "TANSZ", "SZF_ID", "SZF_ID")
      .AddTable("SZAMLAT", "ECKNAPLO", "SZAMLA_TETEL", "SZF_ID", "SZAMLA", "SZF_ID", "SZF_ID")
      .AddTable("KESZLSZAMLAT", "ECKNAPLO", "KESZLEI_SZAMLATET", "SZE_ID", "SZAMLAT", "SZE_ID", "SZE_ID")
      .AddTable("KESZLET", "ECKRAKT", "KESZLET_LEIRO", "KEL_ID", "KESZLSZAMLAT", "KEL_ID", "KEL_ID");
}

bool RdmBizOssz::StartType(qorDate::QorDate from, qorDate::QorDate to, char state) {
  // One missing date is enough to leave the period route and select whole logs by state; a date
  // that was given still limits the invoices in CollectItems.
  if (from.IsEmpty() || to.IsEmpty()) {
    RdmStoreTab& nap = (*View)["NAP"];
    bool found;
    // State 2 means no restriction, 1 closed logs and any other value open ones; LogsInOrder reads
    // it in the same way.
    if (state == 2) {
      found = View->Select("", rdmBeforeFirst);
    } else {
      nap["NAA_ID"] = state == 1 ? kClosedLog : kOpenLog;
      found = View->Select("NAA_ID", rdmBeforeFirst);
    }
    return found && Build(from, to);
  }
  // A period: the logs with an invoice dated near it, each walked alone (the walk keeps the
  // period's own), in the selection's order: those of the state in the order they were added.
  std::vector<std::string> order;
  if (!LogsInOrder(LogsInvoicedAround(from, to), state, order)) return false;
  // Begin runs once for all logs, so their items add up in a single head and one report comes out.
  BizOsszHead head = Begin(from, to);
  RdmStoreTab& nap = (*View)["NAP"];
  for (const std::string& napId : order) {
    nap["NAP_ID"] = napId;
    if (View->Find("NAP_ID", rdmBeforeFirst)) CollectItems(head, from, to);
  }
  return Show(head);
}

// Keeps the chosen logs that exist and have the wanted state, and sorts them by their record
// order. It returns false only if the database has no log of that state; true with an empty order
// is possible and ends in Show finding no items.
bool RdmBizOssz::LogsInOrder(const std::set<std::string>& chosen, char state, std::vector<std::string>& order) {
  DbHandler db(static_cast<QdbHandle>(NaploDesc.GetHandle()));
  ecknaplo::Naplo log{};
  if (state != 2) ec::SetHostText(log.NAA_ID, state == 1 ? kClosedLog : kOpenLog);
  // An empty selection shows nothing, as the whole report does.
  const bool any = state == 2 ? db.FirstRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, 1) == 0
                              : db.FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAA_ID) == 0;
  if (!any) return false;
  std::vector<std::pair<int, std::string>> placed;
  for (const std::string& napId : chosen) {
    ecknaplo::Naplo found{};
    ec::SetHostText(found.NAP_ID, napId);
    int added = 0;
    if (db.FindRec(ecknaplo::kDbNumber, found, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID) != 0) continue;
    if (state != 2 && ec::HostText(found.NAA_ID) != ec::HostText(log.NAA_ID)) continue;
    // The call names no key, so it has to follow the search for the log it is about.
    db.Check(db.GetRecOrder(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, &added));
    placed.emplace_back(added, napId);
  }
  // Pairs sort by their first part: (7, B) and (3, A) give A, then B. Equal numbers fall back to
  // the identifier.
  std::sort(placed.begin(), placed.end());
  for (auto& [added, napId] : placed) order.push_back(std::move(napId));
  return true;
}

// Makes a rough choice that may include logs with no invoice in the period, since CollectItems
// tests the local day again. The set holds a log once, however many of its invoices match.
std::set<std::string> RdmBizOssz::LogsInvoicedAround(qorDate::QorDate from, qorDate::QorDate to) {
  // Stored in universal time: a local day begins at most a day earlier there.
  using namespace std::chrono;
  // The date is a number such as 20240301, split by division into 2024, 3 and 1. Going through
  // sys_days makes the step back right across months and leap years, here to 29 February.
  const int first = from.GetDateInt(), last = to.GetDateInt();
  const year_month_day before{sys_days(year(first / 10000) / month(static_cast<unsigned>(first / 100 % 100)) /
                                       day(static_cast<unsigned>(first % 100))) -
                              days(1)};
  ecknaplo::SZAMLA_FEJ low{}, high{};
  // The stored form is date and time in one number: 29 February 2024 at midnight becomes
  // 20240229000000. The upper bound for 31 March 2024 is 20240331235959, the last second of that
  // day.
  low.SZF_KELT = (static_cast<int>(before.year()) * 10000.0 + static_cast<unsigned>(before.month()) * 100.0 +
                  static_cast<unsigned>(before.day())) *
                 1e6;
  high.SZF_KELT = last * 1e6 + 235959;
  DbHandler db(static_cast<QdbHandle>(NaploDesc.GetHandle()));
  std::vector<ecknaplo::SZAMLA_FEJ> invoices;
  std::set<std::string> logs;
  if (db.FindBetween(ecknaplo::kDbNumber, low, high, invoices, ecknaplo::REC_SZAMLA_FEJ,
                     ecknaplo::KEY_SZAMLA_FEJ_SZF_KELT) != 0)
    return logs;
  for (const auto& invoice : invoices) {
    ecknaplo::SZAMLAF_TAN key{};
    std::memcpy(key.SZF_ID, invoice.SZF_ID, sizeof key.SZF_ID);
    std::vector<ecknaplo::SZAMLAF_TAN> links;
    // An invoice without a link to a certificate is passed over, and the search goes on with the
    // next one.
    if (db.FindList(ecknaplo::kDbNumber, &key, links, ecknaplo::REC_SZAMLAF_TAN, ecknaplo::KEY_SZAMLAF_TAN_SZF_ID) != 0)
      continue;
    for (const auto& link : links) {
      ecknaplo::Tanusitvany certificate{};
      std::memcpy(certificate.TAN_ID, link.TAN_ID, sizeof certificate.TAN_ID);
      if (db.FindRec(ecknaplo::kDbNumber, certificate, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID) == 0)
        logs.insert(ec::HostText(certificate.NAP_ID));
    }
  }
  return logs;
}

bool RdmBizOssz::StartNap(const std::string& napId) {
  (*View)["NAP"]["NAP_ID"] = napId;
  // The search also positions NAP, from which Begin takes the log number for the heading.
  if (!View->Find("NAP_ID", rdmBeforeFirst)) return false;
  return Build(qorDate::QorDate(), qorDate::QorDate());
}

BizOsszHead RdmBizOssz::Begin(qorDate::QorDate from, qorDate::QorDate to) {
  BizOsszHead head;
  FillPartner(head);
  View->SetMasterDepMode("TAN", 0);
  // Without a full period the heading names the log on which NAP stands, so NAP must be positioned
  // before this call.
  if (from.IsEmpty() || to.IsEmpty())
    head.FromTo = qoString().Format("Napló száma: %s", Text((*View)["NAP"], "NAP_SZAM").c_str());
  else
    head.FromTo = qoString().Format("%s - %s", from.DateStr().c_str(), to.DateStr().c_str());
  return head;
}

// FillItem moves only the replacement, item and stock tables, never the three walked here, so
// these loops keep their place while an item is made.
void RdmBizOssz::CollectItems(BizOsszHead& head, qorDate::QorDate from, qorDate::QorDate to) {
  RdmStoreTab& tan = (*View)["TAN"];
  RdmStoreTab& links = (*View)["TANSZ"];
  RdmStoreTab& invoice = (*View)["SZAMLA"];
  tan.Step(rdmBeforeFirst, rdmBeforeFirst);
  while (tan.Fetch()) {
    while (links.Fetch()) {
      while (invoice.Fetch()) {
        qorDate::QorDate day;
        // The day is compared, not the time, so invoices of the first and the last day are both
        // included. Each bound is tested by itself, and an empty one leaves its side open.
        day = RdmDateTimeFld(invoice, "SZF_KELT", 1);
        if (!from.IsEmpty() && day < from) continue;
        if (!to.IsEmpty() && day > to) continue;
        head.Add(FillItem());
      }
    }
  }
}

BizOsszHead RdmBizOssz::Collect(qorDate::QorDate from, qorDate::QorDate to) {
  BizOsszHead head = Begin(from, to);
  CollectItems(head, from, to);
  return head;
}

bool RdmBizOssz::Build(qorDate::QorDate from, qorDate::QorDate to) { return Show(Collect(from, to)); }

// Takes the head by value and sorts its own copy. The order made here is also the numbering that
// Fill prints.
bool RdmBizOssz::Show(BizOsszHead head) {
  if (head.Items.empty()) return false;
  std::sort(head.Items.begin(), head.Items.end(), BizOsszItemLess);
  std::unique_ptr<TqrBizOssz> report(new TqrBizOssz(nullptr));
  report->Fill(head);
  ShowReport(report.get());
  return true;
}

BizOsszItem RdmBizOssz::FillItem() {
  RdmStoreTab& invoice = (*View)["SZAMLA"];
  BizOsszItem item;
  item.BizNum = Text(invoice, "SZF_SZAMLASZAM");
  const std::string cancelled = Text(invoice, "SZF_ID_STORIG");
  const double net = static_cast<double>(invoice["SZF_NETTO"]);
  // An invoice that names a cancelled one counts negative, so 5000 becomes -5000 and the pair
  // evens out in the total. Its reference column gets the number of the original.
  if (cancelled.empty()) {
    item.Sum = net;
  } else {
    item.Sum = -net;
    DbDescription copy = NaploDesc;
    // A separate table is used for the original, so the invoice row in View stays where the loops
    // left it.
    RdmTable original(copy, "SZAMLA_FEJ");
    original["SZF_ID"] = cancelled;
    // A cancellation whose original is missing stops the whole report with an exception.
    if (!original.Find("SZF_ID"))
      throw QorExceptBaseArg(17, QOR_POS("RdmBizOssz::FillItem"), StrVector() << "SZAMLA_FEJ.SZF_ID" << cancelled);
    item.BizNumRef = Text(original, "SZF_SZAMLASZAM");
  }
  item.Tip = GetTanTip();
  RdmStoreTab& items = (*View)["SZAMLAT"];
  RdmStoreTab& links = (*View)["KESZLSZAMLAT"];
  RdmStoreTab& stock = (*View)["KESZLET"];
  // GetTanTip has already moved through the items, so the walk must start again from the
  // beginning.
  items.Step(rdmBeforeFirst, rdmBeforeFirst);
  while (items.Fetch())
    while (links.Fetch())
      while (stock.Fetch()) {
        const std::string sheet = Text(stock, "KEL_EGYAZON");
        // Later stock entries overwrite earlier ones, so the last usable sheet number stays; empty
        // and "0" do not count. If none is found, the name of the kind takes its place.
        if (!sheet.empty() && sheet != "0") item.IglapAzon = sheet;
      }
  if (item.IglapAzon.empty()) item.IglapAzon = GetTanTipName(item.Tip);
  item.Date = RdmDateTimeFld(invoice, "SZF_KELT", 1);
  return item;
}

// The tests go in order of precedence: a replacement first, then an item with stock behind it,
// then the result of the inspection. Only the first replacement row is looked at, and one of
// another kind falls through to the later tests.
TanTip RdmBizOssz::GetTanTip() {
  RdmStoreTab& replacements = (*View)["TANP"];
  if (replacements.Step(rdmFirst, rdmBeforeFirst)) {
    const std::string kind = Text(replacements, "POT_ID");
    if (kind == kSheetReplacement) return ttIglapPotlas;
    if (kind == kStickerReplacement) return ttPlakettPotlas;
  }
  RdmStoreTab& tan = (*View)["TAN"];
  RdmStoreTab& items = (*View)["SZAMLAT"];
  RdmStoreTab& links = (*View)["KESZLSZAMLAT"];
  items.Step(rdmBeforeFirst, rdmBeforeFirst);
  while (items.Fetch())
    if (links.Size() > 0) return static_cast<char>(tan["TAN_ELSOFORG"]) == 1 ? ttElsoForgalomba : ttTanusitvanyKiadas;
  return Text(tan, "MIN_ID") == kFailedResult ? ttSikertelenVizsgalat : ttCsakMeres;
}

void RdmBizOssz::FillPartner(BizOsszHead& head) {
  ParAzon = GetParAzon();
  // Set before the early returns, so the identifier is kept even when the partner or the address
  // is not found.
  head.PartnerAzon = ParAzon;
  RdmTable partner(AlapDesc, "PARTNER");
  partner["PAT_ID"] = kSitePartner;
  if (!partner.Find("PAT_ID")) return;
  head.PartnerNev = Text(partner, "PAR_NEV");
  RdmTable address(AlapDesc, "CIMEK");
  address["CIM_ID"] = Text(partner, "CIM_ID");
  if (!address.Find("CIM_ID")) return;
  head.PartnerCim = qoString().Format("%s. %s, %s %s", Text(address, "CIM_IRSZAM").c_str(),
                                      Text(address, "CIM_TELEPULES").c_str(), Text(address, "CIM_KOZTER").c_str(),
                                      Text(address, "CIM_HAZSZAM").c_str());
}

// Joins two identifiers, station first: "12" and "034" give "12034". Without a station partner the
// installer code from the ini file is used instead, or an empty text if that is not set.
std::string RdmBizOssz::GetParAzon() {
  RdmTable partner(AlapDesc, "PARTNER");
  partner["PAT_ID"] = kStationPartner;
  if (partner.Find("PAT_ID")) {
    // Copied before the next search, which puts the site's row in the same table object.
    const std::string station = Text(partner, "PAR_AZONOSITO");
    partner["PAT_ID"] = kSitePartner;
    // Once a station exists the site is required, since half an identifier would look like a
    // complete one.
    if (!partner.Find("PAT_ID"))
      throw QorExceptBaseArg(17, QOR_POS("RdmBizOssz::GetParAzon"), StrVector() << "PARTNER.PAT_ID" << kSitePartner);
    return station + Text(partner, "PAR_AZONOSITO");
  }
  std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create("Vod.ini", IniHandlerEx::DefaultOptions(), nullptr));
  return ini->Read("VOD", "TelepitoKod", "");
}
