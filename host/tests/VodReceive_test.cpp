// The VOD receive (window code 5) on the demo station: the authority's installation reply
// brought in from the disk, interrupted at each write in turn.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "edi/EdiFolders.h"
#include "foundation/IniHandler.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "platform/win/WinTime.h"
#include "schema/ecknaplo.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/SweepRanges.h"

namespace {

class VodReceive : public hosttest::HostTest {
 protected:
  // The module started once here: its libraries are loaded for the host processes forked.
  // The disk's files have stood still: the module's clock runs past the settle time (the host
  // processes forked inherit it), as the receive window would otherwise wait for a restored copy.
  void SetUp() override {
    HostTest::SetUp();
    WinSetClockOffset(vodfolders::kSettleSeconds + 1);
    ASSERT_EQ(Init(), 0) << Module().ErrText();
  }
  void TearDown() override {
    WinSetClockOffset(0);
    HostTest::TearDown();
  }
  // How many times the station holds the installation reply as received.
  int RepliesCommitted() {
    int replies = 0;
    for (const auto& m : AllRows<ecknaplo::MessageStore>(ecknaplo::kDbNumber, ecknaplo::REC_MessageStore))
      if (m.MS_Direction == 'I' && m.MS_MsgType == 'T') ++replies;
    return replies;
  }
  bool ReplyCommitted() { return RepliesCommitted() != 0; }
  // The person receives from the disk (window code 5).
  void ReceiveFromDisk() {
    driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy"))); });
    Module().CallWin(5, nullptr, 0);
  }
  // The installer code of the station's "Vod.ini"; "-" without the file.
  static std::string VodIniCode(const std::filesystem::path& station) {
    const std::filesystem::path file = station / "Vod.ini";
    if (!std::filesystem::exists(file)) return "-";
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create(file.string(), IniHandlerEx::DefaultOptions(), nullptr));
    return vod->Read("common", "TelepitoKod", "");
  }

  // The station of the interruption tests, with the reply alone on its disk, kept aside; the
  // module's copy for the host processes.
  void KeepStation() {
    module_.reset();
    station_.reset();
    std::filesystem::remove(live / "floppy" / "2_naplokiadas.dat");
    moduleFile = hosttest::KeepStation(live, kept, dir_.Linux("fresh"), host::DefaultModuleFile());
  }
  // The kept station again (its disk's files stood still by the module's clock).
  void Restore() {
    namespace fs = std::filesystem;
    fs::remove_all(live);
    fs::copy(kept, live, fs::copy_options::recursive);
  }

  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  const std::filesystem::path kept = dir_.Linux("kept"), live = dir_.Linux("station");
  std::string moduleFile;
};

// Interrupted at any write from the reply's commit on (its Vod.ini, the move, the report), a
// host started anew finds Vod.ini with the reply's installer code, and the resend window,
// which reads it, opens. An entry for each range of the writes, which tells whether the range
// crashes before the reply's commit, and whether after it.
struct ReplyCrashes {
  ectest::SweepRange points;
  bool before, after;
};
void PrintTo(const ReplyCrashes& c, std::ostream* os) { ectest::PrintTo(c.points, os); }
class VodReceiveCrash : public VodReceive, public ::testing::WithParamInterface<ReplyCrashes> {};

