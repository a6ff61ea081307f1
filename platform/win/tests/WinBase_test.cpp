#include "platform/win/WinBase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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
