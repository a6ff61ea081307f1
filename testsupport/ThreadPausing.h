// A thread of this process found pausing in a timed sleep (nanosleep, clock_nanosleep): where a
// wait that tries again after a pause stands while what it waits for is not there yet.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// The system call thread tid is blocked in now (/proc/self/task/<tid>/syscall names it), -1 when
// it is running.
inline long BlockedIn(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  return in >> call ? call : -1;
}

// Whether thread tid is inside a timed sleep now.
inline bool Pausing(pid_t tid) {
  const long call = BlockedIn(tid);
  return call == SYS_nanosleep || call == SYS_clock_nanosleep;
}

// Waits until thread tid is found pausing, or until ended() is true (it did not wait); whether it
// was found pausing.
inline bool FoundPausing(pid_t tid, const std::function<bool()>& ended) {
  for (;;) {
    if (Pausing(tid)) return true;
    if (ended()) return false;
    std::this_thread::yield();
  }
}

// A thread that runs body, its id known once the constructor returns.
class TidThread {
 public:
  explicit TidThread(std::function<void()> body)
      : thread_([this, body = std::move(body)] {
          tid_ = static_cast<pid_t>(syscall(SYS_gettid));
          tid_.notify_all();
          body();
        }) {
    tid_.wait(0);
  }
  ~TidThread() {
    if (thread_.joinable()) thread_.join();
  }
  TidThread(const TidThread&) = delete;
  TidThread& operator=(const TidThread&) = delete;
  pid_t Tid() const { return tid_; }
  void Join() { thread_.join(); }

 private:
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

}  // namespace testsupport
