#include "host/Station.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "base/ClassicText.h"
#include "core/HostRecords.h"
#include "foundation/IniHandler.h"
#include "host/tests/CrashPoints.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"
#include "schema/AllSchemas.h"
#include "schema/ECKRAKT.h"
#include "schema/SeedLoader.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "station/QorDbHostC.h"
#include "station/StationFolder.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/SweepRanges.h"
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

// The seed data and the host's own seed files are one station's: a key both give stops the
// station before anything is made, naming the table, the key and both files.
TEST(Station, AKeyTheSeedDataAndTheHostsSeedsBothGiveIsRefused) {
  TempDir dir;
  const std::string seeds = dir.Linux("seed");
  std::filesystem::copy(host::DefaultSeedFolder(), seeds);
  dir.Write("seed/zz-extra.seed", "database ZOVUZED\ntable Cimek CIM_ID CIM_TELEPULES\n@111 | Sehol\n");
  try {
    host::Station station(dir.Linux("station"), seeds);
    ADD_FAILURE() << "created";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the station cannot be created: ZOVUZED.Cimek key @111 given twice: zz-extra.seed:3 and customers.seed:15 (a file that replaces rows "
              "begins with \"overrides\")");
  }
  EXPECT_FALSE(qordb::IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.Linux("station")));
}

// The folder is probed with a file made new under a name of its own: an entry left at a name a
// process of this id might have chosen is neither a refusal nor touched.
TEST(Station, AnEntryLeftInTheFolderIsNoRefusalAndStaysAsItIs) {
  TempDir dir;
  dir.Write("station/.ecdll-probe-" + std::to_string(getpid()), "left by a process ended");
  { host::Station station(dir.Linux("station")); }
  EXPECT_EQ("left by a process ended", dir.Read("station/.ecdll-probe-" + std::to_string(getpid())));
}

// An entry of another kind where a new station's floppy message goes: nothing is written
// through it, nothing waits on it, and the station is made.
TEST(Station, AnEntryAtAFloppyMessagesNameIsNotWrittenThrough) {
  std::string message;
  for (const auto& e : std::filesystem::directory_iterator(host::StationSeedFolder() + "/floppy"))
    if (e.path().extension() == ".dat") message = e.path().filename().string();
  ASSERT_FALSE(message.empty());
  for (const standing::Case& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("decoy.dat", "decoy");
    std::filesystem::create_directories(dir.Linux("station/floppy"));
    const std::string entry = dir.Linux("station/floppy/" + message);
    ASSERT_TRUE(standing::Place(c.kind, entry, dir.Linux("decoy.dat")));
    bool created = false;
    EXPECT_TRUE(standing::EndsInTime([&] { created = host::Station(dir.Linux("station")).Created(); }, {entry}));
    EXPECT_TRUE(created);
    EXPECT_EQ("decoy", dir.Read("decoy.dat"));
    EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(dir.Linux("decoy.dat"))));
  }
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

// Two hosts make one new station at once: one makes it (its settings file among its files),
// the other waits and opens it; a third opens the whole station.
TEST(Station, TwoHostsMakingOneStationAtOnceMakeItOnce) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      if ((child = fork()) != 0) continue;
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) < 0 && errno == EINTR) {
      }
      try {
        _exit(host::Station(dir.Linux("station")).Created() ? 10 : 11);
      } catch (const std::exception&) {
        _exit(12);
      }
    }
    close(start[0]);
    close(start[1]);
    std::multiset<int> answers;
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      answers.insert(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    EXPECT_EQ(answers, (std::multiset<int>{10, 11}));
    host::Station third(dir.Linux("station"));
    EXPECT_FALSE(third.Created());
    EXPECT_TRUE(dir.Exists("station/EcKulso.ini"));
    EXPECT_FALSE(dir.Exists(std::string("station/") + station::kMakingMarker));
  }
}

