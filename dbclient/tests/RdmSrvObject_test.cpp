/*
 * Tests bookmarks and cursors, small handles on positions in a table. Copies of a bookmark share
 * one server object, and the last copy to go drops it. A cursor walks the table by a key of its
 * own and puts the table's key back after each move, even a failed one.
 */
#include "dbclient/RdmSrvObject.h"

#include <gtest/gtest.h>

#include "dbclient/tests/DbClientTestDb.h"

namespace {

using namespace dbtest;

class RdmSrvObjectTest : public DbClientTest {};

TEST_F(RdmSrvObjectTest, CopiesShareOneServerBookmarkDroppedByTheLast) {
  RdmBookmark never;
  // A bookmark that was never opened has id -1, and its operations return 2034 instead of
  // throwing.
  EXPECT_EQ(never.GetId(), -1);
  EXPECT_EQ(never.Set(), 2034);

  Insert(Row("a"));
  ASSERT_TRUE(desc.Go("tetel", rdmFirst));
  int id = -1;
  {
    RdmBookmark first;
    ASSERT_EQ(first.Open(&desc, "tetel"), 0);
    id = first.GetId();
    EXPECT_GT(id, 0);
    {
      RdmBookmark second(first);
      EXPECT_EQ(second.GetId(), id);
      RdmBookmark third;
      third = second;
      EXPECT_EQ(third.GetId(), id);
    }
    EXPECT_EQ(desc.BookmarkOperation(id, 0), 0);  // still on the server
    EXPECT_EQ(first.Set(), 0);
    EXPECT_EQ(first.Get(), 0);
  }
  // The id is kept outside the scope so that the server can be asked after all copies are gone.
  EXPECT_EQ(desc.DropBookmark(id), 10002);  // dropped once, by the last copy
}

TEST_F(RdmSrvObjectTest, AFailedCreationHoldsNothing) {
  RdmBookmark bookmark;
  qordb::SetFault("BookmarkCreate", 10015, 1);
  EXPECT_EQ(bookmark.Open(&desc, "tetel"), 10015);
  EXPECT_EQ(bookmark.GetId(), -1);
  EXPECT_EQ(bookmark.Get(), 2034);
  EXPECT_EQ(bookmark.Release(), 0);
  // A server failure is returned as a code, but an unknown table name throws.
  EXPECT_EQ(Catch([&] { bookmark.Open(&desc, "nincs"); }).code, 2002);
  const Thrown t = Catch([] { RdmCursor().Go(rdmFirst); });
  EXPECT_EQ(t.code, 2011);
  EXPECT_EQ(t.function, "RdmSrvObject::Validator");
}

TEST_F(RdmSrvObjectTest, ACursorWalksItsKeyAndLeavesTheTablesKey) {
  Insert(Row("a", "", 3));
  Insert(Row("b", "", 1));
  desc.SetIndex("tetel", "t_id");
  RdmCursor cursor;
  ASSERT_EQ(cursor.Open(&desc, "tetel", "t_l"), 0);
  EXPECT_EQ(cursor.GetId(), -1);
  EXPECT_EQ(cursor.Go(rdmFirst), 0);
  // By t_l the first row is "b" with 1, before "a" with 3; by the table's key t_id it would be
  // "a".
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "b");
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");
  EXPECT_EQ(cursor.Go(rdmNext), 0);
  EXPECT_EQ(cursor.Go(rdmNext), 10002);
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");
  EXPECT_EQ(Catch([&] { cursor.Go(7); }).code, 2005);
  EXPECT_EQ(desc.GetIndex("tetel"), "T_ID");
  RdmCursor copy(cursor);
  EXPECT_EQ(copy.Go(rdmLast), 0);
  EXPECT_EQ(desc.GetFieldValue("tetel", "t_id"), "a");
}

}  // namespace
