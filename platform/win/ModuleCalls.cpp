#include "platform/win/ModuleCalls.h"

#include <pthread.h>

#include <atomic>

namespace {

std::atomic<int> running{0};
// The thread that took the module last (one call runs in it at a time).
std::atomic<pthread_t> taker{};
// A child keeps only a call of the forking thread (it forked inside a callback of the host's):
// the parent's other threads are not in it.
[[maybe_unused]] const bool callsAnewInChild = pthread_atfork(nullptr, nullptr, [] {
  const bool own = running.load(std::memory_order_relaxed) > 0 && pthread_equal(taker.load(), pthread_self());
  running.store(own ? 1 : 0, std::memory_order_relaxed);
}) == 0;

}  // namespace

inline namespace ecwin {

void ModuleCallTaken() {
  taker.store(pthread_self());
  running.fetch_add(1, std::memory_order_acq_rel);
}
void ModuleCallLetGo() {
  running.fetch_sub(1, std::memory_order_acq_rel);
}
bool ModuleCallRuns() { return running.load(std::memory_order_acquire) > 0; }

}  // namespace ecwin
