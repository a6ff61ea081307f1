// The unwinding that ends a thread (pthread_exit, a cancellation acted on: glibc's
// abi::__forced_unwind) is no failure to handle: it passes every catch-all on its way, and a
// catch-all that kept it would abort the process. Header only, so that every layer calls the
// one rule.
#pragma once

#include <cxxabi.h>

namespace ec {

// Called first in a `catch (...)` that does not rethrow: the unwinding that ends the thread
// goes on from there (the frames above let go of what they hold); any other exception returns
// to the handler. The thread's unwinding carries no exception object: its catch binds to none,
// which is how the C++ runtime matches it, so the sanitizer's null check is off here.
__attribute__((no_sanitize("null"))) inline void PassThreadEnd() {
  try {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

}  // namespace ec
