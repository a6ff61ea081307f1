// QorCustomMaskEdit: a masked edit whose check can be replaced by an event and whose
// validation error carries a configurable text.
#pragma once

#include "platform/vcl/Mask.h"

using TQorValidateEvent = std::function<bool(const AnsiString Value, int& Pos)>;

class QorCustomMaskEdit : public TMaskEdit {
 public:
  // QorErrorText starts as "A megadott adat nem megfelelő!".
  explicit QorCustomMaskEdit(TComponent* AOwner);

  // QorOnValidate when assigned (the mask is then not applied), else the mask's own check.
  bool Validate(const AnsiString& Value, int& Pos) override;
  // QorOnValidateError when assigned; else the masked edit's own error when QorErrorText is
  // empty; else EDBEditError with QorErrorText.
  void ValidateError() override;

  TQorValidateEvent QorOnValidate;
  TNotifyEvent QorOnValidateError;
  AnsiString QorErrorText;
};
