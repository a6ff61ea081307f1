/*
 * Exercises the shared data module from date packing and record ids to the server clock check,
 * settings, message boxes, the busy window and control handling. The database groups work on a
 * module opened on a test server connection, with faults and the clock set through qordb, and
 * compare the returned codes with the rows left behind. The groups that show boxes install a
 * scripted driver first, then read its recorded boxes in order. The control groups build small
 * forms or frames in memory and look at their properties after the call.
 */
#include "core/SharedDataModule.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Qor_CustomMaskEdit.h"
#include "core/frm_Foglalt.h"
#include "core/tests/CoreTestDb.h"
#include "dbclient/DbDescError.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ToolEdit.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "testsupport/ClockChanges.h"
#include "testsupport/NoWaitInTransaction.h"
#include "testsupport/RuntimeZone.h"

namespace {

using coretest::SeededDb;
using namespace ectest;

constexpr int32_t k20070102_134509 = 1167741909;  // 2 January 2007 13:45:09 in Budapest
constexpr int32_t k20070102_000000 = 1167692400;
constexpr int32_t kWinterMorning = 1768467600;  // 15 January 2026 10:00:00 in Budapest
constexpr int32_t kSummerMorning = 1784102400;  // 15 July 2026 10:00:00 in Budapest

// ---- dates

TEST(SharedDates, DateToIntAndBack) {
  // The packed value is year * 10000 + month * 100 + day, so 2 January 2007 is 20070000 + 100 + 2
  // = 20070102; the time of day added below must not show in it.
  struct Case {
    int y, m, d, v;
  } cases[] = {{2007, 1, 2, 20070102}, {1999, 12, 31, 19991231}, {2024, 2, 29, 20240229}};
  for (const Case& c : cases) {
    EXPECT_EQ(TdmShared::DateToInt(EncodeDate(c.y, c.m, c.d) + EncodeTime(13, 45, 9, 0)), c.v);
    EXPECT_EQ(TdmShared::IntToDate(c.v), EncodeDate(c.y, c.m, c.d));
  }
  // Zero stands for no date in both forms, so it has to pass through instead of being split into
  // month 0 and day 0, which no calendar has.
  EXPECT_EQ(TdmShared::DateToInt(0.0), 0);
  EXPECT_EQ(TdmShared::IntToDate(0), 0.0);
  EXPECT_THROW(TdmShared::IntToDate(20070230), EConvertError);  // 30 February
  EXPECT_THROW(TdmShared::IntToDate(20071301), EConvertError);
}

// Unix times are Budapest's local time whatever the process's C runtime zone. The fields
// count as standard time: a summer time, the repeated autumn hour's first pass included, reads
// back one hour later; the skipped spring hour reads as standard time.
TEST(SharedDates, UnixTimesAreLocalAndTheZeroValuesMeetEachOther) {
  const struct {
    int32_t unix;
    TDateTime local;
    int32_t back;
  } cases[] = {
      {k20070102_134509, EncodeDate(2007, 1, 2) + EncodeTime(13, 45, 9, 0), k20070102_134509},
      {kSummerMorning, EncodeDate(2026, 7, 15) + EncodeTime(10, 0, 0, 0), kSummerMorning + 3600},
      {kAutumn0230Summer, EncodeDate(2026, 10, 25) + EncodeTime(2, 30, 0, 0), kAutumn0230Summer + 3600},
      {kAutumn0230Summer + 3600, EncodeDate(2026, 10, 25) + EncodeTime(2, 30, 0, 0), kAutumn0230Summer + 3600},
      {kSpring0159Winter, EncodeDate(2026, 3, 29) + EncodeTime(1, 59, 59, 0), kSpring0159Winter},
      {kSpring0300Summer, EncodeDate(2026, 3, 29) + EncodeTime(3, 0, 0, 0), kSpring0300Summer + 3600},
  };
  // No Budapest clock shows this time. Read as standard time it is 1800 seconds past 02:00, and
  // 02:00 is one second after 01:59:59, hence the + 1 + 1800 below.
  const TDateTime skipped = EncodeDate(2026, 3, 29) + EncodeTime(2, 30, 0, 0);
  for (const char* zone : kRuntimeZones) {
    RuntimeZone runtime(zone);
    const std::string where = ZoneName(zone);
    EXPECT_EQ(TdmShared::UnixToDateTime(0), 0.0) << where;
    EXPECT_EQ(TdmShared::DateTimeToUnix(0.0), 0) << where;
    for (const auto& c : cases) {
      EXPECT_EQ(TdmShared::UnixToDateTime(c.unix), c.local) << where << " " << c.unix;
      EXPECT_EQ(TdmShared::DateTimeToUnix(c.local), c.back) << where << " " << c.unix;
    }
    EXPECT_EQ(TdmShared::DateTimeToUnix(skipped), kSpring0159Winter + 1 + 1800) << where;
  }
}

TEST(SharedDates, ToQorDateTimeKeepsTheLocalTime) {
  TDateTime zero = 0.0;
  // A zero TDateTime is 30 December 1899 in the VCL; the conversion has to give an empty value
  // rather than that date.
  EXPECT_TRUE(TdmShared::ToQorDateTime(zero).IsEmpty());
  TDateTime d = EncodeDate(2007, 1, 2) + EncodeTime(13, 45, 9, 0);
  const qorDate::QorDateTime q = TdmShared::ToQorDateTime(d);
  EXPECT_EQ(q.DateTimeStr(true), "2007.01.02. 13:45:09");
}

// ---- record ids

class SharedIds : public SeededDb {
 protected:
  // Reads the counter row straight from database 21, to show what a draw stored and not just what
  // it returned. The name is the key, and the rest of the row starts as zeros. A failed lookup is
  // reported without stopping the test.
  zovuzed::ZOVUZEDSYS Counter(const char* name) {
    zovuzed::ZOVUZEDSYS row{};
    std::strcpy(row.TABLE_NAME, name);
    EXPECT_EQ(shared->Db->FindRec(21, row, 10000, 0), 0);
    return row;
  }
};

// An id is 23 characters: the six of ZZZMNK, eight for the clock and nine digits of the counter,
// which is why other tests take substr(14) for the number. The row holds the value to hand out
// next: the first draw creates it, returns 1 and leaves 2; the second returns 2 and leaves 3.
TEST_F(SharedIds, ANewCounterStartsAtOneAndTheStampIsTheServerClock) {
  qordb::SetClock(k20070102_134509);
  const AnsiString first = shared->GetNextId(21, "TESZT_SZAMLALO");
  const AnsiString stamp = "ZZZMNK\x34\x27\x21\x22\x2D\x4D\x29\x20";
  EXPECT_EQ(first, stamp + "000000001");
  EXPECT_EQ(first.size(), 23u);
  EXPECT_EQ(Counter("TESZT_SZAMLALO").NEXTID, 2);
  EXPECT_EQ(shared->GetNextId(21, "TESZT_SZAMLALO"), stamp + "000000002");
  EXPECT_EQ(Counter("TESZT_SZAMLALO").NEXTID, 3);
}

TEST_F(SharedIds, AnExistingCounterHandsOutItsValueAndMidnightGivesBlanks) {
  zovuzed::ZOVUZEDSYS row{};
  std::strcpy(row.TABLE_NAME, "CIMEK_T");
  row.NEXTID = 41;
  Insert(21, 10000, row);
  qordb::SetClock(k20070102_000000);
  AnsiString id;
  ASSERT_EQ(shared->TryGetNextId(21, "CIMEK_T", &id), 0);
  EXPECT_EQ(id.substr(14), "000000041");
  EXPECT_EQ(id.substr(10, 4), "    ");  // hour, minute, second and the blank
  EXPECT_EQ(Counter("CIMEK_T").NEXTID, 42);
}

TEST_F(SharedIds, OnlyTheModuleDatabasesCount) {
  // These database numbers give 10002 and leave the caller's string as it was; GetNextId turns the
  // same code into a DbDescError. Databases 22 and 23 at the end, and 21 in the tests around this
  // one, do hand out ids.
  for (int db : {19, 20, 24}) {
    AnsiString id = "unchanged";
    EXPECT_EQ(shared->TryGetNextId(db, "NAPLO", &id), 10002);
    EXPECT_EQ(id, "unchanged");
    try {
      shared->GetNextId(db, "NAPLO");
      ADD_FAILURE() << db;
    } catch (const DbDescError& e) {
      EXPECT_EQ(e.GetCode(), 10002);
      EXPECT_STREQ(e.what(), "Sikertelen keresés!");
      EXPECT_EQ(e.GetPos().file, "SharedDataModule");
      EXPECT_EQ(e.GetPos().function, "TdmShared::GetNextId");
      EXPECT_EQ(e.GetPos().line, 282);
    }
  }
  for (int db : {22, 23}) EXPECT_EQ(shared->GetNextId(db, "Naplo").substr(14), "000000001") << db;
}

// 999999999 is the largest number that fits the nine digits. It is still handed out and the row
// moves on to 1000000000; the next draw finds a value of ten digits, returns 10061 and leaves the
// row alone, so the id cannot grow past 23 characters.
TEST_F(SharedIds, AnExhaustedCounterGivesNoIdAndStaysAsItWas) {
  zovuzed::ZOVUZEDSYS row{};
  std::strcpy(row.TABLE_NAME, "TELE");
  row.NEXTID = 999999999;
  Insert(21, 10000, row);
  EXPECT_EQ(shared->GetNextId(21, "TELE").substr(14), "999999999");
  AnsiString id;
  EXPECT_EQ(shared->TryGetNextId(21, "TELE", &id), 10061);
  EXPECT_TRUE(id.empty());
  EXPECT_EQ(Counter("TELE").NEXTID, 1000000000);
}

// Even the first draw of a new counter goes through ModRec, and the caller gets its error code
// with an empty id, so a number that was not stored is not handed out.
TEST_F(SharedIds, AFailedCounterWriteMakesNoId) {
  qordb::SetFault("ModRec", 10005, 1);
  AnsiString id;
  EXPECT_EQ(shared->TryGetNextId(21, "HIBAS", &id), 10005);
  EXPECT_TRUE(id.empty());
}

// Workstations drawing from one counter at the same time each get values of their own.
TEST_F(SharedIds, WorkstationsDrawingAtOnceNeverShareAValue) {
  constexpr int kStations = 3, kDraws = 60;
  const std::string folder = dir.Linux("db");
  std::vector<std::pair<pid_t, int>> children;  // process, read end of its values
  for (int s = 0; s < kStations; ++s) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // The fork copied the parent's server state and connection. The child drops the copy and
      // opens the same folder anew, as a workstation of its own would.
      qordb::CloseServer();
      // The exit code tells the parent which step failed: 1 opening the folder, 2 an error code
      // from the draw, 3 an exception, 4 a short write to the pipe.
      int code = qordb::OpenServer(folder) == 0 ? 0 : 1;
      TdmShared station(nullptr);
      station.OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(qordb::Connect())));
      for (int i = 0; code == 0 && i < kDraws; ++i) {
        AnsiString id;
        try {
          if (station.TryGetNextId(22, "VERSENY", &id) != 0) code = 2;
        } catch (const QorExceptBase&) {
          code = 3;
        }
        const int32_t value = code == 0 ? std::atoi(id.substr(14).c_str()) : 0;
        if (code == 0 && write(fds[1], &value, sizeof value) != sizeof value) code = 4;
      }
      // Leaves without unwinding the copied fixture or running the exit handlers inherited from
      // the test program.
      _exit(code);
    }
    // The parent has to close its write end before the next fork; read gives end of file once no
    // process holds one, and otherwise the loop below would wait for ever.
    close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  std::set<int32_t> values;
  for (const auto& [pid, fd] : children) {
    int32_t value = 0;
    while (read(fd, &value, sizeof value) == sizeof value) EXPECT_TRUE(values.insert(value).second) << value;
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(values.size(), static_cast<size_t>(kStations * kDraws));
  ecknaplo::ECKNAPLOSYS row{};
  std::strcpy(row.TABLE_NAME, "VERSENY");
  ASSERT_EQ(shared->Db->FindRec(22, row, 10000, 0), 0);
  EXPECT_EQ(row.NEXTID, kStations * kDraws + 1);
}

