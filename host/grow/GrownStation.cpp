#include "host/grow/GrownStation.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/EcModule.h"
#include "host/Scenario.h"
#include "host/Station.h"
#include "platform/qordb/QdbKey.h"
#include "platform/qordb/QdbSchema.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// A log's state once it is settled (NAA_ID of a log).
constexpr const char* kClosedLog = "00000000000000000000002";
// The store of the stock on hand, and the serial of stock counted without serial numbers.
constexpr const char* kIssuableStore = "00000000000000000000004";
constexpr const char* kNoSerial = "0";

struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file);
    sqlite3_busy_timeout(db, 5000);
  }
  ~Sqlite() { sqlite3_close_v2(db); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  void Exec(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + why);
    }
  }
};

struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(const Sqlite& db, const std::string& sql) {
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.db));
  }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

qordb::SchemaDatabase ReadDefinition(const Sqlite& db) {
  Statement s(db, "SELECT text FROM _qdb_schema");
  if (sqlite3_step(s.s) != SQLITE_ROW) throw std::runtime_error("a database without its definition");
  return qordb::ParseSchema(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0)));
}

std::vector<std::string> DatabaseFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".db") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A station's rows before the day: per database file and record position, each row's bytes
// by row id.
using Rows = std::map<int64_t, std::vector<uint8_t>>;
using Marks = std::map<std::string, std::vector<Rows>>;

Marks ReadMarks(const std::string& folder) {
  Marks marks;
  for (const std::string& name : DatabaseFiles(folder)) {
    Sqlite db(folder + "/" + name);
    const qordb::SchemaDatabase def = ReadDefinition(db);
    std::vector<Rows>& m = marks[name];
    m.resize(def.records.size());
    for (size_t rp = 0; rp < def.records.size(); ++rp) {
      Statement s(db, "SELECT id, rec FROM r" + std::to_string(rp));
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 1));
        m[rp].emplace(sqlite3_column_int64(s.s, 0), std::vector<uint8_t>(p, p + sqlite3_column_bytes(s.s, 1)));
      }
    }
  }
  return marks;
}

// Record types whose rows are the station's state, not its history: counters and stock totals.
bool IsHistory(const qordb::SchemaRecord& r) {
  const std::string name = qordb::AsciiUpper(r.name);
  return name != "KESZLET" && !(name.size() > 3 && name.compare(name.size() - 3, 3, "SYS") == 0);
}

struct DayRows {
  std::string file;
  qordb::SchemaDatabase def;
  // Per record position: the bytes of each row the day added.
  std::vector<std::vector<std::vector<uint8_t>>> rows;
};

std::string TextOf(const uint8_t* rec, const qordb::SchemaField& f) {
  const char* p = reinterpret_cast<const char*>(rec + f.offset);
  return std::string(p, strnlen(p, static_cast<size_t>(f.length)));
}

void PutText(uint8_t* rec, const qordb::SchemaField& f, const std::string& text) {
  std::memset(rec + f.offset, 0, static_cast<size_t>(f.length));
  std::memcpy(rec + f.offset, text.data(), std::min(text.size(), static_cast<size_t>(f.length - 1)));
}

bool NameHas(const qordb::SchemaField& f, const char* part) {
  return qordb::AsciiUpper(f.name).find(part) != std::string::npos;
}

bool IsNumberField(const qordb::SchemaField& f) {
  static const std::set<std::string> names = {"KEL_EGYAZON", "NAP_SZAM", "NAP_IKTATOSZAM", "TAN_REGIIGLAP",
                                              "SZF_SZAMLASZAM"};
  return names.count(qordb::AsciiUpper(f.name)) != 0;
}

// The texts the day's rows carry that each clone varies, by kind, each with its place among
// the texts of its kind.
struct Varied {
  std::map<std::string, int> ids, plates, chassis, numbers, files;
  // Unique whole numbers by field name: clones take them from 10^9 on, where no counter reaches.
  std::map<std::string, std::map<int32_t, int>> numbers32;

