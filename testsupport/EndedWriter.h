// Names of writers' temporary files and process marks as other processes would have made them
// (WinUniqueName, WinProcessMark), and writers holding their temporary files.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/SystemReason.h"
#include "platform/win/WinFile.h"

namespace endedwriter {
// What make gave in a child process that then ended.
template <class Make>
std::string InEndedChild(Make make) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    const std::string text = make();
    const ssize_t written = write(pipeEnds[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (text.empty()) throw std::runtime_error("the child gave nothing");
  return text;
}
}  // namespace endedwriter

// The name a writer that has ended gave its temporary file beside path (WinUniqueName made in a
// child process that then ended): a leftover nobody writes any more.
inline std::string EndedWritersName(const std::string& path, const char* suffix) {
  return endedwriter::InEndedChild([&] { return WinUniqueName(path, suffix); });
}

// The mark of a process that has ended (WinProcessMark).
inline std::string EndedProcessMark() {
  return endedwriter::InEndedChild([] { return WinProcessMark(); });
}

namespace endedwriter {
// The name with its part at (counted back from the suffix: 0 the boot, 1 the machine) changed in
// its last digit.
inline std::string WithPartChanged(std::string name, const std::string& suffix, size_t at) {
  char& digit = name[name.size() - suffix.size() - 1 - at * 9];
  digit = digit == '0' ? '1' : '0';
  return name;
}
}  // namespace endedwriter

// The same name (or mark, with an empty suffix) as a writer on another machine (another
// workstation) made it.
inline std::string OtherSystemsName(const std::string& name, const std::string& suffix) {
  return endedwriter::WithPartChanged(name, suffix, 1);
}

// The same name as this machine made it before its restart.
inline std::string BeforeRestartName(const std::string& name, const std::string& suffix) {
  return endedwriter::WithPartChanged(name, suffix, 0);
}

// The same name in the form written before writers held their files (no letter before the
// process): judged by its process, machine and boot.
inline std::string UnheldFormName(std::string name, const std::string& suffix) {
  const size_t at = name.rfind(".~", name.size() - suffix.size() - 1);
  if (at != std::string::npos && name.compare(at + 2, 1, "w") == 0) name.erase(at + 2, 1);
  return name;
}

// The same name in the earliest form, without the machine's mark (nor the letter).
inline std::string EarlierFormName(std::string name, const std::string& suffix) {
  return UnheldFormName(name.erase(name.size() - suffix.size() - 18, 9), suffix);
}

// A temporary file as a writer of this process holds it while writing: created new under a
// WinUniqueName beside path and held (WinHoldAsWriter) until destroyed.
class HeldFile {
 public:
  HeldFile(const std::string& path, const char* suffix, const std::string& content = "félbemaradt")
      : path_(WinUniqueName(path, suffix)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 || !WinHoldAsWriter(fd_) || write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      throw std::runtime_error("no held file at " + path_);
  }
  ~HeldFile() { WinCloseHeld(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  const std::string& Path() const { return path_; }
  // The name without its folder.
  std::string Name() const { return path_.substr(path_.rfind('/') + 1); }

 private:
  std::string path_;
  int fd_ = -1;
};

// A writer in a process of its own that makes a temporary file beside path (WinUniqueName),
// holds it (WinHoldAsWriter) and waits until killed. Sandboxed, it runs in a process-number
// space of its own (as in a sandbox keeping the machine's name), its process numbered 1 there;
// where the system refuses one (without the right to make it), Refusal() tells why and no
// writer runs.
class ForeignWriter {
 public:
  ForeignWriter(const std::string& path, const char* suffix, bool sandboxed) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    starter_ = fork();
    if (starter_ == 0) Start(pipeEnds[1], path, suffix, sandboxed);
    close(pipeEnds[1]);
    // Lines: "P<the writer's process number>" from the starter, "N<its file>" from the writer, or
    // "R<why not>"; read until the writer is known or refused (the writer keeps the pipe open).
    std::string text;
    char buffer[256];
    while (refusal_.empty() && (writer_ <= 0 || path_.empty())) {
      const size_t end = text.find('\n');
      if (end == std::string::npos) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        continue;
      }
      const std::string line = text.substr(0, end);
      text.erase(0, end + 1);
      if (line.rfind('P', 0) == 0) writer_ = static_cast<pid_t>(std::stol(line.substr(1)));
      if (line.rfind('N', 0) == 0) path_ = line.substr(1);
      if (line.rfind('R', 0) == 0) refusal_ = line.substr(1);
    }
    close(pipeEnds[0]);
    if (refusal_.empty() && (writer_ <= 0 || path_.empty())) refusal_ = "the writer did not start";
  }
  ~ForeignWriter() { Kill(); }
  ForeignWriter(const ForeignWriter&) = delete;
  ForeignWriter& operator=(const ForeignWriter&) = delete;

  const std::string& Path() const { return path_; }
  std::string Name() const { return path_.substr(path_.rfind('/') + 1); }
  const std::string& Refusal() const { return refusal_; }
  // Kills the writer (SIGKILL) and waits until it is gone.
  void Kill() {
    if (writer_ > 0) kill(writer_, SIGKILL);
    writer_ = 0;
    if (starter_ > 0) {
      int status = 0;
      waitpid(starter_, &status, 0);
    }
    starter_ = 0;
  }

 private:
  static void Tell(int to, const std::string& line) {
    const std::string text = line + "\n";
    if (write(to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
  }
  static bool Write(const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return written;
  }
  // In the starter: a process-number space of its own when sandboxed (as the owner of a user
  // space of its own where it may not make one otherwise), then the writer in it.
  [[noreturn]] static void Start(int to, const std::string& path, const char* suffix, bool sandboxed) {
    // Nothing of the test's open files goes with it: a lock the test holds ends when the test
    // closes its file.
    const unsigned pipeEnd = static_cast<unsigned>(to);
    if (pipeEnd > 3) close_range(3, pipeEnd - 1, 0);
    close_range(pipeEnd + 1, ~0u, 0);
    if (sandboxed && unshare(CLONE_NEWPID) != 0) {
      const int refused = errno;
      const uid_t uid = getuid();
      const gid_t gid = getgid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0 || !Write("/proc/self/setgroups", "deny") ||
          !Write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !Write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        Tell(to, std::string("Rno process-number space of its own: ") + ec::SystemReason(refused) + ", " + ec::SystemReason(errno));
        _exit(0);
      }
    }
    const pid_t writer = fork();
    if (writer == 0) {
      // Sandboxed, its name carries a boot mark of its own, as a process started there makes it
      // (the marks this process took before do not follow it in).
      const std::string made = WinUniqueName(path, suffix);
      const std::string name = sandboxed ? endedwriter::WithPartChanged(made, suffix, 0) : made;
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || !WinHoldAsWriter(fd) || write(fd, "x", 1) != 1) {
        Tell(to, "Rthe writer's file could not be made");
        _exit(1);
      }
      Tell(to, "N" + name);
      for (;;) pause();
    }
    if (writer < 0) Tell(to, "Rno writer process");
    else Tell(to, "P" + std::to_string(writer));
    int status = 0;
    if (writer > 0) waitpid(writer, &status, 0);
    _exit(0);
  }

  pid_t starter_ = 0;
  pid_t writer_ = 0;
  std::string path_;
  std::string refusal_;
};
