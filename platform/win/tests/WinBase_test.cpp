#include "platform/win/WinBase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempDir.h"
#include "testsupport/ThreadPausing.h"

TEST(WinBase, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 1234;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(WinBase, ErrnoMapsToWindowsNumbers) {
  const struct { int err; DWORD win; } cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED}, {ENOSPC, ERROR_DISK_FULL},
      {EEXIST, ERROR_ALREADY_EXISTS}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {0, ERROR_SUCCESS},
      {EROFS, ERROR_WRITE_PROTECT}, {EPERM, ERROR_ACCESS_DENIED},
      // The station's own disk failing, or a device or connection of it gone, keeps its reason;
      // only a missing medium is not ready (a medium's calls: WinDeviceError).
      {EIO, ERROR_IO_DEVICE}, {ENOTCONN, ERROR_DEV_NOT_EXIST}, {ESHUTDOWN, ERROR_DEV_NOT_EXIST},
      {ECONNABORTED, ERROR_DEV_NOT_EXIST}, {ENODEV, ERROR_DEV_NOT_EXIST}, {ENXIO, ERROR_DEV_NOT_EXIST},
      {ENOMEDIUM, ERROR_NOT_READY}, {ESTALE, ERROR_DEV_NOT_EXIST}};
  for (const auto& c : cases) EXPECT_EQ(WinErrorFromErrno(c.err), c.win) << c.err;
}

// Blocks below the mmap threshold, every sixteenth kept so the freed ones stay inside the heap.
TEST(WinBase, HeapCompactGivesBackFreedPagesOnlyWhenManyAreResident) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's allocator keeps its own heap, which the C library's trim does not reach";
#endif
  constexpr size_t kBlock = 32 << 10, kCount = 2048;  // 64 MB
  std::vector<char*> blocks;
  for (size_t i = 0; i < kCount; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    std::memset(blocks.back(), 1, kBlock);
  }
  for (size_t i = 0; i < kCount; ++i)
    if (i % 16 != 0) {
      std::free(blocks[i]);
      blocks[i] = nullptr;
    }
  EXPECT_GE(HeapCompact(GetProcessHeap(), 0), size_t{48} << 20);
  // Given back: what stays resident is below the bar, so the next call leaves the heap alone.
  EXPECT_LT(HeapCompact(GetProcessHeap(), 0), size_t{4} << 20);
  for (char* b : blocks) std::free(b);
}

// A child the host execs from another thread while the module reads its memory figures must not
// inherit the descriptor. In a child of the test's own, /proc/self/statm is a pipe, so the read
// stands open while the process's descriptors are looked at.
TEST(WinBase, HeapCompactReadsItsFiguresThroughADescriptorClosedOnExec) {
  TempDir dir;
  const std::string fifo = dir.Linux("statm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string report = ectest::InForkedChild([&]() -> std::string {
    const std::string statm = "/proc/" + std::to_string(getpid()) + "/statm";
    if (!ectest::OwnMountNamespace() || mount(fifo.c_str(), statm.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "skip";
    std::atomic<bool> done{false};
    testsupport::TidThread reader([&] {
      HeapCompact(GetProcessHeap(), 0);
      done = true;
    });
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // opens once the reader has
    while (testsupport::BlockedIn(reader.Tid()) != SYS_read && !done) std::this_thread::yield();
    struct stat piped {};
    stat(fifo.c_str(), &piped);
    std::string found = done ? "the figures were read without waiting for the pipe" : "no descriptor of the pipe";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const std::string fd = entry.path().filename().string();
      struct stat st {};
      if (fd == std::to_string(writer) || stat(entry.path().c_str(), &st) != 0 || st.st_ino != piped.st_ino ||
          st.st_dev != piped.st_dev)
        continue;
      std::ifstream info("/proc/self/fdinfo/" + fd);
      std::string key;
      long flags = 0;
      while (info >> key && key != "flags:") info.ignore(1 << 10, '\n');
      info >> std::oct >> flags;
      found = flags & O_CLOEXEC ? "" : "descriptor " + fd + " inherited by a child exec'd now";
    }
    [[maybe_unused]] const ssize_t written = write(writer, "1 1 1\n", 6);
    close(writer);
    reader.Join();
    return found;
  }, std::chrono::seconds(60));
  if (report == "skip") GTEST_SKIP() << "no mount namespace of the test's own here";
  EXPECT_EQ(report, "");
}
