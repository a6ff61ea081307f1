// A station's files through the server's C interface (station/QorDbHostC.h), which makes them
// with station/StationFiles.h.
#include "station/StationFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <sqlite3.h>

#include "base/SystemReason.h"
#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/AllSchemas.h"
#include "schema/ECKRAKT.h"
#include "schema/SeedLoader.h"
#include "station/QorDbHostC.h"
#include "testsupport/CancelledThread.h"
#include "testsupport/FatMedium.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/Sanitized.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/SourceDir.h"
#include "testsupport/TempDir.h"

namespace {

std::string SeedFolder() { return ectest::SourceDir() + "/schema/seed"; }
std::string HostSeedFolder() { return ectest::SourceDir() + "/host/station"; }

// The database files a folder holds.
std::vector<std::string> DatabaseFiles(const TempDir& dir) {
  std::vector<std::string> files;
  for (const std::string& name : dir.FileNames())
    if (std::filesystem::path(name).extension() == ".db") files.push_back(name);
  return files;
}

// The record count of every record type of the six databases on the open server.
std::map<std::pair<int, int>, int> RecordCounts() {
  std::map<std::pair<int, int>, int> counts;
  const int connection = QdbHostConnect();
  for (const qordb::SchemaDatabase& db : schema::BuiltInDatabases())
    for (size_t at = 0; at < db.records.size(); ++at) {
      const int recType = 10000 + static_cast<int>(at);
      int count = -1;
      EXPECT_EQ(QdbGetCount(connection, db.number, recType, &count), 0) << db.name << " " << recType;
      counts[{db.number, recType}] = count;
    }
  QdbHostDisconnect(connection);
  return counts;
}

// A station made alone: what a whole one holds, and the names its folder lists.
struct WholeStation {
  std::map<std::pair<int, int>, int> counts;
  std::vector<std::string> files;
};
const WholeStation& Whole() {
  static const WholeStation whole = [] {
    TempDir dir;
    WholeStation made;
    int created = 0;
    EXPECT_EQ(QdbHostOpenServer(dir.Linux().c_str(), nullptr, 0), 0);
    EXPECT_EQ(QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, nullptr, 0), 0);
    made.counts = RecordCounts();
    QdbHostCloseServer();
    made.files = dir.FileNames();
    return made;
  }();
  return whole;
}

// Whether every database file this process holds open is the file its name names now.
bool EveryOpenDatabaseIsAtItsName(std::string* wrong) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[4096];
    const ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
    if (length < 0) continue;
    const std::string path(target, static_cast<size_t>(length));
    if (path.find(".db") == std::string::npos) continue;
    struct stat held {}, named {};
    if (fstat(std::stoi(entry.path().filename().string()), &held) != 0 || stat(path.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      *wrong = path;
      return false;
    }
  }
  return true;
}

// A movement of its own, written over a new connection: what a process writes into a station.
int WriteMovement(const std::string& id) {
  ECKRAKT::MOZGAS m{};
  std::snprintf(m.MOZ_ID, sizeof m.MOZ_ID, "%s", id.c_str());
  void* p = &m;
  const int connection = QdbHostConnect();
  const int status = QdbNewRec(connection, ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, sizeof m, &p);
  QdbHostDisconnect(connection);
  return status;
}

// The answers of a process that opens a station, by its exit status.
enum Answer { kMade = 0, kOpened = 1, kTold = 2, kFailed = 3, kReplacedFile = 4 };

// In a child: waits for start to be closed, opens the folder's station, writes a movement of
// its own, and answers (the reason into report).
int OpenAndWrite(const std::string& folder, int start, const std::string& id, const std::string& report) {
  char c;
  while (read(start, &c, 1) < 0 && errno == EINTR) {
  }
  char error[1024] = "";
  int created = -1;
  int status = QdbHostOpenServer(folder.c_str(), error, sizeof error);
  if (status == 0) status = QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, error, sizeof error);
  std::ofstream(report) << status << " " << error;
  if (status == 10001) return kTold;
  std::string wrong;
  if (status == 0 && !EveryOpenDatabaseIsAtItsName(&wrong)) {
    std::ofstream(report) << "a replaced file is open: " << wrong;
    return kReplacedFile;
  }
  if (status != 0 || (status = WriteMovement(id)) != 0) return kFailed;
  QdbHostCloseServer();
  return created == 1 ? kMade : kOpened;
}

class StationFiles : public ::testing::Test {
 protected:
  void TearDown() override { QdbHostCloseServer(); }
  int Open(const std::string& seeds, const std::string& hostSeeds) {
    error_[0] = 'x';
    return QdbHostOpenStation(seeds.c_str(), hostSeeds.c_str(), &created_, error_, sizeof error_);
  }
  TempDir dir_;
  char error_[1024];
  int created_ = -1;
};

TEST_F(StationFiles, ANewStationIsCreatedOnceThenKept) {
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 0) << error_;
  ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  EXPECT_EQ(created_, 1);
  EXPECT_STREQ(error_, "");
  EXPECT_EQ(DatabaseFiles(dir_).size(), schema::BuiltInDatabases().size());
  const int connection = QdbHostConnect();
  ASSERT_GT(connection, 0);
  EXPECT_EQ(QdbHostDisconnect(connection), 0);
  EXPECT_EQ(QdbHostDisconnect(connection), 10015);
  QdbHostCloseServer();
  EXPECT_EQ(QdbHostIsOpen(), 0);
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 0) << error_;
  EXPECT_EQ(QdbHostIsOpen(), 1);
  EXPECT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  EXPECT_EQ(created_, 0);
}

// A C host thread whose cancellation is pending: each call runs whole and answers as it would
// have (the station made in full), and the thread ends at its next cancellation point after.
TEST_F(StationFiles, AHostThreadCancelledDuringTheCallsEndsAfterThemWhole) {
  int server = -1, station = -1, connection = 0, disconnected = -1;
  void* const result = ectest::RunCancelled([&] {
    server = QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_);
    station = Open(SeedFolder(), HostSeedFolder());
    connection = QdbHostConnect();
    disconnected = QdbHostDisconnect(connection);
    QdbHostCloseServer();
  });
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(server, 0);
  EXPECT_EQ(station, 0) << error_;
  EXPECT_GT(connection, 0);
  EXPECT_EQ(disconnected, 0);
  EXPECT_EQ(QdbHostIsOpen(), 0);
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 0) << error_;
  EXPECT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  EXPECT_EQ(created_, 0);
  EXPECT_EQ(DatabaseFiles(dir_).size(), schema::BuiltInDatabases().size());
}

