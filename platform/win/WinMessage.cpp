/*
 * Queues calls per thread, so no lock is needed, and runs them first to last.
 */
#include "platform/win/WinMessage.h"

#include <deque>
#include <utility>

namespace ecwin {

namespace {

thread_local std::deque<std::function<void()>> posted;

}  // namespace

void PostThreadCall(std::function<void()> call) { posted.push_back(std::move(call)); }

int DispatchThreadCalls() {
  int ran = 0;
  while (!posted.empty()) {
    std::function<void()> call = std::move(posted.front());
    // Taken off before it runs, so a call that throws or dispatches again is not run twice.
    posted.pop_front();
    ++ran;
    call();
  }
  return ran;
}

int DropThreadCalls() {
  const int dropped = static_cast<int>(posted.size());
  posted.clear();
  return dropped;
}

}  // namespace ecwin
