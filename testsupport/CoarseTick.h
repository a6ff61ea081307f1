// The server looks at the station as a whole once in each tick of the system's coarse clock: a
// test that needs that look at its next call waits for the tick to move on first.
#pragma once

#include <sched.h>
#include <time.h>

#include <cstdint>

namespace testsupport {

// The coarse clock's millisecond now.
inline int64_t CoarseMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Returns once the coarse clock has moved on from where it stood as the call began.
inline void WaitForCoarseTick() {
  for (const int64_t at = CoarseMs(); CoarseMs() == at;) sched_yield();
}

}  // namespace testsupport
