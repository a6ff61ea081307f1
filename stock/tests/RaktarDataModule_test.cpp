#include "stock/RaktarDataModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/HostRecords.h"
#include "core/tests/CoreTestDb.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "schema/ecknaplo.h"
#include "testsupport/TestText.h"

namespace {

using namespace ECKRAKT;
using ec::HostText;
using ec::SetHostText;
using ectest::Id;

// The demo station's stock: sheets B2600001.. (descriptors 101-105, certificates 1001-1005
// of log 101) and D2600001.. in store 4, sticker batches of 50 (descriptors 111, 112).
class RaktarTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    qordb::SetClock(1768474800);  // 2026-01-15 12:00:00 CET
    dm = std::make_unique<TdmRaktar>(nullptr);
  }
  void TearDown() override {
    dm.reset();
    SeededShared::TearDown();
  }
  DbHandler& Db() { return *shared->Db; }

  template <class T>
  std::vector<T> All(int recType, int db = kDbNumber) {
    std::vector<T> rows;
    Db().GetAllRec(db, rows, recType);
    return rows;
  }
  // The quantity of the article in the store; -1 without a row.
  double Stock(int article, int store) {
    double q = 0;
    return dm->GetStock(Id(store), Id(article), &q) == 0 ? q : -1;
  }
  Keszlet_Leiro Descriptor(const std::string& kelId) {
    Keszlet_Leiro row{};
    SetHostText(row.KEL_ID, kelId);
    EXPECT_EQ(Db().FindRec(kDbNumber, row, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_KEL_ID), 0) << kelId;
    return row;
  }
  double DescriptorQuantity(int n) { return Descriptor(Id(n)).KEL_MENNYI; }
  // Issues taken pieces of serial (article 3, store 4) into the spoiled store, expecting ok
  // and, on failure, the shortage's text; the issue's link quantities in order.
  std::vector<double> IssueSerial(const char* serial, int taken, bool ok) {
    const size_t before = All<Mozgtet_Keszlei>(REC_MOZGTET_KESZLEI).size();
    std::vector<StoreItem> items{Item(3, serial, taken)};
    EXPECT_EQ(dm->GiveOut(raktar::kSpoiledStore, &items), ok) << serial << " " << dm->LastError;
    if (!ok) {
      EXPECT_EQ(dm->LastError, "Nincs tétel elég készleten.") << serial;
    }
    std::vector<double> links;
    const auto all = All<Mozgtet_Keszlei>(REC_MOZGTET_KESZLEI);
    for (size_t i = before; i < all.size(); ++i)
      if (all[i].MTKL_MENNYI < 0) links.push_back(all[i].MTKL_MENNYI);
    return links;
  }
  int32_t NextDocument(const char* type) {
    Mozg_Tip t{};
    SetHostText(t.MTI_ID, type);
    EXPECT_EQ(Db().FindRec(kDbNumber, t, REC_MOZG_TIP, KEY_MOZG_TIP_MTI_ID), 0);
    return t.MTI_NEXTBIZ;
  }
  void SetNextDocument(const char* type, int32_t value) {
    Mozg_Tip t{};
    SetHostText(t.MTI_ID, type);
    ASSERT_EQ(Db().FindRec(kDbNumber, t, REC_MOZG_TIP, KEY_MOZG_TIP_MTI_ID), 0);
    t.MTI_NEXTBIZ = value;
    ASSERT_EQ(Db().ModRec(kDbNumber, &t, REC_MOZG_TIP, KEY_MOZG_TIP_MTI_ID), 0);
  }
  void AddDescriptor(int n, int article, int store, const char* serial, double quantity) {
    Keszlet_Leiro row{};
    SetHostText(row.KEL_ID, Id(n));
    SetHostText(row.CIK_ID, Id(article));
    SetHostText(row.RAK_ID, Id(store));
    SetHostText(row.KEL_EGYAZON, serial);
    row.KEL_MENNYI = quantity;
    Insert(kDbNumber, REC_KESZLET_LEIRO, row);
  }
  void Link(const std::string& kelId, int tan) {
    Tanus_Keszlei link{};
    SetHostText(link.KEL_ID, kelId);
    SetHostText(link.TAN_ID, Id(tan));
    Insert(kDbNumber, REC_TANUS_KESZLEI, link);
  }
  static StoreItem Item(int article, const char* serial, int quantity, const char* store = "") {
    StoreItem i;
    i.CIK_ID = Id(article);
    i.RAK_ID = store;
    i.EGYEDIAZON = serial;
    i.MENNYISEG = quantity;
    return i;
  }
  // Everything the ledger holds, to show that a failed issue left nothing behind.
  struct Ledger {
    size_t documents, lines, links, descriptors, stocks;
    int32_t issueNo, receiptNo;
    std::vector<double> quantities;
    bool operator==(const Ledger&) const = default;
  };
  Ledger Snapshot() {
    Ledger l{All<Mozgas>(REC_MOZGAS).size(),
             All<Mozgas_Tetel>(REC_MOZGAS_TETEL).size(),
             All<Mozgtet_Keszlei>(REC_MOZGTET_KESZLEI).size(),
             All<Keszlet_Leiro>(REC_KESZLET_LEIRO).size(),
             All<Keszlet>(REC_KESZLET).size(),
             NextDocument(raktar::kIssueType),
             NextDocument(raktar::kReceiptType),
             {}};
    for (const Keszlet& k : All<Keszlet>(REC_KESZLET)) l.quantities.push_back(k.KESZ_MENNYISEG);
    for (const Keszlet_Leiro& d : All<Keszlet_Leiro>(REC_KESZLET_LEIRO)) l.quantities.push_back(d.KEL_MENNYI);
    return l;
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  std::unique_ptr<TdmRaktar> dm;
};