// A folder holding some of the six (one made by hand): refused, nothing created there.
TEST_F(StationFiles, AFolderHoldingSomeDatabasesIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), nullptr, 0), 0);
  ASSERT_EQ(qordb::CreateDatabase(schema::kAllSchemas[0].text), 0);
  const std::vector<std::string> before = dir_.FileNames();
  ASSERT_EQ(DatabaseFiles(dir_).size(), 1u);
  EXPECT_EQ(Open(SeedFolder(), HostSeedFolder()), 10070);
  EXPECT_EQ(created_, 0);
  const std::vector<qordb::SchemaDatabase> all = schema::BuiltInDatabases();
  EXPECT_NE(std::string(error_).find("missing: " + all[1].name), std::string::npos) << error_;
  EXPECT_EQ(std::string(error_).find(all[0].name + " "), std::string::npos) << error_;
  EXPECT_EQ(dir_.FileNames(), before);
}

// Seeds that cannot be used stop before any database is made.
TEST_F(StationFiles, SeedsThatCannotBeUsedStopBeforeAnythingIsMade) {
  TempDir twice;
  std::filesystem::copy(HostSeedFolder(), twice.Linux(), std::filesystem::copy_options::recursive);
  std::filesystem::copy(SeedFolder() + "/zovuzed.seed", twice.Linux("zz-again.seed"));
  struct Case {
    const char* what;
    std::string seeds, hostSeeds;
    const char* reason;
  } cases[] = {
      {"a seed folder that is missing", dir_.Linux("none"), "", "none"},
      {"a host seed repeating a key of the seed data", SeedFolder(), twice.Linux(), "given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), nullptr, 0), 0);
    EXPECT_EQ(Open(c.seeds, c.hostSeeds), 10027);
    EXPECT_EQ(created_, 1);
    EXPECT_NE(std::string(error_).find(c.reason), std::string::npos) << error_;
    EXPECT_TRUE(DatabaseFiles(dir_).empty());
    QdbHostCloseServer();
  }
}

TEST_F(StationFiles, NoServerOpenIsRefusedWithTheReasonCutToTheBuffer) {
  char small[6];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(QdbHostOpenStation(SeedFolder().c_str(), nullptr, &created_, small, sizeof small), 10004);
  EXPECT_EQ(created_, 0);
  EXPECT_STREQ(small, "the d");
  EXPECT_EQ(QdbHostOpenStation(SeedFolder().c_str(), nullptr, nullptr, nullptr, 0), 10004);
  EXPECT_EQ(QdbHostConnect(), 0);
  EXPECT_EQ(QdbHostOpenServer(nullptr, error_, sizeof error_), 10006);
  EXPECT_STREQ(error_, "no data folder given");
}

// The settings file is written coded, and reads back as the template's settings.
TEST_F(StationFiles, TheSettingsFileIsTheTemplateCoded) {
  const std::string templateFile = HostSeedFolder() + "/EcKulso.ini", target = dir_.Linux("EcKulso.ini");
  ASSERT_EQ(QdbHostWriteSettings(templateFile.c_str(), target.c_str(), error_, sizeof error_), 0) << error_;
  EXPECT_EQ(dir_.Read("EcKulso.ini").find("EdiPath"), std::string::npos) << "written plain";
  BaseTextCoder plain;
  std::unique_ptr<IniHandlerEx> source(IniHandlerEx::Create(templateFile, IniOptions(), &plain));
  std::unique_ptr<IniHandlerEx> written(IniHandlerEx::Create(target, IniOptions(), nullptr));
  EXPECT_EQ(*written->GetData(), *source->GetData());
  EXPECT_EQ(QdbHostWriteSettings(dir_.Linux("none.ini").c_str(), dir_.Linux("other.ini").c_str(), error_, sizeof error_),
            10006);
  EXPECT_STRNE(error_, "");
  EXPECT_FALSE(dir_.Exists("other.ini"));
}

// The rounds of the race below in all, shared out among its shards, which run side by side
// under ctest; a sample of each shard's under the sanitizers.
constexpr int kRaceRounds = 20, kRaceShards = 4;
static_assert(kRaceRounds % kRaceShards == 0, "every round in a shard");

class StationFilesRace : public StationFiles, public ::testing::WithParamInterface<int> {};

// Two processes make one new station at once, round after round: one makes it, the other
// waits for it and opens it (or is told to try again); neither keeps a file the other
// replaced, and what both write is there when a third opens the station, whole.
TEST_P(StationFilesRace, TwoProcessesMakingOneStationAtOnceMakeItOnce) {
  const WholeStation& whole = Whole();
  const int rounds = kRaceRounds / kRaceShards;
  for (int round = GetParam() * rounds; round < GetParam() * rounds + ectest::SampledRounds(rounds); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = dir_.Linux("station" + std::to_string(round));
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
      children[n] = fork();
      if (children[n] == 0) {
        close(start[1]);
        _exit(OpenAndWrite(folder, start[0], "P" + std::to_string(n), dir_.Linux("report" + std::to_string(n))));
      }
    }
    close(start[0]);
    close(start[1]);
    std::map<int, int> answers;
    int written = 0;
    for (int n = 0; n < 2; ++n) {
      int status = 0;
      ASSERT_EQ(waitpid(children[n], &status, 0), children[n]);
      ASSERT_TRUE(WIFEXITED(status));
      const int answer = WEXITSTATUS(status);
      EXPECT_TRUE(answer == kMade || answer == kOpened || answer == kTold)
          << answer << ": " << dir_.Read("report" + std::to_string(n));
      if (answer == kTold)
        EXPECT_NE(dir_.Read("report" + std::to_string(n)).find("try again"), std::string::npos);
      else
        ++written;
      ++answers[answer];
    }
    EXPECT_EQ(answers[kMade], 1);
    ASSERT_EQ(QdbHostOpenServer(folder.c_str(), error_, sizeof error_), 0) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, 0);
    // The seeded rows, and the movement of each process that opened the station.
    std::map<std::pair<int, int>, int> counts = RecordCounts();
    const std::pair<int, int> movements{ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS};
    counts[movements] -= written;
    EXPECT_EQ(counts, whole.counts);
    QdbHostCloseServer();
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, StationFilesRace, ::testing::Range(0, kRaceShards));

