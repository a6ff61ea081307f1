#include "edi/EdiFolders.h"
#include "platform/win/WinTime.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WinFile.h"
#include "testsupport/FatMedium.h"
#include "testsupport/FileWriter.h"
#include "testsupport/TempDir.h"

namespace {

const std::string kPath = "a neve elérési utat vagy nem megengedett jelet tartalmaz";
const std::string kControl = "a neve vezérlőkaraktert tartalmaz";
const std::string kLong = "a neve túl hosszú ebben a könyvtárban";
const std::string kTrailing = "a neve ponttal vagy szóközzel végződik";

// Each rule of a plain name, row by row: a name of 253 characters just fits beside "C:\in".
TEST(EdiFolders, ANameIsJoinedToAFolderOnlyWhenItIsAPlainName) {
  const struct {
    std::string name;
    std::string fault;
  } cases[] = {
      {"QORNAK_000001.dat", ""},
      {"ékezetes név.dat", ""},
      {"", "a neve üres"},
      {".", "a neve üres"},
      {"..", kPath},
      {"..\\..\\x.dat", kPath},
      {"a..dat", kPath},
      {"zz\\0.dat", kPath},
      {"a/b.dat", kPath},
      {"C:x.dat", kPath},
      {"*.dat", kPath},
      {"a?.dat", kPath},
      {"a\"b.dat", kPath},
      {"a<b.dat", kPath},
      {"a>b.dat", kPath},
      {"a|b.dat", kPath},
      {std::string("a\x01.dat"), kControl},
      {std::string("a\x1F.dat"), kControl},
      {std::string("a\x7F.dat"), kControl},
      {std::string("a\r\n.dat"), kControl},
      {"a.dat.", kTrailing},
      {"a.dat ", kTrailing},
      {" a.dat", ""},
      {".a.dat", ""},
      // A copy beside it adds 75 bytes at most, within the system's 255 of a name.
      {std::string(176, 'n') + ".dat", ""},
      {std::string(177, 'n') + ".dat", kLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vodfolders::ShownName(c.name));
    EXPECT_EQ(vodfolders::NameFault(c.name, {"C:\\in"}), c.fault);
  }
  // Every folder the name is joined to counts: a path of the longest text carried, 4095 bytes.
  const std::string deep = "C:\\" + std::string(4080, 'h');
  EXPECT_EQ(vodfolders::NameFault(std::string(7, 'n') + ".dat", {"C:\\in", deep}), "");
  EXPECT_EQ(vodfolders::NameFault(std::string(8, 'n') + ".dat", {"C:\\in", deep}), kLong);
}

TEST(EdiFolders, AShownNameIsReadableAndBounded) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"zz\\0.dat", "zz\\0.dat"},
      {std::string("a\x01\x7F.dat"), "a[0x01][0x7F].dat"},
      {std::string("\x81\x83\x88\x90\x98\xE1.dat"), "[0x81][0x83][0x88][0x90][0x98]\xE1.dat"},
      {std::string(100, 'n'), std::string(100, 'n')},
      {std::string(255, 'n'), std::string(100, 'n') + "... (255 bájt)"},
  };
  for (const auto& c : cases) EXPECT_EQ(vodfolders::ShownName(c.name), c.shown);
}

// A failed write leaves neither its temporary file nor a changed file of the name, at each
// step it can fail; once the failure has passed the same write works.
TEST(EdiFolders, AFailedWriteLeavesNothingHalf) {
  TempDir dir;
  dir.Write("QORECE_000003.dat", "régi");
  const std::string bytes = "új";
  for (const char* step : {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExA"}) {
    SCOPED_TRACE(step);
    WinSetFaultHook([step](const std::string& call, const std::string&) -> DWORD {
      return call == step ? DWORD{ERROR_DISK_FULL} : 0;
    });
    const vodfolders::WriteResult result = vodfolders::WriteWholeFile(dir.Win("QORECE_000003.dat"), bytes.data(), bytes.size());
    WinSetFaultHook(nullptr);
    EXPECT_EQ(result, std::string(step) == "CreateFileA" ? vodfolders::WriteResult::NotCreated
                                                          : vodfolders::WriteResult::NotWritten);
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"QORECE_000003.dat"});
    EXPECT_EQ(dir.Read("QORECE_000003.dat"), "régi");
  }
  EXPECT_EQ(vodfolders::WriteWholeFile(dir.Win("QORECE_000003.dat"), bytes.data(), bytes.size()), vodfolders::WriteResult::Written);
  EXPECT_EQ(dir.Read("QORECE_000003.dat"), bytes);
}

