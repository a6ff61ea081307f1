#include "host/grow/GrownStation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "platform/win/WinTime.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "testsupport/TempDir.h"

namespace {

using ec::HostText;

// Every row of a record type of a database file of the folder, as its struct.
template <class T>
std::vector<T> Rows(const std::string& file, int recType) {
  std::vector<T> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* s = nullptr;
  const std::string sql = "SELECT rec FROM r" + std::to_string(recType - 10000) + " ORDER BY id";
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr));
  while (sqlite3_step(s) == SQLITE_ROW) {
    T row{};
    EXPECT_EQ(static_cast<int>(sizeof row), sqlite3_column_bytes(s, 0));
    std::memcpy(&row, sqlite3_column_blob(s, 0), sizeof row);
    out.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  return out;
}

// A clone's id: "9", the clone's number in seven digits, the day's id's last 15 digits.
bool IsClone(const std::string& id) { return id.size() == 23 && id[0] == '9'; }
// How many days back the clone lies, with perDay clones a day.
int DaysBack(const std::string& id, int perDay) { return std::stoi(id.substr(1, 7)) / perDay + 1; }

// yyyymmdd of the station's local day (the platform's zone) that many days before today.
int DaysBefore(int days) {
  SYSTEMTIME local{};
  WinUnixToLocalTime(std::time(nullptr), &local);
  local.wHour = 12;  // noon: a day's daylight shift keeps it on its day
  local.wMinute = local.wSecond = 0;
  int64_t noon = 0;
  WinLocalTimeToUnix(&local, WinLocalFields::Standard, &noon);
  WinUnixToLocalTime(noon - days * 86400LL, &local);
  return local.wYear * 10000 + local.wMonth * 100 + local.wDay;
}

TEST(GrownStation, AFolderHoldingADatabaseIsRefusedAndLeftAsItWas) {
  TempDir dir;
  dir.Write("ECKNAPLO.db", "a station's file");
  EXPECT_THROW(host::GrowStation(dir.Linux(), {}), std::runtime_error);
  EXPECT_EQ("a station's file", dir.Read("ECKNAPLO.db"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Linux()), {}));
}

// The day is played in a folder made new in the temporary folder: what stands there, even
// under a name this process might have chosen, is left as it was, and nothing of the day is left.
TEST(GrownStation, TheDayIsPlayedInAFolderMadeNewAndRemoved) {
  TempDir dir;
  const std::string kept = "tmp/ec-grow-day-" + std::to_string(getpid()) + "/notes.txt";
  dir.Write(kept, "keep");
  dir.Write("day.txt", "expect 1\n");  // a day that fails at once
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", dir.Linux("tmp").c_str(), 1);
  host::GrowOptions options;
  options.scenario = dir.Linux("day.txt");
  EXPECT_THROW(host::GrowStation(dir.Linux("grown"), options), std::runtime_error);
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ("keep", dir.Read(kept));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Linux("tmp")), {}));
}