using SharedOpen = SeededDb;

TEST_F(SharedOpen, OpeningAgainRebindsTheSameHandler) {
  DbHandler* first = shared->Db;
  const int other = qordb::Connect();
  // The connection number travels as an opaque pointer. Rebinding must keep the DbHandler object,
  // as a pointer taken earlier, like first here, has to go on working with the new connection.
  shared->OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(other)));
  EXPECT_EQ(shared->Db, first);
  EXPECT_EQ(shared->Db->GetHandle(), other);
  EXPECT_EQ(shared->HostDb, reinterpret_cast<void*>(static_cast<intptr_t>(other)));
}

TEST_F(SharedOpen, DatabasesThatDoNotOpenAreNamed) {
  const auto expectOpenFails = [&](const char* text) {
    TdmShared other(nullptr);
    try {
      other.OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
      ADD_FAILURE() << text;
    } catch (const QorExceptBase& e) {
      EXPECT_STREQ(e.what(), text);
      EXPECT_EQ(e.GetCode(), -1);
    }
    // A fault that the failed opening did not reach would otherwise strike in the next one.
    qordb::ClearFaults();
  };
  qordb::SetFault("GetDbDescription", 10002, 1);
  qordb::SetFault("OpenDbExA", 10006, 1);
  expectOpenFails("Rendszer-adatbázis megnyitása (SysDb) sikertelen!");
  qordb::SetFault("GetAllRec", 10002, 1);
  qordb::SetFault("FindList", 10002, 1);
  expectOpenFails("Zöldkártyás adatbázisok megnyitása sikertelen!");
}