TEST_P(VodReceiveCrash, ACrashAfterTheReplysCommitLeavesVodIniToTheNextStart) {
  namespace fs = std::filesystem;
  KeepStation();
  int before = 0, after = 0;
  const int end = ectest::SweepPoints(GetParam().points, [&](int n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    Restore();
    const bool completed = !hosttest::CrashedAt(n, [&](int at) {
      StartAnew(live.string(), moduleFile);
      driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy"))); });
      hosttest::CrashBeforeWrite(at);
      if (Module().CallWin(5, nullptr, 0) != 0) _exit(3);
    });
    if (HasFailure()) return completed;
    station_ = std::make_unique<host::Station>(live.string());
    const bool committed = ReplyCommitted();
    station_.reset();
    if (!committed) {
      ++before;
      return completed;
    }
    after += !completed;
    EXPECT_EQ(hosttest::InChild([&] {
                StartAnew(live.string(), moduleFile);
                driver.Modal("TfrmEcMain", [](TCustomForm& form) { TUser::Click(Named<TControl>(form, "ToolButton1")); });
                if (Module().CallWin(12, nullptr, 0) != 0) _exit(4);
              }),
              0);
    EXPECT_EQ(VodIniCode(live), "TK-0123");
    EXPECT_FALSE(fs::exists(live / "Vod.tmp"));
    return completed;
  });
  // The reply's commit, crashed on where the range says.
  if (GetParam().before) {
    EXPECT_GT(before, 0);
  }
  if (GetParam().after) {
    EXPECT_GT(after, 0);
  }
  std::printf("VOD receive: crash points %d to %d, %d before the reply's commit, %d after\n", GetParam().points.first,
              end ? end - 1 : GetParam().points.end - 1, before, after);
}

// The reply is committed after write 23 (the disk's file is deleted first, its move aside
// recorded before it).
std::vector<ReplyCrashes> ReplyCrashRanges() {
  const std::vector<ectest::SweepRange> ranges = ectest::SweepRanges({1, 9, 17, 24, 27, 30, 35});
  return {{ranges[0], true, false},  {ranges[1], true, false}, {ranges[2], true, false},
          {ranges[3], false, true}, {ranges[4], false, true}, {ranges[5], false, true}};
}
INSTANTIATE_TEST_SUITE_P(Writes, VodReceiveCrash, ::testing::ValuesIn(ReplyCrashRanges()),
                         [](const ::testing::TestParamInfo<ReplyCrashes>& info) {
                           return ectest::SweepRangeName(
                               ::testing::TestParamInfo<ectest::SweepRange>(info.param.points, info.index));
                         });

// Three workstations receive from the disk at the same moment (each held at a barrier as its
// medium is chosen), round after round: the reply is applied once, "Vod.ini" holds its
// installer code, it stands once among the processed messages and nowhere else, and every
// receive ends.
TEST_F(VodReceive, ThreeWorkstationsReceivingAtOnceApplyTheReplyOnce) {
  namespace fs = std::filesystem;
  KeepStation();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Restore();
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    std::array<pid_t, 3> workstations{};
    for (pid_t& workstation : workstations) {
      workstation = fork();
      if (workstation == 0) {
        StartAnew(live.string(), moduleFile);
        driver.Modal("TfrmAskEdi", [&](TCustomForm& form) {
          char c = 0;
          if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
          TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy")));
        });
        const int answer = Module().CallWin(5, nullptr, 0);
        for (const TDriverRecord& box : driver.Boxes()) std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        _exit(answer == 0 ? 0 : 4);
      }
    }
    char c = 0;
    for (size_t i = 0; i < workstations.size(); ++i) EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(write(go[1], "ggg", 3), 3);
    for (const pid_t workstation : workstations) {
      int status = -1;
      EXPECT_EQ(waitpid(workstation, &status, 0), workstation);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    station_ = std::make_unique<host::Station>(live.string());
    EXPECT_EQ(RepliesCommitted(), 1);
    station_.reset();
    EXPECT_EQ(VodIniCode(live), "TK-0123");
    std::vector<std::string> processed;
    for (const auto& e : fs::directory_iterator(live / "vod" / "in" / "Feldolgozott")) processed.push_back(e.path().filename());
    EXPECT_EQ(processed, std::vector<std::string>{"1_telepites.dat"});
    EXPECT_FALSE(fs::exists(live / "vod" / "in" / "Hibas" / "1_telepites.dat"));
    EXPECT_FALSE(fs::exists(live / "vod" / "in" / "1_telepites.dat"));
    EXPECT_FALSE(fs::exists(live / "floppy" / "1_telepites.dat"));
    if (HasFailure()) return;
  }
}