// Three days of two copies each, settled and used up from two days back.
TEST(GrownStation, TheDayIsClonedBackDayByDayWithItsOwnIdsNumbersAndDatesAndTheDemoStillPlays) {
  TempDir dir;
  const std::string folder = dir.Linux("grown");
  host::GrowOptions options;
  options.days = 3;
  options.perDay = 2;
  options.settledAfter = 2;
  const host::GrowResult grown = host::GrowStation(folder, options);
  const std::string log = folder + "/ECKNAPLO.db", stock = folder + "/ECKRAKT.db";

  // Certificates: the clones of each day are as many, dated that day; the fresh station's
  // own keep theirs; plates are the clones' own.
  const auto certificates = Rows<ecknaplo::Tanusitvany>(log, ecknaplo::REC_Tanusitvany);
  EXPECT_EQ(grown.certificates, static_cast<int>(certificates.size()));
  std::map<int, int> perDay;
  std::set<std::string> ids, clonePlates, ownPlates;
  std::map<std::string, std::string> plateClone;
  for (const auto& c : certificates) {
    const std::string id = HostText(c.TAN_ID);
    ids.insert(id);
    if (!IsClone(id)) {
      ownPlates.insert(HostText(c.TAN_RENDSZAM));
      continue;
    }
    const int back = DaysBack(id, options.perDay);
    if (c.TAN_KIALLITAS != 0) {
      EXPECT_EQ(DaysBefore(back), c.TAN_KIALLITAS) << id;
    }
    ++perDay[back];
    // A plate belongs to one clone only.
    const std::string plate = HostText(c.TAN_RENDSZAM);
    if (!plate.empty()) {
      const auto [at, added] = plateClone.emplace(plate, id.substr(1, 7));
      EXPECT_EQ(at->second, id.substr(1, 7)) << plate;
      clonePlates.insert(plate);
    }
  }
  ASSERT_EQ(3u, perDay.size());
  EXPECT_GT(perDay[1], 0);
  EXPECT_EQ(perDay[1], perDay[2]);
  EXPECT_EQ(perDay[1], perDay[3]);
  EXPECT_EQ(0, perDay[1] % options.perDay);
  for (const std::string& plate : clonePlates) EXPECT_EQ(0u, ownPlates.count(plate)) << plate;

  // Each stored message keeps a file name of its own, as a station receives and sends them.
  const auto messages = Rows<ecknaplo::MessageStore>(log, ecknaplo::REC_MessageStore);
  std::set<std::string> files;
  for (const auto& m : messages) files.insert(HostText(m.MS_FileName));
  EXPECT_GT(messages.size(), 1u);
  EXPECT_EQ(files.size(), messages.size());

  // Invoices link the clones' own certificates.
  int links = 0;
  for (const auto& link : Rows<ecknaplo::SZAMLAF_TAN>(log, ecknaplo::REC_SZAMLAF_TAN)) {
    if (!IsClone(HostText(link.SZF_ID))) continue;
    ++links;
    EXPECT_TRUE(ids.count(HostText(link.TAN_ID))) << HostText(link.TAN_ID);
    EXPECT_TRUE(IsClone(HostText(link.TAN_ID))) << HostText(link.TAN_ID);
  }
  EXPECT_GT(links, 0);

  // Logs of two days back and older are settled; their stock is used up.
  int logs = 0, settled = 0;
  for (const auto& l : Rows<ecknaplo::Naplo>(log, ecknaplo::REC_Naplo)) {
    if (!IsClone(HostText(l.NAP_ID))) continue;
    ++logs;
    const bool old = DaysBack(HostText(l.NAP_ID), options.perDay) >= options.settledAfter;
    settled += old ? 1 : 0;
    if (old) {
      EXPECT_EQ("00000000000000000000002", HostText(l.NAA_ID));
    }
  }
  EXPECT_GT(settled, 0);
  EXPECT_GT(logs, settled);
  int used = 0;
  for (const auto& item : Rows<ECKRAKT::KESZLET_LEIRO>(stock, ECKRAKT::REC_KESZLET_LEIRO))
    if (IsClone(HostText(item.KEL_ID)) && DaysBack(HostText(item.KEL_ID), options.perDay) >= options.settledAfter) {
      ++used;
      EXPECT_EQ(0.0, item.KEL_MENNYI) << HostText(item.KEL_ID);
    }
  EXPECT_GT(used, 0);

  // The station's today is a fresh station's: the demo plays on it.
  std::ostringstream out;
  bool played = false;
  {
    const auto here = std::filesystem::current_path();
    host::Station station(folder);
    host::EcModule module(host::DefaultModuleFile());
    host::Scenario scenario(module, station.ConnectionHandle(), out);
    played = scenario.PlayFile(host::SourceFolder() + "/host/scenarios/demo.txt");
    std::filesystem::current_path(here);
  }
  EXPECT_TRUE(played) << out.str().substr(out.str().size() > 4000 ? out.str().size() - 4000 : 0);
}

// A station orders what its days use: grown over days that each receive stickers and use few,
// it holds a few lots of each sticker article, the newest day's and its own, not a lot for
// every day.
TEST(GrownStation, StickersOnHandStayAFewLotsPerArticle) {
  TempDir dir;
  const std::string folder = dir.Linux("grown");
  host::GrowOptions options;
  options.days = 12;
  options.perDay = 2;
  host::GrowStation(folder, options);
  std::map<std::string, int> lots, received;
  for (const auto& item : Rows<ECKRAKT::KESZLET_LEIRO>(folder + "/ECKRAKT.db", ECKRAKT::REC_KESZLET_LEIRO)) {
    if (HostText(item.RAK_ID) != "00000000000000000000004" || HostText(item.KEL_EGYAZON) != "0") continue;
    if (IsClone(HostText(item.KEL_ID))) ++received[HostText(item.CIK_ID)];
    if (item.KEL_MENNYI > 0) ++lots[HostText(item.CIK_ID)];
  }
  ASSERT_FALSE(received.empty());
  for (const auto& [article, count] : received) {
    SCOPED_TRACE(article);
    EXPECT_GE(count, options.days * options.perDay);  // every cloned day received some
    EXPECT_LE(lots[article], 3);
  }
}

}  // namespace
