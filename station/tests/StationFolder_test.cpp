#include "station/StationFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "station/QorDbHostC.h"
#include "testsupport/SourceDir.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/TempDir.h"
#include "testsupport/ThreadPausing.h"

namespace {

// Every entry under a folder with its size.
std::map<std::string, uintmax_t> Listing(const std::string& folder) {
  std::map<std::string, uintmax_t> entries;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::error_code ec;
    entries[e.path().filename().string()] = e.is_regular_file(ec) && !e.is_symlink(ec) ? e.file_size(ec) : 0;
  }
  return entries;
}

// Something else standing at the marker's name beside a whole station is no making's marker:
// the folder is refused naming it, and neither the station nor what the entry names is
// touched.
TEST(StationFolder, AnEntryOfAnotherKindAtTheMarkersNameIsRefusedAndNothingRemoved) {
  TempDir made;
  const std::string seeds = ectest::SourceDir() + "/schema/seed";
  ASSERT_EQ(QdbHostOpenServer(made.Linux().c_str(), nullptr, 0), 0);
  int created = 0;
  ASSERT_EQ(QdbHostOpenStation(seeds.c_str(), nullptr, &created, nullptr, 0), 0);
  QdbHostCloseServer();
  for (const standing::Case& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy(made.Linux(), dir.Linux("station"));
    dir.Write("decoy", "decoy");
    const std::string marker = dir.Linux("station/") + station::kMakingMarker;
    ASSERT_TRUE(standing::Place(c.kind, marker, dir.Linux("decoy")));
    const auto before = Listing(dir.Linux("station"));
    char error[512] = "";
    EXPECT_EQ(QdbHostOpenServer(dir.Linux("station").c_str(), error, sizeof error), 10006);
    EXPECT_NE(std::string(error).find(station::kMakingMarker), std::string::npos) << error;
    EXPECT_EQ(Listing(dir.Linux("station")), before);
    EXPECT_TRUE(standing::StillStands(c.kind, marker));
    EXPECT_EQ(dir.Read("decoy"), "decoy");
    EXPECT_EQ(QdbHostIsOpen(), 0);
  }
}

// A folder held by another (a making in another process) is not taken while it is held; the
// holder letting go lets the next take it.
TEST(StationFolder, AHeldFolderIsTakenOnlyAfterItsHolderLetsGo) {
  TempDir dir;
  auto held = std::make_unique<station::StationFolder>(dir.Linux());
  ASSERT_EQ(held->Status(), 0) << held->Why();
  std::atomic<bool> taken{false}, ended{false};
  testsupport::TidThread other([&] {
    station::StationFolder next(dir.Linux());
    taken = next.Status() == 0;
    ended = true;
  });
  // The other waits while the folder is held: found pausing between its tries.
  EXPECT_TRUE(testsupport::FoundPausing(other.Tid(), [&] { return ended.load(); }));
  EXPECT_FALSE(taken);
  held.reset();
  other.Join();
  EXPECT_TRUE(taken);
}

// A process holding the folder forks a child (without exec) and is then killed: the hold ends with
// it, however long the child lives, and the next process takes the folder at once.
TEST(StationFolder, AHoldEndsWithItsProcessThoughItsChildLivesOn) {
  TempDir dir;
  int report[2], hold[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(hold[1]);
    station::StationFolder held(dir.Linux());
    if (held.Status() != 0) _exit(1);
    if (fork() == 0) {  // lives until the test lets it go
      // Told once its fork has returned here: what a fork leaves a child is done by then.
      (void)!write(report[1], "c", 1);
      char c = 0;
      (void)!read(hold[0], &c, 1);
      _exit(0);
    }
    (void)!write(report[1], "h", 1);
    for (;;) pause();
  }
  close(hold[0]);
  close(report[1]);
  char told[2] = {};
  ASSERT_EQ(read(report[0], &told[0], 1), 1);
  ASSERT_EQ(read(report[0], &told[1], 1), 1);
  close(report[0]);
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  station::StationFolder next(dir.Linux());
  EXPECT_EQ(next.Status(), 0) << next.Why();
  close(hold[1]);  // the child ends
}

}  // namespace
