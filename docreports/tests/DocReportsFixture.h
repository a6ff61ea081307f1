// The report windows on the seeded databases with the host station's rows (among them the
// cash-desk history: closed log @9003, certificates @9011-@9013, invoices @9101-@9103), with
// builders of further certificates, invoices and stock rows.
#pragma once

#include <string>
#include <vector>

#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "summaries/tests/ReportRowsFixture.h"

namespace doctest {

using reporttest::Id;
using reporttest::SetHostText;
using reporttest::Utc;

class ReportDb : public reporttest::ReportRows {
 protected:
  void SetUp() override {
    ReportRows::SetUp();
    std::string why;
    ASSERT_EQ(schema::LoadSeeds(handle, schema::ReadSeeds(EC_STATION_SEED_DIR), schema::BuiltInDatabases(), &why), 0)
        << why;
  }
  void AddLog(int id, int state, const char* number) {
    ecknaplo::Naplo n{};
    SetHostText(n.NAP_ID, Id(id));
    SetHostText(n.NAT_ID, Id(1));
    SetHostText(n.NAA_ID, Id(state));
    SetHostText(n.NAP_SZAM, number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, n);
  }
  // A certificate of the log issued on day (yyyymmdd) by clerk with the overall result.
  void AddCertificate(int id, int log, int32_t day, const char* clerk, int result = 1, char firstReg = 0) {
    ecknaplo::Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(id));
    SetHostText(t.NAP_ID, Id(log));
    SetHostText(t.MIN_ID, Id(result));
    t.TAN_KIALLITAS = day;
    SetHostText(t.TAN_UGYINTEZO, clerk);
    t.TAN_ELSOFORG = firstReg;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, t);
  }
  // An invoice (state @2 in force) issued at kelt (UTC yyyymmddhhmmss) linked to the
  // certificate; cancels: the invoice it cancels.
  void AddInvoice(int id, int certificate, double kelt, const char* number, double net, int state = 2,
                  int payer = 1, int cancels = 0) {
    ecknaplo::SZAMLA_FEJ h{};
    SetHostText(h.SZF_ID, Id(id));
    SetHostText(h.SZA_ID, Id(state));
    h.SZF_KELT = kelt;
    SetHostText(h.SZF_SZAMLASZAM, number);
    h.SZF_NETTO = net;
    if (cancels) SetHostText(h.SZF_ID_STORIG, Id(cancels));
    if (payer) SetHostText(h.UBFT_ID, Id(payer));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ, h);
    if (certificate) LinkInvoice(id, certificate);
  }
  // An item of the invoice; stock: the stock item it sold (0: none) with its identifier.
  void AddItem(int id, int invoice, int stock = 0, const char* sheet = "") {
    ecknaplo::SZAMLA_TETEL i{};
    SetHostText(i.SZE_ID, Id(id));
    SetHostText(i.SZF_ID, Id(invoice));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_TETEL, i);
    if (!stock) return;
    ecknaplo::KESZLEI_SZAMLATET k{};
    SetHostText(k.KEL_ID, Id(stock));
    SetHostText(k.SZE_ID, Id(id));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_KESZLEI_SZAMLATET, k);
    AddStockItem(stock, 1, 5, sheet);
  }
  // A sheet of the article moved into store by movement item id, spoiled on the certificate.
  void AddSpoiled(int id, int article, int store, int certificate) {
    AddStockItem(id, article, store, "B26999", certificate);
    AddMove(id, article, store, id);
  }
  // Movement item id of the stock item into store, with its link of the same id.
  void AddMove(int id, int article, int store, int stock) {
    ECKRAKT::MOZGAS_TETEL m{};
    SetHostText(m.MZT_ID, Id(id));
    SetHostText(m.CIK_ID, Id(article));
    SetHostText(m.RAK_ID, Id(store));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS_TETEL, m);
    ECKRAKT::MOZGTET_KESZLEI l{};
    SetHostText(l.MTKL_ID, Id(id));
    SetHostText(l.MZT_ID, Id(id));
    SetHostText(l.KEL_ID, Id(stock));
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGTET_KESZLEI, l);
  }
  // Deletes the partner row of the kind (@1 site, @2 station).
  void DeletePartner(int kind) {
    zovuzed::Partner p{};
    SetHostText(p.PAT_ID, Id(kind));
    ASSERT_EQ(shared->Db->FindRec(zovuzed::kDbNumber, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID), 0);
    ASSERT_EQ(shared->Db->DelRec(zovuzed::kDbNumber, &p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
  }
};

}  // namespace doctest
