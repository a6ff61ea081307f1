// How long the calling thread was blocked since a start: asleep or waiting (on a lock, another
// process, the disk). The time passed less the time it ran and the time it stood ready for a
// processor, so a machine's load does not count: a test tells a wait from a slow machine.
#pragma once

#include <chrono>
#include <cstdio>

namespace testsupport {

class BlockedTime {
 public:
  BlockedTime() : start_(std::chrono::steady_clock::now()), used_(Used()) {}
  std::chrono::milliseconds Elapsed() const {
    const auto passed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(passed - (Used() - used_));
  }

 private:
  // The thread's time run and time ready to run (/proc/thread-self/schedstat).
  static std::chrono::nanoseconds Used() {
    unsigned long long ran = 0, ready = 0;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
      if (std::fscanf(f, "%llu %llu", &ran, &ready) != 2) ran = ready = 0;
      std::fclose(f);
    }
    return std::chrono::nanoseconds(ran + ready);
  }
  std::chrono::steady_clock::time_point start_;
  std::chrono::nanoseconds used_;
};

}  // namespace testsupport
