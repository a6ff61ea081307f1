// Archiving a data map: the ids, the journal entry, the blob, the header row with its
// hand-over, the transaction, and the stock issue of write mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "ModelFixture.h"
#include "certstore/ArchivedHandOver.h"
#include "certstore/QorMuszMap.h"

namespace {

using gridfixture::Id;

// What the installed exchange was handed, call by call.
struct HandedOver {
  // Ids of the header rows named in one call, in the order the rows were written. The list may be
  // empty, because the exchange is called even when no row waits.
  std::vector<int32_t> headerIds;
  // Empty unless a certificate was archived without its header row; then it carries the same text
  // that MoveToBlob gives its caller.
  std::string unsentReason;
  bool operator==(const HandedOver&) const = default;
};
// Kept at file level because RecordingHandOver is a free function and can't reach a fixture. SetUp
// empties it, so what a test finds here was handed over during that test.
std::vector<HandedOver> handOvers;
// Adds one entry per call, also for an empty id list, so tests can tell "called with nothing" from
// "not called".
void RecordingHandOver(const std::vector<int32_t>& headerIds, const std::string& unsentReason) {
  handOvers.push_back({headerIds, unsentReason});
}

// Base of the archiving and write mode tests: the seeded model plus vehicle 500 in the journal
// database, with no exchange installed until a test installs one. The tests build on Prepare to
// load a kind and set its values, and on Rows, Value and Header to read back what reached the
// tables or the map.
class ArchiveTest : public modelfixture::SeededModel {
 protected:
  void SetUp() override {
    SeededModel::SetUp();
    handOvers.clear();
    // The exchange is set through a static call and outlives the fixture object, so it is cleared
    // both here and in TearDown. Without that, a test would hand rows to the recorder of the test
    // before it.
    QorTanusBase::SetArchiveExchange({});
    Seed("database ecknaplo\n"
         "table Gepjarmu GJ_ID GJ_RENDSZAM GJ_ALVAZSZAM\n"
         "@500 | ABC123 | VIN0000001\n");
  }
  void TearDown() override {
    QorTanusBase::SetArchiveExchange({});
    SeededModel::TearDown();
  }
  // Loads kind and sets the values of the map; "-" removes a value.
  void Prepare(const std::string& kind, const std::map<std::string, std::string>& values) {
    // Loading comes first, since the values are set on the fields the model declares. A failed
    // ASSERT leaves just this helper: the calling test records the failure and goes on.
    ASSERT_EQ(Load(kind), 0) << error;
    // The values are applied in the byte order of their names, since they sit in a std::map, and
    // not in the order a test writes them.
    for (const auto& [name, value] : values) {
      // Removing is not the same as setting an empty text: the archiving code is tested both with
      // an entry that is missing and with one that is there but empty.
      if (value == "-") {
        map["ADATOK"]["ERTEKEK"].erase(name);
        continue;
      }
      ASSERT_TRUE(map.SetDataByName(name.c_str(), value, &error)) << name << ": " << error;
    }
  }
  long Rows(const char* db, const char* table) {
    RdmTable rows(Db(db), table);
    rows.Select("", 5);
    // Counts by fetching to the end of an unfiltered selection, so rows of the seed and of earlier
    // steps are included. Tests therefore compare with a count taken beforehand where earlier rows
    // can exist.
    long n = 0;
    while (rows.Fetch()) ++n;
    return n;
  }
  std::string Value(const char* name) {
    std::string value;
    // The result of the read is dropped, so a failed read is not reported here and shows up just
    // through the value the caller compares.
    map.GetDataByName(name, &value);
    return value;
  }
  // The header row of XBH_ID id: column -> text.
  std::map<std::string, std::string> Header(long id) {
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = id;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. If the row is
    // missing, the failure is recorded and the columns are still read.
    EXPECT_TRUE(header.Find("XBH_ID")) << id;
    std::map<std::string, std::string> out;
    for (const char* column : {"TAN_ID", "GJ_ID", "XBH_IGLAPSZAM", "TAN_RENDSZAM", "TAN_ALVAZSZAM", "XBH_TYPE",
                               "XBH_STATUS", "XBH_MERES_AZONOSITO_N", "XBH_MERES_AZONOSITO_G",
                               "XBH_MERES_AZONOSITO_S", "XBH_SENT_DTM"})
      out[column] = static_cast<std::string>(header[column]);
    return out;
  }
  // Minus one stands for "no header row written". Tests put it back before a call that is expected
  // to write none, since a successful call leaves its id here.
  int32_t headerId = -1;
};

// The path and status rule over CSAK_MERES and the overall result, on the diesel sticker
// kind (journal entries taken) with a header row for the seeded vehicle.
TEST_F(ArchiveTest, PathAndStatusTable) {
  struct Row {
    // The CSAK_MERES parameter as the caller passes it, including texts outside the usual digits.
    const char* onlyMeasurement;
    std::string overall;  // "-": the map holds none
    int status;
    const char* headerStatus;  // null: nothing committed
    // Whether a journal number was taken, which shows as VIZSGALATI_NAPLOSZAM no longer holding
    // "old".
    bool journal;
    const char* text;
  };
  const std::string failed = Id(2), valid = Id(3), first = Id(1);
  // With "2" and "3" the overall result plays no part: the status is "2" or "0" even when it is
  // missing. The other values need it, and a valid one gives "1". With "0" a result of Id(1) gives
  // "2" without a journal entry, while an empty CSAK_MERES fails on a failed result but passes on
  // a valid one. In the row "1" with no result, the journal number is already in the map when the
  // call fails, and the map keeps it.
  const Row rows[] = {
      {"2", failed, 0, "2", true, ""},
      {"2", valid, 0, "2", true, ""},
      {"2", "-", 0, "2", true, ""},
      {"3", failed, 0, "0", false, ""},
      {"3", "-", 0, "0", false, ""},
      {"0", first, 0, "2", false, ""},
      {"0", valid, 0, "1", true, ""},
      {"0", "-", 10002, nullptr, false, "Nem található összeredmény!"},
      {"1", failed, 0, "2", true, ""},
      {"1", valid, 0, "1", true, ""},
      {"1", "-", 10002, nullptr, true, "Nem található összeredmény!"},
      {"", failed, 10002, nullptr, false,
       "A műszeres tanúsítvány archiválása nem sikerült,\r\nmert a CSAK_MERES paraméter csak 1 és 0 értéket vehet fel!"},
      {"", valid, 0, "1", true, ""},
      {"7", valid, 0, "1", true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("CSAK_MERES '") + row.onlyMeasurement + "' overall " + row.overall);
    // The database lives through the whole loop and earlier passes have left their rows in it, so
    // the check is on the difference and not on a fixed count.
    const long before = Rows("ECKMUSZER", "XML_BLOB_HEADER");
    // The model is loaded again in each pass because archiving changes the map: it overwrites the
    // journal number and can use up the subjective id.
    Prepare(modelfixture::kDieselKind, {{"OSSZESEN_EREDMENY_ID", row.overall},
                                        {"BELSO_MERESAZON_SZUBJ", "17"},
                                        {"VIZSGALATI_NAPLOSZAM", "old"}});
    std::map<std::string, std::string> params = {{"CSAK_MERES", row.onlyMeasurement}, {"GJ_ID", Id(500)}};
    error.clear();
    headerId = -1;
    EXPECT_EQ(map.MoveToBlob(params, &headerId, &error), row.status);
    EXPECT_EQ(error, row.text);
    EXPECT_EQ(Value("VIZSGALATI_NAPLOSZAM") != "old", row.journal);
    const long after = Rows("ECKMUSZER", "XML_BLOB_HEADER");
    // A null status marks the failing rows: the table must be as long as before and the caller's
    // id still -1, so there is no header to read.
    if (!row.headerStatus) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(headerId, -1);
      continue;
    }
    ASSERT_EQ(after, before + 1);
    const auto header = Header(headerId);
    EXPECT_EQ(header.at("XBH_STATUS"), row.headerStatus);
    EXPECT_EQ(header.at("XBH_TYPE"), "0");
    EXPECT_EQ(header.at("TAN_RENDSZAM"), "ABC123");
    EXPECT_EQ(header.at("TAN_ALVAZSZAM"), "VIN0000001");
  }
}

