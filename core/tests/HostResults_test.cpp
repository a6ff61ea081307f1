#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/tests/EcMainFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/ECK_Qo6.h"
#include "schema/ecknaplo.h"

namespace {

using coretest::CodeOf;
using coretest::HostCustomer;

const char* const kRow1 = "00000000000000000000001";
const char* const kRow2 = "00000000000000000000002";
const char* const kRow3 = "00000000000000000000003";

class HostResultsTest : public coretest::EcMainTest {
 protected:
  void SetUp() override {
    EcMainTest::SetUp();
    main = &Started();
  }
  void TearDown() override {
    ec::FreeHostBuffer(out);
    EcMainTest::TearDown();
  }
  // GetData into out and outLen, which start as a marker.
  int Get(unsigned char type, const void* in, int inLen, std::string* text = nullptr) {
    ec::FreeHostBuffer(out);
    out = nullptr;
    outLen = -7;
    return CodeOf([&] { main->GetData(type, &out, &outLen, static_cast<const char*>(in), inLen); }, text);
  }
  // Writes columns of a row found by its key, or appends it.
  void Put(const char* database, const char* table, const char* key, const std::string& value,
           const std::vector<std::pair<const char*, std::string>>& columns) {
    DbDescription d = (*dmShared->GetDbDescMap())[database];
    RdmTable t(d, table);
    t[key] = value;
    const bool found = t.Find(key);
    if (!found) {
      t.ClearRecBuffer();
      t[key] = value;
    }
    for (const auto& [column, text] : columns) t[column] = text;
    if (found)
      t.Update(1);
    else
      t.Append();
  }
  void Link(int worksheet, const std::string& certificate, int operation) {
    Put("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", std::to_string(worksheet),
        {{"K_TAN_ID", certificate}, {"MUVELET", std::to_string(operation)}});
  }

  EcMain* main = nullptr;
  char* out = nullptr;
  int outLen = 0;
};

TEST_F(HostResultsTest, TypesWithoutAnAnswerAreRefusedAndLeaveTheSlots) {
  for (int type : {1, 3, 4, 5, 10, 11, 12, 16, 200}) {
    std::string text;
    EXPECT_EQ(-1, Get(static_cast<unsigned char>(type), nullptr, 0, &text)) << type;
    EXPECT_EQ("A kért adat típusa ismeretlen!", text);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-7, outLen);
  }
}

TEST_F(HostResultsTest, ANullResultSlotIsRefusedBeforeAnythingIsMade) {
  const HostEmployee employee{};
  const HostJobRecord job{};
  const HostClient client{};
  struct Input {
    unsigned char type;
    const void* in;
    int inLen;
  } inputs[] = {{0, &employee, sizeof employee}, {2, &client, sizeof client},           {6, &job, sizeof job},
                {7, &job, sizeof job},           {8, &job, sizeof job},                 {9, &job, sizeof job},
                {13, &job, sizeof job},          {14, "T0101", 0},                      {15, &job, sizeof job}};
  for (const Input& i : inputs) {
    char* slot = reinterpret_cast<char*>(&outLen);  // a marker
    int length = -7;
    std::string text;
    EXPECT_EQ(3, CodeOf([&] { main->GetData(i.type, nullptr, &length, static_cast<const char*>(i.in), i.inLen); }, &text))
        << int{i.type};
    EXPECT_EQ("Hibás adatméret!", text);
    EXPECT_EQ(-7, length) << int{i.type};
    EXPECT_EQ(3, CodeOf([&] { main->GetData(i.type, &slot, nullptr, static_cast<const char*>(i.in), i.inLen); }))
        << int{i.type};
    EXPECT_EQ(reinterpret_cast<char*>(&outLen), slot) << int{i.type};
    EXPECT_EQ(3, CodeOf([&] { main->GetData(i.type, nullptr, nullptr, static_cast<const char*>(i.in), i.inLen); }))
        << int{i.type};
  }
}

