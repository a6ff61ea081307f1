// Names of writers' temporary files and process marks as other processes would have made them
// (WinUniqueName, WinProcessMark).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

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

// The same name in the earlier form, without the machine's mark.
inline std::string EarlierFormName(std::string name, const std::string& suffix) {
  return name.erase(name.size() - suffix.size() - 18, 9);
}
