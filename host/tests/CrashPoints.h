// A part of the station's work played in a child process that ends, as a crash would, right
// before its nth write to a file: a sync, move or deletion of a file by the server (a commit
// is durable at its sync, so the states between two syncs are one), or a file written,
// flushed, moved, copied or deleted, or a folder made or removed, through the platform layer.
// The parent then finds the station as a host restarted after the crash would.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "host/tests/ModuleCopy.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/win/WinFile.h"

namespace hosttest {

// The exit status of a child that reached its crash point.
inline constexpr int kCrashed = 86;

// The calls of the platform layer that write to a file or a folder.
inline bool IsFileWrite(const std::string& call) {
  static const std::set<std::string> writes = {"WriteFile",  "FlushFileBuffers", "DeleteFileA",      "MoveFileA",
                                               "MoveFileExA", "CopyFileA",       "CreateDirectoryA", "RemoveDirectoryA"};
  return writes.count(call) != 0;
}

// From now on the process ends before its nth write (counted from 1).
inline void CrashBeforeWrite(int n) {
  static int count = 0, target = 0;
  count = 0;
  target = n;
  const auto write = [] {
    if (++count == target) _exit(kCrashed);
  };
  qordb::SetFileWriteHook([write](const char* what) {
    if (std::strcmp(what, "sync") == 0 || std::strcmp(what, "delete") == 0 || std::strcmp(what, "rename") == 0) write();
  });
  WinSetFaultHook([write](const std::string& call, const std::string&) -> DWORD {
    if (IsFileWrite(call)) write();
    return 0;
  });
}

// The exit status of a child whose disk never failed: its work had fewer writes.
inline constexpr int kNoFailure = 87;

inline bool& DiskFailedFlag() {
  static bool failed = false;
  return failed;
}
// Whether the failure DiskFailsAtWrite set up came.
inline bool DiskFailed() { return DiskFailedFlag(); }

// From now on the nth write to a file through the platform layer (counted from 1) fails as on
// a full disk; the others go through.
inline void DiskFailsAtWrite(int n) {
  static int count = 0, target = 0;
  count = 0;
  target = n;
  DiskFailedFlag() = false;
  WinSetFaultHook([](const std::string& call, const std::string&) -> DWORD {
    if (!IsFileWrite(call) || ++count != target) return 0;
    DiskFailedFlag() = true;
    return ERROR_DISK_FULL;
  });
}

// Runs work in a child process (a host process of its own); its exit status, 0 when work
// returns, -1 when it did not end by exiting.
inline int InChild(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = -1;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs work(n) in a child process; true when it ended at its crash point, false when it ran
// to its end. Anything else (a failure inside the child) fails the test.
inline bool CrashedAt(int n, const std::function<void(int)>& work) {
  const int status = InChild([&] { work(n); });
  EXPECT_TRUE(status == 0 || status == kCrashed) << "the child ended with " << status << " at write " << n;
  return status == kCrashed;
}


// The folders of a crash test, made from the station as the work finds it (its server
// closed): the station kept aside, restored into live before each round, and the module
// copied into moduleFolder, which this process never loads: each child loads it afresh, as a
// host process starting anew does. The copy's path.
inline std::string KeepStation(const std::filesystem::path& live, const std::filesystem::path& kept,
                               const std::filesystem::path& moduleFolder, const std::string& moduleFile) {
  std::filesystem::copy(live, kept, std::filesystem::copy_options::recursive);
  return InstalledModuleCopy(moduleFile, moduleFolder);
}

}  // namespace hosttest