TEST_F(HostResultsTest, ANegativeInputLengthIsRefusedForEveryAnsweredType) {
  const HostEmployee employee{};
  const HostJobRecord job{};
  HostClient client{};
  struct Input {
    unsigned char type;
    const void* in;
  } inputs[] = {{0, &employee}, {2, &client}, {6, &job}, {7, &job}, {8, &job}, {9, &job}, {13, &job}, {14, "T0101"}, {15, &job}};
  for (const Input& i : inputs) {
    for (int length : {-1, INT32_MIN}) {
      std::string text;
      EXPECT_EQ(3, Get(i.type, i.in, length, &text)) << int{i.type} << " " << length;
      EXPECT_EQ("Hibás adatméret!", text);
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(-7, outLen);
    }
  }
}

TEST_F(HostResultsTest, EmployeesOfAKindSortedByBytes) {
  const std::string thirty(30, 'Q');
  int n = 200;
  for (const std::string& id : {std::string("a"), std::string("A9"), std::string("Z"), std::string("ABC"),
                                std::string("A10"), std::string("AB"), thirty, std::string("\xC1gi")})
    Put("zovuzed", "Dolgozo", "DOL_ID", "00000000000000000000" + std::to_string(n++), {{"DGT_ID", kRow1}, {"DOL_AZONOSITO", id}});
  Put("zovuzed", "Dolgozo", "DOL_ID", "00000000000000000000299",
      {{"DGT_ID", kRow1}, {"DOL_AZONOSITO", "DELETED"}, {"DOL_TOROLT", "T"}});

  HostEmployee request[2] = {};
  request[1].kind = 1;  // only the first record counts
  ASSERT_EQ(0, Get(0, request, sizeof request));
  std::vector<std::string> ids;
  for (int i = 0; i < outLen / 32; ++i) {
    const auto& entry = reinterpret_cast<const HostEmployee*>(out)[i];
    ids.push_back(std::string(entry.id, strnlen(entry.id, 30)));
    EXPECT_EQ(0, entry.kind);
    EXPECT_EQ(0, entry.id[30]);
  }
  EXPECT_EQ(std::vector<std::string>({"A10", "A9", "AB", "ABC", thirty, "T0101", "T0102", "Z", "a", "\xC1gi"}), ids);
  EXPECT_EQ(static_cast<int>(ids.size()) * 32, outLen);
  // A short identifier is followed by zero bytes.
  const auto& first = reinterpret_cast<const HostEmployee*>(out)[0];
  for (int i = 3; i < 31; ++i) EXPECT_EQ(0, first.id[i]) << i;

  request[0].kind = 2;
  std::string text;
  EXPECT_EQ(-1, Get(0, request, sizeof request, &text));
  EXPECT_EQ("Dolgozó típusa nem neghatározható!", text);
  EXPECT_EQ(-7, outLen);
  EXPECT_EQ(3, Get(0, request, 33));
  EXPECT_EQ(3, Get(0, nullptr, 0));
  EXPECT_EQ(3, Get(0, request, 0));

  // Clerks all deleted: an empty block; no clerk row at all: nothing.
  request[0].kind = 1;
  for (const char* id : {"00000000000000000000103", "00000000000000000000104"})
    Put("zovuzed", "Dolgozo", "DOL_ID", id, {{"DOL_TOROLT", "T"}});
  ASSERT_EQ(0, Get(0, request, 32));
  EXPECT_NE(nullptr, out);
  EXPECT_EQ(0, outLen);
  for (const char* id : {"00000000000000000000103", "00000000000000000000104"})
    Put("zovuzed", "Dolgozo", "DOL_ID", id, {{"DGT_ID", kRow3}});
  ASSERT_EQ(0, Get(0, request, 32));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, outLen);
}

