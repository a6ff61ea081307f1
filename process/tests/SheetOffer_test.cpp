#include "process/SheetOffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "process/ProcessUi.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using namespace ecknaplo;
using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

TEST(SheetOfferTest, LogsTakeOnlyTheirSheetTypes) {
  struct Case {
    int logType, sheetType;
    bool takes;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, 3, true}, Case{1, 4, true}, Case{1, 7, true}, Case{1, 8, true},
                        Case{1, 2, false}, Case{1, 5, false}, Case{1, 6, false}, Case{2, 2, true}, Case{2, 5, true},
                        Case{2, 6, true}, Case{2, 8, true}, Case{2, 1, false}, Case{2, 3, false}, Case{2, 4, false},
                        Case{2, 7, false}, Case{3, 1, false}, Case{3, 8, false}})
    EXPECT_EQ(tanbase::LogTakesSheetType(Id(c.logType), Id(c.sheetType)), c.takes) << c.logType << "/" << c.sheetType;
}

// The seeded open petrol log @101 (B1401231000126, sheets of certificates @1001-@1005) and
// diesel log @102 (D1401231000126).
class OfferedLogsTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    ASSERT_EQ(process.SetVehicle(Id(201)), 0);
  }
  std::vector<std::string> Offered() {
    std::vector<Naplo> logs;
    EXPECT_EQ(tanbase::LoadOfferedLogs(process, logs), 0);
    std::vector<std::string> numbers;
    for (const Naplo& l : logs) numbers.push_back(HostText(l.NAP_SZAM));
    return numbers;
  }
  void ChangeCertificates(int from, int to, const std::function<void(Tanusitvany&)>& change) {
    for (int id = from; id <= to; ++id) {
      Tanusitvany t{};
      SetHostText(t.TAN_ID, Id(id));
      ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
      change(t);
      Replace(kDbNumber, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID, t);
    }
  }
  void SetQuantity(int kelId, double quantity) {
    Keszlet_Leiro d{};
    SetHostText(d.KEL_ID, Id(kelId));
    ASSERT_EQ(shared->Db->FindRec(ECKRAKT::kDbNumber, d, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
    d.KEL_MENNYI = quantity;
    Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, d);
  }
  void SetFuel(int fuel) {
    SetHostText(process.Vehicle.HA_ID, Id(fuel));
  }

  TTanusitvanyBase process{nullptr};
};

TEST_F(OfferedLogsTest, TheFuelsSheetTypesChooseTheLogs) {
  const struct {
    int fuel;
    std::vector<std::string> logs;
  } cases[] = {{1, {"B1401231000126"}}, {2, {"D1401231000126"}}, {6, {"D1401231000126"}}, {4, {"B1401231000126"}}};
  for (const auto& c : cases) {
    SetFuel(c.fuel);
    EXPECT_EQ(Offered(), c.logs) << c.fuel;
  }
  // A fuel with sheet type 8 sees both kinds.
  ecknaplo::Hajt_Iglap both{};
  SetHostText(both.HA_ID, Id(2));
  SetHostText(both.IGT_ID, Id(8));
  Insert(kDbNumber, REC_Hajt_Iglap, both);
  SetFuel(2);
  std::vector<std::string> offered = Offered();
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"B1401231000126", "D1401231000126"}));
}

TEST_F(OfferedLogsTest, ALogIsOfferedOnlyOpenAndWithAFreeSheet) {
  ASSERT_EQ(Offered(), std::vector<std::string>{"B1401231000126"});
  // Closed: not offered whatever its sheets.
  Naplo log{};
  SetHostText(log.NAP_ID, Id(101));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, log, REC_Naplo, KEY_Naplo_NAP_ID), 0);
  SetHostText(log.NAA_ID, Id(2));
  Replace(kDbNumber, REC_Naplo, KEY_Naplo_NAP_ID, log);
  EXPECT_TRUE(Offered().empty());
  SetHostText(log.NAA_ID, Id(1));
  Replace(kDbNumber, REC_Naplo, KEY_Naplo_NAP_ID, log);

  // Four certificates carry a chassis number; the fifth's sheet is issued (quantity 0 in
  // the issuable store, no other place): none is free.
  ChangeCertificates(1001, 1004, [](Tanusitvany& t) { SetHostText(t.TAN_ALVAZSZAM, "X"); });
  SetQuantity(105, 0);
  EXPECT_TRUE(Offered().empty());
  // A second link of that certificate to an item in the issuable store makes it free again:
  // the link whose item has quantity 0 is passed over.
  ECKRAKT::TANUS_KESZLEI link{};
  SetHostText(link.KEL_ID, Id(104));
  SetHostText(link.TAN_ID, Id(1005));
  Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, link);
  EXPECT_EQ(Offered(), std::vector<std::string>{"B1401231000126"});
}

