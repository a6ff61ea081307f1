/*
 * Exercises DbDescription, which holds for one database the record layouts and, per table, a
 * record buffer, a list of fetched records with a position, a current key and an order key.
 * Callers put key values into the buffer, run a find or selection on the server, and get the
 * results in buffer and list; stepping, sorting, dropping and aggregates then work on the list.
 * Many tests start from four rows a to d, named egy, ketto, harom, ketto. They check results,
 * error codes and the state left after failures, partly by injecting server faults or emptying
 * entries of the function table Fnc.
 */
#include "dbclient/DbDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dbclient/DbDescError.h"
#include "dbclient/tests/DbClientTestDb.h"
#include "foundation/QorUtils.h"

namespace {

using namespace dbtest;

class DbDescTest : public DbClientTest {};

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
    // Record types start at 10000, and the list index is the type less that base: type 10000 is
    // list 0.
    const int pos = desc.GetRecType(table) - 10000;
    const DbDescription::tRbf& list = desc.GetList(pos);
    EXPECT_EQ(list.len, 0);
    EXPECT_EQ(list.cur, -1);
    EXPECT_EQ(list.data, nullptr);
    // Key 1 is the starting state and stands for no key chosen; SetIndex with an empty name comes
    // back to it.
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
  StandardRows();
  ASSERT_TRUE(desc.Go("tetel", rdmFirst));
  const Tetel four[3] = {Row("x"), Row("y"), Row("z")};
  // SetList fills the list and leaves the record buffer alone, so the buffer still holds a from Go
  // while the list holds x, y, z. It must come before MarkOr, after which the current list is the
  // OR list.
  desc.SetList(0, four, sizeof four);
  ASSERT_TRUE(desc.MarkOr(kTetel, true));

  DbDescription copy(desc);
  EXPECT_FALSE(copy.IsOrBegun(0));
  EXPECT_EQ(copy.GetList(0).len, static_cast<int>(sizeof four));
  EXPECT_NE(copy.GetList(0).data, desc.GetList(0).data);
  EXPECT_EQ(copy.GetFieldValue("tetel", "t_id"), "a");
  copy.ClearList(0);
  copy.ClearRecBuffer("tetel");
  // Leaves the OR selection, so ListIds reads the ordinary list again; clearing the copy's list
  // and buffer must not have touched it.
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

// Every record type's buffer is whole and apart from the others, in the description and in
// its copies.
TEST_F(DbDescTest, RecordBuffersAreWholeAndApartInCopies) {
  const char* const tables[] = {"TETEL", "SIMA", "KETTO"};
  const auto length = [](DbDescription& d, const char* table) { return d.GetList(d.GetRecType(table) - 10000).recLen; };
  const auto fill = [&](DbDescription& d, int seed) {
    for (int i = 0; i < 3; ++i) {
      // A distinct byte per table, seed + i, fills the whole record length: with seed 1 the three
      // buffers hold 1, 2 and 3 throughout, so a wrong offset or length shows as a foreign byte.
      const std::string bytes(length(d, tables[i]), static_cast<char>(seed + i));
      ASSERT_TRUE(d.SetRecBuffer(bytes.data(), tables[i]));
    }
  };
  const auto expect = [&](DbDescription& d, int seed) {
    for (int i = 0; i < 3; ++i) {
      unsigned char* block = nullptr;
      ASSERT_TRUE(d.CopyRecBuffer(&block, tables[i]));
      const std::string bytes(reinterpret_cast<char*>(block), length(d, tables[i]));
      // CopyRecBuffer allocates the block with new[] and the caller owns it.
      delete[] block;
      EXPECT_EQ(bytes, std::string(bytes.size(), static_cast<char>(seed + i))) << tables[i];
    }
  };
  fill(desc, 1);
  DbDescription copy(desc);
  expect(copy, 1);
  fill(copy, 10);
  expect(desc, 1);
  expect(copy, 10);
  DbDescription assigned;
  assigned = copy;
  // Refilling the source after the assignment proves that assigned holds its own bytes: it must
  // still read 10, 11, 12, not 20, 21, 22.
  fill(copy, 20);
  expect(assigned, 10);
}

// Moving a description into a new one or over another gives what copying it gives.
TEST_F(DbDescTest, AMoveGivesWhatACopyGives) {
  StandardRows();
  ASSERT_TRUE(desc.Go("tetel", rdmFirst));
  const Tetel rows[2] = {Row("x"), Row("y")};
  desc.SetList(0, rows, sizeof rows);
  desc.SetVersion(1, 2, 3, 4);
  desc.RecInfo("tetel").key = DBCLTEST::FLD_Tetel_T_ID;
  ASSERT_TRUE(desc.MarkOr(kTetel, true));
  const auto state = [](DbDescription& d) {
    const DbDescription::tRbf& list = d.GetList(0);
    return d.GetFieldValue("tetel", "t_id") + "|" + std::string(reinterpret_cast<char*>(list.data), list.len) + "|" +
           std::to_string(list.cur) + "|" + std::to_string(d.IsOrBegun(0)) + "|" + std::to_string(d.GetVerMajor()) +
           std::to_string(d.GetVerBuild()) + "|" + std::to_string(d.GetRecInfo("tetel").key) + "|" +
           std::to_string(d.GetHandle()) + "|" + d.GetDbName();
  };
  // Taken with the OR selection begun, so it shows desc's OR list; a copy starts without that mark
  // and shows the ordinary list. That is why copies are compared with each other, and desc with
  // its own earlier state.
  const std::string original = state(desc);
  DbDescription copied(desc), source(desc);
  DbDescription moved(std::move(source));
  EXPECT_EQ(state(moved), state(copied));

  // Over a description with an OR selection begun, which it keeps either way.
  DbDescription copyTarget(desc), moveTarget(desc), other(desc);
  ASSERT_TRUE(copyTarget.MarkOr(kTetel, true));
  ASSERT_TRUE(moveTarget.MarkOr(kTetel, true));
  other.ClearList(0);
  other.SetVersion(5, 6, 7, 8);
  copyTarget = other;
  moveTarget = std::move(other);
  EXPECT_EQ(state(moveTarget), state(copyTarget));
  EXPECT_TRUE(moveTarget.IsOrBegun(0));
  EXPECT_EQ(moveTarget.GetVerMajor(), 5);
  EXPECT_EQ(state(desc), original) << "the source of the copies is as it was";
}

TEST_F(DbDescTest, CopiesShareTableInformationOnlyUntilOneChangesIt) {
  StandardRows();
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  desc.OrderBy("tetel", "t_l", false);
  // Each change, made on either holder of a shared copy, leaves the other as it was.
  struct Change {
    const char* what;
    std::function<void(DbDescription&)> apply;
  };
  const Change changes[] = {
      {"key", [](DbDescription& d) { d.SetIndex("tetel", "t_l"); }},
      {"option", [](DbDescription& d) { d.AddTableOption("tetel", rtoCacheLobs); }},
      {"order key", [](DbDescription& d) { d.OrderBy("tetel", "t_id", false); }},
      {"cleared order key", [](DbDescription& d) { d.ClearList(0); }},
      {"reference", [](DbDescription& d) { d.RecInfo("tetel").key = DBCLTEST::FLD_Tetel_T_ID; }},
  };
  // Key, order key and option count: each change in the list above alters at least one of the
  // three.
  auto state = [](const DbDescription& d) {
    const DbDescription::_RecInfoType& info = d.GetRecInfo("tetel");
    return std::to_string(info.key) + "/" + info.orderKey + "/" + std::to_string(info.options.count(rtoCacheLobs));
  };
  for (const Change& change : changes) {
    for (bool onCopy : {true, false}) {
      SCOPED_TRACE(std::string(change.what) + (onCopy ? " on the copy" : " on the source"));
      DbDescription source(desc);
      DbDescription copy(source);
      const std::string before = state(source);
      change.apply(onCopy ? copy : source);
      EXPECT_NE(state(onCopy ? copy : source), before);
      EXPECT_EQ(state(onCopy ? source : copy), before);
    }
  }
  // A reference RecInfo handed out keeps working on its own holder after copies are made.
  DbDescription source(desc);
  // The reference is taken before the copies are made, and written after. The copies must
  // therefore not share the information it points to, or the write of T_ID would show in them as
  // well.
  DbDescription::_RecInfoType& held = source.RecInfo("tetel");
  DbDescription copy(source);
  DbDescription assigned;
  assigned = source;
  held.orderKey = "T_ID";
  EXPECT_EQ(source.Order("tetel"), "T_ID");
  EXPECT_EQ(copy.Order("tetel"), "T_L");
  EXPECT_EQ(assigned.Order("tetel"), "T_L");
  // An unknown table raises the map's own exception here, not the 2002 that SetIndex or Go gives.
  EXPECT_THROW(copy.RecInfo("nincs"), QoMapExcept);
  EXPECT_THROW(copy.AddTableOption("nincs", rtoCacheLobs), QoMapExcept);
}

TEST_F(DbDescTest, FieldValuesConvertByTypeLetter) {
  struct Case {
    const char* field;
    const char* in;
    std::string out;  // read back; ignored when an error is expected
    int error;
  };
  // The float nearest to 0.1, widened to double, is about 0.1000000015, so its text differs from
  // the "0 1" of a double field; the last check of the test confirms that.
  const std::string floatText = qorutils::ToString(static_cast<double>(0.1f), -1);
  // Narrow integer fields wrap: 70000 - 65536 = 4464 in T_S, and 3000000000 - 4294967296 =
  // -1294967296 in T_L. T_PAD takes one character as itself and two, with or without 0x, as hex
  // digits, so 7 stays 7 and 41 becomes A. T_FF reads a point or a space but writes a space. T_ID
  // holds eleven characters; twelve give 2006.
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
      // A refused value must leave the whole record as it was, not just its own field.
      EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
    } else {
      EXPECT_EQ(desc.GetFieldValue("tetel", c.field), c.out);
    }
  }
  EXPECT_NE(floatText, "0 1");
}