TEST_F(RaktarTest, AnEmptyListWritesBothHeadersAndAdvancesBothCounters) {
  SetNextDocument(raktar::kIssueType, 57);
  SetNextDocument(raktar::kReceiptType, 57);
  std::vector<StoreItem> none;
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &none));
  EXPECT_EQ(dm->LastError, "");
  EXPECT_EQ(NextDocument(raktar::kIssueType), 58);
  EXPECT_EQ(NextDocument(raktar::kReceiptType), 58);
  const auto docs = All<Mozgas>(REC_MOZGAS);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(HostText(docs[0].MTI_ID), raktar::kIssueType);
  EXPECT_EQ(HostText(docs[1].MTI_ID), raktar::kReceiptType);
  for (const Mozgas& d : docs) {
    EXPECT_EQ(d.MOZ_BIZONYLAT, 57);
    EXPECT_EQ(d.MOZ_KELT, 20260115);
    EXPECT_EQ(d.MOZ_LETREHOZAS, 1768474800);  // the server's moment
    EXPECT_EQ(d.MOZ_MEGJEGYZES[0], '\0');
    EXPECT_EQ(HostText(d.MOZ_ID).substr(0, 6), "ZZZMNK");
  }
  EXPECT_TRUE(All<Mozgas_Tetel>(REC_MOZGAS_TETEL).empty());
}

TEST_F(RaktarTest, MovesASheetWithItsLinesDescriptorsLinksAndQuantities) {
  std::vector<StoreItem> items{Item(1, "B2600001", 1)};
  items[0].AR = 12.5;
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &items)) << dm->LastError;

  EXPECT_EQ(DescriptorQuantity(101), 0);
  EXPECT_EQ(Stock(1, 4), 4);
  EXPECT_EQ(Stock(1, 5), 1);
  ASSERT_FALSE(items[0].KEL_ID.empty());
  const Keszlet_Leiro created = Descriptor(items[0].KEL_ID);
  EXPECT_EQ(HostText(created.RAK_ID), raktar::kUsedStore);
  EXPECT_EQ(HostText(created.CIK_ID), Id(1));
  EXPECT_EQ(HostText(created.KEL_EGYAZON), "B2600001");
  EXPECT_EQ(created.KEL_MENNYI, 1);

  const auto docs = All<Mozgas>(REC_MOZGAS);
  const auto lines = All<Mozgas_Tetel>(REC_MOZGAS_TETEL);
  ASSERT_EQ(docs.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(HostText(lines[0].MOZ_ID), HostText(docs[0].MOZ_ID));  // issue line, source store
  EXPECT_EQ(HostText(lines[0].RAK_ID), raktar::kIssuableStore);
  EXPECT_EQ(HostText(lines[1].MOZ_ID), HostText(docs[1].MOZ_ID));  // receipt line, target store
  EXPECT_EQ(HostText(lines[1].RAK_ID), raktar::kUsedStore);
  for (const auto& l : lines) {
    EXPECT_EQ(l.MZT_MENNYI, 1);
    EXPECT_EQ(l.MZT_AR, 12.5);
  }
  const auto links = All<Mozgtet_Keszlei>(REC_MOZGTET_KESZLEI);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(HostText(links[0].MZT_ID), HostText(lines[1].MZT_ID));
  EXPECT_EQ(HostText(links[0].KEL_ID), items[0].KEL_ID);
  EXPECT_EQ(links[0].MTKL_MENNYI, 1);
  EXPECT_EQ(HostText(links[1].MZT_ID), HostText(lines[0].MZT_ID));
  EXPECT_EQ(HostText(links[1].KEL_ID), Id(101));
  EXPECT_EQ(links[1].MTKL_MENNYI, -1);

  // A second receipt into store 5 adds to the row the first created.
  std::vector<StoreItem> more{Item(1, "B2600002", 1)};
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &more));
  EXPECT_EQ(Stock(1, 5), 2);
  for (const Keszlet& k : All<Keszlet>(REC_KESZLET)) EXPECT_EQ(k.KESZ_ATLAGAR, 0);
}

