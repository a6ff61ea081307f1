#include "platform/qordb/QdbChanges.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ClassicText.h"

namespace qordb {

namespace {

// SQLite's varint: 7 bits a byte, most significant first, the high bit set on all but the last.
void PutVarint(std::string& out, uint64_t v) {
  char bytes[8];
  int n = 0;
  do {
    const char flag = n == 0 ? 0 : static_cast<char>(0x80);  // the last byte has none
    bytes[n++] = static_cast<char>(v & 0x7f) | flag;
    v >>= 7;
  } while (v && n < 8);
  while (n) out += bytes[--n];
}

uint64_t GetVarint(const char*& p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const auto b = static_cast<uint8_t>(*p++);
    v = (v << 7) | (b & 0x7f);
    if (!(b & 0x80)) break;
  }
  return v;
}

void PutBigEndian(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// A declared column type's affinity by SQLite's rules, in their order: 'i'nteger, 't'ext,
// 'b'lob (none), 'r'eal or 'n'umeric.
char Affinity(std::string type) {
  for (char& ch : type) ch = classic::ToUpper(ch);
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT")) return 'i';
  if (has("CHAR") || has("CLOB") || has("TEXT")) return 't';
  if (has("BLOB") || type.empty()) return 'b';
  return has("REAL") || has("FLOA") || has("DOUB") ? 'r' : 'n';
}

// A key of a rowid, encoded as a changeset holds it.
std::string RowidText(sqlite3_int64 rowid) {
  std::string key(1, '\x01');
  PutBigEndian(key, static_cast<uint64_t>(rowid));
  return key;
}

// One value as a changeset holds it: a type byte, then the value. A whole number in a real
// column is stored as an integer; it is given as the real it reads as.
void PutValue(std::string& out, sqlite3_value* v, bool real) {
  const int type = sqlite3_value_type(v);
  switch (real && type == SQLITE_INTEGER ? SQLITE_FLOAT : type) {
    case SQLITE_INTEGER:
      out += '\x01';
      PutBigEndian(out, static_cast<uint64_t>(sqlite3_value_int64(v)));
      break;
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      uint64_t bits = 0;
      std::memcpy(&bits, &d, sizeof bits);
      out += '\x02';
      PutBigEndian(out, bits);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
      const void* p = text ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
      const int n = sqlite3_value_bytes(v);
      out += text ? '\x03' : '\x04';
      PutVarint(out, static_cast<uint64_t>(n));
      if (n > 0) out.append(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    default: out += '\x05';
  }
}

// The length of the encoded value at p.
size_t ValueLength(const char* p) {
  const char* at = p + 1;
  switch (*p) {
    case '\x01':
    case '\x02': return 9;
    case '\x03':
    case '\x04': {
      const uint64_t n = GetVarint(at);
      return static_cast<size_t>(at - p) + n;
    }
    default: return 1;
  }
}

// The encoded values of a record, each as a view into it.
std::vector<std::string_view> Split(std::string_view record, int columns) {
  std::vector<std::string_view> values;
  values.reserve(static_cast<size_t>(columns));
  const char* p = record.data();
  for (int i = 0; i < columns; ++i) {
    const size_t n = ValueLength(p);
    values.emplace_back(p, n);
    p += n;
  }
  return values;
}

// Binds the encoded value at p to parameter i; its length.
size_t BindValue(sqlite3_stmt* s, int i, const char* p) {
  const size_t n = ValueLength(p);
  uint64_t bits = 0;
  for (int b = 1; b <= 8 && (*p == '\x01' || *p == '\x02'); ++b) bits = (bits << 8) | static_cast<uint8_t>(p[b]);
  switch (*p) {
    case '\x01': sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(bits)); break;
    case '\x02': {
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      sqlite3_bind_double(s, i, d);
      break;
    }
    case '\x03':
    case '\x04': {
      const char* at = p + 1;
      const auto len = static_cast<int>(GetVarint(at));
      if (*p == '\x03') sqlite3_bind_text(s, i, at, len, SQLITE_STATIC);
      else sqlite3_bind_blob(s, i, at, len, SQLITE_STATIC);
      break;
    }
    default: sqlite3_bind_null(s, i);
  }
  return n;
}

}  // namespace

ChangeRecorder::ChangeRecorder(sqlite3* db) : db_(db) { sqlite3_preupdate_hook(db_, &ChangeRecorder::Hook, this); }

ChangeRecorder::~ChangeRecorder() {
  sqlite3_preupdate_hook(db_, nullptr, nullptr);
  for (Table& t : tables_) {
    sqlite3_finalize(t.select);
    sqlite3_finalize(t.range);
  }
}

void ChangeRecorder::Start() {
  Stop();
  on_ = true;
}

void ChangeRecorder::Stop() {
  on_ = false;
  broken_ = false;
  for (int t : order_) changes_[static_cast<size_t>(t)] = TableRows{};
  order_.clear();
  rows_ = 0;
}

void ChangeRecorder::Hook(void* self, sqlite3*, int op, const char* dbName, const char* table, sqlite3_int64 oldRowid,
                          sqlite3_int64 newRowid) {
  auto* r = static_cast<ChangeRecorder*>(self);
  if (r->on_ && std::strcmp(dbName, "main") == 0) r->OnChange(op, table, oldRowid, newRowid);
}

int ChangeRecorder::TableOf(const char* name) {
  // SQLite hands the same name text for a table each time: found by its address first.
  auto at = byAddress_.find(name);
  if (at != byAddress_.end() && tables_[static_cast<size_t>(at->second)].name == name) return at->second;
  auto it = tableIndex_.find(name);
  if (it != tableIndex_.end()) return byAddress_[name] = it->second;
  Table t;
  t.name = name;
  char* sql = sqlite3_mprintf("PRAGMA main.table_info(%Q)", name);
  sqlite3_stmt* s = nullptr;
  int rc = sql ? sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) : SQLITE_NOMEM;
  sqlite3_free(sql);
  if (rc == SQLITE_OK)
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      t.names.emplace_back(column ? column : "");
      const char affinity = Affinity(type ? type : "");
      t.real.push_back(affinity == 'r');
      t.pk.push_back(sqlite3_column_int(s, 5) > 0 ? 1 : 0);
      if (t.pk.back()) t.intKey = !t.recorded && affinity == 'i' ? static_cast<int>(t.pk.size()) - 1 : -1;
      t.recorded = t.recorded || t.pk.back();
    }
  sqlite3_finalize(s);
  // Only the rowid's alias may be AUTOINCREMENT: such a key is the rowid (others are not looked
  // for, which costs a statement).
  int autoincrement = 0;
  if (rc == SQLITE_DONE && t.intKey >= 0 &&
      sqlite3_table_column_metadata(db_, "main", name, t.names[static_cast<size_t>(t.intKey)].c_str(), nullptr,
                                    nullptr, nullptr, nullptr, &autoincrement) != SQLITE_OK)
    rc = SQLITE_ERROR;
  t.rowidKey = autoincrement != 0;
  if (rc != SQLITE_DONE) return -1;  // not kept: read again next time
  t.columns = static_cast<int>(t.pk.size());
  const int index = static_cast<int>(tables_.size());
  tables_.push_back(std::move(t));
  changes_.emplace_back();
  tableIndex_.emplace(name, index);
  byAddress_[name] = index;
  return index;
}

