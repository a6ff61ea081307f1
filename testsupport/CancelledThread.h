// Host threads that end while they call in: work run in a thread of its own whose cancellation
// is asked for before the work starts, and a thread that ends itself inside a callback.
#pragma once

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace ectest {

// Work run in a thread of its own, its cancellation asked for before the work starts when
// cancelled; the thread's result.
inline void* RunThread(const std::function<void()>& work, bool cancelled) {
  struct Run {
    const std::function<void()>* work;
    bool cancelled;
  } run{&work, cancelled};
  pthread_t thread{};
  if (pthread_create(
          &thread, nullptr,
          [](void* r) -> void* {
            const auto& run = *static_cast<const Run*>(r);
            if (run.cancelled) pthread_cancel(pthread_self());
            (*run.work)();
            if (run.cancelled) pthread_testcancel();
            return nullptr;
          },
          &run) != 0)
    throw std::runtime_error("no thread");
  void* result = nullptr;
  pthread_join(thread, &result);
  return result;
}

// Work run in a thread of its own whose cancellation (pthread_cancel, deferred) is asked for
// before the work starts, as a host cancels a thread that is calling in: the thread ends at its
// first cancellation point not held off. Afterwards the thread meets one of its own, so it never
// runs on past the work.
// PTHREAD_CANCELED when the thread was cancelled (at the latest after the work), else null.
inline void* RunCancelled(const std::function<void()>& work) { return RunThread(work, true); }

// Work run in a thread of its own, as a host thread calls in: the thread's result (null when the
// work returned).
inline void* RunInThread(const std::function<void()>& work) { return RunThread(work, false); }

// How a host thread ends itself inside a callback of the module's: pthread_exit, or a
// cancellation it lets in (the module holds its cancellation off for the call).
enum class ThreadEnd { Exit, Cancel };
// What pthread_exit gives the thread's joiner.
inline void* const kExitValue = reinterpret_cast<void*>(7);
// The result a thread ended that way gives its joiner.
inline void* EndResult(ThreadEnd how) { return how == ThreadEnd::Exit ? kExitValue : PTHREAD_CANCELED; }
inline const char* EndName(ThreadEnd how) { return how == ThreadEnd::Exit ? "pthread_exit" : "cancellation"; }
// Ends the calling thread.
[[noreturn]] inline void EndThisThread(ThreadEnd how) {
  if (how == ThreadEnd::Cancel) {
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_cancel(pthread_self());
    pthread_testcancel();
  }
  pthread_exit(kExitValue);
}

}  // namespace ectest
