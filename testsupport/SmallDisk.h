// A disk that fills where a test wants it: a small file system of the test's own, and a limit on
// the size of the files the process writes.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ectest {

// Makes dir a small file system of its own (tmpfs with options), seen by this process only (a new
// mount namespace): call it in a forked child. False when the system does not allow it.
inline bool MountSmallDisk(const std::string& dir, const std::string& options = "size=32m") {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::filesystem::create_directories(dir);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Leaves about free bytes free on dir's file system, with a filler file.
inline void LeaveFree(const std::string& dir, long long free) {
  const std::string filler = dir + "/filler";
  struct statvfs fs {};
  struct stat st {};
  statvfs(dir.c_str(), &fs);
  const long long held = stat(filler.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : 0;
  const long long size = held + static_cast<long long>(fs.f_bavail) * fs.f_frsize - free;
  const int fd = open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  (void)!ftruncate(fd, 0);
  if (size > 0) posix_fallocate(fd, 0, size);
  close(fd);
}

// While it lives, a write of this process past bytes into any file fails (EFBIG) instead of
// ending the process: a disk that is full at that byte of every file written. Not for a test
// whose other threads write meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    sigaction(SIGXFSZ, nullptr, &signal_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    sigaction(SIGXFSZ, &signal_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  struct sigaction signal_ {};
};

}  // namespace ectest