// A making that fails part-way (a commit refused as a full disk would) leaves nothing of the
// station: no database file, no marker; the server stays open on the folder, and the next try
// makes the station whole.
TEST_F(StationFiles, AFailedMakingLeavesNothingAndTheNextMakesTheStationWhole) {
  const WholeStation& whole = Whole();
  struct Case {
    const char* fault;
    int status, after;
  } cases[] = {
      {"EndTransaction", 10006, 0},  // the seeds' commit
      {"Commit.21", 10006, 0},       // ZOVUZED's part of it
      {"NewRec", 10006, 100},        // a seed row
      {"MarkWhole", 10006, 3},       // the fourth database's mark whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    const std::vector<std::string> before = dir.FileNames();
    qordb::SetFault(c.fault, c.status, 1, c.after);
    EXPECT_NE(Open(SeedFolder(), HostSeedFolder()), 0);
    qordb::ClearFaults();
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(dir.FileNames(), before);
    EXPECT_EQ(QdbHostIsOpen(), 1);
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(RecordCounts(), whole.counts);
    QdbHostCloseServer();
    EXPECT_EQ(dir.FileNames(), whole.files);
  }
}

// Makings on a disk of blocks smaller than a memory page (1 KiB) that fills at one write of the
// making after another, a few KiB left (the databases made, the seeds' commit, the marks, each
// "-shm" file's pages among them): none ends the process; a failed one tells the system's
// reason and leaves no database; with room again the station is made whole.
TEST_F(StationFiles, MakingsOnADiskOfSmallBlocksFillingAtEachStageFailWithTheReasonAndLeaveNothing) {
  const WholeStation& whole = Whole();
  const std::string report = ectest::InForkedChild([&] {
    const std::string disk = dir_.Linux("disk");
    if (!ectest::MountExt4(dir_.Linux("disk.img"), disk, 1024, 24 << 20).empty()) return std::string("skip");
    std::string wrong;
    int failed = 0, made = 0, writes = 0;
    for (int moment = 1; moment < 100000 && made < 2; moment += 1 + moment / 2) {
      const std::string folder = disk + "/station" + std::to_string(moment);
      const long long left = moment % 4 * 6 * 1024;
      writes = 0;
      qordb::SetFileWriteHook([&](const char*) {
        if (++writes == moment) ectest::LeaveFree(disk, left);
      });
      char error[1024] = "";
      int created = 0;
      int status = QdbHostOpenServer(folder.c_str(), error, sizeof error);
      if (status == 0) status = QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, error, sizeof error);
      QdbHostCloseServer();
      qordb::SetFileWriteHook(nullptr);
      const std::string at = "full at write " + std::to_string(moment) + ": ";
      if (status != 0) {
        ++failed;
        if (!std::strstr(error, "No space left on device")) wrong += at + std::to_string(status) + " " + error + "\n";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
          if (entry.path().extension() == ".db") wrong += at + "left " + entry.path().filename().string() + "\n";
      } else {
        made += writes < moment;  // the disk never filled
      }
      ectest::LeaveFree(disk, 64 << 20);
      if (QdbHostOpenServer(folder.c_str(), error, sizeof error) != 0 ||
          QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, error, sizeof error) != 0)
        wrong += at + "with room: " + error + "\n";
      else if (RecordCounts() != whole.counts)
        wrong += at + "not whole with room\n";
      QdbHostCloseServer();
      std::filesystem::remove_all(folder);
    }
    if (failed < 3 || made < 2) wrong += "failed " + std::to_string(failed) + ", made " + std::to_string(made) + "\n";
    return wrong;
  });
  if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
  EXPECT_EQ(report, "");
}

// Makes a station in folder in a child that is killed (ends 9) at the first file write where
// killHere answers true; the making's marker stands after it.
void KillMakingWhere(const std::string& folder, const std::function<bool()>& killHere) {
  const pid_t child = fork();
  if (child == 0) {
    qordb::SetFileWriteHook([&](const char*) {
      if (killHere()) _exit(9);
    });
    int created = 0;
    if (QdbHostOpenServer(folder.c_str(), nullptr, 0) == 0)
      QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, nullptr, 0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_TRUE(std::filesystem::exists(folder + "/" + station::kMakingMarker));
}

// A making killed half-way (its process ends at a write or sync of a database file, as a crash
// would) leaves its marker; the next process that opens the folder removes what it left, and
// its making makes the station whole.
TEST_F(StationFiles, AMakingKilledHalfWayIsRemovedAndTheNextMakesTheStationWhole) {
  const WholeStation& whole = Whole();
  // How many writes and syncs a making makes.
  int steps = 0;
  {
    TempDir dir;
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), nullptr, 0), 0);
    qordb::SetFileWriteHook([&](const char*) { ++steps; });
    EXPECT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    qordb::SetFileWriteHook(nullptr);
    QdbHostCloseServer();
  }
  ASSERT_GT(steps, 3);
  // The last point stays short of the end: a making's count of writes varies by a few dozen, and
  // its last tenth or so (the marks that the station is whole, the logs folded at the close)
  // leaves a whole station that opens as it stands.
  for (int killAt : {1, steps / 3, 2 * steps / 3, steps * 4 / 5}) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt) + " of " + std::to_string(steps));
    TempDir dir;
    int step = 0;
    KillMakingWhere(dir.Linux(), [&] { return ++step == killAt; });
    if (HasFatalFailure()) return;
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(RecordCounts(), whole.counts);
    QdbHostCloseServer();
    EXPECT_EQ(dir.FileNames(), whole.files);
  }
}

