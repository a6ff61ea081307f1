/*
 * Builds the spoilage figures of the clerks for the last six months and shows them as a report.
 * Run first creates an entry per clerk, then counts the certificates issued in the period, and
 * only then follows each certificate through its stock items to the spoiled sheets. This order
 * matters, because the percentage needs the finished issue counts. The figures are kept as text in
 * the Result map, which the report receives with the period. Init(true) has to open the databases
 * before a run is started.
 */
#include "docreports/dm_UgyiRont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/FormBuild.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/RdmTable.h"
#include "dbclient/dbHandler.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "docreports/DocHelpers.h"
#include "base/ClassicText.h"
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
std::string DayStamp(double value) { return classic::Fixed(value, 6).substr(0, 8); }

// A missing key counts as 0, which lets the first issued certificate turn an absent KIADASOK into
// 1.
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
  // Rounded to hundredths of a percent before it is compared, so the rating agrees with the
  // printed figure. 4 of 399 is 1.0025, becomes 1.00 and still passes; 4 of 300 becomes 1.33 and
  // does not.
  const double share = std::nearbyint(static_cast<double>(spoiled) / issued * 100 / 0.01) * 0.01;
  percentage = classic::Fixed(share, 2) + "%";
  // Up to three spoiled sheets are rated good whatever the share, so 3 of 10 passes with 30.00%.
  // From the fourth sheet on the share decides, with exactly 1.00% still good.
  rating = spoiled - 1 < 3 ? kGood : (share > 1.0 ? kBad : kGood);
}

