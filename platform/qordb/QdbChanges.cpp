#include "platform/qordb/QdbChanges.h"

#include <cctype>
#include <cstring>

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

// Whether a declared column type has real affinity (SQLite's rules, in their order).
bool RealAffinity(std::string type) {
  for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB")) return false;
  return has("REAL") || has("FLOA") || has("DOUB");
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
std::vector<std::string_view> Split(const std::string& record, int columns) {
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

}  // namespace

ChangeRecorder::ChangeRecorder(sqlite3* db) : db_(db) { sqlite3_preupdate_hook(db_, &ChangeRecorder::Hook, this); }

ChangeRecorder::~ChangeRecorder() { sqlite3_preupdate_hook(db_, nullptr, nullptr); }

void ChangeRecorder::Start() {
  Stop();
  on_ = true;
}

void ChangeRecorder::Stop() {
  on_ = false;
  broken_ = false;
  for (int t : order_) changes_[static_cast<size_t>(t)] = TableRows{};
  order_.clear();
  pending_.clear();
  rows_ = 0;
}

void ChangeRecorder::EndStatement(bool succeeded) {
  if (succeeded)
    for (const Pending& p : pending_) Keep(p);
  pending_.clear();
}

void ChangeRecorder::Hook(void* self, sqlite3*, int op, const char* dbName, const char* table, sqlite3_int64,
                          sqlite3_int64) {
  auto* r = static_cast<ChangeRecorder*>(self);
  if (r->on_ && std::strcmp(dbName, "main") == 0) r->OnChange(op, table);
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
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      t.real.push_back(RealAffinity(type ? type : ""));
      t.pk.push_back(sqlite3_column_int(s, 5) > 0 ? 1 : 0);
      t.recorded = t.recorded || t.pk.back();
    }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return -1;  // not kept: read again next time
  t.columns = static_cast<int>(t.pk.size());
  const int index = static_cast<int>(tables_.size());
  tables_.push_back(std::move(t));
  changes_.emplace_back();
  tableIndex_.emplace(name, index);
  byAddress_[name] = index;
  return index;
}

void ChangeRecorder::OnChange(int op, const char* name) {
  const int index = TableOf(name);
  if (index < 0 || sqlite3_preupdate_count(db_) != tables_[static_cast<size_t>(index)].columns) {
    broken_ = true;
    return;
  }
  const Table& t = tables_[static_cast<size_t>(index)];
  if (!t.recorded) return;
  // The record of one side, and its primary key values.
  auto side = [&](int (*get)(sqlite3*, int, sqlite3_value**), std::string& record, std::string& key) {
    for (int i = 0; i < t.columns; ++i) {
      sqlite3_value* v = nullptr;
      if (get(db_, i, &v) != SQLITE_OK || !v) {
        broken_ = true;
        return;
      }
      const size_t at = record.size();
      PutValue(record, v, t.real[static_cast<size_t>(i)]);
      if (t.pk[static_cast<size_t>(i)]) key.append(record, at, std::string::npos);
    }
  };
  Pending before{index, SQLITE_DELETE, {}, {}, {}}, after{index, SQLITE_INSERT, {}, {}, {}};
  if (op != SQLITE_INSERT) side(&sqlite3_preupdate_old, before.old, before.key);
  if (op != SQLITE_DELETE) side(&sqlite3_preupdate_new, after.current, after.key);
  if (op == SQLITE_UPDATE && before.key == after.key) {
    after.op = SQLITE_UPDATE;
    after.old = std::move(before.old);
    pending_.push_back(std::move(after));
    return;
  }
  // An update of the primary key counts as a delete and an insert, as in SQLite's sessions.
  if (op != SQLITE_INSERT) pending_.push_back(std::move(before));
  if (op != SQLITE_DELETE) pending_.push_back(std::move(after));
}

void ChangeRecorder::Keep(const Pending& p) {
  TableRows& tr = changes_[static_cast<size_t>(p.table)];
  if (tr.rows.empty()) order_.push_back(p.table);
  auto [it, added] = tr.index.emplace(p.key, tr.rows.size());
  if (added) {
    Row row;
    row.before = p.op != SQLITE_INSERT;
    if (row.before) row.old = p.old;
    tr.rows.push_back(std::move(row));
    ++rows_;
  }
  Row& row = tr.rows[it->second];
  row.now = p.op != SQLITE_DELETE;
  if (row.now) row.current = p.current;
  else row.current.clear();
}

bool ChangeRecorder::Changeset(std::string* out) const {
  out->clear();
  if (broken_ || !pending_.empty()) return false;  // a statement not ended: its changes are unknown
  for (int index : order_) {
    const Table& t = tables_[static_cast<size_t>(index)];
    std::string body;
    for (const Row& row : changes_[static_cast<size_t>(index)].rows) {
      if (row.before && row.now) {
        const std::vector<std::string_view> was = Split(row.old, t.columns), is = Split(row.current, t.columns);
        std::string old, now;
        bool changed = false;
        for (size_t i = 0; i < was.size(); ++i) {
          const bool differs = was[i] != is[i];
          changed = changed || (differs && !t.pk[i]);
          old.append(differs || t.pk[i] ? was[i] : std::string_view("\0", 1));
          now.append(differs && !t.pk[i] ? is[i] : std::string_view("\0", 1));
        }
        if (!changed) continue;
        body += static_cast<char>(SQLITE_UPDATE);
        body += '\0';  // direct
        body += old;
        body += now;
      } else if (row.before != row.now) {
        body += static_cast<char>(row.now ? SQLITE_INSERT : SQLITE_DELETE);
        body += '\0';
        body += row.now ? row.current : row.old;
      }
    }
    if (body.empty()) continue;
    *out += 'T';
    PutVarint(*out, static_cast<uint64_t>(t.columns));
    out->append(reinterpret_cast<const char*>(t.pk.data()), t.pk.size());
    out->append(t.name.c_str(), t.name.size() + 1);
    *out += body;
  }
  return true;
}

}  // namespace qordb