// A making killed while it loads its seeds, after its marker recorded its databases begun, and
// the folder then seen with other devices and inodes (copied with cp -a, as a remount or another
// slot shows it): the next start knows the files as the making's own by what they keep, undoes
// the making and makes the station whole.
TEST_F(StationFiles, AMakingKilledAfterItsRecordIsUndoneInAFolderWithOtherInodes) {
  const WholeStation& whole = Whole();
  const std::string killed = dir_.Linux("killed"), copied = dir_.Linux("copied");
  std::filesystem::create_directories(killed);
  const std::vector<std::string> files = station::DatabaseFiles();
  // Ended at the first write once every database is made: the seeds' load.
  KillMakingWhere(killed, [&] {
    return std::all_of(files.begin(), files.end(),
                       [&](const std::string& file) { return access((killed + "/" + file).c_str(), F_OK) == 0; });
  });
  if (HasFatalFailure()) return;
  ASSERT_EQ(std::system(("cp -a '" + killed + "' '" + copied + "'").c_str()), 0);
  struct stat made {}, copy {};
  ASSERT_EQ(stat((killed + "/" + files[0]).c_str(), &made), 0);
  ASSERT_EQ(stat((copied + "/" + files[0]).c_str(), &copy), 0);
  ASSERT_NE(made.st_ino, copy.st_ino);
  ASSERT_EQ(QdbHostOpenServer(copied.c_str(), error_, sizeof error_), 0) << error_;
  EXPECT_STREQ(error_, "");
  ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  EXPECT_EQ(created_, 1);
  EXPECT_EQ(RecordCounts(), whole.counts);
  QdbHostCloseServer();
  EXPECT_EQ(dir_.FileNames("copied"), whole.files);
}

// How many of the database files in folder keep the mark of a making that finished, as their
// headers stand (SQLite's user_version, big-endian at byte 60).
size_t MarkedWhole(const std::string& folder) {
  size_t marked = 0;
  for (const std::string& file : station::DatabaseFiles()) {
    const int fd = open((folder + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char version[4] = {};
    if (fd >= 0 && pread(fd, version, sizeof version, 60) == sizeof version &&
        ((version[0] << 24) | (version[1] << 16) | (version[2] << 8) | version[3]) == qordb::kMadeWhole)
      ++marked;
    if (fd >= 0) close(fd);
  }
  return marked;
}

// A making killed while it marks its databases whole, its last step on them: with some of them
// marked it is undone and the next makes the station whole; with all six marked (killed before
// its marker goes) the station is whole: it is opened as it is, the marker removed and told.
TEST_F(StationFiles, AMakingKilledWhileItMarksItsDatabasesWholeIsUndoneUntilAllAreMarked) {
  const WholeStation& whole = Whole();
  const size_t all = station::DatabaseFiles().size();
  for (const size_t killAt : {size_t{1}, all - 1, all}) {
    SCOPED_TRACE("killed with " + std::to_string(killAt) + " marked");
    TempDir dir;
    KillMakingWhere(dir.Linux(), [&] { return MarkedWhole(dir.Linux()) >= killAt; });
    if (HasFatalFailure()) return;
    ASSERT_EQ(MarkedWhole(dir.Linux()), killAt);
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    if (killAt < all)
      EXPECT_STREQ(error_, "");
    else
      EXPECT_NE(std::string(error_).find("the making marked the station whole"), std::string::npos) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, killAt < all ? 1 : 0);
    EXPECT_EQ(RecordCounts(), whole.counts);
    QdbHostCloseServer();
    EXPECT_EQ(dir.FileNames(), whole.files);
    EXPECT_EQ(MarkedWhole(dir.Linux()), all);
  }
}

// A folder holding some of the six databases (a station with files lost) is refused as the
// server opens on it, naming every file missing, and nothing is written into it.
TEST_F(StationFiles, OpeningAFolderWithPartOfAStationNamesEveryMissingFileAndWritesNothing) {
  {
    ASSERT_EQ(QdbHostOpenServer(dir_.Linux("made").c_str(), nullptr, 0), 0);
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    QdbHostCloseServer();
  }
  const std::vector<std::string> files = station::DatabaseFiles();
  std::filesystem::create_directories(dir_.Linux("part"));
  for (const std::string& kept : {files[1], files[3]})
    std::filesystem::copy_file(dir_.Linux("made/" + kept), dir_.Linux("part/" + kept));
  const std::vector<std::string> before = dir_.FileNames("part");
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(QdbHostOpenServer(dir_.Linux("part").c_str(), error_, sizeof error_), 10070);
  const std::string why = error_;
  EXPECT_NE(why.find("missing: " + files[0] + " " + files[2] + " " + files[4] + " " + files[5] + ")"), std::string::npos)
      << why;
  EXPECT_NE(why.find("not all of its databases"), std::string::npos) << why;
  EXPECT_EQ(why.find("commit"), std::string::npos) << why;
  EXPECT_EQ(QdbHostIsOpen(), 0);
  EXPECT_EQ(dir_.FileNames("part"), before);
}

// commit.lock removed under the open server: the write that sees it is refused (10006), and the
// host is told the file, what became of it and what to do, by the call that asks and after the
// reason of a call that fails.
TEST_F(StationFiles, AServerFileProblemIsToldToTheHost) {
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 0) << error_;
  ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  EXPECT_EQ(QdbHostServerFileProblem(error_, sizeof error_), 0);
  EXPECT_STREQ(error_, "");
  ASSERT_TRUE(std::filesystem::remove(dir_.Linux("commit.lock")));
  EXPECT_EQ(WriteMovement("after the removal"), 10006);
  const std::string problem = "commit.lock was removed while the server had it open: this process's reads and saves "
                              "are refused until the server is opened again: close the program and start it again";
  EXPECT_EQ(QdbHostServerFileProblem(error_, sizeof error_), 10006);
  EXPECT_EQ(std::string(error_).substr(0, problem.size()), problem);
  const std::string none = dir_.Linux("none.ini"), settings = dir_.Linux("EcKulso.ini");
  EXPECT_NE(QdbHostWriteSettings(none.c_str(), settings.c_str(), error_, sizeof error_), 0);
  EXPECT_NE(std::string(error_).find("; " + problem), std::string::npos) << error_;
}

// The bytes of a file.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// SQLite's integrity check of a database file ("ok" when whole).
std::string Integrity(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  std::string text = "cannot be read";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return text;
}

