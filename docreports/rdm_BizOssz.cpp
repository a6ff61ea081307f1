#include "docreports/rdm_BizOssz.h"

#include <algorithm>

#include "core/frm_QorPreview.h"
#include "dbclient/RdmDateTimeFld.h"
#include "docreports/DocHelpers.h"
#include "docreports/qr_BizOssz.h"
#include "foundation/IniHandler.h"
#include "foundation/QoString.h"
#include "foundation/QorExcept.h"

using docreports::Text;

namespace {

constexpr const char* kSitePartner = "00000000000000000000001";
constexpr const char* kStationPartner = "00000000000000000000002";
constexpr const char* kClosedLog = "00000000000000000000002";
constexpr const char* kOpenLog = "00000000000000000000001";
constexpr const char* kSheetReplacement = "00000000000000000000001";
constexpr const char* kStickerReplacement = "00000000000000000000002";
constexpr const char* kFailedResult = "00000000000000000000003";

}  // namespace

RdmBizOssz::RdmBizOssz(DbDescMap* descMap) : DescMap(descMap) {
  AlapDesc = *DescMap->GetDescriptor("ZOVUZED");
  NaploDesc = *DescMap->GetDescriptor("ECKNAPLO");
  Init();
  ShowReport = [](TQuickRep* report) { TfrmQorPreview::ShowReport(report, nullptr, {}, {}); };
}

RdmBizOssz::~RdmBizOssz() = default;

void RdmBizOssz::Init() {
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
  RdmStoreTab& nap = (*View)["NAP"];
  bool found;
  if (state == 2) {
    found = View->Select("", rdmBeforeFirst);
  } else {
    nap["NAA_ID"] = state == 1 ? kClosedLog : kOpenLog;
    found = View->Select("NAA_ID", rdmBeforeFirst);
  }
  return found && Build(from, to);
}

bool RdmBizOssz::StartNap(const std::string& napId) {
  (*View)["NAP"]["NAP_ID"] = napId;
  if (!View->Find("NAP_ID", rdmBeforeFirst)) return false;
  return Build(qorDate::QorDate(), qorDate::QorDate());
}

BizOsszHead RdmBizOssz::Collect(qorDate::QorDate from, qorDate::QorDate to) {
  BizOsszHead head;
  FillPartner(head);
  View->SetMasterDepMode("TAN", 0);
  if (from.IsEmpty() || to.IsEmpty())
    head.FromTo = qoString().Format("Napló száma: %s", Text((*View)["NAP"], "NAP_SZAM").c_str());
  else
    head.FromTo = qoString().Format("%s - %s", from.DateStr().c_str(), to.DateStr().c_str());
  RdmStoreTab& tan = (*View)["TAN"];
  RdmStoreTab& links = (*View)["TANSZ"];
  RdmStoreTab& invoice = (*View)["SZAMLA"];
  tan.Step(rdmBeforeFirst, rdmBeforeFirst);
  while (tan.Fetch()) {
    while (links.Fetch()) {
      while (invoice.Fetch()) {
        qorDate::QorDate day;
        day = RdmDateTimeFld(invoice, "SZF_KELT", 1);
        if (!from.IsEmpty() && day < from) continue;
        if (!to.IsEmpty() && day > to) continue;
        head.Add(FillItem());
      }
    }
  }
  return head;
}

bool RdmBizOssz::Build(qorDate::QorDate from, qorDate::QorDate to) {
  BizOsszHead head = Collect(from, to);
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
  if (cancelled.empty()) {
    item.Sum = net;
  } else {
    item.Sum = -net;
    DbDescription copy = NaploDesc;
    RdmTable original(copy, "SZAMLA_FEJ");
    original["SZF_ID"] = cancelled;
    if (!original.Find("SZF_ID"))
      throw QorExceptBaseArg(17, QOR_POS("RdmBizOssz::FillItem"), StrVector() << "SZAMLA_FEJ.SZF_ID" << cancelled);
    item.BizNumRef = Text(original, "SZF_SZAMLASZAM");
  }
  item.Tip = GetTanTip();
  RdmStoreTab& items = (*View)["SZAMLAT"];
  RdmStoreTab& links = (*View)["KESZLSZAMLAT"];
  RdmStoreTab& stock = (*View)["KESZLET"];
  items.Step(rdmBeforeFirst, rdmBeforeFirst);
  while (items.Fetch())
    while (links.Fetch())
      while (stock.Fetch()) {
        const std::string sheet = Text(stock, "KEL_EGYAZON");
        if (!sheet.empty() && sheet != "0") item.IglapAzon = sheet;
      }
  if (item.IglapAzon.empty()) item.IglapAzon = GetTanTipName(item.Tip);
  item.Date = RdmDateTimeFld(invoice, "SZF_KELT", 1);
  return item;
}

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

std::string RdmBizOssz::GetParAzon() {
  RdmTable partner(AlapDesc, "PARTNER");
  partner["PAT_ID"] = kStationPartner;
  if (partner.Find("PAT_ID")) {
    const std::string station = Text(partner, "PAR_AZONOSITO");
    partner["PAT_ID"] = kSitePartner;
    if (!partner.Find("PAT_ID"))
      throw QorExceptBaseArg(17, QOR_POS("RdmBizOssz::GetParAzon"), StrVector() << "PARTNER.PAT_ID" << kSitePartner);
    return station + Text(partner, "PAR_AZONOSITO");
  }
  std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create("Vod.ini", IniHandlerEx::DefaultOptions(), nullptr));
  return ini->Read("VOD", "TelepitoKod", "");
}