TEST_F(RaktarTest, QuantityAgainstTheStockRow) {
  struct Case {
    int quantity;
    bool ok;
    const char* error;
    double left;
  };
  // One more than the stock first (nothing moves), then all of it.
  const Case cases[] = {{51, false, "Nincs készleten.", 50}, {50, true, "", 0}};
  for (const Case& c : cases) {
    std::vector<StoreItem> items{Item(3, "0", c.quantity)};
    EXPECT_EQ(dm->GiveOut(raktar::kSettledStore, &items), c.ok) << c.quantity;
    EXPECT_EQ(dm->LastError, c.error) << c.quantity;
    EXPECT_EQ(Stock(3, 4), c.left) << c.quantity;
    EXPECT_EQ(Stock(3, 8), c.ok ? c.quantity : -1) << c.quantity;
  }
}

TEST_F(RaktarTest, FailuresLeaveNothingOfTheCall) {
  struct Case {
    const char* what;
    std::vector<StoreItem> items;
    const char* error;
  };
  const Case cases[] = {
      // The stock row shows 5 sheets, the serial's descriptor holds 1.
      {"short descriptors", {Item(1, "B2600001", 2)}, "Nincs tétel elég készleten."},
      {"no descriptor of the serial", {Item(1, "B9999999", 1)}, "Hiba kód : (10002)"},
      {"no stock row in the source store", {Item(1, "B2600001", 1, "00000000000000000000007")}, "Nincs készleten."},
      {"a serial wider than its field", {Item(1, std::string(81, 'B').c_str(), 1)}, "Hiba kód : (10002)"},
      // The first item moves, the second fails: the first is rolled back too.
      {"second item fails", {Item(1, "B2600001", 1), Item(1, "B9999999", 1)}, "Hiba kód : (10002)"},
  };
  for (const Case& c : cases) {
    const Ledger before = Snapshot();
    std::vector<StoreItem> items = c.items;
    EXPECT_FALSE(dm->GiveOut(raktar::kUsedStore, &items)) << c.what;
    EXPECT_EQ(dm->LastError, c.error) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
    EXPECT_EQ(Db().GetDepth(), 0) << c.what;
  }
}

TEST_F(RaktarTest, EmptyStoreAndSerialMeanStoreFourAndSerialZero) {
  std::vector<StoreItem> items{Item(4, "", 3)};
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &items)) << dm->LastError;
  EXPECT_EQ(items[0].EGYEDIAZON, "0");
  EXPECT_EQ(items[0].RAK_ID, "");
  EXPECT_EQ(DescriptorQuantity(112), 47);
  EXPECT_EQ(Stock(4, 4), 47);
  EXPECT_EQ(HostText(Descriptor(items[0].KEL_ID).KEL_EGYAZON), "0");
}

TEST_F(RaktarTest, ASerialHeldByTwoDescriptorsIsTakenInListOrder) {
  AddDescriptor(201, 3, 4, "P7", 1);
  AddDescriptor(202, 3, 4, "P7", 2);
  std::vector<StoreItem> items{Item(3, "P7", 2)};
  ASSERT_TRUE(dm->GiveOut(raktar::kSpoiledStore, &items)) << dm->LastError;
  EXPECT_EQ(DescriptorQuantity(201), 0);
  EXPECT_EQ(DescriptorQuantity(202), 1);
  std::vector<double> taken;
  for (const auto& l : All<Mozgtet_Keszlei>(REC_MOZGTET_KESZLEI))
    if (l.MTKL_MENNYI < 0) taken.push_back(l.MTKL_MENNYI);
  EXPECT_EQ(taken, (std::vector<double>{-1, -1}));
}