// ---- server clock

class SharedClock : public SeededDb {
 protected:
  void Certificate(const char* id, int32_t stamp) {
    ecknaplo::Tanusitvany t{};
    std::strcpy(t.TAN_ID, id);
    t.TAN_LETREHOZAS = stamp;
    Insert(22, ecknaplo::REC_Tanusitvany, t);
  }
  void Remove(const char* id) {
    ecknaplo::Tanusitvany t{};
    std::strcpy(t.TAN_ID, id);
    ASSERT_EQ(shared->Db->DelRec(22, &t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0) << id;
  }
};

TEST_F(SharedClock, TheLastCertificateMayNotBeLaterThanTheServer) {
  qordb::SetClock(kWinterMorning);
  EXPECT_EQ(TdmShared::DateToInt(shared->GetServerTime()), 20260115);
  EXPECT_TRUE(shared->CheckServerClock());  // the seeded certificates carry no stamp
  // The limit is inclusive: a stamp equal to the server's second passes, one second later is
  // refused, and passes again once the clock has moved on by that second.
  Certificate("T1", kWinterMorning);
  EXPECT_TRUE(shared->CheckServerClock());
  Certificate("T2", kWinterMorning + 1);
  EXPECT_FALSE(shared->CheckServerClock());
  qordb::SetClock(kWinterMorning + 1);
  EXPECT_TRUE(shared->CheckServerClock());
}

// The check reads the server's local time as standard time: in summer time one hour ahead
// of the moment, in winter time (the repeated autumn hour's second pass too) the moment.
TEST_F(SharedClock, TheCheckReadsTheServersLocalTimeAsStandardTime) {
  struct Case {
    const char* what;
    int32_t clock;
    int32_t latest;  // the latest stamp the check passes
  } cases[] = {
      {"winter", kWinterMorning, kWinterMorning},
      {"summer", kSummerMorning, kSummerMorning + 3600},
      {"02:10 summer time on the autumn change", kAutumn0210Summer, kAutumn0210Summer + 3600},
      {"02:10 winter time on the autumn change", kAutumn0210Winter, kAutumn0210Winter},
      {"the last second before the spring gap", kSpring0159Winter, kSpring0159Winter},
      {"the first second after the spring gap", kSpring0300Summer, kSpring0300Summer + 3600},
  };
  for (const Case& c : cases) {
    qordb::SetClock(c.clock);
    Certificate("T1", c.latest);
    EXPECT_TRUE(shared->CheckServerClock()) << c.what;
    Certificate("T2", c.latest + 1);
    EXPECT_FALSE(shared->CheckServerClock()) << c.what;
    // The ids are used again by the next case. The spring times also lie before the autumn ones
    // that precede them here, so a certificate left over would be later than the spring clock and
    // make the check refuse.
    Remove("T1");
    Remove("T2");
  }
}

// A certificate saved at 02:30 summer time, the clock 40 minutes on at
// 02:10 winter time.
TEST_F(SharedClock, TheRepeatedHourAfterACertificateOfItsFirstPassPasses) {
  // By the wall clock 02:30 lies 20 minutes after 02:10, which would look like a certificate from
  // the future. As Unix times the stamp is 2400 seconds behind the clock, so the check passes.
  Certificate("T1", kAutumn0230Summer);
  qordb::SetClock(kAutumn0210Winter);
  EXPECT_TRUE(shared->CheckServerClock());
}

// The check refuses when it cannot read the last certificate: an error is no proof that the clock
// is right. That differs from an empty table, which passes in SharedEmptyDb below.
TEST_F(SharedClock, ADatabaseErrorIsShownAndRefuses) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  qordb::SetFault("LastRec", 10015, 1);
  EXPECT_FALSE(shared->CheckServerClock());
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Adatbázis hiba");
  EXPECT_EQ(driver.Boxes()[0].text, "Hibás kapcsolat!");
}

