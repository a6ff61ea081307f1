/*
 * Runs a table object against a small test database and compares the names, records and errors
 * that come back. A table is bound to a description by table name, and its fields read and write a
 * record buffer shared through that description. Key values go into the buffer first; a find or
 * select then takes them from there and loads the record it reaches over them, so the order of
 * assignments and calls matters. Aliases are resolved in the table, while the description goes on
 * answering under the real names. Refused calls run inside Catch, which hands back the code,
 * arguments and function name for comparison.
 */
#include "dbclient/RdmTable.h"

#include <gtest/gtest.h>

#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

class RdmTableTest : public DbClientTest {
 protected:
  // The ids of the table's selection, fetched from its start.
  std::string Ids(RdmTable& table, const char* idField = "t_id") {
    std::string ids;
    // Position -1 lies before the first record, so the first Fetch loads record 0. The walk
    // overwrites the record buffer, which is why the tests set a key field again before the next
    // select.
    for (table.SetCursorPos(-1); table.Fetch();) ids += static_cast<std::string>(table[idField]);
    return ids;
  }
};

// The table name is accepted in any case but reported in upper case, while the counter name
// carries it in lower case.
TEST_F(RdmTableTest, BindsByNameInAnyCaseAndNamesItsNextIdCounter) {
  RdmTable table(desc, "tetel");
  EXPECT_STREQ(table.GetTableName(), "TETEL");
  EXPECT_STREQ(table.GetDescName(), "DBCLTEST");
  EXPECT_EQ(table.GetDesc(), &desc);
  EXPECT_EQ(table.GetNextIdName(), "DBCLTEST_tetel_NextID");
  EXPECT_EQ(table.GetNextId(), 100);
  table.SetNextIdName("nincs");
  // A counter name that does not exist raises 10002 and takes no number from the real counter, so
  // the table bound next gets 101 straight after 100.
  EXPECT_EQ(Catch([&] { table.GetNextId(); }).code, 10002);
  RdmTable upper(desc, "TETEL");
  EXPECT_EQ(upper.GetNextId(), 101);

  // The error carries the table name as it was typed, "Nincs", not in upper case.
  const Thrown t = Catch([&] { RdmTable bad(desc, "Nincs"); });
  EXPECT_EQ(t.code, 2002);
  EXPECT_EQ(t.args, StrVector() << "DBCLTEST" << "Nincs");
  EXPECT_EQ(t.function, "RdmTable::RdmTable");

  // Groups and compound keys are no fields of the table.
  EXPECT_TRUE(table.HasName("t_id", true));
  EXPECT_FALSE(table.HasName("t_group", true));
  EXPECT_EQ(Catch([&] { table["t_name_l"]; }).code, 2003);
  EXPECT_EQ(table.GetRecEntry().length, desc.GetRecEntry(static_cast<short>(kTetel)).length);
}