// Another workstation keeps its receive turn longer than a receive waits: the clerk is told so,
// nothing is taken from the disk or applied; once the turn is over, the receive applies the
// reply.
TEST_F(VodReceive, AReceiveWhileAnotherWorkstationKeepsItsTurnIsToldAndTakesNothing) {
  namespace fs = std::filesystem;
  const int other = qordb::Connect();
  ASSERT_EQ(QdbLockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0), 0);
  ReceiveFromDisk();
  std::vector<std::string> boxes;
  for (const TDriverRecord& box : driver.Boxes()) boxes.push_back(box.caption + ": " + box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Vod fogadás: Egy másik munkaállomás éppen üzeneteket fogad. Kérem, próbálja újra, ha végzett."});
  EXPECT_EQ(RepliesCommitted(), 0);
  EXPECT_TRUE(fs::exists(live / "floppy" / "1_telepites.dat"));
  EXPECT_EQ(VodIniCode(live), "-");
  driver.ClearRecords();
  ASSERT_EQ(QdbUnlockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0), 0);
  qordb::Disconnect(other);
  ReceiveFromDisk();
  EXPECT_EQ(RepliesCommitted(), 1);
  EXPECT_EQ(VodIniCode(live), "TK-0123");
  EXPECT_FALSE(fs::exists(live / "floppy" / "1_telepites.dat"));
}

// The clerk leaves the processing report open: meanwhile another workstation takes the receive
// turn at once (its receive is not refused for it), and the reply is applied once.
TEST_F(VodReceive, AReportLeftOpenKeepsNoOtherWorkstationsReceiveWaiting) {
  int elsewhere = -1;
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnFloppy"))); });
  driver.Modal("TfrmQorPreview", [&](TCustomForm& form) {
    elsewhere = InAnotherWorkstation([](int own) {
      return QdbLockRecord(own, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore, 0) == 0 ? 0 : 9;
    });
    TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
  });
  EXPECT_EQ(Module().CallWin(5, nullptr, 0), 0);
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(RepliesCommitted(), 1);
}

}  // namespace