class SharedEmptyDb : public SeededDb {
 protected:
  void SetUp() override { Open(false); }
};

TEST_F(SharedEmptyDb, NoCertificateAtAllPasses) { EXPECT_TRUE(shared->CheckServerClock()); }

TEST_F(SharedEmptyDb, TransactionsNestOnTheSharedHandler) {
  shared->BeginTransaction("Teszt");
  shared->BeginTransaction("Belső");
  EXPECT_EQ(shared->Db->GetDepth(), 2);
  zovuzed::ZOVUZEDSYS row{};
  std::strcpy(row.TABLE_NAME, "ELDOBOTT");
  row.NEXTID = 5;
  // Written at depth 2: ending the inner level with true does not make the row final, and the
  // outer level's false takes it back.
  ASSERT_EQ(shared->Db->NewRec(21, &row, 10000), 0);
  EXPECT_EQ(shared->EndTransaction(true), 0);
  EXPECT_EQ(shared->EndTransaction(false), 0);
  EXPECT_EQ(shared->Db->FindRec(21, row, 10000, 0), 10002);  // rolled back
}

// A box that only tells, shown while the shared handler has a level open, waits for the end of
// the outermost level: the clerk reads it with the station's files unlocked. The next wait
// shows it, before what comes then.
TEST_F(SharedEmptyDb, ABoxThatOnlyTellsInsideATransactionIsShownOnceTheOutermostLevelHasEnded) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  const ectest::NoWaitInTransaction guard([this] { return handle; });
  shared->BeginTransaction("Teszt");
  shared->BeginTransaction("Belső");
  EXPECT_EQ(shared->MsgBox("Első", "a", MB_ICONERROR), IDOK);
  EXPECT_EQ(shared->ShowMsg("Második", "b", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(shared->EndTransaction(true), 0);
  shared->ShowToldLater();
  EXPECT_TRUE(driver.Boxes().empty()) << "the outer level is still open";
  EXPECT_EQ(shared->EndTransaction(false), 0);
  EXPECT_TRUE(driver.Boxes().empty());
  // Answers are used up in the order the boxes appear: the two postponed ones take an IDOK each
  // before the question gets its IDNO. The question's result would differ if it came first.
  for (int answer : {IDOK, IDOK, IDNO}) driver.Answer(answer);
  EXPECT_EQ(shared->AskBox("Harmadik", "c", MB_YESNO), IDNO);
  std::vector<AnsiString> captions;
  for (const TDriverRecord& box : driver.Boxes()) captions.push_back(box.caption);
  EXPECT_EQ(captions, (std::vector<AnsiString>{"Első", "Második", "Harmadik"}));
  // Outside a transaction a box is shown at once.
  EXPECT_EQ(shared->MsgBox("Negyedik", "d", MB_ICONERROR), IDOK);
  EXPECT_EQ(driver.Boxes().size(), 4u);
}

// ---- settings

class SharedIni : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    // OpenIni looks for .\EcKulso.ini, relative to the working directory, so each test runs inside
    // its own temporary folder. TearDown moves back before dir is destroyed.
    std::filesystem::current_path(dir.Linux());
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  void WriteSettings() {
    std::unique_ptr<IniHandlerEx> ini(
        IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing, ihIgnoreCase}, nullptr));
    ini->Write("Vod", "EMail", "allomas@example.hu");
    ini->Save();
  }

  TempDir dir;
  std::filesystem::path previous;
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TdmShared shared{nullptr};
};

