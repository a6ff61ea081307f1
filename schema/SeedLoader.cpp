/*
 * Turns seed text into fixed-size record images and writes them to the database server in one
 * transaction. Text is parsed into tables and rows, each table is matched to its schema record,
 * and each row becomes a zero-filled image that is added or replaces the row with its key. Faults
 * in the seeds travel as SeedError and become a status at the loading entry points, while server
 * failures travel as status codes. The databases must exist before rows are loaded, and the order
 * of the seeds matters, since a later one may replace rows of an earlier one.
 */
#include "schema/SeedLoader.h"

#include "base/ClassicText.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinTime.h"


#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>

#include "platform/qordb/QorDbHost.h"
#include "schema/AllSchemas.h"

namespace schema {
namespace {

constexpr int kStatusBadDefinition = 10027;
// An ordinary outcome here, not a failure: the searches below take it as "no such row" and go on
// to add one.
constexpr int kStatusNotFound = 10002;

// "status N", with what the server tells of the call that failed (the file and the system's
// reason) after it.
std::string StatusText(int status) {
  std::string text = "status " + std::to_string(status);
  // The call without a buffer yields the length; the second gets one byte more for the terminating
  // NUL, and its result cuts the string to the text.
  const int length = QdbServerFileProblem(nullptr, 0);
  if (length <= 0) return text;
  std::string told(static_cast<size_t>(length) + 1, '\0');
  told.resize(static_cast<size_t>(QdbServerFileProblem(told.data(), length + 1)));
  return text + ": " + told;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw SeedError(where + ": " + what);
}

// Carriage returns are stripped too, so seed files with CRLF line ends read the same as those with
// LF.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

using classic::Words;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a row at its unescaped bars. Escapes stay in the cells (as "\x01" etc.) except
// "\|", which becomes a bar; the value conversion resolves the rest.
std::vector<std::string> SplitRow(const std::string& line, const std::string& where) {
  std::vector<std::string> cells(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // The character after a backslash is consumed with it, so it cannot split the row: a\|b|c
    // gives the cells a|b and c, while in a\\|b the bar follows a complete escape and does split.
    if (c == '\\') {
      if (i + 1 >= line.size()) Fail(where, "a backslash ends the line");
      if (line[i + 1] == '|') {
        cells.back() += '|';
      } else {
        cells.back() += c;
        cells.back() += line[i + 1];
      }
      ++i;
    } else if (c == '|') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  // Trimming comes before the escapes are resolved, so an outer space that belongs to the value
  // survives when written as \x20.
  for (std::string& cell : cells) cell = Trim(cell);
  return cells;
}

// UTF-8 text to code page 1250; fails for a character the code page lacks.
std::string ToCp1250(const std::string& utf8, const std::string& where) {
  try {
    return Utf8ToCp1250(utf8);
  } catch (const std::invalid_argument&) {
    Fail(where, "text not representable in code page 1250: " + utf8);
  }
}

// A text cell to its stored bytes: "\xHH" is the byte HH, "\\" a backslash, "\n" a line
// feed; every other character is UTF-8 converted to code page 1250.
std::string TextBytes(const std::string& cell, const std::string& where) {
  std::string out, plain;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      plain += cell[i];
      continue;
    }
    // Plain characters are converted in whole runs, which keeps multi-byte UTF-8 sequences
    // together. The run before an escape must go out first to keep the order; the escape's own
    // byte is stored without conversion.
    out += ToCp1250(plain, where);
    plain.clear();
    // A backslash can still end a cell when the blank escaped by it was trimmed away; the NUL put
    // in its place matches no escape and ends in the failure below.
    char e = i + 1 < cell.size() ? cell[i + 1] : '\0';
    if (e == '\\') {
      out += '\\';
      i += 1;
    } else if (e == 'n') {
      out += '\n';
      i += 1;
    } else if (e == 'x' && i + 3 < cell.size() && HexDigit(cell[i + 2]) >= 0 && HexDigit(cell[i + 3]) >= 0) {
      // For \x41 this is 4 * 16 + 1 = 65.
      out += static_cast<char>(HexDigit(cell[i + 2]) * 16 + HexDigit(cell[i + 3]));
      i += 3;
    } else {
      Fail(where, "bad escape in \"" + cell + "\"");
    }
  }
  return out + ToCp1250(plain, where);
}

// An empty cell is 0 without a look at the range. The number must fill the whole cell: from_chars
// takes a leading minus but neither a plus nor blanks, and a value too big for long long comes
// back as an error.
long long ParseInteger(const std::string& cell, long long lo, long long hi, const std::string& where) {
  if (cell.empty()) return 0;
  long long v = 0;
  auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  if (ec != std::errc() || p != cell.data() + cell.size()) Fail(where, "not a whole number: \"" + cell + "\"");
  if (v < lo || v > hi) Fail(where, "number out of range: " + cell);
  return v;
}

double ParseReal(const std::string& cell, const std::string& where) {
  if (cell.empty()) return 0;
  double v = 0;
  auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  // from_chars also accepts "inf" and "nan", so finiteness needs its own test.
  if (ec != std::errc() || p != cell.data() + cell.size() || !std::isfinite(v))
    Fail(where, "not a number: \"" + cell + "\"");
  return v;
}

// The type T alone decides how many bytes are written, so callers cast to the field's exact width
// first. memcpy is used because a field's offset need not be aligned for T; the caller must make
// sure that the value fits in the buffer.
template <typename T>
void Put(std::vector<char>& buf, int offset, T value) {
  std::memcpy(buf.data() + offset, &value, sizeof value);
}

// The value of a moment written in a whole-number cell: "now" the seconds since 1970 of the
// load, "today" its local day as yyyymmdd, "today+Ny" that day N years on (29 February on to
// 28 February). Any other cell is no moment.
bool MomentValue(const std::string& cell, int32_t now, long long* value, const std::string& where) {
  if (cell == "now") {
    *value = now;
    return true;
  }
  // From here on the cell must be a valid day: "todayx" fails instead of being passed on as a
  // number.
  if (cell.rfind("today", 0) != 0) return false;
  SYSTEMTIME day{};
  WinUnixToLocalTime(now, &day);  // the station's local day, whatever the host's zone
  int years = 0;
  if (cell.size() > 5) {
    // The shortest valid form, "today+2y", has 8 characters; the digits start at index 6 and
    // number size - 7, here one. Years run from 0 to 100.
    if (cell.size() < 8 || cell[5] != '+' || cell.back() != 'y') Fail(where, "not a day: \"" + cell + "\"");
    years = static_cast<int>(ParseInteger(cell.substr(6, cell.size() - 7), 0, 100, where));
  }
  const int year = day.wYear + years, month = day.wMonth;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // A load on 29 February 2024 gives 20250228 for "today+1y" and 20280229 for "today+4y", as 2028
  // is a leap year again.
  const int mday = month == 2 && day.wDay == 29 && !leap ? 28 : day.wDay;
  *value = year * 10000LL + month * 100 + mday;
  return true;
}

// A whole-number cell: a moment, or a number from lo to hi.
long long WholeNumber(const std::string& cell, long long lo, long long hi, int32_t now, const std::string& where) {
  long long v = 0;
  // A moment is returned without the range check; lo and hi apply to written numbers only.
  if (MomentValue(cell, now, &v, where)) return v;
  return ParseInteger(cell, lo, hi, where);
}

// Writes one cell into the image at its field's offset. Bytes it does not write keep the zeros
// that BuildRecord put there, which is what terminates the shorter texts.
void PutValue(std::vector<char>& buf, const qordb::SchemaField& f, const std::string& cell, int32_t now,
              const std::string& where) {
  const std::string at = where + ", " + f.name;
  switch (f.type) {
    case 'c': {
      // "@7" is shorthand for the 23-character key of 7. A lone "@" is plain text, and a text that
      // really begins with "@" and goes on must write it as \x40.
      std::string bytes = cell.size() > 1 && cell[0] == '@' ? RecordKey(ParseInteger(cell.substr(1), 0, 99999999, at))
                                                            : TextBytes(cell, at);
      // Room is counted in converted bytes, not in UTF-8 ones: a field of 24 takes 23 bytes and
      // its NUL, so it just holds a record key. A field of 1 has no NUL.
      size_t room = f.length == 1 ? 1 : static_cast<size_t>(f.length) - 1;
      if (bytes.size() > room)
        Fail(at, "text of " + std::to_string(bytes.size()) + " bytes in a field of " + std::to_string(f.length));
      std::memcpy(buf.data() + f.offset, bytes.data(), bytes.size());
      return;
    }
    // Two-byte fields go straight to ParseInteger, so "now" and "today" are refused here as not
    // being numbers.
    case 's':
      if (f.isUnsigned)
        Put(buf, f.offset, static_cast<uint16_t>(ParseInteger(cell, 0, 65535, at)));
      else
        Put(buf, f.offset, static_cast<int16_t>(ParseInteger(cell, -32768, 32767, at)));
      return;
    case 'i':
    // Both types are stored in 32 bits, whatever the size of long on the host.
    case 'l':
      if (f.isUnsigned)
        Put(buf, f.offset, static_cast<uint32_t>(WholeNumber(cell, 0, 4294967295LL, now, at)));
      else
        Put(buf, f.offset, static_cast<int32_t>(WholeNumber(cell, INT32_MIN, INT32_MAX, now, at)));
      return;
    case 'd':
      Put(buf, f.offset, static_cast<uint32_t>(WholeNumber(cell, 0, 4294967295LL, now, at)));
      return;
    case 'f': {
      double v = ParseReal(cell, at);
      // The test must come before the cast, because converting a double beyond float's range is
      // undefined.
      if (std::fabs(v) > std::numeric_limits<float>::max()) Fail(at, "number out of range: " + cell);
      Put(buf, f.offset, static_cast<float>(v));
      return;
    }
    case 'F':
      Put(buf, f.offset, ParseReal(cell, at));
      return;
    default:
      Fail(at, "a group or compound key takes no value");
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  // No stream: a stream takes the process's global C++ locale under its lock.
  std::FILE* in = std::fopen(path.c_str(), "rbe");
  if (!in) throw SeedError(path.string() + ": cannot be read");
  std::string text;
  char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  // fread returns 0 at the end of the file as well as on an error, so only ferror tells them
  // apart, and it must be asked before the file is closed.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throw SeedError(path.string() + ": cannot be read");
  return text;
}

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& folder, const std::string& ext) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
  if (ec) throw SeedError(folder.string() + ": cannot be read");
  // A directory is listed in no particular order; sorting fixes the load order, on which replacing
  // rows between seeds depends.
  std::sort(files.begin(), files.end());
  return files;
}

