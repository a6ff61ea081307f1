// A station's files through the server's C interface (station/QorDbHostC.h), which makes them
// with station/StationFiles.h.
#include "station/StationFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/AllSchemas.h"
#include "schema/SeedLoader.h"
#include "station/QorDbHostC.h"
#include "testsupport/CancelledThread.h"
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

}  // namespace
