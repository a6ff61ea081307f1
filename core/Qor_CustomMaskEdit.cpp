/*
 * Lets assigned events replace a masked edit's check and its error report, falling back to the
 * base class or the configured text.
 */
#include "core/Qor_CustomMaskEdit.h"

QorCustomMaskEdit::QorCustomMaskEdit(TComponent* AOwner)
    : TMaskEdit(AOwner), QorErrorText("A megadott adat nem megfelelő!") {}

bool QorCustomMaskEdit::Validate(const AnsiString& Value, int& Pos) {
  if (QorOnValidate) return QorOnValidate(Value, Pos);
  return TMaskEdit::Validate(Value, Pos);
}

void QorCustomMaskEdit::ValidateError() {
  if (QorOnValidateError) {
    // When this handler returns normally, no exception is raised here.
    QorOnValidateError(this);
    return;
  }
  if (QorErrorText.empty()) TMaskEdit::ValidateError();
  throw EDBEditError(QorErrorText);
}