// A host killed while it made a station leaves its marker beside what it made (the databases,
// keeping the making's id, and half a settings file here); the next host removes them and makes
// the station whole.
TEST(Station, AHostKilledWhileItMadeAStationIsFollowedByAWholeOne) {
  TempDir dir;
  const std::string folder = dir.Linux("station");
  std::filesystem::create_directories(folder);
  const pid_t child = fork();
  if (child == 0) {
    station::StationFolder held(folder, {"EcKulso.ini"});
    std::string why;
    if (held.Status() != 0 || held.BeginMaking(&why) != 0 || held.BeginDatabases(&why) != 0 ||
        qordb::OpenServer(folder, &why) != 0 || schema::CreateDatabases(&why, held.MakingId()) != 0)
      _exit(1);
    std::ofstream(folder + "/EcKulso.ini") << "half";
    _exit(9);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  host::Station station(folder);
  EXPECT_TRUE(station.Created());
  EXPECT_TRUE(qordb::HasDatabase("ZOVUZED"));
  std::unique_ptr<IniHandlerEx> store(IniHandlerEx::Create(folder + "/EcKulso.ini", IniHandlerEx::DefaultOptions(), nullptr));
  EXPECT_EQ("0", store->Read("XML", "PROXY_PORT", ""));
  EXPECT_FALSE(dir.Exists(std::string("station/") + station::kMakingMarker));
}

// A whole station beside the marker of its own making (carried back with a copy of the folder
// taken while it was made): the host opens it as it is, its settings file and databases kept,
// and is told in one line that the marker was removed.
TEST(Station, AStationBesideItsOwnMakingsMarkerIsOpenedAsItIsAndTheHostTold) {
  TempDir dir;
  const std::string folder = dir.Linux("station");
  { host::Station station(folder); }
  const std::string sysdb = folder + "/" + station::DatabaseFiles()[0];
  std::ofstream(folder + "/" + station::kMakingMarker)
      << "A station is being made in this folder; this file goes when it is whole. Below: what the making made.\n"
      << "making " << qordb::MakingOf(sysdb) << "\ndatabases\n";
  const std::string settings = dir.Read("station/EcKulso.ini");
  struct stat before {};
  ASSERT_EQ(stat(sysdb.c_str(), &before), 0);
  host::Station station(folder);
  EXPECT_FALSE(station.Created());
  EXPECT_NE(station.Notice().find("held station.making beside files that no unfinished making left"), std::string::npos)
      << station.Notice();
  EXPECT_EQ(station.Notice().find('\n'), std::string::npos) << station.Notice();
  struct stat after {};
  ASSERT_EQ(stat(sysdb.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.Read("station/EcKulso.ini"), settings);
  EXPECT_FALSE(dir.Exists(std::string("station/") + station::kMakingMarker));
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

// Logs holding saves that are not their databases' own (another station's, copied beside two of
// this station's databases): the host program's next opening sets each aside and tells it once,
// a line each, naming the database's log and the name it now has; the opening after tells nothing.
TEST(Station, TheHostProgramTellsEachLogItsOpeningSetAside) {
  TempDir dir;
  const std::string folder = dir.Linux("station"), other = dir.Linux("other");
  { host::Station station(folder); }
  // The other station's process saves into two databases and ends without closing: its logs stay.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      host::Station station(other);
      ECKRAKT::MOZGAS movement{};
      std::snprintf(movement.MOZ_ID, sizeof movement.MOZ_ID, "%s", "ASIDE");
      zovuzed::Information information{};
      std::snprintf(information.INF_ID, sizeof information.INF_ID, "%s", "99999999999999999999999");
      void* m = &movement;
      void* i = &information;
      _exit(QdbNewRec(station.Connection(), ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, sizeof movement, &m) == 0 &&
                    QdbNewRec(station.Connection(), zovuzed::kDbNumber, zovuzed::REC_Information, sizeof information, &i) == 0
                ? 0
                : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<std::string> databases = {"ECKRAKT.db", "ZOVUZED.db"};
  for (const std::string& name : databases) {
    ASSERT_GT(std::filesystem::file_size(other + "/" + name + "-wal"), 0u) << name;
    std::filesystem::copy_file(other + "/" + name + "-wal", folder + "/" + name + "-wal");
  }
  dir.Write("scenario.txt", "say played\n");
  const auto play = [&] {
    const std::string command = std::string(ECDLL_HOST_FILE) + " " + folder + " " + dir.Linux("scenario.txt") + " >" +
                                dir.Linux("out.txt") + " 2>" + dir.Linux("err.txt");
    const int played = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(played) && WEXITSTATUS(played) == 0) << dir.Read("err.txt");
    return dir.Read("out.txt");
  };
  const std::string told = play();
  std::vector<std::string> notes;
  for (const std::string& line : classic::Lines(told))
    if (line.rfind("opening note: ", 0) == 0) notes.push_back(line);
  for (const std::string& name : databases) {
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + name + "-wal")) << name;
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind(name + "-wal.aside-", 0) == 0) aside = entry.path().filename().string();
    ASSERT_NE(aside, "") << name;
    EXPECT_EQ(1, std::count_if(notes.begin(), notes.end(), [&](const std::string& note) {
                return note.find(name + "-wal") != std::string::npos && note.find(aside) != std::string::npos;
              }))
        << told;
  }
  EXPECT_LT(told.find("opening note: "), told.find("played\n")) << told;
  EXPECT_EQ(play().find("opening note: "), std::string::npos);
}

