/*
 * Checks that a date edit's text and date stay in step, whether set as a date, as text or key by
 * key.
 */
#include "platform/vcl/ToolEdit.h"

#include <gtest/gtest.h>

namespace {

TEST(DateEditTest, HoldsTheDateAsYearMonthDayText) {
  TDateEdit edit(nullptr);
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(edit.Date(), 0);
  // The 0.75 is a time of day; the date reads back as the whole day.
  edit.SetDate(EncodeDate(2007, 1, 2) + 0.75);
  EXPECT_EQ(edit.Text(), "2007.01.02");
  EXPECT_EQ(edit.Date(), EncodeDate(2007, 1, 2));
  EXPECT_EQ(changes, 1);
  edit.SetText("2007.02.30");  // no such day
  EXPECT_EQ(edit.Date(), 0);
  edit.SetDate(0);
  EXPECT_EQ(edit.Text(), "");
  for (char k : std::string("2024022")) edit.TypeChar(k);
  EXPECT_EQ(edit.EditText(), "2024.02.2_");
  EXPECT_EQ(edit.Date(), 0);
  edit.TypeChar('9');
  EXPECT_EQ(edit.Date(), EncodeDate(2024, 2, 29));
}

}  // namespace