// Without a journal entry the old number must stay in the map. The subjective id "17" goes to the
// first measured column that is shown, which leaves the header's own subjective field at "0" and
// the map's entry empty.
TEST_F(ArchiveTest, SubjectiveIdHandedOnAndJournalSkippedForSheetKinds) {
  // Sheet replacement of a petrol vehicle (group 5): no journal entry.
  Prepare(Id(6), {{"BELSO_MERESAZON_SZUBJ", "17"}, {"VIZSGALATI_NAPLOSZAM", "old"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "2"}, {"GJ_ID", Id(500)}, {"IGAZOLOLAPSZAM", "X1"}};
  ASSERT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;
  EXPECT_EQ(Value("VIZSGALATI_NAPLOSZAM"), "old");
  const auto header = Header(headerId);
  // Which of columns 3 and 4 is shown depends on the loaded model, so it is asked of the map. If
  // both are shown, the first takes "17" and the second gets its id from the counter.
  const bool nShown = !map.IsColumnHidden(Id(5), Id(3));
  const bool gShown = !map.IsColumnHidden(Id(5), Id(4));
  ASSERT_TRUE(nShown || gShown) << "the sheet kind measures nothing";
  // The first id taken is the subjective one, then the counter's.
  const std::string first = nShown ? "XBH_MERES_AZONOSITO_N" : "XBH_MERES_AZONOSITO_G";
  EXPECT_EQ(header.at(first), "17");
  EXPECT_EQ(header.at("XBH_MERES_AZONOSITO_S"), "0");
  EXPECT_EQ(Value("BELSO_MERESAZON_SZUBJ"), "");
  // The vehicle case drops the sheet number.
  EXPECT_EQ(header.at("XBH_IGLAPSZAM"), "");
}

// The same missing id is harmless for a kind outside the archiving groups and fatal for the diesel
// kind. The params are shared by both halves, so the kind and its values make the difference.
TEST_F(ArchiveTest, MissingSubjectiveIdRollsBack) {
  Prepare(modelfixture::kFirstRegKind, {{"BELSO_MERESAZON_SZUBJ", "-"}, {"BELSO_MERESAZON", ""}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "3"}, {"GJ_ID", Id(500)}};
  // Group 10 is none of the archiving groups: nothing needs an id, archiving goes through.
  EXPECT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;

  Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "-"}, {"BELSO_MERESAZON", ""}, {"BELSO_MERESAZON_GAZOS", ""}});
  // Taken after the first half, whose header row is committed, so the expected count is this one
  // and not zero.
  const long before = Rows("ECKMUSZER", "XML_BLOB_HEADER");
  error.clear();
  EXPECT_EQ(map.MoveToBlob(params, &headerId, &error), 10002);
  EXPECT_EQ(error, "A tanúsítvány nem tartalmaz szubjektív mérésazonosítót.");
  EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), before);
}