TEST_F(RdmTableTest, FieldsAreReachedUnderTheirAliasOnly) {
  RdmTable table(desc, "tetel");
  table["t_id"] = "a";
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "a");
  // An alias changes only how the field is reached: the value "a" written before under t_id is
  // still read through "id". Once it is set, the real name is refused like an unknown one.
  EXPECT_TRUE(table.SetAlias("id", "T_ID"));
  EXPECT_TRUE(table.SetAlias("ID", "t_id"));  // the same again
  EXPECT_TRUE(table.SetAlias("t_l", "T_L"));  // equal names
  EXPECT_EQ(static_cast<std::string>(table["id"]), "a");
  Thrown t = Catch([&] { table["T_ID"]; });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector() << "TETEL" << "T_ID");
  EXPECT_EQ(table.AliasByName("t_id", 1), "ID");

  // Two different refusals: "id" already stands for another field and gives 2015, while t_id
  // already has an alias, so its real name is no longer found and gives 2003.
  t = Catch([&] { table.SetAlias("id", "t_name"); });
  EXPECT_EQ(t.code, 2015);
  EXPECT_EQ(t.args, StrVector("ID"));
  t = Catch([&] { table.SetAlias("azon", "t_id"); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector("T_ID"));
  EXPECT_EQ(Catch([&] { table.SetAlias("masik", "id"); }).code, 2003);  // an alias takes no alias
  // The second argument decides what an unknown field does: 0 answers with an empty string, 1
  // raises.
  EXPECT_EQ(table.AliasByName("nincs", 0), "");
  t = Catch([&] { table.AliasByName("nincs", 1); });
  EXPECT_EQ(t.args, StrVector() << "TETEL" << "NINCS");

  EXPECT_TRUE(table.SetAliases({}));
  EXPECT_TRUE(table.SetAliases({{"nev", "t_name"}, {"hossz", "t_l"}}));
  // GetAliases adds to the map it is given and leaves an entry already there alone, so T_ID stays
  // "kept" instead of becoming "ID".
  QoMap<std::string, std::string> aliases{{"T_ID", "kept"}};
  table.GetAliases(aliases);
  EXPECT_EQ(aliases["T_ID"], "kept");
  EXPECT_EQ(aliases["T_NAME"], "NEV");

  // Keys resolve through the aliases and come back under them.
  table.SetIndex("id");
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");
  EXPECT_EQ(table.GetIndex(), "ID");
  // A compound key has no alias and keeps its own name; an empty name then takes the key off
  // again.
  table.SetIndex("t_name_l");
  EXPECT_EQ(table.GetIndex(), "T_NAME_L");
  table.SetIndex("");
  EXPECT_EQ(table.GetIndex(), "");
  // The list goes in holding the real name T_ID and comes out with aliases alone.
  RdmTable::StrList members{"T_ID"};
  table.GetCompoundKeyFldNames("t_name_l", members);
  EXPECT_EQ(members, (RdmTable::StrList{"ID", "NEV", "HOSSZ"}));
  members.clear();
  table.FieldsInKey("id", members);
  EXPECT_EQ(members, RdmTable::StrList{"ID"});
  EXPECT_TRUE(table.IsUniqueIndex("id"));
  EXPECT_FALSE(table.IsUniqueIndex(""));
  EXPECT_TRUE(table.InPrimaryIndex("id"));
  EXPECT_TRUE(table.IsCompoundKey("t_name_l"));
  EXPECT_TRUE(table.InCompoundKey("t_name_l", "t_l"));
  EXPECT_EQ(Catch([&] { table.SetIndex("T_D"); }).code, 2009);
}

// A name or key looked up again answers as the aliases stand now, and a copy of the table
// reaches its own fields.
TEST_F(RdmTableTest, RepeatedLookupsFollowAliasesAndCopies) {
  RdmTable table(desc, "tetel");
  // Both the field and the key are looked up once before the aliases exist, so an answer
  // remembered from then would show up as wrong below.
  table["t_name"] = "x";
  table.SetIndex("t_id");
  EXPECT_EQ(Catch([&] { table.SetIndex("id"); }).code, 2003);
  ASSERT_TRUE(table.SetAliases({{"nev", "t_name"}, {"id", "t_id"}}));
  EXPECT_EQ(Catch([&] { table["t_name"]; }).code, 2003);
  EXPECT_EQ(static_cast<std::string>(table["nev"]), "x");
  table.SetIndex("id");
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");

  RdmTable copy(table);
  // The addresses differ because a copy must hand out field objects of its own, not those of the
  // table it was made from.
  EXPECT_NE(&copy["nev"], &table["nev"]);
  RdmTable assigned(desc, "ketto");
  // Looks the field up in the old table first: after the assignment the object is bound to TETEL,
  // and k_b must be refused even though it was found a moment ago.
  assigned["k_b"];
  assigned = table;
  EXPECT_NE(&assigned["nev"], &table["nev"]);
  EXPECT_EQ(Catch([&] { assigned["k_b"]; }).code, 2003);
}

