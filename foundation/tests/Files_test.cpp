/*
 * Runs Files against real files in a fresh temporary folder, opened by mode text through Open or
 * by one letter through OpenSimple. Write gives 0 or the system's error code, Read the number of
 * bytes it got, and Append the offset where its bytes begin or -1. Failures are brought about with
 * a fault hook, a byte range locked through a second handle, or a read-only handle, and what is
 * left in the file is then checked.
 */
#include "foundation/Files.h"

#include <gtest/gtest.h>

#include "testsupport/TempDir.h"

namespace {

// One row of the mode table: the mode text and the file's state before the open, then what the
// open must give. The last two fields matter only where opens is true.
struct ModeCase {
  const char* mode;
  bool exists;     // the file is there before the open
  bool opens;
  DWORD access;    // the handle's rights, checked by reading and writing
  bool emptied;
};

TEST(Files, ModeLetters) {
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
  // Case and order of the letters both count: on a file that is there, "Rw" is refused, "wR" opens
  // it for reading and writing with its bytes kept, and "rW" empties it and allows writing only.
  const ModeCase cases[] = {
      {"rs", true, true, R, false},     {"rs", false, false, 0, false},  {"W+", true, true, R | W, true},
      {"W+", false, true, R | W, false}, {"w", true, false, 0, false},    {"w", false, true, W, false},
      {"wR", true, true, R | W, false}, {"Rw", true, false, 0, false},   {"Rw", false, true, W, false},
      {"rW", true, true, W, true},      {"Wr", true, true, W, true},     {"s", true, false, 0, false},
      {"r+", true, true, R | W, false}, {"rw", false, true, W, false},   {"R", false, true, R, false},
  };
  for (const ModeCase& c : cases) {
    TempDir dir;
    if (c.exists) dir.Write("f.txt", "abc");
    Files f;
    EXPECT_EQ(f.Open(dir.Win("f.txt").c_str(), c.mode, false), c.opens) << c.mode;
    if (!c.opens) {
      // A refused Open leaves no name behind, unlike OpenSimple on a missing file, which keeps the
      // name it tried.
      EXPECT_EQ(f.GetFileName(), "") << c.mode;
      continue;
    }
    EXPECT_EQ(f.GetFileName(), dir.Win("f.txt"));
    // The three bytes of "abc" survive only if the file was there and the mode kept them; a file
    // just created has size 0.
    EXPECT_EQ(f.GetSize(), c.exists && !c.emptied ? 3u : 0u) << c.mode;
    const bool readable = c.access & GENERIC_READ, writable = c.access & GENERIC_WRITE;
    char buf[4];
    // An empty file gives no byte whatever the rights are, so reading tells something here only
    // when there is a byte to read.
    if (f.GetSize() > 0) {
      EXPECT_EQ(f.Read(buf, 1, 0) == 1, readable) << c.mode;
    }
    EXPECT_EQ(f.Write("x", 1, nullptr, false) == 0, writable) << c.mode;
    if (writable) {
      // The write above put a byte in the file, so the read now tells the rights even for a new
      // file: "W+" gets 1 byte, "w" does not.
      EXPECT_EQ(f.Read(buf, 1, 0) == 1, readable) << c.mode;
    }
  }
}

TEST(Files, CloseSizeAndMissingFiles) {
  TempDir dir;
  Files f;
  // Closing an object that never opened a file counts as success, and its size is 0.
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_FALSE(f.OpenSimple(dir.Win("none.txt").c_str(), 'r'));
  EXPECT_EQ(f.GetFileName(), dir.Win("none.txt"));
  dir.Write("log.txt", "old");
  // OpenSimple's 'w' opens a file that is there, where Open's "w" refuses it.
  ASSERT_TRUE(f.OpenSimple(dir.Win("log.txt").c_str(), 'w'));
  EXPECT_EQ(f.GetSize(), 3u);  // never emptied
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(f.GetFileName(), "");
  // The folder's path comes in front of WIN_PATH_MAX letters, so the whole is over the limit and
  // both ways of opening refuse it.
  const std::string tooLong = dir.Win(std::string(WIN_PATH_MAX, 'a'));
  EXPECT_FALSE(f.OpenSimple(tooLong.c_str(), 'w'));
  EXPECT_EQ(f.GetFileName(), "");
  EXPECT_FALSE(f.Open(tooLong.c_str(), "W", false));
}

TEST(Files, AppendAndWrite) {
  TempDir dir;
  dir.Write("a.dat", std::string(80, 'x'));
  Files f(dir.Win("a.dat").c_str(), "r+", false);
  ASSERT_TRUE(f.IsOpen());
  // The return value is the old end of the file: 80 bytes give 80, the size becomes 90, and the
  // next append gives 90.
  EXPECT_EQ(f.Append("0123456789", 10), 80);
  EXPECT_EQ(f.GetSize(), 90u);
  EXPECT_EQ(f.Append("ab", 2), 90);
  int written = -1;
  // This form takes an offset before the count: two bytes go over bytes 1 and 2, so the file
  // starts "xZZ" and does not grow.
  EXPECT_EQ(f.Write("ZZ", 1, 2, &written, false), 0);
  EXPECT_EQ(written, 2);
  char buf[4] = {};
  EXPECT_EQ(f.Read(buf, 3, 0), 3);
  EXPECT_EQ(std::string(buf, 3), "xZZ");
  // The file is 92 bytes long, so only byte 91 is left to read and a short count comes back, not
  // an error.
  EXPECT_EQ(f.Read(buf, 3, 91), 1);
  f.Close();
  EXPECT_EQ(dir.Read("a.dat").size(), 92u);
}

TEST(Files, AppendReportsAFailedWriteAndLeavesNoPartialRecord) {
  TempDir dir;
  dir.Write("log.txt", "line1\n");
  Files f;
  ASSERT_TRUE(f.OpenSimple(dir.Win("log.txt").c_str(), 'w'));
  // A hook result other than 0 makes the named call fail with that error; 0 lets the call through.
  WinSetFaultHook([](const std::string& call, const std::string&) -> DWORD {
    return call == "WriteFile" ? static_cast<DWORD>(ERROR_DISK_FULL) : 0u;
  });
  EXPECT_EQ(f.Append("line2\n", 6), -1);
  // The hook stays set until it is cleared, and would fail the last append too.
  WinSetFaultHook(nullptr);
  EXPECT_EQ(f.GetSize(), 6u);
  // Offset 6 shows that the failed append left the end of the file where it was.
  EXPECT_EQ(f.Append("line2\n", 6), 6);
}

TEST(Files, ByteRangeLockRefusedToASecondOpen) {
  TempDir dir;
  dir.Write("s.dat", std::string(20, 'x'));
  Files a, b;
  ASSERT_TRUE(a.OpenSimple(dir.Win("s.dat").c_str(), 'w'));
  ASSERT_TRUE(b.OpenSimple(dir.Win("s.dat").c_str(), 'w'));
  // This handle must share reading and writing, since a and b already have the file open.
  HANDLE other = CreateFileA(dir.Win("s.dat").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  // The lock covers bytes 20 to 24, just past the 20 bytes there, which is where a five-byte
  // append would go.
  ASSERT_TRUE(LockFile(other, 20, 0, 5, 0));  // another writer holds the end of the file
  EXPECT_EQ(a.Append("12345", 5), -1);
  char buf[5];
  // Bytes 18 and 19 are outside the lock, but the range asked for runs into it, so nothing is
  // read.
  EXPECT_EQ(b.Read(buf, 5, 18), 0);
  EXPECT_EQ(b.Write("x", 21, 1, nullptr, false), static_cast<int>(ERROR_LOCK_VIOLATION));
  // Closing the handle gives up its lock; the append then lands at 20, so the refused calls did
  // not lengthen the file.
  CloseHandle(other);
  EXPECT_EQ(a.Append("12345", 5), 20);
}

TEST(Files, WriteOnAReadOnlyHandle) {
  TempDir dir;
  dir.Write("r.txt", "abc");
  Files f(dir.Win("r.txt").c_str(), "rs", false);
  // Starts at 9 so that the 0 checked below must have been set by the failing Write.
  int written = 9;
  EXPECT_EQ(f.Write("x", 1, &written, false), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(written, 0);
  try {
    // With true as the last argument the same failure is thrown, carrying the system's code and,
    // at the end of its text, the file's path.
    f.Write("x", 1, nullptr, true);
    ADD_FAILURE();
  } catch (const QorExceptSys& e) {
    EXPECT_EQ(e.GetCode(), static_cast<int>(ERROR_ACCESS_DENIED));
    const std::string text = e.what();
    const std::string tail = "\n (" + dir.Win("r.txt") + ")";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  EXPECT_EQ(dir.Read("r.txt"), "abc");
}

// The last argument of Open decides about missing folders: true makes both a and a\b, false makes
// the open fail though "W" may create the file itself.
TEST(Files, OpenCreatesFolders) {
  TempDir dir;
  Files f;
  ASSERT_TRUE(f.Open(dir.Win("a\\b\\c.txt").c_str(), "W", true));
  EXPECT_TRUE(dir.Exists("a/b/c.txt"));
  Files g;
  EXPECT_FALSE(g.Open(dir.Win("x\\c.txt").c_str(), "W", false));
}

TEST(QorFileExcept, Texts) {
  EXPECT_STREQ(QorFileExcept(704, StrVector("C:\\a.txt")).what(), "A C:\\a.txt fájl már létezik");
  EXPECT_STREQ(QorFileExcept(715, StrVector()).what(), "Ismeretlen hiba!");
  // The arguments fill the text in order: path, space needed, space available.
  EXPECT_STREQ(QorFileExcept(706, StrVector("C:\\") << "1 Kb" << "0 Kb").what(),
               "A C:\\ útvonalon nincs elég hely.\nSzükséges: 1 Kb; Rendelkezésre áll: 0 Kb");
}

}  // namespace
