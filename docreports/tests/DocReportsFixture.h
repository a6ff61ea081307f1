// The report windows on the seeded databases with the host station's rows (among them the
// cash-desk history: closed log @9003, certificates @9011-@9013, invoices @9101-@9103), with
// builders of further certificates, invoices and stock rows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/SeedLoader.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

namespace doctest {

using processtest::Id;

template <size_t N>
void Put(char (&to)[N], const std::string& text) {
  std::snprintf(to, N, "%s", text.c_str());
}

// Seconds since 1970 of a UTC time.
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

class ReportDb : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    std::string why;
    ASSERT_EQ(schema::LoadSeeds(handle, schema::ReadSeeds(EC_STATION_SEED_DIR), schema::BuiltInDatabases(), &why), 0)
        << why;
  }
  void AddLog(int id, int state, const char* number) {
    ecknaplo::Naplo n{};
    Put(n.NAP_ID, Id(id));
    Put(n.NAT_ID, Id(1));
    Put(n.NAA_ID, Id(state));
    Put(n.NAP_SZAM, number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, n);
  }
  // A certificate of the log issued on day (yyyymmdd) by clerk with the overall result.
  void AddCertificate(int id, int log, int32_t day, const char* clerk, int result = 1, char firstReg = 0) {
    ecknaplo::Tanusitvany t{};
    Put(t.TAN_ID, Id(id));
    Put(t.NAP_ID, Id(log));
    Put(t.MIN_ID, Id(result));
    t.TAN_KIALLITAS = day;
    Put(t.TAN_UGYINTEZO, clerk);
    t.TAN_ELSOFORG = firstReg;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, t);
  }
  void AddReplacement(int certificate, int kind) {
    ecknaplo::Potlas_Tanus p{};
    Put(p.POT_ID, Id(kind));
    Put(p.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Potlas_Tanus, p);
  }
  // An invoice (state @2 in force) issued at kelt (UTC yyyymmddhhmmss) linked to the
  // certificate; cancels: the invoice it cancels.
  void AddInvoice(int id, int certificate, double kelt, const char* number, double net, int state = 2,
                  int payer = 1, int cancels = 0) {
    ecknaplo::SZAMLA_FEJ h{};
    Put(h.SZF_ID, Id(id));
    Put(h.SZA_ID, Id(state));
    h.SZF_KELT = kelt;
    Put(h.SZF_SZAMLASZAM, number);
    h.SZF_NETTO = net;
    if (cancels) Put(h.SZF_ID_STORIG, Id(cancels));
    if (payer) Put(h.UBFT_ID, Id(payer));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ, h);
    if (certificate) Link(id, certificate);
  }
  void Link(int invoice, int certificate) {
    ecknaplo::SZAMLAF_TAN l{};
    Put(l.SZF_ID, Id(invoice));
    Put(l.TAN_ID, Id(certificate));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLAF_TAN, l);
  }
  // An item of the invoice; stock: the stock item it sold (0: none) with its identifier.
  void AddItem(int id, int invoice, int stock = 0, const char* sheet = "") {
    ecknaplo::SZAMLA_TETEL i{};
    Put(i.SZE_ID, Id(id));
    Put(i.SZF_ID, Id(invoice));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_TETEL, i);
    if (!stock) return;
    ecknaplo::KESZLEI_SZAMLATET k{};
    Put(k.KEL_ID, Id(stock));
    Put(k.SZE_ID, Id(id));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_KESZLEI_SZAMLATET, k);
    AddStockItem(stock, 1, 5, sheet);
  }
  void AddStockItem(int id, int article, int store, const char* sheet) {
    ECKRAKT::KESZLET_LEIRO s{};
    Put(s.KEL_ID, Id(id));
    Put(s.CIK_ID, Id(article));
    Put(s.RAK_ID, Id(store));
    Put(s.KEL_EGYAZON, sheet);
    s.KEL_MENNYI = 1;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, s);
  }
  // A sheet of the article moved into store by movement item id, spoiled on the certificate.
  void AddSpoiled(int id, int article, int store, int certificate) {
    AddStockItem(id, article, store, "B26999");
    ECKRAKT::TANUS_KESZLEI t{};
    Put(t.KEL_ID, Id(id));
    Put(t.TAN_ID, Id(certificate));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, t);
    ECKRAKT::MOZGAS_TETEL m{};
    Put(m.MZT_ID, Id(id));
    Put(m.CIK_ID, Id(article));
    Put(m.RAK_ID, Id(store));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS_TETEL, m);
    ECKRAKT::MOZGTET_KESZLEI l{};
    Put(l.MTKL_ID, Id(id));
    Put(l.MZT_ID, Id(id));
    Put(l.KEL_ID, Id(id));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGTET_KESZLEI, l);
  }
  // The message boxes shown so far: "caption: text" each.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const TDriverRecord& r : driver.Boxes()) out.push_back(r.caption + ": " + r.text);
    return out;
  }
  // Deletes the partner row of the kind (@1 site, @2 station).
  void DeletePartner(int kind) {
    zovuzed::Partner p{};
    Put(p.PAT_ID, Id(kind));
    ASSERT_EQ(shared->Db->FindRec(zovuzed::kDbNumber, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID), 0);
    ASSERT_EQ(shared->Db->DelRec(zovuzed::kDbNumber, &p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
  }
};

}  // namespace doctest
