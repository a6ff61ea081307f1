#include "platform/win/WinFind.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/WinFile.h"
#include "testsupport/TempDir.h"

namespace {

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
  dir.Write("s/x.txt", "");
  EXPECT_EQ(Names(dir.Win("*.*")), (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c.dat", "s"}));
  EXPECT_EQ(Names(dir.Win("*.TXT")), (std::vector<std::string>{"A.txt", "b.txt"}));
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(dir.Win("b.txt").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 2u);
  EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
  h = FindFirstFileA(dir.Win("s").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  EXPECT_EQ(FindFirstFileA(dir.Win("*.none").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(dir.Win("nodir\\*.*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("C:\\", &d), INVALID_HANDLE_VALUE);
}

}  // namespace
