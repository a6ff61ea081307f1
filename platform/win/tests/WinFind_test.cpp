/*
 * Runs the file search against real folders built in a TempDir and checks names, order, attributes
 * and error codes. Names() drains a whole search into a list, so one comparison covers both
 * content and order, while the wildcard rules are checked without a disk through WinMatchPattern.
 * The last test puts a folder, a link, a pipe, a file or nothing at the same path and runs the
 * plain search and then the one bound to a trusted folder over it, comparing each outcome with a
 * table.
 */
#include "platform/win/WinFind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/win/WinFile.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"

namespace {

// FindFirstFileA has already filled the first entry, hence the do-while. The last error is read
// before FindClose, which could change it. A search that cannot start gives an empty list, so the
// result alone does not tell a missing folder from no match.
std::vector<std::string> Names(const std::string& pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(d.cFileName);
  while (FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
  return out;
}

// "*.*" takes a name without a dot and "x.*" takes plain "x", yet "*.dat" refuses "dat". The "?"
// must stand for a character, so "a?c" fails on "ac".
TEST(WinFind, PatternTable) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},   {"*.txt", "A.TXT", true}, {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},     {"x.*", "x", true},       {"x.*", "xy", false},          {"*", ".hidden", true},
      {"*b*", "abc", true},     {"edi*.dat", "EDI01.DAT", true}, {"*.dat", "dat", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WinMatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WinFind, ListsInNameOrderWithDotEntries) {
  TempDir dir;
  dir.Write("b.txt", "12");
  dir.Write("A.txt", "1");
  dir.Write("c.dat", "");
  // This also creates the folder s, which must be listed itself while x.txt inside it must not.
  dir.Write("s/x.txt", "");
  EXPECT_EQ(Names(dir.Win("*.*")), (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c.dat", "s"}));
  EXPECT_EQ(Names(dir.Win("*.TXT")), (std::vector<std::string>{"A.txt", "b.txt"}));
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(dir.Win("b.txt").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 2u);
  EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
  // One name is found under another letter case too, as the folder holds it.
  h = FindFirstFileA(dir.Win("B.TXT").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(d.cFileName, "b.txt");
  FindClose(h);
  h = FindFirstFileA(dir.Win("s").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  // No match in an existing folder and a missing folder are told apart by the error code.
  EXPECT_EQ(FindFirstFileA(dir.Win("*.none").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(dir.Win("nodir\\*.*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("C:\\", &d), INVALID_HANDLE_VALUE);
}

// A search opens its folder once and never waits on it; below a trusted folder the searched one
// is entered only as a folder of its own: a link there lists nothing of what it points at.
TEST(WinFind, ASearchBelowATrustedFolderNeverListsThroughALink) {
  enum Standing { Folder, LinkOut, Pipe, File, Missing };
  const struct {
    Standing at;  // what stands at "in"
    DWORD plain;  // FindFirstFileA's error (0: it lists k.dat)
    DWORD below;  // WinFindFirstFileBelow's
  } cases[] = {
      {Folder, 0, 0},
      {LinkOut, 0, ERROR_DIRECTORY},  // the plain search follows the caller's link
      {Pipe, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY},
      {File, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY},
      {Missing, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    TempDir station, outside;
    const std::string at = station.Linux("in");
    outside.Write("k.dat", "kint");
    if (c.at == Folder) station.Write("in/k.dat", "K");
    // Here k.dat exists only in the outside folder, so finding it proves that the link was
    // followed.
    if (c.at == LinkOut) {
      ASSERT_EQ(symlink(outside.Linux().c_str(), at.c_str()), 0);
    }
    // Opening a pipe for reading normally blocks until a writer comes, and none does here; that is
    // why the search runs inside EndsInTime.
    if (c.at == Pipe) {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
    if (c.at == File) station.Write("in", "fajl");
    for (const bool below : {false, true}) {
      WIN32_FIND_DATAA d{};
      HANDLE h = INVALID_HANDLE_VALUE;
      DWORD error = 0;
      EXPECT_TRUE(standing::EndsInTime(
          [&] {
            const std::string pattern = station.Win("in\\*.dat");
            h = below ? WinFindFirstFileBelow(pattern.c_str(), station.Win().c_str(), &d)
                      : FindFirstFileA(pattern.c_str(), &d);
            // Taken right after the search, since later calls may overwrite the last error.
            error = GetLastError();
          },
          {at}));
      const DWORD expected = below ? c.below : c.plain;
      EXPECT_EQ(h != INVALID_HANDLE_VALUE, expected == 0) << below;
      if (h != INVALID_HANDLE_VALUE) {
        EXPECT_STREQ(d.cFileName, "k.dat");
        FindClose(h);
      } else {
        EXPECT_EQ(error, expected) << below;
      }
    }
  }
  TempDir station;
  station.Write("in/k.dat", "K");
  WIN32_FIND_DATAA d{};
  // The pattern has a match in "in", but "in" does not lie below "masik", so the call is refused
  // before that match counts.
  EXPECT_EQ(WinFindFirstFileBelow(station.Win("in\\*.dat").c_str(), station.Win("masik").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