void ChangeRecorder::OnChange(int op, const char* name, sqlite3_int64 oldRowid, sqlite3_int64 newRowid) {
  const int index = TableOf(name);
  if (index < 0 || sqlite3_preupdate_count(db_) != tables_[static_cast<size_t>(index)].columns) {
    broken_ = true;
    return;
  }
  const Table& t = tables_[static_cast<size_t>(index)];
  if (!t.recorded) return;
  // The primary key values of one side, and its whole record (when asked for).
  auto side = [&](int (*get)(sqlite3*, int, sqlite3_value**), std::string& key, std::string* record) {
    for (int i = 0; i < t.columns; ++i) {
      const bool pk = t.pk[static_cast<size_t>(i)];
      if (!record && !pk) continue;
      sqlite3_value* v = nullptr;
      if (get(db_, i, &v) != SQLITE_OK || !v) {
        broken_ = true;
        return;
      }
      std::string& into = record ? *record : key;
      const size_t at = into.size();
      PutValue(into, v, t.real[static_cast<size_t>(i)]);
      if (record && pk) key.append(into, at, std::string::npos);
    }
  };
  std::string oldKey, old, newKey;
  bool known = false;  // the old row was changed before in the transaction
  if (op != SQLITE_INSERT) {
    // A row changed before in the transaction keeps its first values: only its key is read again.
    if (t.rowidKey) oldKey = RowidText(oldRowid);
    else side(&sqlite3_preupdate_old, oldKey, nullptr);
    known = Touched(index, oldKey);
    if (!known) {
      oldKey.clear();
      side(&sqlite3_preupdate_old, oldKey, &old);
    }
  }
  if (op != SQLITE_DELETE) {
    if (t.rowidKey) newKey = RowidText(newRowid);
    else side(&sqlite3_preupdate_new, newKey, nullptr);
  }
  // An update of the primary key counts as a delete and an insert, as in SQLite's sessions.
  const bool inserts = op == SQLITE_INSERT || (op == SQLITE_UPDATE && newKey != oldKey);
  if (op != SQLITE_INSERT && !known) Touch(index, std::move(oldKey), true, std::move(old));
  if (inserts) Touch(index, std::move(newKey), false, {});
}

