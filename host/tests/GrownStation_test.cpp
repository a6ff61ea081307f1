#include "host/grow/GrownStation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/HostRecords.h"
#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "platform/win/WinTime.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"
#include "foundation/TextCoder.h"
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

// A clone's id: "9", the clone's number in seven digits, the id's place among its key's in 15.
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

// Plays a scenario's text on the station in folder; the transcript.
std::string PlayOn(const std::string& folder, const std::string& script, const std::string& source) {
  std::ostringstream out;
  bool played = false;
  {
    const auto here = std::filesystem::current_path();
    host::Station station(folder);
    host::EcModule module(host::DefaultModuleFile());
    host::Scenario scenario(module, station.ConnectionHandle(), out);
    played = scenario.Play(script, source) && scenario.Finish();
    std::filesystem::current_path(here);
  }
  const std::string text = out.str();
  EXPECT_TRUE(played) << source << ":\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  return text;
}

std::string Demo() {
  std::ifstream in(host::SourceFolder() + "/host/scenarios/demo.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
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
// The stored messages of the log database are numbered as a station numbers them: in the order
// they were made, 1, 2, 3 ..., the number its id and number alike, the message counter past the
// last; a message the station sent is named by its number and its text carries it, naming
// logs the station holds.
void ExpectMessagesNumberedAsAStationNumbersThem(const std::string& log) {
  const auto messages = Rows<ecknaplo::MessageStore>(log, ecknaplo::REC_MessageStore);
  std::set<std::string> logNumbers;
  for (const auto& l : Rows<ecknaplo::Naplo>(log, ecknaplo::REC_Naplo)) logNumbers.insert(HostText(l.NAP_SZAM));
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(log.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT data FROM _qdb_fileblob WHERE id = ?1", -1, &s, nullptr));
  int32_t expected = 1;
  int sent = 0;
  for (const auto& m : messages) {
    EXPECT_EQ(expected, m.MS_ID);
    EXPECT_EQ(expected, m.MS_Num);
    ++expected;
    if (m.MS_Direction != 'O') continue;
    ++sent;
    char ending[32];
    std::snprintf(ending, sizeof ending, "_%06d.dat", m.MS_Num);
    const std::string name = HostText(m.MS_FileName);
    EXPECT_TRUE(name.size() > std::strlen(ending) && name.substr(name.size() - std::strlen(ending)) == ending) << name;
    sqlite3_bind_int(s, 1, m.MS_Addr);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(s)) << name;
    const std::string text(static_cast<const char*>(sqlite3_column_blob(s, 0)), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_reset(s);
    std::istringstream lines(text);
    std::string header, tag, field;
    std::getline(lines, header);
    std::istringstream headerFields(header);
    for (int i = 0; i < 3; ++i) std::getline(headerFields, field, '|');
    EXPECT_EQ(std::to_string(m.MS_Num), field) << text;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      if (std::getline(fields, tag, '|') && tag == "NAPLO" && std::getline(fields, field, '\r')) {
        EXPECT_TRUE(logNumbers.count(field)) << field << " in\n" << text;
      }
    }
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  EXPECT_GT(sent, 0);
  int32_t next = 0;
  for (const auto& counter : Rows<ecknaplo::ECKNAPLOSYS>(log, ecknaplo::REC_ECKNAPLOSYS))
    if (HostText(counter.TABLE_NAME) == "MessageStore") next = counter.NEXTID;
  EXPECT_EQ(expected, next);
}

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
  ExpectMessagesNumberedAsAStationNumbersThem(log);
  // Each day's delivery took the messages of the days before: none waits for a medium.
  EXPECT_TRUE(Rows<ecknaplo::MessageOutbox>(log, ecknaplo::REC_MessageOutbox).empty());

  // The station was started: its version stamp stands once, as the module wrote it.
  const auto stamps = Rows<zovuzed::Information>(folder + "/ZOVUZED.db", zovuzed::REC_Information);
  ASSERT_EQ(1u, stamps.size());
  EXPECT_EQ("00000000000000000000001", HostText(stamps[0].INF_ID));
  EXPECT_EQ(xTextCoder(DefaultKeyPhrase).Encode("117"), HostText(stamps[0].INF_DATA));

  // Invoices link the clones' own certificates.
  int links = 0;
  for (const auto& link : Rows<ecknaplo::SZAMLAF_TAN>(log, ecknaplo::REC_SZAMLAF_TAN)) {
    if (!IsClone(HostText(link.SZF_ID))) continue;
    ++links;
    EXPECT_TRUE(ids.count(HostText(link.TAN_ID))) << HostText(link.TAN_ID);
    EXPECT_TRUE(IsClone(HostText(link.TAN_ID))) << HostText(link.TAN_ID);
  }
  EXPECT_GT(links, 0);

  // Invoice lines name the stock items of their own clone, each linked to a certificate of
  // that clone: the instrument's certificate too, whose items the station held before the day.
  std::map<std::string, std::string> itemCertificate;
  for (const auto& link : Rows<ECKRAKT::TANUS_KESZLEI>(stock, ECKRAKT::REC_TANUS_KESZLEI))
    itemCertificate[HostText(link.KEL_ID)] = HostText(link.TAN_ID);
  int lines = 0;
  for (const auto& line : Rows<ecknaplo::KESZLEI_SZAMLATET>(log, ecknaplo::REC_KESZLEI_SZAMLATET)) {
    const std::string item = HostText(line.KEL_ID), clone = HostText(line.SZE_ID).substr(0, 8);
    if (!IsClone(HostText(line.SZE_ID))) continue;
    ++lines;
    EXPECT_EQ(clone, item.substr(0, 8)) << item;
    EXPECT_EQ(clone, itemCertificate[item].substr(0, 8)) << item;
  }
  EXPECT_GT(lines, 0);

  // Each log type keeps one log number counter.
  std::set<std::string> counted;
  for (const auto& counter : Rows<ecknaplo::Naplo_inc>(log, ecknaplo::REC_Naplo_inc))
    EXPECT_TRUE(counted.insert(HostText(counter.NAT_ID)).second) << HostText(counter.NAT_ID);

  // Logs of two days back and older are settled, and every replacement log ("P…"), as each
  // day's settlement settles those open; their stock is used up.
  int logs = 0, settled = 0, replacement = 0;
  for (const auto& l : Rows<ecknaplo::Naplo>(log, ecknaplo::REC_Naplo)) {
    if (!IsClone(HostText(l.NAP_ID))) continue;
    ++logs;
    const bool old = DaysBack(HostText(l.NAP_ID), options.perDay) >= options.settledAfter;
    const bool replacing = HostText(l.NAP_SZAM).rfind('P', 0) == 0;
    settled += old ? 1 : 0;
    replacement += replacing && !old ? 1 : 0;
    if (old || replacing) {
      EXPECT_EQ("00000000000000000000002", HostText(l.NAA_ID)) << HostText(l.NAP_SZAM);
    }
  }
  EXPECT_GT(settled, 0);
  EXPECT_GT(replacement, 0);
  EXPECT_GT(logs, settled + replacement);
  int used = 0;
  for (const auto& item : Rows<ECKRAKT::KESZLET_LEIRO>(stock, ECKRAKT::REC_KESZLET_LEIRO))
    if (IsClone(HostText(item.KEL_ID)) && DaysBack(HostText(item.KEL_ID), options.perDay) >= options.settledAfter) {
      ++used;
      EXPECT_EQ(0.0, item.KEL_MENNYI) << HostText(item.KEL_ID);
    }
  EXPECT_GT(used, 0);

  // The station's today is a fresh station's: the demo plays on it, settles the station's own
  // replacement log, and numbers its messages after the clones'.
  PlayOn(folder, Demo(), "demo.txt");
  bool ownSettled = false;
  for (const auto& l : Rows<ecknaplo::Naplo>(log, ecknaplo::REC_Naplo))
    if (HostText(l.NAP_SZAM) == "P1401231000126") ownSettled = HostText(l.NAA_ID) == "00000000000000000000002";
  EXPECT_TRUE(ownSettled);
  EXPECT_LT(messages.size(), Rows<ecknaplo::MessageStore>(log, ecknaplo::REC_MessageStore).size());
  ExpectMessagesNumberedAsAStationNumbersThem(log);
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

// The reports a day is read by, each previewed over one day (DAY, yyyy.mm.dd): its window and
// the steps that pick the day.
struct DayReport {
  const char* what;
  int window;
  const char* steps;
};
// The steps of the period summaries' window.
const char kPeriodSummary[] =
    "  pick DateTimePicker1 DAY\n  pick DateTimePicker2 DAY\n  modal TfrmQorPreview\n    show\n    click tbPrint\n"
    "  click ToolButton1\n  click ToolButton2\n";
const DayReport kDayReports[] = {
    {"combined summary: the items invoiced, their total, the faulty stock moved", 16, kPeriodSummary},
    {"closed logs: the logs settled, the items invoiced on them, their faulty stock", 19, kPeriodSummary},
    {"cash desk: each invoice of every log, the totals by kind of work", 17,
     "  pick dtpFrom DAY\n  pick dtpTo DAY\n  pick cbNaplo Nincs megadva\n  modal TfrmQorPreview\n    show\n"
     "    click tbPrint\n  click tbTypeStart\n  click tbTypeMegsem\n"},
    {"payer types: the invoices counted by their payer's type", 21,
     "  pick dtmBegin DAY\n  pick dtmEnd DAY\n  click tbBefizSelect\n  modal TfrmQorPreview\n    show\n"
     "    click tbPrint\n  click tbBefizPreview\n  click tbBefizCancel\n"},
};

// The pages each report of the day shows, by window, with every text that holds a digit but
// is no whole number (a date, a time, an id, a sheet, log or invoice number) written "#":
// names, quantities, prices, values and totals stay.
std::map<int, std::string> DayReports(const std::string& folder, int daysBack) {
  const int ymd = DaysBefore(daysBack);
  char day[16];
  std::snprintf(day, sizeof day, "%04d.%02d.%02d", ymd / 10000, ymd / 100 % 100, ymd % 100);
  std::string script = "init\nexpect 0\ncallbacks\nexpect 0\n";
  for (const DayReport& r : kDayReports) {
    std::string steps = r.steps;
    for (size_t at; (at = steps.find("DAY")) != std::string::npos;) steps.replace(at, 3, day);
    script += "say REPORT " + std::to_string(r.window) + "\nmodal TfrmEcMain\n" + steps + "window " +
              std::to_string(r.window) + "\nexpect 0\n";
  }
  script += "destroy\n";
  std::istringstream transcript(PlayOn(folder, script, "reports of " + std::string(day)));
  std::map<int, std::string> pages;
  int window = 0;
  bool page = false;
  for (std::string line; std::getline(transcript, line);) {
    if (line.rfind("REPORT ", 0) == 0) window = std::stoi(line.substr(7));
    if (line.find("QRPreview TQRPreview") != std::string::npos) page = true;
    if (line.find("StatusBar TStatusBar") != std::string::npos) page = false;
    if (!page) continue;
    const std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    const bool whole = !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
    pages[window] += (whole || text.find_first_of("0123456789") == std::string::npos ? text : "#") + "\n";
  }
  return pages;
}

// The stock a day moved: per article and store (by their names), the movement lines of the
// movements dated that day, each signed by its movement type (a receipt adds).
std::map<std::string, double> StockMoved(const std::string& folder, int daysBack) {
  const std::string file = folder + "/ECKRAKT.db";
  std::map<std::string, std::string> articles, stores;
  for (const auto& a : Rows<ECKRAKT::CIKK>(file, ECKRAKT::REC_CIKK))
    articles[HostText(a.CIK_ID)] = HostText(a.CIK_NEV);
  for (const auto& s : Rows<ECKRAKT::RAKTAR>(file, ECKRAKT::REC_RAKTAR))
    stores[HostText(s.RAK_ID)] = HostText(s.RAK_NEV);
  std::map<std::string, int> receipt;
  for (const auto& t : Rows<ECKRAKT::MOZG_TIP>(file, ECKRAKT::REC_MOZG_TIP))
    receipt[HostText(t.MTI_ID)] = t.MTI_BEVET != 0 ? 1 : -1;
  std::map<std::string, int> sign;  // movements of the day
  for (const auto& m : Rows<ECKRAKT::MOZGAS>(file, ECKRAKT::REC_MOZGAS))
    if (m.MOZ_KELT == DaysBefore(daysBack)) sign[HostText(m.MOZ_ID)] = receipt[HostText(m.MTI_ID)];
  std::map<std::string, double> moved;
  for (const auto& line : Rows<ECKRAKT::MOZGAS_TETEL>(file, ECKRAKT::REC_MOZGAS_TETEL))
    if (const auto it = sign.find(HostText(line.MOZ_ID)); it != sign.end())
      moved[articles[HostText(line.CIK_ID)] + " / " + stores[HostText(line.RAK_ID)]] += it->second * line.MZT_MENNYI;
  return moved;
}

// Per article and store: what the stock total the station shows differs from what its stock
// items hold. The module moves a total with the items it makes, so this stays as the station's
// seed left it.
std::map<std::pair<std::string, std::string>, double> StockBeyondItems(const std::string& folder) {
  const std::string file = folder + "/ECKRAKT.db";
  std::map<std::pair<std::string, std::string>, double> beyond;
  for (const auto& t : Rows<ECKRAKT::KESZLET>(file, ECKRAKT::REC_KESZLET))
    beyond[{HostText(t.CIK_ID), HostText(t.RAK_ID)}] += t.KESZ_MENNYISEG;
  for (const auto& item : Rows<ECKRAKT::KESZLET_LEIRO>(file, ECKRAKT::REC_KESZLET_LEIRO))
    beyond[{HostText(item.CIK_ID), HostText(item.RAK_ID)}] -= item.KEL_MENNYI;
  return beyond;
}

// Each cloned day, a recent one and a settled one, reads as the demo day played on a fresh
// station in every report of a day; the stock each moved is the demo day's; the stock totals
// the station shows moved with the items the clones added, as the demo day's moved with its own.
TEST(GrownStation, EachDayReportsAsTheDemoDay) {
  TempDir dir;
  const std::string demo = dir.Linux("demo"), grown = dir.Linux("grown");
  PlayOn(demo, Demo(), "demo.txt");
  const std::time_t played = std::time(nullptr);
  host::GrowOptions options;
  options.days = 2;
  options.perDay = 1;
  options.settledAfter = 2;
  host::GrowStation(grown, options);
  // A report of today ends at the present second: the demo's last second has passed first.
  while (std::time(nullptr) <= played) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const std::map<int, std::string> day = DayReports(demo, 0);
  const std::map<std::string, double> moved = StockMoved(demo, 0);
  ASSERT_EQ(std::size(kDayReports), day.size());  // each shows a page: the demo day has rows in each
  EXPECT_FALSE(moved.empty());
  for (int back = 1; back <= options.days; ++back) {
    SCOPED_TRACE("the day " + std::to_string(back) + " back");
    const std::map<int, std::string> clone = DayReports(grown, back);
    for (const DayReport& r : kDayReports) {
      SCOPED_TRACE(r.what);
      ASSERT_NE(day.find(r.window), day.end());
      EXPECT_EQ(day.at(r.window), clone.count(r.window) ? clone.at(r.window) : "");
    }
    EXPECT_EQ(moved, StockMoved(grown, back));
  }
  EXPECT_EQ(StockBeyondItems(demo), StockBeyondItems(grown));
}

}  // namespace
