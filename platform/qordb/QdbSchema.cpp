/*
 * Turns a definition text into record layouts and then into the binary description block.
 * ParseSchema reads the text line by line and gives each field its place from the running length
 * of its record, so the order of the lines is the layout. The helpers before it check single words
 * and whole lines and end the parse with a SchemaError that carries the line number.
 * BuildDescriptionBlock does no such checks of names or offsets: it relies on the limits
 * ParseSchema has enforced. Names keep the case they were written in, but are compared through
 * AsciiUpper.
 */
#include "platform/qordb/QdbSchema.h"

#include <cstring>
#include <set>

#include "base/ClassicText.h"

namespace qordb {

// Works on bytes without asking the locale, so two processes compare names alike; bytes outside a
// to z pass through unchanged.
std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

int SchemaRecord::FieldPos(const std::string& fieldName) const {
  const std::string up = AsciiUpper(fieldName);
  for (size_t i = 0; i < fields.size(); ++i)
    if (AsciiUpper(fields[i].name) == up) return static_cast<int>(i);
  return -1;
}

int SchemaDatabase::RecordPos(const std::string& recordName) const {
  const std::string up = AsciiUpper(recordName);
  for (size_t i = 0; i < records.size(); ++i)
    if (AsciiUpper(records[i].name) == up) return static_cast<int>(i);
  return -1;
}

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw SchemaError("line " + std::to_string(line) + ": " + what);
}

// Keeping names to ASCII letters, digits and the underscore also keeps the line feed out of them,
// which BuildDescriptionBlock uses to end each name.
bool IsName(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Takes the whole word or nothing: for "12x" the conversion stops after 2 of 3 characters and the
// word is refused.
int ToInt(const std::string& s, int line, const char* what) {
  if (s.empty()) Fail(line, std::string("missing ") + what);
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(s, &used, 10);
  } catch (const std::exception&) {
    // The word is not empty here, so 0 can't equal its size and the check below refuses it.
    used = 0;
  }
  if (used != s.size() || v < -2147483647L || v > 2147483647L) Fail(line, std::string("bad ") + what + " '" + s + "'");
  return static_cast<int>(v);
}

// 0 means that the type fixes no length, as for c; callers then ask only for at least 1 byte.
int FixedLength(char type) {
  switch (type) {
    case 's': return 2;
    case 'i': case 'l': case 'f': case 'd': return 4;
    case 'F': return 8;
    default: return 0;
  }
}

// Options after the fixed words of a field, key or group line.
struct Options {
  bool unique = false, index = false, isUnsigned = false, nocase = false, ours = false;
  int offset = -1;
};

// Reads words from position from to the end of the line, accepting the options of every kind of
// line; the caller refuses those its kind does not take. An offset of -1 tells that no @ word was
// given.
Options ReadOptions(const std::vector<std::string>& t, size_t from, int line) {
  Options o;
  for (size_t i = from; i < t.size(); ++i) {
    const std::string& w = t[i];
    if (w == "unique") o.unique = true;
    else if (w == "index") o.index = true;
    else if (w == "unsigned") o.isUnsigned = true;
    else if (w == "nocase") o.nocase = true;
    else if (w == "ours") o.ours = true;
    else if (w.size() > 1 && w[0] == '@') o.offset = ToInt(w.substr(1), line, "offset");
    else Fail(line, "unknown word '" + w + "'");
  }
  if (o.unique && o.index) Fail(line, "a key is either unique or index");
  return o;
}

// convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep, after the fields
// of record r.
SchemaConversion ReadConversion(const std::vector<std::string>& t, const SchemaRecord& r, int line) {
  const char* usage = "expected: convert <earlier size> <FIELD> <type> <length> @<offset> [unsigned] text|keep";
  // Seven words without "unsigned", eight with it: in "convert 40 NUM l 4 @8 text" the offset is
  // word 5 and the last word says how.
  if (t.size() < 7 || t.size() > 8 || !IsName(t[2]) || t[5].size() < 2 || t[5][0] != '@') Fail(line, usage);
  SchemaConversion c;
  c.line = line;
  c.earlierLength = ToInt(t[1], line, "earlier size");
  SchemaField& f = c.earlier;
  f.name = t[2];
  f.line = line;
  if (t[3].size() != 1 || std::strchr("csilfFd", t[3][0]) == nullptr) Fail(line, "unknown type letter '" + t[3] + "'");
  f.type = t[3][0];
  f.length = ToInt(t[4], line, "length");
  const int fixed = FixedLength(f.type);
  if ((fixed != 0 && f.length != fixed) || f.length < 1) Fail(line, "field " + f.name + " cannot be " + t[4] + " bytes long");
  f.offset = ToInt(t[5].substr(1), line, "offset");
  // d counts as unsigned by itself, and the next check refuses the word "unsigned" beside it.
  f.isUnsigned = f.type == 'd' || (t.size() == 8 && t[6] == "unsigned");
  if (t.size() == 8 && (t[6] != "unsigned" || std::strchr("sil", f.type) == nullptr)) Fail(line, usage);
  const std::string& how = t.back();
  if (how != "text" && how != "keep") Fail(line, usage);
  c.how = how[0];
  // The field may end exactly where the earlier row ends: 4 bytes at 36 fit in 40, at 37 they
  // would end at 41 and are refused.
  if (c.earlierLength < 1 || f.offset < 0 || f.offset + f.length > c.earlierLength)
    Fail(line, "field " + f.name + " does not lie within the earlier " + std::to_string(c.earlierLength) + " bytes");
  // Only fields on the lines above are known here, so a convert line must follow the field it
  // names.
  const int pos = r.FieldPos(f.name);
  if (pos < 0 || r.fields[pos].type != 'c') Fail(line, "convert: record " + r.name + " has no text field " + f.name + " before it");
  const SchemaField& now = r.fields[pos];
  if (c.how == 't' && std::strchr("sild", f.type) == nullptr) Fail(line, "text converts the numbers s, i, l and d");
  // With today's field at 10 and 20 bytes long, 8 earlier bytes at 12 lie inside it; at 25 they
  // would end at 33, past its end at 30.
  if (c.how == 'k' && (f.type != 'c' || f.offset < now.offset || f.offset + f.length > now.offset + now.length))
    Fail(line, "keep: the earlier bytes of " + f.name + " must lie inside today's field of that name");
  // The same field may be converted once for each earlier size, so the size and the name together
  // must be new.
  for (const SchemaConversion& prev : r.conversions)
    if (prev.earlierLength == c.earlierLength && AsciiUpper(prev.earlier.name) == AsciiUpper(f.name))
      Fail(line, "field " + f.name + " of the earlier " + std::to_string(c.earlierLength) + " bytes converted twice");
  return c;
}

// Can be asked only once all fields of the record are read, as its length grows with each; a
// declared size of -1 means none was given.
void CheckRecordSize(const SchemaRecord& r, int declared) {
  if (declared >= 0 && declared != r.length)
    Fail(r.line, "record " + r.name + ": fields add up to " + std::to_string(r.length) + " bytes, size says " +
                     std::to_string(declared));
}

}  // namespace

