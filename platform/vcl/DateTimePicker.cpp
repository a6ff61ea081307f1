/*
 * Keeps one date-time number whose whole part is the day and whose fraction is the time of day, so
 * either can be replaced alone. SetDate and SetTime join the new part to the old one and pass
 * through SetDateTime, which checks the limits before it stores.
 */
#include "platform/vcl/DateTimePicker.h"

#include <cmath>

namespace ecvcl {

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner), value_(Now()) { TabStop = true; }

TDateTime TDateTimePicker::Date() const { return std::trunc(value_); }

TDateTime TDateTimePicker::Time() const { return value_ - std::trunc(value_); }

bool TDateTimePicker::InRange(TDateTime value) const {
  // Both sides are cut to whole days: with MaxDate 100.25, a value of 100.9 still passes as day
  // 100.
  const TDateTime day = std::trunc(value);
  return (MinDate == 0 || day >= std::trunc(MinDate)) && (MaxDate == 0 || day <= std::trunc(MaxDate));
}

void TDateTimePicker::CheckRange(TDateTime value) const {
  const TDateTime day = std::trunc(value);
  if (MinDate != 0 && day < std::trunc(MinDate))
    throw ECommonCalendarError("Date exceeds minimum of " + FormatDateTime("yyyy.mm.dd", MinDate));
  if (MaxDate != 0 && day > std::trunc(MaxDate))
    throw ECommonCalendarError("Date exceeds maximum of " + FormatDateTime("yyyy.mm.dd", MaxDate));
}

void TDateTimePicker::SetDateTime(TDateTime value) {
  CheckRange(value);
  value_ = value;
}

void TDateTimePicker::SetDate(TDateTime date) { SetDateTime(std::trunc(date) + Time()); }

void TDateTimePicker::SetTime(TDateTime time) { SetDateTime(Date() + (time - std::trunc(time))); }

AnsiString TDateTimePicker::Text() const {
  return FormatDateTime(Kind == dtkDate ? "yyyy.mm.dd" : "hh:nn:ss", value_);
}

AnsiString TDateTimePicker::SnapshotValue() const {
  return (ShowCheckbox ? (Checked ? "[x] " : "[ ] ") : "") + Text();
}

void TDateTimePicker::UserPick(TDateTime value) {
  const TDateTime picked = Kind == dtkDate ? std::trunc(value) + Time() : Date() + (value - std::trunc(value));
  // Checked before anything changes, so a refused pick leaves the tick and the value as they were.
  CheckRange(picked);
  if (ShowCheckbox) Checked = true;
  // Picking the value already held still ticks the box, but fires nothing.
  if (picked == value_) return;
  value_ = picked;
  if (OnChange) OnChange(this);
}

}  // namespace ecvcl