// The first field of key kind 'u' serves as the primary key throughout this file; -1 means that
// the type has none.
int FirstUniqueField(const qordb::SchemaRecord& r) {
  for (size_t i = 0; i < r.fields.size(); ++i)
    if (r.fields[i].keyKind == 'u') return static_cast<int>(i);
  return -1;
}

// Whether a record of the type holds exactly these bytes.
int HasIdenticalRow(QdbHandle h, int db, int recType, const std::vector<char>& image, bool* found) {
  *found = false;
  // len goes in as the size of one record and comes back as the bytes of the whole list, which the
  // loop walks one record at a time. The list belongs to this function until QdbFreePtr.
  int len = static_cast<int>(image.size());
  void* list = nullptr;
  int status = QdbGetAllRec(h, db, recType, &len, &list);
  if (status == kStatusNotFound) return 0;
  if (status != 0) return status;
  const char* rows = static_cast<const char*>(list);
  for (int at = 0; at + static_cast<int>(image.size()) <= len && !*found; at += static_cast<int>(image.size()))
    *found = std::memcmp(rows + at, image.data(), image.size()) == 0;
  QdbFreePtr(list);
  return 0;
}

// Adds the row, or replaces the row with the same primary key. A row of a type without a
// primary key is added unless an identical row exists, so loading twice adds nothing.
int WriteRow(QdbHandle h, int db, int recPos, const qordb::SchemaRecord& r, std::vector<char>& image) {
  // Record types are numbered from 10000 by position and keys by 1000 per record: the record at
  // position 2 has type 10002, and its field 3 is key 2003.
  const int recType = 10000 + recPos;
  const int size = static_cast<int>(image.size());
  int pk = FirstUniqueField(r);
  void* buf = image.data();
  if (pk < 0) {
    bool exists = false;
    int status = HasIdenticalRow(h, db, recType, image, &exists);
    // When the row exists the status is 0, so the caller sees success although nothing is written.
    if (status != 0 || exists) return status;
    return QdbNewRec(h, db, recType, size, &buf);
  }
  // The search below names no key itself, so the key must be set first.
  int status = QdbDefineKey(h, db, recType, recPos * 1000 + pk);
  if (status != 0) return status;
  // The search works on a copy, so nothing it puts into its buffer can reach the image that is to
  // be written.
  std::vector<char> probe = image;
  void* pbuf = probe.data();
  status = QdbFindRec(h, db, recType, size, &pbuf);
  if (status == kStatusNotFound) return QdbNewRec(h, db, recType, size, &buf);
  if (status != 0) return status;
  // The whole image is handed over, so columns that the seed leaves out go in as zeros.
  return QdbModRec(h, db, recType, size, &buf);
}