SchemaDatabase ParseSchema(const std::string& text) {
  SchemaDatabase db;
  bool haveDb = false;
  int declaredSize = -1;
  std::set<std::string> recordNames, counterNames;
  int line = 0;
  // Split without streams: a stream takes the process's global C++ locale under its lock, which
  // a child forked beside a host thread's stream could find held.
  for (std::string& raw : classic::Lines(text)) {
    // Counted before blank and comment lines are skipped, so that messages give the line as it
    // stands in the text.
    ++line;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    const std::vector<std::string> t = classic::Words(raw);
    if (t.empty()) continue;
    // The keywords are matched in lower case only: "key" begins a compound key, while "KEY c 10"
    // declares a field of that name.
    const std::string& word = t[0];
    if (word == "database") {
      if (haveDb) Fail(line, "a second database line");
      if (t.size() != 3 || !IsName(t[1])) Fail(line, "expected: database <NAME> <number>");
      db.name = t[1];
      db.number = ToInt(t[2], line, "database number");
      haveDb = true;
      continue;
    }
    if (!haveDb) Fail(line, "the database line must come first");
    if (word == "counter") {
      if (t.size() < 2 || t.size() > 3 || !IsName(t[1])) Fail(line, "expected: counter <NAME> [<start>]");
      if (!counterNames.insert(AsciiUpper(t[1])).second) Fail(line, "counter " + t[1] + " twice");
      db.counters.push_back({t[1], t.size() == 3 ? ToInt(t[2], line, "counter start") : 1});
      continue;
    }
    if (word == "record") {
      // The record before is complete now; its declared size must be checked before the new
      // record's replaces it.
      if (!db.records.empty()) CheckRecordSize(db.records.back(), declaredSize);
      if (t.size() < 2 || !IsName(t[1])) Fail(line, "expected: record <NAME> [size <bytes>] [ours]");
      if (!recordNames.insert(AsciiUpper(t[1])).second) Fail(line, "record " + t[1] + " twice");
      SchemaRecord r;
      r.name = t[1];
      r.line = line;
      declaredSize = -1;
      for (size_t i = 2; i < t.size(); ++i) {
        if (t[i] == "size" && i + 1 < t.size()) declaredSize = ToInt(t[++i], line, "size");
        else if (t[i] == "ours") r.ours = true;
        else Fail(line, "unknown word '" + t[i] + "'");
      }
      if (db.records.size() >= 1000) Fail(line, "more than 1000 records");
      db.records.push_back(std::move(r));
      continue;
    }
    if (db.records.empty()) Fail(line, "a field before the first record");
    SchemaRecord& r = db.records.back();
    if (word == "convert") {
      // A conversion takes no field position and adds no bytes to the record.
      r.conversions.push_back(ReadConversion(t, r, line));
      continue;
    }
    // The server numbers a field as record position * 1000 + field position, so field 5 of record
    // 2 is 2005; a position of 1000 would run into the next record's numbers.
    if (r.fields.size() >= 1000) Fail(line, "more than 1000 fields in record " + r.name);
    SchemaField f;
    f.line = line;
    if (word == "group") {
      if (t.size() < 2 || !IsName(t[1])) Fail(line, "expected: group <NAME> [ours]");
      Options o = ReadOptions(t, 2, line);
      if (o.unique || o.index || o.isUnsigned || o.nocase || o.offset >= 0) Fail(line, "a group takes only 'ours'");
      f.name = t[1];
      f.type = 'g';
      // A group takes a position among the fields but no bytes: the next data field begins at the
      // same offset.
      f.offset = r.length;
      f.ours = o.ours;
    } else if (word == "key") {
      if (t.size() < 3 || !IsName(t[1])) Fail(line, "expected: key <NAME> <member>[,<member>...] [unique] [ours]");
      // Members may be written "A,B" or "A, B".
      std::string list = t[2];
      size_t next = 3;
      while (!list.empty() && list.back() == ',' && next < t.size()) list += t[next++];
      Options o = ReadOptions(t, next, line);
      if (o.index || o.isUnsigned || o.nocase || o.offset >= 0) Fail(line, "a key takes only 'unique' and 'ours'");
      f.name = t[1];
      f.type = 'k';
      // A key line without "unique" still makes an index; 'n' is left to data fields.
      f.keyKind = o.unique ? 'u' : 'i';
      f.offset = r.length;
      f.ours = o.ours;
      for (const std::string& m : classic::Pieces(list, ',')) {
        const int pos = r.FieldPos(m);
        if (pos < 0) Fail(line, "key " + f.name + ": no field " + m + " before it");
        const char mt = r.fields[pos].type;
        if (mt == 'g' || mt == 'k') Fail(line, "key " + f.name + ": member " + m + " is no data field");
        f.members.push_back(pos);
        // Members of 4 and 10 bytes give a key length of 14, while the record's own length stays
        // as it is: a key has no bytes of its own in the buffer.
        f.length += r.fields[pos].length;
      }
      if (f.members.empty()) Fail(line, "key " + f.name + " without members");
    } else {
      if (t.size() < 3 || !IsName(word)) Fail(line, "expected: <FIELD> <type> <length> [options]");
      if (t[1].size() != 1 || std::strchr("csilfFd", t[1][0]) == nullptr) Fail(line, "unknown type letter '" + t[1] + "'");
      // With no data field after a compound key, the running offset kept in every key is the
      // record's full length.
      for (const SchemaField& prev : r.fields)
        if (prev.type == 'k') Fail(line, "data field " + word + " after a compound key");
      f.name = word;
      f.type = t[1][0];
      f.length = ToInt(t[2], line, "length");
      const int fixed = FixedLength(f.type);
      if (fixed != 0 && f.length != fixed)
        Fail(line, std::string("type ") + f.type + " is " + std::to_string(fixed) + " bytes long");
      if (f.length < 1) Fail(line, "length must be at least 1");
      Options o = ReadOptions(t, 3, line);
      if (o.isUnsigned && f.type != 's' && f.type != 'l' && f.type != 'i') Fail(line, "unsigned is for s, i and l");
      if (o.nocase && f.type != 'c') Fail(line, "nocase is for c");
      f.keyKind = o.unique ? 'u' : o.index ? 'i' : 'n';
      f.isUnsigned = o.isUnsigned;
      f.offset = r.length;
      f.ours = o.ours;
      f.nocase = o.nocase;
      // An @ offset only confirms the computed place and never moves the field: after a 2-byte
      // first field the next lies at 2, and "@4" is refused.
      if (o.offset >= 0 && o.offset != f.offset)
        Fail(line, "field " + f.name + " lies at " + std::to_string(f.offset) + ", not at " + std::to_string(o.offset));
      r.length += f.length;
    }
    // Asked before the field is added, or it would find itself; groups and keys share one set of
    // names with the data fields.
    if (r.FieldPos(f.name) >= 0) Fail(line, "field " + f.name + " twice in record " + r.name);
    r.fields.push_back(std::move(f));
  }
  // Reached only when the text holds nothing but blank lines and comments, since any other first
  // line has failed already.
  if (!haveDb) Fail(line, "no database line");
  if (!db.records.empty()) CheckRecordSize(db.records.back(), declaredSize);
  // The block stores the length with the header in 16 bits: with 8 header bytes a record may have
  // at most 32759 of its own.
  for (const SchemaRecord& r : db.records)
    if (r.length + kRecordHeader > 32767) Fail(r.line, "record " + r.name + " is too long");
  return db;
}