TEST_F(OfferedLogsTest, ALogWithoutCertificateRowsIsOffered) {
  Naplo log{};
  SetHostText(log.NAP_ID, Id(150));
  SetHostText(log.NAT_ID, Id(1));
  SetHostText(log.NAA_ID, Id(1));
  SetHostText(log.NAP_SZAM, "B1401231000226");
  Insert(kDbNumber, REC_Naplo, log);
  std::vector<std::string> offered = Offered();
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"B1401231000126", "B1401231000226"}));
}

// The open logs come in the order they were written, whatever their ids and numbers, among
// logs of other states (one whose state is the open one's without its last digit).
TEST_F(OfferedLogsTest, OpenLogsAreOfferedInTheOrderWrittenAmongLogsOfOtherStates) {
  const struct {
    int id;
    std::string state;
    const char* number;
  } logs[] = {{169, Id(1), "B1401231000926"},
              {168, Id(2), "B1401231000826"},
              {160, Id(1), "B1401231000026"},
              {167, Id(1).substr(0, 22), "B1401231000726"},
              {165, Id(1), "B1401231000526"},
              {166, Id(3), "B1401231000626"}};
  for (const auto& l : logs) {
    Naplo log{};
    SetHostText(log.NAP_ID, Id(l.id));
    SetHostText(log.NAT_ID, Id(1));
    SetHostText(log.NAA_ID, l.state);
    SetHostText(log.NAP_SZAM, l.number);
    Insert(kDbNumber, REC_Naplo, log);
  }
  EXPECT_EQ(Offered(), (std::vector<std::string>{"B1401231000126", "B1401231000926", "B1401231000026",
                                                 "B1401231000526"}));
}

TEST_F(OfferedLogsTest, AFuelWithoutSheetTypesGetsNoLogs) {
  SetFuel(99);
  std::vector<Naplo> logs{Naplo{}};
  EXPECT_NE(tanbase::LoadOfferedLogs(process, logs), 0);
  EXPECT_TRUE(logs.empty());
}

// The boxes shown since the driver's records were cleared, as "caption: text".
std::vector<std::string> Boxes(const TScriptedDriver& driver) {
  std::vector<std::string> out;
  for (const TDriverRecord& r : driver.Records())
    if (r.kind == TDriverRecord::Box) out.push_back(r.caption + ": " + r.text);
  return out;
}

