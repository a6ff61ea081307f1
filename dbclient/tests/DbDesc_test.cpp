#include "dbclient/DbDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dbclient/DbDescError.h"
#include "dbclient/tests/DbClientTestDb.h"
#include "foundation/QorUtils.h"

namespace {

using namespace dbtest;

// The code and arguments of the DbDescError f throws; code 0 when it throws none.
struct Thrown {
  int code = 0;
  StrVector args;
  std::string function;
};
Thrown Catch(const std::function<void()>& f) {
  Thrown t;
  try {
    f();
  } catch (const DbDescError& e) {
    t.code = e.GetCode();
    t.args = e.GetArgs();
    t.function = e.GetPos().function;
  }
  return t;
}

class DbDescTest : public DbClientTest {
 protected:
  // Rows a (l 3), b (l 1), c (l 2), d (l 1), inserted in that order.
  void FourRows() {
    Insert(Row("a", "egy", 3));
    Insert(Row("b", "ketto", 1));
    Insert(Row("c", "harom", 2));
    Insert(Row("d", "ketto", 1));
  }
};

TEST_F(DbDescTest, LoadBuildsOneZeroBufferAndTwoEmptyListsPerRecord) {
  const DbDescription empty;
  EXPECT_EQ(empty.GetDbNo(), -1);
  EXPECT_STREQ(empty.GetDbName(), "");
  EXPECT_EQ(empty.GetRecType("tetel"), -1);
  EXPECT_EQ(empty.GetHandle(), kDbNoHandle);

  EXPECT_EQ(desc.GetDbNo(), kDb);
  EXPECT_STREQ(desc.GetDbName(), "DBCLTEST");
  EXPECT_EQ(desc.GetRecType("Sima"), kSima);
  for (const char* table : {"TETEL", "SIMA"}) {
    const int pos = desc.GetRecType(table) - 10000;
    const DbDescription::tRbf& list = desc.GetList(pos);
    EXPECT_EQ(list.len, 0);
    EXPECT_EQ(list.cur, -1);
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(desc.GetRecInfo(table).key, 1);
    EXPECT_EQ(desc.GetRecInfo(table).options, RdmTableOptions{rtoClearOnFindFail});
  }
  EXPECT_EQ(desc.GetList(0).recLen, static_cast<int>(sizeof(Tetel)));
  const Tetel zero{};
  const Tetel buffer = Buffer();
  EXPECT_EQ(std::memcmp(&buffer, &zero, sizeof zero), 0);
  EXPECT_FALSE(desc.ClearRecBuffer("nincs"));
  unsigned char* none = nullptr;
  EXPECT_FALSE(desc.CopyRecBuffer(&none, "nincs"));
  EXPECT_EQ(Catch([&] { desc.GetFldEntry(5000); }).code, 2003);
  EXPECT_EQ(desc.GetFldEntry(DBCLTEST::FLD_Tetel_T_FF).type, 'F');
  EXPECT_EQ(desc.GetPrimaryKeyFldNo("tetel"), DBCLTEST::FLD_Tetel_T_ID);
  EXPECT_EQ(desc.GetPrimaryKeyFldNo("sima"), -1);
  QoVector<std::string> members;
  desc.GetCompoundKeyFldNames("Tetel", "t_name_l", members);
  EXPECT_EQ(members, (QoVector<std::string>{"T_NAME", "T_L"}));
  QoVector<std::string> names;
  desc.GetRecFldNames(kSima, names, true);
  EXPECT_EQ(names, (QoVector<std::string>{"S_A", "S_B"}));
}

TEST_F(DbDescTest, ACopyHasItsOwnBuffersAndListsButNoOrState) {
  FourRows();
  ASSERT_TRUE(desc.Go("tetel", rdmFirst));
  const Tetel four[3] = {Row("x"), Row("y"), Row("z")};
  desc.SetList(0, four, sizeof four);
  ASSERT_TRUE(desc.MarkOr(kTetel, true));

  DbDescription copy(desc);
  EXPECT_FALSE(copy.IsOrBegun(0));
  EXPECT_EQ(copy.GetList(0).len, static_cast<int>(sizeof four));
  EXPECT_NE(copy.GetList(0).data, desc.GetList(0).data);
  EXPECT_EQ(copy.GetFieldValue("tetel", "t_id"), "a");
  copy.ClearList(0);
  copy.ClearRecBuffer("tetel");
  desc.MarkOr(kTetel, false);
  EXPECT_EQ(ListIds(), "x,y,z");
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "a");

