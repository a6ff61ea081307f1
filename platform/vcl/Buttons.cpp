/*
 * Derives a button's modal result from its kind and toggles grouped speed buttons before their
 * click runs.
 */
#include "platform/vcl/Buttons.h"

namespace ecvcl {

void TBitBtn::SetKind(TBitBtnKind kind) {
  // Indexed by TBitBtnKind, so the order must match the enum.
  static const TModalResult results[] = {mrNone, mrOk, mrCancel, mrNone, mrYes, mrNo,
                                         mrNone, mrAbort, mrRetry, mrIgnore, mrAll};
  kind_ = kind;
  if (kind != bkCustom) ModalResult = results[kind];
}

void TSpeedButton::Click() {
  if (GroupIndex > 0) Down = !Down;
  TGraphicControl::Click();
}

}  // namespace ecvcl