// A read that fails (a status returned, or the handler's error state after a failed call of
// the same piece of work) is told as the failure: never "used", "held by another" or a log
// list without the failing log; once it has passed, the same action works.
TEST_F(OfferedLogsTest, AFailedReadIsToldNotTakenForTakenHeldOrNoSheet) {
  const auto failPieceOfWork = [this] {
    qordb::SetFault("GetAllRec", 10011, 1);
    std::vector<ECKRAKT::RAKTAR> rows;
    EXPECT_THROW(shared->Db->GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_RAKTAR), QorExceptBase);
    ASSERT_TRUE(shared->Db->InErrorState());
  };
  const auto reserve = [this] {
    AnsiString held;
    tanbase::SheetNews news = tanbase::SheetNews::Taken;
    const bool reserved = tanbase::ReserveSheet(process, held, "B2600001", "B1401231000126", nullptr, "test", &news);
    EXPECT_EQ(news, tanbase::SheetNews::Free);
    if (reserved) tanbase::ReleaseSheet(process, held);
    return reserved ? 0 : 1;
  };
  const auto offer = [this] {
    std::vector<Naplo> logs{Naplo{}};
    const int st = tanbase::LoadOfferedLogs(process, logs);
    EXPECT_TRUE(st == 0 ? logs.size() == 1 : logs.empty()) << logs.size();
    return st;
  };
  const auto offerTold = [this] {
    std::vector<Naplo> logs;
    return tanbase::OfferLogs(process, logs, "test");
  };
  // 1 while no sheet is listed.
  const auto listSheets = [this] {
    EXPECT_EQ(process.SetLog("B1401231000126"), 0);
    std::vector<Keszlet_Leiro> sheets{Keszlet_Leiro{}};
    tanbase::ListFreeSheets(process, sheets, "test");
    return sheets.empty() ? 1 : 0;
  };
  // 1 while the staff may not work.
  const auto staff = [this] {
    EXPECT_EQ(process.SetClerk(Id(103)), 0);
    EXPECT_EQ(process.SetCertifier(Id(101)), 0);
    return tanbase::StaffMayWork(process, "test") ? 0 : 1;
  };
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::function<int()> action;
    int status;  // the action's while the failure lasts
    std::vector<std::string> told;
  };
  const Case cases[] = {
      // The sheet's lock is taken (two finds and the lock), its re-read fails.
      {"the reserved sheet's re-read", [] { qordb::SetFault("FindRec", 10000, 1, 2); }, reserve, 1,
       {"Hiba!: Lockolási hiba!"}},
      {"the sheet's lock in the error state", failPieceOfWork, reserve, 1, {"Hiba!: Hibás kapcsolat!"}},
      {"an offered log's sheet item", [] { qordb::SetFault("FindRec", 10000, 1); }, offer, 10000, {}},
      {"the offered logs in the error state", failPieceOfWork, offer, 10015, {}},
      {"the offered logs of a window", failPieceOfWork, offerTold, 10015, {"Hiba!: Hibás kapcsolat!"}},
      {"a log's sheet items", [] { qordb::SetFault("FindRec", 10000, 1, 2); }, listSheets, 1,
       {"Hiba!: Lockolási hiba!"}},
      {"the fuel's row", [] { qordb::SetFault("FindRec", 10000, 1); }, [this] { return process.SetFuel(Id(1), true); },
       10000, {}},
      {"the fuel's sheet type", [] { qordb::SetFault("FindRec", 10000, 1, 1); },
       [this] { return process.SetFuel(Id(1), true); }, 10000, {}},
      // The two staff rows are found, then the clerk's check fails, then the certifier's.
      {"the clerk's right", [] { qordb::SetFault("FindRec", 10000, 1, 2); }, staff, 1, {"Hiba!: Lockolási hiba!"}},
      {"the certifier's right", [] { qordb::SetFault("FindRec", 10000, 1, 3); }, staff, 1, {"Hiba!: Lockolási hiba!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    driver.ClearRecords();
    EXPECT_EQ(c.action(), c.status);
    EXPECT_EQ(Boxes(driver), c.told);
    qordb::ClearFaults();
    DbHandler::EndPieceOfWork();
    driver.ClearRecords();
    EXPECT_EQ(c.action(), 0);
    EXPECT_TRUE(Boxes(driver).empty());
  }
}

// The sheet's re-read fails with a server error once its lock is taken: the failure passes on
// as its exception, the lock gone with it, and another workstation takes the sheet.
TEST_F(OfferedLogsTest, AReReadThatThrowsLetsTheLockGo) {
  AnsiString held;
  qordb::SetFault("FindRec", 10011, 1, 2);  // the lock's two finds pass, the re-read fails
  EXPECT_THROW(tanbase::ReserveSheet(process, held, "B2600001", "B1401231000126", nullptr, "test"), QorExceptBase);
  qordb::ClearFaults();
  EXPECT_TRUE(held.empty());
  const int other = qordb::Connect();
  EXPECT_EQ(QdbLockRecord(other, kDbNumber, REC_Tanusitvany, 1001), 0);
  qordb::Disconnect(other);
}

// The save's lock list, row by row as the stores it guards are written: certificate, stock,
// results (the factory values' type twice), invoice, replacement mark, log; each for writing.
TEST(SheetOfferTest, TheSavesLockListHoldsItsTwentyOneEntriesInOrder) {
  const struct {
    int db, recType;
  } rows[] = {{22, 10027}, {23, 10001}, {23, 10000}, {23, 10014}, {23, 10012}, {23, 10011}, {23, 10009},
              {23, 10013}, {23, 10004}, {22, 10039}, {22, 10000}, {22, 10035}, {22, 10041}, {22, 10041},
              {21, 10023}, {22, 10062}, {22, 10067}, {22, 10063}, {22, 10066}, {22, 10010}, {22, 10031}};
  const std::vector<Lockstruct> locks = tanbase::SaveLocks();
  ASSERT_EQ(locks.size(), 21u);
  for (size_t i = 0; i < locks.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(locks[i].db, rows[i].db);
    EXPECT_EQ(locks[i].recType, rows[i].recType);
    EXPECT_EQ(locks[i].lockType, 'w');
  }
}

}  // namespace
