// Names of writers' temporary files as other processes would have made them (WinUniqueName).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/win/WinFile.h"

// The name a writer that has ended gave its temporary file beside path (WinUniqueName made in a
// child process that then ended): a leftover nobody writes any more.
inline std::string EndedWritersName(const std::string& path, const char* suffix) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    const std::string name = WinUniqueName(path, suffix);
    const ssize_t written = write(pipeEnds[1], name.data(), name.size());
    _exit(written == static_cast<ssize_t>(name.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string name;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) name.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (name.empty()) throw std::runtime_error("the child gave no name");
  return name;
}

// The same name as a writer on another system (another workstation) made it: its system mark
// differs in the last digit.
inline std::string OtherSystemsName(std::string name, const std::string& suffix) {
  char& digit = name[name.size() - suffix.size() - 1];
  digit = digit == '0' ? '1' : '0';
  return name;
}
