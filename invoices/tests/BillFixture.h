// The demo station with one certificate (1001 of the petrol log) whose sheet and sticker
// were issued into store 5 and linked to it, ready to be invoiced.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "core/tests/CoreTestDb.h"
#include "dbclient/dbHandler.h"
#include "invoices/Dm_bill.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "stock/RaktarDataModule.h"
#include "testsupport/NoWaitInTransaction.h"
#include "testsupport/TestText.h"

namespace billtest {

using ec::HostText;
using ec::SetHostText;
using ectest::Id;

constexpr int kLog = ecknaplo::kDbNumber;
constexpr int kStock = ECKRAKT::kDbNumber;
constexpr int kBase = zovuzed::kDbNumber;
constexpr int32_t kJan15Noon = 1768474800;  // 2026-01-15 11:00:00 UTC, 12:00 in Budapest

// Every row of a record type, in insertion order.
template <class T>
std::vector<T> AllRows(DbHandler& db, int number, int recType) {
  std::vector<T> rows;
  db.GetAllRec(number, rows, recType);
  return rows;
}

class BillTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    // Fixed before the first stock movement, so that the times the tests expect, such as
    // 20260115110000, do not depend on the day they run.
    qordb::SetClock(kJan15Noon);
    raktar = std::make_unique<TdmRaktar>(nullptr);
    FillCertificate(1001);
    // The sheet goes first: the tests expect the invoice's stock rows in this order, sheet and
    // then sticker.
    sheetKel = Issue(1001, Item(1, "B2600001"));
    stickerKel = Issue(1001, Item(3, "0"));
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, before the base fixture takes the station down.
    raktar.reset();
    SeededShared::TearDown();
  }
  DbHandler& Db() { return *shared->Db; }

  // One piece of an article. The store is where the piece is taken from: a cancelling test names
  // store 5 to move the sheet on to store 7.
  static StoreItem Item(int article, const char* serial, const char* store = "") {
    StoreItem i;
    i.CIK_ID = Id(article);
    i.RAK_ID = store;
    i.EGYEDIAZON = serial;
    i.MENNYISEG = 1;
    return i;
  }
  // Moves the item into the store and links its new descriptor to the certificate.
  std::string Issue(int tan, StoreItem item, const char* store = "00000000000000000000005") {
    // GiveOut writes the new descriptor's id back into the vector, and that id is what gets linked
    // and returned. The item came by value, so the caller's copy keeps its old id.
    std::vector<StoreItem> items{item};
    EXPECT_TRUE(raktar->GiveOut(store, &items)) << raktar->LastError;
    Link(items[0].KEL_ID, tan);
    return items[0].KEL_ID;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  void Link(const std::string& kelId, int tan) {
    ECKRAKT::TANUS_KESZLEI link{};
    SetHostText(link.KEL_ID, kelId);
    SetHostText(link.TAN_ID, Id(tan));
    ASSERT_EQ(Db().NewRec(kStock, &link, ECKRAKT::REC_TANUS_KESZLEI), 0);
  }
  // Reads by key: the id is put into an otherwise zeroed record and FindRec fills in the rest. The
  // other lookups here work the same way.
  ecknaplo::Tanusitvany Certificate(int tan) {
    ecknaplo::Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(tan));
    EXPECT_EQ(Db().FindRec(kLog, t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
    return t;
  }
  // Writes the whole record back, so it has to start from Certificate; a record built from nothing
  // would blank the other fields.
  void SaveCertificate(ecknaplo::Tanusitvany& t) {
    ASSERT_EQ(Db().ModRec(kLog, &t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
  }
  // The issued certificate's customer, vehicle and clerk.
  void FillCertificate(int tan) {
    // Plate and chassis number are the pair that the payer type test gives its vehicle row; the
    // issue date is the day the clock stands at.
    ecknaplo::Tanusitvany t = Certificate(tan);
    SetHostText(t.TAN_RENDSZAM, "ABC-123");
    SetHostText(t.TAN_ALVAZSZAM, "WVWZZZ1JZXW000001");
    SetHostText(t.TAN_UF_NEV, "Nagy Péter");
    SetHostText(t.TAN_UF_IRSZAM, "1111");
    SetHostText(t.TAN_UF_TELEPUL, "Budapest");
    SetHostText(t.TAN_UF_KUZTERHSZ, "Fő utca 1.");
    SetHostText(t.TAN_UGYINTEZO, "U0201");
    SetHostText(t.TAN_UGYINTEZONEV, "Szabó Péter");
    t.TAN_KILOMETER = 123456;
    t.TAN_KIALLITAS = 20260115;
    SaveCertificate(t);
  }

  template <class T>
  std::vector<T> All(int db, int recType) {
    return AllRows<T>(Db(), db, recType);
  }
  std::vector<ecknaplo::SZAMLA_FEJ> Headers() { return All<ecknaplo::SZAMLA_FEJ>(kLog, ecknaplo::REC_SZAMLA_FEJ); }
  std::vector<ecknaplo::SZAMLA_TETEL> Items() { return All<ecknaplo::SZAMLA_TETEL>(kLog, ecknaplo::REC_SZAMLA_TETEL); }
  std::vector<ecknaplo::KESZLEI_SZAMLATET> StockRows() {
    return All<ecknaplo::KESZLEI_SZAMLATET>(kLog, ecknaplo::REC_KESZLEI_SZAMLATET);
  }
  std::vector<ecknaplo::SZAMLAF_TAN> CertLinks() { return All<ecknaplo::SZAMLAF_TAN>(kLog, ecknaplo::REC_SZAMLAF_TAN); }
  zovuzed::Partner Site() {
    zovuzed::Partner p{};
    // Looked up by kind, not by its own key, so the site is still found after a test has replaced
    // its PAR_ID.
    SetHostText(p.PAT_ID, Id(1));
    EXPECT_EQ(Db().FindRec(kBase, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID), 0);
    return p;
  }
  int32_t Counter() { return Site().PAR_SZAMLASZAM; }
  // The stored value packs the next sequence and the year: 226 means that number 2 of 2026 comes
  // next.
  void SetCounter(int32_t v) {
    zovuzed::Partner p = Site();
    p.PAR_SZAMLASZAM = v;
    ASSERT_EQ(Db().ModRec(kBase, &p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
  }
  // Creates the id counters of the invoice rows, so that a fault on NewRec or ModRec hits
  // the invoice's own writes and not the first use of a counter.
  void PrepareCounters() {
    AnsiString id;
    for (const char* counter : {"SZAMLA_FEJ", "SZAMLA_TETEL"}) ASSERT_EQ(shared->TryGetNextId(kLog, counter, &id), 0);
  }
  // Everything invoicing writes.
  struct Written {
    // Row counts and the counter, compared as a whole. A changed field inside a row does not show
    // here, so a test that cares about it, such as an invoice's state, must check it separately.
    size_t headers, items, stockRows, certLinks;
    int32_t counter;
    bool operator==(const Written&) const = default;
  };
  Written Snapshot() { return {Headers().size(), Items().size(), StockRows().size(), CertLinks().size(), Counter()}; }

  // Declared before the scope, which holds on to it and is destroyed first.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  // The lambda reads the handle when it is called; the fixture's members are constructed before
  // SetUp runs.
  ectest::NoWaitInTransaction noWaitInTransaction{[this] { return handle; }};
  std::unique_ptr<TdmRaktar> raktar;
  std::string sheetKel, stickerKel;
};

}  // namespace billtest