// Positions count the real names sorted by bytes, not their order in the record: K_B 0, K_BLOB 1,
// K_LEN 2, K_Z 3. The alias "a" would sort first, yet it still answers 3 because it stands for
// K_Z.
TEST_F(RdmTableTest, FieldPositionsFollowTheNamesByteOrder) {
  RdmTable table(desc, "ketto");  // fields K_Z, K_B, K_BLOB, K_LEN in the record
  EXPECT_EQ(table.GetFldPos("k_b"), 0);
  EXPECT_EQ(table.GetFldPos("K_BLOB"), 1);
  EXPECT_EQ(table.GetFldPos("k_len"), 2);
  EXPECT_EQ(table.GetFldPos("k_z"), 3);
  table.SetAlias("a", "k_z");
  EXPECT_EQ(table.GetFldPos("a"), 3);
  const Thrown t = Catch([&] { table.GetFldPos("k_z"); });
  EXPECT_EQ(t.code, 2003);
  EXPECT_EQ(t.args, StrVector("K_Z"));
  EXPECT_EQ(table.GetPrimaryIndex(), "K_ZB");
  EXPECT_TRUE(table.InPrimaryIndex("a"));
}

// Without a description the simple getters answer with empty values, and calls that need one raise
// 2011. Where a field name is looked up first, the unknown name wins and the code is 2003.
TEST_F(RdmTableTest, AnUnboundTableRefusesWith2011) {
  RdmTable table;
  EXPECT_STREQ(table.GetTableName(), "");
  EXPECT_EQ(table.GetDesc(), nullptr);
  Thrown t = Catch([&] { table.Find(); });
  EXPECT_EQ(t.code, 2011);
  EXPECT_EQ(t.function, "RdmTable::Find");
  EXPECT_EQ(Catch([&] { table.Select("", rdmFirst); }).code, 2011);
  EXPECT_EQ(Catch([&] { table.GetDescName(); }).code, 2011);
  EXPECT_EQ(Catch([&] { table.CreateBookmark("b"); }).code, 2011);
  EXPECT_EQ(Catch([&] { table.DoAggregate("x", 0); }).code, 2003);  // field names first
  EXPECT_EQ(Catch([&] { table["x"]; }).code, 2003);
  EXPECT_EQ(table.AliasByName("x", 0), "");
}

TEST_F(RdmTableTest, FindsSelectsAndFetchesThroughTheDescription) {
  StandardRows(3);
  RdmTable table(desc, "Tetel");
  table.SetAlias("id", "t_id");
  table["id"] = "b";
  ASSERT_TRUE(table.Find("id"));
  EXPECT_EQ(static_cast<long>(table["t_l"]), 1);
  table["id"] = "c";
  ASSERT_TRUE(table.Find());
  EXPECT_EQ(static_cast<std::string>(table["t_name"]), "harom");
  table["id"] = "a";
  // Add_Find joins "a" to the "c" of the Find before it. The size is 2 and not 3 because that Find
  // had already replaced the selection holding "b".
  ASSERT_TRUE(table.Add_Find());
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(static_cast<std::string>(table["id"]), "a");
  EXPECT_EQ(Catch([&] { table.Find("nincs"); }).code, 2003);

  ASSERT_TRUE(table.Select("", rdmBeforeFirst));
  EXPECT_EQ(Ids(table, "id"), "abc");
  // The rows have t_l 3 for a, 1 for b and 2 for c, so the sum is 6. OrderBy with 1 sorts
  // downwards, which gives a, c, b.
  EXPECT_EQ(table.DoAggregate("t_l", 1), "6");
  table.OrderBy("T_L", 1);
  EXPECT_EQ(table.Order(), "T_L");
  EXPECT_EQ(Ids(table, "id"), "acb");
  EXPECT_EQ(Catch([&] { table.OrderBy("", 0); }).code, 2003);

  // The limit is read from the field itself: at most 2 gives b (1) and c (2), at least 2 gives c
  // (2) and a (3). Adding the same b and c once more does not double them, so the size stays 2.
  table["t_l"] = 2;
  ASSERT_TRUE(table.SelectLe("t_l", rdmFirst));
  EXPECT_EQ(Ids(table, "id"), "bc");
  table["t_l"] = 2;
  ASSERT_TRUE(table.Add_SelectLe("t_l"));
  EXPECT_EQ(table.Size(), 2);
  table["t_l"] = 2;
  ASSERT_TRUE(table.SelectGe("t_l", rdmFirst));
  EXPECT_EQ(Ids(table, "id"), "ca");

  table.SelectOr_Begin();
  EXPECT_TRUE(table.IsEmpty());
  table["t_name"] = "nincs";
  // A select that finds nothing returns false and leaves the selection empty. GetRecCount and Go
  // work on the stored table instead, so they still see three records and reach c.
  EXPECT_FALSE(table.Select("t_name", rdmFirst));
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.GetRecCount(), 3);
  EXPECT_TRUE(table.Go(rdmLast));
  EXPECT_EQ(static_cast<std::string>(table["id"]), "c");
}