// Names are compared without regard to ASCII case. The result points into dbs, so the vector must
// outlive it unchanged.
const qordb::SchemaDatabase* FindDatabase(const std::vector<qordb::SchemaDatabase>& dbs, const std::string& name) {
  for (const auto& d : dbs)
    if (qordb::AsciiUpper(d.name) == qordb::AsciiUpper(name)) return &d;
  return nullptr;
}

// The schema record of a seed table, with its database and position there; SeedError for an
// unknown database or table.
const qordb::SchemaRecord& RecordOf(const Seed& seed, const SeedTable& t, const std::vector<qordb::SchemaDatabase>& dbs,
                                    const qordb::SchemaDatabase** database, int* position = nullptr) {
  // Errors here name the line of the table, since no row is involved yet.
  const std::string tableAt = seed.source + ":" + std::to_string(t.line);
  const qordb::SchemaDatabase* db = FindDatabase(dbs, t.database);
  if (!db) Fail(tableAt, "unknown database " + t.database);
  const int recPos = db->RecordPos(t.record);
  if (recPos < 0) Fail(tableAt, "unknown table " + t.record + " in " + db->name);
  *database = db;
  if (position) *position = recPos;
  return db->records[recPos];
}

int WriteSeeds(QdbHandle h, const std::vector<Seed>& seeds, const std::vector<qordb::SchemaDatabase>& dbs,
               std::string* error) {
  // The clock is read once for all seeds, so every "now" and "today" of a load agrees, even if the
  // load runs past midnight.
  int32_t now = 0;
  if (const int status = QdbGetServerTime(h, &now)) {
    if (error) *error = "the server clock cannot be read: " + StatusText(status);
    return status;
  }
  for (const Seed& seed : seeds) {
    for (const SeedTable& t : seed.tables) {
      const qordb::SchemaDatabase* db = nullptr;
      int recPos = 0;
      const qordb::SchemaRecord& r = RecordOf(seed, t, dbs, &db, &recPos);
      for (const SeedRow& row : t.rows) {
        const std::string rowAt = seed.source + ":" + std::to_string(row.line);
        std::vector<char> image = BuildRecord(r, t.columns, row.cells, rowAt, now);
        // The first refused row ends the writing; undoing the rows before it is left to LoadSeeds,
        // which holds the transaction.
        int status = WriteRow(h, db->number, recPos, r, image);
        if (status != 0) {
          if (error) *error = rowAt + ": " + r.name + " row refused with " + StatusText(status);
          return status;
        }
      }
    }
  }
  return 0;
}

}  // namespace