// The descriptors of a serial that still hold some are taken in list order, however many
// used-up ones lie before, between and after them; the others are left as they were.
TEST_F(RaktarTest, UsedUpDescriptorsOfASerialAreSkippedAndTheRestTakenInListOrder) {
  struct Case {
    const char* serial;
    std::vector<double> quantities;  // descriptors in list (insertion) order
    int taken;
    bool ok;
    std::vector<double> left;
    std::vector<double> links;  // the issue's link quantities, in order
  };
  const Case cases[] = {
      {"Q1", {0, 0, 0, 5, 0}, 2, true, {0, 0, 0, 3, 0}, {-2}},
      {"Q2", {0, 3, 0, 2}, 4, true, {0, 0, 0, 1}, {-3, -1}},
      {"Q3", {2, 0, 0}, 2, true, {0, 0, 0}, {-2}},
      {"Q4", {0, 0}, 1, false, {0, 0}, {}},
      {"Q5", {0, 1}, 2, false, {0, 1}, {}},
  };
  int n = 300;
  for (const Case& c : cases) {
    const int first = n;
    for (double q : c.quantities) AddDescriptor(n++, 3, 4, c.serial, q);
    const std::vector<double> links = IssueSerial(c.serial, c.taken, c.ok);
    std::vector<double> left;
    for (int d = first; d < n; ++d) left.push_back(DescriptorQuantity(d));
    EXPECT_EQ(left, c.left) << c.serial;
    EXPECT_EQ(links, c.links) << c.serial;
  }
}

// Holders of a serial are taken in the order they were written, not in the order of their
// quantities or ids (the ids here fall as the rows are written), however long the used-up
// runs before, between and after them, and among rows of the neighbouring serials, of the
// same serial in another store and of another article, which are left as they were.
TEST_F(RaktarTest, HoldersAmongLongUsedUpRunsAreTakenInTheOrderWritten) {
  struct Case {
    const char* serial;
    std::vector<double> quantities;  // in the order written; -1 in a run stands for 0 x 40
    int taken;
    bool ok;
    std::vector<double> holdersLeft;  // the rows written nonzero, in order
    std::vector<double> links;        // the issue's link quantities, in order
  };
  const Case cases[] = {
      {"R1", {-1, 7, -1, 3, -1, 5, -1}, 9, true, {0, 1, 5}, {-7, -2}},
      {"R2", {-1, 7, -1, 3, -1, 5, -1}, 15, true, {0, 0, 0}, {-7, -3, -5}},
      {"R3", {-1, 7, -1, 3, -1, 5, -1}, 16, false, {7, 3, 5}, {}},
      {"R4", {5, -1, -1, 2}, 1, true, {4, 2}, {-1}},
      {"R5", {-1, -1, 4, 6}, 5, true, {0, 5}, {-4, -1}},
      {"R6", {-1, -2, 3, -1, 1}, 4, true, {-2, 0, 0}, {-3, -1}},
      {"R7", {-1, 2, 9, -1, -1, 1}, 3, true, {0, 8, 1}, {-2, -1}},
  };
  int n = 9000;
  for (const Case& c : cases) {
    struct Row {
      int n;
      double quantity;
    };
    std::vector<Row> usedUp, holders, others;
    const std::string serial = c.serial;
    const auto add = [&](int article, int store, const std::string& s, double q, std::vector<Row>& into) {
      AddDescriptor(n, article, store, s.c_str(), q);
      into.push_back({n--, q});
    };
    for (double q : c.quantities) {
      const bool run = q == -1;
      for (int i = 0; i < (run ? 40 : 1); ++i) add(3, 4, serial, run ? 0 : q, run ? usedUp : holders);
      add(3, 4, serial + "0", 1, others);          // the next serial
      add(3, 4, serial.substr(0, 1) + "\xff", 1, others);  // a serial after every one of the case
      add(3, 5, serial, 1, others);                // the serial in another store
      add(4, 4, serial, 1, others);                // another article
    }
    const std::vector<double> links = IssueSerial(c.serial, c.taken, c.ok);
    std::vector<double> left;
    for (const Row& r : holders) left.push_back(DescriptorQuantity(r.n));
    EXPECT_EQ(left, c.holdersLeft) << c.serial;
    for (const auto* rows : {&usedUp, &others})
      for (const Row& r : *rows) EXPECT_EQ(DescriptorQuantity(r.n), r.quantity) << c.serial << " " << r.n;
    EXPECT_EQ(links, c.links) << c.serial;
  }
}