  void VaryNumber(uint8_t* rec, const qordb::SchemaField& f, int n) const {
    const auto kind = numbers32.find(qordb::AsciiUpper(f.name));
    if (kind == numbers32.end()) return;
    int32_t v;
    std::memcpy(&v, rec + f.offset, 4);
    const auto it = kind->second.find(v);
    if (it == kind->second.end()) return;
    v = static_cast<int32_t>(1000000000L + static_cast<long>(n) * static_cast<long>(kind->second.size()) + it->second);
    std::memcpy(rec + f.offset, &v, 4);
  }

  static void Add(std::map<std::string, int>& kind, const std::string& text) {
    if (text.size() >= 3 && text != "0") kind.emplace(text, static_cast<int>(kind.size()));
  }
  void Collect(const std::vector<DayRows>& day) {
    for (const DayRows& d : day)
      for (size_t rp = 0; rp < d.rows.size(); ++rp)
        for (const auto& row : d.rows[rp])
          for (const qordb::SchemaField& f : d.def.records[rp].fields) {
            if (f.keyKind == 'u' && (f.type == 'l' || f.type == 'i' || f.type == 'd')) {
              int32_t v;
              std::memcpy(&v, row.data() + f.offset, 4);
              auto& kind = numbers32[qordb::AsciiUpper(f.name)];
              kind.emplace(v, static_cast<int>(kind.size()));
            }
            if (f.type != 'c') continue;
            const std::string text = TextOf(row.data(), f);
            if (f.keyKind == 'u') Add(ids, text);
            else if (NameHas(f, "RENDSZAM")) Add(plates, text);
            else if (NameHas(f, "ALVAZ")) Add(chassis, text);
            else if (IsNumberField(f)) Add(numbers, text);
            else if (qordb::AsciiUpper(f.name) == "MS_FILENAME") Add(files, text);
          }
  }

  // The text of clone n for a text of the day; the text itself when it is none of them.
  std::string Vary(const std::string& text, int n) const {
    char out[64];
    if (auto it = ids.find(text); it != ids.end()) {
      // Counter-made ids are zero-padded numbers: the clone's number goes before the last 15
      // digits, where no counter reaches.
      const std::string tail = text.size() > 15 ? text.substr(text.size() - 15) : text;
      std::snprintf(out, sizeof out, "9%07d%s", n, tail.c_str());
      return std::string(out).substr(0, std::max<size_t>(text.size(), 23));
    }
    if (auto it = plates.find(text); it != plates.end()) {
      const long k = static_cast<long>(n) * static_cast<long>(plates.size()) + it->second;
      std::snprintf(out, sizeof out, "Z%c%c-%03ld", static_cast<char>('A' + (k / 26000) % 26),
                    static_cast<char>('A' + (k / 1000) % 26), k % 1000);
      return out;
    }
    if (auto it = chassis.find(text); it != chassis.end()) {
      std::snprintf(out, sizeof out, "ZG%015ld", static_cast<long>(n) * static_cast<long>(chassis.size()) + it->second);
      return out;
    }
    if (files.count(text) != 0) {  // a stored message's file: the clone's number before its name
      std::snprintf(out, sizeof out, "9%07d_", n);
      return out + text;
    }
    if (auto it = numbers.find(text); it != numbers.end()) {
      const long k = static_cast<long>(n) * static_cast<long>(numbers.size()) + it->second;
      const int width = std::max(static_cast<int>(text.size()) - 2, 1);
      std::snprintf(out, sizeof out, "%c9%0*ld", text[0], width, k);
      return out;
    }
    return text;
  }
};

std::chrono::sys_days DayOf(int ymd) {
  using namespace std::chrono;
  return sys_days(year(ymd / 10000) / month(static_cast<unsigned>(ymd / 100 % 100)) / day(static_cast<unsigned>(ymd % 100)));
}