std::string RecordKey(long long n) {
  std::string digits = std::to_string(n);
  // 7 gives 22 zeros and "7". min keeps the unsigned subtraction from wrapping, and digits are
  // never cut off.
  return std::string(23 - std::min<size_t>(23, digits.size()), '0') + digits;
}

// Reads line by line, with the first word deciding what a line is; whatever is no keyword is a row
// of the latest table. A row whose first word is a keyword is therefore taken as that directive.
Seed ParseSeed(const std::string& text, const std::string& source) {
  Seed seed;
  seed.source = source;
  std::string database;
  int lineNo = 0;
  for (const std::string& raw : classic::Lines(text)) {
    ++lineNo;
    std::string line = Trim(raw);
    // The line was counted before this skip, so messages give the line as it stands in the file. A
    // row whose first cell begins with "#" must write it as \x23, or it is taken for a comment.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = source + ":" + std::to_string(lineNo);
    std::vector<std::string> words = Words(line);
    if (words[0] == "overrides") {
      if (words.size() != 1 || !database.empty()) Fail(where, "overrides stands alone before the first database");
      seed.overrides = true;
    } else if (words[0] == "database") {
      if (words.size() != 2) Fail(where, "database takes one name");
      database = words[1];
    } else if (words[0] == "table") {
      if (database.empty()) Fail(where, "table before any database");
      if (words.size() < 3) Fail(where, "table needs a name and at least one column");
      SeedTable t;
      t.database = database;
      t.record = words[1];
      t.columns.assign(words.begin() + 2, words.end());
      t.line = lineNo;
      seed.tables.push_back(std::move(t));
    } else {
      // After a line naming another database, the last table still belongs to the old one;
      // comparing the names refuses a row there until a new table is opened.
      if (seed.tables.empty() || seed.tables.back().database != database) Fail(where, "row outside a table");
      SeedTable& t = seed.tables.back();
      SeedRow row{SplitRow(line, where), lineNo};
      // Empty cells count: "a||b" gives three values.
      if (row.cells.size() != t.columns.size())
        Fail(where, std::to_string(row.cells.size()) + " values for " + std::to_string(t.columns.size()) + " columns");
      t.rows.push_back(std::move(row));
    }
  }
  return seed;
}

