/*
 * Gives the store its database side: open tables, transactions, and the numbers that certificates,
 * journals and measurements take. Init has to succeed first, because the other database methods
 * work on the handles it opens, and the transaction methods pass straight through to transBase.
 * Where a method works on a table itself, a QorExceptBase becomes a status or false, so callers
 * test results instead of catching.
 */
#include "certstore/QorTanusBase.h"

#include "base/ThreadEnd.h"
#include "dbclient/RdmDateTimeFld.h"
#include "foundation/QorExcept.h"
#include "foundation/QorUtils.h"
#include "certstore/StoreCodes.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using storecodes::kNotFound;
constexpr int kBadConnection = 10015;
const char* const kSiteType = "00000000000000000000001";

std::time_t (*workstationClock)() = nullptr;

}  // namespace

// Certificate years come from this clock; with none set, or after setting null, it is the system's
// time.
std::time_t WorkstationNow() { return workstationClock ? workstationClock() : std::time(nullptr); }

void SetWorkstationClock(std::time_t (*clock)()) { workstationClock = clock; }

int QorTanusBase::Init(int connection) {
  try {
    // Opened first: the archive table is built on ecknaplo, and the blob field on that table.
    OpenStoreDatabases(registry, connection, &zovuzed, &ecknaplo, &eckmuszer, &eckrakt);
    archiveTable = RdmTable(ecknaplo, "MUSZERTAN_TAN_MEZO");
    archiveBlob = RdmFileBlobFld(archiveTable, "ECMUSZER", "", "", 1);
    transBase.Open(connection);
  } catch (...) {
    ec::PassThreadEnd();
    return kBadConnection;
  }
  return 0;
}

int QorTanusBase::BeginTransaction(const std::string& name, std::vector<Lockstruct>* locks) {
  return transBase.BeginTransaction(name, locks);
}

int QorTanusBase::EndTransaction(short commit) { return transBase.EndTransaction(commit); }

int QorTanusBase::GetNextId(std::string database, std::string counter, std::string* id) {
  return transBase.GetNextId(std::move(database), std::move(counter), id);
}

int QorTanusBase::GetNaploSysNextId(std::string counter, int32_t* number) {
  *number = 1;
  counter = qorutils::ToUpper(counter);
  try {
    RdmTable counters(ecknaplo, "ECKNaploSys");
    counters["TABLE_NAME"] = counter;
    if (counters.Find("TABLE_NAME")) {
      // NEXTID holds the last number given out: a stored 41 becomes 42 and 42 is returned. A
      // counter without a row starts at 1.
      const long next = static_cast<long>(counters["NEXTID"]) + 1;
      counters["NEXTID"] = next;
      if (!counters.Update(0)) return kNotFound;
      *number = static_cast<int32_t>(next);
    } else {
      counters["TABLE_NAME"] = counter;
      counters["NEXTID"] = 1L;
      counters.Append();
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

bool QorTanusBase::TakeMeasurementId(MuszTree& tree, int32_t* id, std::string* errText) {
  *id = 0;
  try {
    std::string text;
    if (!GetData(tree, "BELSO_MERESAZON_SZUBJ", &text)) {
      *errText = "A tanúsítvány nem tartalmaz szubjektív mérésazonosítót.";
      return false;
    }
    // Text that starts with no number also reads as 0 and leads to a new number from the counter.
    const int32_t number = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    if (number != 0) {
      *id = number;
      // Emptying the field is what keeps a second call from giving out the same number.
      return SetData(tree, "BELSO_MERESAZON_SZUBJ", "", errText);
    }
    RdmTable certificates(ecknaplo, "MUSZER_TANUSITVANY");
    certificates.SetNextIdName("MUSZERES_MERES_NEXTID");
    *id = static_cast<int32_t>(certificates.GetNextId());
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return false;
  }
  return true;
}

// Neither the kind nor the flag affects the outcome: the number is that of GetPotloNaplo's
// journal, put into *result as one entry under its NAP_ID.
int QorTanusBase::AssignJournalNumber(std::string /*tafId*/, bool /*replacement*/,
                                      std::map<std::string, TextMap>* result, std::string* errText) {
  result->clear();
  try {
    RdmTable logs(ecknaplo, "NAPLO");
    TextMap log;
    if (const int status = GetPotloNaplo(&log)) {
      *errText = "A pótlónapló lekérése sikertelen!";
      return status;
    }
    const std::string id = log["NAP_ID"];
    TextMap& entry = (*result)[id];
    entry["NAP_ID"] = id;
    entry["NAPLOSZAM"] = log["NAP_SZAM"];
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  return 0;
}

int QorTanusBase::GetNextCertificateNumber(std::string* number, long* counter) {
  number->clear();
  *counter = 0;
  try {
    RdmTable partners(zovuzed, "PARTNER");
    partners.SetIndex("PAR_ID");
    partners.Select("", 5);
    // Exactly two rows are expected; any other count stops before a counter is touched.
    if (partners.Size() != 2) return kNotFound;
    while (partners.Fetch()) {
      if (!(partners["PAT_ID"] == std::string(kSiteType))) continue;
      long c = partners["PAR_TANSZAM"];
      RdmDateTimeFld now;
      now.SetUnixTime(WorkstationNow());
      const std::string year = now.Format("%Y", true);
      const long y = std::strtol(year.c_str(), nullptr, 10);
      // The counter holds the years since 2000 in its millions: in 2024 a stored 23000456 is moved
      // up to 24000000 and becomes 24000001, printed "2024/000001"; a stored 24000456 becomes
      // 24000457, printed "2024/000457".
      if (y > c / 1000000 + 2000) c = (y - 2000) * 1000000;
      ++c;
      partners["PAR_TANSZAM"] = c;
      if (!partners.Update(0)) return kNotFound;
      *counter = c;
      long sequence = c;
      while (sequence > 1000000) sequence -= 1000000;
      char text[32];
      std::snprintf(text, sizeof text, "%s/%06ld", year.c_str(), sequence);
      *number = text;
    }
  } catch (const QorExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

std::string QorTanusBase::GetCertificateKind(MuszTree& tree) {
  // Searched first so that a tree without this section is not given an empty one; once the section
  // exists, the subscripts below add what is missing and read "".
  const auto it = tree.find("TANUSITVANY_TIPUSA");
  if (it == tree.end()) return "";
  return it->second["AZONOSITO"]["ERTEK"];
}
