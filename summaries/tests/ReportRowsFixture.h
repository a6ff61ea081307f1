// What the summary and document report tests share: the seeded server with builders of the
// replacement, invoice link and stock rows the reports read (written directly, as replacement,
// invoicing and stock keep them), universal times and the message boxes shown.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "process/tests/ProcessTestDb.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"

namespace reporttest {

using processtest::Id;
using processtest::SetHostText;

// Seconds since 1970 of a universal time.
inline int32_t Utc(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = n;
  t.tm_sec = s;
  return static_cast<int32_t>(timegm(&t));
}

class ReportRows : public processtest::ProcessDb {
 protected:
  // A replacement of the kind (its POT_ID) made on the certificate.
  void AddReplacement(int kind, int certificate) {
    ecknaplo::Potlas_Tanus r{};
    SetHostText(r.POT_ID, Id(kind));
    SetHostText(r.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Potlas_Tanus, r);
  }
  void LinkInvoice(int invoice, int certificate) {
    ecknaplo::SZAMLAF_TAN r{};
    SetHostText(r.SZF_ID, Id(invoice));
    SetHostText(r.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLAF_TAN, r);
  }
  // One item of the article in the store under its number; with a certificate, used on it.
  void AddStockItem(int id, int article, int store, const char* number, int certificate = 0) {
    ECKRAKT::KESZLET_LEIRO r{};
    SetHostText(r.KEL_ID, Id(id));
    SetHostText(r.CIK_ID, Id(article));
    SetHostText(r.RAK_ID, Id(store));
    SetHostText(r.KEL_EGYAZON, number);
    r.KEL_MENNYI = 1;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, r);
    if (certificate) LinkStock(id, certificate);
  }
  // The stock item used on the certificate.
  void LinkStock(int stock, int certificate) {
    ECKRAKT::TANUS_KESZLEI l{};
    SetHostText(l.KEL_ID, Id(stock));
    SetHostText(l.TAN_ID, Id(certificate));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, l);
  }
  // The message boxes shown: "caption: text" each.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const TDriverRecord& r : driver.Boxes()) out.push_back(r.caption + ": " + r.text);
    return out;
  }
};

}  // namespace reporttest