// An issue reads the lots it takes, in list order: however many more lots the serial holds,
// it reads as much as with only those; behind a long used-up history it reads the few lots
// held, not the history.
TEST_F(RaktarTest, AnIssueReadsTheLotsItTakesNotTheOthersNorTheUsedUpHistory) {
  struct Case {
    const char* serial;
    int usedUp, held, taken;  // rows at 0 written first, then lots of 50
  };
  const Case cases[] = {
      {"L1", 0, 2, 60},    {"L2", 0, 400, 60},   // two lots taken of two, of four hundred
      {"L3", 0, 1, 1},     {"L4", 0, 400, 1},    // one sticker
      {"L5", 400, 2, 60},  {"L6", 400, 3, 1},    // behind a long history
  };
  int n = 20000;
  std::map<std::string, uint64_t> reads;
  for (const Case& c : cases) {
    Keszlet total{};  // the store's total covers every case
    SetHostText(total.CIK_ID, Id(3));
    SetHostText(total.RAK_ID, Id(4));
    ASSERT_EQ(Db().FindRec(kDbNumber, total, REC_KESZLET, KEY_KESZLET_CIK_RAK), 0);
    total.KESZ_MENNYISEG = 1000;
    ASSERT_EQ(Db().ModRec(kDbNumber, &total, REC_KESZLET, 1), 0);
    for (int i = 0; i < c.usedUp; ++i) AddDescriptor(n++, 3, 4, c.serial, 0);
    for (int i = 0; i < c.held; ++i) AddDescriptor(n++, 3, 4, c.serial, 50);
    const uint64_t before = qordb::RecordsHandedOut(kDbNumber, REC_KESZLET_LEIRO);
    const std::vector<double> links = IssueSerial(c.serial, c.taken, true);
    reads[c.serial] = qordb::RecordsHandedOut(kDbNumber, REC_KESZLET_LEIRO) - before;
    EXPECT_EQ(links.size(), static_cast<size_t>((c.taken + 49) / 50)) << c.serial;
  }
  EXPECT_EQ(reads["L2"], reads["L1"]);
  EXPECT_EQ(reads["L4"], reads["L3"]);
  EXPECT_LT(reads["L5"], 400u / 4);
  EXPECT_LT(reads["L6"], 400u / 4);
}

// A status met while walking to the holders fails the issue with its code, whichever call of
// the walks meets it, and leaves nothing of it.
TEST_F(RaktarTest, AStatusWhileWalkingToTheHoldersFailsTheIssue) {
  int n = 9900;
  for (double q : {0, 0, 0, 0, 0, 1, 0, 0, 1})
    for (int i = 0; i < (q == 0 ? 10 : 1); ++i) AddDescriptor(n--, 3, 4, "W1", q);
  for (const char* entry : {"NextRec", "LastRec", "FindRecPrev", "GetRecOrder"}) {
    const Ledger before = Snapshot();
    qordb::SetFault(entry, 10019, 1);
    std::vector<StoreItem> items{Item(3, "W1", 1)};
    EXPECT_FALSE(dm->GiveOut(raktar::kSpoiledStore, &items)) << entry;
    EXPECT_EQ(dm->LastError, "Hiba kód : (10019)") << entry;
    qordb::ClearFaults();
    EXPECT_EQ(Snapshot(), before) << entry;
    EXPECT_EQ(Db().GetDepth(), 0) << entry;
  }
  std::vector<StoreItem> items{Item(3, "W1", 1)};
  EXPECT_TRUE(dm->GiveOut(raktar::kSpoiledStore, &items)) << dm->LastError;
}

