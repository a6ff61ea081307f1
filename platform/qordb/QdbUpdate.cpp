/*
 * Brings stored databases from the layout they were written with to today's. PlanChanges compares
 * the two definitions record by record and refuses a difference that no conversion carries;
 * ConvertRow then rewrites one row by a planned change. The new files stand as copies beside the
 * old ones until WriteUpdateList names them, and that list is the turning point: with it
 * FinishUpdate moves the copies over their files, without it the same copies count as leftovers
 * and are deleted. So every copy must be complete before the list is written.
 */
#include "platform/qordb/QdbUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/ClassicText.h"
#include "platform/qordb/QdbFileMark.h"
#include "platform/qordb/QdbJournal.h"
#include "platform/qordb/QdbWriteHook.h"
#include "base/SystemReason.h"

namespace qordb {

namespace {

bool IsData(const SchemaField& f) { return f.type != 'g' && f.type != 'k'; }

// The same bytes read the same way.
bool SameData(const SchemaField& a, const SchemaField& b) {
  return AsciiUpper(a.name) == AsciiUpper(b.name) && a.type == b.type && a.length == b.length &&
         a.offset == b.offset && a.isUnsigned == b.isUnsigned;
}

// The same entry of the definition: data, key and position alike.
bool SameEntry(const SchemaField& a, const SchemaField& b) {
  // A difference found only here, such as another keyKind, puts the record in the plan without
  // having its rows rewritten.
  return SameData(a, b) && a.keyKind == b.keyKind && a.nocase == b.nocase && a.members == b.members;
}

const SchemaField* DataField(const SchemaRecord& r, const std::string& name) {
  const int pos = r.FieldPos(name);
  return pos >= 0 && IsData(r.fields[pos]) ? &r.fields[pos] : nullptr;
}

const SchemaConversion* ConversionOf(const RecordChange& c, const std::string& name) {
  for (const SchemaConversion* conv : c.conversions)
    if (AsciiUpper(conv->earlier.name) == AsciiUpper(name)) return conv;
  return nullptr;
}

// "l 4 @478"
std::string Describe(const SchemaField& f) {
  return std::string(1, f.type) + " " + std::to_string(f.length) + " @" + std::to_string(f.offset) +
         (f.isUnsigned && f.type != 'd' ? " unsigned" : "");
}

// Whether every stored field is carried and every field of today's filled; *layoutSame when
// both hold the same fields in the same bytes.
bool Carried(const RecordChange& c, bool* layoutSame, std::string* why) {
  // Starts from the record lengths; the checks below can only turn it false.
  const SchemaRecord &was = *c.stored, &now = *c.now;
  *layoutSame = was.length == now.length;
  const std::string in = " of record " + now.name;
  for (const SchemaField& w : was.fields) {
    if (!IsData(w)) continue;
    const SchemaField* n = DataField(now, w.name);
    // Asked before the plain match, so a field with a conversion always means rewritten rows.
    if (const SchemaConversion* conv = ConversionOf(c, w.name)) {
      *layoutSame = false;
      if (SameData(conv->earlier, w)) continue;
      *why = "field " + w.name + in + " is stored as " + Describe(w) + ", its conversion (line " +
             std::to_string(conv->line) + ") reads " + Describe(conv->earlier);
      return false;
    }
    if (n && SameData(*n, w)) continue;
    *why = "field " + w.name + in + " (" + Describe(w) + ") " + (n ? "is " + Describe(*n) + " today" : "is gone today") +
           " and no conversion carries it";
    return false;
  }
  for (const SchemaConversion* conv : c.conversions)
    if (!DataField(was, conv->earlier.name)) {
      *why = "the conversion of line " + std::to_string(conv->line) + " reads field " + conv->earlier.name +
             ", which the stored record " + was.name + " lacks";
      return false;
    }
  // A new field starting at or past the stored length gets the zeros ConvertRow fills in. With 12
  // bytes stored, one at offset 12 passes, while one at offset 8 would read old bytes and is
  // refused unless a conversion names it.
  for (const SchemaField& n : now.fields) {
    if (!IsData(n)) continue;
    const SchemaField* w = DataField(was, n.name);
    if (w && SameData(*w, n)) continue;
    *layoutSame = false;
    // Written by its conversion, or holding the bytes kept there, or new past the stored end.
    if (ConversionOf(c, n.name) || n.offset >= was.length) continue;
    *why = "field " + n.name + in + " (" + Describe(n) + ") lies over the stored " + std::to_string(was.length) +
           " bytes and no conversion fills it";
    return false;
  }
  return true;
}

// Reads 2 bytes for type 's' and 4 for any other, copied out because a field's offset need not be
// aligned. The bytes FF FF of an 's' field give 65535 when unsigned and -1 otherwise.
int64_t ReadNumber(const SchemaField& f, const uint8_t* row) {
  const uint8_t* p = row + f.offset;
  if (f.type == 's') {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return f.isUnsigned ? int64_t{v} : int64_t{static_cast<int16_t>(v)};
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return f.isUnsigned ? int64_t{v} : int64_t{static_cast<int32_t>(v)};
}

}  // namespace

// Records are matched by position, so a new one can only be added at the end. The changes point
// into stored and def, which must outlive them; after false, the list may be filled in part.
bool PlanChanges(const SchemaDatabase& stored, const SchemaDatabase& def, std::vector<RecordChange>* changes,
                 std::string* why) {
  changes->clear();
  if (stored.records.size() > def.records.size()) {
    *why = "record " + stored.records[def.records.size()].name + " is gone today";
    return false;
  }
  for (size_t rp = 0; rp < def.records.size(); ++rp) {
    RecordChange c;
    c.record = static_cast<int>(rp);
    c.now = &def.records[rp];
    if (rp < stored.records.size()) {
      const SchemaRecord& was = stored.records[rp];
      c.stored = &was;
      if (AsciiUpper(was.name) != AsciiUpper(c.now->name)) {
        *why = "record " + std::to_string(10000 + rp) + " is " + was.name + " stored, " + c.now->name + " today";
        return false;
      }
      if (was.fields.size() == c.now->fields.size() &&
          std::equal(was.fields.begin(), was.fields.end(), c.now->fields.begin(), SameEntry))
        continue;
      // The stored length picks the conversions: with some written for 40 bytes and some for 44, a
      // record stored at 44 uses only the latter.
      for (const SchemaConversion& conv : c.now->conversions)
        if (conv.earlierLength == was.length) c.conversions.push_back(&conv);
      bool layoutSame = false;
      if (!Carried(c, &layoutSame, why)) return false;
      c.rewritesRows = !layoutSame;
    }
    changes->push_back(std::move(c));
  }
  return true;
}

// Needs a change with a stored record, and room in out for today's length, apart from row. After
// false, out is half converted and must not be stored.
bool ConvertRow(const RecordChange& change, const uint8_t* row, uint8_t* out, std::string* why) {
  const int was = change.stored->length, now = change.now->length;
  std::memset(out, 0, now);
  if (std::min(was, now) > 0) std::memcpy(out, row, std::min(was, now));
  // Every value is read before any earlier bytes are cleared, and cleared before any is written.
  std::vector<int64_t> values;
  for (const SchemaConversion* conv : change.conversions)
    if (conv->how == 't') values.push_back(ReadNumber(conv->earlier, row));
  for (const SchemaConversion* conv : change.conversions) {
    const SchemaField& f = conv->earlier;
    // A shortened record may cut the old field: at offset 10 with length 4 and 12 bytes today,
    // only 2 bytes are cleared.
    if (conv->how == 't' && f.offset < now) std::memset(out + f.offset, 0, std::min(f.length, now - f.offset));
  }
  size_t next = 0;
  for (const SchemaConversion* conv : change.conversions) {
    if (conv->how != 't') continue;
    const SchemaField& f = *DataField(*change.now, conv->earlier.name);
    // Values were queued in this same order, 't' conversions only, so next must advance for those
    // alone.
    const int64_t value = values[next++];
    const std::string text = value == 0 ? "" : std::to_string(value);
    // One byte stays free for the closing zero: a field of length 5 takes 1234 or -123 and refuses
    // 12345. Zero becomes empty text.
    if (static_cast<int>(text.size()) >= f.length) {
      *why = "the value " + text + " of field " + f.name + " does not fit its " + std::to_string(f.length - 1) +
             " characters";
      return false;
    }
    std::memset(out + f.offset, 0, f.length);
    std::memcpy(out + f.offset, text.data(), text.size());
  }
  return true;
}

bool WriteUpdateList(const std::string& folder, const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& name : files) text += name + "\n";
  return WriteFileWhole(folder, kUpdateList, text);
}

namespace {

// Reads the update list when it stands there (*found): the server's own file, opened without
// following a link and without waiting. False with *why naming what stands there instead.
bool ReadUpdateList(const std::string& list, bool* found, std::string* text, std::string* why) {
  *found = false;
  const int fd = OpenOwnFile(list, O_RDONLY, why);
  if (fd < 0) {
    // A missing list is the usual case and no failure, so the reason left by the open is cleared.
    if (errno != ENOENT) return false;
    why->clear();
    return true;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text->append(buf, static_cast<size_t>(n));
  // The reason is built before close, which may change errno.
  if (n < 0) *why = std::string(kUpdateList) + " cannot be read: " + ec::SystemReason(errno);
  close(fd);
  *found = n == 0;
  // Only a read that reached the end counts, so a list cut short by an error is never acted on.
  return n == 0;
}

// Whether a leftover temporary at path may go: a plain file with one name.
bool OwnLeftover(const std::string& path) {
  // lstat does not follow a link, so a symbolic link fails the plain file test; a count above one
  // means the file has another name too.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

// Can be run again after a stop at any step. No connection may have the databases open, since
// their -wal and -shm files are removed.
bool FinishUpdate(const std::string& folder, std::string* why) {
  namespace fs = std::filesystem;
  const std::string list = folder + "/" + kUpdateList;
  std::error_code ec;
  auto drop = [&ec](const std::string& path) {
    if (!fs::exists(path, ec)) return;
    BeforeFileChange("delete");
    fs::remove(path, ec);
  };
  bool found = false;
  std::string text, refused;
  if (!ReadUpdateList(list, &found, &text, &refused)) {
    if (why) *why = refused;
    return false;
  }
  if (found) {
    bool moved = false;
    for (const std::string& name : classic::Lines(text)) {
      // Only a database file of the folder is replaced.
      if (name.find('/') != std::string::npos || fs::path(name).extension() != ".db") continue;
      const std::string file = folder + "/" + name, copy = file + kUpdateCopySuffix;
      // No copy means an earlier run already moved it; the -wal now beside the file may be its own
      // and must stay.
      if (!fs::exists(copy, ec)) continue;
      // The file's journal and shared memory were of the file the copy replaces.
      drop(file + "-wal");
      drop(file + "-shm");
      // The journal goes before the rename. The other way round, a stop in between would leave the
      // old -wal beside the new database, and the next run, finding no copy, would pass it by.
      BeforeFileChange("rename");
      if (std::rename(copy.c_str(), file.c_str()) != 0) return false;
      AdoptMade(file);
      moved = true;
    }
    // The renames must be on the disk before the list goes: if a power cut kept the list's removal
    // but lost a rename, the next run would delete that copy as a leftover.
    if (moved) BeforeFileChange("sync");
    if (moved && !SyncFolder(folder)) return false;
    drop(list);
    // The result can be ignored: a list that comes back finds its copies gone and is simply
    // dropped again.
    BeforeFileChange("sync");
    SyncFolder(folder);
  }
  // Temporaries of the list that an ended process left (an earlier build's had one name).
  if (OwnLeftover(list + ".tmp")) drop(list + ".tmp");
  // Gathered first and removed afterwards, so that the folder does not change while it is being
  // read.
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (EndedProcessName(name, kUpdateList, ".tmp") && OwnLeftover(entry.path().string()))
      leftovers.push_back(entry.path().string());
    // With the list gone, a copy still here belongs to an update that never reached its list.
    // SQLite's side files of the copy go with it.
    for (const char* tail : {"", "-wal", "-shm", "-journal"})
      if (name.size() > std::strlen(kUpdateCopySuffix) + std::strlen(tail) &&
          name.ends_with(std::string(kUpdateCopySuffix) + tail))
        leftovers.push_back(entry.path().string());
  }
  for (const std::string& path : leftovers) drop(path);
  return true;
}

}  // namespace qordb