  DbDescription& self = copy;
  copy = self;
  EXPECT_EQ(copy.GetDbNo(), kDb);
  DbDescription assigned;
  assigned = desc;
  EXPECT_EQ(assigned.GetHandle(), h);
  EXPECT_EQ(assigned.GetList(0).len, static_cast<int>(sizeof four));
}

TEST_F(DbDescTest, FieldValuesConvertByTypeLetter) {
  struct Case {
    const char* field;
    const char* in;
    std::string out;  // read back; ignored when an error is expected
    int error;
  };
  const std::string floatText = qorutils::ToString(static_cast<double>(0.1f), -1);
  const Case cases[] = {
      {"T_ID", "abc", "abc", 0},
      {"T_ID", "12345678901", "12345678901", 0},
      {"T_ID", "123456789012", "", 2006},
      {"T_PAD", "", "", 0},
      {"T_PAD", "A", "A", 0},
      {"T_PAD", "7", "7", 0},
      {"T_PAD", "41", "A", 0},
      {"T_PAD", "0x41", "A", 0},
      {"T_PAD", "0X61", "a", 0},
      {"T_PAD", "4G", "", 2004},
      {"T_PAD", "123", "", 2004},
      {"T_PAD", "0Y41", "", 2004},
      {"T_S", "70000", "4464", 0},
      {"T_S", "-5", "-5", 0},
      {"T_US", "65535", "65535", 0},
      {"T_US", "-1", "65535", 0},
      {"T_I", "abc", "0", 0},
      {"T_I", "12abc", "12", 0},
      {"T_I", " \t-7", "-7", 0},
      {"T_L", "3000000000", "-1294967296", 0},
      {"T_UL", "3000000000", "3000000000", 0},
      {"T_UL", "4294967295", "4294967295", 0},
      {"T_D", "-1", "4294967295", 0},
      {"T_FF", "0.1", "0 1", 0},
      {"T_FF", "2 5", "2 5", 0},
      {"T_FF", "-1234567.25", "-1234567 25", 0},
      {"T_F", "0.1", floatText, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.in);
    const int fldNo = desc.GetFldNo("tetel", c.field);
    ASSERT_TRUE(desc.SetFieldValue("9", fldNo) || c.error);
    const Tetel before = Buffer();
    const Thrown t = Catch([&] { EXPECT_TRUE(desc.SetFieldValue(c.in, "Tetel", c.field)); });
    EXPECT_EQ(t.code, c.error);
    if (c.error) {
      EXPECT_EQ(t.args, StrVector() << "TETEL" << c.field);
      const Tetel after = Buffer();
      EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
    } else {
      EXPECT_EQ(desc.GetFieldValue("tetel", c.field), c.out);
    }
  }
  EXPECT_NE(floatText, "0 1");
}