TEST_F(RaktarTest, InsideACallersTransactionAFailureTurnsTheCommitIntoARollback) {
  const Ledger before = Snapshot();
  ASSERT_EQ(Db().BeginTransaction("Tanúsitvany mentése"), 0);
  std::vector<StoreItem> good{Item(1, "B2600001", 1)};
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &good));
  std::vector<StoreItem> bad{Item(1, "B2600001", 1)};
  EXPECT_FALSE(dm->GiveOut(raktar::kUsedStore, &bad));
  EXPECT_EQ(Db().GetDepth(), 1);
  EXPECT_EQ(Db().EndTransaction(1), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RaktarTest, ADatabaseExceptionEndsTheLevelAndPassesToTheCaller) {
  const Ledger before = Snapshot();
  ASSERT_EQ(Db().BeginTransaction("Tanúsitvany mentése"), 0);
  qordb::SetFault("NewRec", 10010, 1);  // an error status: the handler throws
  std::vector<StoreItem> items{Item(1, "B2600001", 1)};
  EXPECT_THROW(dm->GiveOut(raktar::kUsedStore, &items), QorExceptBase);
  // Only the caller's own level is left, so the caller's roll-back is the outermost end.
  EXPECT_EQ(Db().GetDepth(), 1);
  Db().EndTransaction(0);
  EXPECT_EQ(Db().GetDepth(), 0);
  qordb::ClearFaults();
  Db().UnlockRecord(kDbNumber, REC_KESZLET, 1);  // leaves the handler's error state
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RaktarTest, AStatusFromTheServerFailsWithItsCode) {
  const Ledger before = Snapshot();
  qordb::SetFault("NewRec", 10019, 1);  // not an error status: returned, not thrown
  std::vector<StoreItem> items{Item(1, "B2600001", 1)};
  EXPECT_FALSE(dm->GiveOut(raktar::kUsedStore, &items));
  EXPECT_EQ(dm->LastError, "Hiba kód : (10019)");
  EXPECT_EQ(Snapshot(), before);
}

// --- queries ---

TEST_F(RaktarTest, FindCertItemFollowsTheSheetIntoItsNewStore) {
  Link(Id(111), 1001);  // a sticker linked to the same certificate never qualifies
  Keszlet_Leiro row{};
  std::string any, four = raktar::kIssuableStore, five = raktar::kUsedStore;
  ASSERT_EQ(dm->FindCertItem(Id(1001), &row, &any), 0);
  EXPECT_EQ(HostText(row.KEL_ID), Id(101));

  std::vector<StoreItem> items{Item(1, "B2600001", 1)};
  ASSERT_TRUE(dm->GiveOut(raktar::kUsedStore, &items));
  Link(items[0].KEL_ID, 1001);
  EXPECT_EQ(dm->FindCertItem(Id(1001), &row, &four), 10002);
  for (std::string* filter : {&five, &any}) {
    ASSERT_EQ(dm->FindCertItem(Id(1001), &row, filter), 0);
    EXPECT_EQ(HostText(row.KEL_ID), items[0].KEL_ID);
  }
  EXPECT_EQ(dm->FindCertItem(Id(9999), &row, &any), 10002);

  // The log's still-issuable sheets: B2600002..5, in certificate order.
  std::string log = Id(101);
  std::vector<StoreItem> out;
  ASSERT_EQ(dm->GetLogItems(&log, &out, &four), 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].EGYEDIAZON, "B2600002");
  EXPECT_EQ(out[0].TAN_ID, Id(1002));
  EXPECT_EQ(out[0].RAK_ID, raktar::kIssuableStore);
  EXPECT_EQ(out[0].MENNYISEG, 1);
  EXPECT_EQ(out[0].KEL_ID, "");
  EXPECT_EQ(out[3].EGYEDIAZON, "B2600005");
}

TEST_F(RaktarTest, LogItemsOfALogWithoutCertificatesAndOfAState) {
  std::string none = Id(999), any;
  std::vector<StoreItem> out{Item(1, "X", 1)};
  EXPECT_EQ(dm->GetLogItems(&none, &out, &any), 0);
  EXPECT_EQ(out.size(), 1u);

  std::string open = Id(1);
  ASSERT_EQ(dm->GetLogItemsByState(&open, &out, &any), 0);
  ASSERT_EQ(out.size(), 10u);  // cleared first, then both open logs
  EXPECT_EQ(out[0].EGYEDIAZON, "B2600001");
  EXPECT_EQ(out[9].EGYEDIAZON, "D2600005");
}

