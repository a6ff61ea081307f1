// The date edit: a masked edit holding a date as "yyyy.mm.dd".
#pragma once

#include "platform/vcl/Mask.h"

inline namespace ecvcl {

class TDateEdit : public TCustomMaskEdit {
 public:
  explicit TDateEdit(TComponent* AOwner);
  // 0 when the edit holds no valid date.
  TDateTime Date() const;
  // 0 empties the edit; a change fires OnChange.
  void SetDate(TDateTime date);
  // Empty when no digit is entered, else the edit text with blanks.
  AnsiString Text() const override;
  AnsiString DialogTitle;
  int ClickKey = 0;  // the key that opens the calendar
  bool DefaultToday = false;
};

}  // namespace ecvcl