TEST_F(DbDescTest, GroupsAndKeysHaveNoTextAndUnknownFieldsAre2003) {
  const Tetel before = Buffer();
  // A group or compound key covers other fields and has no text of its own: setting answers false,
  // reading gives an empty string, and neither raises an error. A name the table lacks does raise
  // 2003.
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
  // Writing ab over abcdefgh puts a terminator at index 2 and leaves defgh behind it, nine bytes
  // with the old terminator. Code comparing whole records sees these leftovers; reading the field
  // does not.
  EXPECT_EQ(std::string(t.T_ID, 9), std::string("ab\0defgh", 8) + '\0');
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "ab");
}

TEST_F(DbDescTest, Hex2CharReadsOneCharacterOrTwoHexDigits) {
  EXPECT_EQ(DbDescription::Hex2Char(""), 0);
  EXPECT_EQ(DbDescription::Hex2Char("7"), '7');
  EXPECT_EQ(DbDescription::Hex2Char("fF"), '\xff');
  EXPECT_EQ(DbDescription::Hex2Char("0x0a"), '\n');
  // Three characters are neither one character nor two digits with a prefix. Called directly, it
  // has no table or field to name, so the arguments are empty; the 2004 from SetFieldValue carries
  // both.
  const Thrown t = Catch([] { DbDescription::Hex2Char("0x1"); });
  EXPECT_EQ(t.code, 2004);
  EXPECT_TRUE(t.args.empty());
  EXPECT_EQ(t.function, "DbDescription::Hex2Char");
}

TEST_F(DbDescTest, SetIndexChecksTheKeyAndAnEmptyNameMeansNoKey) {
  StandardRows();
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
  // By T_L the order is b 1, d 1, c 2, a 3. Go answers false past the last record, which ends the
  // loop.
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
  // The literal merely supplies bytes for one record. SetList takes sizeof(Tetel) bytes from it,
  // so it must stay at least that long if the record grows.
  desc.SetList(0, "0123456789012345678901234567890123456789012345678901234567890123", sizeof(Tetel));
  EXPECT_FALSE(desc.Go("tetel", rdmFirst));
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(desc.GetList(0).len, 0);

  StandardRows();
  desc.SetIndex("tetel", "t_id");
  EXPECT_TRUE(desc.Go("tetel", rdmLast));
  EXPECT_EQ(Id(Buffer()), "d");
  // Unlike the empty table above, running off the end keeps the buffer, the list and the server's
  // position, so rdmPrev then moves from d to c.
  EXPECT_FALSE(desc.Go("tetel", rdmNext));
  EXPECT_EQ(Id(Buffer()), "d");
  EXPECT_EQ(ListIds(), "d");
  EXPECT_TRUE(desc.Go("tetel", rdmPrev));
  EXPECT_EQ(Id(Buffer()), "c");
  EXPECT_TRUE(desc.Go("tetel", rdmCurrent));
  EXPECT_EQ(ListIds(), "c");
  // Go puts the record it reads into the list as its single entry, so the position is 0 whichever
  // record that is.
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);

  // A server error becomes the exception's code.
  qordb::SetFault("NextRec", 10011, 1);
  const Thrown t = Catch([&] { desc.Go("tetel", rdmNext); });
  EXPECT_EQ(t.code, 10011);
  EXPECT_TRUE(t.args.empty());
}