// --- a station made by the build before the vehicle's free texts ---

// That build's definitions and rows beside its seed data (host/tests/earlier): ecknaplo with
// the 546-byte vehicle record, ECKRAKT before the movements' date key.
std::string EarlierFolder() { return host::SourceFolder() + "/host/tests/earlier"; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Today's definition text of each database file ("ECKNAPLO.db").
std::map<std::string, std::string> TodaysTexts() {
  std::map<std::string, std::string> texts;
  for (int i = 0; i < schema::kAllSchemasCount; ++i)
    texts[qordb::ParseSchema(schema::kAllSchemas[i].text).name + ".db"] = schema::kAllSchemas[i].text;
  return texts;
}

// A station that build made and used, in folder: a station of today's made there for its
// settings and folders, its databases then made again with that build's definitions (changed
// by alter, for a station that holds what no conversion carries) and loaded with the seed
// data, the host's rows and the earlier rows, in one transaction as a station's first start
// does. The server is closed after it.
void MakeEarlierStation(const std::string& folder, const std::function<std::string(std::string)>& alter = nullptr) {
  { host::Station made(folder); }
  for (const auto& [name, text] : TodaysTexts()) ASSERT_TRUE(std::filesystem::remove(folder + "/" + name));
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  std::vector<qordb::SchemaDatabase> defs;
  for (int i = 0; i < schema::kAllSchemasCount; ++i) {
    const std::string earlier = EarlierFolder() + "/" + schema::kAllSchemas[i].name + ".schema";
    std::string text = std::filesystem::exists(earlier) ? ReadText(earlier) : schema::kAllSchemas[i].text;
    if (alter) text = alter(text);
    std::string why;
    ASSERT_EQ(qordb::CreateDatabase(text, &why), 0) << earlier << ": " << why;
    defs.push_back(qordb::ParseSchema(text));
  }
  std::vector<schema::Seed> seeds;
  for (const std::string& from : {host::DefaultSeedFolder(), host::StationSeedFolder(), EarlierFolder()})
    for (schema::Seed& seed : schema::ReadSeeds(from)) seeds.push_back(std::move(seed));
  const int h = qordb::Connect();
  std::string why;
  ASSERT_EQ(schema::LoadSeeds(h, seeds, defs, &why), 0) << why;
  qordb::Disconnect(h);
  qordb::CloseServer();
}

// Read past the server: every table of records ("r<n>") with its rows by id, and the table
// numbering ("sequence", by table name).
using StoredTables = std::map<std::string, std::map<std::string, std::string>>;

std::string Query(const std::string& file, const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3* db = nullptr;
  std::string status = "ok";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) status = sqlite3_errmsg(db);
  sqlite3_stmt* s = nullptr;
  if (status == "ok" && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) status = sqlite3_errmsg(db);
  int rc = SQLITE_ROW;
  while (status == "ok" && (rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
  if (status == "ok" && rc != SQLITE_DONE) status = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  return status;
}

std::string Column(sqlite3_stmt* s, int i) {
  return std::string(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i));
}

StoredTables StoredRows(const std::string& file) {
  std::vector<std::string> tables;
  EXPECT_EQ(Query(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'r[0-9]*'",
                  [&](sqlite3_stmt* s) { tables.push_back(Column(s, 0)); }),
            "ok");
  StoredTables out;
  for (const std::string& t : tables)
    EXPECT_EQ(Query(file, "SELECT id, rec FROM " + t,
                    [&](sqlite3_stmt* s) { out[t][std::to_string(sqlite3_column_int64(s, 0))] = Column(s, 1); }),
              "ok");
  EXPECT_EQ(Query(file, "SELECT name, seq FROM sqlite_sequence",
                  [&](sqlite3_stmt* s) { out["sequence"][Column(s, 0)] = std::to_string(sqlite3_column_int64(s, 1)); }),
            "ok");
  return out;
}

std::string StoredDefinition(const std::string& file) {
  std::string text;
  Query(file, "SELECT text FROM _qdb_schema", [&](sqlite3_stmt* s) { text = Column(s, 0); });
  return text;
}

std::string IntegrityCheck(const std::string& file) {
  std::string result;
  const std::string status = Query(file, "PRAGMA integrity_check", [&](sqlite3_stmt* s) { result += Column(s, 0); });
  return status == "ok" ? result : status;
}

// A vehicle row of the earlier 546 bytes as today's 669: its bytes where they lay, the three
// integers at 478, 482 and 486 cleared and written as decimal texts (0 as an empty one) at
// 546, 587 and 628.
std::string VehicleToday(const std::string& earlier) {
  std::string today = earlier + std::string(669 - 546, '\0');
  for (int i = 0; i < 3; ++i) {
    int32_t figure = 0;
    std::memcpy(&figure, earlier.data() + 478 + 4 * i, 4);
    std::fill_n(today.begin() + 478 + 4 * i, 4, '\0');
    if (figure != 0) today.replace(546 + 41 * i, std::to_string(figure).size(), std::to_string(figure));
  }
  return today;
}

const std::string kVehicles = "r" + std::to_string(ecknaplo::REC_Gepjarmu - 10000);

// Through the connection: the first 24 bytes (the id) of each record between low and high of a
// key, in key order.
template <class T>
std::string Between(int h, int db, int recType, int key, const T& low, const T& high) {
  int len = sizeof low;
  void* list = nullptr;
  const int status = QdbFindBetween(h, db, recType, &low, &high, &list, key, &len);
  std::string ids;
  for (int at = 0; status == 0 && at < len; at += sizeof low)
    ids += (ids.empty() ? "" : " ") + std::to_string(std::atoi(static_cast<char*>(list) + at));
  QdbFreePtr(list);
  return status == 0 ? ids : std::to_string(status);
}

// Between, over the records whose field lies between low and high.
template <class T>
std::string Between(int h, int db, int recType, int key, int32_t T::*field, int32_t low, int32_t high) {
  T from{}, to{};
  from.*field = low;
  to.*field = high;
  return Between(h, db, recType, key, from, to);
}

ecknaplo::Gepjarmu StoredVehicle(int h, const char* plate) {
  ecknaplo::Gepjarmu v{};
  std::snprintf(v.GJ_RENDSZAM, sizeof v.GJ_RENDSZAM, "%s", plate);
  void* p = &v;
  EXPECT_EQ(QdbDefineKey(h, ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM), 0);
  EXPECT_EQ(QdbFindRec(h, ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, sizeof v, &p), 0) << plate;
  return v;
}

// "capacity/power/mass" of a stored vehicle.
std::string Figures(int h, const char* plate) {
  const ecknaplo::Gepjarmu v = StoredVehicle(h, plate);
  return std::string(v.GJ_HENGERURT) + "/" + v.GJ_MOTORTELJ + "/" + v.GJ_LEGNTOMEG;
}

TEST(Station, AStationAnEarlierBuildMadeOpensWithEveryValue) {
  TempDir dir;
  const std::string folder = dir.Linux("station");
  MakeEarlierStation(folder);
  std::map<std::string, StoredTables> before;
  for (const auto& [name, text] : TodaysTexts()) before[name] = StoredRows(folder + "/" + name);
  ASSERT_EQ(before["ECKNAPLO.db"][kVehicles].size(), 6u);  // the host's two cars and the four earlier ones
  ASSERT_EQ(before["ECKNAPLO.db"][kVehicles].begin()->second.size(), 546u);
  {
    host::Station station(folder);
    EXPECT_FALSE(station.Created());
    const int h = station.Connection();
    EXPECT_EQ(Figures(h, "OLD-001"), "594/19/");
    EXPECT_EQ(Figures(h, "OLD-002"), "//");
    EXPECT_EQ(Figures(h, "OLD-003"), "10350/141/2147483647");
    EXPECT_EQ(Figures(h, "OLD-004"), "-1/37/1210");
    EXPECT_EQ(Figures(h, "JKL-789"), "1390/90/1760");
    const ecknaplo::Gepjarmu trabant = StoredVehicle(h, "OLD-001");
    EXPECT_STREQ(trabant.GJ_MODELL, "601 S");
    EXPECT_EQ(std::string(trabant.GJ_TOVABBI + 12), "further bytes") << "the further bytes stay where they lay";
    // The keys the later definitions added find the earlier rows.
    EXPECT_EQ(Between(h, ECKRAKT::kDbNumber, ECKRAKT::REC_MOZGAS, ECKRAKT::KEY_MOZGAS_MOZ_KELT_KULCS,
                      &ECKRAKT::MOZGAS::MOZ_KELT, 19990101, 19990131),
              "902 903");
    EXPECT_EQ(Between(h, ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_KIALLITAS_KULCS,
                      &ecknaplo::Tanusitvany::TAN_KIALLITAS, 19990101, 19991231),
              "902 903 901");
    EXPECT_EQ(Between(h, ecknaplo::kDbNumber, ecknaplo::REC_Naplo_esemeny, ecknaplo::KEY_Naplo_esemeny_NAE_IDOPONT_KULCS,
                      &ecknaplo::Naplo_esemeny::NAE_IDOPONT, 915000000, 916000000),
              "902 903 901");
    ecknaplo::MessageStore ms{};
    std::snprintf(ms.MS_FileName, sizeof ms.MS_FileName, "%s", "ZUZ19990301.V01");
    void* key = &ms;
    int len = sizeof ms;
    void* list = nullptr;
    ASSERT_EQ(QdbFindList(h, &len, &key, &list, ecknaplo::kDbNumber, ecknaplo::REC_MessageStore,
                          ecknaplo::KEY_MessageStore_MS_FileName_KULCS),
              0);
    ASSERT_EQ(len, static_cast<int>(2 * sizeof ms));
    EXPECT_EQ(static_cast<ecknaplo::MessageStore*>(list)[0].MS_ID, 901);
    EXPECT_EQ(static_cast<ecknaplo::MessageStore*>(list)[1].MS_ID, 903);
    QdbFreePtr(list);
  }
  // Every row of every table keeps its id and bytes, the vehicles theirs as today's layout
  // holds them; every table's numbering goes on; every file keeps today's definition.
  for (const auto& [name, text] : TodaysTexts()) {
    SCOPED_TRACE(name);
    const std::string file = folder + "/" + name;
    StoredTables expected = before[name];
    if (name == "ECKNAPLO.db")
      for (auto& [id, rec] : expected[kVehicles]) rec = VehicleToday(rec);
    EXPECT_EQ(StoredRows(file), expected);
    EXPECT_EQ(StoredDefinition(file), text);
  }
  EXPECT_EQ(dir.FileNames("station"), (std::vector<std::string>{"ECKMUSZER.db", "ECKNAPLO.db", "ECKRAKT.db", "ECK_Qo6.db",
                                                                "EcKulso.ini", "SYSDB.db", "ZOVUZED.db", "commit.lock"}));
}

// The vehicle window of a station an earlier build made shows its three figures as the texts
// they became.
class EarlierStationWindows : public hosttest::HostTest {
 protected:
  void SetUp() override {
    MakeEarlierStation(dir_.Linux("station"));
    HostTest::SetUp();
  }
};

TEST_F(EarlierStationWindows, TheVehicleWindowShowsTheFiguresAsTexts) {
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  ASSERT_EQ(Init(), 0) << Module().ErrText();
  HostClient client{};
  HostVehicle vehicle{};
  DemoCustomer(client, vehicle);
  HostClientVehicleHeader header{&client, sizeof client, &vehicle, sizeof vehicle};
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    for (auto [edit, text] : {std::pair{"eHengerUrt", "1390"}, {"eMotTelj", "90"}, {"eLegnTom", "1760"}})
      EXPECT_EQ(Named<TEdit>(form, edit)->Text(), text) << edit;
    TUser::Click(Named<TControl>(form, "tbGepjCancel"));
  });
  ASSERT_EQ(Module().CallWin(2, &header, sizeof header), 0) << Module().ErrText();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Boxes().empty());
}