bool ChangeRecorder::Touched(int table, const std::string& key) const {
  const TableRows& tr = changes_[static_cast<size_t>(table)];
  return tr.index.count(key) != 0;
}

void ChangeRecorder::Touch(int table, std::string key, bool before, std::string old) {
  TableRows& tr = changes_[static_cast<size_t>(table)];
  if (tr.rows.empty()) order_.push_back(table);
  if (!tr.index.try_emplace(key, tr.rows.size()).second) return;  // its first change is kept
  tr.rows.push_back({std::move(key), before, std::move(old)});
  ++rows_;
}

sqlite3_stmt* ChangeRecorder::Select(Table& t, bool range) {
  sqlite3_stmt*& s = range ? t.range : t.select;
  if (s) return s;
  std::string sql = "SELECT ";
  std::string where, order;
  for (size_t i = 0; i < t.names.size(); ++i) {
    char* name = sqlite3_mprintf("\"%w\"", t.names[i].c_str());
    sql += (i ? ", " : "") + std::string(name);
    if (range && static_cast<int>(i) == t.intKey) {
      where = " WHERE " + std::string(name) + " BETWEEN ?1 AND ?2";
      order = " ORDER BY " + std::string(name);
    } else if (!range && t.pk[i]) {
      where += (where.empty() ? " WHERE " : " AND ") + std::string(name) + " = ?";
    }
    sqlite3_free(name);
  }
  char* table = sqlite3_mprintf("\"%w\"", t.name.c_str());
  sql += " FROM main." + std::string(table) + where + order;
  sqlite3_free(table);
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  return s;
}

void ChangeRecorder::PutRow(const Table& t, sqlite3_stmt* s) {
  for (int i = 0; i < t.columns; ++i) PutValue(now_, sqlite3_column_value(s, i), t.real[static_cast<size_t>(i)]);
}