void TdmUgyiRont::aStartExecute(TObject*) {
  // Run processes window messages while it works, so a second click can arrive in the middle of a
  // run; it is dropped here.
  if (Running) return;
  Running = true;
  dmShared->ShowBusy(true);
  // Resets the flag and the busy display even when Run throws; otherwise no later start would get
  // past the check above.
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
  RdmTable employees(alapDesc, "DOLGOZO");
  header.Load("");
  const std::string siteId = header.GetValue("PAR_ID");
  const std::string siteName = header.GetValue("NEV");
  Result.clear();

  if (employees.Select("", rdmBeforeFirst)) {
    while (employees.Fetch()) {
      Application->ProcessMessages();
      // Employees of another kind get no entry, and the later passes skip certificates whose clerk
      // has none.
      if (Text(employees, "DGT_ID") != kClerk) continue;
      // The key must be the same identifier that certificates carry in TAN_UGYINTEZO, since both
      // later passes look entries up by it.
      auto& entry = Result[Text(employees, "DOL_AZONOSITO")];
      entry["DOL_NEV"] = Text(employees, "DOL_NEV");
      entry["PAR_NEV"] = siteName;
      entry["PAR_ID"] = siteId;
      // These presets are what a clerk without spoiled sheets is reported with, because
      // RateSpoilage runs only when a spoiled sheet is found.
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
  // Both stamps have the form yyyymmdd, so comparing them as text is comparing them by date.
  const std::string first = DayStamp(begin.ToDouble());
  const std::string last = DayStamp(end.ToDouble());
  // The certificates issued in the period, by their issue-date key (yyyymmdd), a week at a
  // time so that only a week's records are held; of each, its id and clerk are kept.
  struct Issued {
    char id[sizeof ecknaplo::Tanusitvany::TAN_ID];
    std::string clerk;
  };
  // The saved id is later copied into the stock link record with memcpy, which is correct only
  // while both fields have the same size.
  static_assert(sizeof Issued::id == sizeof ECKRAKT::TANUS_KESZLEI::TAN_ID);
  std::vector<Issued> issued;
  DbHandler& db = *dmShared->Db;
  const int lastDay = std::atoi(last.c_str());
  qorDate::QorDateTime week;
  week.SetDateInt(std::atoi(first.c_str()), false, false);
  // Steps through the period by calendar weeks and stops past the last day, or when the date turns
  // into 0.
  for (int from = week.GetDateInt(false); from != 0 && from <= lastDay;) {
    week.AddDays(7);
    const int next = week.GetDateInt(false);
    ecknaplo::Tanusitvany low{}, high{};
    low.TAN_KIALLITAS = from;
    // The upper bound is inclusive and is capped at the last day. It is plain integer arithmetic:
    // from 20240125 the next start is 20240201, so the bound is 20240200. That is no real date,
    // but it lies above 20240131 and below 20240201, so no day is lost or read twice.
    high.TAN_KIALLITAS = next != 0 && next - 1 < lastDay ? next - 1 : lastDay;
    std::vector<ecknaplo::Tanusitvany> records;
    db.FindBetween(ecknaplo::kDbNumber, low, high, records, ecknaplo::REC_Tanusitvany,
                   ecknaplo::KEY_Tanusitvany_TAN_KIALLITAS_KULCS);
    for (const auto& certificate : records) {
      Application->ProcessMessages();
      const std::string day = DayStamp(static_cast<double>(certificate.TAN_KIALLITAS));
      if (day < first || last < day) continue;
      Issued& kept = issued.emplace_back(Issued{{}, ec::HostText(certificate.TAN_UGYINTEZO)});
      std::memcpy(kept.id, certificate.TAN_ID, sizeof kept.id);
      // Such a certificate stays in the issued list but is not counted as an issue.
      if (kept.clerk.empty()) continue;
      const auto entry = Result.find(kept.clerk);
      if (entry == Result.end()) continue;
      entry->second["KIADASOK"] = std::to_string(Count(entry->second, "KIADASOK") + 1);
    }
    from = next;
  }

  // A sheet spoiled on a certificate: each link of its stock item to a line moving a petrol or
  // diesel sheet into the spoiled store, the item belonging to the certificate its first
  // certificate link names.
  for (const Issued& certificate : issued) {
    // The issue counts are complete by now, so each rating made below uses the clerk's final
    // number of certificates.
    const auto entry = Result.find(certificate.clerk);
    if (entry == Result.end()) continue;
    ECKRAKT::TANUS_KESZLEI byCertificate{};
    std::memcpy(byCertificate.TAN_ID, certificate.id, sizeof byCertificate.TAN_ID);
    std::vector<ECKRAKT::TANUS_KESZLEI> links;
    if (db.FindList(ECKRAKT::kDbNumber, &byCertificate, links, ECKRAKT::REC_TANUS_KESZLEI,
                    ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID) != 0)
      continue;
    std::set<std::string> seen;
    for (const auto& link : links) {
      Application->ProcessMessages();
      const std::string itemId = ec::HostText(link.KEL_ID);
      // An item linked to the same certificate more than once is followed only once.
      if (!seen.insert(itemId).second) continue;
      ECKRAKT::KESZLET_LEIRO item{};
      std::memcpy(item.KEL_ID, link.KEL_ID, sizeof item.KEL_ID);
      // Nothing is read from the item record; an item that cannot be found is left out.
      if (db.FindRec(ECKRAKT::kDbNumber, item, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID) != 0)
        continue;
      ECKRAKT::TANUS_KESZLEI owner{};
      std::memcpy(owner.KEL_ID, link.KEL_ID, sizeof owner.KEL_ID);
      // The lookup by item yields one link, and the item counts only for the certificate named
      // there. An item linked to two certificates is therefore not charged to both.
      if (db.FindRec(ECKRAKT::kDbNumber, owner, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID) != 0 ||
          ec::HostText(owner.TAN_ID) != ec::HostText(certificate.id))
        continue;
      ECKRAKT::MOZGTET_KESZLEI byItem{};
      std::memcpy(byItem.KEL_ID, link.KEL_ID, sizeof byItem.KEL_ID);
      std::vector<ECKRAKT::MOZGTET_KESZLEI> moveLinks;
      if (db.FindList(ECKRAKT::kDbNumber, &byItem, moveLinks, ECKRAKT::REC_MOZGTET_KESZLEI,
                      ECKRAKT::KEY_MOZGTET_KESZLEI_KEL_ID) != 0)
        continue;
      for (const auto& moveLink : moveLinks) {
        ECKRAKT::MOZGAS_TETEL line{};
        std::memcpy(line.MZT_ID, moveLink.MZT_ID, sizeof line.MZT_ID);
        if (db.FindRec(ECKRAKT::kDbNumber, line, ECKRAKT::REC_MOZGAS_TETEL, ECKRAKT::KEY_MOZGAS_TETEL_MZT_ID) != 0)
          continue;
        const std::string article = ec::HostText(line.CIK_ID);
        // The line must both lead to the spoiled store and concern one of the two sheet articles;
        // other movements of the item are ignored.
        if (ec::HostText(line.RAK_ID) != kSpoiledStore || (article != kPetrolSheet && article != kDieselSheet)) continue;
        const long spoiled = Count(entry->second, "RONTASOK") + 1;
        entry->second["RONTASOK"] = std::to_string(spoiled);
        // Percentage and rating are worked out again after each sheet, so the values left by the
        // last one match the final count.
        RateSpoilage(spoiled, Count(entry->second, "KIADASOK"), entry->second["SZAZALEK"], entry->second["ERTEKELES"]);
      }
    }
  }

  std::unique_ptr<TqrUgyiRont> report(new TqrUgyiRont(nullptr));
  if (ShowReport) report->ShowReport = ShowReport;
  report->Print(Result, Period);
}
