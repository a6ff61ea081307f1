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
#include "platform/win/WinTime.h"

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

// The module's version stamp: written once by the station's first start, never cloned.
bool IsStationStamp(const qordb::SchemaRecord& r) { return qordb::AsciiUpper(r.name) == "INFORMATION"; }

// Record types whose rows are the station's state, not its history: counters (the id
// counters, the log number counter of each log type), stock totals, the version stamp, and the
// outbox of messages not yet on a medium (each day's delivery took those of the days before).
bool IsHistory(const qordb::SchemaRecord& r) {
  const std::string name = qordb::AsciiUpper(r.name);
  return name != "KESZLET" && name != "NAPLO_INC" && name != "MESSAGEOUTBOX" && !IsStationStamp(r) &&
         !(name.size() > 3 && name.compare(name.size() - 3, 3, "SYS") == 0);
}

struct DayRows {
  std::string file;
  qordb::SchemaDatabase def;
  // Per record position: the bytes of each row the day added.
  std::vector<std::vector<std::vector<uint8_t>>> rows;
  // Per record position: the row ids of those rows that the station held before the day.
  std::vector<std::set<int64_t>> held;
  // Per record position: the rows the station held before the day, as the day left them.
  std::vector<Rows> stayed;
  // Per record position: the stamp rows the day's start added, copied once as they stand.
  std::vector<std::vector<std::vector<uint8_t>>> once;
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

// The key a text field refers to: the key field of its name, or of the name it stands for.
std::string KeyOf(const qordb::SchemaField& f) {
  static const std::map<std::string, std::string> aliases = {
      {"K_TAN_ID", "TAN_ID"}, {"K_UGY_ID", "UF_ID"}, {"SZF_ID_STORIG", "SZF_ID"}};
  const std::string name = qordb::AsciiUpper(f.name);
  const auto alias = aliases.find(name);
  return alias == aliases.end() ? name : alias->second;
}

// The texts the day's rows carry that each clone varies, by kind, each with its place among
// the texts of its kind.
struct Varied {
  // The ids of the day's rows by their key: a field varies the ids of the key it refers to
  // only, as counters of different tables give the same ids ("…0001" is an article, a
  // movement type and a replacement's id alike).
  std::map<std::string, std::map<std::string, int>> ids;
  std::map<std::string, int> plates, chassis, numbers, files;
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
            if (f.keyKind == 'u') Add(ids[KeyOf(f)], text);
            else if (NameHas(f, "RENDSZAM")) Add(plates, text);
            else if (NameHas(f, "ALVAZ")) Add(chassis, text);
            else if (IsNumberField(f)) Add(numbers, text);
            else if (qordb::AsciiUpper(f.name) == "MS_FILENAME") Add(files, text);
          }
  }

  // The day's ids of the key a field refers to; none when the day has none.
  const std::map<std::string, int>* IdsOf(const qordb::SchemaField& f) const {
    const auto key = f.type == 'c' ? ids.find(KeyOf(f)) : ids.end();
    return key == ids.end() ? nullptr : &key->second;
  }

  // The text of clone n for a text of the day in a field that refers to keyIds (IdsOf); the
  // text itself when it is none of them.
  std::string Vary(const std::map<std::string, int>* keyIds, const std::string& text, int n) const {
    char out[64];
    if (keyIds)
      if (const auto it = keyIds->find(text); it != keyIds->end()) {
        // "9", the clone's number, the id's place among its key's: no counter makes it.
        std::snprintf(out, sizeof out, "9%07d%015d", n, it->second);
        return out;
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

int YmdOf(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(d.day()));
}

// yyyymmdd of a valid day of this century, shifted back; 0 when v is no such day.
int ShiftDay(int64_t v, int days) {
  if (v < 20000101 || v > 20991231) return 0;
  const std::chrono::year_month_day d{DayOf(static_cast<int>(v))};
  if (!d.ok()) return 0;
  return YmdOf(std::chrono::sys_days(d) - std::chrono::days(days));
}

// Seconds since 1970 shifted back by days of the station's calendar: the same local time of
// day, whatever daylight saving time lies between.
int64_t ShiftSeconds(int64_t seconds, int days) {
  SYSTEMTIME local{};
  int64_t shifted = 0;
  if (!WinUnixToLocalTime(seconds, &local)) return seconds - days * 86400LL;
  const int day = ShiftDay(local.wYear * 10000 + local.wMonth * 100 + local.wDay, days);
  local.wYear = static_cast<WORD>(day / 10000);
  local.wMonth = static_cast<WORD>(day / 100 % 100);
  local.wDay = static_cast<WORD>(day % 100);
  return day && WinLocalTimeToUnix(&local, WinLocalFields::ByDate, &shifted) ? shifted : seconds - days * 86400LL;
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
      v = static_cast<int32_t>(ShiftSeconds(v, days));
    std::memcpy(p, &v, 4);
  } else if (f.type == 'F') {
    // Universal time: shifted as its seconds are, so that it stays on its local day.
    using namespace std::chrono;
    double v;
    std::memcpy(&v, p, 8);
    const double date = std::floor(v / 1e6);
    const auto time = static_cast<int64_t>(v - date * 1e6);
    if (ShiftDay(static_cast<int64_t>(date), days) == 0) return;
    const int64_t at = DayOf(static_cast<int>(date)).time_since_epoch().count() * 86400LL + time / 10000 * 3600 +
                       time / 100 % 100 * 60 + time % 100;
    const int64_t shifted = ShiftSeconds(at, days);
    const sys_days day = floor<std::chrono::days>(sys_seconds(seconds(shifted)));
    const int64_t rest = shifted - day.time_since_epoch().count() * 86400LL;
    const int64_t hhmmss = rest / 3600 * 10000 + rest / 60 % 60 * 100 + rest % 60;
    v = static_cast<double>(YmdOf(day)) * 1e6 + static_cast<double>(hhmmss) + (v - date * 1e6 - static_cast<double>(time));
    std::memcpy(p, &v, 8);
  }
}

