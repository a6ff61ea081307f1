// Every call of a callback of the host's goes through HostCallback: whatever the callback throws
// (a std::exception, an int, a type of the host's own, a foreign exception) is its failure,
// answered as `failed` and written in the station's log; the module goes on as for that answer.
// The unwinding that ends the host's thread (pthread_exit, a cancellation) passes. The thread's
// cancellation state and type are the module's again once the callback has returned, whatever
// it did to them: a cancellation the callback let in takes effect after the module's call.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "base/ThreadEnd.h"
#include "core/EcLog.h"
#include "platform/win/CancelHeldOff.h"

namespace ec {

// What a SaveCallback that throws has answered; a RightCallback that throws answers 0 (no right).
constexpr int kHostCallbackThrew = -1;

template <class Callback, class... Args>
int HostCallback(const char* which, int failed, Callback callback, Args&&... args) {
  try {
    const CancelStateKept kept;
    return callback(std::forward<Args>(args)...);
  } catch (const std::exception& e) {
    WriteLog(std::string("A gazdaprogram ") + which + " visszahívása kivételt dobott: " + e.what());
  } catch (...) {
    PassThreadEnd();
    WriteLog(std::string("A gazdaprogram ") + which + " visszahívása kivételt dobott.");
  }
  return failed;
}

}  // namespace ec
