/*
 * Tests a date-time value bound to a 14-digit field of a record buffer. While attached, each read
 * reloads the field and each change is written to it at once; a detached value starts from the
 * field's content and then lives apart. Now takes its time from the server behind a description, a
 * connection or a registry, and from the workstation when it has none of these. A failed clock
 * call must leave the earlier value in place. The binding may also go through a table, by field
 * name or alias.
 */
#include "dbclient/RdmDateTimeFld.h"

#include <gtest/gtest.h>

#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

class RdmDateTimeFldTest : public DbClientTest {
 protected:
  // Reads the text straight from the record buffer, past the object under test, so a change kept
  // only inside that object would show.
  std::string Stored() { return desc.GetFieldValue("tetel", "t_dt"); }
};

TEST_F(RdmDateTimeFldTest, AZeroFieldBindsEmptyAndStaysZero) {
  // The last argument is the detached flag: 0 ties the value to the field, 1 takes a copy.
  RdmDateTimeFld dt(&desc, "tetel", "t_dt", 0);
  EXPECT_TRUE(dt.IsEmpty());
  // An empty date-time is the text "0" in the buffer, both here and after Clear.
  EXPECT_EQ(Stored(), "0");
  EXPECT_EQ(dt.GetFieldNo(), DBCLTEST::FLD_Tetel_T_DT);
}

TEST_F(RdmDateTimeFldTest, AnAttachedValueReadsAndWritesTheField) {
  desc.SetFieldValue("20240101080000", "tetel", "t_dt");
  RdmFld field(&desc, "tetel", "t_dt");
  RdmDateTimeFld dt(field, 0);
  EXPECT_EQ(dt.DateTimeStr(false), "2024.01.01. 08:00:00");

  // A change is written at once, not overwritten by the old field value.
  dt = qorDate::QorDateTime(2024, 3, 15, 12, 30, 45, false);
  EXPECT_EQ(Stored(), "20240315123045");
  dt.AddDays(1);
  EXPECT_EQ(Stored(), "20240316123045");

  // Every read reloads the field.
  desc.SetFieldValue("20250601000000", "tetel", "t_dt");
  EXPECT_EQ(dt.DateStr(false), "2025.06.01.");

  dt.Clear();
  EXPECT_EQ(Stored(), "0");
  EXPECT_TRUE(dt.IsEmpty());
}

TEST_F(RdmDateTimeFldTest, ADetachedValueLeavesTheFieldAlone) {
  desc.SetFieldValue("20240101080000", "tetel", "t_dt");
  RdmDateTimeFld dt(&desc, "tetel", "t_dt", 1);
  EXPECT_EQ(dt.IsDetached(), 1);
  EXPECT_EQ(dt.DateStr(false), "2024.01.01.");
  dt.AddDays(3);
  EXPECT_EQ(Stored(), "20240101080000");
  // The second read does not reload the field: 2024.01.01 plus three days gives 2024.01.04, while
  // the buffer keeps the first day.
  EXPECT_EQ(dt.DateStr(false), "2024.01.04.");
}

TEST_F(RdmDateTimeFldTest, NowTakesTheServerClock) {
  qordb::SetClock(1700000000);  // 2023-11-14 22:13:20 UTC
  RdmDateTimeFld dt(&desc, "tetel", "t_dt", 0);
  dt.Now();
  EXPECT_EQ(Stored(), "20231114221320");
  EXPECT_EQ(dt.ToUnixTime(), 1700000000);

  RdmDateTimeFld loose;
  qordb::SetClock(1600000000);
  loose.Now(&desc);
  EXPECT_EQ(loose.ToUnixTime(), 1600000000);
  loose.Now(static_cast<QdbHandle>(h));
  EXPECT_EQ(loose.ToUnixTime(), 1600000000);
  // The unbound value took the clock twice, and neither call touched the record buffer.
  EXPECT_EQ(Stored(), "20231114221320");

  // No database: the workstation's clock.
  const time_t before = std::time(nullptr);
  // Now is overloaded for several pointer types, so a null argument needs the cast to choose one.
  loose.Now(static_cast<DbDescription*>(nullptr));
  EXPECT_GE(loose.ToUnixTime(), before);

  qordb::SetFault("GetServerTime", 10015, 1);
  try {
    dt.Now();
    FAIL();
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 10015);
    EXPECT_EQ(e.GetPos().function, "RdmDateTimeFld::Now");
  }
  // The clock is read before anything is stored, so the failed call leaves the last good time.
  EXPECT_EQ(Stored(), "20231114221320");
}

