// The longest station folder the server serves: SQLite opens a database only up to a length of
// its path, so the server takes folders up to ec::kLongestStationFolder and refuses a longer one
// at its open, naming the limit and the folder, with nothing made there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "base/StationFolderLimit.h"
#include "platform/qordb/QorDbHost.h"
#include "testsupport/LongPath.h"
#include "testsupport/TempDir.h"

namespace {

std::string RealBase(const TempDir& dir) { return std::filesystem::canonical(dir.Linux()).string(); }

// The server's limit rests on SQLite's: a database at the longest path takes a commit in the
// server's journal mode, one a byte longer is not opened.
TEST(StationFolderLength, SqliteCarriesADatabasePathOfTheLongestLengthAndNoLonger) {
  const TempDir dir;
  const struct {
    size_t length;
    bool opens;
  } cases[] = {{ec::kLongestDatabasePath, true}, {ec::kLongestDatabasePath + 1, false}};
  for (const auto& c : cases) {
    const std::string file = ectest::PathOfLength(RealBase(dir), c.length, c.opens ? 'a' : 'b');
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(file.size(), c.length);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr,
                        nullptr);
    sqlite3_close_v2(db);
    EXPECT_EQ(rc == SQLITE_OK, c.opens) << c.length << ": " << sqlite3_errstr(rc);
  }
}

TEST(StationFolderLength, TheLongestFolderOpensAndOneByteLongerIsRefusedNamingTheLimit) {
  const TempDir dir;
  const std::string longest = ectest::PathOfLength(RealBase(dir), ec::kLongestStationFolder, 'a');
  const std::string longer = ectest::PathOfLength(RealBase(dir), ec::kLongestStationFolder + 1, 'b');
  ASSERT_EQ(longer.size(), ec::kLongestStationFolder + 1);

  std::string error;
  EXPECT_EQ(qordb::OpenServer(longer, &error), 10006);
  EXPECT_NE(error.find("at most " + std::to_string(ec::kLongestStationFolder) + " bytes"), std::string::npos) << error;
  EXPECT_NE(error.find(longer), std::string::npos) << error;
  EXPECT_FALSE(qordb::IsOpen());
  // The folders the open made for it go again.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(longer).parent_path()));

  std::filesystem::create_directories(longer);
  EXPECT_EQ(qordb::OpenServer(longer, &error), 10006);
  EXPECT_TRUE(std::filesystem::is_empty(longer)) << "nothing is written into a folder refused";

  EXPECT_EQ(qordb::OpenServer(longest, &error), 0) << error;
  EXPECT_TRUE(qordb::IsOpen());
  qordb::CloseServer();
}

}  // namespace