TEST_F(ArchiveTest, HeaderCounterStartsAtOneAndAFailedHeaderStillCommits) {
  Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "17"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "3"}, {"GJ_ID", Id(500)}};
  ASSERT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;
  EXPECT_EQ(headerId, 1);
  ASSERT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;
  EXPECT_EQ(headerId, 2);

  // An unknown certificate: no header row, but the certificate's blob and ids are kept.
  params["TAN_ID"] = Id(999);
  headerId = -1;
  // The status is 0 although the error text is set, so a caller can't judge by the status alone:
  // headerId still at -1 tells that no header row was written. The params hold both a vehicle and
  // a certificate id, and the unknown certificate decides the outcome even though vehicle 500
  // exists.
  EXPECT_EQ(map.MoveToBlob(params, &headerId, &error), 0);
  EXPECT_EQ(error, "A keresett tanúsítvány nem található!");
  EXPECT_EQ(headerId, -1);
  // The counter advanced and was committed with the rest.
  EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), 2);
  // The first two archivings took 1 and 2, and the one without a header row used up 3, so the
  // counter now gives 4. Gaps in the header ids are therefore normal, and code must not count rows
  // by the highest id.
  int32_t next = 0;
  ASSERT_EQ(map.GetNaploSysNextId("XML_BLOB_HEADER", &next), 0);
  EXPECT_EQ(next, 4);
}

TEST_F(ArchiveTest, TheRowsOfACommittedTransactionAreHandedOverOnce) {
  QorTanusBase::SetArchiveExchange({RecordingHandOver});
  const std::string tanId = Id(1001);  // a seeded certificate row
  int32_t first = -1, second = -1;
  // One row is written for a certificate and the next for a vehicle, straight through the header
  // writer, so the collecting of ids is tested without the rest of archiving.
  ASSERT_EQ(map.WriteXmlBlobHeader(1, 2, tanId, "", "B2600001", 0, 2, 5, 6, 7, &first, &error), 0) << error;
  ASSERT_EQ(map.WriteXmlBlobHeader(1, 2, "", Id(500), "", 0, 2, 0, 0, 8, &second, &error), 0) << error;
  // Nothing leaves while the rows' transaction may still roll back.
  EXPECT_TRUE(handOvers.empty());
  const auto header = Header(first);
  EXPECT_EQ(header.at("XBH_IGLAPSZAM"), "B2600001");
  EXPECT_EQ(header.at("TAN_ID"), tanId);
  // A zero send time means that the row still waits to be sent; writing the row doesn't stamp it
  // when it has something to send.
  EXPECT_EQ(header.at("XBH_SENT_DTM"), "0");
  QorTanusBase::HandOverArchived();
  EXPECT_EQ(handOvers, (std::vector<HandedOver>{{{first, second}, ""}}));
  // Handed over once: the next hand-over names no row of its own.
  QorTanusBase::HandOverArchived();
  // The second call still reaches the exchange, with an empty list and no reason, so an installed
  // function must accept an empty list.
  ASSERT_EQ(handOvers.size(), 2u);
  EXPECT_EQ(handOvers[1], (HandedOver{{}, ""}));
}

// Who owns the transaction decides. On its own, MoveToBlob commits and then hands over before it
// returns; inside a caller's transaction it hands over nothing, as the rows can still be undone.
TEST_F(ArchiveTest, ArchivingOnItsOwnHandsOverAfterItsCommitAndNothingWhenRolledBack) {
  QorTanusBase::SetArchiveExchange({RecordingHandOver});
  Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "17"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "3"}, {"GJ_ID", Id(500)}};
  ASSERT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;
  EXPECT_EQ(handOvers, (std::vector<HandedOver>{{{headerId}, ""}}));

  // Inside a caller's transaction nothing leaves; its end without a commit of its own drops
  // the rows from the hand-over, whether it rolls back or the host's transaction keeps them.
  for (short commit : {0, 1}) {
    SCOPED_TRACE(commit);
    handOvers.clear();
    Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "18"}});
    const long before = Rows("ECKMUSZER", "XML_BLOB_HEADER");
    ASSERT_EQ(map.BeginTransaction("caller", nullptr), 0);
    {
      // The inner braces matter: this object must go out of scope before HandOverArchived is
      // called below, because its end is what drops the collected rows.
      ArchivedHandOver handOver;
      ASSERT_EQ(map.MoveToBlob(params, &headerId, &error), 0) << error;
      EXPECT_TRUE(handOvers.empty());
      EXPECT_EQ(map.EndTransaction(commit), 0);
    }
    EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), before + commit);
    QorTanusBase::HandOverArchived();
    // The list is empty in both passes. With commit 1 the header row is in the table, yet this
    // hand-over doesn't name it.
    EXPECT_EQ(handOvers, (std::vector<HandedOver>{{{}, ""}}));
  }
}

// Archiving succeeds and the exchange is still called, with no ids but with the reason, so the
// missing header row doesn't go unnoticed on that side.
TEST_F(ArchiveTest, ACertificateWithoutItsHeaderRowIsHandedOverWithTheReason) {
  QorTanusBase::SetArchiveExchange({RecordingHandOver});
  Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "17"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "3"}, {"TAN_ID", Id(999)}};
  EXPECT_EQ(map.MoveToBlob(params, &headerId, &error), 0);
  EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), 0);
  EXPECT_EQ(handOvers, (std::vector<HandedOver>{{{}, "A keresett tanúsítvány nem található!"}}));
}

// A row with no measurement id, or archived while the exchange has no server address, leaves
// the outbox as it is written (stamped, with how) and is not handed over; any other waits.
bool withoutAddress = false;
// Given to the exchange as its second member and asked when a header row is written, so the flag
// must be set before WriteXmlBlobHeader runs.
bool WithoutAddress() { return withoutAddress; }

