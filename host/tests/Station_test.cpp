#include "host/Station.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/ECKRAKT.h"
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

// A station made before the movements had their date key: the key is built when it opens,
// from the rows it holds, and reads find them.
TEST(Station, DatabasesMadeBeforeAKeyGetItWhenTheStationOpens) {
  TempDir dir;
  const std::string folder = dir.Linux("station");
  auto movement = [](const char* id, int32_t day) {
    ECKRAKT::MOZGAS m{};
    std::snprintf(m.MOZ_ID, sizeof m.MOZ_ID, "%s", id);
    m.MOZ_KELT = day;
    return m;
  };
  auto inPeriod = [](int h, int32_t from, int32_t to, std::string* ids) {
    ECKRAKT::MOZGAS low{}, high{};
    low.MOZ_KELT = from;
    high.MOZ_KELT = to;
    int len = sizeof low;
    void* list = nullptr;
    const int status = QdbFindBetween(h, ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, &low, &high, &list,
                                      ECKRAKT::KEY_MOZGAS_MOZ_KELT_KULCS, &len);
    for (int at = 0; status == 0 && at < len; at += sizeof low)
      *ids += std::string(*ids == "" ? "" : " ") + reinterpret_cast<ECKRAKT::MOZGAS*>(static_cast<char*>(list) + at)->MOZ_ID;
    QdbFreePtr(list);
    return status;
  };
  {
    host::Station station(folder);
    const int h = static_cast<int>(reinterpret_cast<intptr_t>(station.ConnectionHandle()));
    for (auto [id, day] : {std::pair{"LATE", 19990201}, {"FIRST", 19990101}, {"LAST", 19990131}}) {
      ECKRAKT::MOZGAS m = movement(id, day);
      void* p = &m;
      ASSERT_EQ(QdbNewRec(h, ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, sizeof m, &p), 0);
    }
  }
  // The file as an earlier version made it: no key column, index or key line.
  std::string text = ECKRAKT::kSchemaText;
  const size_t line = text.find("  key MOZ_KELT_KULCS");
  ASSERT_NE(line, std::string::npos);
  text.erase(line, text.find('\n', line) + 1 - line);
  const std::string column = "k" + std::to_string(ECKRAKT::KEY_MOZGAS_MOZ_KELT_KULCS % 1000);
  const std::string table = "r" + std::to_string(ECKRAKT::REC_MOZGAS - 10000);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/ECKRAKT.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "UPDATE _qdb_schema SET text = ?1", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, text.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  EXPECT_EQ(sqlite3_exec(db, ("DROP INDEX " + table + "_" + column + "; ALTER TABLE " + table + " DROP COLUMN " + column).c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  host::Station again(folder);
  std::string ids;
  EXPECT_EQ(inPeriod(static_cast<int>(reinterpret_cast<intptr_t>(again.ConnectionHandle())), 19990101, 19990131, &ids), 0);
  EXPECT_EQ(ids, "FIRST LAST");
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
