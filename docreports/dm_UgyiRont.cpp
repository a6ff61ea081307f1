#include "docreports/dm_UgyiRont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "dbclient/RdmTable.h"
#include "docreports/DocHelpers.h"
#include "foundation/QorDateTime.h"

TdmUgyiRont* dmUgyiRont = nullptr;

using docreports::Text;

namespace {

constexpr const char* kClerk = "00000000000000000000002";
constexpr const char* kSpoiledStore = "00000000000000000000007";
constexpr const char* kPetrolSheet = "00000000000000000000001";
constexpr const char* kDieselSheet = "00000000000000000000002";
constexpr const char* kGood = "Megfelelő";
constexpr const char* kBad = "Nem megfelelő";

// The first eight characters of the number printed with "%f": yyyymmdd.
std::string DayStamp(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return std::string(text).substr(0, 8);
}

long Count(const std::map<std::string, std::string>& entry, const char* key) {
  const auto found = entry.find(key);
  return found == entry.end() ? 0 : std::strtol(found->second.c_str(), nullptr, 10);
}

}  // namespace

TdmUgyiRont::TdmUgyiRont(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmUgyiRont");
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  if (dmShared) ActionList1->Images = dmShared->ilSharedToolbar;
  aStart = PlaceAction(this, ActionList1, "aStart", "Lekérdezés", "", 9);
  aStart->OnExecute = [this](TObject* s) { aStartExecute(s); };
  aSearchPartner = PlaceAction(this, ActionList1, "aSearchPartner", "Partner keresése", "", 11);
  aSearchPartner->OnExecute = [this](TObject* s) { aSearchPartnerExecute(s); };
  aSearchPartner->OnUpdate = [this](TObject* s) { aSearchPartnerUpdate(s); };
}

int TdmUgyiRont::Init(bool first) {
  if (!first) return 0;
  descMap.SetHandle(dmShared->GetDbDescMap()->GetHandle());
  descMap.OpenCopies(*dmShared->GetDbDescMap(),
                     {{"ECKNAPLO", 22, &naploDesc}, {"ECKRAKT", 23, &raktDesc}, {"ZOVUzed", 21, &alapDesc}});
  return 0;
}

void TdmUgyiRont::RateSpoilage(long spoiled, long issued, std::string& percentage, std::string& rating) {
  if (issued <= 0) {
    // Sheets spoiled on certificates that counted as no issue: no share can be given.
    percentage = "0.00%";
    rating = spoiled <= 3 ? kGood : kBad;
    return;
  }
  const double share = std::nearbyint(static_cast<double>(spoiled) / issued * 100 / 0.01) * 0.01;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%%", share);
  percentage = text;
  rating = spoiled - 1 < 3 ? kGood : (share > 1.0 ? kBad : kGood);
}

void TdmUgyiRont::aStartExecute(TObject*) {
  if (Running) return;
  Running = true;
  dmShared->ShowBusy(true);
  struct Done {
    TdmUgyiRont* self;
    ~Done() {
      self->Running = false;
      dmShared->ShowBusy(false);
    }
  } done{this};
  Run();
}

void TdmUgyiRont::Run() {
  RdmTable certificates(naploDesc, "TANUSITVANY");
  RdmTable employees(alapDesc, "DOLGOZO");
  RdmTable moves(raktDesc, "MOZGAS_TETEL");
  RdmTable moveLinks(raktDesc, "MOZGTET_KESZLEI");
  RdmTable items(raktDesc, "KESZLET_LEIRO");
  RdmTable certLinks(raktDesc, "TANUS_KESZLEI");
  header.Load("");
  const std::string siteId = header.GetValue("PAR_ID");
  const std::string siteName = header.GetValue("NEV");
  Result.clear();

  if (employees.Select("", rdmBeforeFirst)) {
    while (employees.Fetch()) {
      Application->ProcessMessages();
      if (Text(employees, "DGT_ID") != kClerk) continue;
      auto& entry = Result[Text(employees, "DOL_AZONOSITO")];
      entry["DOL_NEV"] = Text(employees, "DOL_NEV");
      entry["PAR_NEV"] = siteName;
      entry["PAR_ID"] = siteId;
      entry["RONTASOK"] = "0";
      entry["SZAZALEK"] = "0.00%";
      entry["ERTEKELES"] = kGood;
    }
  }

  TDateTime now = dmShared->GetServerTime();
  uint16_t y, m, d, h, n, s, ms;
  DecodeDate(now, y, m, d);
  DecodeTime(now, h, n, s, ms);
  qorDate::QorDateTime end;
  end.Set(y, m, d, h, n, s, true);
  qorDate::QorDateTime begin;
  begin = end.ToDouble();
  begin.SubMonths(6);
  Period = begin.DateStr(true) + " - " + end.DateStr(true);
  const std::string first = DayStamp(begin.ToDouble());
  const std::string last = DayStamp(end.ToDouble());
  auto inPeriod = [&](RdmTable& certificate) {
    const std::string day = DayStamp(static_cast<double>(certificate["TAN_KIALLITAS"]));
    return first <= day && day <= last;
  };

  if (certificates.Select("", rdmBeforeFirst)) {
    while (certificates.Fetch()) {
      Application->ProcessMessages();
      const std::string clerk = Text(certificates, "TAN_UGYINTEZO");
      if (!inPeriod(certificates) || clerk.empty()) continue;
      const auto entry = Result.find(clerk);
      if (entry == Result.end()) continue;
      entry->second["KIADASOK"] = std::to_string(Count(entry->second, "KIADASOK") + 1);
    }
  }

  moves["RAK_ID"] = kSpoiledStore;
  if (moves.Select("RAK_ID", rdmBeforeFirst)) {
    while (moves.Fetch()) {
      Application->ProcessMessages();
      const std::string article = Text(moves, "CIK_ID");
      if (article != kPetrolSheet && article != kDieselSheet) continue;
      moveLinks["MZT_ID"] = Text(moves, "MZT_ID");
      if (!moveLinks.Select("MZT_ID", rdmBeforeFirst)) continue;
      while (moveLinks.Fetch()) {
        items["KEL_ID"] = Text(moveLinks, "KEL_ID");
        if (!items.Find("KEL_ID")) continue;
        certLinks["KEL_ID"] = Text(items, "KEL_ID");
        if (!certLinks.Find("KEL_ID")) continue;
        certificates["TAN_ID"] = Text(certLinks, "TAN_ID");
        if (!certificates.Find("TAN_ID")) continue;
        if (!inPeriod(certificates)) continue;
        const auto entry = Result.find(Text(certificates, "TAN_UGYINTEZO"));
        if (entry == Result.end()) continue;
        const long spoiled = Count(entry->second, "RONTASOK") + 1;
        entry->second["RONTASOK"] = std::to_string(spoiled);
        RateSpoilage(spoiled, Count(entry->second, "KIADASOK"), entry->second["SZAZALEK"], entry->second["ERTEKELES"]);
      }
    }
  }

  std::unique_ptr<TqrUgyiRont> report(new TqrUgyiRont(nullptr));
  if (ShowReport) report->ShowReport = ShowReport;
  report->Print(Result, Period);
}
