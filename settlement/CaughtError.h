// Showing the exception an action handler caught under the handler's caption: form-library
// exceptions, QorExceptBase (warnings not forced) and standard exceptions by their own
// display routines, a database status by its text, anything else as a QorExceptBase with
// code 1 at the handler's position.
#pragma once

#include "foundation/QorExcept.h"

namespace settlement {

// Call inside a catch block only: rethrows the exception being handled and shows it.
void ShowCaught(const char* caption, const QorErrPos& where);

}  // namespace settlement