TEST_F(ArchiveTest, ARowWithNothingToSendOrWithoutAnAddressLeavesTheOutboxAtOnce) {
  QorTanusBase::SetArchiveExchange({RecordingHandOver, WithoutAddress});
  const struct {
    // The last of the three measurement ids. The other two are passed as 0, so 0 here means that
    // the row has no id at all.
    int32_t idS;
    bool withoutAddress;
    int32_t state;
  } rows[] = {
      {0, false, QorTanusBase::kNothingToSend},
      {0, true, QorTanusBase::kNothingToSend},
      {8, true, QorTanusBase::kWithoutExchange},
      {8, false, QorTanusBase::kDelivered},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.idS) + (row.withoutAddress ? " without an address" : ""));
    withoutAddress = row.withoutAddress;
    handOvers.clear();
    ASSERT_EQ(map.WriteXmlBlobHeader(1, 2, "", Id(500), "", 0, 2, 0, 0, row.idS, &headerId, &error), 0) << error;
    RdmTable header(Db("ECKMUSZER"), "XML_BLOB_HEADER");
    header["XBH_ID"] = static_cast<long>(headerId);
    ASSERT_TRUE(header.Find("XBH_ID"));
    EXPECT_EQ(static_cast<long>(header["XBH_SEND_STATE"]), row.state);
    // A row that waits already carries kDelivered, so that state alone doesn't prove a delivery;
    // the zero send time tells the two apart. The rows that leave at once have another state and a
    // time other than zero.
    const bool waits = row.state == QorTanusBase::kDelivered;
    EXPECT_EQ(static_cast<double>(header["XBH_SENT_DTM"]) == 0, waits);
    QorTanusBase::HandOverArchived();
    EXPECT_EQ(handOvers, (std::vector<HandedOver>{{waits ? std::vector<int32_t>{headerId} : std::vector<int32_t>{}, ""}}));
  }
  // SetUp doesn't touch this flag, so the test puts it back for those that follow.
  withoutAddress = false;
}

// CSAK_MERES "2" on the diesel kind takes a journal entry before the blob is stored, so the
// failing write comes after the journal has been changed. That makes the log count a real test of
// the rollback.
TEST_F(ArchiveTest, BlobStoreFailureRollsBackEverything) {
  Prepare(modelfixture::kDieselKind, {{"BELSO_MERESAZON_SZUBJ", "17"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "2"}, {"GJ_ID", Id(500)}};
  const long logs = Rows("ECKNAPLO", "NAPLO");
  qordb::SetFault("WriteData", 10005, 1);
  EXPECT_NE(map.MoveToBlob(params, &headerId, &error), 0);
  // Lifted before the checks, because counting the rows goes through the same database client.
  qordb::ClearFaults();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), 0);
  // The replacement log opened for the journal entry went with the rollback.
  EXPECT_EQ(Rows("ECKNAPLO", "NAPLO"), logs);
}

TEST_F(ArchiveTest, CertificateKindReaderLeavesAMapWithoutTheSectionAlone) {
  QorMuszMap empty;
  EXPECT_EQ(empty.GetCertificateKind(), "");
  EXPECT_TRUE(empty.empty());
  // With the section present the reader indexes into it, and reading inserts the missing levels:
  // the answer is still empty, but AZONOSITO/ERTEK now exists with an empty text. Without the
  // section, the case above, the tree stays empty.
  empty["TANUSITVANY_TIPUSA"]["X"]["Y"] = "1";
  EXPECT_EQ(empty.GetCertificateKind(), "");
  EXPECT_EQ(*empty.Lookup("TANUSITVANY_TIPUSA", "AZONOSITO", "ERTEK"), "");
}

// ---- stock issue

class StockIssueTest : public ArchiveTest {
 protected:
  // The articles of the descriptors linked to tanId, in link order.
  std::vector<std::string> LinkedArticles(const std::string& tanId) {
    std::vector<std::string> out;
    RdmTable links(Db("ECKRAKT"), "TANUS_KESZLEI");
    links["TAN_ID"] = tanId;
    // No link is a valid outcome and gives an empty list, which is what the tests expect when
    // nothing is issued.
    if (!links.Select("TAN_ID", 5)) return out;
    std::vector<std::string> kelIds;
    while (links.Fetch()) kelIds.push_back(static_cast<std::string>(links["KEL_ID"]));
    for (const std::string& kel : kelIds) {
      RdmTable descriptors(Db("ECKRAKT"), "KESZLET_LEIRO");
      descriptors["KEL_ID"] = kel;
      EXPECT_TRUE(descriptors.Find("KEL_ID"));
      // Each linked descriptor must lie in store 5, the store the tests issue to, and not in store
      // 4, where the pieces come from.
      EXPECT_EQ(static_cast<std::string>(descriptors["RAK_ID"]), Id(5));
      out.push_back(static_cast<std::string>(descriptors["CIK_ID"]));
    }
    return out;
  }
  double Stock(int article, int store) {
    RdmTable stock(Db("ECKRAKT"), "KESZLET");
    stock["CIK_ID"] = Id(article);
    stock["RAK_ID"] = Id(store);
    // The index covers article and store, so both fields must be set before the search. Minus one
    // means there is no stock row, which differs from a row with quantity 0.
    return stock.Find("CIK_RAK") ? static_cast<double>(stock["KESZ_MENNYISEG"]) : -1;
  }
};

