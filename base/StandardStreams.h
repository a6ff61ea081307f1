// Descriptors the module's layers keep are held off 0, 1 and 2: a host started with its standard
// streams closed would get a station's file there, and what the host or a library writes to
// standard output or error would land in that file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stdstreams {

// fd itself when it is -1 or above 2; else a copy of it at 3 or above (close-on-exec), fd
// closed. -1 with errno when no copy can be made (fd closed then too).
inline int OffStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int err = errno;
  close(fd);
  errno = err;
  return moved;
}

}  // namespace stdstreams
