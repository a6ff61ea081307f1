/*
 * Checks how Files lists folders, reads file times and attributes, takes path texts apart and
 * makes chains of folders. The listing tests work on a small tree built by their fixture, and the
 * folder tests each make temporary folders of their own. Links placed in the way, some only while
 * a call is running, show where a folder may be made. Refusals are checked by code and by the path
 * named in the first argument, which is the folder that stopped the work, not always the one asked
 * for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/Files.h"
#include "testsupport/TempDir.h"

namespace {

// Cuts the entries down to their names, so that one comparison checks both content and order.
std::vector<std::string> Names(const FileInfoList& list) {
  std::vector<std::string> out;
  for (const QorFileInfo& i : list) out.push_back(i.name);
  return out;
}

struct ListFixture : ::testing::Test {
  // b.txt is written before a.txt, so a listing in order of creation would not pass for one in
  // order of name.
  ListFixture() {
    dir.Write("b.txt", "bb");
    dir.Write("a.txt", "a");
    dir.Write("x.dat", "");
    dir.Write("s/c.txt", "");
    dir.Write("s/t/d.txt", "");
    dir.Write("r/e.txt", "");
  }
  TempDir dir;
};

TEST_F(ListFixture, OrderRecursionAndMasks) {
  FileInfoList out;
  ASSERT_TRUE(Files::List(dir.Win(), "*.txt", &out, false));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(out[1].fullPath, dir.Win("b.txt"));
  EXPECT_EQ(out[1].size.Value(), 2u);
  out.clear();
  ASSERT_TRUE(Files::List(dir.Win() + "\\", "*.txt", &out, true));
  // A folder's own files come first, then its subfolders by name, each finished before the next: r
  // gives e.txt, then s gives c.txt and s\t gives d.txt. Sorting all names together would put
  // c.txt before e.txt.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a.txt", "b.txt", "e.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(out[4].fullPath, dir.Win("s\\t\\d.txt"));
  out.clear();
  ASSERT_TRUE(Files::ListEntries(dir.Win(), "*.*", &out, false, true));
  // Files and folders share one order by name, and "*.*" also matches names without a dot, such as
  // r.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a.txt", "b.txt", "r", "s", "x.dat"}));
  EXPECT_EQ(out[3].attributes & faFolder, faFolder);
  EXPECT_EQ(out[3].size.Value(), 0u);
}

TEST_F(ListFixture, NothingFound) {
  FileInfoList out;
  EXPECT_FALSE(Files::List(dir.Win(), "*.none", &out, false));
  EXPECT_TRUE(out.empty());
  // The list is no longer empty, yet the next calls must still give false: the result tells what
  // the call found, not what the list holds.
  out.emplace_back();
  EXPECT_FALSE(Files::List(dir.Win(), "*.none", &out, false));
  EXPECT_FALSE(Files::List("", "*.*", &out, false));
  EXPECT_FALSE(Files::List(dir.Win("missing"), "*.*", &out, true));
  FileNameList names;
  ASSERT_TRUE(Files::ListFileNames(dir.Win(), "*.dat", &names, false));
  EXPECT_EQ(names, FileNameList{dir.Win("x.dat")});
}

TEST_F(ListFixture, EntriesAndExistence) {
  QorFileInfo info;
  ASSERT_TRUE(Files::GetFileInfo(dir.Win("a.txt"), &info));
  EXPECT_EQ(info.fullPath, dir.Win("a.txt"));
  EXPECT_FALSE(info.lastWrite.IsEmpty());
  QorFileInfo copy;
  copy = info;
  // orderTime is another name for lastWrite in the same object. After an assignment it must still
  // mean the copy's own field, not that of the source.
  EXPECT_EQ(&copy.orderTime, &copy.lastWrite);
  EXPECT_EQ(copy.lastWrite.DateTimeStr(true), info.lastWrite.DateTimeStr(true));
  // FileExists accepts a folder too, while DirectoryExists refuses a file and the root of a drive.
  EXPECT_TRUE(Files::FileExists(dir.Win("s"), false));
  EXPECT_TRUE(Files::DirectoryExists(dir.Win("s"), false));
  EXPECT_FALSE(Files::DirectoryExists(dir.Win("a.txt"), false));
  EXPECT_FALSE(Files::DirectoryExists("C:\\", false));
  try {
    Files::FileExists(dir.Win("nope"), true);
    ADD_FAILURE();
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 705);
    EXPECT_EQ(e.GetArgs().at(0), dir.Win("nope"));
  }
}

TEST_F(ListFixture, FileTimeIsLocalTimeStoredAsUniversal) {
  // The third number is the day of the week, which SystemTimeToFileTime ignores. The time is 10:00
  // on 1 July.
  const SYSTEMTIME utc{2007, 7, 0, 1, 10, 0, 0, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
  const qorDate::QorDateTime dt = Files::FileTimeToDateTime(ft);
  // With false the text shows the stored universal time, with true the local time, two hours later
  // in summer.
  EXPECT_EQ(dt.DateTimeStr(false), "2007.07.01. 10:00:00");
  EXPECT_EQ(dt.DateTimeStr(true), "2007.07.01. 12:00:00");
  const SYSTEMTIME repeated{2007, 10, 0, 28, 1, 30, 0, 0};  // 02:30 standard time, after the change back
  ASSERT_TRUE(SystemTimeToFileTime(&repeated, &ft));
  // 01:30 universal time is the second 02:30 of that night. Rebuilding it from the local clock
  // would take the first 02:30 and give 00:30, so this pins that the repeated hour is not lost.
  EXPECT_EQ(Files::FileTimeToDateTime(ft).DateTimeStr(false), "2007.10.28. 01:30:00");
}

TEST_F(ListFixture, Attributes) {
  ASSERT_TRUE(SetFileAttributesA(dir.Win("a.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // The Windows mark for a failed query becomes 0xFFFF, not a set of real attributes.
  EXPECT_EQ(Files::FromWinAttributes(INVALID_FILE_ATTRIBUTES), 0xFFFF);
  EXPECT_EQ(Files::ToWinAttributes(faFolder | faHidden | faReadOnly | faSystem),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY |
                               FILE_ATTRIBUTE_SYSTEM));
  // With false the attribute is taken away, and the result is what the file had before.
  const int before = Files::SetAttributes(dir.Win("a.txt"), faReadOnly, false);
  EXPECT_EQ(before & faReadOnly, faReadOnly);
  Files f;
  // Opening for writing works only if the read-only attribute is really gone.
  EXPECT_TRUE(f.Open(dir.Win("a.txt").c_str(), "r+", false));
  // The archive attribute set above is not carried over by SetAttributes.
  EXPECT_EQ(GetFileAttributesA(dir.Win("a.txt").c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
  EXPECT_THROW(Files::SetAttributes(dir.Win("nope"), faHidden, true), QorFileExcept);
}

TEST(FilesPath, Texts) {
  // The extension may come with or without its dot, and an empty one or a lone dot removes the old
  // one. A dot in a folder name does not count, so C:\a.b\file gets .txt added.
  const struct {
    const char* path;
    const char* ext;
    const char* result;
  } ext[] = {{"x.dat", "bak", "x.bak"}, {"x.dat", ".bak", "x.bak"}, {"x.dat", "", "x"},      {"x.dat", ".", "x"},
             {"x", "bak", "x.bak"},     {"x", "", "x"},               {"C:\\a.b\\file", "txt", "C:\\a.b\\file.txt"}};
  for (const auto& c : ext) EXPECT_EQ(Files::ChangeFileExt(c.path, c.ext), c.result) << c.path << " " << c.ext;
  // The name starts after the last backslash or colon, so a path that ends in a backslash has an
  // empty name.
  const struct {
    const char* path;
    const char* name;
  } names[] = {{"C:\\a\\file.txt", "file.txt"}, {"C:file.txt", "file.txt"}, {"bare", "bare"}, {"C:\\a\\", ""}};
  for (const auto& c : names) EXPECT_EQ(Files::ExtractFileName(c.path), c.name) << c.path;
  EXPECT_EQ(Files::IncludeTrailingBackslash(""), "");
  EXPECT_EQ(Files::IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
  // Only one backslash is cut, even when two stand at the end.
  EXPECT_EQ(Files::ExcludeTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  // A bare name is taken to be in the current folder. The flag only decides about the trailing
  // backslash.
  EXPECT_EQ(Files::ExtractFilePath("rel.txt", false), cwd);
  EXPECT_EQ(Files::ExtractFilePath("rel.txt", true), std::string(cwd) + "\\");
  EXPECT_EQ(Files::ExtractFilePath("C:\\a\\b.txt", false), "C:\\a");
  EXPECT_EQ(Files::ExpandFileName("", false), "");
  EXPECT_THROW(Files::ExpandFileName("", true), QorFileExcept);
}

TEST(FilesPath, ForceDirectories) {
  TempDir dir;
  EXPECT_TRUE(Files::ForceDirectories(dir.Win("a\\b\\c\\"), dir.Win(""), true));
  EXPECT_TRUE(dir.Exists("a/b/c"));
  // A chain that already stands is a success, so the call can be repeated.
  EXPECT_TRUE(Files::ForceDirectories(dir.Win("a\\b\\c"), dir.Win(""), true));
  // An empty path gives false even with the exception flag set.
  EXPECT_FALSE(Files::ForceDirectories("", "", true));
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    // The fault hits the middle folder of the chain, so the exception must name x\y and not the
    // full path.
    return call == "CreateDirectoryA" && path == dir.Win("x\\y") ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : 0u;
  });
  try {
    Files::ForceDirectories(dir.Win("x\\y\\z"), dir.Win(""), true);
    ADD_FAILURE();
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 709);
    EXPECT_EQ(e.GetArgs().at(0), dir.Win("x\\y"));
  }
  // There is no fixture here to clear the hook, and it refers to dir, so it has to go before dir
  // does.
  WinSetFaultHook(nullptr);
  EXPECT_FALSE(dir.Exists("x/y"));
}

// Below the base given, a link (even a dangling one), a file or a pipe at a folder to enter or
// make is refused and named: nothing is made through it. The base itself may be a link.
TEST(FilesPath, ForceDirectoriesEntersNoLinkBelowItsBase) {
  enum Standing { LinkOut, Dangling, File, Pipe };
  const struct {
    const char* at;
    Standing what;
  } cases[] = {{"xml/2026", LinkOut}, {"xml", LinkOut}, {"xml/2026", Dangling}, {"xml", File}, {"xml/2026", Pipe}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " " + std::to_string(c.what));
    TempDir station, outside;
    // For an obstacle on the second level the first folder must be a real one. For "xml" the place
    // must stay free for the obstacle itself.
    if (std::string(c.at) != "xml") std::filesystem::create_directories(station.Linux("xml"));
    const std::string at = station.Linux(c.at);
    // Each way of placing gives 0 on success. The comma in the last one turns the writing of a
    // file into such a 0.
    const int placed = c.what == LinkOut    ? symlink(outside.Linux().c_str(), at.c_str())
                       : c.what == Dangling ? symlink(outside.Linux("nincs").c_str(), at.c_str())
                       : c.what == Pipe     ? mkfifo(at.c_str(), 0600)
                                            : (station.Write(c.at, ""), 0);
    ASSERT_EQ(placed, 0);
    // The same place written as a Windows path: the exception has to name the obstacle, not the
    // deeper folder 05 that was asked for.
    std::string win = c.at;
    std::replace(win.begin(), win.end(), '/', '\\');
    try {
      Files::ForceDirectories(station.Win("xml\\2026\\05"), station.Win(""), true);
      ADD_FAILURE() << "not refused";
    } catch (const QorFileExcept& e) {
      EXPECT_EQ(e.GetCode(), 711);
      EXPECT_EQ(e.GetArgs().at(0), station.Win(win));
    }
    EXPECT_FALSE(Files::ForceDirectories(station.Win("xml\\2026\\05"), station.Win(""), false));
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
    // Making a folder through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(outside.Linux("nincs")));
  }
  // At or above the base a link is the station's own choice.
  TempDir station, outside;
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("xml").c_str()), 0);
  // Here the base is the link itself, so only 2026 is checked, and it is made in the folder the
  // link leads to.
  EXPECT_TRUE(Files::ForceDirectories(station.Win("xml\\2026"), station.Win("xml"), true));
  EXPECT_TRUE(std::filesystem::is_directory(outside.Linux("2026")));
}

// A link swapped in at a folder after it was entered: the folders below are made in the folder
// entered, never through the link, and the next one to enter through it is refused.
TEST(FilesPath, ForceDirectoriesMakesNothingThroughALinkSwappedIn) {
  TempDir station, outside;
  std::filesystem::create_directories(station.Linux("xml"));
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    // The hook runs when 2026 is about to be made, which is after xml was entered. Once the link
    // stands, the second condition keeps a later call from renaming it again.
    if (call == "CreateDirectoryA" && path == station.Win("xml\\2026") && !std::filesystem::is_symlink(station.Linux("xml"))) {
      std::filesystem::rename(station.Linux("xml"), station.Linux("regi"));
      std::filesystem::create_directory_symlink(outside.Linux(), station.Linux("xml"));
    }
    return 0u;
  });
  try {
    Files::ForceDirectories(station.Win("xml\\2026\\05"), station.Win(""), true);
    ADD_FAILURE() << "not refused";
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 711);
  }
  WinSetFaultHook(nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  // 2026 ended up in the renamed folder, so it was made in the folder that had been entered and
  // not by looking up the path again.
  EXPECT_TRUE(std::filesystem::is_directory(station.Linux("regi/2026")));
}

// A configured folder: what holds it may be anywhere (even reached through a link), the folder
// itself is entered or made only as one of its own.
TEST(FilesPath, AConfiguredFolderIsMadeOnlyAsOneOfItsOwn) {
  TempDir station, outside;
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("ki").c_str()), 0);
  try {
    Files::ForceOwnFolder(station.Win("ki"), true);
    ADD_FAILURE() << "not refused";
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 711);
    EXPECT_EQ(e.GetArgs().at(0), station.Win("ki"));
  }
  // A trailing backslash makes no difference to the refusal.
  EXPECT_FALSE(Files::ForceOwnFolder(station.Win("ki\\"), false));
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("vod").c_str()), 0);
  // Here the link is the parent. Only the last folder of the path has to be one of its own, so ki
  // is made behind the link.
  EXPECT_TRUE(Files::ForceOwnFolder(station.Win("vod\\ki"), true));
  EXPECT_TRUE(std::filesystem::is_directory(outside.Linux("ki")));
  // A parent that does not exist yet is made along with the folder.
  EXPECT_TRUE(Files::ForceOwnFolder(station.Win("uj\\ki"), true));
  EXPECT_TRUE(std::filesystem::is_directory(station.Linux("uj/ki")));
}

}  // namespace