// A backup of all six databases (taken with the station closed) written back over them in place
// (cp, cat >: the inodes kept), after a movement written since. Under the open station the next
// write is refused (10006), the server's file problem naming a database and what to do; with the
// station closed, beside the logs a workstation that ended without closing left, nothing is
// refused. Either way the station then opens as the backup, whole: the movement written since
// is in no database; where a connection held the database open (its log kept), the log is set
// aside beside its file and the host told so once. Rows: under the open station or not, a
// connection held open on the movements or each write on a connection of its own.
TEST_F(StationFiles, AllSixDatabasesPutBackOpenAsTheBackupAndAreRefusedUnderAnOpenStation) {
  const auto movements = [] { return RecordCounts()[{ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS}]; };
  // A connection that has read the movements: it keeps ECKRAKT.db open, so its log stays.
  const auto hold = [] {
    const int connection = QdbHostConnect();
    int count = 0;
    EXPECT_EQ(QdbGetCount(connection, ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, &count), 0);
    return connection;
  };
  struct Row {
    const char* what;
    bool underOpen, held;
  } rows[] = {
      {"under an open station, a connection held", true, true},
      {"under an open station, each write on its own connection", true, false},
      {"beside the logs of a workstation that ended", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool underOpen = row.underOpen;
    TempDir dir;
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    ASSERT_EQ(WriteMovement("kept"), 0);
    const int kept = movements();
    QdbHostCloseServer();
    std::map<std::string, std::string> backup;
    for (const std::string& name : DatabaseFiles(dir)) backup[name] = Bytes(dir.Linux(name));
    ASSERT_EQ(backup.size(), 6u);
    const auto putBack = [&] {
      for (const auto& [name, bytes] : backup) std::ofstream(dir.Linux(name), std::ios::binary | std::ios::trunc) << bytes;
    };
    if (underOpen) {
      ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
      if (row.held) hold();
      ASSERT_EQ(WriteMovement("since"), 0);
      putBack();
      EXPECT_EQ(WriteMovement("refused"), 10006);
      EXPECT_EQ(QdbHostServerFileProblem(error_, sizeof error_), 10006);
      const std::string problem = error_;
      EXPECT_EQ(problem.substr(0, 11), "ECKRAKT.db ") << problem;
      EXPECT_NE(problem.find("close every program of the station and start it again"), std::string::npos) << problem;
      QdbHostCloseServer();
    } else {
      const pid_t pid = fork();
      if (pid == 0) {
        const bool wrote = QdbHostOpenServer(dir.Linux().c_str(), nullptr, 0) == 0 && hold() > 0 &&
                           WriteMovement("since") == 0;
        _exit(wrote ? 0 : 1);  // without closing: its logs stay
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      putBack();
    }
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    const bool told = std::string(error_).find("database file ECKRAKT.db was put back after its log was written: "
                                               "ECKRAKT.db-wal, another file's log, is set aside as "
                                               "ECKRAKT.db-wal.aside-") != std::string::npos;
    EXPECT_EQ(told, row.held) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(movements(), kept);
    QdbHostCloseServer();
    ASSERT_EQ(QdbHostOpenServer(dir.Linux().c_str(), error_, sizeof error_), 0) << error_;
    EXPECT_STREQ(error_, "");
    QdbHostCloseServer();
    for (const std::string& name : DatabaseFiles(dir)) EXPECT_EQ(Integrity(dir.Linux(name)), "ok") << name;
  }
}

// A folder others of the machine can reach (every folder above it searchable by all), made for
// the test and removed with it; empty when there is none.
class ReachableFolder {
 public:
  ReachableFolder() {
    for (const std::string& base : {std::filesystem::temp_directory_path().string(), std::string("/dev/shm"),
                                    std::string("/tmp")}) {
      bool reachable = true;
      for (std::filesystem::path at = base; reachable && !at.empty(); at = at.parent_path()) {
        struct stat st {};
        reachable = stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH);
        if (at == at.root_path()) break;
      }
      std::string made = base + "/ecdll-group-XXXXXX";
      if (reachable && mkdtemp(made.data()) && chmod(made.c_str(), 0755) == 0) {
        path = made;
        return;
      }
    }
  }
  ~ReachableFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// The entries of folder with their owners, sorted: what a process made there shows.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    entries.push_back(entry.path().filename().string() + " of " + std::to_string(st.st_uid));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Runs work in a child process as user uid of group gid with umask mask: its exit status (-1 when
// it did not end by itself, 99 when the user cannot be taken).
int AsGroupMember(uid_t uid, gid_t gid, const std::function<int()>& work, mode_t mask = 002) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    umask(mask);
    _exit(work());
  }
  // A child that hangs is ended after a generous bound.
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A station folder of a group (2775) in a folder every user can reach.
class GroupFolder {
 public:
  static constexpr gid_t kGroup = 54320;
  GroupFolder() {
    if (base_.path.empty()) return;
    if (mkdir(reports_.c_str(), 0777) != 0 || chmod(reports_.c_str(), 01777) != 0) return;
    folder = base_.path + "/station";
    if (mkdir(folder.c_str(), 0775) != 0 || chown(folder.c_str(), 0, kGroup) != 0 || chmod(folder.c_str(), 02775) != 0)
      folder.clear();
  }
  // Opens the station (made when new) and writes the settings file (a host's own, made as its
  // umask says) when settings: the status, with the reason into the report of that name.
  int Open(const std::string& report, bool settings = true) const {
    char error[1024] = "";
    int created = -1;
    const std::string templateFile = HostSeedFolder() + "/EcKulso.ini", settingsFile = folder + "/EcKulso.ini";
    int status = QdbHostOpenServer(folder.c_str(), error, sizeof error);
    if (status == 0) status = QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created, error, sizeof error);
    if (status == 0 && settings)
      status = QdbHostWriteSettings(templateFile.c_str(), settingsFile.c_str(), error, sizeof error);
    Report(report, std::to_string(status) + " " + error);
    return status;
  }
  // Opens the station, writes a movement and locks a record, as a workstation works: 0, or which
  // step failed, its reason in the report. With "locks" and the databases' journals there, every
  // file of the folder must be the group's to write (3 names the others).
  int Work(const std::string& report, const std::string& movement, bool settings = true) const {
    if (Open(report, settings) != 0) return 1;
    int status = WriteMovement(movement);
    if (status == 0) status = QdbLockRecord(QdbHostConnect(), ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, 1);
    if (status != 0) {
      Report(report, "movement or lock: " + std::to_string(status));
      return 2;
    }
    bool journals = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      journals |= entry.path().string().ends_with("-shm");
    const std::string names = NotShared();
    Report(report, names + (journals ? "" : "no journals"));
    return names.empty() && journals ? 0 : 3;
  }
  // The files of the folder that are not the group's to write.
  std::string NotShared() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      struct stat st {};
      if (lstat(entry.path().c_str(), &st) != 0 || st.st_gid != kGroup || (st.st_mode & 0060) != 0060)
        names += entry.path().filename().string() + " ";
    }
    return names;
  }
  std::string Told(const std::string& report) const {
    std::ifstream in(reports_ + "/" + report);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string folder;  // empty when there is no folder every user can reach

 private:
  void Report(const std::string& report, const std::string& text) const {
    std::ofstream(reports_ + "/" + report) << text;
  }
  ReachableFolder base_;
  // Where the users' processes report (every user's to write).
  std::string reports_ = base_.path.empty() ? "" : base_.path + "/reports";
};