// Whether a stock descriptor is a lot on hand counted without serial numbers (stickers).
bool OnHandWithoutSerial(const uint8_t* rec, const qordb::SchemaRecord& r) {
  return TextOf(rec, r.fields[r.FieldPos("RAK_ID")]) == kIssuableStore &&
         TextOf(rec, r.fields[r.FieldPos("KEL_EGYAZON")]) == kNoSerial;
}

// Inserts records with their key columns, as the server lays them out. The file blobs and
// large objects the day added come first, under their own numbers (the clones name them).
class Writer {
 public:
  Writer(const std::string& file, const qordb::SchemaDatabase& def, const std::string& dayFile,
         const std::map<std::string, int64_t>& blobMarks)
      : db_(file), def_(def) {
    db_.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536");
    db_.Exec("ATTACH DATABASE '" + dayFile + "' AS day");
    db_.Exec("BEGIN");
    for (const auto& [table, mark] : blobMarks)
      db_.Exec("INSERT INTO main." + table + " SELECT * FROM day." + table + " WHERE id > " + std::to_string(mark));
    inserts_.resize(def.records.size());
    keys_.resize(def.records.size());
  }
  // A new file blob of the type: its number.
  int32_t AddBlob(int type, const std::string& bytes) {
    if (!addBlob_) addBlob_ = std::make_unique<Statement>(db_, "INSERT INTO main._qdb_fileblob (type, data) VALUES (?1, ?2)");
    sqlite3_bind_int(addBlob_->s, 1, type);
    sqlite3_bind_blob(addBlob_->s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    if (sqlite3_step(addBlob_->s) != SQLITE_DONE)
      throw std::runtime_error("cannot write a clone's file: " + std::string(sqlite3_errmsg(db_.db)));
    sqlite3_reset(addBlob_->s);
    return static_cast<int32_t>(sqlite3_last_insert_rowid(db_.db));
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
  // The commit, then the write-ahead log folded back into the file, which is synced.
  void Finish() {
    inserts_.clear();
    addBlob_.reset();
    db_.Exec("COMMIT");
    db_.Exec("DETACH DATABASE day");
    db_.Exec("PRAGMA synchronous=FULL");
    db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const Sqlite& Db() const { return db_; }

 private:
  Sqlite db_;
  const qordb::SchemaDatabase& def_;
  std::vector<std::unique_ptr<Statement>> inserts_;
  std::unique_ptr<Statement> addBlob_;
  std::vector<std::vector<int>> keys_;
  std::string key_;
};

// The stock of an article in a store: its article and store ids.
using StockPlace = std::pair<std::string, std::string>;

StockPlace PlaceOf(const uint8_t* rec, const qordb::SchemaRecord& r) {
  return {TextOf(rec, r.fields[r.FieldPos("CIK_ID")]), TextOf(rec, r.fields[r.FieldPos("RAK_ID")])};
}

double QuantityOf(const uint8_t* rec, const qordb::SchemaField& f) {
  double q;
  std::memcpy(&q, rec + f.offset, sizeof q);
  return q;
}

// The stock totals moved as the module moves them with the stock items it makes: each by what
// the clones' items of its article and store hold. A total the station had no row for gets
// one, its id from 8 on, where no counter reaches.
void AddToStock(Writer& out, const qordb::SchemaDatabase& def, std::map<StockPlace, double> added) {
  const int totals = def.RecordPos("KESZLET");
  if (totals < 0 || added.empty()) return;
  const qordb::SchemaRecord& total = def.records[static_cast<size_t>(totals)];
  const qordb::SchemaField& quantity = total.fields[total.FieldPos("KESZ_MENNYISEG")];
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> moved;
  {
    Statement s(out.Db(), "SELECT id, rec FROM r" + std::to_string(totals));
    while (sqlite3_step(s.s) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 1));
      std::vector<uint8_t> rec(p, p + sqlite3_column_bytes(s.s, 1));
      const auto it = added.find(PlaceOf(rec.data(), total));
      if (it == added.end()) continue;
      const double q = QuantityOf(rec.data(), quantity) + it->second;
      std::memcpy(rec.data() + quantity.offset, &q, sizeof q);
      added.erase(it);
      moved.emplace_back(sqlite3_column_int64(s.s, 0), std::move(rec));
    }
  }
  Statement update(out.Db(), "UPDATE r" + std::to_string(totals) + " SET rec = ?1 WHERE id = ?2");
  for (const auto& [id, rec] : moved) {
    sqlite3_bind_blob(update.s, 1, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update.s, 2, id);
    if (sqlite3_step(update.s) != SQLITE_DONE)
      throw std::runtime_error("cannot move the stock totals: " + std::string(sqlite3_errmsg(out.Db().db)));
    sqlite3_reset(update.s);
  }
  int made = 0;
  for (const auto& [at, q] : added) {
    if (q == 0) continue;
    std::vector<uint8_t> rec(static_cast<size_t>(total.length), 0);
    char id[32];
    std::snprintf(id, sizeof id, "8%022d", made++);
    PutText(rec.data(), total.fields[total.FieldPos("KESZ_ID")], id);
    PutText(rec.data(), total.fields[total.FieldPos("CIK_ID")], at.first);
    PutText(rec.data(), total.fields[total.FieldPos("RAK_ID")], at.second);
    std::memcpy(rec.data() + quantity.offset, &q, sizeof q);
    out.Insert(static_cast<size_t>(totals), rec.data());
  }
}

int32_t Int32At(const uint8_t* rec, const qordb::SchemaField& f) {
  int32_t v;
  std::memcpy(&v, rec + f.offset, sizeof v);
  return v;
}

void PutInt32(uint8_t* rec, const qordb::SchemaField& f, int32_t v) { std::memcpy(rec + f.offset, &v, sizeof v); }

// A text of the form yyyymmddhhnnss (a message's time) shifted back by days; as it stands when
// it is none.
std::string ShiftedStamp(const std::string& text, int days) {
  if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
    return text;
  const int day = ShiftDay(std::stoi(text.substr(0, 8)), days);
  return day ? std::to_string(day) + text.substr(8) : text;
}

// The day's stored messages numbered as the station numbers them: each clone's from the
// station's message counter ("MessageStore" of ECKNAPLOSYS), in the order they were made, as
// its id and number; a message the day named by its number (one the station sent) is named by
// the clone's, and its text carries the clone's number (one sent), day, logs, sheets and plates,
// as a file of its own. The counter then stands past the last number given.
class MessageNumbering {
 public:
  MessageNumbering(const DayRows& d, const std::string& dayFile, Writer& out, const Varied& varied)
      : def_(d.def), out_(out), varied_(varied), pos_(d.def.RecordPos("MessageStore")),
        counterPos_(d.def.RecordPos("ECKNAPLOSYS")) {
    if (pos_ < 0 || counterPos_ < 0 || d.rows[static_cast<size_t>(pos_)].empty()) {
      pos_ = -1;
      return;
    }
    const qordb::SchemaRecord& r = def_.records[static_cast<size_t>(pos_)];
    Sqlite day(dayFile);
    Statement s(day, "SELECT type, data FROM _qdb_fileblob WHERE id = ?1");
    for (const auto& row : d.rows[static_cast<size_t>(pos_)]) {
      const int32_t blob = Int32At(row.data(), r.fields[r.FieldPos("MS_Addr")]);
      sqlite3_bind_int64(s.s, 1, blob);
      if (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s.s, 1));
        files_[blob] = {sqlite3_column_int(s.s, 0), std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s.s, 1)))};
      }
      sqlite3_reset(s.s);
    }
    const qordb::SchemaRecord& c = def_.records[static_cast<size_t>(counterPos_)];
    Statement rows(out_.Db(), "SELECT id, rec FROM r" + std::to_string(counterPos_));
    while (sqlite3_step(rows.s) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(rows.s, 1));
      std::vector<uint8_t> rec(p, p + sqlite3_column_bytes(rows.s, 1));
      if (qordb::AsciiUpper(TextOf(rec.data(), c.fields[c.FieldPos("TABLE_NAME")])) != "MESSAGESTORE") continue;
      counterId_ = sqlite3_column_int64(rows.s, 0);
      counter_ = std::move(rec);
      next_ = Int32At(counter_.data(), c.fields[c.FieldPos("NEXTID")]);
    }
  }

  bool Numbers(size_t rp) const { return pos_ >= 0 && rp == static_cast<size_t>(pos_); }

  // The clone rec of the day's row, clone n made back days ago, numbered next.
  void Number(const std::vector<uint8_t>& dayRow, std::vector<uint8_t>& rec, int n, int back) {
    const qordb::SchemaRecord& r = def_.records[static_cast<size_t>(pos_)];
    const qordb::SchemaField &id = r.fields[r.FieldPos("MS_ID")], &num = r.fields[r.FieldPos("MS_Num")],
                             &name = r.fields[r.FieldPos("MS_FileName")], &addr = r.fields[r.FieldPos("MS_Addr")],
                             &size = r.fields[r.FieldPos("MS_Size")];
    const int32_t number = next_++;
    PutInt32(rec.data(), id, number);
    PutInt32(rec.data(), num, number);
    const bool sent = TextOf(dayRow.data(), r.fields[r.FieldPos("MS_Direction")]) == "O";
    char dayNumber[32];
    std::snprintf(dayNumber, sizeof dayNumber, "_%06d.dat", Int32At(dayRow.data(), num));
    const std::string dayName = TextOf(dayRow.data(), name);
    if (dayName.size() > std::strlen(dayNumber) && dayName.compare(dayName.size() - std::strlen(dayNumber), std::string::npos, dayNumber) == 0) {
      char own[32];
      std::snprintf(own, sizeof own, "_%06d.dat", number);
      PutText(rec.data(), name, dayName.substr(0, dayName.size() - std::strlen(dayNumber)) + own);
    }
    const auto file = files_.find(Int32At(dayRow.data(), addr));
    if (file == files_.end()) return;
    const std::string text = Retold(file->second.second, sent, number, back, n);
    PutInt32(rec.data(), addr, out_.AddBlob(file->second.first, text));
    PutInt32(rec.data(), size, static_cast<int32_t>(text.size()));
  }

  // The counter past the last number given.
  void Finish() {
    if (pos_ < 0) return;
    const qordb::SchemaRecord& c = def_.records[static_cast<size_t>(counterPos_)];
    if (counter_.empty()) {
      counter_.assign(static_cast<size_t>(c.length), 0);
      PutText(counter_.data(), c.fields[c.FieldPos("TABLE_NAME")], "MessageStore");
    }
    PutInt32(counter_.data(), c.fields[c.FieldPos("NEXTID")], next_);
    if (counterId_ == 0) {
      out_.Insert(static_cast<size_t>(counterPos_), counter_.data());
      return;
    }
    Statement update(out_.Db(), "UPDATE r" + std::to_string(counterPos_) + " SET rec = ?1 WHERE id = ?2");
    sqlite3_bind_blob(update.s, 1, counter_.data(), static_cast<int>(counter_.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update.s, 2, counterId_);
    if (sqlite3_step(update.s) != SQLITE_DONE)
      throw std::runtime_error("cannot move the message counter: " + std::string(sqlite3_errmsg(out_.Db().db)));
  }

 private:
  // A message's text (a header line "tag|kind|number|time", then lines "tag|field|...", each
  // ending in CR LF) told for the clone.
  std::string Retold(const std::string& text, bool sent, int32_t number, int back, int n) const {
    std::string told;
    bool header = true;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      const size_t next = end == std::string::npos ? text.size() : end + 2;
      if (end == std::string::npos) end = text.size();
      std::vector<std::string> fields;
      std::istringstream line(text.substr(at, end - at));
      for (std::string field; std::getline(line, field, '|');) fields.push_back(field);
      for (size_t i = 1; i < fields.size(); ++i) {
        if (!header)
          fields[i] = varied_.Vary(nullptr, fields[i], n);
        else if (i == 2 && sent)
          fields[i] = std::to_string(number);
        else if (i == 3)
          fields[i] = ShiftedStamp(fields[i], back);
      }
      for (size_t i = 0; i < fields.size(); ++i) told += (i ? "|" : "") + fields[i];
      told += text.substr(end, next - end);
      header = false;
      at = next;
    }
    return told;
  }

  const qordb::SchemaDatabase& def_;
  Writer& out_;
  const Varied& varied_;
  int pos_, counterPos_;
  std::map<int32_t, std::pair<int, std::string>> files_;  // the day's message files by number
  std::vector<uint8_t> counter_;
  int64_t counterId_ = 0;
  int32_t next_ = 1;
};