namespace {

// The receive of the installation reply failing at each write in turn: each file write of the
// platform layer as on a full disk, and each kind of write and commit step of the database
// server (its fault hook). A failure of ours never sets the reply aside: the next receive on a
// healthy disk applies it once, "Vod.ini" holds its installer code and "Hibas" stays empty.
class VodReceiveFailing : public VodReceive {
 protected:
  // The failure set up by fail, the receive, then the receive on a healthy disk, checked as
  // said above; whether the receive ran to its end without the disk failure set up.
  bool ReceiveFailingThenAgain(const std::string& what, const std::function<void()>& fail) {
    namespace fs = std::filesystem;
    SCOPED_TRACE(what);
    Restore();
    const int status = hosttest::InChild([&] {
      StartAnew(live.string(), moduleFile);
      fail();
      ReceiveFromDisk();
      const bool failed = hosttest::DiskFailed();
      WinSetFaultHook(nullptr);
      qordb::ClearFaults();
      ReceiveFromDisk();
      if (!failed && what.rfind("disk", 0) == 0) _exit(hosttest::kNoFailure);
    });
    EXPECT_TRUE(status == 0 || status == hosttest::kNoFailure) << status;
    station_ = std::make_unique<host::Station>(live.string());
    EXPECT_EQ(RepliesCommitted(), 1);
    station_.reset();
    EXPECT_EQ(VodIniCode(live), "TK-0123");
    EXPECT_FALSE(fs::exists(live / "vod" / "in" / "Hibas" / "1_telepites.dat"));
    EXPECT_TRUE(fs::exists(live / "vod" / "in" / "Feldolgozott" / "1_telepites.dat"));
    EXPECT_FALSE(fs::exists(live / "vod" / "in" / "1_telepites.dat"));
    return status == hosttest::kNoFailure;
  }
};

// The file writes, an entry for each range of them: each range holds writes that fail.
class VodReceiveDiskFailing : public VodReceiveFailing, public ::testing::WithParamInterface<ectest::SweepRange> {};

TEST_P(VodReceiveDiskFailing, AReceiveFailingAtEachWriteLeavesTheReplyToTheNextReceive) {
  KeepStation();
  int failures = 0;
  const int end = ectest::SweepPoints(GetParam(), [&](int n) {
    const bool ranToItsEnd =
        ReceiveFailingThenAgain("disk failing at write " + std::to_string(n), [n] { hosttest::DiskFailsAtWrite(n); });
    failures += !ranToItsEnd;
    return ranToItsEnd;
  });
  EXPECT_GT(failures, 0);
  std::printf("VOD receive: file writes %d to %d failed in turn\n", GetParam().first, end ? end - 1 : GetParam().end - 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, VodReceiveDiskFailing, ::testing::ValuesIn(ectest::SweepRanges({1, 6, 11, 16, 24, 31})),
                         ectest::SweepRangeName);

// The server's writes and commit steps.
TEST_F(VodReceiveFailing, AReceiveFailingAtEachServerWriteLeavesTheReplyToTheNextReceive) {
  KeepStation();
  const std::pair<const char*, int> server[] = {{"NewRec", 1},         {"ModRec", 1},    {"WriteData", 1},
                                                {"EndTransaction", 2}, {"Commit.21", 1}, {"Commit.22", 1},
                                                {"JournalWrite", 1}};
  for (const auto& [entry, count] : server) {
    // The first end of a transaction is the library's probe for the caller's one.
    ReceiveFailingThenAgain(std::string("server: ") + entry, [entry, count] { qordb::SetFault(entry, 10006, count); });
    if (HasFailure()) return;
  }
  std::printf("VOD receive: %zu server writes failed in turn\n", std::size(server));
}

// Window 5 with names on the disk and in the inbox that lead out of the station, a link to a file
// outside and a folder named as a message, beside the authority's messages: nothing outside the
// station is read, moved or written, each is told by its name, and the messages are applied.
TEST_F(VodReceive, ANameFromTheDiskOrTheInboxNeverReachesOutsideTheStation) {
  namespace fs = std::filesystem;
  const fs::path station = dir_.Linux("station"), outside = dir_.Linux("outside");
  const std::string issue = "VOD|QORNAK|9|20260105120000\r\nNAPLO|B|B1401231000526\r\nLAP|B2600501\r\n";
  fs::create_directories(outside);
  for (const char* name : {"x.dat", "y.dat", "z.dat"}) std::ofstream(outside / name, std::ios::binary) << issue;
  const std::string fromDisk = "..\\..\\outside\\x.dat", fromInbox = "..\\..\\..\\outside\\y.dat";
  std::ofstream(station / "floppy" / fromDisk, std::ios::binary) << issue;
  std::ofstream(station / "vod" / "in" / fromInbox, std::ios::binary) << issue;
  ASSERT_EQ(symlink((outside / "z.dat").c_str(), (station / "floppy" / "link.dat").c_str()), 0);
  fs::create_directories(station / "floppy" / "mappa.dat");
  ReceiveFromDisk();
  std::vector<std::string> boxes;
  for (const TDriverRecord& r : driver.Boxes()) boxes.push_back(r.caption + ": " + r.text);
  const std::string path = ": a neve elérési utat vagy nem megengedett jelet tartalmaz";
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "Vod lemezbetöltés: Az alábbi fájlok nem olvashatók be, a hordozón maradnak:\r\n" + fromDisk + path +
                           "\r\nlink.dat: nem közönséges fájl, hanem hivatkozás\r\nmappa.dat: nem közönséges fájl",
                       "Vod fogadás: " + fromInbox + ": a fájl nem olvasható be, mert" + path.substr(1) +
                           "; a beérkező könyvtárban marad."}));
  for (const fs::path& entry : {station / "floppy" / fromDisk, station / "floppy" / "link.dat", station / "floppy" / "mappa.dat",
                                station / "vod" / "in" / fromInbox})
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << entry;
  for (const char* name : {"1_telepites.dat", "2_naplokiadas.dat"})
    EXPECT_TRUE(fs::exists(station / "vod" / "in" / "Feldolgozott" / name)) << name;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(outside)) {
    std::ifstream in(entry.path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), issue) << entry.path();
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"x.dat", "y.dat", "z.dat"}));
  for (const auto& log : AllRows<ecknaplo::Naplo>(ecknaplo::kDbNumber, ecknaplo::REC_Naplo))
    EXPECT_STRNE(log.NAP_SZAM, "B1401231000526");
}