// A station whose conversion fails, on its first file or its second, or that holds a
// difference no conversion carries, is refused with the database and the reason, and every
// file of its folder is as it was, byte for byte (the keys built before the failure included).
TEST(Station, AStationWhoseConversionFailsIsRefusedWithEveryFileAsItWas) {
  const struct {
    const char* name;
    std::function<std::string(std::string)> alter;
    const char* fault;
    const char* reason;
  } cases[] = {
      {"the first file's conversion fails", nullptr, "Convert.23", "database ECKRAKT cannot be brought up to date: fault"},
      {"the second file's conversion fails", nullptr, "Convert.22",
       "database ECKNAPLO cannot be brought up to date: fault"},
      {"a field no conversion carries",
       [](std::string text) {
         const size_t at = text.find("GJ_TIPUSKOD c 41 @192");
         return at == std::string::npos ? text : text.replace(at, 11, "GJ_TIPUSJEL");
       },
       nullptr,
       "database ECKNAPLO exists with another definition: field GJ_TIPUSJEL of record Gepjarmu (c 41 @192) is gone today"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.Linux("station");
    MakeEarlierStation(folder, c.alter);
    const auto before = Snapshot(folder);
    if (c.fault) qordb::SetFault(c.fault, 10006, 1);
    try {
      host::Station station(folder);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("the station's databases cannot be brought up to date: " + std::string(c.reason)),
                std::string::npos)
          << e.what();
    }
    qordb::ClearFaults();
    EXPECT_FALSE(qordb::IsOpen());
    EXPECT_EQ(Snapshot(folder), before);
    if (c.fault) {
      host::Station again(folder);
      EXPECT_EQ(Figures(again.Connection(), "OLD-003"), "10350/141/2147483647");
    }
  }
}