// A server clock past what the library's 32 bits hold is a clock problem, never a time read
// wrapped round; the field keeps what it held.
TEST_F(RdmDateTimeFldTest, NowRefusesAServerClockPastThe32Bits) {
  RdmDateTimeFld loose;
  qordb::SetClock(1600000000);
  loose.Now(static_cast<QdbHandle>(h));
  // Widened to 64 bits before adding: INT32_MAX + 1 is 2147483648, which would overflow as an int.
  qordb::SetClock(int64_t{INT32_MAX} + 1);
  EXPECT_THROW(loose.Now(static_cast<QdbHandle>(h)), ServerClockError);
  EXPECT_EQ(loose.ToUnixTime(), 1600000000);
  qordb::UseSystemClock();
}

TEST_F(RdmDateTimeFldTest, BadFieldsAreRefused) {
  EXPECT_THROW(RdmDateTimeFld(&desc, "tetel", "nincs", 0), DbDescError);
  EXPECT_THROW(RdmDateTimeFld(&desc, "tetel", "t_name", 0), DbDescError);  // 2006
  // The buffer accepts this text; only binding finds that it is no date-time. The error is caught
  // by the base type and carries 18, not one of the description's codes.
  desc.SetFieldValue("12345", "tetel", "t_dt");
  try {
    RdmDateTimeFld dt(&desc, "tetel", "t_dt", 0);
    FAIL();
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 18);
  }
}

TEST_F(RdmDateTimeFldTest, BindsToATableFieldByNameOrAlias) {
  RdmTable table(desc, "tetel");
  table.SetAlias("ido", "t_dt");
  table["ido"] = "20240101080000";
  // Aliases ignore letter case: set as "ido", found as "IDO".
  RdmDateTimeFld dt(table, "IDO", 0);
  EXPECT_EQ(dt.GetFieldNo(), DBCLTEST::FLD_Tetel_T_DT);
  EXPECT_EQ(dt.DateTimeStr(false), "2024.01.01. 08:00:00");
  dt.AddDays(1);
  EXPECT_EQ(Stored(), "20240102080000");
  RdmDateTimeFld detached(table, "ido", 1);
  detached.AddDays(1);
  EXPECT_EQ(Stored(), "20240102080000");
  const Thrown t = Catch([&] { RdmDateTimeFld(table, "t_dt", 0); });  // known only as "ido"
  EXPECT_EQ(t.code, 2003);
  // The names come back in upper case although they were given in lower case.
  EXPECT_EQ(t.args, StrVector() << "TETEL" << "T_DT");
}

TEST_F(RdmDateTimeFldTest, NowThroughARegistryUsesItsConnection) {
  qordb::SetClock(1700000000);
  DbDescMap registry;
  // The integer handle travels inside a pointer, so it is widened through intptr_t first.
  registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
  RdmDateTimeFld dt(&desc, "tetel", "t_dt", 0);
  dt.Now(&registry);
  EXPECT_EQ(Stored(), "20231114221320");

  // A null registry: the bound description's server clock, else the workstation's.
  qordb::SetClock(1600000000);
  dt.Now(static_cast<DbDescMap*>(nullptr));
  EXPECT_EQ(dt.ToUnixTime(), 1600000000);
  RdmDateTimeFld loose;
  const time_t before = std::time(nullptr);
  loose.Now(static_cast<DbDescMap*>(nullptr));
  EXPECT_GE(loose.ToUnixTime(), before);

  DbDescMap unbound;  // its handle is no connection
  EXPECT_EQ(Catch([&] { loose.Now(&unbound); }).code, 10015);
}

TEST_F(RdmDateTimeFldTest, LessComparesDateThenTime) {
  // The earlier date has the later hour, 23 against 1, so comparing the time first would give the
  // wrong order.
  const qorDate::QorDateTime a(2024, 1, 1, 23, 0, 0, false), b(2024, 1, 2, 1, 0, 0, false);
  EXPECT_TRUE(QorDateTimeLess(a, b));
  EXPECT_FALSE(QorDateTimeLess(b, a));
}

}  // namespace