TEST_F(SharedIni, AMissingFileIsShownAndGivesNoStore) {
  EXPECT_FALSE(shared.OpenIni());
  EXPECT_EQ(shared.GetIniHandler(), nullptr);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Inicializációs hiba");
  EXPECT_EQ(driver.Boxes()[0].text, "A .\\EcKulso.ini állomány nem található!");
  EXPECT_EQ(driver.Boxes()[0].flags, static_cast<unsigned>(MB_ICONERROR));
}

TEST_F(SharedIni, ReadsGiveTheDefaultOrAMessage) {
  WriteSettings();
  ASSERT_TRUE(shared.OpenIni());
  EXPECT_EQ(shared.ReadIni("vod", "email", ""), "allomas@example.hu");
  // A default that is not empty answers for a missing key or section without a box. An empty
  // default makes the same gap a message, and the call still returns an empty text.
  EXPECT_EQ(shared.ReadIni("Vod", "Hianyzo", "1"), "1");
  EXPECT_EQ(shared.ReadIni("Nincs", "Kulcs", "2"), "2");
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(shared.ReadIni("Vod", "Hianyzo", ""), "");
  EXPECT_EQ(shared.ReadIni("Nincs", "Kulcs", ""), "");
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Inicializációs hiba");
  EXPECT_EQ(driver.Boxes()[0].text, "A HIANYZO kulcs nem található!");
  EXPECT_EQ(driver.Boxes()[1].text, "A NINCS szekció nem található!");
}

