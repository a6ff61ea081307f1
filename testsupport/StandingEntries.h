// Entries a test puts where the module keeps a file of its own, in the file's place: a link to a
// decoy file, a link to nothing, a pipe, a second name of the decoy. And a bound on a step that
// would wait on a pipe, so that a test of it ends either way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace standing {

enum class Kind { Link, DanglingLink, Pipe, SecondName };

struct Case {
  const char* name;
  Kind kind;
};

inline constexpr Case kCases[] = {
    {"link to a file", Kind::Link},
    {"link to nothing", Kind::DanglingLink},
    {"pipe", Kind::Pipe},
    {"second name of a file", Kind::SecondName},
};

// Where a link to nothing points: beside the decoy, never made.
inline std::string Nowhere(const std::string& decoy) { return decoy + ".nincs"; }

// Puts the entry at path (a Linux path); decoy: a file the caller made, outside the folder.
inline bool Place(Kind kind, const std::string& path, const std::string& decoy) {
  switch (kind) {
    case Kind::Link: return symlink(decoy.c_str(), path.c_str()) == 0;
    case Kind::DanglingLink: return symlink(Nowhere(decoy).c_str(), path.c_str()) == 0;
    case Kind::Pipe: return mkfifo(path.c_str(), 0600) == 0;
    case Kind::SecondName: return link(decoy.c_str(), path.c_str()) == 0;
  }
  return false;
}

// Whether the entry Place put at path still stands there as it was put.
inline bool StillStands(Kind kind, const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  switch (kind) {
    case Kind::Link:
    case Kind::DanglingLink: return S_ISLNK(st.st_mode);
    case Kind::Pipe: return S_ISFIFO(st.st_mode);
    case Kind::SecondName: return S_ISREG(st.st_mode) && st.st_nlink >= 2;
  }
  return false;
}

// Runs step; true when it ends within the bound. A step still waiting then is let go (each of
// pipes is opened from the other side and held until the step ends, so a write into it finds a
// reader), and the answer is false.
inline bool EndsInTime(const std::function<void()>& step, const std::vector<std::string>& pipes,
                       std::chrono::seconds bound = std::chrono::seconds(60)) {
  auto done = std::async(std::launch::async, step);
  if (done.wait_for(bound) == std::future_status::ready) {
    done.get();
    return true;
  }
  std::vector<int> held;
  for (const std::string& pipe : pipes) {
    const int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) held.push_back(fd);
  }
  done.get();
  for (const int fd : held) close(fd);
  return false;
}

}  // namespace standing