// Two users of one group, umask 002, share a station in a folder of the group (2775): the first
// makes it and writes its settings file, the second opens it, writes into it, locks a record and
// writes the settings file again; every file made is the group's to write.
TEST_F(StationFiles, TwoUsersOfOneGroupShareAStation) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  const GroupFolder group;
  if (group.folder.empty()) GTEST_SKIP() << "no folder every user can reach";
  const int first = AsGroupMember(54321, GroupFolder::kGroup, [&] {
    return group.Open("first") == 0 && WriteMovement("U1") == 0 ? 0 : 1;
  });
  if (first == 99) GTEST_SKIP() << "this machine lets no process take another user";
  ASSERT_EQ(first, 0) << group.Told("first");
  EXPECT_EQ(AsGroupMember(54322, GroupFolder::kGroup, [&] { return group.Work("second", "U2"); }), 0)
      << group.Told("second");
  EXPECT_EQ(group.NotShared(), "");
  EXPECT_TRUE(std::filesystem::exists(group.folder + "/locks"));
}

// The server's own files removed while nothing runs, a workstation whose umask shuts the group
// out (077, 022) makes them anew: they take the databases' mode and group, so the workstation of
// umask 002 that opens after it works.
TEST_F(StationFiles, OneWorkstationsUmaskShutsNoOtherOut) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  for (const mode_t mask : {mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
    const GroupFolder group;
    if (group.folder.empty()) GTEST_SKIP() << "no folder every user can reach";
    const int made = AsGroupMember(54321, GroupFolder::kGroup, [&] { return group.Work("made", "U1"); });
    if (made == 99) GTEST_SKIP() << "this machine lets no process take another user";
    ASSERT_EQ(made, 0) << group.Told("made");
    for (const char* file : {"commit.lock", "locks"}) ASSERT_TRUE(std::filesystem::remove(group.folder + "/" + file));
    ASSERT_EQ(AsGroupMember(54323, GroupFolder::kGroup, [&] { return group.Work("shut", "U2", false); }, mask), 0)
        << group.Told("shut");
    EXPECT_EQ(AsGroupMember(54322, GroupFolder::kGroup, [&] { return group.Work("after", "U3"); }), 0)
        << group.Told("after");
    EXPECT_EQ(group.NotShared(), "");
  }
}

// A workstation that may not write the station is refused before it makes anything in the
// folder, with the file, the system's reason and what to do; the owner (and a member who may
// write) opens and saves after it as before, also where the server's own files were removed
// first. The station made under umask 022 (no member may write it) and under 002 (one database
// the group may not write; a user of another group).
TEST_F(StationFiles, ARefusedWorkstationLeavesNothingThatShutsTheOwnerOut) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  constexpr uid_t kOwner = 54321, kMember = 54322, kStranger = 54324;
  constexpr gid_t kOtherGroup = 54329;
  const struct {
    const char* what;
    mode_t mask;           // the maker's umask
    const char* shut;      // a database the group is then denied, or none
    uid_t refused;         // who is refused
    gid_t refusedGroup;
    bool memberWrites;     // whether a member opens and saves after the refusal
  } rows[] = {
      {"umask 022, a member", 022, nullptr, kMember, GroupFolder::kGroup, false},
      {"umask 002, a member denied one database", 002, "ZOVUZED.db", kMember, GroupFolder::kGroup, false},
      {"umask 002, a user of another group", 002, nullptr, kStranger, kOtherGroup, true},
  };
  for (const auto& row : rows)
    for (const bool removed : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (removed ? ", the server's files removed" : ""));
      const GroupFolder group;
      if (group.folder.empty()) GTEST_SKIP() << "no folder every user can reach";
      const int made = AsGroupMember(kOwner, GroupFolder::kGroup, [&] {
        return group.Open("made") == 0 && WriteMovement("M1") == 0 ? 0 : 1;
      }, row.mask);
      if (made == 99) GTEST_SKIP() << "this machine lets no process take another user";
      ASSERT_EQ(made, 0) << group.Told("made");
      if (row.shut) {
        ASSERT_EQ(chmod((group.folder + "/" + row.shut).c_str(), 0644), 0);
      }
      if (removed)
        for (const char* file : {"commit.lock", "locks"}) std::filesystem::remove(group.folder + "/" + file);
      const std::vector<std::string> before = FolderEntries(group.folder);
      const int refused = AsGroupMember(row.refused, row.refusedGroup, [&] { return group.Open("refused") == 0 ? 0 : 1; });
      ASSERT_EQ(refused, 1) << group.Told("refused");
      const std::string told = group.Told("refused");
      EXPECT_EQ(told.rfind("10006 ", 0), 0u) << told;
      const std::string named = row.shut ? row.shut : row.refused == kStranger ? group.folder : ".db";
      EXPECT_NE(told.find(named), std::string::npos) << told;
      EXPECT_NE(told.find(": Permission denied; "), std::string::npos) << told;
      EXPECT_EQ(FolderEntries(group.folder), before) << told;
      EXPECT_EQ(AsGroupMember(kOwner, GroupFolder::kGroup, [&] {
        return group.Open("owner") == 0 && WriteMovement("M2") == 0 ? 0 : 1;
      }, row.mask), 0) << group.Told("owner");
      if (row.memberWrites) {
        EXPECT_EQ(AsGroupMember(kMember + 1, GroupFolder::kGroup, [&] {
          return group.Open("member", false) == 0 && WriteMovement("M3") == 0 ? 0 : 1;
        }), 0) << group.Told("member");
      }
    }
}