TEST_F(RdmTableTest, WritesLocatesAndDropsThroughTheDescription) {
  RdmTable table(desc, "tetel");
  table.ClearRecBuffer();
  table["t_id"] = "a";
  table["t_name"] = "egy";
  table.Append();
  // Only the id changes between the two appends, so the second record takes over the name "egy"
  // from the buffer.
  table["t_id"] = "b";
  table.Append();
  EXPECT_EQ(Count(), 2);
  table["t_id"] = "b";
  ASSERT_TRUE(table.Find("t_id"));
  table["t_l"] = 42;
  EXPECT_TRUE(table.Update(0));
  // With an id in the buffer that no record has, Delete returns false instead of raising, and both
  // records stay.
  table["t_id"] = "x";
  EXPECT_FALSE(table.Delete(0));

  ASSERT_TRUE(table.Select("", rdmFirst));
  EXPECT_EQ(table.LocatePos("T_ID", "b", 0), 1);
  // Values are compared as text even for the number field, and both pairs must match. Locate moves
  // the cursor to the record found, here position 1.
  EXPECT_TRUE(table.Locate({{"t_id", "b"}, {"t_l", "42"}}, 0));
  EXPECT_EQ(table.GetCursorPos(), 1);
  EXPECT_EQ(Catch([&] { table.Locate({{"nincs", "1"}}, 0); }).code, 2003);
  RdmTable::StrList values;
  table.GetFieldValues({"t_id", "T_L"}, values);
  EXPECT_EQ(values, (RdmTable::StrList{"b", "42"}));
  table["t_name"] = "uj";
  // The new name goes into the record held in the selection, where LocateAndDrop then finds it;
  // one of the two records is left.
  EXPECT_TRUE(table.UpdateBuffer(1));
  EXPECT_EQ(table.LocateAndDrop("t_name", "uj", 0), 1);
  EXPECT_EQ(table.Size(), 1);
  EXPECT_TRUE(table.MoveTo(0));
  EXPECT_TRUE(table.DeleteBuffer());
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.ClearBuffer());
  EXPECT_FALSE(table.UnlockRecord(1));
  table.TruncateTable();
  EXPECT_EQ(Count(), 0);
  EXPECT_THROW(table.WriteCache(), DbDescError);
}

// The insertion number of the record at the position: each record written anew gets a number
// never given before, a rewrite keeps it, a find reaches it; none without a record there.
TEST_F(RdmTableTest, TheInsertionNumberIsTheRecordsOwnForItsLife) {
  RdmTable table(desc, "tetel");
  EXPECT_EQ(Catch([&] { table.GetRecOrder(); }).code, 10002);
  table.ClearRecBuffer();
  table["t_id"] = "a";
  table.Append();
  const int first = table.GetRecOrder();
  table["t_l"] = 7;
  ASSERT_TRUE(table.Update(1));
  EXPECT_EQ(table.GetRecOrder(), first);
  // The same values written as a new record after the old one went: another number.
  ASSERT_TRUE(table.Delete(1));
  table.Append();
  const int second = table.GetRecOrder();
  EXPECT_NE(second, first);
  // Writing b in between makes it the latest record, so the number checked at the end has to come
  // from the a that Find reaches.
  table["t_id"] = "b";
  table.Append();
  EXPECT_NE(table.GetRecOrder(), second);
  table["t_id"] = "a";
  ASSERT_TRUE(table.Find("t_id"));
  EXPECT_EQ(table.GetRecOrder(), second);
}