TEST_F(DbDescTest, GroupsAndKeysHaveNoTextAndUnknownFieldsAre2003) {
  const Tetel before = Buffer();
  EXPECT_FALSE(desc.SetFieldValue("1", "tetel", "t_group"));
  EXPECT_FALSE(desc.SetFieldValue("1", "tetel", "t_name_l"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_group"), "");
  const Tetel after = Buffer();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);

  Thrown t = Catch([&] { desc.GetFieldValue("tetel", "nincs"); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "nincs");
  t = Catch([&] { desc.SetFieldValue("1", "nincs", "t_id"); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.function, "DbDescription::SetFieldValue");
  EXPECT_EQ(Catch([&] { desc.GetFieldValue(9000); }).code, 2003);
}

TEST_F(DbDescTest, ATextFieldKeepsTheBytesAfterItsTerminator) {
  desc.SetFieldValue("abcdefgh", "tetel", "t_id");
  desc.SetFieldValue("ab", "tetel", "t_id");
  const Tetel t = Buffer();
  EXPECT_EQ(std::string(t.T_ID, 9), std::string("ab\0defgh", 8) + '\0');
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "ab");
}

TEST_F(DbDescTest, Hex2CharReadsOneCharacterOrTwoHexDigits) {
  EXPECT_EQ(DbDescription::Hex2Char(""), 0);
  EXPECT_EQ(DbDescription::Hex2Char("7"), '7');
  EXPECT_EQ(DbDescription::Hex2Char("fF"), '\xff');
  EXPECT_EQ(DbDescription::Hex2Char("0x0a"), '\n');
  const Thrown t = Catch([] { DbDescription::Hex2Char("0x1"); });
  EXPECT_EQ(t.code, 2004);
  EXPECT_TRUE(t.args.empty());
  EXPECT_EQ(t.function, "DbDescription::Hex2Char");
}

TEST_F(DbDescTest, SetIndexChecksTheKeyAndAnEmptyNameMeansNoKey) {
  FourRows();
  EXPECT_EQ(Catch([&] { desc.SetIndex("nincs", "t_id"); }).args, StrVector("nincs"));
  EXPECT_EQ(Catch([&] { desc.SetIndex("nincs", "t_id"); }).code, 2002);
  desc.SetIndex("tetel", "t_l");
  Thrown t = Catch([&] { desc.SetIndex("tetel", "t_i"); });
  EXPECT_EQ(t.code, 2009);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "t_i");
  EXPECT_EQ(Catch([&] { desc.SetIndex("tetel", "nincs"); }).code, 2003);
  EXPECT_EQ(desc.GetIndex("TETEL"), "T_L");

  // Key order of T_L, ties in insertion order.
  std::string walk;
  for (bool ok = desc.Go("tetel", rdmFirst); ok; ok = desc.Go("tetel", rdmNext)) walk += Id(Buffer());
  EXPECT_EQ(walk, "bdca");

  // No key (number 1 reaches the server): insertion order.
  desc.SetIndex("tetel", "");
  EXPECT_EQ(desc.GetIndex("tetel"), "");
  EXPECT_EQ(desc.GetRecInfo("tetel").key, 1);
  walk.clear();
  for (bool ok = desc.Go("tetel", rdmFirst); ok; ok = desc.Go("tetel", rdmNext)) walk += Id(Buffer());
  EXPECT_EQ(walk, "abcd");
  EXPECT_EQ(Catch([&] { desc.GetIndex("nincs"); }).code, 2002);
}

TEST_F(DbDescTest, GoMovesInKeyOrderAndKeepsStateAtTheEnds) {
  EXPECT_EQ(Catch([&] { desc.Go("tetel", rdmBeforeFirst); }).args, StrVector("tetel"));
  EXPECT_EQ(Catch([&] { desc.Go("tetel", -1); }).code, 2005);
  EXPECT_EQ(Catch([&] { desc.Go("nincs", rdmFirst); }).code, 2002);

  // An empty table: the buffer is cleared and the list emptied.
  SetBuffer(Row("stale"));
  desc.SetList(0, "0123456789012345678901234567890123456789012345678901234567890123", sizeof(Tetel));
  EXPECT_FALSE(desc.Go("tetel", rdmFirst));
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(desc.GetList(0).len, 0);

  FourRows();
  desc.SetIndex("tetel", "t_id");
  EXPECT_TRUE(desc.Go("tetel", rdmLast));
  EXPECT_EQ(Id(Buffer()), "d");
  EXPECT_FALSE(desc.Go("tetel", rdmNext));
  EXPECT_EQ(Id(Buffer()), "d");
  EXPECT_EQ(ListIds(), "d");
  EXPECT_TRUE(desc.Go("tetel", rdmPrev));
  EXPECT_EQ(Id(Buffer()), "c");
  EXPECT_TRUE(desc.Go("tetel", rdmCurrent));
  EXPECT_EQ(ListIds(), "c");
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);

  // A server error becomes the exception's code.
  qordb::SetFault("NextRec", 10011, 1);
  const Thrown t = Catch([&] { desc.Go("tetel", rdmNext); });
  EXPECT_EQ(t.code, 10011);
  EXPECT_TRUE(t.args.empty());
}