// The side files a refused member's opening left under builds before this one (its own, with the
// databases' mode 0644): the owner's opening removes them while they hold nothing and nobody has
// the database open, and saves; a write-ahead log that holds anything stays, and the owner is
// told which file, why and what to do.
TEST_F(StationFiles, SideFilesAnEarlierRefusalLeftShutTheOwnerOutNoMore) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  constexpr uid_t kOwner = 54321, kMember = 54322;
  for (const size_t walBytes : {size_t{0}, size_t{16}}) {
    SCOPED_TRACE("a write-ahead log of " + std::to_string(walBytes) + " bytes");
    const GroupFolder group;
    if (group.folder.empty()) GTEST_SKIP() << "no folder every user can reach";
    const int made = AsGroupMember(kOwner, GroupFolder::kGroup, [&] {
      return group.Open("made") == 0 && WriteMovement("M1") == 0 ? 0 : 1;
    }, 022);
    if (made == 99) GTEST_SKIP() << "this machine lets no process take another user";
    ASSERT_EQ(made, 0) << group.Told("made");
    QdbHostCloseServer();
    for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(group.folder + "/ZOVUZED.db" + side);
    ASSERT_EQ(AsGroupMember(kMember, GroupFolder::kGroup, [&] {
      std::ofstream(group.folder + "/ZOVUZED.db-wal") << std::string(walBytes, 'w');
      std::ofstream(group.folder + "/ZOVUZED.db-shm") << "shm";
      return 0;
    }, 022), 0);
    const int owner = AsGroupMember(kOwner, GroupFolder::kGroup, [&] {
      return group.Open("owner") == 0 && WriteMovement("M2") == 0 ? 0 : 1;
    }, 022);
    const std::string told = group.Told("owner");
    if (walBytes == 0) {
      EXPECT_EQ(owner, 0) << told;
      continue;
    }
    EXPECT_EQ(owner, 1) << told;
    EXPECT_EQ(told.rfind("10006 ZOVUZED.db-wal in " + group.folder + " cannot be written by this user: Permission denied; ", 0),
              0u) << told;
    EXPECT_EQ(std::filesystem::file_size(group.folder + "/ZOVUZED.db-wal"), walBytes);
  }
}

// A data folder the station cannot be opened in (on FAT over FUSE, which takes no second name of
// a file and moves none without replacing) is told so, with the system's reason, and the folders
// the opening made are gone again.
TEST_F(StationFiles, AFailedOpeningNamesTheReasonAndRemovesTheFoldersItMade) {
  FatMedium fat(dir_.Linux("fat.img"), dir_.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string folder = dir_.Linux("fat/stations/one");
  const int status = QdbHostOpenServer(folder.c_str(), error_, sizeof error_);
  EXPECT_EQ(status, 10006);
  const std::string told = error_;
  EXPECT_NE(told.find("is on a file system that cannot hold a station: it gives no file a second name (a hard link)"),
            std::string::npos)
      << told;
  const size_t colon = told.rfind(": ");
  ASSERT_NE(colon, std::string::npos) << told;
  const std::string reason = told.substr(colon + 2);
  bool systems = false;
  for (int err = 1; err < 134 && !systems; ++err) systems = reason == ec::SystemReason(err);
  EXPECT_TRUE(systems) << told;
  EXPECT_FALSE(std::filesystem::exists(dir_.Linux("fat/stations"))) << told;
  EXPECT_EQ(QdbHostIsOpen(), 0);
}

}  // namespace

namespace {

// The marker's text as a making writes it, and the one line of the earliest builds.
constexpr char kMarkerHead[] =
    "A station is being made in this folder; this file goes when it is whole. Below: what the making made.\n";
constexpr char kEarliestMarker[] = "A station is being made in this folder; this file goes when it is whole.\n";

// The "made" line builds before the making's id wrote for a database file as it stands.
std::string MadeLine(const std::string& folder, const std::string& file) {
  struct stat st {};
  EXPECT_EQ(stat((folder + "/" + file).c_str(), &st), 0) << file;
  return "made " + file + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
}

// A whole station with work of its own (a movement past the seeds) beside a making's marker no
// unfinished making left there: an empty one (a copy taken as the marker was made), one made
// before any database was begun, one that records the databases of a making in another folder
// (copied in with the station), the one line of the earliest builds, one without the making's
// id, the station's own making's once the station is whole, one of builds before the id whose
// "made" lines record the station's own files. The station opens with its data, the marker
// goes, and the host is told so; nothing is made anew.
TEST_F(StationFiles, AWholeStationBesideAStrayMarkerIsOpenedWithItsData) {
  const std::string made = dir_.Linux("made");
  ASSERT_EQ(QdbHostOpenServer(made.c_str(), nullptr, 0), 0);
  ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  ASSERT_EQ(WriteMovement("after the seeds"), 0);
  const std::map<std::pair<int, int>, int> withData = RecordCounts();
  QdbHostCloseServer();
  // A making elsewhere that began its databases: its marker.
  const std::string elsewhere = dir_.Linux("elsewhere");
  std::filesystem::create_directories(elsewhere);
  {
    station::StationFolder held(elsewhere);
    ASSERT_EQ(held.Status(), 0) << held.Why();
    ASSERT_EQ(held.BeginMaking(nullptr), 0);
    ASSERT_EQ(held.BeginDatabases(nullptr), 0);
  }
  const struct {
    const char* what;
    std::function<void(const std::string& folder)> place;
  } rows[] = {
      {"an empty marker", [](const std::string& folder) { std::ofstream(folder + "/" + station::kMakingMarker); }},
      {"a marker of a making that began no database",
       [](const std::string& folder) {
         station::StationFolder held(folder);
         ASSERT_EQ(held.BeginMaking(nullptr), 0);
       }},
      {"the marker of a making in another folder",
       [&](const std::string& folder) {
         std::filesystem::copy_file(elsewhere + "/" + station::kMakingMarker, folder + "/" + station::kMakingMarker);
       }},
      {"the marker of the earliest builds",
       [](const std::string& folder) { std::ofstream(folder + "/" + station::kMakingMarker) << kEarliestMarker; }},
      {"a marker of databases begun without the making's id",
       [](const std::string& folder) {
         std::ofstream(folder + "/" + station::kMakingMarker) << kMarkerHead << "databases\n";
       }},
      {"the marker of the station's own making",
       [](const std::string& folder) {
         const std::string making = qordb::MakingOf(folder + "/" + station::DatabaseFiles()[0]);
         ASSERT_EQ(making.size(), 32u);
         std::ofstream(folder + "/" + station::kMakingMarker) << kMarkerHead << "making " << making << "\ndatabases\n";
       }},
      {"a marker of builds before the id recording the station's files",
       [](const std::string& folder) {
         std::string text = std::string(kMarkerHead) + "databases\n";
         for (const std::string& file : station::DatabaseFiles()) text += MadeLine(folder, file);
         std::ofstream(folder + "/" + station::kMakingMarker) << text;
       }},
  };
  int at = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = dir_.Linux("row" + std::to_string(++at));
    std::filesystem::copy(made, folder);
    row.place(folder);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + station::kMakingMarker));
    char told[1024] = "x";
    ASSERT_EQ(QdbHostOpenServer(folder.c_str(), told, sizeof told), 0) << told;
    EXPECT_NE(std::string(told).find(std::string("held ") + station::kMakingMarker +
                                     " beside files that no unfinished making left ("),
              std::string::npos)
        << told;
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + station::kMakingMarker));
    ASSERT_EQ(QdbHostOpenStation(SeedFolder().c_str(), HostSeedFolder().c_str(), &created_, told, sizeof told), 0) << told;
    EXPECT_EQ(created_, 0);
    EXPECT_STREQ(told, "");
    EXPECT_EQ(RecordCounts(), withData);
    QdbHostCloseServer();
  }
}

}  // namespace