TEST_F(SharedIni, WritesAreSavedAtOnce) {
  WriteSettings();
  ASSERT_TRUE(shared.OpenIni());
  shared.WriteIni("XML", "Url", "http://127.0.0.1/");
  std::unique_ptr<IniHandlerEx> check(IniHandlerEx::Create(".\\EcKulso.ini", IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ(check->Read("XML", "URL", ""), "http://127.0.0.1/");
}

TEST_F(SharedIni, WithoutAStoreReadsAndWritesAreShownNotCrashed) {
  // OpenIni was not called. The read returns an empty text, not the default x, and the read and
  // the write show one box each.
  EXPECT_EQ(shared.ReadIni("Vod", "EMail", "x"), "");
  shared.WriteIni("Vod", "EMail", "x");
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].text, "Hiányzó objektum!\n (IniHandlerEx)");
}

// ---- message boxes and error display

class SharedBoxes : public ::testing::Test {
 protected:
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TdmShared shared{nullptr};
};

TEST_F(SharedBoxes, BoxesPassTheirFlagsAndAskAddsTheQuestionIcon) {
  driver.Answer(IDNO);
  EXPECT_EQ(shared.AskBox("Kérdés", "Valóban?", MB_YESNO), IDNO);
  EXPECT_EQ(shared.ShowMsg("Cím", "", MB_OK | MB_ICONINFORMATION), IDOK);
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(driver.Boxes()[1].flags, static_cast<unsigned>(MB_ICONINFORMATION));
  EXPECT_EQ(driver.Boxes()[1].text, "");
}

TEST_F(SharedBoxes, WarningsAreShownOnlyWhenForced) {
  // Codes 250 to 499 count as warnings and stay silent unless forced: 249 and 500 are shown, 250
  // and 499 are not, and 300 appears when force is true.
  struct Case {
    int code;
    bool force;
    bool shown;
  } cases[] = {{249, false, true}, {250, false, false}, {300, false, false}, {499, false, false},
               {500, false, true}, {300, true, true},   {250, true, true},   {8, false, true}};
  for (const Case& c : cases) {
    driver.ClearRecords();
    shared.ShowQorError(QorExceptBase(c.code), "Mentés", c.force);
    ASSERT_EQ(driver.Boxes().size(), c.shown ? 1u : 0u) << c.code;
    if (!c.shown) continue;
    EXPECT_EQ(driver.Boxes()[0].caption, "Mentés (" + std::to_string(c.code) + ")");
    EXPECT_EQ(driver.Boxes()[0].text, QorExceptBase(c.code).what());
    EXPECT_EQ(driver.Boxes()[0].flags, static_cast<unsigned>(MB_ICONERROR));
  }
}

TEST_F(SharedBoxes, ATextAloneGetsTheBareCaptionAndAPositionItsThreeLines) {
  shared.ShowQorError(QorExceptBase("Nincs kapcsolat!"), "Mentés");
  shared.ShowQorError(DbDescError(10002, QorErrPos("SharedDataModule", "TdmShared::GetNextId", 282), StrVector()),
                      "Azonosító");
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].caption, "Mentés");
  EXPECT_EQ(driver.Boxes()[0].text, "Nincs kapcsolat!");
  EXPECT_EQ(driver.Boxes()[1].caption, "Azonosító (10002)");
  EXPECT_EQ(driver.Boxes()[1].text,
            "Sikertelen keresés!\nfile:\tSharedDataModule\nfunction:\tTdmShared::GetNextId\nline:\t282");
}

TEST_F(SharedBoxes, StandardAndVclErrorsShowTheirText) {
  shared.ShowStdError(std::runtime_error("elromlott"), "Nyomtatás");
  shared.ShowVclError(Exception(""), "Nyomtatás");
  ASSERT_EQ(driver.Boxes().size(), 2u);
  EXPECT_EQ(driver.Boxes()[0].text, "elromlott");
  EXPECT_EQ(driver.Boxes()[1].text, "");
  EXPECT_EQ(driver.Boxes()[1].caption, "Nyomtatás");
}