// Window 5 with a link or a pipe where "Vod.ini" stands: the receive never waits on it, applies
// the authority's reply, tells that the installer code could not be written naming the file,
// and leaves the entry and what a link points at as they were.
TEST_F(VodReceive, WhatStandsAtVodIniIsToldAndNeverWaitedOnOrWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path station = dir_.Linux("station"), outside = dir_.Linux("outside");
  fs::create_directories(outside);
  std::ofstream(outside / "csali.ini", std::ios::binary) << "csali";
  const std::string ini = (station / "Vod.ini").string();
  for (const standing::Kind kind : {standing::Kind::Pipe, standing::Kind::Link}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fs::remove(ini);
    ASSERT_TRUE(standing::Place(kind, ini, (outside / "csali.ini").string()));
    EXPECT_TRUE(standing::EndsInTime([&] { ReceiveFromDisk(); }, {ini}));
    bool told = false;
    for (const TDriverRecord& r : driver.Boxes()) told = told || r.text.find("Vod.ini nem fájl") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(standing::StillStands(kind, ini));
  }
  EXPECT_EQ(RepliesCommitted(), 1);
  std::ifstream in(outside / "csali.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "csali");
  EXPECT_FALSE(fs::exists(standing::Nowhere((outside / "csali.ini").string())));
}

// Children forked while another thread of the host receives the authority's messages from the
// disk, again and again: each ends in time, told "Hibás kapcsolat!" by its parent's module, and
// starts the module anew on a server it opened itself (EcInit 0), or is told why it may not. A
// child's open of the settings file was refused by its parent's handles it had closed.
TEST_F(VodReceive, AChildForkedWhileTheParentReceivesStartsAnewOrIsToldWhy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe while another thread allocates";
#endif
  namespace fs = std::filesystem;
  const fs::path disk = live / "floppy", seed = dir_.Linux("seed");
  fs::create_directories(seed);
  for (const auto& entry : fs::directory_iterator(disk)) fs::copy(entry.path(), seed / entry.path().filename());
  host::EcModule& m = Module();
  const std::string folder = station_->Folder();
  std::atomic<bool> stop{false};
  std::atomic<int> receives{0};
  hosttest::BetweenRounds between;
  std::thread receiver([&] {
    while (!stop) {
      between.Pass();
      for (const auto& entry : fs::directory_iterator(seed))
        fs::copy(entry.path(), disk / entry.path().filename(), fs::copy_options::overwrite_existing);
      ReceiveFromDisk();
      ++receives;
    }
    between.Ended();
  });
  const std::string idle = hosttest::ForkedChildrenStartAnewOrAreToldWhy(m, folder, 30, 4000000, between);
  stop = true;
  receiver.join();
  EXPECT_GT(receives.load(), 0);
  EXPECT_EQ(idle, hosttest::kChildsAnswers);
  EXPECT_EQ(hosttest::Read(m), "0");
}

}  // namespace