TEST_F(StockIssueTest, SheetArticleByFirstLetterAndStickerFirst) {
  struct Row {
    std::string colour, sheet;
    std::vector<std::string> articles;
  };
  // The sticker comes before the sheet in the links. A sheet number that starts with a capital B
  // gives article 1 and any other number given here article 2; colours 1 and 2 give articles 3 and
  // 4.
  const Row rows[] = {
      {Id(1), "B2600001", {Id(3), Id(1)}},  // green sticker, petrol sheet
      {Id(2), "", {Id(4)}},
      {"", "b2600002", {Id(2)}},  // a lower-case b is no petrol sheet
      {"", "7777", {Id(2)}},
      {Id(99), "B2600003", {Id(1)}},  // an unknown colour issues no sticker
      {"", "", {}},
  };
  // Counts up before use, so the rows get certificates 801 to 806 and the links of one case don't
  // mix with those of another.
  int certificate = 800;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colour + " " + row.sheet);
    const std::string tanId = Id(++certificate);
    EXPECT_EQ(map.IssueSheetAndSticker(Id(5), row.colour, tanId, row.sheet, &error), 0) << error;
    EXPECT_EQ(LinkedArticles(tanId), row.articles);
  }
  // Two rows of the table issue article 1 (B2600001 and B2600003), so 2 pieces are now in store 5
  // and 3 are left in store 4. Article 3 went out once. A new row in the table changes these
  // numbers.
  EXPECT_EQ(Stock(1, 4), 3);
  EXPECT_EQ(Stock(1, 5), 2);
  EXPECT_EQ(Stock(3, 4), 49);
}

TEST_F(StockIssueTest, ShortStockIssuesNothing) {
  const double before = Stock(3, 4);
  Seed("database ECKRAKT\ntable KESZLET KESZ_ID CIK_ID RAK_ID KESZ_MENNYISEG KESZ_ATLAGAR\n@900 | @2 | @9 | 0 | 0\n");
  // The sticker is in stock, the diesel sheet of store 4 is too, but not this many: make
  // the sheet run out first.
  RdmTable stock(Db("ECKRAKT"), "KESZLET");
  stock["CIK_ID"] = Id(2);
  stock["RAK_ID"] = Id(4);
  ASSERT_TRUE(stock.Find("CIK_RAK"));
  stock["KESZ_MENNYISEG"] = 0.0;
  ASSERT_TRUE(stock.Update(1));
  // "D2600001" doesn't start with B, so it needs article 2, which has just been set to 0. The
  // sticker goes first and succeeds, so the failure comes when there is already a move to undo.
  EXPECT_EQ(map.IssueSheetAndSticker(Id(5), Id(1), Id(900), "D2600001", &error), 10002);
  EXPECT_EQ(error, "Nincs készleten.");
  EXPECT_TRUE(LinkedArticles(Id(900)).empty());
  EXPECT_EQ(Stock(3, 4), before);  // the sticker's move went back too
  // Not even a stock row with quantity 0 is left in store 5.
  EXPECT_EQ(Stock(3, 5), -1);
}

// One petrol sheet and no sticker. The stock total is not enough to check: the piece must also be
// taken from the right descriptor, which leaves 104 at 0 and 105 at 1.
TEST_F(StockIssueTest, DrawsTheSourceDescriptorsOfThePiece) {
  const std::string tanId = Id(1001);
  ASSERT_EQ(map.IssueSheetAndSticker(Id(5), "", tanId, "B2600004", &error), 0) << error;
  RdmTable descriptors(Db("ECKRAKT"), "KESZLET_LEIRO");
  descriptors["KEL_ID"] = Id(104);
  ASSERT_TRUE(descriptors.Find("KEL_ID"));
  EXPECT_EQ(static_cast<double>(descriptors["KEL_MENNYI"]), 0);
  descriptors["KEL_ID"] = Id(105);
  ASSERT_TRUE(descriptors.Find("KEL_ID"));
  EXPECT_EQ(static_cast<double>(descriptors["KEL_MENNYI"]), 1);
}

// ---- write mode rules

TEST(WriteRules, ResultTypeTable) {
  // Pairs of a row's type and the result type it is stored under, for kind 2. Types 30 and 1 stand
  // for those without a mapping, which are stored as they are.
  const std::vector<std::pair<int, int>> rows = {{22, 7},  {35, 12}, {25, 13}, {27, 14}, {26, 16},
                                                 {28, 17}, {29, 18}, {42, 10}, {30, 30}, {1, 1}};
  for (const auto& [row, result] : rows)
    EXPECT_EQ(QorTanusBase::ResultTypeOf(Id(row), Id(2)), Id(result)) << row;
  // For these kinds row type 1 becomes 11, while the kinds in the next loop and an empty kind
  // leave it at 1.
  for (int kind : {5, 7, 9, 11, 16}) EXPECT_EQ(QorTanusBase::ResultTypeOf(Id(1), Id(kind)), Id(11)) << kind;
  for (int kind : {1, 4, 6, 8, 10, 13}) EXPECT_EQ(QorTanusBase::ResultTypeOf(Id(1), Id(kind)), Id(1)) << kind;
  EXPECT_EQ(QorTanusBase::ResultTypeOf(Id(1), ""), Id(1));
}

TEST(WriteRules, WalkStartAndGroupsOfKinds) {
  // The column position at which a row's walk begins, by group. Groups 1, 5 and 10 start at 3, so
  // with four columns the order is 3, 4, 1, 2.
  const std::vector<std::pair<int, int>> starts = {{11, 2}, {7, 1}, {3, 4}, {1, 3}, {5, 3}, {10, 3}};
  for (const auto& [group, start] : starts) EXPECT_EQ(QorTanusBase::WalkStart(Id(group)), start) << group;
  // A kind may have no group at all, as 12 and 17, or several, as kind 4 with groups 1 to 4. The
  // lists are compared as they stand, so their order counts too.
  const std::map<int, std::vector<int>> groups = {{1, {1}},  {2, {1}},  {3, {1}},  {5, {1}},  {4, {1, 2, 3, 4}},
                                                  {6, {5}},  {7, {5}},  {8, {6}},  {9, {6}},  {10, {7}},
                                                  {11, {7}}, {12, {}},  {13, {10}}, {14, {11}}, {15, {11}},
                                                  {16, {11}}, {17, {}}};
  for (const auto& [kind, list] : groups) {
    std::vector<std::string> ids;
    for (int g : list) ids.push_back(Id(g));
    EXPECT_EQ(QorTanusBase::MeasurementGroupsOf(Id(kind)), ids) << kind;
  }
}

