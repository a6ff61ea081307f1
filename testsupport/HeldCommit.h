// A commit over several databases held part-way by the server's fault hook ("CommitHold",
// "CommitPause") until the test lets it go, at the moment another call waits for it.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// A commit held part-way by the fault hook ("CommitHold", "CommitPause": Hook() is its status)
// until Release.
class HeldCommit {
 public:
  HeldCommit() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~HeldCommit() {
    Release();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  HeldCommit(const HeldCommit&) = delete;
  HeldCommit& operator=(const HeldCommit&) = delete;
  int Hook() const { return fds_[0]; }
  void Release() {
    if (fds_[1] < 0) return;
    (void)!write(fds_[1], "g", 1);
    close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

// How many calls wait in the kernel for the folder's commit lock: /proc/locks lists each
// blocked request ("->") with the device and inode of its file.
inline int CommitLockWaiters(const std::string& folder) {
  struct stat lock {};
  if (stat((folder + "/commit.lock").c_str(), &lock) != 0) return 0;
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(lock.st_dev), minor(lock.st_dev),
                static_cast<unsigned long long>(lock.st_ino));
  std::ifstream locks("/proc/locks");
  int waiters = 0;
  for (std::string line; std::getline(locks, line);)
    waiters += line.find("->") != std::string::npos && line.find(file) != std::string::npos;
  return waiters;
}

// Lets held go once a call waits for it on the commit lock, at the latest as it ends (a call
// that did not wait for it).
class ReleaseOnceWaitedFor {
 public:
  ReleaseOnceWaitedFor(const std::string& folder, HeldCommit& held)
      : thread_([this, folder, &held] {
          while (!done_ && CommitLockWaiters(folder) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          held.Release();
        }) {}
  ~ReleaseOnceWaitedFor() {
    done_ = true;
    thread_.join();
  }
  ReleaseOnceWaitedFor(const ReleaseOnceWaitedFor&) = delete;
  ReleaseOnceWaitedFor& operator=(const ReleaseOnceWaitedFor&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace testsupport