TEST_F(HostResultsTest, VehicleSummaryFromFuelAndClass) {
  HostCustomer c(4001, "Kiss Ödön");
  AnsiString vehicleId;
  main->UpdateData(c.Wire(), &vehicleId, false);
  struct Case {
    const char* fuel;
    const char* envClass;
    int code;
    const char* text;
    uint8_t sheet, catalyst;
  } cases[] = {
      {kRow1, kRow1, 0, "", 1, 0},
      {kRow2, "00000000000000000000005", 0, "", 2, 1},
      {kRow3, "00000000000000000000005", 0, "", 1, 1},  // petrol-alcohol goes on petrol sheets
      {"00000000000000000000099", kRow1, -1, "Üzemanyag típusa nem meghatározható!", 0, 0},
      {kRow1, "00000000000000000000099", -1, "Katalizátor léte nem meghatározható!", 1, 0},
  };
  for (const Case& k : cases) {
    Put("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, {{"HA_ID", k.fuel}, {"KVO_ID", k.envClass}});
    std::string text;
    EXPECT_EQ(k.code, Get(2, &c.client, sizeof c.client, &text)) << k.fuel << k.envClass;
    EXPECT_EQ(k.text, k.code ? text : std::string());
    ASSERT_EQ(6, outLen);
    const uint8_t expected[6] = {k.sheet, k.catalyst, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, out, 6)) << k.fuel << k.envClass;
  }
  // A fuel that admits two sheet types names none; the catalyst flag still counts.
  {
    DbDescription d = (*dmShared->GetDbDescMap())["ecknaplo"];
    RdmTable fuelSheets(d, "Hajt_Iglap");
    fuelSheets.ClearRecBuffer();
    fuelSheets["HA_ID"] = kRow1;
    fuelSheets["IGT_ID"] = kRow2;
    fuelSheets.Append();
  }
  Put("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, {{"HA_ID", kRow1}, {"KVO_ID", "00000000000000000000003"}});
  ASSERT_EQ(0, Get(2, &c.client, sizeof c.client));
  EXPECT_EQ(0, std::memcmp("\0\x01\0\0\0\0", out, 6));
  // An unknown host client: the zeroed block stays with the host.
  c.client.hostId = 4999;
  std::string text;
  EXPECT_EQ(-1, Get(2, &c.client, sizeof c.client, &text));
  EXPECT_EQ("Ügyfél adat nem található!", text);
  ASSERT_EQ(6, outLen);
  EXPECT_EQ(0, std::memcmp("\0\0\0\0\0\0", out, 6));
  EXPECT_EQ(3, Get(2, &c.client, sizeof c.client - 1));
}

TEST_F(HostResultsTest, JobRecordReadBackByOperation) {
  struct Case {
    int operation;
    const char* rating;
    const char* sheetType;
    uint8_t sheet, sticker;
    int16_t qualified;
  } cases[] = {
      {0, "", kRow1, 1, 2, 1},   {2, kRow1, kRow2, 2, 0, 1}, {3, kRow1, kRow1, 0, 2, 1},
      {5, kRow1, kRow3, 0, 2, 1}, {4, kRow1, kRow1, 0, 0, 1}, {8, kRow1, kRow1, 0, 0, 1},
      {0, kRow3, kRow1, 0, 0, 0},
  };
  int worksheet = 300;
  for (const Case& k : cases) {
    const std::string certificate = "00000000000000000001001";
    Put("ecknaplo", "Tanusitvany", "TAN_ID", certificate, {{"MIN_ID", k.rating}, {"IGT_ID", k.sheetType}, {"PLASZ_ID", kRow2}});
    Link(++worksheet, certificate, k.operation);
    HostJobRecord request{};
    std::memset(&request, 0x5A, sizeof request);
    request.worksheetId = worksheet;
    request.worksheetNo = 77;
    ASSERT_EQ(0, Get(9, &request, sizeof request)) << k.operation;
    ASSERT_EQ(static_cast<int>(sizeof(HostJobRecord)), outLen);
    HostJobRecord expected{};
    expected.worksheetId = worksheet;
    expected.worksheetNo = 77;
    expected.sheetKind = k.sheet;
    expected.stickerKind = k.sticker;
    expected.qualified = k.qualified;
    EXPECT_EQ(0, std::memcmp(&expected, out, sizeof expected)) << k.operation << " " << k.rating;
  }
  HostJobRecord request{};
  request.worksheetId = 999;
  ASSERT_EQ(0, Get(6, &request, sizeof request));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, outLen);
  Link(999, "00000000000000000009999", 0);
  std::string text;
  EXPECT_EQ(-1, Get(15, &request, sizeof request, &text));
  EXPECT_EQ("Tanúsítvány adat nem található!", text);
  EXPECT_EQ(-7, outLen);
  EXPECT_EQ(3, Get(13, &request, sizeof request + 1));
  EXPECT_EQ(3, Get(7, nullptr, 0));
}

