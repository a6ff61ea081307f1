// The date-time picker: a date (or a time of day) chosen from a drop-down calendar, with an
// optional tick box in front. Setting the value from code fires nothing; the user's choice
// (TUser::PickDate) fires OnChange when the value changes.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/SysUtils.h"

inline namespace ecvcl {

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };

// A value outside MinDate .. MaxDate.
class ECommonCalendarError : public Exception {
 public:
  using Exception::Exception;
};

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* AOwner);
  // The whole value; Date is its day (time of day cut), Time its time of day.
  TDateTime DateTime() const { return value_; }
  TDateTime Date() const;
  TDateTime Time() const;
  // ECommonCalendarError when the day lies outside MinDate .. MaxDate (0: no limit).
  void SetDateTime(TDateTime value);
  // Replaces the day, keeping the time of day.
  void SetDate(TDateTime date);
  // Replaces the time of day, keeping the day.
  void SetTime(TDateTime time);
  // 0 = no limit.
  TDateTime MinDate = 0;
  TDateTime MaxDate = 0;
  TDateTimeKind Kind = dtkDate;
  TDTDateFormat DateFormat = dfShort;
  // With ShowCheckbox the box in front tells whether a value is chosen.
  bool ShowCheckbox = false;
  bool Checked = true;
  // The shown text: "yyyy.mm.dd" for a date, "hh:nn:ss" for a time.
  AnsiString Text() const override;
  AnsiString SnapshotValue() const override;

  // The user chooses value (a date keeps the time of day): OnChange when it changed.
  // ECommonCalendarError outside the limits.
  void UserPick(TDateTime value);
  // Whether the day of value lies within MinDate .. MaxDate.
  bool InRange(TDateTime value) const;
  TNotifyEvent OnChange;

 private:
  void CheckRange(TDateTime value) const;
  TDateTime value_;
};

}  // namespace ecvcl