std::map<std::string, int64_t> BlobMarks(const Sqlite& db) {
  std::map<std::string, int64_t> marks;
  for (const char* table : {"_qdb_fileblob", "_qdb_lob"}) {
    Statement s(db, std::string("SELECT coalesce(max(id), 0) FROM ") + table);
    marks[table] = sqlite3_step(s.s) == SQLITE_ROW ? sqlite3_column_int64(s.s, 0) : 0;
  }
  return marks;
}

// The rows the station held before the day that belong to the day's certificates are the
// day's too, so that each clone has its own: the certificates the day linked but did not
// write (those the instrument's program stores), and what hangs off each certificate of the
// day (its measurements and checks, its stock links and the stock items they name, its
// invoices). A row belongs when a field of it holds a taken id of the key it refers to (its
// own id, or a reference); a taken row's own ids are taken, and a link's (a row with no id of
// its own) every id it names.
void TakeCertificateRows(std::vector<DayRows>& day) {
  std::map<std::string, std::set<std::string>> taken;  // by key
  for (const DayRows& d : day)
    for (size_t rp = 0; rp < d.rows.size(); ++rp)
      for (const qordb::SchemaField& f : d.def.records[rp].fields)
        if (f.type == 'c' && KeyOf(f) == "TAN_ID")
          for (const auto& row : d.rows[rp]) taken["TAN_ID"].insert(TextOf(row.data(), f));
  taken["TAN_ID"].erase("");
  for (bool grew = true; grew;) {
    grew = false;
    for (DayRows& d : day) {
      for (size_t rp = 0; rp < d.rows.size(); ++rp) {
        const qordb::SchemaRecord& r = d.def.records[rp];
        if (!IsHistory(r)) continue;
        const bool link = std::none_of(r.fields.begin(), r.fields.end(),
                                       [](const qordb::SchemaField& f) { return f.keyKind == 'u'; });
        for (const auto& [id, row] : d.stayed[rp]) {
          if (d.held[rp].count(id)) continue;
          const bool belongs = std::any_of(r.fields.begin(), r.fields.end(), [&](const qordb::SchemaField& f) {
            const auto key = taken.find(KeyOf(f));
            return f.type == 'c' && key != taken.end() && key->second.count(TextOf(row.data(), f));
          });
          if (!belongs) continue;
          for (const qordb::SchemaField& f : r.fields)
            if (f.type == 'c' && (link || f.keyKind == 'u'))
              if (const std::string text = TextOf(row.data(), f); !text.empty()) taken[KeyOf(f)].insert(text);
          d.rows[rp].push_back(row);
          d.held[rp].insert(id);
          grew = true;
        }
      }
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
    Writer out(folder + "/" + d.file, d.def, scratch + "/" + d.file, blobMarks);
    MessageNumbering messages(d, scratch + "/" + d.file, out, varied);
    for (size_t rp = 0; rp < d.once.size(); ++rp)
      for (const auto& row : d.once[rp]) out.Insert(rp, row.data());
    std::vector<uint8_t> rec;
    std::map<StockPlace, double> stock;  // what the clones' stock items hold
    // Per record position and field: the day's ids of the key the field refers to.
    std::vector<std::vector<const std::map<std::string, int>*>> keyIds(d.rows.size());
    for (size_t rp = 0; rp < d.rows.size(); ++rp)
      for (const qordb::SchemaField& f : d.def.records[rp].fields) keyIds[rp].push_back(varied.IdsOf(f));
    for (int back = options.days; back >= 1; --back) {
      for (int copy = 0; copy < options.perDay; ++copy) {
        const int n = (back - 1) * options.perDay + copy;
        const bool old = back >= options.settledAfter;
        for (size_t rp = 0; rp < d.rows.size(); ++rp) {
          const qordb::SchemaRecord& r = d.def.records[rp];
          const std::string name = qordb::AsciiUpper(r.name);
          for (const auto& row : d.rows[rp]) {
            rec = row;
            for (size_t i = 0; i < r.fields.size(); ++i) {
              const qordb::SchemaField& f = r.fields[i];
              if (f.type == 'c') {
                // Only a varied text is written: a one-character field (a flag) holds no NUL.
                const std::string text = TextOf(rec.data(), f), clone = varied.Vary(keyIds[rp][i], text, n);
                if (clone != text) PutText(rec.data(), f, clone);
              } else if (f.keyKind == 'u' && f.type != 'F')
                varied.VaryNumber(rec.data(), f, n);
              else if (f.type == 'l' || f.type == 'i' || f.type == 'd' || f.type == 'F')
                ShiftDate(rec.data(), f, back);
            }
            // Every day's settlement settles the replacement logs open then ("P..."), as the
            // demo's does: none is left open for the next day.
            if (name == "NAPLO" && (old || TextOf(rec.data(), r.fields[r.FieldPos("NAP_SZAM")]).rfind('P', 0) == 0))
              PutText(rec.data(), r.fields[r.FieldPos("NAA_ID")], kClosedLog);
            if (messages.Numbers(rp)) messages.Number(row, rec, n, back);
            // A station orders stock as its days use it: the lots without serial numbers that
            // a day received are used up by the days after, all but the newest day's.
            if (name == "KESZLET_LEIRO") {
              const qordb::SchemaField& quantity = r.fields[r.FieldPos("KEL_MENNYI")];
              if (old || (n != 0 && OnHandWithoutSerial(rec.data(), r))) {
                const double none = 0;
                std::memcpy(rec.data() + quantity.offset, &none, sizeof none);
              }
              stock[PlaceOf(rec.data(), r)] += QuantityOf(rec.data(), quantity);
            }
            out.Insert(rp, rec.data());
            ++result.rows;
          }
        }
      }
    }
    AddToStock(out, d.def, std::move(stock));
    messages.Finish();
    out.Finish();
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
    DayRows d{name, ReadDefinition(db), {}, {}, {}, {}};
    d.rows.resize(d.def.records.size());
    d.held.resize(d.def.records.size());
    d.stayed.resize(d.def.records.size());
    d.once.resize(d.def.records.size());
    for (size_t rp = 0; rp < d.def.records.size() && rp < before.size(); ++rp) {
      const int64_t mark = before[rp].empty() ? 0 : before[rp].rbegin()->first;
      if (IsStationStamp(d.def.records[rp])) {
        Statement s(db, "SELECT rec FROM r" + std::to_string(rp) + " WHERE id > " + std::to_string(mark) + " ORDER BY id");
        while (sqlite3_step(s.s) == SQLITE_ROW) {
          const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 0));
          d.once[rp].emplace_back(p, p + sqlite3_column_bytes(s.s, 0));
        }
        continue;
      }
      if (!IsHistory(d.def.records[rp])) continue;
      std::vector<std::vector<uint8_t>> added;
      std::set<int64_t> changed;
      Statement s(db, "SELECT id, rec FROM r" + std::to_string(rp) + " ORDER BY id");
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s.s, 0);
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.s, 1));
        std::vector<uint8_t> row(p, p + sqlite3_column_bytes(s.s, 1));
        const auto was = before[rp].find(id);
        if (id > mark) {
          added.push_back(std::move(row));
          continue;
        }
        if (was != before[rp].end() && was->second != row) changed.insert(id);
        d.stayed[rp].emplace(id, std::move(row));
      }
      if (added.empty()) continue;
      for (const int64_t id : changed) d.rows[rp].push_back(d.stayed[rp][id]);
      d.held[rp] = std::move(changed);
      for (auto& row : added) d.rows[rp].push_back(std::move(row));
    }
    day.push_back(std::move(d));
  }
  TakeCertificateRows(day);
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
