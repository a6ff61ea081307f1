#include "host/Station.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"
#include "testsupport/TempDir.h"

namespace {

TEST(Station, FirstUseCreatesTheDatabasesAndACodedSettingsFile) {
  TempDir dir;
  const std::string ini = dir.Linux("station/EcKulso.ini");
  {
    host::Station station(dir.Linux("station"));
    EXPECT_TRUE(station.Created());
    EXPECT_TRUE(qordb::HasDatabase("SYSDB"));
    EXPECT_TRUE(qordb::HasDatabase("zovuzed"));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(station.Folder()));
    EXPECT_EQ(std::string::npos, dir.Read("station/EcKulso.ini").find("XML"));  // coded on disk
    std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(ini, IniHandlerEx::DefaultOptions(), nullptr));
    EXPECT_EQ("0", store->Read("XML", "PROXY_PORT", ""));
    store->Write("XML", "URL", "http://127.0.0.1:8080/");
  }
  host::Station again(dir.Linux("station"));
  EXPECT_FALSE(again.Created());
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(ini, IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ("http://127.0.0.1:8080/", store->Read("XML", "URL", ""));
}

TEST(Station, AFolderThatCannotBeUsedIsRefused) {
  TempDir dir;
  dir.Write("file", "not a folder");
  EXPECT_THROW(host::Station(dir.Linux("file")), std::runtime_error);
  EXPECT_FALSE(qordb::IsOpen());
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().lexically_relative(folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A folder that holds some of a station's files but not all six databases is live data with a
// part lost: the station is refused, naming what is missing, and nothing there changes.
TEST(Station, AFolderMissingSomeDatabasesIsRefusedAndLeftAsItIs) {
  struct Case {
    std::vector<std::string> removed;  // from a used station
    std::string missingNamed;
  } cases[] = {
      {{"SYSDB.db"}, "SYSDB.db"},
      {{"ECKMUSZER.db", "ECKRAKT.db"}, "ECKMUSZER.db ECKRAKT.db"},
      {{"SYSDB.db", "ECK_Qo6.db", "ZOVUZED.db", "ECKNAPLO.db", "ECKMUSZER.db", "ECKRAKT.db"},
       "SYSDB.db ECKMUSZER.db ECKRAKT.db ECK_Qo6.db ECKNAPLO.db ZOVUZED.db"},  // the settings file alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missingNamed);
    TempDir dir;
    { host::Station station(dir.Linux("station")); }
    for (const std::string& name : c.removed) ASSERT_TRUE(std::filesystem::remove(dir.Linux("station/" + name)));
    const auto before = Snapshot(dir.Linux("station"));
    try {
      host::Station again(dir.Linux("station"));
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("(missing: " + c.missingNamed + ")")) << e.what();
    }
    EXPECT_FALSE(qordb::IsOpen());
    EXPECT_EQ(before, Snapshot(dir.Linux("station")));
  }
}

// A station whose folder cannot take a database's journal is told as a write failure, not as
// a damaged database.
TEST(Station, AFolderThatCannotBeWrittenIsAWriteFailure) {
  TempDir dir;
  { host::Station station(dir.Linux("station")); }
  ASSERT_TRUE(std::filesystem::create_directory(dir.Linux("station/ECKRAKT.db-wal")));
  try {
    host::Station again(dir.Linux("station"));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(": status 10006 (" + std::string("Fájl írási hiba!") + ")"))
        << e.what();
  }
}

// Through the host program: the refusal is its message and a non-zero exit, and every file of
// the folder is byte-identical afterwards.
TEST(Station, TheHostProgramRefusesAStationMissingItsSystemDatabase) {
  TempDir dir;
  { host::Station station(dir.Linux("station")); }
  ASSERT_TRUE(std::filesystem::remove(dir.Linux("station/SYSDB.db")));
  dir.Write("scenario.txt", "init\n");
  const auto before = Snapshot(dir.Linux("station"));
  const std::string command = std::string(ECDLL_HOST_FILE) + " " + dir.Linux("station") + " " +
                              dir.Linux("scenario.txt") + " >" + dir.Linux("out.txt") + " 2>" + dir.Linux("err.txt");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(0, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, dir.Read("err.txt").find("(missing: SYSDB.db)")) << dir.Read("err.txt");
  EXPECT_EQ(before, Snapshot(dir.Linux("station")));
}

}  // namespace
