#include "platform/win/WinWriters.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/win/WinFile.h"
#include "testsupport/FatMedium.h"
#include "testsupport/FileWriter.h"
#include "testsupport/TempDir.h"

namespace {

HANDLE OpenForReading(const std::string& win) {
  return CreateFileA(win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// Whoever holds the file open for writing, a read handle sees it; while a read handle holds it,
// the platform's own open for writing is refused at once by the handle's share mode (it never
// reaches the file), and a writer of another program is turned away, the hold told broken, waits
// for the hold's end (the handle's close) and then writes. A handle that writes holds nothing.
void ExpectWritersSeen(const std::string& folder, bool keepsChangeTime, bool reopenable) {
  const std::string path = folder + "/a.dat", win = LinuxToWinPath(path);
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abc", 3), 3);
  HANDLE file = OpenForReading(win);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WinHoldAgainstWriters(file), WinWriters::Writing);
  EXPECT_EQ(WinKeepsChangeTime(file), keepsChangeTime);
  CloseHandle(file);
  close(writer);
  file = OpenForReading(win);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WinHoldAgainstWriters(file), WinWriters::None);
  EXPECT_FALSE(WinWriterHoldBroken(file));
  const auto openForWriting = [&win] {
    return CreateFileA(win.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  EXPECT_EQ(openForWriting(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(WinWriterHoldBroken(file));
  CloseHandle(file);
  if (!reopenable) return;
  const HANDLE writing = openForWriting();
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WinHoldAgainstWriters(writing), WinWriters::Unseen);
  CloseHandle(writing);
  file = OpenForReading(win);
  ASSERT_EQ(WinHoldAgainstWriters(file), WinWriters::None);
  std::thread later = filewriter::WriteKeepingTimes(path, "d", true);
  EXPECT_TRUE(later.joinable());  // turned away while held
  EXPECT_TRUE(WinWriterHoldBroken(file));
  CloseHandle(file);
  later.join();
  file = OpenForReading(win);
  char read[8] = {};
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(file, read, sizeof read, &count, nullptr));
  EXPECT_EQ(std::string(read, count), "abcd");
  CloseHandle(file);
}

TEST(WinWriters, OnTheStationsDiskAWriterIsSeen) {
  TempDir dir;
  ExpectWritersSeen(dir.Linux(), true, true);
}

TEST(WinWriters, OnAFatMediumAWriterIsSeenAndTheChangeTimeIsNotItsOwn) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  // This FAT file system writes a file only through the open that made it.
  ExpectWritersSeen(dir.Linux("fat"), false, false);
}

// A host that handles every signal a lease break could use gets no hold: its handlers are never
// called for a break.
TEST(WinWriters, WithoutASignalTheHostIgnoresNoHoldIsTaken) {
  TempDir dir;
  dir.Write("a.dat", "abc");
  struct sigaction handled {}, saved[3];
  handled.sa_handler = [](int) {};
  const int signals[] = {SIGURG, SIGWINCH, SIGCHLD};
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &handled, &saved[i]);
  const HANDLE file = OpenForReading(dir.Win("a.dat"));
  EXPECT_EQ(WinHoldAgainstWriters(file), WinWriters::Unseen);
  CloseHandle(file);
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace
