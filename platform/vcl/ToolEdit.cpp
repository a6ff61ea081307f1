/*
 * Holds a date as masked text and converts it to and from TDateTime, with 0 standing for no date.
 */
#include "platform/vcl/ToolEdit.h"

#include <cmath>

namespace ecvcl {

TDateEdit::TDateEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) { SetEditMask("9999.99.99;1;_"); }

AnsiString TDateEdit::Text() const {
  const AnsiString text = TCustomMaskEdit::Text();
  return text.find_first_of("0123456789") == AnsiString::npos ? AnsiString() : text;
}

TDateTime TDateEdit::Date() const {
  const AnsiString t = TCustomMaskEdit::Text();
  if (t.size() != 10) return 0;
  // Positions 4 and 7 hold the mask's dots. A blank left anywhere else fails the digit test, so a
  // half-typed date counts as none.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return 0;
  TDateTime value = 0;
  const int y = StrToIntDef(t.substr(0, 4), -1), m = StrToIntDef(t.substr(5, 2), -1), d = StrToIntDef(t.substr(8, 2), -1);
  return TryEncodeDate(y, m, d, value) ? value : 0;
}

void TDateEdit::SetDate(TDateTime date) {
  SetText(date == 0 ? AnsiString() : FormatDateTime("yyyy.mm.dd", std::trunc(date)));
}

}  // namespace ecvcl
