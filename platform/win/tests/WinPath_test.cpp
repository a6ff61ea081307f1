#include "platform/win/WinPath.h"

#include <gtest/gtest.h>

#include "testsupport/TempDir.h"

namespace {

struct DriveFixture : ::testing::Test {
  ~DriveFixture() override { WinResetDrives(); }
};

TEST_F(DriveFixture, WindowsTextsBecomeLinuxPaths) {
  WinSetDrive('d', "/srv/data/");
  const struct {
    const char* win;
    const char* linux_;
  } cases[] = {
      {"C:\\Ec\\Print\\a.txt", "/Ec/Print/a.txt"},
      {"c:\\", "/"},
      {"D:\\x\\y", "/srv/data/x/y"},
      {".\\EcKulso.ini", "./EcKulso.ini"},
      {"sub\\file", "sub/file"},
      {"\\abs\\p", "/abs/p"},
  };
  for (const auto& c : cases) {
    std::string out;
    DWORD err = 1;
    ASSERT_TRUE(WinToLinuxPath(c.win, &out, &err)) << c.win;
    EXPECT_EQ(out, c.linux_) << c.win;
    EXPECT_EQ(err, ERROR_SUCCESS);
  }
  const struct {
    std::string win;
    DWORD err;
  } bad[] = {{"", ERROR_PATH_NOT_FOUND}, {"Q:\\x", ERROR_PATH_NOT_FOUND}, {std::string(260, 'a'), ERROR_FILENAME_EXCED_RANGE}};
  for (const auto& c : bad) {
    DWORD err = 0;
    EXPECT_FALSE(WinToLinuxPath(c.win, nullptr, &err));
    EXPECT_EQ(err, c.err) << c.win.size();
  }
  EXPECT_TRUE(WinToLinuxPath(std::string(259, 'a'), nullptr, nullptr));
}

TEST_F(DriveFixture, LinuxPathsBecomeWindowsTexts) {
  WinSetDrive('D', "/srv/data");
  EXPECT_EQ(LinuxToWinPath("/srv/data/x/y"), "D:\\x\\y");
  EXPECT_EQ(LinuxToWinPath("/srv/data"), "D:\\");
  EXPECT_EQ(LinuxToWinPath("/srv/database"), "C:\\srv\\database");
  WinSetDrive('C', "");
  EXPECT_EQ(LinuxToWinPath("/tmp/a"), "\\tmp\\a");
}

TEST_F(DriveFixture, FullPathNames) {
  TempDir dir;
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Win().c_str()));
  const std::string cwd = dir.Win();
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"a.txt", cwd + "\\a.txt"},
      {".\\x\\..\\b.txt", cwd + "\\b.txt"},
      {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c\\"},
      {"C:\\..\\..", "C:\\"},
      {"C:/a//b", "C:\\a\\b"},
      {"\\r\\s", "C:\\r\\s"},
      {"C:file.txt", cwd + "\\file.txt"},
  };
  for (const auto& c : cases) {
    char buf[MAX_PATH];
    LPSTR name = nullptr;
    const DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &name);
    EXPECT_EQ(std::string(buf), c.out) << c.in;
    EXPECT_EQ(n, c.out.size());
  }
  char small[4];
  EXPECT_EQ(GetFullPathNameA("C:\\abcdef", sizeof small, small, nullptr), 10u);
  EXPECT_EQ(GetFullPathNameA("", sizeof small, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  char cur[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof cur, cur), cwd.size());
  EXPECT_EQ(std::string(cur), cwd);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
}

TEST_F(DriveFixture, NamesResolveWithoutCase) {
  TempDir dir;
  dir.Write("Sub/Vod.ini", "x");
  std::string out;
  ASSERT_TRUE(WinToLinuxPath(dir.Win("SUB\\VOD.INI"), &out, nullptr));
  EXPECT_EQ(out, dir.Linux("Sub/Vod.ini"));
  ASSERT_TRUE(WinToLinuxPath(dir.Win("sub\\new.txt"), &out, nullptr));
  EXPECT_EQ(out, dir.Linux("Sub/new.txt"));
}

}  // namespace