TEST_F(RaktarTest, AFailingDescriptorReadShowsTheDatabaseBoxAndKeepsWhatWasListed) {
  std::string log = Id(101), any;
  std::vector<StoreItem> out;
  qordb::SetFault("FindList", 10019, 1);  // the certificate list itself
  EXPECT_EQ(dm->GetLogItems(&log, &out, &any), 10019);
  EXPECT_TRUE(driver.Boxes().empty());
  qordb::SetFault("FindRec", 10019, 1);  // the first descriptor
  EXPECT_EQ(dm->GetLogItems(&log, &out, &any), 10019);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Adatbázis hiba!");
  EXPECT_EQ(driver.Boxes()[0].text, "Tanússítványhoz nem található igazolólap!");
  EXPECT_TRUE(out.empty());
}

TEST_F(RaktarTest, StockOfAnArticleThatNeverEnteredTheStore) {
  double q = 7;
  EXPECT_EQ(dm->GetStock(raktar::kUsedStore, Id(3), &q), 10002);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(dm->GetStock(raktar::kIssuableStore, Id(3), &q), 0);
  EXPECT_EQ(q, 50);
}

TEST_F(RaktarTest, LoadersListArticlesStoresAndMarkStates) {
  std::map<std::string, DictItem> sheets{{"x", {}}}, stores;
  ASSERT_EQ(dm->LoadSheetArticles(&sheets), 0);
  EXPECT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[Id(1)], (DictItem{Id(1), "Benzines igazolólap"}));
  std::vector<DictItem> stickers{{"x", "y"}};
  ASSERT_EQ(dm->LoadStickerArticles(&stickers), 0);
  EXPECT_EQ(stickers, (std::vector<DictItem>{{Id(3), "Zöld plakett"}, {Id(4), "Sárga plakett"}}));
  ASSERT_EQ(dm->LoadStores(&stores), 0);
  EXPECT_EQ(stores.size(), 9u);
  EXPECT_EQ(stores[Id(7)].name, "Rontott");

  std::vector<DictItem> current, targets;
  ASSERT_EQ(dm->LoadMarkStates(&current, true), 0);
  EXPECT_EQ(current, (std::vector<DictItem>{{Id(4), "Kiadható készlet"}}));
  ASSERT_EQ(dm->LoadMarkStates(&targets, false), 0);
  std::vector<std::string> ids;
  for (const DictItem& d : targets) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{Id(2), Id(6), Id(7), Id(9)}));
  ASSERT_EQ(dm->LoadMarkStates(&targets, true), 0);  // appends
  EXPECT_EQ(targets.size(), 5u);
}

TEST(Raktar, StateTestsRowByRow) {
  // store: search state, mark target
  const std::pair<bool, bool> rows[] = {{false, false}, {false, true}, {false, false}, {true, false}, {true, false},
                                        {false, true},  {false, true}, {false, false}, {false, true}};
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(TdmRaktar::IsSearchState(Id(n)), rows[n - 1].first) << n;
    EXPECT_EQ(TdmRaktar::IsMarkTargetState(Id(n)), rows[n - 1].second) << n;
  }
  EXPECT_FALSE(TdmRaktar::IsSearchState("4"));
  EXPECT_FALSE(TdmRaktar::IsMarkTargetState(Id(10)));
}

TEST(Raktar, ItemFromDescriptorSetsOnlyWhatItIsGiven) {
  StoreItem item{"a", "b", "c", 9, "t", "k", 3.5};
  TdmRaktar::ItemFromDescriptor(&item, nullptr, nullptr);
  EXPECT_EQ(item.CIK_ID, "a");
  EXPECT_EQ(item.TAN_ID, "t");
  Keszlet_Leiro row{};
  SetHostText(row.CIK_ID, Id(2));
  SetHostText(row.RAK_ID, Id(5));
  SetHostText(row.KEL_EGYAZON, "D1");
  row.KEL_MENNYI = 1.9;
  TdmRaktar::ItemFromDescriptor(&item, &row, "T2");
  EXPECT_EQ(item.CIK_ID, Id(2));
  EXPECT_EQ(item.RAK_ID, Id(5));
  EXPECT_EQ(item.EGYEDIAZON, "D1");
  EXPECT_EQ(item.MENNYISEG, 1);
  EXPECT_EQ(item.TAN_ID, "T2");
  EXPECT_EQ(item.KEL_ID, "k");
  EXPECT_EQ(item.AR, 3.5);
}

}  // namespace