TEST_F(SharedBoxes, RightsAskTheInstalledCheck) {
  // With no check installed the right is granted. Once Rights is set, HasRight passes on the
  // number and returns the answer; the first question was asked before that, so asked holds just 7
  // and 8.
  EXPECT_TRUE(shared.HasRight(7));
  std::vector<int> asked;
  shared.Rights = [&](int right) {
    asked.push_back(right);
    return right != 7;
  };
  EXPECT_FALSE(shared.HasRight(7));
  EXPECT_TRUE(shared.HasRight(8));
  EXPECT_EQ(asked, (std::vector<int>{7, 8}));
}

// ---- busy window

TEST(SharedBusy, OneWindowAtATimeAndItGoesAwayOnce) {
  // frmFoglalt is a global pointer to the window. A second show reuses it and a second hide finds
  // it null; both return true. Calls are not counted: one hide ends two shows.
  TdmShared shared(nullptr);
  EXPECT_TRUE(shared.ShowBusy(true));
  TfrmFoglalt* busy = frmFoglalt;
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->Visible());
  EXPECT_TRUE(busy->Active());
  EXPECT_TRUE(shared.ShowBusy(true));
  EXPECT_EQ(frmFoglalt, busy);
  EXPECT_TRUE(shared.ShowBusy(false));
  EXPECT_EQ(frmFoglalt, nullptr);
  EXPECT_TRUE(shared.ShowBusy(false));
  EXPECT_EQ(frmFoglalt, nullptr);
}

TEST(SharedBusy, TheMainFormIsBackWhenTheWorkEnds) {
  TdmShared shared(nullptr);
  TForm main(nullptr);
  Application->SetMainForm(&main);
  shared.ShowBusy(true);
  EXPECT_FALSE(main.Enabled());
  shared.ShowBusy(false);
  EXPECT_TRUE(main.Enabled());
  // main is a local, so Application must let go of it before it is destroyed.
  Application->SetMainForm(nullptr);
}

// ---- controls

// A frame as the windows lay them out: a panel with controls, an action, a nested frame.
struct EditFrame {
  // frame is initialised before the constructor body runs, which the Add calls rely on. inner is
  // owned by frame but sits in panel, and innerEdit belongs to inner, so reaching it means going
  // down into a nested frame.
  EditFrame() {
    edit = Add<TEdit>(&frame);
    masked = Add<QorCustomMaskEdit>(&frame);
    date = Add<TDateEdit>(&frame);
    memo = Add<TMemo>(&frame);
    combo = Add<TComboBox>(&frame);
    list = Add<TListBox>(&frame);
    grid = Add<TStringGrid>(&frame);
    check = Add<TCheckBox>(&frame);
    button = Add<TButton>(&frame);
    speed = Add<TSpeedButton>(&frame);
    label = Add<TLabel>(&frame);
    panel = Add<TPanel>(&frame);
    action = new TAction(&frame);
    bound = Add<TButton>(&frame);
    bound->SetAction(action);
    inner = new TFrame(&frame);
    inner->SetParent(panel);
    innerEdit = Add<TEdit>(inner);
  }
  template <class T>
  T* Add(TWinControl* owner) {
    T* c = new T(owner);
    c->SetParent(owner);
    return c;
  }
  TFrame frame{nullptr};
  TEdit* edit;
  QorCustomMaskEdit* masked;
  TDateEdit* date;
  TMemo* memo;
  TComboBox* combo;
  TListBox* list;
  TStringGrid* grid;
  TCheckBox* check;
  TButton* button;
  TSpeedButton* speed;
  TLabel* label;
  TPanel* panel;
  TAction* action;
  TButton* bound;
  TFrame* inner;
  TEdit* innerEdit;
};