TEST(EdiFolders, APlainFileIsReadWithinItsBoundAndALinkNever) {
  TempDir dir, outside;
  dir.Write("a.dat", "12345");
  outside.Write("kint.dat", "kint");
  ASSERT_EQ(symlink(outside.Linux("kint.dat").c_str(), dir.Linux("link.dat").c_str()), 0);
  std::string bytes;
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("a.dat"), 5, &bytes), vodfolders::ReadResult::Read);
  EXPECT_EQ(bytes, "12345");
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("a.dat"), 4, &bytes), vodfolders::ReadResult::TooLong);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("link.dat"), 100, &bytes), vodfolders::ReadResult::NotPlain);
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("nincs.dat"), 100, &bytes), vodfolders::ReadResult::Failed);
  // The listing tells the link and a folder apart from the file and never joins a bad name.
  std::filesystem::create_directories(dir.Linux("mappa.dat"));
  dir.Write(std::string("b\x01.dat"), "x");
  std::vector<std::string> listed;
  for (const vodfolders::Entry& e : vodfolders::ListEntries(dir.Win(), "*.dat")) listed.push_back(e.name + ": " + e.fault);
  EXPECT_EQ(listed, (std::vector<std::string>{"a.dat: ", std::string("b\x01.dat: ") + kControl,
                                              "link.dat: nem közönséges fájl, hanem hivatkozás",
                                              "mappa.dat: nem közönséges fájl"}));
}

// The file's last-write time set back by seconds (ahead for a negative count).
void Age(const std::string& linuxPath, int seconds) {
  namespace fs = std::filesystem;
  fs::last_write_time(linuxPath, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// The age rule, which stays where no writer can be seen: a file stood still when neither its
// last-write time nor its change time is within the settle time; a time far ahead of the clock
// came from another clock and counts as old. Here writers are seen: a file no one holds open is
// read whole at once, however young its times (it is not kept waiting for its age alone).
TEST(EdiFolders, WhereNoWriterCanBeSeenAFileStandsStillByBothItsTimes) {
  TempDir dir;
  dir.Write("a.dat", "VOD|1\r\n");
  const struct {
    int clock;
    int age;
    bool stoodStill;
  } cases[] = {
      {vodfolders::kSettleSeconds - 2, 3600, false}, {vodfolders::kSettleSeconds - 2, 0, false},
      {vodfolders::kSettleSeconds - 2, -3600, false}, {vodfolders::kSettleSeconds + 1, 3600, true},
      {vodfolders::kSettleSeconds + 1, -3600, true},  {-3600, 7200, true},  // the change time an hour ahead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.clock) + " s on, written " + std::to_string(c.age) + " s before");
    WinSetClockOffset(0);
    Age(dir.Linux("a.dat"), c.age);
    WinSetClockOffset(c.clock);
    vodfolders::FileStamp stamp;
    ASSERT_TRUE(vodfolders::StampOf(dir.Win("a.dat"), &stamp));
    EXPECT_EQ(vodfolders::StoodStill(stamp), c.stoodStill);
    std::string bytes;
    EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("a.dat"), 100, &bytes, true), vodfolders::ReadResult::Read);
    EXPECT_EQ(bytes, "VOD|1\r\n");
  }
  WinSetClockOffset(0);
}

