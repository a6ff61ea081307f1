/*
 * Checks date and time encoding and formatting, and the number, case and trimming helpers. A date
 * is a count of days from 30 December 1899, and the time of day is a fraction added to it.
 */
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTimeTest, EncodesAndDecodesDayNumbers) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  for (auto [y, m, d] : {std::tuple{1, 1, 1}, {1900, 2, 28}, {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}}) {
    uint16_t yy, mm, dd;
    DecodeDate(EncodeDate(y, m, d), yy, mm, dd);
    EXPECT_EQ(std::tuple(yy, mm, dd), std::tuple(y, m, d));
  }
  // 2023 is not a leap year; a day that does not exist throws instead of rolling over to 1 March.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // Days count from Sunday as 1, so Tuesday is 3.
  EXPECT_EQ(DayOfWeek(EncodeDate(2007, 1, 2)), 3);  // a Tuesday
}

TEST(DateTimeTest, FormatsWithTheVclSpecifiers) {
  const TDateTime t = EncodeDate(2007, 1, 2) + EncodeTime(15, 30, 45, 7);
  EXPECT_EQ(FormatDateTime("yyyymmdd_hhnnss_", t), "20070102_153045_");
  // mm is the month after yyyy but the minutes after hh.
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:mm", t), "2007.01.02 15:30");
  EXPECT_EQ(FormatDateTime("d/m/yy \"at\" h:n:s.zzz", t), "2.1.07 at 15:30:45.007");
  uint16_t h, n, s, ms;
  DecodeTime(t, h, n, s, ms);
  EXPECT_EQ(ms, 7);
}

TEST(SysUtilsTest, NumbersAndCase) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_THROW(StrToInt("4x"), EConvertError);
  EXPECT_THROW(StrToInt(""), EConvertError);
  EXPECT_EQ(StrToIntDef("x", -1), -1);
  EXPECT_EQ(AnsiUpperCase("árvíztűrő"), "ÁRVÍZTŰRŐ");
  EXPECT_TRUE(AnsiSameText("Ügyfél", "ÜGYFÉL"));
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
}

}  // namespace
