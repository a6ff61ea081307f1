#include "platform/win/WinBase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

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
      {EEXIST, ERROR_ALREADY_EXISTS}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {0, ERROR_SUCCESS}};
  for (const auto& c : cases) EXPECT_EQ(WinErrorFromErrno(c.err), c.win) << c.err;
}
