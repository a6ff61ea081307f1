// A piece of a test run in a child forked without exec, as a host's own child runs.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace ectest {

// Forks; the child runs work and ends with what it returned as its report. The report, or a
// text saying how the child ended without one. A child that has not ended within bound is
// killed and told as hung.
inline std::string InForkedChild(const std::function<std::string()>& work,
                                 std::chrono::seconds bound = std::chrono::seconds(300)) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const std::string text = work();
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(report[1], text.data() + at, text.size() - at);
      if (n <= 0) _exit(3);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return "no child";
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string text;
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd reading{report[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&reading, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0) continue;  // interrupted
    if (ready == 0) {
      hung = true;
      break;
    }
    char buffer[1024];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(report[0]);
  if (hung) kill(child, SIGKILL);
  int status = 0;
  if (waitpid(child, &status, 0) != child || hung || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string(hung ? "the child hung (killed after " + std::to_string(bound.count()) + " s)"
                            : "the child ended with status " + std::to_string(status)) +
           " after: " + text;
  return text;
}

}  // namespace ectest
