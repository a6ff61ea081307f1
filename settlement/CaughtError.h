// Showing the exception an action handler caught under the handler's caption: form-library
// exceptions, QorExceptBase (warnings not forced) and standard exceptions by their own
// display routines, a DbStatusError by its text, anything else as a QorExceptBase with
// code 1 at the handler's position.
#pragma once

#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"

namespace settlement {

// Call inside a catch block only: rethrows the exception being handled and shows it.
void ShowCaught(const char* caption, const QorErrPos& where);

// A lookup's status that is not the data's answer (0 or 10002) is a failure: thrown as a
// DbStatusError (for ShowCaught), or shown by its text under caption. The status / whether it
// was an answer.
using ::ThrowIfFailed;
bool TellIfFailed(const char* caption, int status);

}  // namespace settlement