TEST_F(HostResultsTest, WorksheetsOfACertifier) {
  Put("ecknaplo", "Tanusitvany", "TAN_ID", "00000000000000000001001", {{"TAN_TANADO", "T0101"}});
  Put("ecknaplo", "Tanusitvany", "TAN_ID", "00000000000000000001002", {{"TAN_TANADO", "T0101"}});
  Put("ecknaplo", "Tanusitvany", "TAN_ID", "00000000000000000001003", {{"TAN_TANADO", "T0102"}});
  Link(11, "00000000000000000001001", 0);
  Link(12, "00000000000000000001001", 4);
  Link(13, "00000000000000000001002", 0);
  Link(14, "00000000000000000001003", 0);

  auto ids = [&] {
    std::vector<int32_t> v(static_cast<std::size_t>(outLen) / 4);
    if (!v.empty()) std::memcpy(v.data(), out, v.size() * 4);
    std::sort(v.begin(), v.end());
    return v;
  };
  ASSERT_EQ(0, Get(14, "T0101", 0));
  EXPECT_EQ(std::vector<int32_t>({11, 12, 13}), ids());
  // The length bounds the text when it is given.
  ASSERT_EQ(0, Get(14, "T0102-and-more", 5));
  EXPECT_EQ(std::vector<int32_t>({14}), ids());
  ASSERT_EQ(0, Get(14, "T9999", 6));
  EXPECT_NE(nullptr, out);
  EXPECT_EQ(0, outLen);
  ASSERT_EQ(0, Get(14, nullptr, 0));
  EXPECT_EQ(0, outLen);
}

// The certifier's worksheets in the order the station keeps: its certificates in the order they
// were made, each one's links in the order their live rows were made; a link rewritten to another
// certificate keeps its row's place, and where a save's saver ended, the row it replaced stands in
// the live row's place (under the certificate that row names), or the worksheet is gone.
TEST_F(HostResultsTest, TheCertifiersWorksheetsComeInTheStationsOrder) {
  // Made in this order; 2 is another certifier's, 4 has no live link of its own.
  const struct {
    const char* id;
    const char* certifier;
  } certificates[] = {{"00000000000000000002003", "TX"},
                      {"00000000000000000002001", "TX"},
                      {"00000000000000000002004", "TY"},
                      {"00000000000000000002002", "TX"},
                      {"00000000000000000002005", "TX"}};
  for (const auto& c : certificates) Put("ecknaplo", "Tanusitvany", "TAN_ID", c.id, {{"TAN_TANADO", c.certifier}});
  // Live rows in the order they are made; each chain from the live row down (S settled, R a
  // waiting save whose lock another connection holds, E one whose saver ended), row i naming
  // certificate named[i]; rewritten: the certificate the live link is written to afterwards.
  const struct {
    int32_t worksheet;
    const char* chain;
    const char* named;
    int rewritten = -1;
  } rows[] = {
      {50, "S", "3"},       {40, "S", "0"},  {30, "S", "1"},        {20, "S", "0"},
      {10, "S", "2"},       {60, "S", "1", 3}, {70, "ES", "03"},    {80, "ES", "24"},
      {90, "E", "1"},       {35, "RS", "30"}, {45, "S", "0"},       {55, "EER", "131"},
  };
  const int other = qordb::Connect();
  DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
  int32_t stamp = 5000;
  for (const auto& r : rows) {
    for (size_t i = 0; r.chain[i]; ++i, ++stamp) {
      RdmTable row(d, i == 0 ? "MunkalapLink" : "MunkalapLinkElozo");
      row.ClearRecBuffer();
      row["S_MLAP_ID"] = r.worksheet;
      row["K_TAN_ID"] = certificates[r.named[i] - '0'].id;
      row["MUVELET"] = 0;
      row["MENTES"] = stamp;
      row["ELOZO"] = r.chain[i + 1] ? stamp + 1 : 0;
      row["FOLYAMAT"] = r.chain[i] == 'S' ? "" : "lock";
      row.Append();
      if (r.chain[i] == 'R') {
        ASSERT_EQ(0, QdbLockRecord(other, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, stamp));
      }
    }
    if (r.rewritten >= 0) Link(r.worksheet, certificates[r.rewritten].id, 0);
  }
  const auto told = [&](const char* certifier) {
    EXPECT_EQ(0, Get(14, certifier, 0));
    std::vector<int32_t> ids(static_cast<std::size_t>(outLen) / 4);
    if (!ids.empty()) std::memcpy(ids.data(), out, ids.size() * 4);
    return ids;
  };
  const std::vector<int32_t> tx{40, 20, 45, 30, 55, 50, 60, 70, 35, 80}, ty{10};
  // No sweep can be written: the reads tell the rows as the sweep would leave them.
  qordb::SetFault("BeginTransactionNow", 10001, 1000);
  EXPECT_EQ(tx, told("TX"));
  EXPECT_EQ(ty, told("TY"));
  EXPECT_EQ("00000000000000000002003", Column("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", "70", "K_TAN_ID"));
  qordb::ClearFaults();
  // Swept: the rows put back keep the places they were told in.
  EXPECT_EQ(tx, told("TX"));
  EXPECT_EQ("00000000000000000002002", Column("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", "70", "K_TAN_ID"));
  EXPECT_EQ("", Column("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", "90", "K_TAN_ID"));
  // One query over the keys: no certificate's whole row comes into the module.
  const uint64_t certificatesRead = qordb::RecordsHandedOut(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany);
  EXPECT_EQ(tx, told("TX"));
  EXPECT_EQ(certificatesRead, qordb::RecordsHandedOut(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany));
  EXPECT_EQ(ty, told("TY"));
  EXPECT_EQ(std::vector<int32_t>{}, told("TZ"));
  // A read that fails is told, never answered as an empty list.
  qordb::SetFault("FindLinked", 10011, 1);
  std::string text;
  EXPECT_NE(0, Get(14, "TX", 0, &text));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(-7, outLen);
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(tx, told("TX"));
  qordb::Disconnect(other);
}