TEST(WriteRules, SubjectiveFoldAndMapTable) {
  struct Row {
    int summary;
    std::vector<std::string> indexes;
    const char* status;
  };
  // Two rules are mixed here. Summaries 1 and 7 start as "1", and an index "1" anywhere turns them
  // to "0", as in {0, 1, 2}. The others start empty and map the index: "0" gives "1", "1" gives
  // "0" and "2" stays "2". There, {1, 0} ends as "1", and the unknown "7" after "0" changes
  // nothing.
  const Row rows[] = {
      {1, {}, "1"},          {1, {"0", "2"}, "1"},   {1, {"0", "1", "2"}, "0"}, {7, {"2"}, "1"},
      {1, {"5"}, "1"},       {3, {}, ""},            {3, {"2"}, "2"},           {4, {"1"}, "0"},
      {8, {"0"}, "1"},       {8, {"1", "0"}, "1"},   {3, {"0", "7"}, "1"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(QorTanusBase::SubjectiveStatus(Id(row.summary), row.indexes), row.status) << row.summary;
}

class SubjectiveWriteTest : public ArchiveTest {};

TEST_F(SubjectiveWriteTest, OneRowPerSummaryCheckOfTheKind) {
  struct Row {
    int kind;
    std::vector<std::pair<int, std::string>> statuses;
  };
  // Kind 3 with detailed check 20 failed and 22 failed: summaries 1 to 4.
  const Row rows[] = {
      {13, {{1, "1"}, {2, "1"}}},
      {3, {{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}}},
      {6, {}},
  };
  int certificate = 700;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    MuszTree tree;
    tree["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = Id(row.kind);
    tree["SZUBJEKTIV"]["ERTEKEK"][Id(20)] = Id(52);
    tree["SZUBJEKTIV"]["ERTEKEK"][Id(22)] = Id(52);
    // An empty answer stands for a check that was not filled in; it has no entry in the index
    // table below.
    tree["SZUBJEKTIV"]["ERTEKEK"][Id(11)] = "";
    tree["SZUBJEKTIV"]["SZOTARELEM_INDEXEK"][Id(51)] = "0";
    // An answer is turned into its index before folding: checks 20 and 22 hold Id(52), which gives
    // index "1", and that makes a summary "0".
    tree["SZUBJEKTIV"]["SZOTARELEM_INDEXEK"][Id(52)] = "1";
    const std::string tanId = Id(++certificate);
    ASSERT_EQ(map.WriteSubjectiveResults(tree, tanId, &error), 0);
    RdmTable results(Db("ECKNAPLO"), "SZUBJEKTIV");
    results["TAN_ID"] = tanId;
    std::vector<std::pair<int, std::string>> got;
    // For kind 6 the selection finds nothing, got stays empty and equals the empty expectation.
    if (results.Select("TAN_ID", 5)) {
      while (results.Fetch())
        got.emplace_back(std::atoi(static_cast<std::string>(results["SVT_ID"]).c_str()),
                         static_cast<std::string>(results["SUB_STATUSZ"]));
    }
    EXPECT_EQ(got, row.statuses);
  }
}

}  // namespace

namespace {

// ---- write mode

class WriteModeTest : public ArchiveTest {
 protected:
  // Counts the rows whose key field holds value; a selection that finds none counts as 0.
  long Count(const char* db, const char* table, const char* key, const std::string& value) {
    RdmTable rows(Db(db), table);
    rows[key] = value;
    if (!rows.Select(key, 5)) return 0;
    long n = 0;
    while (rows.Fetch()) ++n;
    return n;
  }
};

TEST_F(WriteModeTest, StockIssueByGroupOnPath2) {
  struct Row {
    std::string kind;
    const char* onlyMeasurement;
    bool newCertificate;  // the certificate row is created
    std::vector<std::string> articles;
  };
  // The three cases get the same sheet number and sticker colour, so what is issued depends on the
  // group and CSAK_MERES and not on which parameters are given.
  const Row rows[] = {
      {Id(6), "2", false, {Id(1)}},  // group 5: the sheet only, on the caller's certificate
      {Id(9), "2", true, {Id(3)}},   // group 6: the sticker only
      {modelfixture::kPetrolKind, "1", true, {}},  // another group with CSAK_MERES "1": nothing issued
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Prepare(row.kind, {{"BELSO_MERESAZON_SZUBJ", "17"}, {"OSSZESEN_EREDMENY_ID", Id(3)}});
    std::map<std::string, std::string> params = {{"CSAK_MERES", row.onlyMeasurement}, {"GJ_ID", Id(500)},
                                                 {"TAN_ID", Id(1001)}, {"IGAZOLOLAPSZAM", "B2600001"},
                                                 {"PLAKETT_SZIN_ID", Id(1)}};
    error.clear();
    // The last argument turns on write mode, in which the certificate row, the results and the
    // stock issue join the archiving. The params are also an output: the key of a newly created
    // certificate replaces the caller's TAN_ID.
    ASSERT_EQ(map.MoveToBlob(params, &headerId, &error, true), 0) << error;
    EXPECT_EQ(params["TAN_ID"] != Id(1001), row.newCertificate);
    std::vector<std::string> articles;
    RdmTable links(Db("ECKRAKT"), "TANUS_KESZLEI");
    links["TAN_ID"] = params["TAN_ID"];
    std::vector<std::string> kelIds;
    if (links.Select("TAN_ID", 5))
      while (links.Fetch()) kelIds.push_back(static_cast<std::string>(links["KEL_ID"]));
    for (const std::string& kel : kelIds) {
      RdmTable descriptors(Db("ECKRAKT"), "KESZLET_LEIRO");
      descriptors["KEL_ID"] = kel;
      ASSERT_TRUE(descriptors.Find("KEL_ID"));
      // Links to descriptors in other stores are passed over, since the certificate may be one
      // that was there before the call. LinkedArticles is stricter and would report them as
      // failures.
      if (static_cast<std::string>(descriptors["RAK_ID"]) == Id(5))
        articles.push_back(static_cast<std::string>(descriptors["CIK_ID"]));
    }
    EXPECT_EQ(articles, row.articles);
    if (row.newCertificate) {
      RdmTable certificate(Db("ECKNAPLO"), "TANUSITVANY");
      certificate["TAN_ID"] = params["TAN_ID"];
      ASSERT_TRUE(certificate.Find("TAN_ID"));
      EXPECT_EQ(static_cast<std::string>(certificate["TAN_RENDSZAM"]), "ABC123");
      EXPECT_EQ(static_cast<std::string>(certificate["MIN_ID"]), Id(3));
    }
  }
}

TEST_F(WriteModeTest, AFailingStockIssueRollsBackTheCertificateRowAndBlob) {
  Prepare(Id(9), {{"BELSO_MERESAZON_SZUBJ", "17"}, {"OSSZESEN_EREDMENY_ID", Id(3)}});
  RdmTable stock(Db("ECKRAKT"), "KESZLET");
  // Article 3 is the sticker for colour 1. Emptying its row in store 4 makes the issue fail after
  // the certificate has got its key.
  stock["CIK_ID"] = Id(3);
  stock["RAK_ID"] = Id(4);
  ASSERT_TRUE(stock.Find("CIK_RAK"));
  stock["KESZ_MENNYISEG"] = 0.0;
  stock.SetIndex("CIK_RAK");
  ASSERT_TRUE(stock.Update(1));
  const long certificates = Rows("ECKNAPLO", "TANUSITVANY");
  std::map<std::string, std::string> params = {{"CSAK_MERES", "2"}, {"GJ_ID", Id(500)}, {"PLAKETT_SZIN_ID", Id(1)}};
  EXPECT_EQ(map.MoveToBlob(params, &headerId, &error, true), 10002);
  EXPECT_EQ(error, "Nincs készleten.");
  // The new key reached the caller, but nothing of it stayed.
  EXPECT_FALSE(params["TAN_ID"].empty());
  EXPECT_EQ(Rows("ECKNAPLO", "TANUSITVANY"), certificates);
  EXPECT_EQ(Rows("ECKMUSZER", "XML_BLOB_HEADER"), 0);
  EXPECT_EQ(Count("ECKNAPLO", "MERESI_EREDMENY", "TAN_ID", params["TAN_ID"]), 0);
}

TEST_F(WriteModeTest, MeasurementResultsInWalkOrder) {
  Prepare(modelfixture::kPetrolKind, {});
  const std::string group = modelfixture::kPetrolGroup;
  const int columns = map.GetColumnCount(group);
  const int rows = map.GetVisibleRowCount(group);
  // The expected list below is built from positions 3 and 4, so a narrower grid would make the
  // comparison meaningless.
  ASSERT_GE(columns, 4);
  ASSERT_GE(rows, 1);
  const std::string tanId = Id(1002);
  ASSERT_EQ(map.WriteMeasurementValues(map, group, tanId, &error), 0);
  // The result rows' columns, in the order written (ids grow), follow the walk 3..n, 1, 2.
  RdmTable results(Db("ECKNAPLO"), "MERESI_EREDMENY");
  results["TAN_ID"] = tanId;
  std::vector<std::pair<std::string, std::string>> written;  // MEE_ID, MO_ID
  if (results.Select("TAN_ID", 5))
    while (results.Fetch())
      written.emplace_back(static_cast<std::string>(results["MEE_ID"]), static_cast<std::string>(results["MO_ID"]));
  // The keys are digit strings of one length, so sorting them as text puts them in number order,
  // which is the order of writing.
  std::sort(written.begin(), written.end());
  ASSERT_FALSE(written.empty());
  std::vector<std::string> expected;
  // Rows are the outer loop, because a row's cells are finished before the next row begins. Two
  // rows with both columns shown give 3, 4, 3, 4.
  for (int row = 1; row <= rows; ++row)
    for (int col : {3, 4})
      if (map.GetColumnIdByOrder(group, col) == Id(col)) expected.push_back(Id(col));
  std::vector<std::string> got;
  for (const auto& [id, column] : written)
    if (column == Id(3) || column == Id(4)) got.push_back(column);
  EXPECT_EQ(got, expected);
  // Every row's results carry the certificate and no instrument.
  results["TAN_ID"] = tanId;
  // Selected again because the first loop has already fetched to the end.
  ASSERT_TRUE(results.Select("TAN_ID", 5));
  while (results.Fetch()) EXPECT_EQ(static_cast<std::string>(results["MUS_ID"]), "");
}

TEST_F(WriteModeTest, CertificatePartiesFirstRegistrationFlag) {
  // The flag is set by the exact text "1"; "01" and " 1" would be equal as numbers but don't
  // count.
  const std::vector<std::pair<std::string, bool>> flags = {{"1", true}, {"", false}, {"0", false}, {"01", false}, {" 1", false}};
  for (const auto& [value, set] : flags) {
    std::map<std::string, std::string> params = {{"GJ_ID", Id(500)}, {"ELSOFORG", value}, {"UGYI_DOL_ID", Id(101)},
                                                 {"TANA_DOL_ID", Id(999)}};
    ASSERT_EQ(map.FillCertificateParties(&params), 0);
    RdmTable certificate(Db("ECKNAPLO"), "TANUSITVANY");
    certificate["TAN_ID"] = params["TAN_ID"];
    ASSERT_TRUE(certificate.Find("TAN_ID"));
    // The flag is a one-byte field and reads back as the character with code 1, not as the digit
    // "1".
    EXPECT_EQ(static_cast<std::string>(certificate["TAN_ELSOFORG"]) == "\x01", set) << "'" << value << "'";
    EXPECT_EQ(static_cast<std::string>(certificate["TAN_UGYINTEZO"]), Id(101));
    EXPECT_EQ(static_cast<std::string>(certificate["TAN_TANADO"]), "");  // no such employee
    EXPECT_EQ(static_cast<std::string>(certificate["TAN_RENDSZAM"]), "ABC123");
  }
  std::map<std::string, std::string> params = {{"GJ_ID", Id(777)}};
  // An unknown vehicle is an error, whereas the unknown employee above just leaves its field empty
  // and the status at 0.
  EXPECT_EQ(map.FillCertificateParties(&params), 10002);
  EXPECT_FALSE(params["TAN_ID"].empty());  // appended all the same
}

}  // namespace

namespace {

// Archived in full: the petrol grid's four rows (temperature, idle speed, idle CO, lambda; the
// walk starts at column position 3) give a result row per measured cell, normal then gas, with
// the cell's text, the row's result type and its column; the factory cells give rows of their
// kind linked to the result of the same row: column 1 to the gas result, column 2 to the normal.
TEST_F(WriteModeTest, FullModeWritesTheResultAndFactoryRowsOfEveryCell) {
  // Most gas values are left out on purpose of the check: their cells must still give a result
  // row, with an empty text.
  Prepare(modelfixture::kPetrolKind, {{"BELSO_MERESAZON_SZUBJ", "17"}, {"OSSZESEN_EREDMENY_ID", Id(1)},
                                      {"N_MOTORHOMERSEKLET", "85"}, {"G_MOTORHOMERSEKLET", "80"},
                                      {"N_ALAPJARATI_FORDULATSZAM", "850"}, {"N_ALAPJARATI_CO", "0,41"},
                                      {"N_LAMBDA_LEGVISZONY", "1,002"}});
  std::map<std::string, std::string> params = {{"CSAK_MERES", "1"}, {"GJ_ID", Id(500)}};
  ASSERT_EQ(map.MoveToBlob(params, &headerId, &error, true), 0) << error;
  struct Result {
    std::string id, type, column, text, passed, gas;
  };
  std::vector<Result> results;
  RdmTable rows(Db("ECKNAPLO"), "MERESI_EREDMENY");
  rows["TAN_ID"] = params["TAN_ID"];
  ASSERT_TRUE(rows.Select("TAN_ID", 5));
  while (rows.Fetch())
    results.push_back({static_cast<std::string>(rows["MEE_ID"]), static_cast<std::string>(rows["MTIP_ID"]),
                       static_cast<std::string>(rows["MO_ID"]), static_cast<std::string>(rows["MEE_EREDMENY"]),
                       static_cast<std::string>(rows["MEE_SIKERES"]), static_cast<std::string>(rows["MEE_GAZ"])});
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.id < b.id; });
  const std::string one(1, '\x01');  // the one-byte fields: 1 as its character, 0 as nothing
  const struct {
    int type, column;
    const char* text;
    bool gas;
  } expected[] = {{1, 3, "85", false},  {1, 4, "80", true}, {4, 3, "850", false},   {4, 4, "", true},
                  {5, 3, "0,41", false}, {5, 4, "", true},  {9, 3, "1,002", false}, {9, 4, "", true}};
  // Four grid rows with two measured columns each give eight results, normal at the even index and
  // gas right after it. The links checked at the end rely on this order.
  ASSERT_EQ(results.size(), std::size(expected));
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].type, Id(expected[i].type));
    EXPECT_EQ(results[i].column, Id(expected[i].column));
    EXPECT_EQ(results[i].text, expected[i].text);
    EXPECT_EQ(results[i].passed, one);  // no evaluation cell says otherwise
    EXPECT_EQ(results[i].gas, expected[i].gas ? one : "");
  }
  // Factory rows, in walk order: (kind, the index of the result row it is linked to).
  std::vector<std::pair<std::string, std::string>> factory;
  RdmTable values(Db("ECKNAPLO"), "GYARI_ADAT");
  // The whole table is read without a filter and in fetch order, so the comparison also shows that
  // it held no rows before.
  values.Select("", 5);
  while (values.Fetch())
    factory.emplace_back(static_cast<std::string>(values["ADF_ID"]), static_cast<std::string>(values["MEE_ID"]));
  // For grid row r, counted from 0, the normal result is at 2r and the gas result at 2r + 1. Idle
  // speed is row 1: its factory column 1 links to results[3] and column 2 to results[2]. The walk
  // reaches columns 1 and 2 after the measured ones, so the results they link to already have
  // their ids.
  const std::vector<std::pair<std::string, std::string>> linked = {
      {Id(2), results[0].id},                          // temperature: column 2 only
      {Id(1), results[3].id}, {Id(2), results[2].id},  // idle speed
      {Id(1), results[5].id}, {Id(2), results[4].id},  // idle CO
      {Id(2), results[6].id}};                         // lambda: column 2 only
  EXPECT_EQ(factory, linked);
}

}  // namespace