// Options are kept once for a table of the description, so a change made through one object is
// seen by the other. Adding an option already set changes nothing.
TEST_F(RdmTableTest, TableOptionsAreSharedByTheTablesOfOneDescription) {
  RdmTable one(desc, "tetel");
  RdmTable two(desc, "TETEL");
  EXPECT_EQ(one.GetTableOptions(), RdmTableOptions{rtoClearOnFindFail});
  one.AddTableOption(rtoClearOnFindFail);
  EXPECT_EQ(two.GetTableOptions(), RdmTableOptions{rtoClearOnFindFail});
  one.AddTableOption(rtoPrimaryKeyWrite);
  EXPECT_EQ(two.GetTableOptions(), (RdmTableOptions{rtoPrimaryKeyWrite, rtoClearOnFindFail}));
  RdmTable copy;
  // Assignment binds the empty table to the same description and so to the same record buffer: "q"
  // written through the copy is read through the first table.
  copy = one;
  EXPECT_STREQ(copy.GetTableName(), "TETEL");
  copy["t_id"] = "q";
  EXPECT_EQ(static_cast<std::string>(one["t_id"]), "q");
}

TEST_F(RdmTableTest, NamedBookmarksReturnToTheirRecord) {
  StandardRows(3);
  RdmTable table(desc, "tetel");
  table.SetIndex("t_id");
  ASSERT_TRUE(table.Go(rdmFirst));
  EXPECT_TRUE(table.CreateBookmark("a"));
  // Bookmark names are case-sensitive: "a" and "A" are two bookmarks, and only a second "a" is
  // refused.
  EXPECT_TRUE(table.CreateBookmark("A"));
  EXPECT_EQ(Catch([&] { table.CreateBookmark("a"); }).code, 2036);
  EXPECT_TRUE(table.SetBookmark("a"));
  ASSERT_TRUE(table.Go(rdmLast));
  EXPECT_TRUE(table.GetBookmark("a"));
  // Stepping on from the bookmark reaches b, which shows that the place in the key was restored
  // along with the record.
  ASSERT_TRUE(table.Go(rdmNext));
  EXPECT_EQ(static_cast<std::string>(table["t_id"]), "b");

  Thrown t = Catch([&] { table.GetBookmark("A"); });  // never placed
  EXPECT_EQ(t.code, 10002);
  EXPECT_EQ(t.args, StrVector("A"));
  t = Catch([&] { table.SetBookmark("nincs"); });
  EXPECT_EQ(t.code, 2034);
  EXPECT_EQ(t.args, StrVector("nincs"));
  // Dropping an unknown name does nothing, and a dropped name may be created again.
  table.DropBookmark("nincs");
  table.DropBookmark("a");
  EXPECT_EQ(Catch([&] { table.GetBookmark("a"); }).code, 2034);
  EXPECT_TRUE(table.CreateBookmark("a"));
}

TEST_F(RdmTableTest, NamedCursorsWalkTheirKeyAndLeaveTheTablesKey) {
  StandardRows(3);
  RdmTable table(desc, "tetel");
  table.SetAlias("hossz", "t_l");
  table.SetIndex("t_name");
  // The cursor walks t_l through its alias, so the order is b (1), c (2), a (3), while the table's
  // own key stays T_NAME. A cursor name in use is refused even for another key.
  table.CreateCursor("c", "hossz");
  EXPECT_EQ(Catch([&] { table.CreateCursor("c", "t_id"); }).code, 2038);
  std::string order;
  for (bool more = table.GoCursor("c", rdmFirst); more; more = table.GoCursor("c", rdmNext))
    order += static_cast<std::string>(table["t_id"]);
  EXPECT_EQ(order, "bca");
  EXPECT_EQ(desc.GetIndex("tetel"), "T_NAME");
  const Thrown t = Catch([&] { table.GoCursor("x", rdmFirst); });
  EXPECT_EQ(t.code, 2037);
  EXPECT_EQ(t.args, StrVector("x"));
  table.DropCursor("x");
  table.DropCursor("c");
  EXPECT_EQ(Catch([&] { table.GoCursor("c", rdmFirst); }).code, 2037);
}

}  // namespace
