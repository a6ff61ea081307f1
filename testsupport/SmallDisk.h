// A disk that fills where a test wants it: a small file system of the test's own (tmpfs, or ext4
// with blocks of the size asked for, smaller than a memory page as mkfs makes small ones by
// default), and a limit on the size of the files the process writes. A test fills one with
// LeaveFree.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ectest {

// Gives this process a mount namespace of its own (in a user namespace of its own where the
// system's privilege is missing), its mounts seen by it and its children only: call it in a
// forked child, before it starts a thread. False when the system does not allow it.
inline bool OwnMountNamespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes dir a small file system of its own (tmpfs with options), seen by this process only (a new
// mount namespace): call it in a forked child. False when the system does not allow it.
inline bool MountSmallDisk(const std::string& dir, const std::string& options = "size=32m") {
  if (!OwnMountNamespace()) return false;
  std::filesystem::create_directories(dir);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// An ext4 image file mounted through a loop device at dir, in a mount namespace of the calling
// process's own (seen by it and its children only). Mounting a loop device needs the machine's
// privilege; where it is missing (or the tools), the answer says why and nothing is mounted.
// Makes image (bytes long, blockSize-byte blocks, none kept back for root) and mounts it at dir,
// which is made. "" when mounted, else why not. Call it in a process of the test's own (a forked
// child): the namespace is the process's for good.
inline std::string MountExt4(const std::string& image, const std::string& dir, int blockSize, long long bytes) {
  const auto run = [](const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  if (geteuid() != 0 || access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop device may be set up here";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "no mount namespace of our own";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  { std::ofstream(image, std::ios::binary); }
  std::filesystem::resize_file(image, static_cast<std::uintmax_t>(bytes), ec);
  if (ec) return "the image cannot be made: " + ec.message();
  const std::string block = std::to_string(blockSize);
  if (!run({"mkfs.ext4", "-q", "-F", "-b", block, "-m", "0", image}) &&
      !run({"/usr/sbin/mkfs.ext4", "-q", "-F", "-b", block, "-m", "0", image}))
    return "mkfs.ext4 (e2fsprogs) cannot make the image";
  if (!run({"mount", "-o", "loop", image, dir}) && !run({"/usr/bin/mount", "-o", "loop", image, dir}))
    return "the image cannot be mounted through a loop device";
  return "";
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