std::vector<char> BuildRecord(const qordb::SchemaRecord& record, const std::vector<std::string>& columns,
                              const std::vector<std::string>& cells, const std::string& where, int32_t now) {
  // Starting from zeros gives omitted columns a defined value and lets whole images be compared
  // byte by byte in HasIdenticalRow.
  std::vector<char> image(record.length, '\0');
  for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
    int pos = record.FieldPos(columns[i]);
    if (pos < 0) Fail(where, "no field " + columns[i] + " in " + record.name);
    PutValue(image, record.fields[pos], cells[i], now, where);
  }
  return image;
}

void CheckDistinctKeys(const std::vector<Seed>& seeds, const std::vector<qordb::SchemaDatabase>& databases) {
  struct Given {
    const Seed* seed;
    int line;
  };
  // database, record and the key's bytes -> where the row that holds it stands
  std::map<std::tuple<std::string, std::string, std::string>, Given> given;
  for (const Seed& seed : seeds) {
    for (const SeedTable& t : seed.tables) {
      const qordb::SchemaDatabase* db = nullptr;
      const qordb::SchemaRecord& r = RecordOf(seed, t, databases, &db);
      const int pk = FirstUniqueField(r);
      if (pk < 0) continue;
      const qordb::SchemaField& key = r.fields[pk];
      // Needed for the message only. When the key column is not given, the key is all zeros, so a
      // second such row counts as a duplicate and is reported with the key "(none)".
      const auto column =
          std::find_if(t.columns.begin(), t.columns.end(), [&](const std::string& c) { return r.FieldPos(c) == pk; });
      for (const SeedRow& row : t.rows) {
        const std::string rowAt = seed.source + ":" + std::to_string(row.line);
        // Keys are compared as stored bytes, so "@7" and the same key written out in 23 digits
        // collide. Building the full image also brings out bad cells of these tables before the
        // first write.
        const std::vector<char> image = BuildRecord(r, t.columns, row.cells, rowAt);
        auto [at, added] = given.try_emplace({qordb::AsciiUpper(db->name), r.name,
                                              std::string(image.data() + key.offset, key.length)},
                                             Given{&seed, row.line});
        if (added) continue;
        // "overrides" permits replacing rows of earlier seeds only; a key given twice within one
        // seed is refused even there.
        if (at->second.seed == &seed || !seed.overrides) {
          const std::string written = column == t.columns.end() ? "(none)" : row.cells[column - t.columns.begin()];
          throw SeedError(db->name + "." + r.name + " key " + written + " given twice: " + at->second.seed->source +
                          ":" + std::to_string(at->second.line) + " and " + rowAt +
                          (at->second.seed == &seed ? "" : " (a file that replaces rows begins with \"overrides\")"));
        }
        // The entry moves to the row that now holds the key. If seed B overrides a row of seed A,
        // a second row of B with that key then meets B's own entry and is refused.
        at->second = Given{&seed, row.line};
      }
    }
  }
}