// The station's opening ended, as by a crash, before each write of the conversion in turn (each
// sync, move and deletion of a file): afterwards each database file is as it was or wholly
// converted and whole, and the station then opens with every file converted. An entry for each
// range of the writes.
class StationConversionKill : public ::testing::TestWithParam<ectest::SweepRange> {};

TEST_P(StationConversionKill, AKillAtEachWriteOfTheConversionLeavesEachFileAsItWasOrConverted) {
  TempDir dir;
  const std::string live = dir.Linux("station"), kept = dir.Linux("kept");
  MakeEarlierStation(live);
  std::filesystem::copy(live, kept, std::filesystem::copy_options::recursive);
  const auto before = Snapshot(kept);
  const auto today = TodaysTexts();
  const int end = ectest::SweepPoints(GetParam(), [&](int n) {
    SCOPED_TRACE("crash before write " + std::to_string(n));
    std::filesystem::current_path(dir.Linux());
    std::filesystem::remove_all(live);
    std::filesystem::copy(kept, live, std::filesystem::copy_options::recursive);
    const bool crashed = hosttest::CrashedAt(n, [&](int n) {
      hosttest::CrashBeforeWrite(n);
      host::Station station(live);
    });
    for (const auto& [name, text] : today) {
      const std::string file = live + "/" + name;
      const bool asBefore = ReadText(file) == before.at(name);
      EXPECT_TRUE(asBefore || StoredDefinition(file) == text) << name;
      EXPECT_EQ(IntegrityCheck(file), "ok") << name;
    }
    {
      host::Station again(live);
      EXPECT_EQ(Figures(again.Connection(), "OLD-003"), "10350/141/2147483647");
      EXPECT_EQ(Figures(again.Connection(), "OLD-002"), "//");
    }
    for (const auto& [name, text] : today) EXPECT_EQ(StoredDefinition(live + "/" + name), text) << name;
    for (const std::string& name : dir.FileNames("station"))
      EXPECT_EQ(name.find(".update"), std::string::npos) << name;
    return !crashed;
  });
  if (GetParam().last) {
    EXPECT_GT(end, 10) << "the conversion's writes were not crash points";
  }
  std::printf("conversion: crash points %d to %d\n", GetParam().first, end ? end - 1 : GetParam().end - 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, StationConversionKill, ::testing::ValuesIn(ectest::SweepRanges({1, 10, 19, 28, 45, 58, 80})),
                         ectest::SweepRangeName);

// A database file that is empty (as a full disk may leave it) is refused at the start, named,
// and stays empty: opening does not write to a file it refuses.
TEST(Station, AnEmptyDatabaseIsRefusedAndStaysEmpty) {
  TempDir dir;
  const std::string folder = dir.Linux("station");
  { host::Station station(folder); }
  std::filesystem::resize_file(folder + "/ECKNAPLO.db", 0);
  const auto before = Snapshot(folder);
  try {
    host::Station again(folder);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(": status 10065 (") , std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("database file ECKNAPLO.db: it is empty or no database of the server"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(std::filesystem::file_size(folder + "/ECKNAPLO.db"), 0u);
  EXPECT_EQ(Snapshot(folder), before);
}

// A host in C opens its station by a relative data folder through the server's C interface, then
// changes into it to run the module there (the module reads ".\EcKulso.ini" of the folder it
// runs in): the station is the one the folder named at the opening, and the day's calls (the
// start, a read, a window) answer 0.
TEST(Station, AHostInCRunsTheDayInTheRelativeDataFolderItChangedInto) {
  TempDir dir;
  const std::string seeds = host::DefaultSeedFolder(), stationSeeds = host::StationSeedFolder();
  const std::string settingsTemplate = stationSeeds + "/EcKulso.ini", moduleFile = host::DefaultModuleFile();
  std::string told = dir.Linux("told");
  const int status = hosttest::InChild([&] {  // the current folder is the process's own
    char error[1024] = "";
    int created = 0;
    const auto fail = [&](int code, const std::string& what) {
      std::ofstream(told) << what << ": " << error;
      _exit(code);
    };
    if (chdir(dir.Linux().c_str()) != 0) fail(1, "chdir");
    if (QdbHostOpenServer("st", error, sizeof error) != 0) fail(2, "QdbHostOpenServer");
    if (QdbHostOpenStation(seeds.c_str(), stationSeeds.c_str(), &created, error, sizeof error) != 0 || created != 1)
      fail(3, "QdbHostOpenStation");
    if (chdir("st") != 0) fail(4, "chdir st");
    if (QdbHostWriteSettings(settingsTemplate.c_str(), "EcKulso.ini", error, sizeof error) != 0) fail(5, "settings");
    const int connection = QdbHostConnect();
    host::EcModule module(moduleFile);
    if (module.Init(QdbHostConnectionHandle(connection), hosttest::HostWindow()) != 0) fail(6, "EcInit " + module.ErrText());
    const auto grant = [](int, int, void*) { return 1; };
    if (module.SetRightPtr(nullptr, grant) != 0) fail(7, "EcSetRightPtr");
    char* out = nullptr;
    int outLen = 0;
    if (module.GetData(14, &out, &outLen, "", 0) != 0) fail(8, "EcGetData 14 " + module.ErrText());
    module.FreePtr(out);
    if (module.CallWin(11, nullptr, 0) != 0) fail(9, "EcCallWin 11 " + module.ErrText());
    module.Destroy();
    if (std::filesystem::exists("st")) fail(10, "a folder st/st");
  });
  EXPECT_EQ(status, 0) << dir.Read("told");
}

}  // namespace
