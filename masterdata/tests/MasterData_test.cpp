// The transaction level of the master-data saves: ended once, rolled back on every way out.
#include "masterdata/MasterData.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "masterdata/tests/MasterDataFixture.h"

namespace {

using namespace zovuzed;
using mdtest::HostText;
using mdtest::Id;
using mdtest::SetHostText;

class TransactionLevelTest : public mdtest::MasterDataTest {
 protected:
  // Fields other than the key and the town stay zeroed.
  Cimek Address(int id, const char* town) {
    Cimek c{};
    SetHostText(c.CIM_ID, Id(id));
    SetHostText(c.CIM_TELEPULES, town);
    return c;
  }
  // Reads through Find, which uses a DbHandler of its own, so the answer does not depend on the
  // state of the shared wrapper the level works on.
  bool Stored(int id) {
    Cimek c{};
    SetHostText(c.CIM_ID, Id(id));
    return Find(kDbNumber, c, REC_Cimek, KEY_Cimek_CIM_ID);
  }
};

TEST_F(TransactionLevelTest, EndCommitsOnceAndALevelLeftOpenIsRolledBack) {
  DbHandler& db = *shared->Db;
  {
    masterdata::TransactionLevel level(db, "próba");
    ASSERT_EQ(level.Begun(), 0);
    Cimek c = Address(901, "Eger");
    ASSERT_EQ(db.NewRec(kDbNumber, &c, REC_Cimek), 0);
    EXPECT_EQ(level.End(true), 0);
    // The level is already closed by the commit, so asking for a rollback now returns 0 and row
    // 901 stays stored.
    EXPECT_EQ(level.End(false), 0);  // nothing left to end
  }
  EXPECT_TRUE(Stored(901));
  {
    masterdata::TransactionLevel level(db, "próba");
    Cimek c = Address(902, "Eger");
    // End is not called in this block; the destructor of level alone has to undo the insert.
    ASSERT_EQ(db.NewRec(kDbNumber, &c, REC_Cimek), 0);
  }  // an early way out
  EXPECT_FALSE(Stored(902));
  // Depth 0 shows that the destructor closed the level as well as dropping the row.
  EXPECT_EQ(db.GetDepth(), 0);
}

TEST_F(TransactionLevelTest, AnExceptionInsideTheLevelRollsItBack) {
  DbHandler& db = *shared->Db;
  EXPECT_THROW(
      {
        masterdata::TransactionLevel level(db, "próba");
        Cimek c = Address(903, "Eger");
        ASSERT_EQ(db.NewRec(kDbNumber, &c, REC_Cimek), 0);
        throw std::runtime_error("a failure between the writes");
      },
      std::runtime_error);
  // Unwinding destroys level before EXPECT_THROW catches the exception, so the row must be gone by
  // now.
  EXPECT_FALSE(Stored(903));
  EXPECT_EQ(db.GetDepth(), 0);
}

}  // namespace