int LoadSeeds(QdbHandle h, const std::vector<Seed>& seeds, const std::vector<qordb::SchemaDatabase>& databases,
              std::string* error) {
  int status = QdbBeginTransaction(h, "seed", 0, nullptr);
  if (status != 0) {
    if (error) *error = "the seed transaction cannot begin: " + StatusText(status);
    return status;
  }
  try {
    // Checked inside the transaction but before any row is written, so a refusal takes the same
    // way out as a failed write.
    CheckDistinctKeys(seeds, databases);
    status = WriteSeeds(h, seeds, databases, error);
  } catch (const SeedError& e) {
    if (error) *error = e.what();
    status = kStatusBadDefinition;
  }
  if (status != 0) {
    // 0 rolls back and 1, below, commits. The result of the rollback is ignored, so the caller
    // gets the status of the failure that led to it.
    QdbEndTransaction(h, 0);
    return status;
  }
  status = QdbEndTransaction(h, 1);
  if (status != 0 && error) *error = "the seed transaction cannot commit: " + StatusText(status);
  return status;
}

std::vector<qordb::SchemaDatabase> BuiltInDatabases() {
  std::vector<qordb::SchemaDatabase> databases;
  for (int i = 0; i < kAllSchemasCount; ++i) databases.push_back(qordb::ParseSchema(kAllSchemas[i].text));
  return databases;
}

std::vector<Seed> ReadSeeds(const std::string& seedFolder) {
  std::vector<Seed> seeds;
  // Only the file name goes into messages, not the folder.
  for (const auto& p : FilesOf(seedFolder, ".seed")) seeds.push_back(ParseSeed(ReadFile(p), p.filename().string()));
  return seeds;
}

int CreateDatabases(std::string* error, const std::string& making) {
  std::vector<std::string> texts;
  for (int i = 0; i < kAllSchemasCount; ++i) texts.push_back(kAllSchemas[i].text);
  std::string why;
  const int status = qordb::CreateDatabases(texts, &why, making);
  // The reason given by the creation is preferred; the bare status is used only when there is
  // none.
  if (status != 0 && error) *error = why.empty() ? "a database cannot be created: status " + std::to_string(status) : why;
  return status;
}

int CreateAndSeed(const std::string& seedFolder, std::string* error) {
  std::vector<qordb::SchemaDatabase> databases;
  std::vector<Seed> seeds;
  try {
    // The error text is already set by the call. The databases are created before the seeds are
    // read, so they stay in place even when a seed then proves unreadable.
    if (int status = CreateDatabases(error)) return status;
    databases = BuiltInDatabases();
    // All files are read and parsed before a connection is opened, so a malformed line stops the
    // load before any row is written.
    seeds = ReadSeeds(seedFolder);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return kStatusBadDefinition;
  }
  int h = qordb::Connect();
  if (h == 0) {
    if (error) *error = "the database server is not open";
    return 10004;
  }
  int status = LoadSeeds(h, seeds, databases, error);
  // Reached after success and after a returned failure alike; LoadSeeds has ended its transaction
  // by then.
  qordb::Disconnect(h);
  return status;
}

}  // namespace schema