int ChangeRecorder::ReadRow(Table& t, const std::string& key) {
  sqlite3_stmt* s = Select(t, false);
  if (!s) return -1;
  const char* p = key.data();
  for (int i = 1; p < key.data() + key.size(); ++i) p += BindValue(s, i, p);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) PutRow(t, s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

bool ChangeRecorder::ReadRows(Table& t, const std::vector<Row>& rows) {
  now_.clear();
  at_.assign(rows.size(), {kGone, 0});
  ids_.clear();
  // Rows of an integer key are read by ranges of consecutive keys, each one stepped read;
  // the others one by one.
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& key = rows[r].key;
    if (t.intKey >= 0 && key.size() == 9 && key[0] == '\x01') {
      const char* p = key.data();
      uint64_t bits = 0;
      for (int b = 1; b <= 8; ++b) bits = (bits << 8) | static_cast<uint8_t>(p[b]);
      ids_.emplace_back(static_cast<int64_t>(bits), r);
      continue;
    }
    const size_t from = now_.size();
    const int found = ReadRow(t, key);
    if (found < 0) return false;
    if (found) at_[r] = {from, now_.size() - from};
  }
  if (ids_.empty()) return true;
  std::sort(ids_.begin(), ids_.end());
  sqlite3_stmt* s = Select(t, true);
  if (!s) return false;
  for (size_t first = 0; first < ids_.size();) {
    size_t last = first;
    while (last + 1 < ids_.size() && ids_[last].first != INT64_MAX && ids_[last + 1].first == ids_[last].first + 1)
      ++last;
    sqlite3_bind_int64(s, 1, ids_[first].first);
    sqlite3_bind_int64(s, 2, ids_[last].first);
    int rc;
    size_t next = first;  // the first row of the range not yet found
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      sqlite3_value* v = sqlite3_column_value(s, t.intKey);
      if (sqlite3_value_type(v) != SQLITE_INTEGER) continue;  // a real between two keys
      const int64_t id = sqlite3_value_int64(v);
      while (next <= last && ids_[next].first < id) ++next;  // gone
      if (next > last) break;
      if (ids_[next].first != id) continue;
      const size_t from = now_.size();
      PutRow(t, s);
      at_[ids_[next].second] = {from, now_.size() - from};
      ++next;
    }
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    first = last + 1;
  }
  return true;
}

bool ChangeRecorder::Changeset(std::string* out) {
  out->clear();
  if (broken_) return false;
  for (int index : order_) {
    Table& t = tables_[static_cast<size_t>(index)];
    const std::vector<Row>& rows = changes_[static_cast<size_t>(index)].rows;
    if (!ReadRows(t, rows)) return false;
    // Written in place; taken back when no row of the table changed in all.
    const size_t start = out->size();
    *out += 'T';
    PutVarint(*out, static_cast<uint64_t>(t.columns));
    out->append(reinterpret_cast<const char*>(t.pk.data()), t.pk.size());
    out->append(t.name.c_str(), t.name.size() + 1);
    const size_t header = out->size();
    for (size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      const bool now = at_[r].first != kGone;
      const std::string_view current = now ? std::string_view(now_).substr(at_[r].first, at_[r].second) : "";
      if (row.before && now) {
        const std::vector<std::string_view> was = Split(row.old, t.columns), is = Split(current, t.columns);
        const size_t at = out->size();
        *out += static_cast<char>(SQLITE_UPDATE);
        *out += '\0';  // direct
        changed_.clear();
        bool differs = false;
        for (size_t i = 0; i < was.size(); ++i) {
          const bool d = was[i] != is[i];
          differs = differs || (d && !t.pk[i]);
          out->append(d || t.pk[i] ? was[i] : std::string_view("\0", 1));
          changed_.append(d && !t.pk[i] ? is[i] : std::string_view("\0", 1));
        }
        if (differs) *out += changed_;
        else out->resize(at);
      } else if (row.before || now) {
        *out += static_cast<char>(now ? SQLITE_INSERT : SQLITE_DELETE);
        *out += '\0';
        out->append(now ? current : std::string_view(row.old));
      }
    }
    if (out->size() == header) out->resize(start);
  }
  return true;
}

}  // namespace qordb