TEST_F(DbDescTest, FindFillsOrClearsTheBufferByOption5) {
  StandardRows();
  desc.SetIndex("tetel", "t_id");
  // Find takes its key value from the record buffer and overwrites it with the record found.
  SetBuffer(Row("c"));
  EXPECT_TRUE(desc.Find("tetel"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_name"), "harom");
  EXPECT_EQ(ListIds(), "c");

  SetBuffer(Row("x"));
  EXPECT_FALSE(desc.Find("TETEL"));
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(ListIds(), "");

  // Without the option the buffer keeps x after a miss, but the list is emptied all the same.
  desc.RecInfo("tetel").options.erase(rtoClearOnFindFail);
  SetBuffer(Row("x"));
  desc.SetList(0, "0123456789012345678901234567890123456789012345678901234567890123", sizeof(Tetel));
  EXPECT_FALSE(desc.Find("tetel"));
  EXPECT_EQ(Id(Buffer()), "x");
  EXPECT_EQ(ListIds(), "");
  // A find the server refuses leaves the buffer as it was too.
  qordb::SetFault("FindRec", 10011, 1);
  EXPECT_EQ(Catch([&] { desc.Find("tetel"); }).code, 10011);
  EXPECT_EQ(Id(Buffer()), "x");
}

TEST_F(DbDescTest, AddFindCollectsRecordsWithoutTouchingTheBuffer) {
  StandardRows();
  desc.SetIndex("tetel", "t_id");
  for (const char* id : {"d", "a", "c"}) {
    SetBuffer(Row(id));
    // Add_Find appends the record found to the list, in the order asked for, and leaves the probe
    // in the buffer. The later miss on x empties the list gathered so far, so a caller must not
    // count on earlier hits after false.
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
  StandardRows();
  SetBuffer(Row("", "ketto"));
  // FindByKey makes T_NAME the current key, and FindNext goes on from there: b first, then d, the
  // other ketto, then nothing.
  EXPECT_TRUE(desc.FindByKey("tetel", "T_NAME"));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");
  EXPECT_EQ(Id(Buffer()), "b");
  EXPECT_TRUE(desc.FindNext("tetel"));
  EXPECT_EQ(Id(Buffer()), "d");
  EXPECT_FALSE(desc.Add_FindNext("tetel"));
  SetBuffer(Row("", "ketto"));
  EXPECT_TRUE(desc.FindPrevByKey("tetel", "t_name"));
  EXPECT_EQ(Id(Buffer()), "b");

  // A compound key reads its members from the buffer, here T_NAME and T_L. harom with 2 is c;
  // harom with 3 matches no record although the name does.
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

// A find by key defines its key and finds, in the server's one call or, where the library lacks
// it, in two: either way the same answer, the same key afterwards and the same error.
TEST_F(DbDescTest, AFindByKeyLeavesItsKeyAndTellsWhichHalfFailed) {
  StandardRows();
  const struct {
    const char* name;
    const char* key;
    Tetel probe;
    const char* fault;  // the server's entry point made to answer 10011
    int code;           // 0: found or not (found)
    bool found;
    const char* function;
    StrVector args;
    const char* keyAfter;
    const char* bufferAfter;  // a failed find clears it (option 5); a refused key leaves it
  } cases[] = {
      {"found", "t_name", Row("", "ketto"), nullptr, 0, true, "", StrVector(), "T_NAME", "b"},
      {"not found", "T_NAME", Row("x", "nincs"), nullptr, 0, false, "", StrVector(), "T_NAME", ""},
      {"no key field", "nincs", Row("x"), nullptr, 2003, false, "DbDescription::SetIndex",
       StrVector() << "tetel" << "nincs", "", "x"},
      {"no key field, no table", "nincs", Row("x"), nullptr, 2002, false, "DbDescription::SetIndex",
       StrVector("nincs"), "", "x"},
      {"a field of another table", "s_a", Row("x"), nullptr, 2003, false, "DbDescription::SetIndex",
       StrVector() << "tetel" << "s_a", "", "x"},
      {"a field that is no key", "t_i", Row("x"), nullptr, 2009, false, "DbDescription::SetIndex",
       StrVector() << "tetel" << "t_i", "", "x"},
      {"no key", "", Row("x"), nullptr, 10021, false, "DbDescription::_Find", StrVector("TETEL"), "", ""},
      {"the key refused", "t_name", Row("x", "ketto"), "DefineKey", 10011, false, "DbDescription::SetIndex",
       StrVector(), "", "x"},
      {"the find refused", "t_name", Row("x", "ketto"), "FindRec", 10011, false, "DbDescription::_Find",
       StrVector("TETEL"), "T_NAME", ""},
  };
  const auto oneCall = Fnc.pfFindRecByKey;
  ASSERT_NE(oneCall, nullptr);
  for (const bool inOne : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inOne ? ", one call" : ", two calls"));
      // Starts without a key, so an empty GetIndex afterwards shows that a refused key was not
      // kept.
      desc.SetIndex("tetel", "");
      SetBuffer(c.probe);
      if (c.fault) qordb::SetFault(c.fault, 10011, 1);
      // An empty entry in the function table makes FindByKey fall back to defining the key and
      // finding separately. It is put back straight after the call, so the rest of the loop runs
      // with the full table.
      Fnc.pfFindRecByKey = inOne ? oneCall : nullptr;
      bool found = false;
      const Thrown t = Catch([&] { found = desc.FindByKey(c.code == 2002 ? "nincs" : "tetel", c.key); });
      Fnc.pfFindRecByKey = oneCall;
      // Drops a fault the call may not have reached, so it cannot strike the next case.
      qordb::ClearFaults();
      EXPECT_EQ(t.code, c.code);
      EXPECT_EQ(found, c.found);
      if (c.code) {
        EXPECT_EQ(t.function, c.function);
        EXPECT_EQ(t.args, c.args);
      }
      EXPECT_EQ(desc.GetIndex("tetel"), c.keyAfter);
      EXPECT_EQ(Id(Buffer()), c.bufferAfter);
      // The server's key is the one the description names: a find without a key uses it.
      if (*c.keyAfter) {
        SetBuffer(Row("", "harom"));
        EXPECT_TRUE(desc.Find("tetel"));
        EXPECT_EQ(Id(Buffer()), "c");
      }
    }
  }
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
  // The list is a, b, c, d and starts at 0. A move off either end answers false, clears the buffer
  // and keeps the position, so rdmPrev after the failed step past d lands on c. rdmBeforeFirst
  // succeeds with position -1 and an empty buffer, from where rdmNext reaches a.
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
  // Step does not take rdmCurrent, which Go accepts: it raises 2005 and still clears the buffer.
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
  // Appending keeps position 1 and b in the buffer. The list now has 2 + 3 = 5 records, so
  // positions -1 to 4 are accepted, and -2 and 5 are refused without moving.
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
  // This goes to the OR list; once the mark is taken off, the ordinary list, cleared above, is the
  // current one again.
  desc.SetList(0, rows, sizeof(Tetel));
  EXPECT_EQ(ListIds(), "a");
  desc.MarkOr(kTetel, false);
  EXPECT_EQ(ListIds(), "");
}

// ---- selections

TEST_F(DbDescTest, SelectAndFetchFromStartPositionsFiveZeroAndTwo) {
  StandardRows();
  // An empty key selects the whole table. The third argument sets where the position starts, here
  // before the first record, so the first Fetch yields a.
  ASSERT_TRUE(desc.Select("tetel", "", rdmBeforeFirst));
  EXPECT_EQ(desc.GetCursorPos("tetel"), -1);
  std::string fetched;
  while (desc.Fetch("tetel")) fetched += Id(Buffer());
  EXPECT_EQ(fetched, "abcd");
  EXPECT_EQ(Id(Buffer()), "");
  // The Fetch that fails moves the position one past the last record, to 4, and clears the buffer;
  // a failed Step stays on the last.
  EXPECT_EQ(desc.GetCursorPos("tetel"), 4);

  desc.SetFieldValue("ketto", "tetel", "t_name");
  ASSERT_TRUE(desc.Select("TETEL", "t_name", rdmFirst));
  EXPECT_EQ(Id(Buffer()), "b");
  ASSERT_TRUE(desc.Fetch("tetel"));
  EXPECT_EQ(Id(Buffer()), "d");

  desc.SetFieldValue("egy", "tetel", "t_name");
  ASSERT_TRUE(desc.Select("tetel", "t_name", rdmNext));
  EXPECT_EQ(ListIds(), "a");
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);

  desc.RecInfo("tetel").orderKey = "T_L";
  desc.SetFieldValue("nincs", "tetel", "t_name");
  // No match clears the list, its order key and the buffer, and answers false.
  EXPECT_FALSE(desc.Select("tetel", "t_name", rdmBeforeFirst));
  EXPECT_EQ(ListIds(), "");
  EXPECT_EQ(desc.Order("tetel"), "");
  const Tetel zero{};
  const Tetel buffer = Buffer();
  EXPECT_EQ(std::memcmp(&buffer, &zero, sizeof zero), 0);

  Thrown t = Catch([&] { desc.Select("tetel", "nincs", rdmBeforeFirst); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "nincs");
  EXPECT_EQ(Catch([&] { desc.Select("nincs", "", rdmBeforeFirst); }).code, 2002);
  // The start position is checked after the server has answered: 2005 is raised, yet the list
  // already holds the four records.
  t = Catch([&] { desc.Select("tetel", "", 4); });
  EXPECT_EQ(t.code, 2005);
  EXPECT_EQ(ListIds(), "a,b,c,d");
}

TEST_F(DbDescTest, AddFormsAppendWithoutMovingAndRangeFormsEmptyFirst) {
  StandardRows();
  desc.SetFieldValue("ketto", "tetel", "t_name");
  ASSERT_TRUE(desc.Select("tetel", "t_name", rdmFirst));
  desc.SetFieldValue("2", "tetel", "t_l");
  // Adds c, whose T_L is 2, behind b and d, and keeps the position. A miss, as with 9 below,
  // leaves the list as it was.
  ASSERT_TRUE(desc.Add_Select("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "b,d,c");
  EXPECT_EQ(desc.GetCursorPos("tetel"), 0);
  desc.SetFieldValue("9", "tetel", "t_l");
  EXPECT_FALSE(desc.Add_Select("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "b,d,c");

  // Greater and less: key order, the list emptied before the call.
  desc.SetFieldValue("2", "tetel", "t_l");
  // T_L of at least 2 gives c 2, a 3, and at most 2 gives b 1, d 1, c 2. No record is current
  // afterwards, so the position is -1.
  ASSERT_TRUE(desc.Add_SelectGe("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "c,a");
  EXPECT_EQ(desc.GetCursorPos("tetel"), -1);
  desc.SetFieldValue("2", "tetel", "t_l");
  ASSERT_TRUE(desc.Add_SelectLe("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "b,d,c");
  desc.SetFieldValue("2", "tetel", "t_l");
  ASSERT_TRUE(desc.SelectLe("tetel", "t_l", rdmLast));
  EXPECT_EQ(Id(Buffer()), "c");
  desc.SetFieldValue("5", "tetel", "t_l");
  EXPECT_FALSE(desc.Add_SelectGe("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "");
  // An empty key means the whole table to Select, but a range needs a field to compare, so it is
  // refused with 2003.
  EXPECT_EQ(Catch([&] { desc.SelectGe("tetel", "", rdmFirst); }).code, 2003);
}

TEST_F(DbDescTest, SelectBetweenTakesTheFirstTwoRecordsAsBounds) {
  StandardRows();
  const Tetel one[1] = {Row("x", "", 2)};
  desc.SetList(0, one, sizeof one);
  const Thrown t = Catch([&] { desc.SelectBetween("tetel", "t_l", rdmFirst); });
  EXPECT_EQ(t.code, 2039);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "t_l");
  EXPECT_EQ(ListIds(), "x");

  const Tetel bounds[2] = {Row("x", "", 2), Row("y", "", 3)};
  desc.SetList(0, bounds, sizeof bounds);
  // Bounds 2 and 3 take in c 2 and a 3, both ends included. The Add form appends them behind the
  // bound records x and y; the plain form replaces the bounds.
  ASSERT_TRUE(desc.Add_SelectBetween("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "x,y,c,a");
  desc.SetList(0, bounds, sizeof bounds);
  ASSERT_TRUE(desc.SelectBetween("tetel", "t_l", rdmFirst));
  EXPECT_EQ(ListIds(), "c,a");
  EXPECT_EQ(Id(Buffer()), "c");
}

TEST_F(DbDescTest, OrSelectionsCombineTheListWithAnotherKey) {
  StandardRows();
  desc.SelectOr_Begin("tetel");
  EXPECT_FALSE(desc.Fetch("tetel"));
  EXPECT_EQ(desc.Size("tetel"), 0);
  // With nothing listed there is nothing to match, so the answer is false, and the OR selection
  // begun above ends nonetheless.
  EXPECT_FALSE(desc.SelectOr("tetel", "t_l", rdmFirst));
  EXPECT_FALSE(desc.IsOrBegun(0));

  // Records whose T_L equals that of any listed record (b and d: 1, c: 2), in key order.
  desc.SetFieldValue("ketto", "tetel", "t_name");
  ASSERT_TRUE(desc.Select("tetel", "t_name", rdmFirst));
  desc.SetFieldValue("c", "tetel", "t_id");
  ASSERT_TRUE(desc.Add_FindByKey("tetel", "t_id"));
  EXPECT_EQ(ListIds(), "b,d,c");
  // The listed T_L values are 1, 1 and 2; the repeated 1 still brings b and d once, and a with 3
  // stays out. The result replaces the list, whereas Add_SelectOr appends it again.
  ASSERT_TRUE(desc.SelectOr("tetel", "t_l", rdmBeforeFirst));
  EXPECT_EQ(ListIds(), "b,d,c");
  ASSERT_TRUE(desc.Add_SelectOr("tetel", "t_l"));
  EXPECT_EQ(ListIds(), "b,d,c,b,d,c");
  EXPECT_TRUE(desc.HasFindListOr());
}

TEST_F(DbDescTest, SelectNeKeepsTheRecordsWhoseFieldDiffers) {
  StandardRows();
  desc.SetFieldValue("ketto", "tetel", "t_name");
  ASSERT_TRUE(desc.SelectNe("tetel", "t_name", rdmFirst));
  EXPECT_EQ(ListIds(), "a,c");
  EXPECT_EQ(Id(Buffer()), "a");
  // The selection above put a into the buffer, so the value to differ from has to be set again.
  desc.SetFieldValue("ketto", "tetel", "t_name");
  ASSERT_TRUE(desc.Add_SelectNe("tetel", "t_name"));
  EXPECT_EQ(ListIds(), "a,c,a,c");
  EXPECT_EQ(Id(Buffer()), "d");  // the last record examined

  const Thrown t = Catch([&] { desc.SelectNe("tetel", "nincs", rdmFirst); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "nincs");
}

TEST_F(DbDescTest, SelectNeOfAValueEveryRecordHoldsLeavesAnEmptyList) {
  Insert(Row("a", "same"));
  Insert(Row("b", "same"));
  desc.SetFieldValue("same", "tetel", "t_name");
  // Answers true with an empty list, unlike Select, which answers false when nothing matches.
  // Check Size or Fetch, not the result.
  EXPECT_TRUE(desc.SelectNe("tetel", "t_name", rdmBeforeFirst));
  EXPECT_EQ(desc.Size("tetel"), 0);
  EXPECT_FALSE(desc.Fetch("tetel"));
}

TEST_F(DbDescTest, AFailedServerSelectionEmptiesTheListAndRaisesWithTableAndKey) {
  StandardRows();
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  qordb::SetFault("FindList", 10009, 1);
  const Thrown t = Catch([&] { desc.Select("tetel", "t_name", rdmFirst); });
  EXPECT_EQ(t.code, 10009);
  EXPECT_EQ(t.args, StrVector() << "tetel" << "t_name");
  EXPECT_EQ(t.function, "DbDescription::_Select");
  EXPECT_EQ(ListIds(), "");
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_TRUE(desc.ClearBuffer("tetel"));
  EXPECT_FALSE(desc.ClearBuffer("nincs"));
}

// ---- aggregates and ordering

TEST_F(DbDescTest, AggregatesOverTheListFormatSumsWithoutAnExponent) {
  EXPECT_EQ(desc.DoAggregate("tetel", "*", 0), "0");
  for (char op : {1, 2, 3, 4}) EXPECT_EQ(desc.DoAggregate("tetel", "t_l", op), "0");
  StandardRows();
  Insert(Row("e", "", 1234560));
  ASSERT_TRUE(desc.Select("tetel", "", rdmBeforeFirst));
  EXPECT_EQ(desc.DoAggregate("tetel", "*", 0), "5");
  // Operation 0 counts, 1 adds, 2 averages, 3 takes the largest and 4 the smallest. The sum is 3 +
  // 1 + 2 + 1 + 1234560 = 1234567 and the average 1234567 / 5 = 246913.4. Seven digits matter: a
  // default six-digit format would give 1.23457e+06.
  EXPECT_EQ(desc.DoAggregate("tetel", "t_l", 0), "5");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_l", 1), "1234567");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_l", 2), "246913.4");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_l", 3), "1234560");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_l", 4), "1");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_name", 3), "ketto");
  EXPECT_EQ(desc.DoAggregate("tetel", "t_name", 4), "");  // e has no name

  Thrown t = Catch([&] { desc.DoAggregate("tetel", "t_l", 5); });
  EXPECT_EQ(t.code, 2007);
  EXPECT_EQ(t.args, StrVector("tetel"));
  t = Catch([&] { desc.DoAggregate("tetel", "*", 1); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(Catch([&] { desc.DoAggregate("tetel", "t_name", 1); }).code, 2006);
  EXPECT_EQ(Catch([&] { desc.DoAggregate("tetel", "t_d", 3); }).code, 2006);
  EXPECT_EQ(Catch([&] { desc.DoAggregate("nincs", "*", 0); }).code, 2002);
}

TEST_F(DbDescTest, FractionalSumsAndAveragesKeepTheirDigits) {
  Tetel a = Row("a"), b = Row("b"), c = Row("c");
  a.T_FF = 0.5;
  b.T_FF = 0.25;
  c.T_FF = 1e15;
  a.T_I = 1;
  b.T_I = 2;
  c.T_I = 4;
  Insert(a);
  Insert(b);
  Insert(c);
  ASSERT_TRUE(desc.Select("tetel", "", rdmBeforeFirst));
  EXPECT_EQ(desc.DoAggregate("tetel", "t_i", 1), "7");
  // 7 / 3 comes out with fifteen significant digits.
  EXPECT_EQ(desc.DoAggregate("tetel", "t_i", 2), "2.33333333333333");
  // The exact sum is 1000000000000000.75; it is written out without an exponent, and the fraction
  // is lost. With the large value dropped, 0.5 + 0.25 gives 0.75.
  EXPECT_EQ(desc.DoAggregate("tetel", "t_ff", 1), "1000000000000000");
  ASSERT_TRUE(desc.Drop("tetel", 2));
  EXPECT_EQ(desc.DoAggregate("tetel", "t_ff", 1), "0.75");
}

TEST_F(DbDescTest, OrderByIsStableAscendingAndReversedDescending) {
  StandardRows();  // T_L: a 3, b 1, c 2, d 1
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  ASSERT_TRUE(desc.SetCursorPos("tetel", 1));
  desc.OrderBy("tetel", "t_l", false);
  EXPECT_EQ(ListIds(), "b,d,c,a");
  EXPECT_EQ(desc.Order("tetel"), "T_L");
  EXPECT_EQ(Id(Buffer()), "d");  // whatever the new order put at the position
  // Descending is the ascending order reversed as a whole, so the tie turns round too: b,d,c,a
  // becomes a,c,d,b.
  desc.OrderBy("tetel", "t_l", true);
  EXPECT_EQ(ListIds(), "a,c,d,b");
  desc.OrderBy("tetel", "t_id", false);
  // An empty field means the remembered one, here T_ID.
  desc.OrderBy("tetel", "", true);
  EXPECT_EQ(ListIds(), "d,c,b,a");
  EXPECT_EQ(desc.Order("tetel"), "T_ID");

  desc.ClearList(0);
  EXPECT_EQ(desc.Order("tetel"), "");
  desc.OrderBy("tetel", "t_l", false);
  EXPECT_EQ(desc.Order("tetel"), "T_L");
  EXPECT_EQ(Catch([&] { desc.OrderBy("tetel", "nincs", false); }).code, 2003);
  EXPECT_EQ(Catch([&] { desc.Order("nincs"); }).code, 2002);
}

TEST_F(DbDescTest, OrderByTextIgnoresLetterCase) {
  Insert(Row("1", "Bela"));
  Insert(Row("2", "anna"));
  Insert(Row("3", "Cecil"));
  ASSERT_TRUE(desc.Select("tetel", "", rdmBeforeFirst));
  desc.OrderBy("tetel", "t_name", false);
  // By byte value Bela and Cecil would come before anna, giving 1,3,2.
  EXPECT_EQ(ListIds(), "2,1,3");
  EXPECT_EQ(Id(Buffer()), "");  // no current record
  EXPECT_EQ(Catch([&] { desc.OrderBy("tetel", "t_d", false); }).code, 2006);
}

TEST_F(DbDescTest, GetRecCountAsksTheServer) {
  EXPECT_EQ(desc.GetRecCount("tetel"), 0);
  StandardRows();
  EXPECT_EQ(desc.GetRecCount("TETEL"), 4);
  EXPECT_EQ(desc.Size("tetel"), 0);
  // Code 10002, nothing found, counts as zero records, while 10015 below is raised.
  qordb::SetFault("GetCount", 10002, 1);
  EXPECT_EQ(desc.GetRecCount("tetel"), 0);
  qordb::SetFault("GetCount", 10015, 1);
  EXPECT_EQ(Catch([&] { desc.GetRecCount("tetel"); }).code, 10015);
}

// ---- locating and dropping

TEST_F(DbDescTest, LocatePosSearchesFromStartAndRestoresTheCurrentRecord) {
  StandardRows();
  EXPECT_EQ(desc.LocatePos("tetel", "t_name", "ketto", 0), -1);  // empty list
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  EXPECT_EQ(desc.LocatePos("tetel", "t_name", "ketto", -1), -1);
  EXPECT_EQ(Id(Buffer()), "a");
  // The search loads records into the buffer to compare them, then puts the current one back: a is
  // still there after b was found at 1.
  EXPECT_EQ(desc.LocatePos("tetel", "t_name", "ketto", 0), 1);
  EXPECT_EQ(Id(Buffer()), "a");
  // Starting at 2 skips b and finds d at 3. A start of -1 or one past the end finds nothing.
  EXPECT_EQ(desc.LocatePos("tetel", "T_NAME", "ketto", 2), 3);
  EXPECT_EQ(desc.LocatePos("tetel", "t_name", "nincs", 0), -1);
  EXPECT_EQ(desc.LocatePos("tetel", "t_name", "ketto", 4), -1);

  DbDescription::FieldValues both{{"t_name", "ketto"}, {"t_l", "1"}};
  EXPECT_EQ(desc.LocatePos("tetel", both, 2), 3);
  DbDescription::FieldValues none;
  // With no conditions the start record itself matches.
  EXPECT_EQ(desc.LocatePos("tetel", none, 2), 2);
  // Unlike LocatePos, Locate moves to the record found; a miss leaves the position where it was.
  EXPECT_TRUE(desc.Locate("tetel", "t_id", "c", 0));
  EXPECT_EQ(desc.GetCursorPos("tetel"), 2);
  EXPECT_EQ(Id(Buffer()), "c");
  EXPECT_FALSE(desc.Locate("tetel", "t_id", "x", 0));
  EXPECT_EQ(desc.GetCursorPos("tetel"), 2);

  ASSERT_TRUE(desc.SetCursorPos("tetel", -1));
  EXPECT_EQ(desc.LocatePos("tetel", "t_id", "b", 0), 1);
  EXPECT_EQ(Id(Buffer()), "b");  // no current record: the last one examined
  EXPECT_EQ(Catch([&] { desc.LocatePos("tetel", "nincs", "1", 0); }).code, 2003);
}

TEST_F(DbDescTest, DropMovesThePositionAndTheBuffer) {
  struct Case {
    int position;  // current before
    int dropped;
    std::string ids;
    int after;
    std::string buffer;
  };
  // At 1, dropping 0 moves the position down to 0, where b still stands, and leaves the buffer
  // alone. Dropping the current record loads what slides into its place. When the old position
  // lies past the shortened list it stays there and the buffer takes the new last record, as with
  // 2 drop 0: list b,c, position 2, buffer c.
  const Case cases[] = {
      {1, 1, "a,c", 1, "c"},
      {1, 0, "b,c", 0, "x"},  // x: the buffer as it was
      {2, 0, "b,c", 2, "c"},
      {2, 2, "a,b", 2, "b"},
      {0, 2, "a,b", 0, "x"},
  };
  const Tetel rows[3] = {Row("a"), Row("b"), Row("c")};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " drop " + std::to_string(c.dropped));
    desc.SetList(0, rows, sizeof rows);
    desc.GetList(0).cur = c.position;
    // A marker that no listed record has, so the check below shows whether Drop loaded the buffer.
    SetBuffer(Row("x"));
    EXPECT_TRUE(desc.Drop("tetel", c.dropped));
    EXPECT_EQ(ListIds(), c.ids);
    EXPECT_EQ(desc.GetCursorPos("tetel"), c.after);
    EXPECT_EQ(Id(Buffer()), c.buffer);
  }
  EXPECT_FALSE(desc.Drop("tetel", -1));
  EXPECT_FALSE(desc.Drop("tetel", 2));
  desc.SetList(0, rows, sizeof(Tetel));
  EXPECT_TRUE(desc.Drop("tetel", 0));
  EXPECT_EQ(desc.GetList(0).data, nullptr);
  EXPECT_EQ(Id(Buffer()), "");
  EXPECT_FALSE(desc.Drop("tetel", 0));
}

TEST_F(DbDescTest, LocateAndDropRemoveFromTheListOnly) {
  StandardRows();
  Insert(Row("e", "ketto"));
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  // From position 2 the first ketto is d at 3, so b before it survives. LocateAndDropAll from 0
  // then removes b and e.
  EXPECT_EQ(desc.LocateAndDrop("tetel", "t_name", "ketto", 2), 3);
  EXPECT_EQ(ListIds(), "a,b,c,e");
  EXPECT_EQ(desc.LocateAndDrop("tetel", "t_name", "nincs", 0), -1);
  desc.LocateAndDropAll("tetel", "t_name", "ketto", 0);
  EXPECT_EQ(ListIds(), "a,c");
  EXPECT_EQ(Count(), 5);

  ASSERT_TRUE(desc.SetCursorPos("tetel", 1));
  // DeleteBuffer drops the record at the current position, c here; with no current record it
  // answers false.
  EXPECT_TRUE(desc.DeleteBuffer("tetel"));
  EXPECT_EQ(ListIds(), "a");
  ASSERT_TRUE(desc.SetCursorPos("tetel", -1));
  EXPECT_FALSE(desc.DeleteBuffer("tetel"));
  EXPECT_EQ(ListIds(), "a");
}

TEST_F(DbDescTest, UpdateBufferWritesTheBufferIntoTheListAtThePosition) {
  StandardRows();
  ASSERT_TRUE(desc.Select("tetel", "", rdmBeforeFirst));
  EXPECT_FALSE(desc.UpdateBuffer("tetel", false));
  const Thrown t = Catch([&] { desc.UpdateBuffer("tetel", true); });
  EXPECT_EQ(t.code, 10002);
  EXPECT_EQ(t.args, StrVector("tetel"));
  ASSERT_TRUE(desc.Step("tetel", rdmNext));
  desc.SetFieldValue("z", "tetel", "t_id");
  EXPECT_TRUE(desc.UpdateBuffer("tetel", true));
  // Moving away and back reloads the record from the list, so the z seen below must have been
  // stored there.
  ASSERT_TRUE(desc.Step("tetel", rdmLast));
  ASSERT_TRUE(desc.Step("tetel", rdmFirst));
  EXPECT_EQ(ListIds(), "z,b,c,d");
  EXPECT_EQ(Id(Buffer()), "z");
}

TEST_F(DbDescTest, ReReadFetchesTheServersCurrentRecord) {
  StandardRows();
  desc.SetFieldValue("c", "tetel", "t_id");
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  desc.SetFieldValue("valami", "tetel", "t_name");
  EXPECT_TRUE(desc.ReRead("tetel", true));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_name"), "harom");
  // Armed for two calls, as ReRead is tried with the flag off and then on; the first failure
  // leaves x in the buffer.
  qordb::SetFault("ReadCurrentRec", 10002, 2);
  SetBuffer(Row("x"));
  EXPECT_FALSE(desc.ReRead("tetel", false));
  EXPECT_EQ(Id(Buffer()), "x");
  const Thrown t = Catch([&] { desc.ReRead("tetel", true); });
  EXPECT_EQ(t.code, 10002);
  EXPECT_EQ(t.args, StrVector("tetel"));
}

// ---- writing records

TEST_F(DbDescTest, AppendWritesTheBufferAndRefusesADuplicateKey) {
  SetBuffer(Row("a", "egy", 3));
  desc.Append("tetel");
  EXPECT_EQ(Count(), 1);
  SetBuffer(Row("a", "masik"));
  // The key a is taken. The refused record stays in the buffer, so a caller can correct it and try
  // again.
  const Thrown t = Catch([&] { desc.Append("Tetel"); });
  EXPECT_EQ(t.code, 10005);
  EXPECT_EQ(t.args, StrVector("Tetel"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_name"), "masik");
  EXPECT_EQ(Catch([&] { desc.Append("nincs"); }).code, 2002);
  EXPECT_EQ(ListIds(), "");
}

TEST_F(DbDescTest, UpdateAndDeleteUnderOptionZeroPutTheKeyBack) {
  StandardRows();
  // With this option Update and Delete find their record by the primary key in the buffer first,
  // then restore the key that was chosen before.
  desc.AddTableOption("tetel", rtoPrimaryKeyWrite);
  desc.SetIndex("tetel", "t_l");
  desc.SetFieldValue("b", "tetel", "t_id");
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  desc.SetIndex("tetel", "t_name");
  desc.SetFieldValue("uj", "tetel", "t_name");
  EXPECT_TRUE(desc.Update("tetel", true));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");

  // No record has zz. The key comes back after false and after the exception alike.
  SetBuffer(Row("zz", "senki"));
  EXPECT_FALSE(desc.Update("Tetel", false));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");
  EXPECT_EQ(Id(Buffer()), "zz");
  Thrown t = Catch([&] { desc.Update("tetel", true); });
  EXPECT_EQ(t.code, 10002);
  EXPECT_EQ(t.args, StrVector("TETEL"));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");

  // The buffer holds little more than the key d, which is enough to find and delete that record.
  SetBuffer(Row("d"));
  EXPECT_TRUE(desc.Delete("tetel", true));
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Id(Buffer()), "d");
  desc.SetFieldValue("b", "tetel", "t_id");
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_name"), "uj");

  Insert(Sima{1, 2}, kSima);
  desc.AddTableOption("sima", rtoPrimaryKeyWrite);
  // SIMA has no primary key to find by, so the delete is refused with 10028 even with the flag
  // off, and the record stays.
  t = Catch([&] { desc.Delete("sima", false); });
  EXPECT_EQ(t.code, 10028);
  EXPECT_EQ(t.args, StrVector("SIMA"));
  EXPECT_EQ(Count(kSima), 1);
}

TEST_F(DbDescTest, TruncateTableEmptiesTheTableOnTheServerOnly) {
  StandardRows();
  ASSERT_TRUE(desc.Select("tetel", "", rdmFirst));
  desc.TruncateTable("tetel");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(ListIds(), "a,b,c,d");
  const Thrown t = Catch([&] { desc.TruncateTable(""); });  // record type -1
  EXPECT_EQ(t.code, 10012);
  EXPECT_TRUE(t.args.empty());
  EXPECT_EQ(Catch([&] { desc.TruncateTable("nincs"); }).code, 2002);
}

// ---- large objects

TEST_F(DbDescTest, LargeObjectsAreCreatedAndDroppedByNumber) {
  int id = -1;
  EXPECT_TRUE(desc.WriteLob(id, "abc", 3, false));
  EXPECT_GT(id, 0);
  const int first = id;
  EXPECT_TRUE(desc.WriteLob(id, "defg", 4, true));  // drops the first
  EXPECT_NE(id, first);
  int gone = first;
  // Dropping a missing object answers false and keeps the number; success sets it to -1, and
  // dropping -1 counts as done.
  EXPECT_FALSE(desc.DropLob(gone));
  EXPECT_EQ(gone, first);
  EXPECT_TRUE(desc.DropLob(id));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(desc.DropLob(id));

  SetBuffer(Row("a"));
  EXPECT_TRUE(desc.WriteLobField("tetel", "t_l", "xyz", 3, false));
  // The field stores the object's number as its value; dropping the object writes -1 there.
  const int inField = std::stoi(desc.GetFieldValue("tetel", "t_l"));
  EXPECT_GT(inField, 0);
  EXPECT_TRUE(desc.DropLobField("Tetel", "t_l"));
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_l"), "-1");
  EXPECT_EQ(Catch([&] { desc.WriteLobField("tetel", "nincs", "x", 1, false); }).code, 2003);
}

TEST_F(DbDescTest, UnderOptionSixBlobOperationsWaitForTheRecordWrite) {
  Insert(Row("a", "egy", 7));
  desc.AddTableOption("tetel", rtoCacheLobs);
  desc.SetFieldValue("a", "tetel", "t_id");
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  // Two operations on one field merge into one entry: write then drop on T_I leaves pending 1,
  // drop then write on T_L leaves 4 with the new bytes. T_L keeps 7 until the record is written.
  EXPECT_TRUE(desc.WriteLobField("tetel", "T_I", "old", 3, false));
  EXPECT_TRUE(desc.DropLobField("tetel", "T_I"));
  EXPECT_TRUE(desc.DropLobField("tetel", "T_L"));
  EXPECT_TRUE(desc.WriteLobField("tetel", "T_L", "new", 3, false));
  const auto& cache = desc.GetBlobCache();
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[0].pending, 1);
  EXPECT_EQ(cache[1].pending, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cache[1].buffer.Data()), cache[1].buffer.Size()), "new");
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_l"), "7");

  const Sima sima{1, 2};
  ASSERT_TRUE(desc.SetRecBuffer(&sima, "sima"));
  desc.Append("sima");  // another table: the cache stays
  EXPECT_EQ(cache.size(), 2u);

  // Finding the record again does not discard the waiting operations; Update carries them out,
  // gives T_L its new object number and empties the cache.
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  EXPECT_TRUE(desc.Update("tetel", true));
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(desc.GetTableOptions("tetel"), (RdmTableOptions{rtoClearOnFindFail, rtoCacheLobs}));
  const int blob = std::stoi(desc.GetFieldValue("tetel", "t_l"));
  EXPECT_GT(blob, 0);
  // Reading the record back shows that the number was saved with the record, not just set in the
  // buffer.
  desc.SetFieldValue("a", "tetel", "t_id");
  ASSERT_TRUE(desc.FindByKey("tetel", "t_id"));
  EXPECT_EQ(std::stoi(desc.GetFieldValue("tetel", "t_l")), blob);
}

// ---- file blobs, next ids, unlocking and bookmarks

// pfFindData that ignores the caller's length, as a faulty library might.
decltype(Fnc.pfFindData) realFindData = nullptr;
// Asks for 1 << 20, or 1048576, bytes in place of the caller's length, and passes the rest on. It
// stands in for a plain function pointer, which cannot hold a capture; hence the global
// realFindData.
int FindDataIgnoringLength(QdbHandle h, int* len, void** block, int, int number, int db, char type) {
  return realFindData(h, len, block, 1 << 20, number, db, type);
}

TEST_F(DbDescTest, FileBlobsRoundTripAndNeverOverrunTheCallersBuffer) {
  Thrown t = Catch([&] {
    char none[1];
    desc.ReadFileBlob(1, 1, none, 2, -1);
  });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector("-1"));

  int number = -1;
  desc.WriteFileBlob("0123456789", 10, &number, 0, -1);
  EXPECT_GT(number, 0);
  char buffer[16];
  // Filler that shows which bytes were written: ten of data, then the next # untouched, so no
  // terminator is added.
  std::memset(buffer, '#', sizeof buffer);
  desc.ReadFileBlob(number, 10, buffer, 0, -1);
  EXPECT_EQ(std::string(buffer, 11), "0123456789#");

  realFindData = Fnc.pfFindData;
  Fnc.pfFindData = &FindDataIgnoringLength;
  std::memset(buffer, '#', sizeof buffer);
  // Four bytes are asked for but the library delivers ten. The length is compared before copying,
  // so 10036 is raised with the buffer still full of filler.
  t = Catch([&] { desc.ReadFileBlob(number, 4, buffer, 0, kDb); });
  Fnc.pfFindData = realFindData;
  EXPECT_EQ(t.code, 10036);
  EXPECT_EQ(std::string(buffer, 16), std::string(16, '#'));
  EXPECT_EQ(Catch([&] { desc.ReadFileBlob(number, 4, buffer, 0, -1); }).code, 10036);
  EXPECT_EQ(Catch([&] { desc.WriteFileBlob("x", 1, &number, 2, -1); }).code, 2003);
}

TEST_F(DbDescTest, NextIdsUnlockingAndBookmarks) {
  EXPECT_EQ(desc.GetNextId("dbcltest_tetel_nextid"), 100);
  // The name is matched in either case, so both calls draw on one counter: 100, then 101.
  EXPECT_EQ(desc.GetNextId("DBCLTEST_TETEL_NEXTID"), 101);
  Thrown t = Catch([&] { desc.GetNextId("nincs"); });
  EXPECT_EQ(t.code, 10002);
  EXPECT_EQ(t.args, StrVector("nincs"));

  EXPECT_FALSE(desc.UnlockRecord("tetel", 5));
  ASSERT_EQ(Fnc.pfLockRecord(h, kDb, kTetel, 5), 0);
  EXPECT_TRUE(desc.UnlockRecord("tetel", 5));

  int bookmark = 7;
  t = Catch([&] { desc.CreateBookmark(&bookmark, "nincs"); });
  EXPECT_EQ(t.code, 2002);
  // The number is set to -1 before the exception leaves, so the old 7 cannot be mistaken for a
  // bookmark.
  EXPECT_EQ(bookmark, -1);
  EXPECT_EQ(desc.CreateBookmark(&bookmark, "tetel"), 0);
  EXPECT_GT(bookmark, 0);
  // Bookmark operations hand the code back as their result, so callers must check it; a missing
  // entry point is still raised as 10038.
  EXPECT_EQ(desc.BookmarkOperation(bookmark, 1), 10002);  // never placed
  EXPECT_EQ(desc.BookmarkOperation(bookmark, 9), 10029);
  EXPECT_EQ(desc.DropBookmark(bookmark), 0);
  EXPECT_EQ(desc.DropBookmark(bookmark), 10002);
  const auto operation = Fnc.pfBookmarkOperation;
  Fnc.pfBookmarkOperation = nullptr;
  t = Catch([&] { desc.BookmarkOperation(1, 0); });
  Fnc.pfBookmarkOperation = operation;
  EXPECT_EQ(t.code, 10038);
  EXPECT_EQ(t.args, StrVector("pfBookmarkOperation"));
}

// ---- key queries, field values and table options

TEST_F(DbDescTest, KeyQueriesFollowTheDictionary) {
  EXPECT_EQ(desc.GetPrimaryIndex("tetel"), "T_ID");
  EXPECT_EQ(desc.GetPrimaryIndex("sima"), "");
  EXPECT_EQ(desc.GetPrimaryIndex("nincs"), "");
  EXPECT_TRUE(desc.SetPrimaryIndex("tetel"));
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");
  EXPECT_FALSE(desc.SetPrimaryIndex("sima"));

  EXPECT_EQ(desc.GetPrimaryIndex("ketto"), "K_ZB");
  // The members K_Z and K_B count as in the primary key K_ZB, the key itself does not. Names are
  // compared here in exact case, though InCompoundKey below takes lower case.
  EXPECT_TRUE(desc.InPrimaryIndex("ketto", "K_Z"));
  EXPECT_TRUE(desc.InPrimaryIndex("ketto", "K_B"));
  EXPECT_FALSE(desc.InPrimaryIndex("ketto", "K_ZB"));
  EXPECT_FALSE(desc.InPrimaryIndex("ketto", "k_z"));
  EXPECT_TRUE(desc.InPrimaryIndex("tetel", "T_ID"));
  EXPECT_EQ(Catch([&] { desc.InPrimaryIndex("sima", "S_A"); }).code, 2003);
  EXPECT_TRUE(desc.InCompoundKey("ketto", "k_zb", "k_z"));
  EXPECT_FALSE(desc.InCompoundKey("ketto", "nincs", "k_z"));
  EXPECT_TRUE(desc.IsCompoundKey("tetel", "t_name_l"));
  EXPECT_FALSE(desc.IsCompoundKey("tetel", "t_name"));

  QoVector<std::string> fields;
  desc.FieldsInKey("tetel", "t_name", fields);
  // FieldsInKey appends to the vector: a plain key gives its name as the caller wrote it, a
  // compound one its members in the dictionary's spelling.
  desc.FieldsInKey("tetel", "T_NAME_L", fields);
  EXPECT_EQ(fields, (QoVector<std::string>{"t_name", "T_NAME", "T_L"}));
  EXPECT_EQ(Catch([&] { desc.FieldsInKey("tetel", "nincs", fields); }).code, 2003);

  SetBuffer(Row("a", "egy", 3));
  // Old contents are cleared first, also when no fields are asked for. On an unknown field the
  // values read before it remain, here a.
  QoVector<std::string> values{"stale"};
  desc.GetFieldValues("tetel", {"t_id", "T_L"}, values);
  EXPECT_EQ(values, (QoVector<std::string>{"a", "3"}));
  desc.GetFieldValues("tetel", {}, values);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(Catch([&] { desc.GetFieldValues("tetel", {"t_id", "nincs"}, values); }).code, 2003);
  EXPECT_EQ(values, QoVector<std::string>{"a"});

  // This is a copy: adding to it must not reach the table. Adding an option the table already has
  // changes nothing.
  RdmTableOptions options = desc.GetTableOptions("tetel");
  options.insert(rtoDetailLink);
  desc.AddTableOption("Tetel", rtoClearOnFindFail);
  EXPECT_EQ(desc.GetTableOptions("tetel"), RdmTableOptions{rtoClearOnFindFail});
  EXPECT_THROW(desc.AddTableOption("nincs", rtoPrimaryKeyWrite), QoMapExcept);
}
}  // namespace
