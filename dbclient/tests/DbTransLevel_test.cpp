/*
 * Checks how a scoped transaction level and its handler share one depth count. A level left open
 * by an exception is rolled back as it leaves scope, an explicit End closes it once, and a commit
 * refused in the error state still closes it. The tests write rows through the handler, then
 * compare the depth and the rows that survive.
 */
#include "dbclient/DbTransLevel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dbclient/tests/DbClientTestDb.h"
#include "foundation/QorExcept.h"

namespace {

using namespace dbtest;

class DbTransLevelTest : public DbClientTest {
 protected:
  int New(const char* id) {
    Tetel t = Row(id);
    return db.NewRec(kDb, &t, kTetel);
  }
  DbHandler db{0};
};

TEST_F(DbTransLevelTest, ALevelLeftOpenIsRolledBackAndTheCallersCommitWithIt) {
  db = DbHandler(h);
  ASSERT_EQ(db.BeginTransaction("caller"), 0);
  ASSERT_EQ(New("a"), 0);
  EXPECT_THROW(
      {
        DbTransLevel level(db, "inner");
        ASSERT_EQ(level.Status(), 0);
        EXPECT_EQ(db.GetDepth(), 2);
        ASSERT_EQ(New("b"), 0);
        throw std::runtime_error("not a database error");
      },
      std::runtime_error);
  EXPECT_EQ(db.GetDepth(), 1);
  // The outer commit returns 0 yet stores nothing: the inner rollback also took row "a", so the
  // count is 0.
  EXPECT_EQ(db.EndTransaction(1), 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(DbTransLevelTest, AnEndedLevelIsNotEndedAgain) {
  db = DbHandler(h);
  {
    DbTransLevel level(db, "own");
    ASSERT_EQ(New("a"), 0);
    EXPECT_EQ(level.End(true), 0);
    EXPECT_FALSE(level.IsOpen());
    EXPECT_EQ(level.End(false), 0);
  }
  EXPECT_EQ(db.GetDepth(), 0);
  EXPECT_EQ(Count(), 1);
}

TEST_F(DbTransLevelTest, ACommitRefusedInTheErrorStateStillClosesTheLevel) {
  db = DbHandler(h);
  DbTransLevel level(db, "own");
  ASSERT_EQ(New("a"), 0);
  qordb::SetFault("NewRec", 10010, 1);
  EXPECT_THROW(New("b"), QorExceptBase);
  ASSERT_TRUE(db.InErrorState());
  EXPECT_EQ(level.End(true), 10015);  // refused: the level is rolled back instead
  EXPECT_EQ(db.GetDepth(), 0);
  EXPECT_EQ(Count(), 0);
}

}  // namespace
