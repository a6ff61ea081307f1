/*
 * Checks a date picker whose day and time of day are set apart, by code and by a simulated user.
 * The fixture starts from a known moment with a handler that counts changes. Setting values from
 * code must leave that count alone, while a user's pick raises it when the day really changes. The
 * last test adds limits, which code and user run into with different exceptions.
 */
#include "platform/vcl/DateTimePicker.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

class DateTimePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form owns the picker and frees it, so the fixture has no clean-up of its own.
    picker = new TDateTimePicker(&form);
    picker->SetName("dtpDatum");
    picker->SetParent(&form);
    // Attached before the starting value is set, so a change event from that assignment would also
    // show up in the count.
    picker->OnChange = [this](TObject*) { ++changes; };
    picker->SetDateTime(EncodeDate(2026, 3, 14) + EncodeTime(10, 30, 0, 0));
  }
  TForm form{nullptr};
  TDateTimePicker* picker = nullptr;
  int changes = 0;
};

TEST_F(DateTimePickerTest, CodeSetsDayAndTimeApartWithoutEvents) {
  EXPECT_EQ(picker->Text(), "2026.03.14");
  // 0.75 of a day is 18:00. SetDate ignores it and keeps the 10:30 set before.
  picker->SetDate(EncodeDate(2026, 12, 31) + 0.75);  // the day only
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", picker->DateTime()), "2026.12.31 10:30");
  picker->SetTime(EncodeDate(1999, 1, 1) + EncodeTime(8, 5, 9, 0));  // the time of day only
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn:ss", picker->DateTime()), "2026.12.31 08:05:09");
  // Kind selects which half Text() shows; the stored date and time remain whole.
  picker->Kind = dtkTime;
  EXPECT_EQ(picker->Text(), "08:05:09");
  EXPECT_EQ(changes, 0);
}

TEST_F(DateTimePickerTest, UserPickKeepsTheTimeOfDayAndFiresOnlyOnAChange) {
  TUser::PickDate(picker, EncodeDate(2026, 4, 1));
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", picker->DateTime()), "2026.04.01 10:30");
  EXPECT_EQ(changes, 1);
  // 0.1 of a day is 02:24 on the day already picked, so nothing changes and no event fires.
  TUser::PickDate(picker, EncodeDate(2026, 4, 1) + 0.1);  // the same day
  EXPECT_EQ(changes, 1);
  picker->ShowCheckbox = true;
  picker->Checked = false;
  EXPECT_EQ(picker->SnapshotValue(), "[ ] 2026.04.01");
  // Picking a day also ticks the check box that was cleared above.
  TUser::PickDate(picker, EncodeDate(2026, 4, 2));
  EXPECT_TRUE(picker->Checked);
  EXPECT_EQ(changes, 2);
}

TEST_F(DateTimePickerTest, LimitsRefuseCodeAndOfferNothingToTheUser) {
  picker->MinDate = EncodeDate(2026, 1, 1);
  picker->MaxDate = EncodeDate(2026, 12, 31);
  EXPECT_THROW(picker->SetDate(EncodeDate(2025, 12, 31)), ECommonCalendarError);
  EXPECT_THROW(TUser::PickDate(picker, EncodeDate(2027, 1, 1)), EUserAction);
  EXPECT_EQ(picker->Text(), "2026.03.14");
  // The upper limit covers its whole day: a time late on MaxDate is accepted although its value is
  // greater than MaxDate itself.
  picker->SetDateTime(EncodeDate(2026, 12, 31) + 0.99);  // the last day, late in it
  TUser::PickDate(picker, EncodeDate(2026, 1, 1));
  EXPECT_EQ(picker->Text(), "2026.01.01");
  // Counts the pick of MinDate alone. The refused pick and the assignments from code add nothing.
  EXPECT_EQ(changes, 1);
}

}  // namespace
