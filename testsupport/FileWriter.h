// Writers at a file as another program is, for tests of a reader that holds files against
// writers (platform/win/WinWriters.h): such a hold makes a writer's open wait until it ends, so
// a writer in the reader's own thread would wait for itself.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace filewriter {

// Writes bytes into the file at path (appended, or over its start in place) and sets its times
// back to what they were. A file held against writers turns the writer away at once (the holder
// is told: its hold is broken); the writer then writes once the hold ends, in the thread
// returned, which the caller joins.
inline std::thread WriteKeepingTimes(const std::string& path, const std::string& bytes, bool append) {
  const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0);
  const auto write = [path, bytes](int fd) {
    struct stat before {};
    fstat(fd, &before);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    futimens(fd, times);
    close(fd);
  };
  const int fd = open(path.c_str(), flags | O_NONBLOCK);
  if (fd >= 0) {
    write(fd);
    return std::thread();
  }
  return std::thread([path, flags, write] {
    const int later = open(path.c_str(), flags);
    if (later >= 0) write(later);
  });
}

// Puts a new file holding bytes at path in place of the one there, with that one's times (a
// program that copies a file again, keeping its times; the only way to write a file again that
// every FAT medium here allows). False when it could not.
inline bool ReplaceKeepingTimes(const std::string& path, const std::string& bytes) {
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || unlink(path.c_str()) != 0) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  const bool timed = futimens(fd, times) == 0;
  return close(fd) == 0 && written && timed;
}

}  // namespace filewriter