// A message copied onto a medium by a writer that keeps its times (its last-write time set back
// an hour after each chunk, the file held open between them), in a folder of the medium:
// - while the writer holds it open it is never taken, however old its times look;
// - a writer that opens it while it is read (where a file may be opened for writing again), or
//   copies it again within the watch, keeps it from being taken;
// - once the writer closed it and left it alone, it is taken whole;
// - it is still the file read only while no byte of it changed: a copy of the same size put in
//   its place, its times set back, is told, and nothing runs on it.
void ExpectOnlyAFinishedFileIsTaken(const std::string& folder, bool reopenable) {
  const std::string path = folder + "/k.dat", win = LinuxToWinPath(path);
  const std::string first = "VOD|1\r\nLAP|A\r\n", rest = "LAP|B\r\n", more = "LAP|C\r\n";
  WinSetClockOffset(0);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const struct timespec back[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_EQ(futimens(fd, back), 0);
  std::string bytes = "x";
  EXPECT_EQ(vodfolders::ReadPlainFile(win, 100, &bytes, true), vodfolders::ReadResult::Writing);
  EXPECT_EQ(bytes, "");
  WinSetClockOffset(3600);  // an hour on: the writer paused with the file open
  EXPECT_EQ(vodfolders::ReadPlainFile(win, 100, &bytes, true), vodfolders::ReadResult::Writing);
  WinSetClockOffset(0);
  ASSERT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ASSERT_EQ(futimens(fd, back), 0);
  EXPECT_EQ(vodfolders::ReadPlainFile(win, 100, &bytes, true), vodfolders::ReadResult::Writing);
  close(fd);
  std::string whole = first + rest;
  // A writer opening it while it is read, and one coming back within the watch.
  for (const bool duringRead : {true, false}) {
    if (duringRead && !reopenable) continue;
    SCOPED_TRACE(duringRead ? "opened while read" : "copied again within the watch");
    whole += more;
    std::thread writer;
    // Copied again once it was read, before the watch's next look opens it.
    bool read = false, copied = false;
    WinSetFaultHook([&](const std::string& call, const std::string& at) -> DWORD {
      if (at.find("k.dat") == std::string::npos) return 0;
      if (duringRead && call == "ReadFile" && !writer.joinable()) writer = filewriter::WriteKeepingTimes(path, more, true);
      if (!duringRead && call == "CreateFileA" && read && !copied) copied = filewriter::ReplaceKeepingTimes(path, whole);
      read = read || call == "ReadFile";
      return 0;
    });
    const vodfolders::ReadResult result = vodfolders::ReadPlainFile(win, 100, &bytes, true);
    WinSetFaultHook(nullptr);
    if (writer.joinable()) writer.join();
    EXPECT_TRUE(duringRead || copied);
    EXPECT_EQ(result, vodfolders::ReadResult::Unsettled);
    EXPECT_EQ(bytes, "");
  }
  // Closed and left alone: taken whole.
  vodfolders::FileStamp stamp;
  EXPECT_EQ(vodfolders::ReadPlainFile(win, 100, &bytes, true, &stamp), vodfolders::ReadResult::Read);
  EXPECT_EQ(bytes, whole);
  bool ran = false;
  EXPECT_TRUE(vodfolders::StillHolds(win, stamp, whole, [&ran] { ran = true; }));
  EXPECT_TRUE(ran);
  std::string copied = whole;
  copied[4] = '2';
  ASSERT_TRUE(filewriter::ReplaceKeepingTimes(path, copied));
  ran = false;
  EXPECT_FALSE(vodfolders::StillHolds(win, stamp, whole, [&ran] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(EdiFolders, OnTheStationsDiskAFileIsTakenOnlyWhenNoOneWritesIt) {
  TempDir dir;
  ExpectOnlyAFinishedFileIsTaken(dir.Linux(), true);
}

TEST(EdiFolders, OnAFatMediumAFileIsTakenOnlyWhenNoOneWritesIt) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  // This FAT file system writes a file only through the open that made it.
  ExpectOnlyAFinishedFileIsTaken(dir.Linux("fat"), false);
}

// A pipe at the name is neither waited on nor read, a link never followed: each is told as no
// plain file.
TEST(EdiFolders, APipeOrALinkIsNeverWaitedOnNorRead) {
  TempDir dir, outside;
  ASSERT_EQ(mkfifo(dir.Linux("cso.dat").c_str(), 0600), 0);
  outside.Write("kint.dat", "kint");
  ASSERT_EQ(symlink(outside.Linux("kint.dat").c_str(), dir.Linux("link.dat").c_str()), 0);
  for (const char* name : {"cso.dat", "link.dat"}) {
    SCOPED_TRACE(name);
    std::string bytes;
    EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win(name), 100, &bytes, true), vodfolders::ReadResult::NotPlain);
    vodfolders::FileStamp stamp;
    vodfolders::ReadResult opened = vodfolders::ReadResult::Read;
    EXPECT_FALSE(vodfolders::StampOf(dir.Win(name), &stamp, &opened));
    EXPECT_EQ(opened, vodfolders::ReadResult::NotPlain);
    EXPECT_NE(vodfolders::EntryFault(dir.Win(name)), "");
  }
  EXPECT_EQ(vodfolders::EntryFault(dir.Win("nincs.dat")), "");
}

// A whole file is written under a name of its own and renamed: an entry that is no plain file at
// the final name is left as it is (never written through), and nothing else is left beside it.
TEST(EdiFolders, AWholeFileIsNeverWrittenThroughWhatStandsAtItsName) {
  TempDir dir, outside;
  outside.Write("kint.db", "adatbázis");
  ASSERT_EQ(symlink(outside.Linux("kint.db").c_str(), dir.Linux("link.dat").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Linux("cso.dat").c_str(), 0600), 0);
  std::filesystem::create_directories(dir.Linux("mappa.dat"));
  const std::string bytes = "VOD|QORECE\r\n";
  for (const char* name : {"link.dat", "cso.dat", "mappa.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vodfolders::WriteWholeFile(dir.Win(name), bytes.data(), bytes.size()), vodfolders::WriteResult::Blocked);
  }
  EXPECT_EQ(outside.Read("kint.db"), "adatbázis");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Linux("link.dat")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Linux("cso.dat")));
  EXPECT_EQ(vodfolders::WriteWholeFile(dir.Win("sima.dat"), bytes.data(), bytes.size()), vodfolders::WriteResult::Written);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Linux())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cso.dat", "link.dat", "mappa.dat", "sima.dat"}));
  EXPECT_EQ(dir.Read("sima.dat"), bytes);
}

}  // namespace
