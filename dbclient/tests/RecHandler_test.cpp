/*
 * Tests RecHandler, which stores fixed-length row images under running ids and also lists them per
 * group, and CacheHandler, which stores flagged images by id. The fixture sets the row length to
 * the size of Img before a test adds anything, so each image is one whole Img. Rows go in through
 * Add, and Ids flattens a row list into a digit string, letting one comparison check both
 * membership and order.
 */
#include "dbclient/RecHandler.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Img {
  char text[4];
};

// Text beyond three characters is cut, since snprintf keeps the fourth byte for the terminator
// that Text() relies on; "old" and "new" just fit.
Img Make(const char* text) {
  Img img{};
  std::snprintf(img.text, sizeof img.text, "%s", text);
  return img;
}

std::string Text(const unsigned char* image) { return reinterpret_cast<const char*>(image); }

// Ids are joined without a separator, so the result is unambiguous only while they stay below 10.
std::string Ids(const RecHandler::RowList& rows) {
  std::string ids;
  for (const _RecItemType* row : rows) ids += std::to_string(row->id);
  return ids;
}

class RecHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { store.SetRowLength(sizeof(Img)); }
  void Add(int group, const char* text) {
    const Img img = Make(text);
    store.Add(group, &img);
  }
  RecHandler store;
};

TEST_F(RecHandlerTest, RowsGetIdsInOrderAndJoinTheirGroups) {
  Add(-1, "a");
  Add(5, "b");
  Add(-1, "c");
  EXPECT_EQ(Ids(store.Rows()), "012");
  EXPECT_EQ(Ids(store.Group(-1)->rows), "02");
  // The result is a position within the group, not an id: group -1 holds ids 0 and 2, so id 2 is
  // at 1. A row of another group and an unknown group both give -1.
  EXPECT_EQ(store.IndexInGroup(-1, 2), 1);
  EXPECT_EQ(store.IndexInGroup(5, 2), -1);
  EXPECT_EQ(store.IndexInGroup(7, 0), -1);
  EXPECT_EQ(Text(store.Group(5)->rows[0]->image), "b");
  EXPECT_EQ(store.IndexOf(2), 2);
}

TEST_F(RecHandlerTest, TheImageIsACopy) {
  Img img = Make("x");
  _RecItemType* row = store.Add(0, &img);
  std::strcpy(img.text, "y");
  EXPECT_EQ(Text(row->image), "x");
}

TEST_F(RecHandlerTest, RemovingTheLastRowOfAGroupKeepsTheGroup) {
  Add(-1, "a");
  Add(5, "b");
  store.Remove(1);
  ASSERT_NE(store.Group(5), nullptr);
  EXPECT_TRUE(store.Group(5)->rows.empty());
  EXPECT_EQ(Ids(store.Rows()), "0");
  store.Remove(42);  // unknown: nothing
  EXPECT_EQ(Ids(store.Rows()), "0");
}

// Removing many rows at once: from the rows and every group they are in, whichever list
// names them (a group's own list included), the rest in their order; foreign rows untouched.
TEST_F(RecHandlerTest, RemoveRowsTakesTheNamedRowsOutOfEveryList) {
  for (int i = 0; i < 9; ++i) Add(i % 3, "r");  // groups 0: 0 3 6, 1: 1 4 7, 2: 2 5 8
  struct Case {
    const char* what;
    // The lambdas return a RowList by value, so an empty function marks the case where the group's
    // own list is passed while rows are being taken out of it.
    std::function<RecHandler::RowList()> which;  // none: group 1's own list, not a copy
    const char* rows;
    const char* group0;
    const char* group1;
  } cases[] = {
      {"a group's own list", [&] { return store.Group(1)->rows; }, "023568", "036", ""},
      {"the group's list itself", nullptr, "023568", "036", ""},
      {"rows of two groups", [&] { return RecHandler::RowList{store.Rows()[8], store.Rows()[0], store.Rows()[4]}; },
       "123567", "36", "17"},
      {"nothing", [&] { return RecHandler::RowList{}; }, "012345678", "036", "147"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clear restarts the ids at 0, so the expected strings hold for every case.
    store.Clear();
    for (int i = 0; i < 9; ++i) Add(i % 3, "r");
    if (!c.which) store.RemoveRows(store.Group(1)->rows);
    else store.RemoveRows(c.which());
    EXPECT_EQ(Ids(store.Rows()), c.rows);
    EXPECT_EQ(Ids(store.Group(0)->rows), c.group0);
    ASSERT_NE(store.Group(1), nullptr) << "groups stay";
    EXPECT_EQ(Ids(store.Group(1)->rows), c.group1);
  }
  RecHandler other;
  other.SetRowLength(sizeof(Img));
  const Img img = Make("f");
  // The foreign row has id 0 and group 0, just like a row in store, so matching by id instead of
  // by pointer would show up here. The full list expected below relies on the last case removing
  // nothing.
  _RecItemType* foreign = other.Add(0, &img);
  store.RemoveRows(RecHandler::RowList{foreign});
  EXPECT_EQ(Ids(store.Rows()), "012345678");
  EXPECT_EQ(Ids(other.Rows()), "0");
}

TEST_F(RecHandlerTest, ClearStartsTheIdsAgain) {
  Add(-1, "a");
  Add(-1, "b");
  store.Clear();
  EXPECT_TRUE(store.Groups().empty());
  Add(3, "c");
  EXPECT_EQ(store.Rows()[0]->id, 0);
  EXPECT_EQ(store.GetRowLength(), static_cast<int>(sizeof(Img)));
}

TEST_F(RecHandlerTest, AssignKeepsIdsOrderFieldsAndNextId) {
  for (int i = 0; i < 7; ++i) Add(i % 2 ? 4 : 9, "r");
  for (int id : {0, 1, 2, 4, 5}) store.Remove(id);  // rows 3 (group 4) and 6 (group 9) stay
  store.Group(4)->orderField = "F4";
  store.Group(9)->orderField = "F9";
  RecHandler copy;
  copy.Assign(store);
  EXPECT_EQ(Ids(copy.Rows()), "36");
  // Two rows remain but the next id is 7, so the counter is carried over rather than derived from
  // the row count.
  EXPECT_EQ(copy.GetNextId(), 7);
  EXPECT_EQ(copy.Rows()[0]->groupKey, 4);
  EXPECT_EQ(copy.Group(4)->orderField, "F4");
  EXPECT_EQ(copy.Group(9)->orderField, "F9");
  EXPECT_NE(copy.Rows()[0]->image, store.Rows()[0]->image);
  const Img img = Make("n");
  EXPECT_EQ(copy.Add(4, &img)->id, 7);
}

TEST(CacheHandlerTest, MergeOrsTheFlagsAndTakesTheNewImage) {
  CacheHandler cache;
  cache.SetRowLength(sizeof(Img));
  const Img first = Make("old");
  const Img second = Make("new");
  cache.Add(2, 10, &first);
  EXPECT_TRUE(cache.Contains(10));
  _RecCacheType* entry = cache.Merge(4, 10, &second);
  ASSERT_NE(entry, nullptr);
  // 2 | 4 = 6: the old flag survives the merge.
  EXPECT_EQ(entry->flags, 6);
  EXPECT_EQ(Text(entry->image), "new");
  // Merging an unknown id returns null and adds no entry.
  EXPECT_EQ(cache.Merge(1, 11, &second), nullptr);
  EXPECT_EQ(cache.Find(11), nullptr);
  cache.Remove(10);
  EXPECT_FALSE(cache.Contains(10));
}

}  // namespace
