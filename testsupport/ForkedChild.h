// A piece of a test run in a child forked without exec, as a host's own child runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace ectest {

// Forks; the child runs work and ends with what it returned as its report. The report, or a
// text saying how the child ended without one.
inline std::string InForkedChild(const std::function<std::string()>& work) {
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
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended with status " + std::to_string(status) + " after: " + text;
  return text;
}

}  // namespace ectest