TEST(SharedControls, DisablingMakesEditsReadOnlyAndLeavesTheOthersAlone) {
  TdmShared shared(nullptr);
  EditFrame f;
  shared.EnableControls(&f.frame, false);
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{f.edit, f.date, f.memo, f.innerEdit}) {
    EXPECT_TRUE(e->ReadOnly) << e->ClassName();
    EXPECT_TRUE(e->Enabled()) << e->ClassName();
  }
  for (TControl* c : std::initializer_list<TControl*>{f.combo, f.list, f.grid, f.check, f.button, f.speed})
    EXPECT_FALSE(c->Enabled()) << c->ClassName();
  EXPECT_FALSE(f.masked->ReadOnly);
  EXPECT_TRUE(f.masked->Enabled());
  EXPECT_TRUE(f.label->Enabled());
  EXPECT_TRUE(f.panel->Enabled());
  EXPECT_FALSE(f.action->Enabled());
  EXPECT_FALSE(f.bound->Enabled());  // through its action, not directly

  shared.EnableControls(&f.frame, true);
  EXPECT_FALSE(f.edit->ReadOnly);
  EXPECT_TRUE(f.combo->Enabled());
  EXPECT_TRUE(f.action->Enabled());
  EXPECT_TRUE(f.bound->Enabled());
}

TEST(SharedControls, AFilterCanSkipANestedFrameOrTurnTheValue) {
  TdmShared shared(nullptr);
  EditFrame f;
  // The filter is called with the component at hand. Setting skip on inner also spares the edit
  // inside it, while value turns just that one component: the combo stays enabled and the check
  // box does not.
  shared.EnableControls(&f.frame, false, [&](TComponent* c, bool& value, bool& skip) {
    if (c == f.inner) skip = true;
    if (c == f.combo) value = true;
  });
  EXPECT_TRUE(f.edit->ReadOnly);
  EXPECT_FALSE(f.innerEdit->ReadOnly);
  EXPECT_TRUE(f.combo->Enabled());
  EXPECT_FALSE(f.check->Enabled());
}

TEST(SharedControls, ActionStatesComeBackAfterTheWork) {
  TdmShared shared(nullptr);
  TActionList list(nullptr);
  TAction save(nullptr), print(nullptr);
  save.SetActionList(&list);
  print.SetActionList(&list);
  print.SetEnabled(false);
  QorActionStates states;
  // The states have to be saved first, since DisableActions gets no list but the saved states.
  // Restoring brings back each action's own value: print was off before the work and stays off.
  shared.SaveActionStates(&list, states);
  shared.DisableActions(states);
  EXPECT_FALSE(save.Enabled());
  shared.RestoreActionStates(states);
  EXPECT_TRUE(save.Enabled());
  EXPECT_FALSE(print.Enabled());
}

TEST(SharedControls, ClearGridLeavesOneEmptyRow) {
  TdmShared shared(nullptr);
  struct Case {
    int fixedRows;
  } cases[] = {{1}, {0}, {2}};
  for (const Case& c : cases) {
    TStringGrid grid(nullptr);
    grid.SetColCount(3);
    grid.SetRowCount(6);
    grid.SetFixedRows(c.fixedRows);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 6; ++row) grid.SetCells(col, row, "x");
    shared.ClearGrid(&grid);
    // One row stays below the fixed ones, as the VCL wants fewer fixed rows than rows: 1, 0 and 2
    // fixed rows leave 2, 1 and 3 rows. Shrinking alone would leave the old x in that row, so it
    // must be blanked too.
    EXPECT_EQ(grid.RowCount(), c.fixedRows + 1);
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(grid.Cells(col, c.fixedRows), "") << col;
      if (c.fixedRows > 0) {
        EXPECT_EQ(grid.Cells(col, 0), "x");
      }
    }
  }
}

TEST(SharedControls, TheNextTabControlSkipsTheOnesWithoutATabStop) {
  TForm form(nullptr);
  auto* sheet = new QorCustomMaskEdit(&form);
  sheet->SetParent(&form);
  auto* km = new QorCustomMaskEdit(&form);
  km->SetParent(&form);
  auto* off = new TEdit(&form);
  off->SetParent(&form);
  off->TabStop = false;
  auto* next = new TEdit(&form);
  next->SetParent(&form);
  next->TabStop = true;
  EXPECT_EQ(TdmShared::NextTabControl(sheet), km);
  km->TabStop = false;
  EXPECT_EQ(TdmShared::NextTabControl(sheet), next);
  next->TabStop = false;
  // With no later stop the search returns null and not sheet itself.
  EXPECT_EQ(TdmShared::NextTabControl(sheet), nullptr);
  QorCustomMaskEdit alone(nullptr);
  EXPECT_EQ(TdmShared::NextTabControl(&alone), nullptr);
  EXPECT_EQ(TdmShared::GetParentForm(next), &form);
  EXPECT_EQ(TdmShared::GetParentForm(&form), nullptr);
}

}  // namespace