TEST_F(DbDescTest, FindFillsOrClearsTheBufferByOption5) {
  FourRows();
  desc.SetIndex("tetel", "t_id");
  SetBuffer(Row("c"));
  EXPECT_TRUE(desc.Find("tetel"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_name"), "harom");
  EXPECT_EQ(ListIds(), "c");

  SetBuffer(Row("x"));
  EXPECT_FALSE(desc.Find("TETEL"));
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(ListIds(), "");

  desc.RecInfo("tetel").options.erase(rtoClearOnFindFail);
  SetBuffer(Row("x"));
  desc.SetList(0, "0123456789012345678901234567890123456789012345678901234567890123", sizeof(Tetel));
  EXPECT_FALSE(desc.Find("tetel"));
  EXPECT_EQ(Id(Buffer()), "x");
  EXPECT_EQ(ListIds(), "");
}

TEST_F(DbDescTest, AddFindCollectsRecordsWithoutTouchingTheBuffer) {
  FourRows();
  desc.SetIndex("tetel", "t_id");
  for (const char* id : {"d", "a", "c"}) {
    SetBuffer(Row(id));
    EXPECT_TRUE(desc.Add_Find("tetel"));
    EXPECT_EQ(Id(Buffer()), id);
  }
  EXPECT_EQ(ListIds(), "d,a,c");
  SetBuffer(Row("x"));
  EXPECT_FALSE(desc.Add_Find("tetel"));
  EXPECT_EQ(Id(Buffer()), "x");
  EXPECT_EQ(ListIds(), "");
}

TEST_F(DbDescTest, FindNextAndPrevWalkEqualKeysAndCompoundKeysFind) {
  FourRows();
  SetBuffer(Row("", "ketto"));
  EXPECT_TRUE(desc.FindByKey("tetel", "T_NAME"));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");
  EXPECT_EQ(Id(Buffer()), "b");
  EXPECT_TRUE(desc.FindNext("tetel"));
  EXPECT_EQ(Id(Buffer()), "d");
  EXPECT_FALSE(desc.Add_FindNext("tetel"));
  SetBuffer(Row("", "ketto"));
  EXPECT_TRUE(desc.FindPrevByKey("tetel", "t_name"));
  EXPECT_EQ(Id(Buffer()), "b");

  SetBuffer(Row("", "harom", 2));
  EXPECT_TRUE(desc.FindByKey("tetel", "t_name_l"));
  EXPECT_EQ(Id(Buffer()), "c");
  SetBuffer(Row("", "harom", 3));
  EXPECT_FALSE(desc.Find("tetel"));

  qordb::SetFault("FindRec", 10011, 1);
  SetBuffer(Row("", "harom", 2));
  const Thrown t = Catch([&] { desc.Find("tetel"); });
  EXPECT_EQ(t.code, 10011);
  EXPECT_EQ(t.args, StrVector("TETEL"));
  EXPECT_EQ(t.function, "DbDescription::_Find");
}

TEST_F(DbDescTest, AMissingEntryPointIs10038AndNothingIsSent) {
  const auto saved = Fnc.pfFindRecPrev;
  Fnc.pfFindRecPrev = nullptr;
  const Thrown t = Catch([&] { desc.FindPrev("tetel"); });
  Fnc.pfFindRecPrev = saved;
  EXPECT_EQ(t.code, 10038);
  EXPECT_EQ(t.args, StrVector("pfFindRecPrev"));
  EXPECT_EQ(t.function, "DbDescription::_FindPrev");
}

TEST_F(DbDescTest, StepMovesInTheListAndDirection5StandsBeforeTheFirst) {
  EXPECT_FALSE(desc.Step("tetel", rdmFirst));
  const Tetel rows[4] = {Row("a"), Row("b"), Row("c"), Row("d")};
  desc.SetList(0, rows, sizeof rows);
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);

  struct Move {
    char direction;
    bool ok;
    int pos;
    const char* buffer;
  };
  const Move moves[] = {
      {rdmLast, true, 3, "d"},  {rdmNext, false, 3, ""}, {rdmPrev, true, 2, "c"},
      {rdmFirst, true, 0, "a"}, {rdmPrev, false, 0, ""}, {rdmNext, true, 1, "b"},
      {rdmBeforeFirst, true, -1, ""}, {rdmNext, true, 0, "a"},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(static_cast<int>(m.direction));
    EXPECT_EQ(desc.Step("tetel", m.direction), m.ok);
    EXPECT_EQ(desc.GetCursorPos("tetel"), m.pos);
    EXPECT_EQ(Id(Buffer()), m.buffer);
  }
  const Thrown t = Catch([&] { desc.Step("tetel", rdmCurrent); });
  EXPECT_EQ(t.code, 2005);
  EXPECT_EQ(t.args, StrVector("tetel"));
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(Catch([&] { desc.Step("nincs", rdmFirst); }).code, 2002);
}

TEST_F(DbDescTest, SetCursorPosAndListPrimitives) {
  const Tetel rows[3] = {Row("a"), Row("b"), Row("c")};
  desc.SetList(0, rows, 2 * sizeof(Tetel));
  EXPECT_TRUE(desc.SetCursorPos("tetel", 1));
  desc.AppendList(0, rows, sizeof rows);
  EXPECT_EQ(ListIds(), "a,b,a,b,c");
  EXPECT_EQ(desc.GetCursorPos("tetel"), 1);
  EXPECT_EQ(Id(Buffer()), "b");
  EXPECT_FALSE(desc.SetCursorPos("tetel", -2));
  EXPECT_FALSE(desc.SetCursorPos("tetel", 5));
  EXPECT_EQ(desc.GetCursorPos("tetel"), 1);
  EXPECT_TRUE(desc.SetCursorPos("tetel", 4));
  EXPECT_EQ(Id(Buffer()), "c");
  EXPECT_TRUE(desc.SetCursorPos("tetel", -1));
  EXPECT_EQ(Id(Buffer()), "");

  desc.SetList(0, rows, sizeof rows);
  EXPECT_EQ(ListIds(), "a,b,c");
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);
  desc.RecInfo("tetel").orderKey = "T_L";
  desc.ClearList(0);
  EXPECT_EQ(desc.GetList(0).data, nullptr);
  EXPECT_EQ(desc.GetList(0).len, 0);
  EXPECT_EQ(desc.GetCursorPos("tetel"), -1);
  EXPECT_EQ(desc.GetRecInfo("tetel").orderKey, "");

  // While an OR selection is begun the OR list is the current one.
  EXPECT_TRUE(desc.MarkOr(kTetel, true));
  EXPECT_FALSE(desc.MarkOr(10005, true));
  desc.SetList(0, rows, sizeof(Tetel));
  EXPECT_EQ(ListIds(), "a");
  desc.MarkOr(kTetel, false);
  EXPECT_EQ(ListIds(), "");
}

}  // namespace
