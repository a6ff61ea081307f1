#include "core/EcLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SYSDB.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempDir.h"

namespace ec_log_test {

// The frames of a database's log as its file stands (a frame is a page of 4096 bytes and its
// 24-byte header, after the log's 32-byte header).
constexpr int64_t kFrameBytes = 4096 + 24;
int64_t LogFrames(const std::string& database) {
  std::error_code error;
  const auto size = std::filesystem::file_size(database + "-wal", error);
  return error || size < 32 ? 0 : static_cast<int64_t>(size - 32) / kFrameBytes;
}

// A fold that fails on a full disk is noted by the server with the reason and the log's size, and
// the module writes the note into its log ("EcDll.log" in the current folder, the station's).
// On a small disk of the test's own: a read of an older state (not the server's) keeps the log
// growing until it is a few frames short of its fold size; the read ends, the disk is filled, and
// the save that takes the log past its fold size commits (its frames fit) while the fold, which
// copies the log into the file, finds no room.
TEST(EcLog, AFoldThatFailsOnAFullDiskIsWrittenIntoTheModulesLogWithTheReasonAndTheLogsSize) {
  TempDir dir;
  const std::string disk = dir.Linux("disk");
  const std::string report = ectest::InForkedChild([&]() -> std::string {
    if (!ectest::MountSmallDisk(disk, "size=40m")) return "skip";
    if (chdir(disk.c_str()) != 0) return "the disk cannot be entered";
    ec::WriteLog("the station's log as it stands");
    std::string why;
    if (qordb::OpenServer(disk + "/db", &why) != 0 || qordb::CreateDatabase(SYSDB::kSchemaText, &why) != 0)
      return "the station cannot be made: " + why;
    const int h = qordb::Connect();
    const std::string sysdb = disk + "/db/SYSDB.db";
    auto save = [h](size_t bytes) {
      std::vector<char> data(bytes, 'x');
      void* p = data.data();
      int number = 0;
      return QdbWriteData(h, static_cast<int>(bytes), &p, &number, SYSDB::kDbNumber, 1);
    };
    sqlite3* reader = nullptr;
    if (sqlite3_open(sysdb.c_str(), &reader) != SQLITE_OK ||
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr) != SQLITE_OK)
      return "no reader";
    const int64_t due = qordb::kLogFoldBytes / kFrameBytes;
    // Near the fold size in saves of a megabyte, then of a page (a few frames each): the last
    // save of a few pages then passes it, its frames within the log's first index region (whose
    // room was taken as the log began).
    while (LogFrames(sysdb) < due - 300)
      if (int st = save(1 << 20)) return "a save answered " + std::to_string(st);
    while (LogFrames(sysdb) < due - 3)
      if (int st = save(2000)) return "a save answered " + std::to_string(st);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    ectest::LeaveFree(disk, 1 << 20);
    if (int st = save(16000)) return "the save past the fold size answered " + std::to_string(st);
    if (LogFrames(sysdb) < due) return "the log did not pass its fold size";
    ec::LogServerNotes();
    std::ifstream log(disk + "/EcDll.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    qordb::CloseServer();
    return text.str();
  });
  if (report == "skip") GTEST_SKIP() << "no file system of our own can be mounted here";
  ASSERT_NE(report.find("the station's log as it stands\r\n"), std::string::npos) << report;
  const std::string note = "Adatbázis-kiszolgáló: SYSDB.db: log not folded back at ";
  const size_t at = report.find(note);
  ASSERT_NE(at, std::string::npos) << report;
  double megabytes = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + at + note.size(), "%lf MB", &megabytes), 1) << report;
  EXPECT_GE(megabytes, static_cast<double>(qordb::kLogFoldBytes >> 20));
  EXPECT_LT(megabytes, static_cast<double>(qordb::kLogFoldBytes >> 20) + 0.1);
  EXPECT_NE(report.find("(the fold failed: No space left on device)", at), std::string::npos) << report;
}

}  // namespace ec_log_test