namespace {

// A whole station of a build before the whole mark, with work of its own: beside the one-line
// marker of the earliest builds it opens with its data, the marker told and removed, and its
// databases are marked whole as it opens; so the marker of its own making that builds before the
// id left ("made" lines recording its very files) removes nothing either.
TEST_F(StationFiles, AStationOfABuildBeforeTheMarkOpensWithItsDataAndIsMarkedWhole) {
  ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), nullptr, 0), 0);
  ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
  ASSERT_EQ(WriteMovement("after the seeds"), 0);
  const std::map<std::pair<int, int>, int> withData = RecordCounts();
  QdbHostCloseServer();
  for (const std::string& file : station::DatabaseFiles()) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.Linux(file).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(MarkedWhole(dir_.Linux()), 0u);
  std::string made = std::string(kMarkerHead) + "databases\n";
  for (const std::string& file : station::DatabaseFiles()) made += MadeLine(dir_.Linux(), file);
  for (const std::string& marker : {std::string(kEarliestMarker), made}) {
    SCOPED_TRACE(marker);
    std::ofstream(dir_.Linux(station::kMakingMarker)) << marker;
    ASSERT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 0) << error_;
    EXPECT_NE(std::string(error_).find("beside files that no unfinished making left"), std::string::npos) << error_;
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, 0);
    EXPECT_EQ(RecordCounts(), withData);
    EXPECT_FALSE(dir_.Exists(station::kMakingMarker));
    QdbHostCloseServer();
    EXPECT_EQ(MarkedWhole(dir_.Linux()), station::DatabaseFiles().size());
  }
}

// A making left as only a making leaves it, untold: a marker of builds before the id whose
// "made" line records a half database, and an empty marker alone (a making stopped as it made its
// marker). The making is undone and the station made whole.
TEST_F(StationFiles, AMakingLeftAsAMakingLeavesItIsUndoneUntold) {
  const WholeStation& whole = Whole();
  for (const bool half : {true, false}) {
    SCOPED_TRACE(half ? "made" : "alone");
    const std::string folder = dir_.Linux(half ? "made" : "alone");
    std::filesystem::create_directories(folder);
    std::string marker;
    if (half) {
      std::ofstream(folder + "/" + station::DatabaseFiles()[0]) << "half";
      marker = std::string(kMarkerHead) + "databases\n" + MadeLine(folder, station::DatabaseFiles()[0]);
    }
    std::ofstream(folder + "/" + station::kMakingMarker) << marker;
    ASSERT_EQ(QdbHostOpenServer(folder.c_str(), error_, sizeof error_), 0) << error_;
    EXPECT_STREQ(error_, "");
    ASSERT_EQ(Open(SeedFolder(), HostSeedFolder()), 0) << error_;
    EXPECT_EQ(created_, 1);
    EXPECT_EQ(RecordCounts(), whole.counts);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + station::kMakingMarker));
    QdbHostCloseServer();
  }
}

// A half station of the earliest builds (their one-line marker beside a database file begun):
// the marker proves nothing its making's, so nothing is removed; the marker goes and the folder
// is refused as part of a station, naming the marker's removal, the file kept as it is.
TEST_F(StationFiles, AHalfStationOfTheEarliestBuildsIsKeptAndRefused) {
  const std::string first = station::DatabaseFiles()[0];
  std::ofstream(dir_.Linux(station::kMakingMarker)) << kEarliestMarker;
  dir_.Write(first, "half");
  EXPECT_EQ(QdbHostOpenServer(dir_.Linux().c_str(), error_, sizeof error_), 10070);
  const std::string told = error_;
  EXPECT_NE(told.find("missing: " + station::DatabaseFiles()[1]), std::string::npos) << told;
  EXPECT_NE(told.find(std::string("held ") + station::kMakingMarker + " beside files that no unfinished making left"),
            std::string::npos)
      << told;
  EXPECT_FALSE(dir_.Exists(station::kMakingMarker));
  EXPECT_EQ(dir_.Read(first), "half");
  EXPECT_EQ(dir_.FileNames(), std::vector<std::string>{first});
}

}  // namespace
