#include "core/SharedDataModule.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedDates, DateToIntAndBack) {
  struct Case {
    int y, m, d, v;
  } cases[] = {{2007, 1, 2, 20070102}, {1999, 12, 31, 19991231}, {2024, 2, 29, 20240229}};
  for (const Case& c : cases) {
    EXPECT_EQ(TdmShared::DateToInt(EncodeDate(c.y, c.m, c.d) + EncodeTime(13, 45, 9, 0)), c.v);
    EXPECT_EQ(TdmShared::IntToDate(c.v), EncodeDate(c.y, c.m, c.d));
  }
  EXPECT_EQ(TdmShared::DateToInt(0.0), 0);
  EXPECT_EQ(TdmShared::IntToDate(0), 0.0);
  EXPECT_THROW(TdmShared::IntToDate(20070230), EConvertError);  // 30 February
  EXPECT_THROW(TdmShared::IntToDate(20071301), EConvertError);
}

}  // namespace