// yyyymmdd of a valid day of this century, shifted back; 0 when v is no such day.
int ShiftDay(int64_t v, int days) {
  if (v < 20000101 || v > 20991231) return 0;
  const std::chrono::year_month_day d{DayOf(static_cast<int>(v))};
  if (!d.ok()) return 0;
  const std::chrono::year_month_day s{std::chrono::sys_days(d) - std::chrono::days(days)};
  return static_cast<int>(s.year()) * 10000 + static_cast<int>(static_cast<unsigned>(s.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(s.day()));
}

// Shifts a number field holding a date back by days: yyyymmdd, seconds since 1970 (32-bit),
// or yyyymmddhhmmss.
void ShiftDate(uint8_t* rec, const qordb::SchemaField& f, int days) {
  uint8_t* p = rec + f.offset;
  if (f.type == 'l' || f.type == 'i' || f.type == 'd') {
    int32_t v;
    std::memcpy(&v, p, 4);
    if (const int shifted = ShiftDay(v, days))
      v = shifted;
    else if (v >= 946684800)
      v -= days * 86400;
    std::memcpy(p, &v, 4);
  } else if (f.type == 'F') {
    double v;
    std::memcpy(&v, p, 8);
    const double date = std::floor(v / 1e6);
    if (const int shifted = ShiftDay(static_cast<int64_t>(date), days)) {
      v = static_cast<double>(shifted) * 1e6 + (v - date * 1e6);
      std::memcpy(p, &v, 8);
    }
  }
}

// Whether a stock descriptor is a lot on hand counted without serial numbers (stickers).
bool OnHandWithoutSerial(const uint8_t* rec, const qordb::SchemaRecord& r) {
  return TextOf(rec, r.fields[r.FieldPos("RAK_ID")]) == kIssuableStore &&
         TextOf(rec, r.fields[r.FieldPos("KEL_EGYAZON")]) == kNoSerial;
}

// Inserts records with their key columns, as the server lays them out.
class Writer {
 public:
  Writer(const std::string& file, const qordb::SchemaDatabase& def) : db_(file), def_(def) {
    db_.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536; BEGIN");
    inserts_.resize(def.records.size());
    keys_.resize(def.records.size());
  }
  void Insert(size_t rp, const uint8_t* rec) {
    const qordb::SchemaRecord& r = def_.records[rp];
    if (!inserts_[rp]) {
      std::string cols = "rec", vals = "?1";
      for (size_t i = 0; i < r.fields.size(); ++i)
        if (r.fields[i].keyKind != 'n' && r.fields[i].type != 'g') {
          keys_[rp].push_back(static_cast<int>(i));
          cols += ", k" + std::to_string(i);
          vals += ", ?" + std::to_string(keys_[rp].size() + 1);
        }
      inserts_[rp] = std::make_unique<Statement>(db_, "INSERT INTO r" + std::to_string(rp) + " (" + cols + ") VALUES (" + vals + ")");
    }
    sqlite3_stmt* s = inserts_[rp]->s;
    sqlite3_bind_blob(s, 1, rec, r.length, SQLITE_STATIC);
    for (size_t i = 0; i < keys_[rp].size(); ++i) {
      qordb::EncodeKey(r, keys_[rp][i], rec, key_);
      sqlite3_bind_blob(s, static_cast<int>(i + 2), key_.data(), static_cast<int>(key_.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(s) != SQLITE_DONE)
      throw std::runtime_error("cannot write a clone of " + r.name + ": " + sqlite3_errmsg(db_.db));
    sqlite3_reset(s);
  }
  // The file blobs and large objects the day added, under their own numbers (the clones name
  // them), then the commit and the write-ahead log folded back into the file.
  void Finish(const std::string& dayFile, const std::map<std::string, int64_t>& blobMarks) {
    db_.Exec("ATTACH DATABASE '" + dayFile + "' AS day");
    for (const auto& [table, mark] : blobMarks)
      db_.Exec("INSERT INTO main." + table + " SELECT * FROM day." + table + " WHERE id > " + std::to_string(mark));
    inserts_.clear();
    db_.Exec("COMMIT");
    db_.Exec("DETACH DATABASE day");
    db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const Sqlite& Db() const { return db_; }

 private:
  Sqlite db_;
  const qordb::SchemaDatabase& def_;
  std::vector<std::unique_ptr<Statement>> inserts_;
  std::vector<std::vector<int>> keys_;
  std::string key_;
};

std::map<std::string, int64_t> BlobMarks(const Sqlite& db) {
  std::map<std::string, int64_t> marks;
  for (const char* table : {"_qdb_fileblob", "_qdb_lob"}) {
    Statement s(db, std::string("SELECT coalesce(max(id), 0) FROM ") + table);
    marks[table] = sqlite3_step(s.s) == SQLITE_ROW ? sqlite3_column_int64(s.s, 0) : 0;
  }
  return marks;
}

// Certificates the day linked but did not write itself (those the instrument's program
// stores) are the day's too: each clone links its own.
void TakeOutsideCertificates(std::vector<DayRows>& day, const Marks& marks) {
  std::set<std::string> linked;
  for (const DayRows& d : day)
    for (size_t rp = 0; rp < d.rows.size(); ++rp) {
      if (qordb::AsciiUpper(d.def.records[rp].name) == "TANUSITVANY") continue;
      for (const qordb::SchemaField& f : d.def.records[rp].fields)
        if (f.type == 'c' && qordb::AsciiUpper(f.name) == "TAN_ID")
          for (const auto& row : d.rows[rp]) linked.insert(TextOf(row.data(), f));
    }
  for (DayRows& d : day) {
    const int rp = d.def.RecordPos("Tanusitvany");
    const auto before = marks.find(d.file);
    if (rp < 0 || before == marks.end() || static_cast<size_t>(rp) >= before->second.size()) continue;
    const qordb::SchemaRecord& r = d.def.records[static_cast<size_t>(rp)];
    const auto key = std::find_if(r.fields.begin(), r.fields.end(),
                                  [](const qordb::SchemaField& f) { return qordb::AsciiUpper(f.name) == "TAN_ID"; });
    if (key == r.fields.end()) continue;
    std::set<std::string> taken;
    for (const auto& row : d.rows[static_cast<size_t>(rp)]) taken.insert(TextOf(row.data(), *key));
    for (const auto& [id, row] : before->second[static_cast<size_t>(rp)]) {
      const std::string tanId = TextOf(row.data(), *key);
      if (linked.count(tanId) && taken.insert(tanId).second) d.rows[static_cast<size_t>(rp)].push_back(row);
    }
  }
}

// Plays the scenario against a fresh station in folder; the row marks of the station before it.
Marks PlayDay(const std::string& folder, const std::string& scenario) {
  const fs::path here = fs::current_path();
  { Station created(folder); }
  fs::current_path(here);
  Marks marks = ReadMarks(folder);
  std::ostringstream out;
  bool ok = false;
  try {
    Station station(folder);
    EcModule module(DefaultModuleFile());
    Scenario play(module, station.ConnectionHandle(), out);
    ok = play.PlayFile(scenario);
  } catch (...) {
    fs::current_path(here);
    throw;
  }
  fs::current_path(here);
  if (!ok) {
    const std::string text = out.str();
    throw std::runtime_error("the day's scenario failed:\n" + text.substr(text.size() > 3000 ? text.size() - 3000 : 0));
  }
  return marks;
}

// A folder of its own in the temporary folder, made new: nothing that stands there is taken.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    path = (fs::temp_directory_path() / "ec-grow-day-XXXXXX").string();
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Makes a fresh station in folder and clones the day's rows into it, day by day back.
GrowResult Clone(const std::string& folder, const GrowOptions& options, const std::string& scratch,
                 const std::vector<DayRows>& day, Varied& varied, std::chrono::steady_clock::time_point started) {
  const fs::path here = fs::current_path();
  { Station created(folder); }
  fs::current_path(here);
  GrowResult result;
  for (const DayRows& d : day) {
    std::map<std::string, int64_t> blobMarks;
    {
      Sqlite fresh(folder + "/" + d.file);
      blobMarks = BlobMarks(fresh);
    }
    {
      Sqlite played(scratch + "/" + d.file);
      // Only what the day added beyond the fresh station's own.
      for (auto& [table, mark] : blobMarks) {
        Statement s(played, "SELECT count(*) FROM " + table + " WHERE id > " + std::to_string(mark));
        if (sqlite3_step(s.s) != SQLITE_ROW || sqlite3_column_int64(s.s, 0) == 0) mark = INT64_MAX;
      }
    }
    for (auto it = blobMarks.begin(); it != blobMarks.end();) it = it->second == INT64_MAX ? blobMarks.erase(it) : std::next(it);
    Writer out(folder + "/" + d.file, d.def);
    std::vector<uint8_t> rec;
    for (int back = options.days; back >= 1; --back) {
      for (int copy = 0; copy < options.perDay; ++copy) {
        const int n = (back - 1) * options.perDay + copy;
        const bool old = back >= options.settledAfter;
        for (size_t rp = 0; rp < d.rows.size(); ++rp) {
          const qordb::SchemaRecord& r = d.def.records[rp];
          const std::string name = qordb::AsciiUpper(r.name);
          for (const auto& row : d.rows[rp]) {
            rec = row;
            for (const qordb::SchemaField& f : r.fields) {
              if (f.type == 'c')
                PutText(rec.data(), f, varied.Vary(TextOf(rec.data(), f), n));
              else if (f.keyKind == 'u' && f.type != 'F')
                varied.VaryNumber(rec.data(), f, n);
              else if (f.type == 'l' || f.type == 'i' || f.type == 'd' || f.type == 'F')
                ShiftDate(rec.data(), f, back);
            }
            if (old && name == "NAPLO") PutText(rec.data(), r.fields[r.FieldPos("NAA_ID")], kClosedLog);
            // A station orders stock as its days use it: the lots without serial numbers that
            // a day received are used up by the days after, all but the newest day's.
            if (name == "KESZLET_LEIRO" && (old || (n != 0 && OnHandWithoutSerial(rec.data(), r)))) {
              const double none = 0;
              std::memcpy(rec.data() + r.fields[r.FieldPos("KEL_MENNYI")].offset, &none, sizeof none);
            }
            out.Insert(rp, rec.data());
            ++result.rows;
          }
        }
      }
    }
    out.Finish(scratch + "/" + d.file, blobMarks);
    if (d.def.RecordPos("Tanusitvany") >= 0) {
      Statement s(out.Db(), "SELECT count(*) FROM r" + std::to_string(d.def.RecordPos("Tanusitvany")));
      if (sqlite3_step(s.s) == SQLITE_ROW) result.certificates = sqlite3_column_int(s.s, 0);
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace

GrowResult GrowStation(const std::string& folder, const GrowOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  std::error_code ec;
  if (fs::exists(folder, ec))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".db")
        throw std::runtime_error(folder + " holds a database already: a station grows in a folder of its own");
  if (options.days < 0 || options.perDay < 1) throw std::runtime_error("no days to grow");
  // Taken from the folder the caller is in: playing the day changes the current folder.
  const std::string scenario =
      fs::absolute(options.scenario.empty() ? DemoScenarioFile() : options.scenario).string();

  ScratchFolder scratch;
  const Marks marks = PlayDay(scratch.path, scenario);

  // The rows the day added, and the rows it changed of the types it adds to (the log it
  // settled, the sheets it used): each clone has its own.
  std::vector<DayRows> day;
  for (const auto& [name, before] : marks) {
    Sqlite db(scratch.path + "/" + name);
    DayRows d{name, ReadDefinition(db), {}};
    d.rows.resize(d.def.records.size());
    for (size_t rp = 0; rp < d.def.records.size() && rp < before.size(); ++rp) {
      if (!IsHistory(d.def.records[rp])) continue;
      const int64_t mark = before[rp].empty() ? 0 : before[rp].rbegin()->first;
      std::vector<std::vector<uint8_t>> changed, added;
      Statement s(db, "SELECT id, rec FROM r" + std::to_string(rp) + " ORDER BY id");
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 1));
        std::vector<uint8_t> row(p, p + sqlite3_column_bytes(s.s, 1));
        const auto was = before[rp].find(sqlite3_column_int64(s.s, 0));
        if (sqlite3_column_int64(s.s, 0) > mark)
          added.push_back(std::move(row));
        else if (was != before[rp].end() && was->second != row)
          changed.push_back(std::move(row));
      }
      if (added.empty()) continue;
      d.rows[rp] = std::move(changed);
      for (auto& row : added) d.rows[rp].push_back(std::move(row));
    }
    day.push_back(std::move(d));
  }
  TakeOutsideCertificates(day, marks);
  Varied varied;
  varied.Collect(day);

  // The station itself, fresh, then its history.
  const fs::path here = fs::current_path();
  // A station that cannot be grown whole leaves nothing behind.
  const FolderMark mark(fs::absolute(folder).string());
  try {
    return Clone(folder, options, scratch.path, day, varied, started);
  } catch (...) {
    fs::current_path(here);
    mark.RemoveMade();
    throw;
  }
}

}  // namespace host