// A worksheet's link as a read tells it: its chain walked from the live row down ELOZO to the
// first row whose saver has not ended (a row marked "lock" counts as ended when nobody holds its
// record lock), none when the walk runs out. While no sweep can be written (its begin refused)
// the reads answer 0 as the sweep would leave the rows, change nothing and log the failed sweep
// once, not once a call; once it can be written, a read's sweep leaves the rows so.
TEST_F(HostResultsTest, AWorksheetsLinkIsTheFirstRowOfItsChainWhoseSaverLives) {
  // Certificates told apart by their sheet and sticker kinds (operation 0) and their certifiers.
  const struct {
    const char* id;
    const char* sheet;
    const char* sticker;
    const char* certifier;
  } certificates[] = {{"00000000000000000001001", kRow1, kRow1, "TA"},
                      {"00000000000000000001002", kRow2, kRow2, "TB"},
                      {"00000000000000000001003", kRow1, kRow2, "TC"},
                      {"00000000000000000001004", kRow2, kRow1, "TD"}};
  for (const auto& c : certificates)
    Put("ecknaplo", "Tanusitvany", "TAN_ID", c.id, {{"IGT_ID", c.sheet}, {"PLASZ_ID", c.sticker}, {"TAN_TANADO", c.certifier}});
  // The chain from the live row down: S a settled row (no mark), R a waiting save whose lock
  // another connection holds, E one whose lock nobody holds. Row i names certificate i.
  const struct {
    const char* what;
    std::string chain;
    int linked;  // the certificate told (-1: none)
    bool broken = false;  // the last row names a row below it that is not there
  } cases[] = {
      {"settled alone", "S", 0},
      {"waiting alone", "R", 0},
      {"waiting over the row it replaced", "RS", 0},
      {"live ended, nothing below", "E", -1},
      {"live ended over the row it replaced", "ES", 1},
      {"live ended over another waiting save", "ER", 1},
      {"a replaced row ended below a waiting one", "RE", 0},
      {"several ended", "EER", 2},
      {"several ended over a settled row", "EES", 2},
      {"every row ended", "EEE", -1},
      {"live ended over a row that is not there", "E", -1, true},
  };
  const int other = qordb::Connect();
  DbDescription d = (*dmShared->GetDbDescMap())["ECK_Qo6"];
  // The worksheet's rows as they stand: live certificate, then each replaced row's stamp.
  const auto rows = [&](int32_t worksheet) {
    std::vector<std::string> seen{Column("ECK_Qo6", "MunkalapLink", "S_MLAP_ID", std::to_string(worksheet), "K_TAN_ID")};
    RdmTable replaced(d, "MunkalapLinkElozo");
    replaced["S_MLAP_ID"] = worksheet;
    if (replaced.Select("S_MLAP_ID", rdmBeforeFirst))
      while (replaced.Fetch()) seen.push_back(static_cast<std::string>(replaced["MENTES"]));
    return seen;
  };
  const auto told = [&](const char* certifier, int32_t worksheet) {
    EXPECT_EQ(0, Get(14, certifier, 0));
    const auto* ids = reinterpret_cast<const int32_t*>(out);
    return std::count(ids, ids + outLen / 4, worksheet) == 1;
  };
  const auto logged = [&] {
    const std::string log = dir.Read("EcDll.log");
    size_t n = 0;
    for (size_t at = log.find("most nem vonható vissza"); at != std::string::npos; at = log.find("most nem", at + 1)) ++n;
    return n;
  };
  int32_t worksheet = 600;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ++worksheet;
    const int32_t base = 1000 + 10 * worksheet;  // row i's stamp: base + i
    for (size_t i = 0; i < k.chain.size(); ++i) {
      const int32_t stamp = base + static_cast<int32_t>(i);
      const bool last = i + 1 == k.chain.size();
      RdmTable row(d, i == 0 ? "MunkalapLink" : "MunkalapLinkElozo");
      row.ClearRecBuffer();
      row["S_MLAP_ID"] = worksheet;
      row["K_TAN_ID"] = certificates[i].id;
      row["MUVELET"] = 0;
      row["MENTES"] = stamp;
      row["ELOZO"] = last ? (k.broken ? stamp + 5 : 0) : stamp + 1;
      row["FOLYAMAT"] = k.chain[i] == 'S' ? "" : "lock";
      row.Append();
      if (k.chain[i] == 'R') {
        ASSERT_EQ(0, QdbLockRecord(other, ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, stamp));
      }
    }
    const std::vector<std::string> before = rows(worksheet);
    HostJobRecord request{};
    request.worksheetId = worksheet;
    // What the reads answer: the certificate's kinds, or nothing.
    const auto expectTold = [&] {
      const std::optional<EcMain::WorksheetLink> link = main->LinkOf(worksheet);
      EXPECT_EQ(k.linked >= 0, link.has_value());
      if (link && k.linked >= 0) {
        EXPECT_EQ(certificates[k.linked].id, link->certificate);
      }
      ASSERT_EQ(0, Get(15, &request, sizeof request));
      if (k.linked < 0) {
        EXPECT_EQ(nullptr, out);
      } else {
        ASSERT_EQ(static_cast<int>(sizeof(HostJobRecord)), outLen);
        const auto* result = reinterpret_cast<const HostJobRecord*>(out);
        EXPECT_EQ(std::string(certificates[k.linked].sheet) == kRow1 ? 1 : 2, result->sheetKind);
        EXPECT_EQ(std::string(certificates[k.linked].sticker) == kRow1 ? 1 : 2, result->stickerKind);
      }
      for (int i = 0; i < static_cast<int>(std::size(certificates)); ++i)
        EXPECT_EQ(i == k.linked, told(certificates[i].certifier, worksheet)) << certificates[i].certifier;
    };
    // No sweep can be written: the rows stay as they are.
    qordb::SetFault("BeginTransactionNow", 10001, 1000);
    const size_t loggedBefore = logged();
    expectTold();
    EXPECT_EQ(before, rows(worksheet));
    const bool sweeps = k.chain.find('E') != std::string::npos || k.broken;
    ASSERT_EQ(0, Get(14, "TA", 0));
    EXPECT_EQ(loggedBefore + (sweeps ? 1 : 0), logged()) << "once, however many calls tried it since";
    qordb::ClearFaults();
    // Written: the sweep leaves the rows as the reads told them.
    expectTold();
    const long kept = std::count_if(k.chain.begin(), k.chain.end(), [](char c) { return c != 'E'; });
    const std::vector<std::string> after = rows(worksheet);
    EXPECT_EQ(k.linked >= 0 ? certificates[k.linked].id : "", after[0]);
    EXPECT_EQ(static_cast<size_t>(kept - (k.linked >= 0 ? 1 : 0)), after.size() - 1);
  }
}

}  // namespace