std::vector<std::string> SchemaWarnings(const SchemaDatabase& db) {
  std::vector<std::string> out;
  // By the numbering record * 1000 + field, this field is 0 * 1000 + 1 = 1. ParseSchema lets it
  // pass.
  if (!db.records.empty() && db.records[0].fields.size() > 1 && db.records[0].fields[1].keyKind != 'n')
    out.push_back("line " + std::to_string(db.records[0].fields[1].line) +
                  ": key number 1 means no key: the first record's second field cannot serve as a key");
  return out;
}

namespace {

// Low byte first: 300 is stored as 2C 01. Higher bits are dropped silently, so callers must keep
// values within 16 bits, and b must already reach past at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  // Shifted as unsigned, so a negative number gives its two's complement bytes: -1 becomes four
  // FF.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

}  // namespace

// Counts first, so that the tables can be laid out in one zeroed block and filled by offset; the
// names are appended last. CreateDatabases compares two such blocks to see whether a definition
// changed, so what is left out here, such as conversions and the "ours" marks, makes no difference
// there.
std::vector<uint8_t> BuildDescriptionBlock(const SchemaDatabase& db) {
  constexpr int kHeader = 22, kFile = 60, kRecord = 12, kField = 20, kKey = 8;
  int fieldCount = 0, keyCount = 0;
  for (const SchemaRecord& r : db.records) {
    fieldCount += static_cast<int>(r.fields.size());
    for (const SchemaField& f : r.fields) keyCount += static_cast<int>(f.members.size());
  }
  if (fieldCount > 32767 || keyCount > 32767) throw SchemaError("database " + db.name + " has too many fields");
  const int recordCount = static_cast<int>(db.records.size());
  // What is not written below stays zero, among it the counts of sets, members and sorts at 14, 16
  // and 18.
  std::vector<uint8_t> b(kHeader + kFile + kRecord * recordCount + kField * fieldCount + kKey * keyCount, 0);
  // Header: database number and a tag, then the table counts (files, records, fields, sets,
  // members, sorts, keys).
  Put32(b, 0, db.number);
  std::memcpy(&b[4], "QDB1", 4);
  Put16(b, 8, 1);
  Put16(b, 10, recordCount);
  Put16(b, 12, fieldCount);
  Put16(b, 20, keyCount);
  // The one file entry: the database's file name.
  const std::string file = (db.name + ".db").substr(0, kFile - 1);
  // Cut to 59 of the 60 bytes, so that a zero always ends the name.
  std::memcpy(&b[kHeader], file.data(), file.size());
  // The tables follow one another: with 2 records and 5 fields, records begin at 82, fields at 82
  // + 24 = 106 and keys at 106 + 100 = 206.
  size_t rec = kHeader + kFile;
  size_t fld = rec + kRecord * recordCount;
  size_t key = fld + kField * fieldCount;
  // Field and key entries are numbered through all records, not afresh in each.
  int globalField = 0, globalKey = 0;
  for (int rp = 0; rp < recordCount; ++rp, rec += kRecord) {
    const SchemaRecord& r = db.records[rp];
    Put16(b, rec + 0, rp);
    Put16(b, rec + 2, kRecordHeader + r.length);
    Put16(b, rec + 4, kRecordHeader);
    Put16(b, rec + 6, globalField);
    Put16(b, rec + 8, static_cast<int>(r.fields.size()));
    const int firstField = globalField;
    for (size_t fp = 0; fp < r.fields.size(); ++fp, fld += kField, ++globalField) {
      const SchemaField& f = r.fields[fp];
      b[fld + 0] = static_cast<uint8_t>(f.keyKind);
      b[fld + 1] = static_cast<uint8_t>(f.type);
      Put16(b, fld + 2, f.length);
      Put16(b, fld + 4, static_cast<int>(fp));
      b[fld + 6] = f.nocase ? 1 : 0;
      // For a compound key this is the number of its first key entry, taken before the loop below
      // moves globalKey on; for others the offset in the stored record, so buffer offset 6 becomes
      // 14.
      Put16(b, fld + 14, f.type == 'k' ? globalKey : kRecordHeader + f.offset);
      Put16(b, fld + 16, rp);
      Put16(b, fld + 18, f.isUnsigned ? kFlagUnsigned : 0);
      for (size_t m = 0; m < f.members.size(); ++m, key += kKey, ++globalKey) {
        Put16(b, key + 0, globalField);
        // Members are positions within the record; with the record's first field at 12, member 3
        // is entry 15 of the field table.
        Put16(b, key + 2, firstField + f.members[m]);
        Put16(b, key + 4, static_cast<int>(m));
      }
    }
  }
  // Names carry no index: all record names, then all field names, stand in the order of their
  // tables, and a reader pairs them by counting.
  for (const SchemaRecord& r : db.records) {
    b.insert(b.end(), r.name.begin(), r.name.end());
    b.push_back('\n');
  }
  for (const SchemaRecord& r : db.records)
    for (const SchemaField& f : r.fields) {
      b.insert(b.end(), f.name.begin(), f.name.end());
      b.push_back('\n');
    }
  return b;
}

}  // namespace qordb
