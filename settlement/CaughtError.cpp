/*
 * Turns failures into message boxes: one function reports a database status that is no answer, the
 * other rethrows the exception being handled and lets its type choose the display.
 */
#include "settlement/CaughtError.h"

#include <exception>

#include "base/ThreadEnd.h"
#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"

bool settlement::TellIfFailed(const char* caption, int status) {
  if (DbHandler::IsAnswer(status)) return true;
  dmShared->MsgBox(caption, DbHandler::FailureText(status), MB_ICONERROR);
  return false;
}

void settlement::ShowCaught(const char* caption, const QorErrPos& where) {
  try {
    // Handlers are tried from top to bottom, so a type that also derives from a later one gets its
    // own display.
    throw;
  } catch (const DbStatusError& e) {
    dmShared->MsgBox(caption, e.what(), MB_ICONERROR);
  } catch (const Exception& e) {
    dmShared->ShowVclError(e, caption);
  } catch (const QorExceptBase& e) {
    dmShared->ShowQorError(e, caption);
  } catch (const std::exception& e) {
    dmShared->ShowStdError(e, caption);
  } catch (...) {
    ec::PassThreadEnd();
    dmShared->ShowQorError(QorExceptBase(1, where), caption, true);
  }
}
