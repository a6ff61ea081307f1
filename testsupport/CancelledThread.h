// Work run in a thread of its own whose cancellation (pthread_cancel, deferred) is asked for
// before the work starts, as a host cancels a thread that is calling in: the thread ends at its
// first cancellation point not held off. Afterwards the thread meets one of its own, so it never
// runs on past the work.
#pragma once

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace ectest {

// PTHREAD_CANCELED when the thread was cancelled (at the latest after the work), else null.
inline void* RunCancelled(const std::function<void()>& work) {
  pthread_t thread{};
  if (pthread_create(
          &thread, nullptr,
          [](void* w) -> void* {
            pthread_cancel(pthread_self());
            (*static_cast<const std::function<void()>*>(w))();
            pthread_testcancel();
            return nullptr;
          },
          const_cast<std::function<void()>*>(&work)) != 0)
    throw std::runtime_error("no thread");
  void* result = nullptr;
  pthread_join(thread, &result);
  return result;
}

}  // namespace ectest
